// The compiler's peephole rules on whole programs: each rule fires on one
// of the programs at its level, and the programs compute the same results
// and data at every level in the interpreter.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ImageInterpreter.h"
#include "ScriptFixture.h"
#include "script/Patterns.h"

namespace {

const char* const Sources[] = {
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

// The rule's replacement as the optimiser writes its first line.
std::string FirstReplacedLine(const ksc::peephole_pattern& rule) {
    const std::string first = rule.Replace.substr(0, rule.Replace.find('!'));
    return "\t" + first.substr(0, first.find('%'));
}

TEST(Patterns, EveryRuleFiresOnATestProgramAtItsLevel) {
    std::vector<std::vector<std::string>> texts(4);  // by level
    for (const char* source : Sources) {
        for (int level = 0; level <= 3; ++level) texts[level].push_back(CompileAt(source, level).Text);
    }
    int level = 1;
    for (const ksc::peephole_pattern& rule : ksc::compiler_patterns()) {
        if (rule.Find[0] == '\x02' || rule.Find[0] == '\x03') {
            level = rule.Find[0];
            continue;
        }
        const std::string line = FirstReplacedLine(rule);
        bool fired = false;
        for (const std::string& text : texts[level]) fired = fired || text.find(line) != std::string::npos;
        EXPECT_TRUE(fired) << rule.Find;
    }
}

TEST(Patterns, ResultsAndDataAgreeAtEveryLevel) {
    for (const char* source : Sources) {
        std::vector<std::int64_t> first;
        std::vector<std::uint8_t> firstData;
        std::size_t firstSize = 0;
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
                first = results, firstData = out.Data, firstSize = c.Image.size();
                EXPECT_FALSE(first.empty());
                continue;
            }
            EXPECT_EQ(results, first) << "level " << level;
            EXPECT_EQ(out.Data, firstData) << "level " << level;
            EXPECT_LT(c.Image.size(), firstSize) << "level " << level;  // the rules saved cells
        }
    }
}

}  // namespace
