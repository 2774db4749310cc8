// Whole programs compiled to assembler text at optimisation level 0 with
// 4-byte cells, where the text is the code generator's own: each golden
// was worked out from the emit operations' texts and cell counts, and the
// code index in the label comments checks the counts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptFixture.h"

namespace {

const char* const ExitPoint = "\nCODE 0000\t; 00000000\n\thalt 0\t;program exit point\n\n";

struct Compiled {
    int Result = -1;
    std::string Text;
    std::vector<int> Numbers;
};

Compiled CompileText(const std::string& source, std::vector<std::string> options = {}) {
    ksc::MemoryHost host;
    host.PutFile("x.p", source);
    options.insert(options.begin(), {"-a", "-O0"});
    options.push_back("x");
    Compiled c;
    c.Result = scripttest::Compile(host, options);
    c.Text = host.File("x.asm").value_or("");
    for (const ksc::TCompilerMsg& m : host.Messages()) {
        if (m.Number > 0) c.Numbers.push_back(m.Number);
    }
    return c;
}

TEST(ProgramText, ForLoopRunsItsIncrementBeforeTheTest) {
    const Compiled c = CompileText(
        "main()\n{\n    new sum = 0;\n    for (new i = 0; i < 3; i++)\n        sum += i;\n    return sum;\n}\n");
    EXPECT_EQ(c.Result, 0);
    EXPECT_TRUE(c.Numbers.empty());
    EXPECT_EQ(c.Text, std::string(ExitPoint) +
                          "\tproc\n"
                          "\tconst.pri 00000000\n\tpush.pri\n"  // sum
                          "\tconst.pri 00000000\n\tpush.pri\n"  // i, in the loop's own level
                          "\tjump 1\n"
                          "l.0\n"  // the increment, staged after the test and swapped before it
                          "\tload.s.pri fffffff8\n\tpush.pri\n\taddr.pri fffffff8\n\tinc.i\n\tpop.pri\n"
                          "l.1\n"
                          "\tload.s.pri fffffff8\n\tpush.pri\n\tconst.pri 00000003\n\tpop.alt\n\txchg\n\tsless\n"
                          "\tjzer 2\n"
                          "\tload.s.pri fffffffc\n\tpush.pri\n\tload.s.pri fffffff8\n\tpop.alt\n\tadd\n"
                          "\tstor.s fffffffc\n"
                          "\tjump 0\n"
                          "l.2\t\t; 0000009c\n"
                          "\tstack 00000004\n"  // the loop variable goes
                          "\tload.s.pri fffffffc\n"
                          "\tstack 00000004\n"  // the return releases sum; the block after it does not
                          "\tretn\n"
                          "\nSTKSIZE 00001000\n");
}

TEST(ProgramText, ArgumentsArePushedLastFirstWithTheirDefaults) {
    const Compiled c = CompileText(
        "f(&r, a[], n = sizeof a, d = 7)\n{\n    r = a[0] + n + d;\n}\n\n"
        "main()\n{\n    new v;\n    new list[5];\n    f(v, list);\n    return v;\n}\n");
    EXPECT_EQ(c.Result, 0);
    EXPECT_TRUE(c.Numbers.empty());
    EXPECT_EQ(c.Text, std::string(ExitPoint) +
                          "\tproc\n"
                          "\tload.s.pri 00000010\n\tload.i\n"  // a[0] through the array's address
                          "\tpush.pri\n\tload.s.pri 00000014\n\tpop.alt\n\tadd\n"
                          "\tpush.pri\n\tload.s.pri 00000018\n\tpop.alt\n\tadd\n"
                          "\tsref.s 0000000c\n"
                          "\tconst.pri 00000000\n\tretn\n"  // the return a body without one gets
                          "\tproc\n"
                          "\tconst.pri 00000000\n\tpush.pri\n"
                          "\tstack ffffffec\n\tconst.pri 00000000\n\taddr.alt ffffffe8\n\tfill 00000014\n"
                          "\tconst.pri 00000007\n\tpush.pri\n"  // d: its default
                          "\tconst.pri 00000005\n\tpush.pri\n"  // n: sizeof the array passed
                          "\taddr.pri ffffffe8\n\tpush.pri\n"   // a
                          "\taddr.pri fffffffc\n\tpush.pri\n"   // r: the address of v
                          "\tconst.pri 00000010\n\tpush.pri\n"
                          "\tcall f\n"
                          "\tload.s.pri fffffffc\n"
                          "\tstack 00000018\n"
                          "\tretn\n"
                          "\nSTKSIZE 00001000\n");
}

TEST(ProgramText, NamedArgumentsKeepTheirPlaceInTheList) {
    const std::string callee = "f(a, b, c)\n{\n    return a - b - c;\n}\n\n";
    const Compiled named = CompileText(callee + "main()\n{\n    return f(.c = 3, .a = 1, .b = 2);\n}\n");
    const Compiled positional = CompileText(callee + "main()\n{\n    return f(1, 2, 3);\n}\n");
    EXPECT_EQ(named.Result, 0);
    EXPECT_EQ(named.Text, positional.Text);
    EXPECT_NE(named.Text.find("\tconst.pri 00000003\n\tpush.pri\n\tconst.pri 00000002\n\tpush.pri\n"
                              "\tconst.pri 00000001\n\tpush.pri\n\tconst.pri 0000000c\n\tpush.pri\n\tcall f\n"),
              std::string::npos)
        << named.Text;
}

TEST(ProgramText, SwitchCaseTableIsInAscendingOrder) {
    const Compiled c = CompileText(
        "main()\n{\n    new v = 2;\n    switch (v) {\n        case 9:\n            v = 1;\n"
        "        case 2, 4:\n            v = 3;\n        default:\n            v = 0;\n    }\n    return v;\n}\n");
    EXPECT_EQ(c.Result, 0);
    EXPECT_TRUE(c.Numbers.empty());
    EXPECT_EQ(c.Text, std::string(ExitPoint) +
                          "\tproc\n"
                          "\tconst.pri 00000002\n\tpush.pri\n"
                          "\tload.s.pri fffffffc\n"
                          "\tswitch 0\n"
                          "l.2\t\t; 00000028\n\tconst.pri 00000001\n\tstor.s fffffffc\n\tjump 1\n"
                          "l.3\t\t; 00000040\n\tconst.pri 00000003\n\tstor.s fffffffc\n\tjump 1\n"
                          "l.4\t\t; 00000058\n\tconst.pri 00000000\n\tstor.s fffffffc\n\tjump 1\n"
                          "l.0\t\t; 00000070\n"
                          "\tcasetbl\n"
                          "\tcase 00000003 4\n"  // the count and the default
                          "\tcase 00000002 3\n\tcase 00000004 3\n\tcase 00000009 2\n"
                          "l.1\t\t; 00000094\n"
                          "\tload.s.pri fffffffc\n\tstack 00000004\n\tretn\n"
                          "\nSTKSIZE 00001000\n");
}

TEST(ProgramText, DataSectionHoldsGlobalsThenTheLiteralsAndThePadding) {
    const Compiled c = CompileText(
        "new g = 1;\nnative print(const text[]);\n\n"
        "main()\n{\n    print(\"hi\");\n    print(''ok'');\n    g++;\n    return g;\n}\n",
        {"-A8"});
    EXPECT_EQ(c.Result, 0);
    EXPECT_TRUE(c.Numbers.empty());
    EXPECT_EQ(c.Text, std::string(ExitPoint) +
                          "\nDATA 0000\t; 00000000\ndump 00000001 \n"
                          "\nCODE 0000\t; 00000008\n"
                          "\tproc\n"
                          "\tconst.pri 00000004\n\tpush.pri\n"  // the packed literal after g
                          "\tconst.pri 00000004\n\tpush.pri\n\tsysreq 00000000\n\tstack 00000008\n"
                          "\tconst.pri 00000008\n\tpush.pri\n"  // the unpacked one after it
                          "\tconst.pri 00000004\n\tpush.pri\n\tsysreq 00000000\n\tstack 00000008\n"
                          "\tload.pri 00000000\n\tpush.pri\n\tconst.pri 00000000\n\tinc.i\n\tpop.pri\n"
                          "\tload.pri 00000000\n\tretn\n"
                          "\nDATA 0000\t; 00000004\ndump 68690000 0000006f 0000006b 00000000 \n"
                          "\nCODE 0000\t; 00000084\n\tnop\n"  // the code to a multiple of 8
                          "\nDATA 0000\t; 00000014\ndump 0 "  // the data likewise
                          "\nSTKSIZE 00001000\n");
}

// Each alignment asked for pads only the declaration after it: a global,
// a function's code, a static local among the function's literals.
TEST(ProgramText, PragmaAlignPadsTheNextDeclaration) {
    const Compiled c = CompileText(
        "new a = 5;\n#pragma align\nnew b = 7, d = 9;\n#pragma align\n"
        "main()\n{\n    #pragma align\n    static s = 3;\n    return a + b + d + s;\n}\n",
        {"-A16"});
    EXPECT_EQ(c.Result, 0);
    EXPECT_TRUE(c.Numbers.empty());
    EXPECT_EQ(c.Text, std::string(ExitPoint) +
                          "\nDATA 0000\t; 00000000\ndump 00000005 \n"
                          "dump 0 0 0 \n"  // b at 16
                          "dump 00000007 \ndump 00000009 \n"
                          "\nCODE 0000\t; 00000008\n\tnop\n\tnop\n"  // main at 16
                          "\tproc\n"
                          "\tload.pri 00000000\n\tpush.pri\n\tload.pri 00000010\n\tpop.alt\n\tadd\n"
                          "\tpush.pri\n\tload.pri 00000014\n\tpop.alt\n\tadd\n"
                          "\tpush.pri\n\tload.pri 00000020\n\tpop.alt\n\tadd\n"  // s at 32
                          "\tretn\n"
                          "\nDATA 0000\t; 00000018\ndump 00000000 00000000 00000003 \n"
                          "\nCODE 0000\t; 0000005c\n\tnop\n"  // 16 + 19 cells of main
                          "\nDATA 0000\t; 00000024\ndump 0 0 0 "
                          "\nSTKSIZE 00001000\n");
}

TEST(ProgramText, StateFunctionIsReachedThroughItsSelector) {
    const Compiled c = CompileText(
        "tick() <idle>\n{\n    state running;\n}\n\n"
        "tick() <running>\n{\n    state idle;\n}\n\n"
        "main()\n{\n    tick();\n}\n");
    EXPECT_EQ(c.Result, 0);
    EXPECT_TRUE(c.Numbers.empty());
    EXPECT_EQ(c.Text, std::string(ExitPoint) +
                          ";exit point for functions called from the wrong state\n"
                          "l.0\t\t; 00000008\n\thalt 0000000d\n\n"
                          "\nDATA 0000\t; 00000000\ndump 0\t; automaton (anonymous)\n"
                          "\nCODE 0000\t; 00000010\n"
                          "\tload.pri 00000000\t; tick\n"  // the automaton's state variable
                          "\tswitch 3\n"
                          "l.3\t\t; 00000020\n"
                          "\tcasetbl\n"
                          "\tcase 00000002 0\n"  // two states, the rest to the wrong-state exit
                          "\tcase 00000001 1\n\tcase 00000002 2\n"
                          "\n"
                          "l.1\t\t; 0000003c\n"  // <idle>
                          "\tproc\n\tconst.pri 00000002\n\tstor 00000000\n\tconst.pri 00000000\n\tretn\n"
                          "l.2\t\t; 0000005c\n"  // <running>
                          "\tproc\n\tconst.pri 00000001\n\tstor 00000000\n\tconst.pri 00000000\n\tretn\n"
                          "\tproc\n"
                          "\tconst.pri 00000000\n\tpush.pri\n\tcall tick\n"
                          "\tconst.pri 00000000\n\tretn\n"
                          "\nSTKSIZE 00001000\n");
}

TEST(ProgramText, StateChangesLeaveThroughExitAndEnterThroughEntry) {
    const Compiled c = CompileText(
        "entry() <running>\n{\n}\n\nexit() <idle>\n{\n}\n\n"
        "tick() <idle>\n{\n    state running;\n}\n\ntick() <>\n{\n}\n\n"
        "main()\n{\n    tick();\n}\n");
    EXPECT_EQ(c.Result, 0);
    EXPECT_TRUE(c.Numbers.empty());  // "exit" may leave states out, tick has its fallback
    // The catch-all serves exit's other states; entry gets no selector.
    EXPECT_NE(c.Text.find(";catch-all for undefined exit states\nl.1\t\t; 00000010\n\tproc\n\tret\n"),
              std::string::npos);
    EXPECT_NE(c.Text.find("\tload.pri 00000000\t; exit\n\tswitch 4\nl.4\t\t; 00000028\n\tcasetbl\n"
                          "\tcase 00000001 1\n\tcase 00000002 3\n"),
              std::string::npos);
    EXPECT_EQ(c.Text.find("; entry\n"), std::string::npos);
    // running is 1 and idle 2 (in the order first seen); tick's fallback is its default.
    EXPECT_NE(c.Text.find("\tcasetbl\n\tcase 00000001 6\n\tcase 00000002 5\n"), std::string::npos);
    EXPECT_NE(c.Text.find("l.5\t\t; 00000080\n\tproc\n\tcall exit\n\tconst.pri 00000001\n\tstor 00000000\n"
                          "\tcall l.2\n"),
              std::string::npos)
        << c.Text;
    EXPECT_NE(c.Text.find("l.2\t\t; 00000060\n\tproc\n\tconst.pri 00000000\n\tret\n"), std::string::npos);
}

// The dump lines of a program's data, in order.
std::vector<std::string> DataDumps(const std::string& text) {
    std::vector<std::string> dumps;
    for (std::size_t at = text.find("dump "); at != std::string::npos; at = text.find("dump ", at + 1)) {
        dumps.push_back(text.substr(at + 5, text.find('\n', at) - at - 5));
    }
    return dumps;
}

TEST(ProgramText, GlobalArraysLayTheirDataOut) {
    const struct {
        const char* Declaration;
        const char* Data;
        std::vector<int> Numbers;
    } cases[] = {
        {"new a[3] = [1, 2, ...];", "00000001 00000002 00000003 ", {}},
        {"new a[5] = [2, 4, ...];", "00000002 00000004 00000006 00000008 0000000a ", {}},
        {"new a[] = [1, ...];", "00000001 ", {41}},
        // 5 packed characters take 2 cells, the 3 given in the first.
        {"new a{5} = \"abc\";", "61626300 00000000 ", {}},
        // The row vectors hold the byte offset from themselves to their rows.
        {"new a[2][] = [[1, 2], [3, 4]];", "00000008 0000000c 00000001 00000002 00000003 00000004 ", {}},
        {"new a[2][] = [[5, 6], [7]];", "00000008 0000000c 00000005 00000006 00000007 ", {}},
        // Rows of one cell: each second-level vector is 4 cells before its row.
        {"new a[2][2][1];",
         "00000008 0000000c 00000010 00000010 00000010 00000010 00000000 00000000 00000000 00000000 ", {}},
        {"new a[3][2] = [[1, 2]];", "0000000c 00000010 00000014 00000001 00000002 00000000 00000000 00000000 00000000 ",
         {52}},
        {"new a[1][2] = [[1, 2], [3, 4]];", "00000004 00000001 00000002 ", {18}},
        // Sizes no image can hold are refused before any cell is made.
        {"new a[100000000];", "00000000 ", {9}},
        {"new a{4294967296};", "00000000 ", {9}},
        {"new a[4096][4096][4096];", "00000004 00000004 00000000 ", {9}},
    };
    for (const auto& c : cases) {
        const Compiled compiled =
            CompileText(std::string(c.Declaration) + "\nmain()\n{\n    return sizeof a;\n}\n");
        const std::vector<std::string> dumps = DataDumps(compiled.Text);
        ASSERT_FALSE(dumps.empty()) << c.Declaration;
        EXPECT_EQ(dumps[0], c.Data) << c.Declaration;
        EXPECT_EQ(compiled.Numbers, c.Numbers) << c.Declaration;
    }
}

TEST(ProgramText, OpenDimensionsTakeTheirSizesFromTheLists) {
    const Compiled c = CompileText(
        "new even[][] = [[1, 2], [3, 4], [5, 6]];\nnew ragged[2][] = [[1, 2], [3]];\n"
        "main()\n{\n    return sizeof even + sizeof even[] + sizeof ragged[] + even[2][1];\n}\n");
    EXPECT_EQ(c.Result, 0);
    // 3 + 2 + 0 folded, then even[2][1] through its row vector.
    EXPECT_NE(c.Text.find("\tconst.pri 00000000\n\tconst.alt 00000008\n\tadd\n\tpush.pri\n\tload.i\n"
                          "\tpop.alt\n\tadd\n\tconst.alt 00000004\n\tadd\n\tload.i\n"
                          "\tconst.alt 00000005\n\tadd\n"),
              std::string::npos)
        << c.Text;
}

TEST(ProgramText, TaggedOperandsCallTheirOperators) {
    const Compiled c = CompileText(
        "Fixed: operator+(Fixed: a, Fixed: b)\n{\n    return Fixed: (_: a + _: b);\n}\n\n"
        "Fixed: operator=(a)\n{\n    return Fixed: (a * 1000);\n}\n\n"
        "main()\n{\n    new Fixed: x = Fixed: 1;\n    x = x + Fixed: 2;\n    x = 5;\n    return _: x;\n}\n");
    EXPECT_EQ(c.Result, 0);
    EXPECT_TRUE(c.Numbers.empty());
    // Fixed is tag 0x40000002 (a strong tag); the left operand is pushed last.
    EXPECT_NE(c.Text.find("\tload.s.pri fffffffc\n\tpush.pri\n\tconst.pri 00000002\n\tpop.alt\n"
                          "\tpush.pri\n\tpush.alt\n\tconst.pri 00000008\n\tpush.pri\n"
                          "\tcall 40000002+40000002\n\tstor.s fffffffc\n"),
              std::string::npos)
        << c.Text;
    // An untagged value into a Fixed variable goes through the conversion.
    EXPECT_NE(c.Text.find("\tconst.pri 00000005\n\tpush.pri\n\tconst.pri 00000004\n\tpush.pri\n"
                          "\tcall 40000002=0\n\tstor.s fffffffc\n"),
              std::string::npos);
}

TEST(ProgramText, LocalsWithADestructorMeetItOnTheirWayOut) {
    const Compiled c = CompileText(
        "operator~(Fixed: v[], n)\n{\n    v[0] = Fixed: n;\n}\n\n"
        "main()\n{\n    new Fixed: x = Fixed: 1;\n    return _: x;\n}\n");
    EXPECT_EQ(c.Result, 0);
    EXPECT_TRUE(c.Numbers.empty());
    const std::string main = "\tproc\n\tconst.pri 00000001\n\tpush.pri\n"
                             "\tload.s.pri fffffffc\n"
                             "\tpush.pri\n"  // the value returned waits
                             "\tconst.pri 00000001\n\tpush.pri\n\taddr.pri fffffffc\n\tpush.pri\n"
                             "\tconst.pri 00000008\n\tpush.pri\n\tcall ~40000002\n"
                             "\tpop.pri\n\tstack 00000004\n\tretn\n\nSTKSIZE";
    EXPECT_NE(c.Text.find(main), std::string::npos) << c.Text;
}

TEST(ProgramText, AStatementMayCallWithoutParentheses) {
    const std::string source = "tick()\n{\n}\n\nmain()\n{\n    tick;\n}\n";
    const Compiled bare = CompileText(source);
    EXPECT_EQ(bare.Result, 0);
    EXPECT_TRUE(bare.Numbers.empty());
    EXPECT_NE(bare.Text.find("\tconst.pri 00000000\n\tpush.pri\n\tcall tick\n"), std::string::npos);
    const Compiled strict = CompileText(source, {"-(+"});
    EXPECT_EQ(strict.Result, 1);
    EXPECT_EQ(strict.Numbers, (std::vector<int>{76, 203}));  // and tick is never called
}

TEST(ProgramText, NamedFieldsAreCellsAtTheirOffsets) {
    const Compiled c = CompileText(
        "new rec[.id, .name{20}, .value];\n"
        "main()\n{\n    rec[.value] = sizeof rec.name;\n    return rec.id + sizeof rec;\n}\n");
    EXPECT_EQ(c.Result, 0);
    EXPECT_TRUE(c.Numbers.empty());
    // 20 packed characters are 5 cells, so value stands at cell 6 of 7.
    EXPECT_NE(c.Text.find("dump 00000000 00000000 00000000 00000000 00000000 00000000 00000000 \n"), std::string::npos);
    EXPECT_NE(c.Text.find("\tconst.pri 00000000\n\tconst.alt 00000018\n\tadd\n\tpush.pri\n"
                          "\tconst.pri 00000005\n\tpop.alt\n\tstor.i\n"
                          "\tconst.pri 00000000\n\tload.i\n\tconst.alt 00000007\n\tadd\n"),
              std::string::npos)
        << c.Text;
}

TEST(ProgramText, WholeArraysAreCopied) {
    const std::string globals = "new a[4];\nnew b[3] = [1, 2, 3];\nnew big[5];\n"
                                "new grid[2][2];\nnew other[2][2] = [[1, 2], [3, 4]];\n";
    const auto body = [&](const std::string& statement) {
        return CompileText(globals + "main()\n{\n    " + statement +
                           "\n    return a[0] + b[0] + big[0] + grid[0][0] + other[0][0];\n}\n");
    };
    // b (3 cells at 16) into a (at 0): the source's cells.
    const Compiled smaller = body("a = b;");
    EXPECT_TRUE(smaller.Numbers.empty());
    EXPECT_NE(smaller.Text.find("\tconst.pri 00000010\n\tconst.alt 00000000\n\tmovs 0000000c\n"), std::string::npos);
    // Rows through their vectors, 2 cells each.
    const Compiled rows = body("grid = other;");
    EXPECT_TRUE(rows.Numbers.empty());
    EXPECT_NE(rows.Text.find("\tconst.pri 00000048\n\tconst.alt 00000030\n\tpush.alt\n\tpush.pri\n"), std::string::npos);
    EXPECT_NE(rows.Text.find("\tmovs 00000008\n"), std::string::npos);
    const struct {
        const char* Statement;
        std::vector<int> Numbers;
    } refused[] = {
        {"b = big;", {47}},       // larger than the target
        {"a = 5;", {48}},         // no array
        {"grid = a;", {48}},      // another number of dimensions
        {"a = \"packed\";", {229}},
    };
    for (const auto& c : refused) EXPECT_EQ(body(c.Statement).Numbers, c.Numbers) << c.Statement;
}

TEST(ProgramText, ArrayResultsTravelThroughTheHeap) {
    const Compiled c = CompileText(
        "make(v)\n{\n    new row[3];\n    row[1] = v;\n    return row;\n}\n\n"
        "main()\n{\n    new copy[3];\n    copy = make(5);\n    return make(2)[1] + copy[1];\n}\n");
    EXPECT_EQ(c.Result, 0);
    EXPECT_TRUE(c.Numbers.empty());
    // The callee copies into the area its hidden last argument points at and
    // hands that address back.
    EXPECT_NE(c.Text.find("\taddr.pri fffffff4\n\tload.s.alt 00000010\n\tmovs 0000000c\n\txchg\n"
                          "\tstack 0000000c\n\tretn\n"),
              std::string::npos)
        << c.Text;
    // The caller reserves the area, passes it last, and frees it after the expression.
    EXPECT_NE(c.Text.find("\theap 0000000c\n\tpush.alt\n\tconst.pri 00000005\n\tpush.pri\n"
                          "\tconst.pri 00000008\n\tpush.pri\n\tcall make\n"
                          "\taddr.alt fffffff4\n\tmovs 0000000c\n\theap fffffff4\n"),
              std::string::npos);
    // A result is indexed like any array.
    EXPECT_NE(c.Text.find("\tcall make\n\tconst.alt 00000004\n\tadd\n\tload.i\n"), std::string::npos);
}

TEST(ProgramText, ConditionalBetweenArraysTakesTheLargerSize) {
    const Compiled c = CompileText("new a[5];\nmain()\n{\n    new x = 1;\n    a = x ? ''ab'' : ''abcd'';\n    return a[0];\n}\n");
    EXPECT_EQ(c.Result, 0);
    EXPECT_TRUE(c.Numbers.empty());
    // The literals of 3 and 5 cells stand after a; the copy takes 5 cells.
    EXPECT_NE(c.Text.find("\tjzer 0\n\tconst.pri 00000014\n\tjump 1\nl.0\n\tconst.pri 00000020\nl.1\n"
                          "\tconst.alt 00000000\n\tmovs 00000014\n"),
              std::string::npos)
        << c.Text;
    EXPECT_EQ(CompileText("new a[5];\nmain()\n{\n    new x = 1;\n    a = x ? ''ab'' : 3;\n    return a[0];\n}\n").Numbers,
              (std::vector<int>{33}));
}

// Each branch of ?: tops its heap up to the larger branch, with the
// figures the scanning pass kept for that very conditional, nested ones
// in the second branch too.
TEST(ProgramText, ConditionalBranchesReserveTheSameHeap) {
    const Compiled c = CompileText(
        "big()\n{\n    new r[8];\n    return r;\n}\nmid()\n{\n    new r[4];\n    return r;\n}\n"
        "small()\n{\n    new r[2];\n    return r;\n}\n"
        "main()\n{\n    new t[8], a = 1, b = 0;\n    t = a ? big() : (b ? small() : mid());\n    return t[0];\n}\n");
    EXPECT_EQ(c.Result, 0);
    std::vector<std::string> heap;
    for (std::size_t at = 0; (at = c.Text.find("\theap ", at)) != std::string::npos; at += 6) {
        heap.push_back(c.Text.substr(at + 6, 8));
    }
    // big's 8 cells; small's 2, topped up to mid's 4; the inner 4 topped up
    // to big's 8; all 8 given back after the copy
    EXPECT_EQ(heap, (std::vector<std::string>{"00000020", "00000008", "00000008", "00000010", "00000010", "ffffffe0"}));
}

TEST(ProgramText, NativesTakeTheirNumbers) {
    const std::string source = "native first(a);\nnative second(a) = 3;\nnative third(a) = external;\n"
                               "main()\n{\n    second(1);\n    first(2);\n    third(3);\n}\n";
    const Compiled c = CompileText(source, {"-Nexternal=-5"});
    EXPECT_EQ(c.Result, 0);
    EXPECT_EQ(c.Numbers, (std::vector<int>{232}));  // the list names no "first"
    // A stated number, the list's number of the name aliased, and the order
    // of first calls for the rest.
    EXPECT_NE(c.Text.find("\tsysreq 00000003\n"), std::string::npos);
    EXPECT_NE(c.Text.find("\tsysreq fffffffb\n"), std::string::npos);
    const Compiled open = CompileText("native first(a);\nnative second(a);\nmain()\n{\n    second(1);\n    first(2);\n}\n");
    EXPECT_EQ(open.Result, 0);
    const std::size_t one = open.Text.find("\tsysreq 00000000\n");
    const std::size_t two = open.Text.find("\tsysreq 00000001\n");
    ASSERT_NE(one, std::string::npos);
    ASSERT_NE(two, std::string::npos);
    EXPECT_LT(one, two);
}

TEST(ProgramText, LocalArrayOfArraysIsCopiedFromItsData) {
    const Compiled c = CompileText("main()\n{\n    new grid[2][] = [[1, 2], [3, 4]];\n    new x = 1;\n"
                                   "    return grid[x][1];\n}\n");
    EXPECT_EQ(c.Result, 0);
    EXPECT_TRUE(c.Numbers.empty());
    EXPECT_EQ(c.Text, std::string(ExitPoint) +
                          "\tproc\n"
                          "\tstack ffffffe8\n\tconst.pri 00000000\n\taddr.alt ffffffe8\n\tmovs 00000018\n"
                          "\tconst.pri 00000001\n\tpush.pri\n"
                          "\tload.s.pri ffffffe4\n\tbounds 00000001\n\tshl.c.pri 00000002\n"  // x checked, scaled
                          "\taddr.alt ffffffe8\n\tadd\n"
                          "\tpush.pri\n\tload.i\n\tpop.alt\n\tadd\n"  // through the row's vector cell
                          "\tconst.alt 00000004\n\tadd\n\tload.i\n"
                          "\tstack 0000001c\n\tretn\n"
                          "\nDATA 0000\t; 00000000\ndump 00000008 0000000c 00000001 00000002 00000003 00000004 \n"
                          "\nSTKSIZE 00001000\n");
}

TEST(ProgramText, UnusedFunctionsAndVariablesLeaveNoCodeOrData) {
    const Compiled c =
        CompileText("new idle[4];\nnew used = 3;\nunused()\n{\n    return 5;\n}\n\nmain()\n{\n    return used;\n}\n");
    EXPECT_EQ(c.Result, 0);
    EXPECT_EQ(c.Numbers, (std::vector<int>{203, 203}));
    EXPECT_EQ(c.Text, std::string(ExitPoint) + "\nDATA 0000\t; 00000000\ndump 00000003 \n"
                                               "\nCODE 0000\t; 00000008\n\tproc\n\tload.pri 00000000\n\tretn\n"
                                               "\nSTKSIZE 00001000\n");
}

}  // namespace
