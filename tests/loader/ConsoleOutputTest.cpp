#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "loader/Consoleoutput.h"

namespace {

// An anonymous file that stands in for a redirected standard stream.
class CaptureFile {
public:
    CaptureFile() : FFile(std::tmpfile()) {}
    ~CaptureFile() { std::fclose(FFile); }
    CaptureFile(const CaptureFile&) = delete;
    CaptureFile& operator=(const CaptureFile&) = delete;

    int Fd() const { return ::fileno(FFile); }
    std::FILE* File() const { return FFile; }
    std::string Text() const {
        std::fflush(FFile);
        std::string text;
        char chunk[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(Fd(), chunk, sizeof chunk, at);
            if (n <= 0) break;
            text.append(chunk, static_cast<std::size_t>(n));
            at += n;
        }
        return text;
    }

private:
    std::FILE* FFile;
};

class ConsoleOutTest : public ::testing::Test {
protected:
    void Redirect(bool outTerminal, bool errTerminal = false) {
        ConsoleOutInit({Out.Fd(), outTerminal}, {Err.Fd(), errTerminal});
    }
    void TearDown() override { ConsoleOutInit(); }

    CaptureFile Out;
    CaptureFile Err;
};

struct RouteCase {
    const char* Label;
    std::function<int()> Print;
    bool ToError;
    std::string Text;
};

TEST_F(ConsoleOutTest, EachOperationReachesItsStream) {
    const RouteCase cases[] = {
        {"ConWPrintf", [] { return ConWPrintf("a%dc", 2); }, false, "a2c"},
        {"ConFWPrintf stdout", [] { return ConFWPrintf(stdout, "x=%s", "y"); }, false, "x=y"},
        {"ConFWPrintf stderr", [] { return ConFWPrintf(stderr, "Error: %u\n", 7u); }, true,
         "Error: 7\n"},
        {"ConFPutWs stdout", [] { return ConFPutWs("out", stdout); }, false, "out"},
        {"ConFPutWs stderr", [] { return ConFPutWs("err\n", stderr); }, true, "err\n"},
        {"ConPutWs", [] { return ConPutWs("done\n"); }, false, "done\n"},
        {"ConPrintf", [] { return ConPrintf("%03d", 5); }, false, "005"},
        {"ConFPrintf stderr", [] { return ConFPrintf(stderr, "%c", 'q'); }, true, "q"},
        {"ConFPuts stderr", [] { return ConFPuts("p", stderr); }, true, "p"},
        {"ConPuts", [] { return ConPuts("plain"); }, false, "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        CaptureFile out, err;
        ConsoleOutInit({out.Fd(), false}, {err.Fd(), false});
        EXPECT_EQ(c.Print(), static_cast<int>(c.Text.size()));
        EXPECT_EQ((c.ToError ? err : out).Text(), c.Text);
        EXPECT_EQ((c.ToError ? out : err).Text(), "");
    }
}

TEST_F(ConsoleOutTest, CyrillicArrivesAsUtf8OnEveryTarget) {
    const std::string text = "Ошибка \"связь\" №5\n";
    for (bool terminal : {false, true}) {
        CaptureFile out;
        ConsoleOutInit({out.Fd(), terminal}, {Err.Fd(), false});
        ConWPrintf("%s", text.c_str());
        ConPutWs(text);
        EXPECT_EQ(out.Text(), text + text) << "terminal " << terminal;
    }
}

TEST_F(ConsoleOutTest, LongTextsAreNotCut) {
    Redirect(false);
    std::string expected;
    for (std::size_t length : {1022u, 1023u, 1024u, 1025u, 70000u}) {
        const std::string line(length, 'x');
        EXPECT_EQ(ConWPrintf("%s|", line.c_str()), static_cast<int>(length + 1));
        expected += line + "|";
    }
    EXPECT_EQ(Out.Text(), expected);

    std::string err(20000, 'e');
    EXPECT_EQ(ConFWPrintf(stderr, "%s\n", err.c_str()), static_cast<int>(err.size() + 1));
    EXPECT_EQ(Err.Text(), err + "\n");
}

TEST_F(ConsoleOutTest, LongTextReachesAPipeWhole) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ConsoleOutInit({fds[1], false}, {Err.Fd(), false});
    // More than a pipe holds: the reader drains while the writer is blocked.
    const std::string text(300000, 'u');
    std::string received;
    std::thread reader([&] {
        char chunk[8192];
        for (ssize_t n; (n = ::read(fds[0], chunk, sizeof chunk)) > 0;)
            received.append(chunk, static_cast<std::size_t>(n));
    });
    EXPECT_EQ(ConPutWs(text), static_cast<int>(text.size()));
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    EXPECT_EQ(received, text);
}

TEST_F(ConsoleOutTest, OtherStreamsGoThroughTheRuntime) {
    Redirect(false);
    CaptureFile other;
    EXPECT_EQ(ConFWPrintf(other.File(), "n=%d", 42), 4);
    EXPECT_EQ(ConFPutWs("!", other.File()), 1);
    EXPECT_EQ(other.Text(), "n=42!");
    EXPECT_EQ(Out.Text(), "");
    EXPECT_EQ(Err.Text(), "");
}

TEST_F(ConsoleOutTest, FailedWriteIsLostSilently) {
    ConsoleOutInit({-1, false}, {-1, false});
    EXPECT_EQ(ConPutWs("gone"), 0);
    // Formatted output still reports what it formatted.
    EXPECT_EQ(ConFWPrintf(stderr, "%s", "gone"), 4);
}

TEST_F(ConsoleOutTest, TerminalTestFollowsTheTargets) {
    Redirect(true, false);
    EXPECT_TRUE(ConIsTerminal(stdout));
    EXPECT_FALSE(ConIsTerminal(stderr));
    Redirect(false, true);
    EXPECT_FALSE(ConIsTerminal(stdout));
    EXPECT_TRUE(ConIsTerminal(stderr));
    EXPECT_FALSE(ConIsTerminal(Out.File()));
}

TEST_F(ConsoleOutTest, InitAsksWhetherTheDescriptorsAreTerminals) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);

    // Standard error a terminal, standard output a file, for the moment of
    // the call only.
    std::fflush(stdout);
    std::fflush(stderr);
    const int savedOut = ::dup(STDOUT_FILENO);
    const int savedErr = ::dup(STDERR_FILENO);
    ::dup2(Out.Fd(), STDOUT_FILENO);
    ::dup2(terminal, STDERR_FILENO);
    ConsoleOutInit();
    const bool outTerminal = ConIsTerminal(stdout);
    const bool errTerminal = ConIsTerminal(stderr);
    ConPutWs("normal");
    ::dup2(savedOut, STDOUT_FILENO);
    ::dup2(savedErr, STDERR_FILENO);
    ::close(savedOut);
    ::close(savedErr);
    ::close(terminal);
    ::close(master);

    EXPECT_FALSE(outTerminal);
    EXPECT_TRUE(errTerminal);
    EXPECT_EQ(Out.Text(), "normal");
}

// ---- ConsoleProgress ----

struct Step {
    std::uint32_t Tick;
    int Value;  // -1: Finish
    bool Printed;
};

struct ProgressCase {
    const char* Label;
    std::vector<Step> Steps;
    std::string Output;
};

void PrintTo(const ProgressCase& c, std::ostream* os) { *os << c.Label; }

class ConsoleProgressTest : public ConsoleOutTest,
                            public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(ConsoleProgressTest, PrintsInPlace) {
    const ProgressCase& c = GetParam();
    Redirect(true);
    std::uint32_t now = 0;
    ConsoleProgress progress([&now] { return now; });
    for (std::size_t i = 0; i < c.Steps.size(); ++i) {
        const Step& s = c.Steps[i];
        now = s.Tick;
        if (s.Value < 0) {
            progress.Finish();
        } else {
            EXPECT_EQ(progress.Update(s.Value), s.Printed) << "step " << i;
        }
    }
    EXPECT_EQ(Out.Text(), c.Output);
}

const std::string BS5 = "\b\b\b\b\b";

INSTANTIATE_TEST_SUITE_P(
    Sequences, ConsoleProgressTest,
    ::testing::Values(
        ProgressCase{"SameValueThriceOnce",
                     {{1000, 5, true}, {1000, 5, false}, {2000, 5, false}},
                     "  5% "},
        ProgressCase{"TooSoonThenRepeatedThenDue",
                     {{1000, 5, true}, {1100, 6, false}, {1550, 6, false}, {1550, 7, true}},
                     "  5% " + BS5 + "  7% "},
        ProgressCase{"FinishRightAfterFirst", {{1000, 5, true}, {1001, -1, false}},
                     "  5% " + BS5 + "100% "},
        ProgressCase{"FinishWithNothingBefore", {{1000, -1, false}}, "100% "},
        ProgressCase{"HalfSecondIsDue",
                     {{1000, 1, true}, {1499, 2, false}, {1500, 3, true}},
                     "  1% " + BS5 + "  3% "},
        ProgressCase{"TickWrapDoesNoHarm",
                     {{0xFFFFFF00u, 10, true}, {0x000000F0u, 11, false}, {0x00000100u, 12, true}},
                     " 10% " + BS5 + " 12% "},
        ProgressCase{"FirstValueDueAtTickZero", {{0, 0, true}, {600, 100, true}},
                     "  0% " + BS5 + "100% "}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST_F(ConsoleOutTest, ProgressStaysOffWhenOutputIsNoTerminal) {
    Redirect(false);
    std::uint32_t now = 1000;
    ConsoleProgress progress([&now] { return now; });
    EXPECT_FALSE(progress.Update(5));
    now = 5000;
    EXPECT_FALSE(progress.Update(6));
    progress.Finish();
    EXPECT_EQ(Out.Text(), "");
}

}  // namespace
