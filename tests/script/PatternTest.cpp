// The compiler's peephole rules on whole programs: each rule fires on one
// of the programs at its level, and the programs compute the same results
// and data at every level in the interpreter.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ImageInterpreter.h"
#include "ScriptFixture.h"
#include "script/Patterns.h"

namespace {

// Two operands of every pairing of a local, a global and a constant, under
// an operator that takes them in order (-) and a comparison that swaps
// them (<), with negative values on either side; x++ and x-- of a local
// and a global as values.
const char* const OperandPairs =
    "native result(v);\nnew g = 3, h = -4;\n"
    "main()\n{\n    new x = 5, y = 11;\n"
    "    result(x - y);\n    result(x - g);\n    result(x - 2);\n    result(g - x);\n    result(g - h);\n"
    "    result(g - 7);\n    result(x < y);\n    result(x < g);\n    result(x < 2);\n    result(g < x);\n"
    "    result(h < g);\n    result(g < 7);\n    result(h - x < g - 9);\n    new a = x++;\n    new b = g--;\n"
    "    result(a + b);\n    a = x--;\n    b = g++;\n    result(a * 1000 + b * 100 + x * 10 + g);\n}\n";

// Constants added through ALT before ALT is set again, an array copy, a
// packed character and comparisons with a constant and a global.
const char* const AddsCopiesAndCharacters =
    "native result(v);\nnew g = 3;\nnew text{} = \"kelp\";\nadd5(a) { return a + 5; }\n"
    "main()\n{\n    new x = 4, y = 9;\n    new loc[4] = [7, 7, 7, 7];\n    new copy[4];\n    copy = loc;\n"
    "    g = x + 1 + 2;\n    result(g);\n    result(y - (x + 1));\n    result(add5(x));\n    result(copy[3]);\n"
    "    result(text{2});\n    result(x < 10);\n    result(y >= g);\n}\n";

const std::string Sources[] = {
    OperandPairs,
    AddsCopiesAndCharacters,
    "native result(v);\nnew g[3];\nadd(a, b) { return a + b; }\n"
    "main()\n{\n    new x = 4, y = 6;\n    g[x - 3] = 7;\n    result(g[1]);\n    result(x * y);\n"
    "    new z[2];\n    z[0] = x;\n    result(y - g[1]);\n    result(add(x, 2));\n    result(z[0] + x);\n}\n",
    "native result(v);\nnew g = 3;\nnew arr[3] = [1, 2, 3];\ntwice(&v) { v = v * 2; }\n"
    "sum(const a[], n) { new s = 0; for (new i = 0; i < n; i++) s += a[i]; return s; }\n"
    "main()\n{\n    new x = 4, y = 6;\n    new loc[2] = [5, 6];\n    result(x + g);\n    y = x;\n    twice(y);\n"
    "    result(y);\n    result(sum(arr, 3) + sum(loc, 2));\n    result(3 + 4 * x);\n}\n",
};

struct Compiled {
    std::string Text;
    std::vector<std::uint8_t> Image;
};

Compiled CompileAt(const std::string& source, int level) {
    Compiled c;
    for (const bool text : {true, false}) {
        ksc::MemoryHost host;
        host.PutFile("p.p", source);
        std::vector<std::string> args = {"-d0", "-O" + std::to_string(level), "p"};
        if (text) args.insert(args.begin(), "-a");
        EXPECT_EQ(scripttest::Compile(host, args), 0) << source;
        if (text) {
            const auto it = host.Files().find("p.asm");
            if (it != host.Files().end()) c.Text = it->second;
        } else {
            c.Image = host.Image();
        }
    }
    return c;
}

// Whether the text holds the lines of a rule's side ("a %1!b!") in a row,
// each up to its first placeholder.
bool HoldsLines(const std::string& text, const std::string& side) {
    std::vector<std::string> want;
    for (std::size_t at = 0; at < side.size();) {
        const std::size_t end = side.find('!', at);
        const std::string line = side.substr(at, end - at);
        want.push_back("\t" + line.substr(0, line.find('%')));
        at = end + 1;
    }
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    for (std::size_t i = 0; i + want.size() <= lines.size(); ++i) {
        bool all = true;
        for (std::size_t k = 0; k < want.size() && all; ++k) {
            const std::string& line = lines[i + k];
            // A whole mnemonic: "push" must not take "push.c"; a line that is
            // all placeholder takes any instruction.
            all = line.compare(0, want[k].size(), want[k]) == 0 &&
                  (want[k].back() == ' ' || want[k] == "\t" || line.size() == want[k].size() || line[want[k].size()] == ' ' ||
                   line[want[k].size()] == '\t');
        }
        if (all) return true;
    }
    return false;
}

// At its level each rule leaves its replacement in the text of one of
// the programs.
TEST(Patterns, EveryRuleFiresOnATestProgramAtItsLevel) {
    std::vector<std::vector<std::string>> texts(4);  // by level
    for (const std::string& source : Sources) {
        for (int level = 0; level <= 3; ++level) texts[level].push_back(CompileAt(source, level).Text);
    }
    int level = 1;
    for (const ksc::peephole_pattern& rule : ksc::compiler_patterns()) {
        if (rule.Find[0] == '\x02' || rule.Find[0] == '\x03') {
            level = rule.Find[0];
            continue;
        }
        bool fired = false;
        for (const std::string& text : texts[level]) fired = fired || HoldsLines(text, rule.Replace);
        EXPECT_TRUE(fired) << rule.Find;
    }
    // The generator writes its own constant additions packed at level 3, so
    // an add.c with a packable operand there comes from a rule and is left
    // only if the packing rule is missing.
    for (const std::string& text : texts[3]) {
        EXPECT_EQ(text.find("\tadd.c 0000"), std::string::npos);
        EXPECT_EQ(text.find("\tadd.c ffff"), std::string::npos);
    }
    EXPECT_TRUE(HoldsLines(texts[2][1], "add.c %1!const.alt %2!"));
}

TEST(Patterns, ResultsAndDataAgreeAtEveryLevel) {
    for (const std::string& source : Sources) {
        std::vector<std::int64_t> first;
        std::vector<std::uint8_t> firstData;
        std::size_t previousSize = 0;
        for (int level = 0; level <= 3; ++level) {
            const Compiled c = CompileAt(source, level);
            imagerun::Interpreter vm;
            ASSERT_TRUE(vm.Load(c.Image)) << vm.Error();
            std::vector<std::int64_t> results;
            vm.Bind("result", [&](std::span<const std::int64_t> args) {
                results.push_back(args[0]);
                return std::int64_t{0};
            });
            const imagerun::Outcome out = vm.Run();
            EXPECT_EQ(out.Fault, "") << level;
            EXPECT_EQ(out.Halt, 0) << level;
            if (level == 0) {
                first = results, firstData = out.Data, previousSize = c.Image.size();
                EXPECT_FALSE(first.empty());
                // x = 5, y = 11, g = 3, h = -4, worked by hand.
                if (source == OperandPairs) {
                    EXPECT_EQ(first, (std::vector<std::int64_t>{-6, 2, 3, -2, 7, -4, 1, 0, 0, 1, 1, 1, 1, 8, 6253}));
                }
                // g = 4 + 1 + 2, 9 - 5, 4 + 5, copy[3], 'l', 4 < 10, 9 >= 7.
                if (source == AddsCopiesAndCharacters) {
                    EXPECT_EQ(first, (std::vector<std::int64_t>{7, 4, 9, 7, 'l', 1, 1}));
                }
                continue;
            }
            EXPECT_EQ(results, first) << "level " << level;
            EXPECT_EQ(out.Data, firstData) << "level " << level;
            // Each level's rules and forms saved cells over the level below.
            EXPECT_LT(c.Image.size(), previousSize) << "level " << level;
            previousSize = c.Image.size();
        }
    }
}

}  // namespace
