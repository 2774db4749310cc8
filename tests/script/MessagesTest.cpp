#include "script/Messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "script/FormatC.h"
#include "script/State.h"
#include "support/TempDir.h"

using ksc::report_message;
using ksc::set_error_position;
using ksc::state;

namespace {

class Messages : public scripttest::OpenCompilation {
protected:
    void SetUp() override {
        OpenCompilation::SetUp();
        state().Lists.Sources.Append("x.p");
        state().CurrentFileName = "x.p";
        state().FileNumber = state().Lists.add_input_file("x.p");
    }

    // An error at line, with the suppression cleared first as the parser
    // does at each statement.
    void ErrorAt(int line, int number = 17) {
        state().CurrentLine = line;
        set_error_position(0);
        report_message(number, "name");
    }
};

std::string ReadAll(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return {};
    std::string s;
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) s.append(buffer, n);
    std::fclose(f);
    return s;
}

}  // namespace

TEST_F(Messages, ErrorFileLinesNameTheRangeOrTheLine) {
    testsupport::TempDir dir;
    state().Options.ErrorFile = dir.File("errors.txt");
    state().CurrentLine = 12;
    state().Messages.StartLine = 10;
    report_message(17, "abc");
    set_error_position(0);
    set_error_position(3);
    report_message(17, "abc");
    const std::string text = ksc::message_text(17);
    const std::string body = ksc::FormatCArgs(text, "abc") + "\n";
    EXPECT_EQ(ReadAll(dir.File("errors.txt")),
              "x.p(10 -- 12) : error 017: " + body + "x.p(12) : error 017: " + body);
    EXPECT_TRUE(Host.Messages().empty());  // nothing reaches the host while an error file is used
    EXPECT_EQ(state().Messages.Errors, 2);
}

TEST_F(Messages, HostGetsFileLinesAndTheTextWithItsHint) {
    state().CurrentLine = 12;
    set_error_position(2);  // the range starts here
    state().CurrentLine = 14;
    report_message(ksc::with_hint(17, 1), "lenght", "length");
    ASSERT_EQ(Host.Messages().size(), 1u);
    const ksc::TCompilerMsg& m = Host.Messages()[0];
    EXPECT_EQ(m.Number, 17);
    EXPECT_EQ(m.FileName, "x.p");
    EXPECT_EQ(m.FirstLine, 12);
    EXPECT_EQ(m.LastLine, 14);
    EXPECT_EQ(m.Text, ksc::FormatCArgs(ksc::message_text(17) + "; " + ksc::hint_text(1), "lenght", "length"));
    EXPECT_NE(m.Text.find("length"), std::string::npos);

    // Code 4 names one line; code 5 another input file; both apply once.
    set_error_position(0);
    state().Lists.add_input_file("lib.inc");
    set_error_position(4, 3);
    set_error_position(5, 1);
    report_message(17, "q");
    set_error_position(0);
    state().CurrentLine = 20;
    report_message(17, "q");
    ASSERT_EQ(Host.Messages().size(), 3u);
    EXPECT_EQ(Host.Messages()[1].FileName, "lib.inc");
    EXPECT_EQ(Host.Messages()[1].FirstLine, -1);
    EXPECT_EQ(Host.Messages()[1].LastLine, 3);
    EXPECT_EQ(Host.Messages()[2].FileName, "x.p");
    EXPECT_EQ(Host.Messages()[2].FirstLine, -1);  // code 4 dropped the range start
    EXPECT_EQ(Host.Messages()[2].LastLine, 20);
}

TEST_F(Messages, FileNameFallsBackToTheFirstSourceThenNone) {
    state().CurrentFileName.clear();
    report_message(17, "a");
    set_error_position(0);
    state().Lists.Sources.Clear();
    state().CurrentLine = 5;
    report_message(17, "a");
    ASSERT_EQ(Host.Messages().size(), 2u);
    EXPECT_EQ(Host.Messages()[0].FileName, "x.p");
    EXPECT_EQ(Host.Messages()[1].FileName, "(none)");
}

TEST_F(Messages, ScanningPassIsSilentExceptForFatalErrors) {
    state().Pass = ksc::PASS_SCAN;
    report_message(17, "a");
    report_message(203, "a");
    EXPECT_TRUE(Host.Messages().empty());
    EXPECT_EQ(state().Messages.Errors + state().Messages.Warnings, 0);

    EXPECT_TRUE(Abandons([] { report_message(100, "missing.inc"); }));
    EXPECT_EQ(Numbers(), (std::vector<int>{100, 0, 0}));
    EXPECT_EQ(Host.Messages()[1].Text, "");
    EXPECT_EQ(Host.Messages()[2].Text, "Compilation aborted.");
    EXPECT_EQ(state().Messages.Errors, 1);
}

TEST_F(Messages, AnErrorSuppressesTheRestUntilCleared) {
    state().CurrentLine = 1;
    report_message(17, "a");
    report_message(17, "b");
    report_message(203, "c");
    EXPECT_EQ(Numbers(), std::vector<int>{17});
    set_error_position(1);
    state().CurrentLine = 2;
    report_message(17, "d");
    set_error_position(0);
    report_message(203, "e");
    report_message(203, "f");  // warnings do not suppress
    EXPECT_EQ(Numbers(), (std::vector<int>{17, 203, 203}));
    EXPECT_EQ(state().Messages.Errors, 1);
    EXPECT_EQ(state().Messages.Warnings, 2);
}

TEST_F(Messages, TheTwentySixthErrorStopsTheCompilation) {
    for (int line = 1; line <= 25; ++line) ErrorAt(line);
    EXPECT_EQ(Host.Messages().size(), 25u);
    EXPECT_TRUE(Abandons([this] { ErrorAt(26); }));
    ASSERT_EQ(Host.Messages().size(), 28u);
    EXPECT_EQ(Host.Messages()[26].Number, 0);
    EXPECT_EQ(Host.Messages()[27].Text, "Compilation aborted.");
}

TEST_F(Messages, AThirdErrorOnOneLineIsFatal) {
    ErrorAt(7);
    ErrorAt(7);
    ErrorAt(8);  // a new line starts the count again
    ErrorAt(8);
    EXPECT_TRUE(Abandons([this] { ErrorAt(8); }));
    EXPECT_EQ(Numbers(), (std::vector<int>{17, 17, 17, 17, 17, 107, 0, 0}));

    // Warnings do not count towards it.
    ksc::end_compilation();
    SetUp();
    Host.ClearMessages();
    ErrorAt(3);
    ErrorAt(3, 203);
    ErrorAt(3, 203);
    ErrorAt(3);
    EXPECT_EQ(Numbers(), (std::vector<int>{17, 203, 203, 17}));
}

TEST_F(Messages, HostAskingToStopEndsTheCompilation) {
    state().Listing = Host.ksc_listopen("x.asm");
    Host.StopAt(203);
    report_message(17, "a");
    set_error_position(0);
    EXPECT_TRUE(Abandons([] { report_message(203, "b"); }));
    EXPECT_FALSE(state().Listing);  // the assembler text is discarded, not kept
    EXPECT_FALSE(Host.File("x.asm"));
}

TEST_F(Messages, WarningSwitches) {
    EXPECT_EQ(ksc_enablewarning(199, 0), 0);
    EXPECT_EQ(ksc_enablewarning(239, 0), 0);
    EXPECT_EQ(ksc_enablewarning(200, 3), 0);
    EXPECT_EQ(ksc_enablewarning(203, 0), 1);
    report_message(203, "a");
    EXPECT_TRUE(Host.Messages().empty());
    EXPECT_EQ(state().Messages.Warnings, 0);

    EXPECT_EQ(ksc_enablewarning(203, 2), 1);
    EXPECT_EQ(ksc_enablewarning(203, 2), 1);
    EXPECT_TRUE(ksc::warning_disabled(203));  // toggled twice: as before
    ksc_enablewarning(203, 1);
    report_message(203, "a");
    EXPECT_EQ(Numbers(), std::vector<int>{203});
    EXPECT_EQ(ksc_enablewarning(238, 2), 1);
    EXPECT_TRUE(ksc::warning_disabled(238));
    EXPECT_FALSE(ksc::warning_disabled(237));
}

TEST_F(Messages, DisabledWarningKeepsItsOwnPositionFromTheNextMessage) {
    ksc_enablewarning(204, 0);
    state().CurrentLine = 9;
    set_error_position(4, 3);
    report_message(204, "a");
    report_message(17, "b");
    ASSERT_EQ(Host.Messages().size(), 1u);
    EXPECT_EQ(Host.Messages()[0].LastLine, 9);
}

TEST_F(Messages, WarningStack) {
    ksc_enablewarning(210, 0);
    ksc::push_warnings();
    ksc_enablewarning(210, 1);
    ksc_enablewarning(211, 0);
    ksc::pop_warnings();
    EXPECT_TRUE(ksc::warning_disabled(210));
    EXPECT_FALSE(ksc::warning_disabled(211));
    ksc::pop_warnings();
    EXPECT_EQ(Numbers(), std::vector<int>{97});

    set_error_position(0);
    ksc::push_warnings();
    ksc::clear_warning_stack();
    EXPECT_EQ(Numbers(), (std::vector<int>{97, 96}));
    EXPECT_FALSE(ksc::warning_disabled(210));  // the set is cleared with the stack
}

TEST_F(Messages, SwitchesLastUntilTheCompilationEnds) {
    ksc_enablewarning(220, 0);
    ksc::end_compilation();
    scripttest::OpenCompilation::SetUp();
    EXPECT_FALSE(ksc::warning_disabled(220));
    ksc_enablewarning(221, 0);
    ksc::begin_compilation(Host);  // a new compilation keeps what was switched before it
    EXPECT_TRUE(ksc::warning_disabled(221));
}

TEST_F(Messages, CountLines) {
    struct Case {
        int Errors;
        int Warnings;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {0, 1, {"", "1 Warning."}},
        {0, 2, {"", "2 Warnings."}},
        {1, 5, {"", "1 Error."}},
        {3, 0, {"", "3 Errors."}},
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        Host.ClearMessages();
        state().Messages.Errors = c.Errors;
        state().Messages.Warnings = c.Warnings;
        ksc::print_count_line();
        std::vector<std::string> lines;
        for (const ksc::TCompilerMsg& m : Host.Messages()) {
            EXPECT_EQ(m.Number, -1);
            lines.push_back(m.Text);
        }
        EXPECT_EQ(lines, c.Lines);
    }
    Host.ClearMessages();
    state().Options.ErrorFile = "errors.txt";
    ksc::print_count_line();
    EXPECT_TRUE(Host.Messages().empty());
}

TEST(MessageTexts, EveryNumberHasAKindAndAText) {
    for (int n = 1; n <= 97; ++n) EXPECT_STREQ(ksc::message_kind(n), "error") << n;
    for (int n = 100; n <= 112; ++n) EXPECT_STREQ(ksc::message_kind(n), "fatal error") << n;
    for (int n = 200; n <= 238; ++n) EXPECT_STREQ(ksc::message_kind(n), "warning") << n;
    for (const int n : {0, 98, 99, 113, 199, 239}) EXPECT_STREQ(ksc::message_kind(n), "") << n;
    for (int n = 1; n <= 238; ++n) {
        if (*ksc::message_kind(n) != '\0') {
            EXPECT_FALSE(ksc::message_text(n).empty()) << n;
        }
    }
    for (int h = 1; h <= 3; ++h) EXPECT_FALSE(ksc::hint_text(h).empty());
}
