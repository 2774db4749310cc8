#include "script/Statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "script/State.h"

using ksc::state;
using ksc::StackFunction;
using ksc::StackUnknown;

namespace {

class Statistics : public scripttest::OpenCompilation {
protected:
    std::vector<std::string> Printed() const {
        std::vector<std::string> lines;
        for (const ksc::TCompilerMsg& m : Host.Messages()) {
            if (m.Number == -1) lines.push_back(m.Text);
        }
        return lines;
    }
    ksc::SizeFigures Figures() const {
        ksc::SizeFigures f;
        f.HeaderSize = 60;
        f.CodeSize = 1200;
        f.Stack = {40, StackUnknown::No};
        f.LargestFunction = 300;
        f.LargestName = "big";
        return f;
    }
};

// main -> f -> g, and a public p taking four arguments.
std::vector<StackFunction> Chain() {
    return {
        {"main", 3, {}, false, true, 0, 1},
        {"f", 5, {0}, false, false, 1, 5},
        {"g", 7, {1}, false, false, 2, 9},
        {"p", 1, {}, false, true, 4, 13},
        {"print", 100, {2}, true, false, 1, 15},  // natives take no part
    };
}

}  // namespace

TEST_F(Statistics, ReportLinesInTheirExactFormats) {
    state().Options.Verbosity = 2;
    state().GlobalCells = 10;
    ksc::report_statistics(Figures());
    EXPECT_EQ(Printed(), (std::vector<std::string>{
                             "Header size:             60 bytes",
                             "Code size:             1200 bytes",
                             "Data size:               40 bytes",
                             "Stack/heap size:      16384 bytes; estimated max. use=40 cells (160 bytes)",
                             "Total requirements:   17684 bytes",
                         }));
}

TEST_F(Statistics, OverlaysUnknownStacksAndTheDataLimit) {
    struct Case {
        std::int64_t Overlay;
        std::int64_t DataLimit;
        StackUnknown Unknown;
        int Warnings;
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        {1, 0, StackUnknown::Recursion, 0,
         {"Header size:             60 bytes", "Code size:             1200 bytes",
          "Largest overlay:        300 bytes", "Data size:                0 bytes",
          "Stack/heap size:      16384 bytes; estimated max. use: unknown, due to recursion",
          "Total requirements:   16744 bytes"}},
        {512, 20000, StackUnknown::Sleep, 1,
         {"", "Header size:             60 bytes", "Code size:             1200 bytes",
          "Max. overlay size:      512 bytes; largest overlay=300 bytes", "Data size:                0 bytes",
          "Stack/heap size:      16384 bytes; estimated max. use: unknown, due to \"sleep\" instruction",
          "Total requirements:     572 bytes plus 20000 bytes for data/stack"}},
    };
    for (const Case& c : cases) {
        Host.ClearMessages();
        state().Options.Verbosity = 2;
        state().Options.OverlaySize = c.Overlay;
        state().Options.DataStackLimit = c.DataLimit;
        state().Messages.Warnings = c.Warnings;
        ksc::SizeFigures f = Figures();
        f.Stack.Unknown = c.Unknown;
        ksc::report_statistics(f);
        EXPECT_EQ(Printed(), c.Lines);
    }
}

TEST_F(Statistics, PrintedOnlyWhenAskedOrNeeded) {
    struct Case {
        int Verbosity, Debug;
        std::int64_t Estimate;
        bool Printed;
    };
    const Case cases[] = {
        {1, 1, 40, false},
        {2, 1, 40, true},
        {1, 3, 40, true},     // full symbolic information
        {1, 1, 4063, false},
        {1, 1, 4064, true},   // within 32 cells of the stack size
    };
    for (const Case& c : cases) {
        Host.ClearMessages();
        state().Options.Verbosity = c.Verbosity;
        state().Options.DebugLevel = c.Debug;
        ksc::SizeFigures f = Figures();
        f.Stack.Cells = c.Estimate;
        ksc::report_statistics(f);
        EXPECT_EQ(!Printed().empty(), c.Printed) << c.Verbosity << " " << c.Debug << " " << c.Estimate;
    }
}

TEST_F(Statistics, LimitsAreFatalAfterTheReport) {
    // 60 + 1200 + 4096 * 4 = 17644: a limit of that size is reached.
    state().Options.ImageLimit = 17644;
    EXPECT_TRUE(Abandons([this] { ksc::report_statistics(Figures()); }));
    ASSERT_GE(Host.Messages().size(), 7u);
    EXPECT_EQ(Host.Messages()[0].Text, "Header size:             60 bytes");  // printed though not asked for
    EXPECT_EQ(Host.Messages()[5].Number, 106);
    EXPECT_NE(Host.Messages()[5].Text.find("17644"), std::string::npos);

    Host.ClearMessages();
    state().Messages = {};
    state().Options.ImageLimit = 17645;
    EXPECT_FALSE(Abandons([this] { ksc::report_statistics(Figures()); }));
    EXPECT_TRUE(Host.Messages().empty());

    // Data and stack against their own limit; the message gives the sum of both.
    state().Options.DataStackLimit = 16384;
    EXPECT_TRUE(Abandons([this] { ksc::report_statistics(Figures()); }));
    EXPECT_EQ(Host.Messages().back().Text, "Compilation aborted.");
    bool found = false;
    for (const ksc::TCompilerMsg& m : Host.Messages()) {
        if (m.Number == 106) found = m.Text.find("34029") != std::string::npos;
    }
    EXPECT_TRUE(found);
}

TEST_F(Statistics, OverlayLargerThanAllowedIsFatal) {
    state().Options.OverlaySize = 200;
    EXPECT_TRUE(Abandons([this] { ksc::report_statistics(Figures()); }));
    ASSERT_FALSE(Host.Messages().empty());
    EXPECT_EQ(Host.Messages()[0].Number, 112);
    EXPECT_NE(Host.Messages()[0].Text.find("big"), std::string::npos);
    EXPECT_NE(Host.Messages()[0].Text.find("400"), std::string::npos);  // (300 - 200) cells of 4 bytes
}

TEST_F(Statistics, TotalRequirement) {
    const ksc::SizeFigures f = Figures();
    state().GlobalCells = 4;
    EXPECT_EQ(ksc::total_requirement(f), 60 + 1200 + (4 + 4096) * 4);
    state().Options.DataStackLimit = 100;
    EXPECT_EQ(ksc::total_requirement(f), 60 + 1200);
    state().Options.OverlaySize = 1;
    EXPECT_EQ(ksc::total_requirement(f), 60 + 300);
    state().Options.OverlaySize = 1024;
    EXPECT_EQ(ksc::total_requirement(f), 60 + 1024);
}

TEST_F(Statistics, StackEstimateFollowsTheChains) {
    const ksc::StackEstimate e = ksc::estimate_stack(Chain());
    EXPECT_EQ(e.Unknown, StackUnknown::No);
    EXPECT_EQ(e.Cells, 3 + 5 + 7 + 4 + 2);

    // Two callers: the deeper chain counts.
    std::vector<StackFunction> two = Chain();
    two[2].Referrers = {1, 3};
    two[3].OwnUse = 20;
    EXPECT_EQ(ksc::estimate_stack(two).Cells, 7 + 20 + 4 + 2);

    state().SleepUsed = true;
    EXPECT_EQ(ksc::estimate_stack(Chain()).Unknown, StackUnknown::Sleep);
    EXPECT_TRUE(Host.Messages().empty());
}

TEST_F(Statistics, ADeepCallChainIsWalkedWithoutExhaustingTheStack) {
    // Function i is called by i + 1 alone, so the first function seen
    // sits at the bottom of the whole chain.
    constexpr int Depth = 300000;
    std::vector<StackFunction> chain(Depth);
    for (int i = 0; i < Depth; ++i) {
        chain[i].Name = "f" + std::to_string(i);
        chain[i].OwnUse = 1 + i % 3;
        if (i + 1 < Depth) chain[i].Referrers = {i + 1};
    }
    chain.back().Public = true;
    chain.back().Arguments = 2;
    std::int64_t sum = 0;
    for (const StackFunction& f : chain) sum += f.OwnUse;
    const ksc::StackEstimate e = ksc::estimate_stack(chain);
    EXPECT_EQ(e.Unknown, StackUnknown::No);
    EXPECT_EQ(e.Cells, sum + 2 + 2);

    // The top calls the bottom back: recursion, found and named once.
    state().Options.Verbosity = 2;
    chain.back().Referrers = {0};
    EXPECT_EQ(ksc::estimate_stack(chain).Unknown, StackUnknown::Recursion);
    ASSERT_EQ(Host.Messages().size(), 1u);
    EXPECT_EQ(Host.Messages()[0].Number, 237);
    EXPECT_NE(Host.Messages()[0].Text.find("\"f299999\""), std::string::npos) << Host.Messages()[0].Text;
}

TEST_F(Statistics, RecursionMakesTheEstimateUnknown) {
    std::vector<StackFunction> loop = Chain();
    loop[1].Referrers = {0, 2};  // g calls f back
    for (const int verbosity : {1, 2}) {
        Host.ClearMessages();
        state().Options.Verbosity = verbosity;
        const ksc::StackEstimate e = ksc::estimate_stack(loop);
        EXPECT_EQ(e.Unknown, StackUnknown::Recursion);
        if (verbosity == 1) {
            EXPECT_TRUE(Host.Messages().empty());
        } else {
            ASSERT_EQ(Host.Messages().size(), 1u);
            EXPECT_EQ(Host.Messages()[0].Number, 237);
            const bool named = Host.Messages()[0].Text.find("\"f\"") != std::string::npos ||
                               Host.Messages()[0].Text.find("\"g\"") != std::string::npos;
            EXPECT_TRUE(named) << Host.Messages()[0].Text;
        }
    }
}

TEST(CompileStatistics, VerbosityTwoPrintsTheReport) {
    ksc::MemoryHost host;
    host.PutFile("x.p", "main() {}\n");
    EXPECT_EQ(scripttest::Compile(host, {"-v2", "-S100", "x"}), 0);
    std::vector<std::string> lines;
    for (const ksc::TCompilerMsg& m : host.Messages()) lines.push_back(m.Text);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3], "Stack/heap size:        400 bytes; estimated max. use=3 cells (12 bytes)");

    ksc::MemoryHost quiet;
    quiet.PutFile("x.p", "main() {}\n");
    EXPECT_EQ(scripttest::Compile(quiet, {"x"}), 0);
    EXPECT_TRUE(quiet.Messages().empty());
}
