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
    std::deque<TPromptAdvice> Advice;  // Ignore when empty
    std::vector<std::pair<std::string, std::string>> Shown;  // kind, text

    void ShowError(const std::string& text) override { Shown.emplace_back("error", text); }
    void ShowInformation(const std::string& text) override { Shown.emplace_back("information", text); }
    TPromptAnswer AskYesNoCancel(const std::string& text) override {
        Shown.emplace_back("question", text);
        return Next(Answers, TPromptAnswer::Yes);
    }
    void ShowException(const std::exception& error) override { Shown.emplace_back("exception", error.what()); }
    // Yes answers OK.
    bool ReportErrorOkCancel(const std::string& text, bool) override {
        Shown.emplace_back("error-okcancel", text);
        return Next(Answers, TPromptAnswer::Yes) == TPromptAnswer::Yes;
    }
    TPromptAdvice AdviseAbortRetryIgnore(const std::string& text) override {
        Shown.emplace_back("advice", text);
        return Next(Advice, TPromptAdvice::Ignore);
    }

private:
    template <class T>
    static T Next(std::deque<T>& queue, T otherwise) {
        if (queue.empty()) return otherwise;
        const T a = queue.front();
        queue.pop_front();
        return a;
    }
    TPrompt* FPrevious;
};

}  // namespace testsupport
