// Whole programs compiled into images and run by the test interpreter:
// results worked out by hand, the same result and data at every
// optimisation level, and the halts of the run-time checks.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ImageInterpreter.h"
#include "ScriptFixture.h"

namespace {

struct Ran {
    std::vector<std::int64_t> Results;  // what the program passed to result()
    imagerun::Outcome Outcome;
    std::string Error;
};

Ran CompileAndRun(const std::string& source, std::vector<std::string> options,
                  const std::map<std::string, imagerun::ReadingNative>& natives = {}) {
    ksc::MemoryHost host;
    host.PutFile("p.p", "native result(v);\n" + source);
    options.push_back("p");
    Ran run;
    if (scripttest::Compile(host, options) != 0) {
        for (const ksc::TCompilerMsg& m : host.Messages()) run.Error += m.Text + "\n";
        return run;
    }
    imagerun::Interpreter vm;
    if (!vm.Load(host.Image())) {
        run.Error = vm.Error();
        return run;
    }
    vm.Bind("result", [&](std::span<const std::int64_t> args) {
        run.Results.push_back(args.empty() ? 0 : args[0]);
        return std::int64_t{0};
    });
    for (const auto& [name, native] : natives) vm.Bind(name, native);
    run.Outcome = vm.Run();
    return run;
}

struct Program {
    const char* Name;
    const char* Source;
    std::vector<std::int64_t> Results;
};

const Program Programs[] = {
    {"factorial by recursion", "fact(n)\n{\n    if (n <= 1)\n        return 1;\n    return n * fact(n - 1);\n}\n"
                               "main()\n{\n    result(fact(10));\n}\n",
     {3628800}},
    {"2-D sums through the indirection vectors",
     "new grid[3][4];\nmain()\n{\n    for (new i = 0; i < 3; i++)\n        for (new j = 0; j < 4; j++)\n"
     "            grid[i][j] = i * 10 + j;\n    new s = 0;\n    for (new i = 0; i < 3; i++)\n"
     "        for (new j = 0; j < 4; j++)\n            s += grid[i][j];\n    result(s);\n    result(grid[2][3]);\n}\n",
     // 4 × (0 + 10 + 20) + 3 × (0 + 1 + 2 + 3)
     {138, 23}},
    {"switch with ranges and default",
     "main()\n{\n    new s = 0;\n    for (new i = 0; i < 12; i++)\n        switch (i)\n        {\n"
     "            case 0: s += 1;\n            case 2..4: s += 10;\n            case 7, 9: s += 100;\n"
     "            default: s += 1000;\n        }\n    result(s);\n}\n",
     // 1 + 3 × 10 + 2 × 100 + 6 × 1000
     {6231}},
    {"division floors at run time as when folded",
     "main()\n{\n    new a = -7, b = 2, c = 7, d = -2;\n"
     "    result(a / b);\n    result(a % b);\n    result(c / d);\n    result(c % d);\n"
     "    result(-7 / 2);\n    result(-7 % 2);\n    result(7 / -2);\n    result(7 % -2);\n}\n",
     {-4, 1, -4, -1, -4, 1, -4, -1}},
    {"packed characters by braces",
     "new text{} = \"kelp\";\nmain()\n{\n    result(text{0});\n    result(text{3});\n    text{1} = 'a';\n"
     "    result(text{1});\n    result(text{4});\n}\n",
     {'k', 'p', 'a', 0}},
    {"++ and -- on packed characters change that character alone, before and after its use",
     "new s{} = \"abcdefghij\";\nmain()\n{\n    new k = 2;\n    result(s{0}++);\n    result(s{0});\n    result(++s{3});\n"
     "    result(s{k}--);\n    result(--s{k + 2});\n    result(s{9}++ - s{9});\n    result(10 * ++s{1} + s{1});\n"
     "    result('A' < s{5} < ++s{5});\n    result(--s{10});\n    result(s{10}++);\n"
     "    for (new i = 0; i < 11; i++)\n        result(s{i});\n}\n",
     // the first, a middle and the last character of the first cell, the
     // first of the second, one in the third; the terminator wraps to 255
     // and back; ALT of the chained relation survives the increment
     {'a', 'b', 'e', 'c', 'd', -1, 10 * 'c' + 'c', 1, 255, 255,
      'b', 'c', 'b', 'e', 'd', 'g', 'g', 'h', 'i', 'k', 0}},
    {"named, default and reference arguments",
     "add(a, b = 5, &r = 0)\n{\n    r = a + b;\n    return a * b;\n}\n"
     "len(const v[], n = sizeof v)\n{\n    return n;\n}\n"
     "kind(Float:x, t = tagof x)\n{\n    return t == tagof(Float:) ? 1 : 0;\n}\n"
     "main()\n{\n    new r = 0;\n    new w[7];\n    result(add(2));\n    result(add(.b = 3, .a = 4, .r = r));\n"
     "    result(r);\n    result(len(w));\n    result(kind(Float:0));\n}\n",
     // 2 × 5; 4 × 3 with r = 7; sizeof w; the tag
     {10, 12, 7, 7, 1}},
    {"a test of a tag with its own ! asks that operator and turns the jump",
     "bool:operator!(Level:a)\n{\n    return a == Level:2;\n}\n"
     "main()\n{\n    new Level:v = Level:2, n = 0;\n    if (v)\n        result(1);\n    else\n        result(0);\n"
     "    v = Level:5;\n    if (v)\n        result(1);\n    else\n        result(0);\n"
     "    while (v)\n    {\n        v = v - Level:1;\n        n++;\n    }\n    result(n);\n    new bool:b = true;\n"
     "    if (b)\n        result(7);\n}\n",
     // 2 is "false" for this tag: the else, then the then-branch, and the
     // loop runs from 5 down to 2; a bool tests as always
     {0, 1, 3, 7}},
    {"user-defined ++ and -- store their result on variables and cells",
     "Step:operator++(Step:a)\n{\n    return a + Step:10;\n}\n"
     "Step:operator--(Step:a)\n{\n    return a - Step:3;\n}\n"
     "main()\n{\n    new Step:s = Step:1;\n    new Step:v[3];\n    result(_:s++);\n    result(_:++s);\n"
     "    result(_:--s);\n    v[1] = Step:5;\n    result(_:v[1]++);\n    result(_:++v[1]);\n    result(_:v[1]--);\n"
     "    result(_:v[1]);\n    result(_:v[0]);\n    result(_:v[2]);\n}\n",
     // the old value after, the new one before; the cells beside untouched
     {1, 21, 18, 5, 25, 25, 22, 0, 0}},
    {"== and != between whole arrays compare their cells",
     "new a[3] = [1, 2, 3], b[3] = [1, 2, 3], c[3] = [1, 2, 4];\n"
     "new g[2][2] = [[1, 2], [3, 4]], h[2][2] = [[1, 2], [3, 4]];\n"
     "main()\n{\n    result(a == b);\n    result(a != b);\n    result(a == c);\n    result(a != c);\n"
     "    result(g == h);\n    h[1][1] = 5;\n    result(g == h);\n    result(g[0] == h[0]);\n"
     "    result(g[1] != h[1]);\n}\n",
     {1, 0, 0, 1, 1, 0, 1, 1}},
    {"a shorter right array or string is compared over its own cells, not what follows it",
     "new w[5] = [1, 2, 3, 0, 0], s[3] = [1, 2, 3], t[2] = [9, 9], x[5] = \"ab\";\n"
     "main()\n{\n    result(w == s);\n    result(w != s);\n    result(x == \"ab\");\n    result(x == \"abc\");\n"
     "    result(_:t[0]);\n}\n",
     {1, 0, 1, 0, 9}},
    {"a field that is an array is indexed as one, by cells or by characters",
     "new rec[.id, .vals[4], .name{8}, .last] = [7, [1, 3, ...], {'a', 'b'}, 9];\n"
     "main()\n{\n    for (new i = 0; i < 4; i++)\n        result(rec.vals[i]);\n"
     "    rec.vals[2] = 50;\n    rec.name{3} = 'z';\n    new k = 1;\n    result(rec.name{k});\n    result(rec.name{3});\n"
     "    result(rec.vals[2]);\n    result(rec.id);\n    result(rec.last);\n}\n",
     {1, 3, 5, 7, 'b', 'z', 50, 7, 9}},
    {"a local list field by field fills each field up",
     "main()\n{\n    new loc[.id, .vals[2], .last] = [4, [6], 10];\n    result(loc.id);\n    result(loc.last);\n"
     "    static st[.id, .vals[3], .last] = [5, [1, 2, ...], 8];\n    result(st.last);\n}\n",
     {4, 10, 8}},
    {"a two-dimensional array result, its function defined after its calls",
     "main()\n{\n    new g[2][3];\n    g = grid(10);\n    result(g[1][2]);\n    result(grid(20)[0][1]);\n"
     "    result(sum(grid(30)));\n    result(pair().b);\n}\n"
     "pair()\n{\n    new r[.a, .b] = [3, 4];\n    return r;\n}\n"
     "sum(const m[][3])\n{\n    new s = 0;\n    for (new i = 0; i < 2; i++)\n        for (new j = 0; j < 3; j++)\n"
     "            s += m[i][j];\n    return s;\n}\n"
     "grid(base)\n{\n    new t[2][3] = [[1, 2, 3], [4, 5, 6]];\n    t[0][1] += base;\n    return t;\n}\n",
     // the base lands in the second cell of the first row
     {6, 22, 51, 4}},
    {"?: between calls returning arrays of different sizes leaves the heap as it found it",
     "new guard[16] = [7, ...];\n"
     "main()\n{\n    new s = 0, t[8];\n    for (new i = 0; i < 40; i++)\n    {\n"
     "        t = i % 2 ? small(i) : big(i);\n        s += t[0];\n    }\n    result(s);\n"
     "    s = 0;\n    for (new i = 0; i < 16; i++)\n        s += guard[i];\n    result(s);\n}\n"
     "big(v)\n{\n    new r[8];\n    r[0] = v;\n    return r;\n}\n"
     "small(v)\n{\n    new r[2] = [100, 0];\n    return r;\n}\n",
     // the even numbers 0 to 38 sum to 380, 20 times 100; the guard
     // untouched. Both functions follow their calls, so the larger second
     // branch is known only from a second scanning pass.
     {2380, 112}},
    {"a goto to a label outside its block runs the destructors of the blocks it leaves",
     "operator~(Res:r[], n)\n{\n    result(_:r[0] + 10 * n);\n}\n"
     "main()\n{\n    new n = 0;\nagain:\n    {\n        new Res:h = Res:n;\n        {\n            new Res:k[2] = [Res:5, Res:6];\n"
     "            n++;\n            if (n < 3)\n                goto again;\n        }\n    }\n    result(100);\n}\n",
     // k (2 cells) then h (1 cell) at each jump back, and at the blocks' ends
     {25, 10, 25, 11, 25, 12, 100}},
    {"break, continue, return and a loop's own variable run the destructors of what they leave",
     "operator~(Res:r[], n)\n{\n    result(_:r[0]);\n}\n"
     "f()\n{\n    new Res:a = Res:7;\n    {\n        new Res:b = Res:8;\n        return 1;\n    }\n}\n"
     "main()\n{\n    for (new Res:i = Res:0; _:i < 3; i = Res:(_:i + 1))\n    {\n        new Res:c = Res:(10 + _:i);\n"
     "        if (_:i == 0)\n            continue;\n        if (_:i == 2)\n            break;\n    }\n    result(f());\n}\n",
     // continue: c 10; the end of the round: c 11; break: c 12; the loop
     // variable at 2; the return: b, then a; f's value
     {10, 11, 12, 2, 8, 7, 1}},
    {"a destructor of an array of arrays gets its data behind the vectors",
     "operator~(Res:r[], n)\n{\n    result(n);\n    result(_:r[0]);\n    result(_:r[n - 1]);\n}\n"
     "main()\n{\n    new Res:m[2][3] = [[Res:1, Res:2, Res:3], [Res:4, Res:5, Res:6]];\n    m[1][2] = Res:9;\n}\n",
     {6, 1, 9}},
    {"a tag's own = converts a local's initial value as it converts an assignment",
     "Milli:operator=(Sec:s)\n{\n    return Milli:(_:s * 1000);\n}\n"
     "main()\n{\n    new Sec:s = Sec:3;\n    new Milli:m = s;\n    result(_:m);\n    m = Sec:2;\n    result(_:m);\n}\n",
     {3000, 2000}},
    {"array literals in expressions: arguments, copies, comparisons and characters",
     "sum(const v[], n)\n{\n    new s = 0;\n    for (new i = 0; i < n; i++)\n        s += v[i];\n    return s;\n}\n"
     "main()\n{\n    result(sum([1, 2, 3, 4], 4));\n    new t[3], k = 1;\n    t = [7, 8, 9];\n    result(t[0] + t[2]);\n"
     "    result(t == [7, 8, 9]);\n    result(t != [7, 8, 0]);\n    t = k ? [4, 5, 6] : [1, 2, 3];\n    result(t[1]);\n"
     "    new c{8};\n    c = {'o', 'k', 'a', 'y', '!', 0, 0, 0};\n    result(c{1});\n}\n",
     {10, 16, 1, 1, 5, 'k'}},
    {"sizeof defaults take the size of the dimension they name, of a literal too",
     "cols(const m[][], n = sizeof m[])\n{\n    return n;\n}\n"
     "len(const v[], n = sizeof v)\n{\n    return n;\n}\n"
     "main()\n{\n    new m[2][5];\n    result(cols(m));\n    result(len(m[1]));\n    result(len([4, 5, 6]));\n}\n",
     {5, 5, 3}},
    {"an argument with named fields reaches the fields of the array passed",
     "new p[.x, .y] = [3, 4];\nnorm(const v[.x, .y])\n{\n    return v.x * v.x + v.y * v.y;\n}\n"
     "main()\n{\n    result(norm(p));\n}\n",
     {25}},
    {"a goto back to a label resets the stack of the block it leaves",
     "main()\n{\n    new n = 0;\nagain:\n    {\n        new t[4];\n        t[n % 4] = n;\n        n++;\n"
     "        if (n < 50)\n            goto again;\n    }\n    result(n);\n}\n",
     // 50 rounds of 4 cells each would run off the stack without the reset
     {50}},
};

// Each program in overlays too (every call and return through the overlay
// table, each function run inside its own piece), at every level.
TEST(Interpreter, ProgramsGiveHandWorkedResultsAtEveryLevel) {
    for (const Program& p : Programs) {
        std::vector<std::uint8_t> data;
        for (const char* overlays : {"-V-", "-V"}) {
            for (const char* level : {"-O0", "-O1", "-O2", "-O3"}) {
                const std::string where = std::string(p.Name) + " " + overlays + " " + level;
                const Ran run = CompileAndRun(p.Source, {level, overlays, "-S64"});
                ASSERT_TRUE(run.Error.empty()) << where << ": " << run.Error;
                EXPECT_EQ(run.Outcome.Fault, "") << where;
                EXPECT_EQ(run.Outcome.Halt, 0) << where;
                EXPECT_EQ(run.Results, p.Results) << where;
                if (data.empty()) data = run.Outcome.Data;
                EXPECT_EQ(run.Outcome.Data, data) << where;
            }
        }
    }
}

// The character that ++ or -- changes sits at another place of its cell
// for each cell size: the last one of the first cell and the first one of
// the second are stepped, and nothing beside them changes.
TEST(Interpreter, PackedCharactersStepAtEveryCellSize) {
    const char* source =
        "new s{} = \"abcdefghijklmnopqrst\";\nconst last = cellbits / charbits - 1;\n"
        "main()\n{\n    result(s{last}++);\n    result(++s{last + 1});\n    result(--s{0});\n"
        "    for (new i = 0; i < 21; i++)\n        result(s{i});\n}\n";
    for (const auto& [cells, perCell] : {std::pair{"-C16", 2}, std::pair{"-C32", 4}, std::pair{"-C64", 8}}) {
        std::string text = "abcdefghijklmnopqrst";
        text += '\0';
        const int last = perCell - 1;
        std::vector<std::int64_t> expected = {'a' + last, 'a' + last + 2, 'a' - 1};
        ++text[static_cast<std::size_t>(last)];
        ++text[static_cast<std::size_t>(last + 1)];
        --text[0];
        for (const char c : text) expected.push_back(static_cast<unsigned char>(c));
        for (const char* level : {"-O0", "-O1", "-O2", "-O3"}) {
            const Ran run = CompileAndRun(source, {level, cells});
            ASSERT_TRUE(run.Error.empty()) << cells << level << ": " << run.Error;
            EXPECT_EQ(run.Outcome.Fault, "") << cells << level;
            EXPECT_EQ(run.Results, expected) << cells << level;
        }
    }
}

// Variable arguments reach a native by reference: constants and
// expressions through the heap, variables as their own address (a const
// one through a copy on the heap), and the heap is given back after the
// call.
TEST(Interpreter, VariableArgumentsArriveByReference) {
    const char* source =
        "native total(...);\nnew g = 100;\nnew const k = 5;\n"
        "main()\n{\n    new x = 20;\n    result(total());\n    result(total(1, x, g, x + 3));\n"
        "    result(total(g));\n    for (new i = 0; i < 200; i++)\n        total(i, i + 1);\n    result(g);\n"
        "    result(total(k));\n}\n";
    std::vector<std::size_t> counts;
    std::vector<std::int64_t> first;  // the first address of each call
    const imagerun::ReadingNative total = [&](std::span<const std::int64_t> args, const imagerun::CellReader& read) {
        counts.push_back(args.size());
        first.push_back(args.empty() ? -1 : args[0]);
        std::int64_t sum = 0;
        for (const std::int64_t address : args) sum += read(address);
        return sum;
    };
    for (const char* overlays : {"-V-", "-V"}) {
        for (const char* level : {"-O0", "-O1", "-O2", "-O3"}) {
            counts.clear();
            first.clear();
            // A small stack: heap cells that were not given back would
            // run into it within the loop.
            const Ran run = CompileAndRun(source, {level, overlays, "-S64"}, {{"total", total}});
            ASSERT_TRUE(run.Error.empty()) << level << ": " << run.Error;
            EXPECT_EQ(run.Outcome.Fault, "") << level;
            EXPECT_EQ(run.Results, (std::vector<std::int64_t>{0, 144, 100, 100, 5})) << level;
            ASSERT_EQ(counts.size(), 204u);
            EXPECT_EQ(counts[0], 0u);
            EXPECT_EQ(counts[1], 4u);
            EXPECT_EQ(counts[2], 1u);
            // g is the first cell of the data, k the second
            EXPECT_EQ(first[2], 0) << level;
            EXPECT_NE(first[203], 4) << level;
        }
    }
}

TEST(Interpreter, RunTimeChecksHalt) {
    struct Case {
        const char* Name;
        const char* Source;
        std::vector<std::string> Options;
        int Halt;
        std::string Fault;
    };
    const Case cases[] = {
        {"failing assert", "main()\n{\n    new a = 1;\n    assert a == 2;\n    result(1);\n}\n", {"-d1"}, 2, ""},
        {"index beyond the array", "new v[3];\nmain()\n{\n    new i = 3;\n    v[i] = 1;\n    result(1);\n}\n", {"-d1"}, -1,
         "bounds"},
        {"sleep", "main()\n{\n    sleep;\n    result(1);\n}\n", {"-d1"}, 12, ""},
    };
    for (const Case& c : cases) {
        const Ran run = CompileAndRun(c.Source, c.Options);
        ASSERT_TRUE(run.Error.empty()) << c.Name << ": " << run.Error;
        EXPECT_EQ(run.Outcome.Halt, c.Halt) << c.Name;
        EXPECT_EQ(run.Outcome.Fault, c.Fault) << c.Name;
        EXPECT_TRUE(run.Results.empty()) << c.Name;
    }
}

TEST(Interpreter, StatesWithEntryExitFallbackAndTheWrongStateHalt) {
    const char* machine =
        "forward tick();\n"
        "main()\n{\n    state idle;\n    tick();\n    tick();\n    tick();\n    state parked;\n    tick();\n}\n"
        "tick() <idle>\n{\n    result(1);\n    state run;\n}\n"
        "tick() <run>\n{\n    result(2);\n    state done;\n}\n"
        "tick() <>\n{\n    result(9);\n}\n"
        "entry() <run>\n{\n    result(20);\n}\n"
        "exit() <idle>\n{\n    result(10);\n}\n"
        "unused() <done, parked>\n{\n}\n";
    // With overlays the selectors switch between overlays and the
    // wrong state is an overlay of its own.
    for (const char* overlays : {"-V-", "-V"}) {
        const Ran run = CompileAndRun(machine, {"-O0", overlays});
        ASSERT_TRUE(run.Error.empty()) << overlays << run.Error;
        EXPECT_EQ(run.Outcome.Fault, "") << overlays;
        // idle: 1, leaving idle runs exit (10), entering run its entry (20);
        // run: 2; done has no implementation: the fallback 9, twice.
        EXPECT_EQ(run.Results, (std::vector<std::int64_t>{1, 10, 20, 2, 9, 9})) << overlays;
        EXPECT_EQ(run.Outcome.Halt, 0) << overlays;

        const Ran wrong = CompileAndRun(
            "forward f();\nmain()\n{\n    state b;\n    f();\n    result(1);\n}\nf() <a>\n{\n    result(2);\n}\n"
            "g() <b>\n{\n}\n",
            {"-O0", overlays});
        ASSERT_TRUE(wrong.Error.empty()) << wrong.Error;
        EXPECT_EQ(wrong.Outcome.Halt, 13) << overlays;
        EXPECT_TRUE(wrong.Results.empty()) << overlays;
    }
}

// A state function sees the variables of its states; variables of states
// never active together share their cells, one active in both states has
// its own.
TEST(Interpreter, StateVariablesShareTheCellsOfStatesNeverActiveTogether) {
    const char* source =
        "new level = 40;\nnew level <idle>;\nnew count <run>;\nnew mark <idle, run>;\n"
        // unused gives its cell back to plain: later may not share it
        "new unused <run>;\nnew plain = 11;\nnew later <idle>;\n"
        "forward f();\nforward g();\n"
        "main()\n{\n    state idle;\n    f();\n    f();\n    state idle;\n    g();\n    result(level);\n    result(plain);\n}\n"
        "f() <idle>\n{\n    level = 3;\n    mark = 1;\n    later = 99;\n    state run;\n}\n"
        "f() <run>\n{\n    result(count);\n    count = count + 4;\n    result(mark);\n}\n"
        "g() <idle>\n{\n    result(level);\n}\n"
        "g() <run>\n{\n}\n";
    for (const char* overlays : {"-V-", "-V"}) {
        for (const char* level : {"-O0", "-O2"}) {
            const Ran run = CompileAndRun(source, {level, overlays});
            ASSERT_TRUE(run.Error.empty()) << level << overlays << ": " << run.Error;
            EXPECT_EQ(run.Outcome.Fault, "") << level << overlays;
            // count lives in level's cell; the plain level is another variable
            EXPECT_EQ(run.Results, (std::vector<std::int64_t>{3, 1, 7, 40, 11})) << level << overlays;
        }
    }
}

// The padding an alignment asks for is part of the image: the padded
// program runs as the plain one.
TEST(Interpreter, AlignedDeclarationsRunAsThePlainOnes) {
    const char* source =
        "new a = 5;\n#pragma align\nnew b[3] = [7, 8, 9];\n#pragma align\n"
        "twice(v)\n{\n    return 2 * v;\n}\n"
        "main()\n{\n    #pragma align\n    static s = 3;\n    result(twice(a + b[2] + s));\n}\n";
    for (const char* level : {"-O0", "-O3"}) {
        const Ran run = CompileAndRun(source, {level, "-A16"});
        ASSERT_TRUE(run.Error.empty()) << level << ": " << run.Error;
        EXPECT_EQ(run.Outcome.Fault, "") << level;
        EXPECT_EQ(run.Results, (std::vector<std::int64_t>{34})) << level;
    }
}

// A native operator is called under the name its alias gives; a forward
// declaration with result dimensions lets earlier calls take their result
// space.
TEST(Interpreter, NativeOperatorsAndDeclaredArrayResults) {
    const char* source =
        "native Milli:operator*(Milli:a, Milli:b) = mmul;\n"
        "forward pick[3](v);\n"
        "main()\n{\n    new Milli:a = Milli:1500, Milli:b = Milli:2000;\n    result(_:(a * b));\n"
        "    new t[3];\n    t = pick(4);\n    result(t[0] + t[2]);\n}\n"
        "pick(v)\n{\n    new r[3] = [1, 2, 3];\n    r[2] = v;\n    return r;\n}\n";
    const imagerun::ReadingNative mmul = [](std::span<const std::int64_t> args, const imagerun::CellReader&) {
        return args.size() == 2 ? args[0] * args[1] / 1000 : -1;
    };
    for (const char* level : {"-O0", "-O2"}) {
        const Ran run = CompileAndRun(source, {level}, {{"mmul", mmul}});
        ASSERT_TRUE(run.Error.empty()) << level << ": " << run.Error;
        EXPECT_EQ(run.Outcome.Fault, "") << level;
        EXPECT_EQ(run.Results, (std::vector<std::int64_t>{3000, 5})) << level;
    }
}

}  // namespace
