#pragma once
// Help topics of the forms by number. F1 in a form that carries a topic
// hands the number to the program's help; a program without help installs
// no handler and F1 does nothing.

#include <functional>

class QWidget;

using THelpHandler = std::function<void(int Context)>;

// The program's help; an empty handler removes it.
void SetHelpHandler(THelpHandler Handler);
// Gives the form its topic and makes F1 in it ask for that topic.
void SetHelpContext(QWidget* Form, int Context);
// The topic of the widget or of the nearest parent that has one; 0 none.
int HelpContext(const QWidget* Widget);
// Hands the topic to the program's help; false when there is none or the
// topic is 0.
bool ShowHelpContext(int Context);
