#include "ui/Messageboxprompt.h"

#include "ui/Messageboxes.h"

void TMessageBoxPrompt::ShowError(const std::string& text) {
    MessageBox(FOwner, text, "", TMsgButtons::Ok, TMsgIcon::Error);
}

void TMessageBoxPrompt::ShowInformation(const std::string& text) {
    MessageBox(FOwner, text, "", TMsgButtons::Ok, TMsgIcon::Information);
}

TPromptAnswer TMessageBoxPrompt::AskYesNoCancel(const std::string& text) {
    switch (MessageBox(FOwner, text, "", TMsgButtons::YesNoCancel, TMsgIcon::Question, mrNo)) {
        case mrYes:
            return TPromptAnswer::Yes;
        case mrNo:
            return TPromptAnswer::No;
        default:
            return TPromptAnswer::Cancel;
    }
}

void TMessageBoxPrompt::ShowException(const std::exception& error) { ShowErrorBox(FOwner, error.what()); }

void InstallMessageBoxPrompt() {
    static TMessageBoxPrompt prompt;
    SetPrompt(&prompt);
}
