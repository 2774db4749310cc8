#include "script/Lists.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "script/Cipher.h"
#include "script/DebugInfo.h"
#include "script/State.h"

using ksc::state;
using scripttest::U32;

TEST(MacroTable, OrderedWithAnIndexByFirstCharacter) {
    ksc::MacroTable macros;
    macros.Add("max(%1,%2)", "((%1)>(%2)?(%1):(%2))", 4);
    macros.Add("min(%1,%2)", "((%1)<(%2)?(%1):(%2))", 4);
    macros.Add("ma", "1", 2);
    macros.Add("N", "10", 1);
    macros.Add("_x", "2", 2);
    ASSERT_NE(macros.FirstOf('m'), nullptr);
    EXPECT_EQ(macros.FirstOf('m')->Pattern, "ma");  // byte order: "ma" before "max(" and "min("

    const ksc::Macro* found = macros.Find("max(a,b)", 4);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Pattern, "max(%1,%2)");
    EXPECT_EQ(macros.Find("ma", 2)->Substitution, "1");
    EXPECT_EQ(macros.Find("max", 2)->Pattern, "ma");  // the prefix decides, not the whole text
    EXPECT_EQ(macros.Find("max", 3), nullptr);
    EXPECT_EQ(macros.Find("m", 2), nullptr);
    EXPECT_EQ(macros.Find("N", 1)->Substitution, "10");
    EXPECT_EQ(macros.Find("n", 1), nullptr);  // case matters
    EXPECT_EQ(macros.Find("~", 1), nullptr);

    EXPECT_TRUE(macros.Delete("ma", 2));
    EXPECT_EQ(macros.FirstOf('m')->Pattern, "max(%1,%2)");
    EXPECT_FALSE(macros.Delete("ma", 2));

    // Deleting the only macro of a letter empties its index entry.
    EXPECT_TRUE(macros.Delete("N", 1));
    EXPECT_EQ(macros.FirstOf('N'), nullptr);
    EXPECT_EQ(macros.Find("N", 1), nullptr);
    EXPECT_TRUE(macros.Delete("_x", 2));
    EXPECT_EQ(macros.FirstOf('_'), nullptr);
    EXPECT_NE(macros.Find("min(1,2)", 4), nullptr);

    macros.Clear();
    EXPECT_EQ(macros.Count(), 0u);
    EXPECT_EQ(macros.FirstOf('m'), nullptr);
    macros.Add("m", "3", 1);
    EXPECT_EQ(macros.Find("m", 1)->Substitution, "3");
}

TEST(MacroTable, SamePatternTwiceFindsTheNewer) {
    ksc::MacroTable macros;
    macros.Add("@a", "old", 2);
    macros.Add("@b", "b", 2);
    macros.Add("@a", "new", 2);
    EXPECT_EQ(macros.Find("@a", 2)->Substitution, "new");
    EXPECT_TRUE(macros.Delete("@a", 2));
    EXPECT_EQ(macros.Find("@a", 2)->Substitution, "old");
    EXPECT_EQ(macros.FirstOf('@')->Pattern, "@a");
}

TEST(AliasTable, FoundByWholeName) {
    ksc::AliasTable aliases;
    aliases.add_alias("print", "printf_native");
    aliases.add_alias("pr", "short");
    aliases.add_alias("print", "newer");
    EXPECT_EQ(aliases.find_alias("print"), "newer");
    EXPECT_EQ(aliases.find_alias("pr"), "short");
    EXPECT_FALSE(aliases.find_alias("prin"));
    EXPECT_FALSE(aliases.find_alias("printx"));
    aliases.Clear();
    EXPECT_FALSE(aliases.find_alias("print"));
}

TEST(HeapBalanceQueue, FirstInFirstOut) {
    ksc::HeapBalanceQueue queue;
    int a = 0, b = 0;
    EXPECT_FALSE(queue.Pop(a, b));
    queue.Push(1, 2);
    queue.Push(3, 4);
    queue.Push(5, 6);
    ASSERT_TRUE(queue.Pop(a, b));
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(1, 2));
    queue.Push(7, 8);
    ASSERT_TRUE(queue.Pop(a, b));
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(3, 4));
    ASSERT_TRUE(queue.Pop(a, b));
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(5, 6));
    ASSERT_TRUE(queue.Pop(a, b));
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(7, 8));
    EXPECT_FALSE(queue.Pop(a, b));
}

TEST(NameLists, UndefinedNamesAndInputFiles) {
    ksc::UndefinedNameList names;
    names.Add("DEBUG", 3);
    names.Add("f", 10);
    names.Add("DEBUG", 3);  // identical: not again
    names.Add("DEBUG", 12);
    ASSERT_EQ(names.Count(), 3u);
    EXPECT_EQ(*names.At(0), (ksc::UndefinedName{"DEBUG", 12}));
    EXPECT_EQ(*names.At(2), (ksc::UndefinedName{"DEBUG", 3}));
    EXPECT_EQ(names.At(3), nullptr);

    ksc::CompilerLists lists;
    EXPECT_EQ(lists.add_input_file("x.p"), 0);
    EXPECT_EQ(lists.add_input_file("default.inc"), 1);
    EXPECT_EQ(lists.add_input_file("x.p"), 0);
    EXPECT_EQ(lists.find_input_file("default.inc"), 1);
    EXPECT_EQ(lists.find_input_file("y.p"), -1);
    EXPECT_EQ(*lists.InputFiles.At(1), "default.inc");
    EXPECT_EQ(lists.InputFiles.At(2), nullptr);
}

namespace {

class DebugBlock : public scripttest::OpenCompilation {
protected:
    void SetUp() override {
        OpenCompilation::SetUp();
        state().Options.DebugLevel = 3;
    }

    static std::uint16_t U16(const std::vector<std::uint8_t>& b, std::size_t at) {
        return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8);
    }
};

}  // namespace

TEST_F(DebugBlock, EntriesFromTheRecordedStrings) {
    state().CodeIndex = 0x10;
    ksc::add_debug_file("default.inc");
    ksc::add_debug_file("x.p");  // same address: replaces the entry before
    ksc::add_debug_line(5);
    state().CodeIndex = 0x10;
    ksc::add_debug_line(6);  // two lines at one address: two line entries
    state().CodeIndex = 0x24;
    ksc::add_debug_symbol({0x100, 0x40000003, "grid", 0x10, 0x24, 3, 1, {3, 5}});
    ksc::add_debug_symbol({0x18, 0, "main", 0x10, 0x24, 9, 0, {}});
    EXPECT_EQ(state().Lists.DebugStrings.Items(),
              (std::vector<std::string>{"F:10 default.inc", "F:10 x.p", "L:10 4", "L:10 5",
                                        "S:100 40000003:grid 10 24 3 1 [ 3 5 ]", "S:18 0:main 10 24 9 0"}));

    const ksc::DebugTag tags[] = {{0, "_"}, {0x40000001, "bool"}};
    const ksc::DebugAutomaton automata[] = {{0, 0x2C, ""}};
    const ksc::DebugState states[] = {{0, 0, "idle"}, {1, 0, "run"}};
    const int image = Host.ksc_imageopen("x.ksx");
    ASSERT_TRUE(ksc::write_debug_block(Host, image, tags, automata, states));
    const std::vector<std::uint8_t>& b = Host.Image();

    const std::size_t files = 4 + 3 + 1;
    const std::size_t lines = 2 * 8;
    const std::size_t grid = 19 + 4 + 12;
    const std::size_t main = 19 + 4;
    const std::size_t tagBytes = (3 + 1) + (3 + 4);
    const std::size_t size = 22 + files + lines + grid + main + tagBytes + (7 + 0) + (5 + 4) + (5 + 3);
    ASSERT_EQ(b.size(), size);
    EXPECT_EQ(U32(b, 0), size);
    EXPECT_EQ(U16(b, 4), 0xF1EF);
    EXPECT_EQ(b[6], 11);
    EXPECT_EQ(b[7], 11);
    EXPECT_EQ(U16(b, 8), 0);
    const std::uint16_t counts[] = {1, 2, 2, 2, 1, 2};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(U16(b, 10 + 2 * i), counts[i]) << i;

    std::size_t at = 22;
    EXPECT_EQ(U32(b, at), 0x10u);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[at + 4]), "x.p");
    at += files;
    EXPECT_EQ(U32(b, at), 0x10u);
    EXPECT_EQ(U32(b, at + 4), 4u);
    EXPECT_EQ(U32(b, at + 12), 5u);
    at += lines;
    EXPECT_EQ(U32(b, at), 0x100u);
    EXPECT_EQ(U16(b, at + 4), 3);  // the low 16 bits of the tag
    EXPECT_EQ(U32(b, at + 6), 0x10u);
    EXPECT_EQ(U32(b, at + 10), 0x24u);
    EXPECT_EQ(b[at + 14], 3);
    EXPECT_EQ(b[at + 15], 1);
    EXPECT_EQ(U16(b, at + 16), 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[at + 18]), "grid");
    EXPECT_EQ(U32(b, at + 23 + 2), 3u);
    EXPECT_EQ(U32(b, at + 29 + 2), 5u);
    at += grid + main;
    EXPECT_EQ(U16(b, at), 0);
    EXPECT_EQ(U16(b, at + 4), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[at + 6]), "bool");
    at += tagBytes;
    EXPECT_EQ(U32(b, at + 2), 0x2Cu);
    at += 7;
    EXPECT_EQ(U16(b, at + 9), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[at + 13]), "run");
    EXPECT_EQ(state().Lists.DebugStrings.Count(), 0u);
}

TEST_F(DebugBlock, RecordedOnlyWithSymbolicDebuggingInItsPass) {
    state().Options.DebugLevel = 1;
    ksc::add_debug_file("x.p");
    ksc::add_debug_line(1);
    state().Options.DebugLevel = 3;
    state().Pass = ksc::PASS_SCAN;
    ksc::add_debug_file("x.p");
    ksc::add_debug_line(1);
    state().Pass = ksc::PASS_NONE;
    ksc::add_debug_file("a.p");  // files outside the scanning pass
    ksc::add_debug_line(1);      // lines only while generating
    state().Pass = ksc::PASS_GENERATE;
    ksc::add_debug_line(0);
    EXPECT_EQ(state().Lists.DebugStrings.Items(), (std::vector<std::string>{"F:0 a.p", "L:0 0"}));
}

TEST(Cipher, PublishedTestVectors) {
    struct Case {
        std::uint64_t Key;
        std::uint32_t Plain, Cipher;
    };
    const Case cases[] = {
        {0x5CEC6701B79FD949ull, 0xF741E2DB, 0xE44F4CDF},
        {0x5CEC6701B79FD949ull, 0x0CA69B92, 0xA6AC0EA2},
        {0xBEEFDEADBEEFDEADull, 0x2000C022, 0x054C90C2},
    };
    for (const Case& c : cases) EXPECT_EQ(ksc::keeloq_encrypt(c.Plain, c.Key), c.Cipher) << std::hex << c.Plain;
}
