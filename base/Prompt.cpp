#include "base/Prompt.h"

#include <cstdio>

namespace {

class TConsolePrompt final : public TPrompt {
public:
    void ShowError(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    void ShowInformation(const std::string& text) override { std::fprintf(stderr, "%s\n", text.c_str()); }
    TPromptAnswer AskYesNoCancel(const std::string& text) override {
        std::fprintf(stderr, "%s\n", text.c_str());
        return TPromptAnswer::No;
    }
    void ShowException(const std::exception& error) override { std::fprintf(stderr, "%s\n", error.what()); }
};

TConsolePrompt ConsolePrompt;
TPrompt* Installed = nullptr;

}  // namespace

TPrompt& Prompt() { return Installed ? *Installed : ConsolePrompt; }

TPrompt* SetPrompt(TPrompt* prompt) noexcept {
    TPrompt* previous = Installed;
    Installed = prompt;
    return previous;
}
