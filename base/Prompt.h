#pragma once
// The one way library code asks the user something or tells them of an
// error: error and information boxes, the Yes/No/Cancel question with No
// preselected (and the one whose No drops the user's edits, with Yes
// preselected), and the display of an exception. A window program installs
// its message boxes; a test installs a scripted prompt; without either the
// texts go to standard error and every question is answered No.

#include <exception>
#include <string>

enum class TPromptAnswer { Yes, No, Cancel };
enum class TPromptAdvice { Abort, Retry, Ignore };

class TPrompt {
public:
    virtual ~TPrompt() = default;
    virtual void ShowError(const std::string& text) = 0;
    virtual void ShowInformation(const std::string& text) = 0;
    // Yes, No and Cancel, No preselected.
    virtual TPromptAnswer AskYesNoCancel(const std::string& text) = 0;
    // Whether to save edits before they are left: Yes, No and Cancel with
    // Yes preselected, so that Enter keeps them. A prompt that shows it no
    // differently need not override it.
    virtual TPromptAnswer AskSaveChanges(const std::string& text) { return AskYesNoCancel(text); }
    // The application's standard display of an error raised by an operation.
    virtual void ShowException(const std::exception& error) = 0;

    // The editors' boxes, each kept above windows that stay on top when
    // topMost is set: a refusal (an error with OK), a finding that offers to
    // go to the setting (a warning with Yes, No and Cancel) and an offer to
    // correct a value (a warning with Yes and No, true for Yes). A prompt
    // that shows them no differently need not override them.
    virtual void ReportError(const std::string& text, bool topMost) {
        (void)topMost;
        ShowError(text);
    }
    virtual TPromptAnswer WarnYesNoCancel(const std::string& text, bool topMost) {
        (void)topMost;
        return AskYesNoCancel(text);
    }
    virtual bool WarnYesNo(const std::string& text, bool topMost) {
        (void)topMost;
        return AskYesNoCancel(text) == TPromptAnswer::Yes;
    }
    // An advisory warning with Abort, Retry and Ignore, where Abort stops
    // the operation. Without boxes the warning is told and passed over.
    virtual TPromptAdvice AdviseAbortRetryIgnore(const std::string& text) {
        ShowInformation(text);
        return TPromptAdvice::Ignore;
    }

    // A refusal that offers to go to the setting: an error with OK and
    // Cancel, true for OK.
    virtual bool ReportErrorOkCancel(const std::string& text, bool topMost) {
        (void)topMost;
        return AskYesNoCancel(text) == TPromptAnswer::Yes;
    }
};

// The installed prompt, or the standard-error one.
TPrompt& Prompt();
// Installs a prompt the caller keeps alive; null restores the default. The
// previous one is returned.
TPrompt* SetPrompt(TPrompt* prompt) noexcept;
