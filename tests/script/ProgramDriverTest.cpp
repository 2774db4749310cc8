// ksc_compile on whole programs: messages of several sources, the passes,
// the size report with its stack estimate and the limits after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScriptFixture.h"

namespace {

struct Outcome {
    int Result = -1;
    std::vector<ksc::TCompilerMsg> Messages;

    std::vector<std::string> Printed() const {
        std::vector<std::string> lines;
        for (const ksc::TCompilerMsg& m : Messages) {
            if (m.Number == -1 && !m.Text.empty()) lines.push_back(m.Text);
        }
        return lines;
    }
    const ksc::TCompilerMsg* Find(int number) const {
        const auto it = std::find_if(Messages.begin(), Messages.end(),
                                     [&](const ksc::TCompilerMsg& m) { return m.Number == number; });
        return it == Messages.end() ? nullptr : &*it;
    }
    // The printed line that starts with prefix, or empty.
    std::string Line(const std::string& prefix) const {
        for (const std::string& line : Printed()) {
            if (line.rfind(prefix, 0) == 0) return line;
        }
        return {};
    }
};

Outcome CompileProgram(const std::string& source, std::vector<std::string> options = {}) {
    ksc::MemoryHost host;
    host.PutFile("x.p", source);
    options.push_back("x");
    Outcome r;
    r.Result = scripttest::Compile(host, options);
    r.Messages = host.Messages();
    return r;
}

TEST(ProgramDriver, EachSourceIsNamedWithItsOwnLines) {
    ksc::MemoryHost host;
    host.PutFile("one.p", "main()\n{\n    f();\n    undefined = 1;\n}\n");
    host.PutFile("two.p", "// the second file\nf()\n{\n    new idle;\n}\n");
    EXPECT_EQ(scripttest::Compile(host, {"-a", "one", "two"}), 1);
    std::vector<std::tuple<int, std::string, int>> seen;
    for (const ksc::TCompilerMsg& m : host.Messages()) {
        if (m.Number > 0) seen.emplace_back(m.Number, m.FileName, m.LastLine);
    }
    const std::vector<std::tuple<int, std::string, int>> expected = {{17, "one.p", 4}, {203, "two.p", 4}};
    EXPECT_EQ(seen, expected);
}

// Every pass reads the prefix file anew: counting its openings counts
// the passes.
class PassCountingHost : public ksc::MemoryHost {
public:
    ksc::SourceHandle ksc_srcopen(const std::string& name) override {
        if (name.ends_with("default.inc")) ++Openings;
        return MemoryHost::ksc_srcopen(name);
    }
    int Openings = 0;
};

TEST(ProgramDriver, TaggedResultUsedBeforeItsDefinitionScansTwice) {
    const std::string definition = "Fixed: late()\n{\n    return Fixed: 1;\n}\n";
    const std::string use = "main()\n{\n    late();\n}\n";
    PassCountingHost after;
    after.PutFile("x.p", use + "\n" + definition);
    EXPECT_EQ(scripttest::Compile(after, {"-a", "x"}), 0);
    std::vector<std::pair<int, int>> seen;
    for (const ksc::TCompilerMsg& m : after.Messages()) {
        if (m.Number > 0) seen.emplace_back(m.Number, m.LastLine);
    }
    EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{208, 6}}));

    PassCountingHost before;
    before.PutFile("x.p", definition + "\n" + use);
    EXPECT_EQ(scripttest::Compile(before, {"-a", "x"}), 0);
    EXPECT_TRUE(before.Messages().empty());
    // Two scans and the generating pass against one scan and it.
    ASSERT_GT(before.Openings, 0);
    EXPECT_EQ(after.Openings * 2, before.Openings * 3);
}

TEST(ProgramDriver, ProgramWithoutEntryPointIsError13) {
    const Outcome none = CompileProgram("f()\n{\n}\n", {"-a"});
    EXPECT_EQ(none.Result, 1);
    ASSERT_NE(none.Find(13), nullptr);
    for (const char* source : {"main()\n{\n}\n", "forward public @run();\npublic @run()\n{\n}\n"}) {
        const Outcome ok = CompileProgram(source, {"-a"});
        EXPECT_EQ(ok.Result, 0) << source;
        EXPECT_EQ(ok.Find(13), nullptr) << source;
    }
    const Outcome both = CompileProgram("main()\n{\n}\n@start()\n{\n}\n", {"-a"});
    EXPECT_EQ(both.Result, 1);
    ASSERT_NE(both.Find(95), nullptr);
    EXPECT_EQ(both.Find(95)->LastLine, 4);
}

// main -> f -> g, and a public function of three arguments on its own.
const char* const Chain =
    "g(a)\n{\n    new x = a;\n    return x;\n}\n\n"
    "f(a)\n{\n    return g(a) + 1;\n}\n\n"
    "forward public @p(a, b, c);\npublic @p(a, b, c)\n{\n    return a + b + c;\n}\n\n"
    "main()\n{\n    f(1);\n}\n";

TEST(ProgramDriver, StackEstimateFollowsTheCallChains) {
    const Outcome r = CompileProgram(Chain, {"-v2"});
    EXPECT_EQ(r.Result, 0);
    // Own uses: g its local (1), f and main the argument and its count (2
    // each); then the three arguments of @p and the 2 cells of every call.
    EXPECT_EQ(r.Line("Stack/heap size:"),
              "Stack/heap size:      16384 bytes; estimated max. use=10 cells (40 bytes)");
    EXPECT_EQ(r.Printed().size(), 5u);
    // Without -v2 and far from the stack size, nothing is printed.
    EXPECT_TRUE(CompileProgram(Chain).Printed().empty());
}

TEST(ProgramDriver, RecursionAndSleepLeaveTheEstimateUnknown) {
    const std::string recursive = "f(n)\n{\n    if (n > 0)\n        return f(n - 1);\n    return 0;\n}\n\nmain()\n{\n    f(3);\n}\n";
    const Outcome loud = CompileProgram(recursive, {"-v2"});
    EXPECT_EQ(loud.Result, 0);
    EXPECT_EQ(loud.Line("Stack/heap size:"),
              "Stack/heap size:      16384 bytes; estimated max. use: unknown, due to recursion");
    ASSERT_NE(loud.Find(237), nullptr);
    EXPECT_EQ(loud.Find(237)->LastLine, 1);
    EXPECT_NE(loud.Find(237)->Text.find("\"f\""), std::string::npos);
    EXPECT_EQ(CompileProgram(recursive).Find(237), nullptr);

    const Outcome sleeping = CompileProgram("main()\n{\n    sleep;\n}\n", {"-v2"});
    EXPECT_EQ(sleeping.Result, 0);
    EXPECT_EQ(sleeping.Line("Stack/heap size:"),
              "Stack/heap size:      16384 bytes; estimated max. use: unknown, due to \"sleep\" instruction");
}

TEST(ProgramDriver, LimitsAreCheckedAfterTheReport) {
    // main() {} is 6 cells of code with the exit point; the stack 4096 cells.
    const Outcome limited = CompileProgram("#pragma ksxlimit 100\nmain()\n{\n}\n");
    EXPECT_EQ(limited.Result, 1);
    ASSERT_NE(limited.Find(106), nullptr);
    EXPECT_NE(limited.Find(106)->Text.find("100"), std::string::npos) << limited.Find(106)->Text;
    // The header of 64 bytes: 60, the name table's u16 and 2 bytes of padding.
    EXPECT_EQ(limited.Line("Total requirements:"), "Total requirements:   16472 bytes");
    const auto total = std::find_if(limited.Messages.begin(), limited.Messages.end(),
                                    [](const ksc::TCompilerMsg& m) { return m.Text.rfind("Total", 0) == 0; });
    EXPECT_LT(total - limited.Messages.begin(), limited.Find(106) - limited.Messages.data());

    // main as an overlay of 4 cells (proc, the return value and retn) in
    // overlays of 2: 8 bytes too many.
    const Outcome overlay = CompileProgram("main()\n{\n}\n", {"-V2"});
    EXPECT_EQ(overlay.Result, 1);
    ASSERT_NE(overlay.Find(112), nullptr);
    EXPECT_NE(overlay.Find(112)->Text.find("main"), std::string::npos);
    EXPECT_NE(overlay.Find(112)->Text.find('8'), std::string::npos);
    EXPECT_EQ(CompileProgram("main()\n{\n}\n", {"-V4"}).Result, 0);
}

TEST(ProgramDriver, LoopTableHoldsTwentyThreeLoops) {
    const auto nested = [](int depth) {
        std::string s = "main()\n{\n    new i;\n";
        for (int k = 0; k < depth; ++k) s += "while (i < 1)\n";
        return s + "    i++;\n}\n";
    };
    EXPECT_EQ(CompileProgram(nested(23), {"-a"}).Result, 0);
    const Outcome deep = CompileProgram(nested(24), {"-a"});
    EXPECT_EQ(deep.Result, 1);
    ASSERT_NE(deep.Find(102), nullptr);
    EXPECT_NE(deep.Find(102)->Text.find("loop table"), std::string::npos);
}

}  // namespace
