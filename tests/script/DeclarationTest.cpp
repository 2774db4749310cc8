// The declaration loop and constant declarations.

#include <string>
#include <vector>

#include "SourceFixture.h"
#include "script/Declarations.h"

namespace {

using namespace ksc;

class Declarations : public scripttest::SourceCompilation {
protected:
    void Run(const std::string& source) {
        Open(source + "\n");
        parse_declarations();
    }
    std::int64_t ValueOf(const char* name) {
        const symbol_record* s = find_constant(name);
        EXPECT_NE(s, nullptr) << name;
        return s != nullptr ? s->Value : -999;
    }
    // A fresh compilation for the next case of a table.
    void Restart() {
        Host.ClearMessages();
        TearDown();
        SetUp();
    }
    int GroupOf(const char* name) {
        const symbol_record* s = find_constant(name);
        return s != nullptr ? s->Index : -1;
    }
};

TEST_F(Declarations, GroupItemsCountOnFromThePreviousValue) {
    Run("const { A = 0, B, C = 10, D }");
    EXPECT_EQ(Diagnostics(), std::vector<int>{});
    EXPECT_EQ(ValueOf("A"), 0);
    EXPECT_EQ(ValueOf("B"), 1);
    EXPECT_EQ(ValueOf("C"), 10);
    EXPECT_EQ(ValueOf("D"), 11);
    for (const char* name : {"A", "B", "C", "D"}) EXPECT_EQ(GroupOf(name), 1) << name;
}

TEST_F(Declarations, GroupsAreNumberedInOrderAndMayStandAmongItems) {
    Run("const X = 3, { P = 5, Q }, Y = X * 2\nconst { R = -1, S }");
    EXPECT_EQ(Diagnostics(), std::vector<int>{});
    EXPECT_EQ(ValueOf("X"), 3);
    EXPECT_EQ(ValueOf("Q"), 6);
    EXPECT_EQ(ValueOf("Y"), 6);
    EXPECT_EQ(ValueOf("S"), 0);
    EXPECT_EQ(GroupOf("X"), 0);
    EXPECT_EQ(GroupOf("P"), 1);
    EXPECT_EQ(GroupOf("R"), 2);
}

TEST_F(Declarations, AGroupWithoutAFirstValueStartsAtOne) {
    Run("const { A, B }");
    EXPECT_EQ(Diagnostics(), std::vector<int>{91});
    EXPECT_EQ(ValueOf("A"), 1);
    EXPECT_EQ(ValueOf("B"), 2);
}

TEST_F(Declarations, TagsOfItemsAndValues) {
    Run("const Fixed:{ H = Fixed:1, Plain:K = Plain:4 }\nconst Fixed:M = 2");
    EXPECT_EQ(Diagnostics(), std::vector<int>{213});
    const symbol_record* h = find_constant("H");
    const symbol_record* k = find_constant("K");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(k, nullptr);
    EXPECT_NE(h->Tag & TagIdMask, k->Tag & TagIdMask);
    EXPECT_EQ(find_constant("M")->Tag & TagIdMask, h->Tag & TagIdMask);
}

TEST_F(Declarations, LoopErrors) {
    const struct {
        const char* Source;
        std::vector<int> Numbers;
    } cases[] = {
        {"{", {55}},
        {"}", {54}},
        {"const A = 1\nconst A = 2", {201}},
        {"const true = 3", {21}},
        {"const 5 = 3", {20}},
        {"const A 4", {1}},
        {"+ 1 2 3\nconst B = 1", {10}},
    };
    for (const auto& c : cases) {
        Run(c.Source);
        EXPECT_EQ(Diagnostics(), c.Numbers) << c.Source;
        Restart();
    }
}

// Global data at level 0, with 4-byte cells: the dump lines written.
class GlobalData : public Declarations {
protected:
    std::string Data(const std::string& source) {
        Open(source + "\n");
        state().Listing = Host.ksc_listopen("out.asm");
        state().Options.OptimisationLevel = 0;
        parse_declarations();
        std::string dumps;
        const std::string& text = state().Listing->Content();
        for (std::size_t pos = 0; (pos = text.find("dump ", pos)) != std::string::npos; pos += 5) {
            dumps += text.substr(pos, text.find('\n', pos) - pos) + "|";
        }
        return dumps;
    }
    const symbol_record* Global(const char* name) { return find_global(name, 0); }
};

TEST_F(GlobalData, InitialisersFillTheDeclaredCells) {
    const struct {
        const char* Source;
        const char* Dumps;
        std::vector<int> Numbers;
    } cases[] = {
        {"new a = 7", "dump 00000007 |", {}},
        {"new a", "dump 00000000 |", {}},
        {"new a[3] = [1, 2, ...]", "dump 00000001 00000002 00000003 |", {}},
        {"new a[4] = [5, ...]", "dump 00000005 00000005 00000005 00000005 |", {}},
        {"new a[4] = [1, 2]", "dump 00000001 00000002 00000000 00000000 |", {}},
        {"new a[] = [9, 8]", "dump 00000009 00000008 |", {}},
        {"new a[2] = [1, 2, 3]", "dump 00000001 00000002 |", {18}},
        {"new a[] = [1, 2, ...]", "dump 00000001 00000002 |", {41}},
        {"new a[2] = [1, 2, ...]", "dump 00000001 00000002 |", {18}},
        {"new a{5} = {'a', 'b', 'c'}", "dump 61626300 00000000 |", {}},
        {"new a[2] = {'a'}", "dump 61000000 00000000 |", {229}},
        {"new a[]", "dump 00000000 |", {9}},
        {"new a = -1, b[2] = [3, 4]", "dump ffffffff |dump 00000003 00000004 |", {}},
        // Field by field: each field filled up, a progression continued.
        {"new r[.a, .b[3], .c] = [1, [2, 4, ...], 9]", "dump 00000001 00000002 00000004 00000006 00000009 |", {}},
        {"new r[.a, .b[3], .c] = [1, [5]]", "dump 00000001 00000005 00000000 00000000 00000000 |", {}},
        {"new r[.a, .n{8}] = [1, {'a', 'b'}]", "dump 00000001 61620000 00000000 |", {}},
        {"new r[.a, .b] = [1, 2, 3]", "dump 00000001 00000002 |", {227}},
        {"new r[.a, .b[2]] = [1, [1, 2, 3]]", "dump 00000001 00000001 00000002 |", {228}},
        {"new r[.a, .b] = {1, 2}", "dump 01020000 00000000 |", {51}},
        {"new r[Fixed: .a] = [5]", "dump 00000005 |", {213}},
        {"new t[2][.a, .b] = [[1, 2], [3, 4, 5]]", "dump 00000008 0000000c 00000001 00000002 00000003 00000004 |",
         {227}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Data(c.Source), c.Dumps) << c.Source;
        EXPECT_EQ(Diagnostics(), c.Numbers) << c.Source;
        Restart();
    }
}

// A progression that runs past the largest cell wraps around as the
// machine's own addition does, at every cell size.
TEST_F(GlobalData, AFillWrapsAroundInTheCellWidth) {
    const struct {
        int Cell;
        const char* Source;
        const char* Dumps;
    } cases[] = {
        {8, "new a[4] = [1, 9223372036854775807, ...]",
         "dump 0000000000000001 7fffffffffffffff fffffffffffffffd 7ffffffffffffffb |"},
        {8, "new a[3] = [-9223372036854775807, 9223372036854775807, ...]",
         "dump 8000000000000001 7fffffffffffffff 7ffffffffffffffd |"},
        {8, "new a[3] = [-9223372036854775807 - 1, ...]", "dump 8000000000000000 8000000000000000 8000000000000000 |"},
        {4, "new a[4] = [1, 2147483647, ...]", "dump 00000001 7fffffff fffffffd 7ffffffb |"},
        {4, "new a[4] = [1, 9223372036854775807, ...]", "dump 00000001 ffffffff fffffffd fffffffb |"},
        {2, "new a[3] = [0, 32767, ...]", "dump 0000 7fff fffe |"},
    };
    for (const auto& c : cases) {
        state().Options.CellSize = c.Cell;
        EXPECT_EQ(Data(c.Source), c.Dumps) << c.Source;
        EXPECT_EQ(Diagnostics(), std::vector<int>{}) << c.Source;
        Restart();
    }
}

TEST_F(GlobalData, VariablesTakeConsecutiveAddresses) {
    Data("new a, b[3], c\npublic stock d\nstatic const e = 2");
    EXPECT_EQ(Diagnostics(), std::vector<int>{});
    const std::pair<const char*, std::int64_t> addresses[] = {{"a", 0}, {"b", 4}, {"c", 16}, {"d", 20}, {"e", 24}};
    for (const auto& [name, address] : addresses) {
        ASSERT_NE(Global(name), nullptr) << name;
        EXPECT_EQ(Global(name)->Value, address) << name;
    }
    EXPECT_EQ(state().GlobalCells, 7);
    EXPECT_EQ(Global("b")->Kind, KIND_ARRAY);
    EXPECT_EQ(Global("b")->Dimension, 3);
    EXPECT_NE(Global("d")->Usage & USAGE_PUBLIC, 0);
    EXPECT_NE(Global("d")->Usage & USAGE_STOCK, 0);
    EXPECT_NE(Global("e")->Usage & USAGE_CONST, 0);
    EXPECT_EQ(Global("e")->FileScope, state().FileNumber);
}

TEST_F(GlobalData, DeclarationErrors) {
    const struct {
        const char* Source;
        std::vector<int> Numbers;
    } cases[] = {
        {"const A = 1\nnew A", {21}},
        {"new a\nnew a", {21}},
        {"new a = \"text\"", {6}},
        {"new @list[2]", {56}},
        {"new public public x", {42}},
        {"static public const x", {42}},
        {"new 3", {20}},
    };
    for (const auto& c : cases) {
        Data(c.Source);
        EXPECT_EQ(Diagnostics(), c.Numbers) << c.Source;
        Restart();
    }
}

}  // namespace
