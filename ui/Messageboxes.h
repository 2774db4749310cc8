#pragma once
// Message boxes and task dialogs of the window programs. Results carry the
// numbers of the modal results (1 OK, 2 Cancel, 4 Retry, 6 Yes, 7 No).

#include <string>
#include <vector>

class QWidget;

enum TMsgResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrAbort = 3, mrRetry = 4, mrIgnore = 5,
                  mrYes = 6, mrNo = 7 };
enum class TMsgButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, YesCancel, AbortRetryIgnore };
enum class TMsgIcon { None, Information, Warning, Error, Question };

// The application's title, the caption of the programs' boxes: the one a
// window program set, else Qt's display name of the application.
std::string ApplicationTitle();
void SetApplicationTitle(const std::string& Title);

// A modal box over Owner (null: the active window). An empty caption takes
// the application's title. DefaultButton is a result of one of the buttons;
// none means the first.
TMsgResult MessageBox(QWidget* Owner, const std::string& Text, const std::string& Caption,
                      TMsgButtons Buttons, TMsgIcon Icon, TMsgResult DefaultButton = mrNone,
                      bool TopMost = false);
// An error box with OK and the application's title.
void ShowErrorBox(QWidget* Owner, const std::string& Text, bool TopMost = false);
// The box after a failed run: the error's text, Retry and Cancel.
TMsgResult AskRetryCancel(QWidget* Owner, const std::string& ErrorText);

struct TTaskCommandLink {
    int Id;
    std::string Caption;
    std::string Note;
};

struct TTaskDialogParams {
    std::string Caption;  // window caption; empty: the application's title
    std::string Title;    // the bold line above the text
    std::string Text;
    TMsgIcon Icon = TMsgIcon::Warning;
    TMsgButtons Buttons = TMsgButtons::YesCancel;
    TMsgResult DefaultButton = mrCancel;
    std::string VerificationText;  // no check box when empty
    bool VerificationChecked = false;
    std::vector<TTaskCommandLink> CommandLinks;
};

// A question with an optional check box and command links. The result is
// the button's modal result or the chosen link's Id; the check box state
// comes back in Params.VerificationChecked.
int TaskDialog(QWidget* Owner, TTaskDialogParams& Params);

// Hands a mailto: link to the user's mail program; false when none takes it.
bool OpenMailLink(const std::string& Link);
