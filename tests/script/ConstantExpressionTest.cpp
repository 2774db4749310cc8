// Constant expressions as directives and pragmas read them.

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "SourceFixture.h"
#include "script/Expression.h"

namespace {

using ksc::state;

class ConstantExpression : public scripttest::SourceCompilation {
protected:
    // The value "#pragma dynamic" takes from expression, with the messages.
    std::int64_t Value(const std::string& expression, const std::string& prefix = "") {
        Open(prefix + "#pragma dynamic " + expression + "\nend\n");
        state().Options.StackCells = 12345;
        Tokens();
        return state().Options.StackCells;
    }
    void Restart() {
        Host.ClearMessages();
        TearDown();
        SetUp();
    }
};

TEST_F(ConstantExpression, FoldsOnSixtyFourBitsWithFlooredDivision) {
    constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
    const struct {
        const char* Expression;
        std::int64_t Value;
    } cases[] = {
        {"7 / -2", -4}, {"7 % -2", -1}, {"-7 / 2", -4}, {"-7 % 2", 1}, {"7 / 2", 3}, {"-8 / 2", -4},
        {"1 < 2 < 3", 1}, {"3 > 2 > 1", 1}, {"1 < 3 < 2", 0}, {"2 <= 2 >= 1", 1},
        {"-16 >> 2", -4}, {"-16 >>> 60", 15}, {"1 << 63", Min}, {"1 << 63 << 1", 0},
        {"(1 << 63) >> 63", -1}, {"(1 << 63) >>> 63", 1}, {"0x7fffffffffffffff + 1", Min},
        {"2 + 3 * 4", 14}, {"(2 + 3) * 4", 20}, {"6 & 3 == 2", 1}, {"1 | 2 == 2", 0},
        {"5 ^ 1", 4}, {"!0 + !7", 1}, {"~0", -1}, {"- -3", 3}, {"1 && 0 || 1", 1}, {"0 && 1", 0},
        {"1 == 1 != false", 1}, {"10 - 2 - 3", 5}, {"100 / 10 / 5", 2},
    };
    for (const auto& c : cases) {
        Restart();
        EXPECT_EQ(Value(c.Expression), c.Value) << c.Expression;
        EXPECT_EQ(Diagnostics(), std::vector<int>{}) << c.Expression;
    }
}

TEST_F(ConstantExpression, AssertAndIfDecideOnTheFoldedValue) {
    state().Options.DebugLevel = 1;
    Open("#assert 7 / -2 == -4 && 7 % -2 == -1\n"
         "#assert -7 / 2 == -4 && -7 % 2 == 1\n"
         "#if 1 < 3 < 2\nno\n#elseif 3 > 2 > 1\nyes\n#endif\n");
    std::vector<std::string> texts;
    for (const ksc::Token& t : Tokens()) texts.push_back(t.Text);
    EXPECT_EQ(texts, std::vector<std::string>{"yes"});
    EXPECT_TRUE(Diagnostics().empty());

    Restart();
    state().Options.DebugLevel = 1;
    Open("#assert 1 < 3 < 2\nafter\n");
    EXPECT_TRUE(Abandons([&] { Tokens(); }));
    EXPECT_EQ(Diagnostics(), std::vector<int>{110});

    // Without run-time checks an assertion is not even read.
    Restart();
    state().Options.DebugLevel = 0;
    Open("#assert 0\nafter\n");
    EXPECT_EQ(Tokens().size(), 1u);
    EXPECT_TRUE(Diagnostics().empty());
}

TEST_F(ConstantExpression, ErrorsGiveZero) {
    const struct {
        const char* Expression;
        std::vector<int> Messages;
        std::int64_t Value;  // 12345: the pragma took nothing
    } cases[] = {
        {"5 / 0", {29}, 0}, {"5 % (2 - 2)", {29}, 0}, {"unknown_name + 1", {17}, 1},
        {"global_variable", {8}, 12345}, {"(1 + 2", {1}, 3}, {"defined 5", {20}, 0},
    };
    for (const auto& c : cases) {
        Restart();
        ksc::insert_symbol("global_variable", 0, ksc::KIND_VARIABLE, ksc::STORAGE_GLOBAL, 0, ksc::USAGE_DEFINED);
        const std::int64_t v = Value(c.Expression);
        EXPECT_EQ(Diagnostics(), c.Messages) << c.Expression;
        EXPECT_EQ(v, c.Value) << c.Expression;
    }
    Restart();
    Value("100 )");
    EXPECT_EQ(Diagnostics(), std::vector<int>{38});
}

TEST_F(ConstantExpression, DefinedKnowsMacrosConstantsAndRecordsUnknownNames) {
    ksc::add_constant("limit", 10, ksc::STORAGE_GLOBAL, 0);
    Open("#define MACRO x\n#if defined MACRO\na\n#endif\n#if defined(limit)\nb\n#endif\n"
         "#if defined ((nothing))\nc\n#endif\n#if !defined nothing\nd\n#endif\n");
    std::vector<std::string> texts;
    for (const ksc::Token& t : Tokens()) texts.push_back(t.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_TRUE(Diagnostics().empty());
    ASSERT_GE(state().Lists.UndefinedNames.Count(), 1u);
    EXPECT_EQ(state().Lists.UndefinedNames.At(0)->Name, "nothing");
}

TEST_F(ConstantExpression, TagofAndSizeof) {
    const std::int64_t tagBit = 0x80000000;
    const struct {
        const char* Expression;
        bool Tagged;  // the value is Fixed's id with bit 31
        std::int64_t Value;
    } cases[] = {
        {"tagof(Fixed:)", true, 0}, {"tagof tagged", true, 0}, {"tagof((plain))", false, 0},
        {"sizeof grid", false, 3}, {"sizeof(grid[])", false, 7}, {"sizeof plain", false, 1},
    };
    for (const auto& c : cases) {
        Restart();
        Open("");
        const std::uint32_t fixed = ksc::add_tag("Fixed") & ksc::TagIdMask;
        ASSERT_NE(fixed, 0u);
        ksc::insert_symbol("plain", 0, ksc::KIND_VARIABLE, ksc::STORAGE_GLOBAL, 0, ksc::USAGE_DEFINED);
        ksc::insert_symbol("tagged", 0, ksc::KIND_VARIABLE, ksc::STORAGE_GLOBAL, fixed, ksc::USAGE_DEFINED);
        const int lengths[] = {3, 7};
        ksc::add_array_symbol("grid", 0, ksc::KIND_ARRAY, ksc::STORAGE_GLOBAL, 0, lengths, nullptr, 2, false);
        Host.PutFile("main.p", std::string("#pragma dynamic ") + c.Expression + "\n");
        state().Input = Host.ksc_srcopen("main.p");
        ksc::reset_lexer();
        ksc::reset_preprocessor();
        Tokens();
        const std::int64_t expected = c.Tagged ? (static_cast<std::int64_t>(fixed) | tagBit) : c.Value;
        EXPECT_EQ(state().Options.StackCells, expected) << c.Expression;
        EXPECT_TRUE(Diagnostics().empty()) << c.Expression;
    }
}

TEST_F(ConstantExpression, PragmasTakeTheirValues) {
    Open("#define KB 1024\n#pragma tabsize 2 * 2\n#pragma semicolon 3 > 2\n#pragma dynamic 10 * 10\n"
         "#pragma ksxlimit 16 * KB\n");
    Tokens();
    EXPECT_TRUE(Diagnostics().empty());
    EXPECT_EQ(state().Options.TabSize, 4);
    EXPECT_TRUE(state().Options.SemicolonsRequired);
    EXPECT_EQ(state().Options.StackCells, 100);
    EXPECT_EQ(state().Options.ImageLimit, 16384);
}

TEST_F(ConstantExpression, ElseifAfterATakenBranchIsReadAndDiscarded) {
    Open("#if 1\na\n#elseif 1 / 0\nb\n#else\nc\n#endif\nd\n");
    std::vector<std::string> texts;
    for (const ksc::Token& t : Tokens()) texts.push_back(t.Text);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "d"}));
    // Read: its division by zero is still reported.
    EXPECT_EQ(Diagnostics(), std::vector<int>{29});
}

TEST(Folding, FlooredDivisionAndWrapAround) {
    std::uint8_t relation = 1;
    EXPECT_EQ(ksc::floored_divide(std::numeric_limits<std::int64_t>::min(), -1, false),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(ksc::floored_divide(std::numeric_limits<std::int64_t>::min(), -1, true), 0);
    EXPECT_EQ(ksc::floored_divide(-6, 3, true), 0);
    EXPECT_EQ(ksc::fold_binary(ksc::OP_LESS, 5, 2, relation), 2);
    EXPECT_EQ(relation, 0);
    EXPECT_EQ(ksc::fold_binary(ksc::OP_MUL, std::int64_t{1} << 62, 4, relation), 0);
}

}  // namespace
