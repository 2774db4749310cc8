#pragma once
// The window programs' side of the prompt interface: its questions and
// notices as the programs' modal message boxes with the application's title.

#include "base/Prompt.h"

class QWidget;

class TMessageBoxPrompt final : public TPrompt {
public:
    // Owner: the boxes' parent; null takes the active window.
    explicit TMessageBoxPrompt(QWidget* owner = nullptr) : FOwner(owner) {}
    void ShowError(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    TPromptAnswer AskYesNoCancel(const std::string& text) override;
    TPromptAnswer AskSaveChanges(const std::string& text) override;
    void ShowException(const std::exception& error) override;
    void ReportError(const std::string& text, bool topMost) override;
    TPromptAnswer WarnYesNoCancel(const std::string& text, bool topMost) override;
    bool WarnYesNo(const std::string& text, bool topMost) override;
    TPromptAdvice AdviseAbortRetryIgnore(const std::string& text) override;
    bool ReportErrorOkCancel(const std::string& text, bool topMost) override;

private:
    QWidget* FOwner;
};

// Installs a process-wide message-box prompt (once) for library code.
void InstallMessageBoxPrompt();
