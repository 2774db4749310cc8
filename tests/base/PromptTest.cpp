#include "base/Prompt.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

class TAlwaysYes final : public TPrompt {
public:
    std::string Last;
    void ShowError(const std::string& t) override { Last = "error " + t; }
    void ShowInformation(const std::string& t) override { Last = "information " + t; }
    TPromptAnswer AskYesNoCancel(const std::string& t) override {
        Last = "question " + t;
        return TPromptAnswer::Yes;
    }
    void ShowException(const std::exception& e) override { Last = std::string("exception ") + e.what(); }
};

TEST(Prompt, WithoutAWindowQuestionsGetTheirDefaultAndAnInstalledPromptAnswers) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(Prompt().AskYesNoCancel("Обновить?"), TPromptAnswer::No);
    Prompt().ShowError("плохо");
    // An advisory warning is told and passed over, so the operation goes on.
    EXPECT_EQ(Prompt().AdviseAbortRetryIgnore("совет"), TPromptAdvice::Ignore);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Обновить?\nплохо\nсовет\n");

    TAlwaysYes yes;
    EXPECT_EQ(SetPrompt(&yes), nullptr);
    EXPECT_EQ(Prompt().AskYesNoCancel("q"), TPromptAnswer::Yes);
    EXPECT_EQ(yes.Last, "question q");
    Prompt().ShowException(std::runtime_error("e"));
    EXPECT_EQ(yes.Last, "exception e");
    EXPECT_EQ(SetPrompt(nullptr), &yes);
    EXPECT_EQ(Prompt().AskYesNoCancel("again"), TPromptAnswer::No);
}

}  // namespace
