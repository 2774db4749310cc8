#pragma once
// Help topics of the forms by number. F1 anywhere in a form that carries a
// topic (or in a control whose nearest parent does) hands the number to the
// program's help; a program without help installs no handler and F1 does
// nothing.

#include <functional>

class QWidget;

// Topic 0 is the contents.
using THelpHandler = std::function<void(int Context)>;

// The program's help; an empty handler removes it.
void SetHelpHandler(THelpHandler Handler);
// Gives the form (or a page of one) its topic and makes F1 ask for it.
void SetHelpContext(QWidget* Form, int Context);
// The topic of the widget or of the nearest parent that has one; 0 none.
int HelpContext(const QWidget* Widget);
// Hands the topic (0: the contents) to the program's help; false when the
// program has none.
bool ShowHelpContext(int Context);
// The help command of a window: the topic of its focused control, else its
// own.
bool ShowHelpForFocus(const QWidget* Window);
