/*
 * Answers the prompt interface with modal message boxes: the methods pick buttons, icon and
 * default, and those that ask turn the box's result into the interface's own answer. Captions go
 * in empty where MessageBox is called, which makes it fill in the application's title. A question
 * closed without a choice counts as Cancel, false or Abort.
 */
#include "ui/Messageboxprompt.h"

#include "ui/Messageboxes.h"

void TMessageBoxPrompt::ShowError(const std::string& text) {
    MessageBox(FOwner, text, "", TMsgButtons::Ok, TMsgIcon::Error);
}

void TMessageBoxPrompt::ShowInformation(const std::string& text) {
    MessageBox(FOwner, text, "", TMsgButtons::Ok, TMsgIcon::Information);
}

namespace {

// mrNone lands in the default together with mrCancel, so a box that ends with neither Yes nor No
// gives Cancel.
TPromptAnswer AnswerOf(TMsgResult result) {
    switch (result) {
        case mrYes:
            return TPromptAnswer::Yes;
        case mrNo:
            return TPromptAnswer::No;
        default:
            return TPromptAnswer::Cancel;
    }
}

}  // namespace

TPromptAnswer TMessageBoxPrompt::AskYesNoCancel(const std::string& text) {
    // The default is No here, while AskSaveChanges starts on Yes.
    return AnswerOf(MessageBox(FOwner, text, "", TMsgButtons::YesNoCancel, TMsgIcon::Question, mrNo));
}

TPromptAnswer TMessageBoxPrompt::AskSaveChanges(const std::string& text) {
    return AnswerOf(MessageBox(FOwner, text, "", TMsgButtons::YesNoCancel, TMsgIcon::Question, mrYes));
}

void TMessageBoxPrompt::ReportError(const std::string& text, bool topMost) {
    ShowErrorBox(FOwner, text, topMost);
}

TPromptAnswer TMessageBoxPrompt::WarnYesNoCancel(const std::string& text, bool topMost) {
    return AnswerOf(MessageBox(FOwner, text, "", TMsgButtons::YesNoCancel, TMsgIcon::Warning, mrYes, topMost));
}

bool TMessageBoxPrompt::WarnYesNo(const std::string& text, bool topMost) {
    return MessageBox(FOwner, text, "", TMsgButtons::YesNo, TMsgIcon::Warning, mrYes, topMost) == mrYes;
}

TPromptAdvice TMessageBoxPrompt::AdviseAbortRetryIgnore(const std::string& text) {
    switch (MessageBox(FOwner, text, "", TMsgButtons::AbortRetryIgnore, TMsgIcon::Information, mrAbort)) {
        case mrRetry: return TPromptAdvice::Retry;
        case mrIgnore: return TPromptAdvice::Ignore;
        default: return TPromptAdvice::Abort;
    }
}

bool TMessageBoxPrompt::ReportErrorOkCancel(const std::string& text, bool topMost) {
    return MessageBox(FOwner, text, "", TMsgButtons::OkCancel, TMsgIcon::Error, mrOk, topMost) == mrOk;
}

void TMessageBoxPrompt::ShowException(const std::exception& error) { ShowErrorBox(FOwner, error.what()); }

void InstallMessageBoxPrompt() {
    // Static because SetPrompt gets its address, so it must outlive this call; having no owner, it
    // takes the active window afresh for each box.
    static TMessageBoxPrompt prompt;
    SetPrompt(&prompt);
}
