#pragma once
// A prompt for tests: answers questions from a queue (Yes when it is
// empty) and keeps every text shown, with its kind, while it lives.

#include <deque>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/Prompt.h"

namespace testsupport {

class TScriptedPrompt final : public TPrompt {
public:
    TScriptedPrompt() : FPrevious(SetPrompt(this)) {}
    ~TScriptedPrompt() override { SetPrompt(FPrevious); }
    std::deque<TPromptAnswer> Answers;
    std::vector<std::pair<std::string, std::string>> Shown;  // kind, text

    void ShowError(const std::string& text) override { Shown.emplace_back("error", text); }
    void ShowInformation(const std::string& text) override { Shown.emplace_back("information", text); }
    TPromptAnswer AskYesNoCancel(const std::string& text) override { return Answer("question", text); }
    void ShowException(const std::exception& error) override { Shown.emplace_back("exception", error.what()); }
    // Yes answers OK.
    bool ReportErrorOkCancel(const std::string& text, bool) override {
        return Answer("error-okcancel", text) == TPromptAnswer::Yes;
    }

private:
    TPromptAnswer Answer(const char* kind, const std::string& text) {
        Shown.emplace_back(kind, text);
        if (Answers.empty()) return TPromptAnswer::Yes;
        const TPromptAnswer a = Answers.front();
        Answers.pop_front();
        return a;
    }
    TPrompt* FPrevious;
};

}  // namespace testsupport
