/*
 * Pins down the expression compiler and the text-to-float conversion with tables of texts and
 * exact results. Most tests go through Compile, which sets up pre-filled buffers, runs the
 * compiler against the small symbol table here and returns the result with the slots written. Var,
 * Num, Op and Cond build the expected slots, so a row reads as the postfix code of its text.
 * Positions are zero-based offsets into the text, and the buffers' fill pattern is part of the
 * expectation because operators must leave their operand alone.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "model/Regexprcompiler.h"

namespace {

constexpr TExprOperation OpVar = 21;

// A small symbol table: plain variables, one with members, and functions
// of every kind, including two faulty declarations.
struct Variable {
    // Names are compared whole. An empty member list means that any member written after the name
    // is an error.
    const char* name;
    std::vector<std::string_view> members;
};
const Variable Variables[] = {
    {"a", {}}, {"b", {}}, {"c", {}}, {"d", {}},
    {"e", {}}, {"x", {}}, {"y", {}}, {"ctl1", {"sp", "pv"}},
};

// The second column selects the kind of code: 1 and 2 give fixed calls, 3 variadic, 4 a
// conditional and 5 a string call. The next two are the fewest and most arguments, then the string
// level needed and the operand of the call. "bad" has a kind that yields no code, and "badif"
// admits fewer than the three arguments a conditional needs.
const expr_function_info Functions[] = {
    {"sin", 1, 1, 1, 0, 101}, {"min", 2, 2, 2, 0, 102},   {"f", 3, 1, 10, 0, 103},
    {"if", 4, 3, 3, 0, 104},  {"f2s", 5, 1, 1, 1, 105},   {"now", 3, 0, 0, 0, 106},
    {"bad", 7, 1, 1, 0, 107}, {"badif", 4, 1, 3, 0, 108},
};

// Derives a distinct operand from the table position: "a" gives 1000 and "x", at index 5, gives
// 1005. Reordering the table is harmless because the lookup and the expectations both use this
// function.
_TOperation VarOperand(std::string_view name) {
    for (std::size_t i = 0; i < std::size(Variables); ++i)
        if (name == Variables[i].name) return static_cast<_TOperation>(1000 + i);
    return 0;
}

int LookupVariable(void* user, const char* name, int nameLength, const char* member,
                   int memberLength, TExprOperation* op, _TOperation* operand) noexcept {
    // The caller's counter goes up before the search, so failed lookups count as well.
    ++*static_cast<int*>(user);
    const std::string_view n(name, static_cast<std::size_t>(nameLength));
    for (const Variable& v : Variables) {
        if (n != v.name) continue;
        if (member) {
            const std::string_view m(member, static_cast<std::size_t>(memberLength));
            bool known = false;
            for (std::string_view k : v.members) known = known || k == m;
            // 2 puts the error on the member and 1 puts it on the name: "x.sp" is reported at 2,
            // "zz + 1" at 0.
            if (!known) return 2;
        }
        *op = OpVar;
        *operand = VarOperand(n);
        return 0;
    }
    return 1;
}

const expr_function_info* LookupFunction(void*, const char* name, int nameLength,
                                         std::int32_t strings) noexcept {
    const std::string_view n(name, static_cast<std::size_t>(nameLength));
    for (const expr_function_info& f : Functions)
        if (n == f.name && strings >= f.level) return &f;
    return nullptr;
}

struct Slot {
    TExprOperation op;
    _TOperation operand;
    // Compares operands as raw words, so a NaN constant equals itself here, which it would not as
    // a float.
    bool operator==(const Slot&) const = default;
};

// Lets the test framework print slots when a comparison fails. The cast shows the opcode as a
// number even if its type is a character type.
std::ostream& operator<<(std::ostream& os, const Slot& s) {
    return os << "{" << int(s.op) << ", 0x" << std::hex << s.operand << std::dec << "}";
}

_TOperation Bits(float f) { return std::bit_cast<_TOperation>(f); }
Slot Num(float f) { return {ExprOpNumber, Bits(f)}; }
Slot Var(std::string_view name) { return {OpVar, VarOperand(name)}; }
// Operators leave their operand word unwritten; the buffers start filled
// with this pattern so that a stray write shows.
constexpr _TOperation Unwritten = 0xDEADBEEF;
Slot Op(TExprOperation op) { return {op, Unwritten}; }
// Packs the else offset into the low 16 bits and the end offset into the high 16, both counted
// from the conditional's slot. Cond(2, 3) is 0x30002: one slot for the first branch, then one for
// the second.
Slot Cond(int elseOffset, int endOffset) {
    return {ExprOpConditional, static_cast<_TOperation>(elseOffset | (endOffset << 16))};
}

// code stays empty after an error and also after a run without a buffer, which reports 0 slots.
struct Compiled {
    expr_result result;
    std::vector<Slot> code;
    int variableLookups = 0;
};

// Runs one compile with the test symbols. With buffer false the operation pointer is null, which
// makes the compiler count slots instead of writing them.
Compiled Compile(std::string_view text, int strings = 0, int capacity = 255, bool buffer = true) {
    Compiled c;
    // The extra slot keeps the pointer non-null for a capacity of 0 or less, so such runs still
    // test the buffered path.
    std::vector<TExprOperation> ops(static_cast<std::size_t>(capacity > 0 ? capacity : 0) + 1,
                                    0xCC);
    std::vector<_TOperation> operands(ops.size(), Unwritten);
    c.result = expr_compile_with_lookup(
        text.data(), static_cast<int>(text.size()), buffer ? ops.data() : nullptr, operands.data(),
        capacity, LookupVariable, &c.variableLookups, LookupFunction, nullptr, strings);
    if (c.result.code == ExprOk)
        for (int i = 0; i < c.result.slots; ++i) c.code.push_back({ops[i], operands[i]});
    return c;
}

std::string Describe(const expr_result& r) {
    return "code " + std::to_string(r.code) + " at " + std::to_string(r.error_position) + "+" +
           std::to_string(r.error_length);
}

}  // namespace

// The position tells which token takes the blame. An unclosed plain bracket is reported at its
// opening, but an unclosed call at the end of the text. A wrong argument count points at the first
// surplus argument, or at the closing bracket when there are too few: "min(1,2,3)" gives 8,
// "sin()" gives 4.
TEST(ExprCompiler, Errors) {
    struct Case {
        std::string text;
        int strings;
        // Length 0 marks a point rather than a token, as at the end of the text. Most string
        // errors also give just the position of the opening quote.
        int code, position, length;
    };
    // One character over the limit. With its quotes the token is 258 long, which is reported as 2
    // because lengths wrap at 256.
    const std::string longString = '"' + std::string(256, 's') + '"';
    // Faulty declarations show up only after the call has been read. In "badif(1, 2) + x" the two
    // arguments pass the declared range, and the error lands on the + at 12.
    const Case cases[] = {
        {"", 0, ExprErrEmpty, 0, 0},
        {"   ", 0, ExprErrEmpty, 3, 0},
        // operator tokens
        {"x == 1", 0, ExprErrSyntax, 2, 2},
        {"x <> 1", 0, ExprErrSyntax, 2, 2},
        {"x & y", 0, ExprErrSyntax, 2, 1},
        {"x | y", 0, ExprErrSyntax, 2, 1},
        {"x => y", 0, ExprErrSyntax, 2, 2},
        {"x += y", 0, ExprErrSyntax, 2, 2},
        {"x >> y", 0, ExprErrSyntax, 2, 2},
        // characters
        {"A1", 0, ExprErrSyntax, 0, 1},
        {"x_1", 0, ExprErrSyntax, 1, 1},
        {"# 1", 0, ExprErrSyntax, 0, 1},
        {"x\t+ 1", 0, ExprErrForeignChars, 1, 1},
        {"1 + \xC0\xC1\xC2 * 2", 0, ExprErrForeignChars, 4, 3},
        // numbers
        {"2E3", 0, ExprErrSyntax, 1, 1},
        {"1.5e", 0, ExprErrSyntax, 0, 4},
        {"1e+", 0, ExprErrSyntax, 0, 3},
        {"1e-x", 0, ExprErrSyntax, 0, 3},
        {"1ex", 0, ExprErrSyntax, 0, 2},
        {".5", 0, ExprErrSyntax, 0, 1},
        // strings
        {"\"ab\"", 0, ExprErrSyntax, 0, 0},
        {"\"ab", 1, ExprErrStringNotClosed, 0, 0},
        {"x + \"a\\\"", 1, ExprErrStringNotClosed, 4, 0},
        {"x + \"a\\", 1, ExprErrStringNotClosed, 4, 0},
        {"x + \"a\x01\"", 1, ExprErrSyntax, 4, 0},
        {"x + \"a\\\x01\"", 1, ExprErrSyntax, 4, 0},
        {"x + " + longString, 1, ExprErrStringTooLong, 4, 258 % 256},
        // names
        {"zz + 1", 0, ExprErrUnknownIdent, 0, 2},
        {"x.sp", 0, ExprErrUnknownIdent, 2, 2},
        {"ctl1.zz", 0, ExprErrUnknownIdent, 5, 2},
        {"ctl1.", 0, ExprErrSyntax, 5, 0},
        {"ctl1.1", 0, ExprErrSyntax, 5, 1},
        // functions
        {"cos(1)", 0, ExprErrUnknownFunc, 0, 3},
        {"f2s(x)", 0, ExprErrUnknownFunc, 0, 3},
        {"sin()", 0, ExprErrArgCount, 4, 1},
        {"min(1,2,3)", 0, ExprErrArgCount, 8, 1},
        {"now(1)", 0, ExprErrArgCount, 4, 1},
        {"f(1,)", 0, ExprErrSyntax, 4, 1},
        {"f(", 0, ExprErrSyntax, 2, 0},
        {"f(1", 0, ExprErrSyntax, 3, 0},
        {"f(1 2)", 0, ExprErrSyntax, 4, 1},
        {"f(1,", 0, ExprErrSyntax, 4, 0},
        {"bad(1)", 0, ExprErrSyntax, 6, 0},
        {"badif(1, 2) + x", 0, ExprErrSyntax, 12, 1},
        // brackets
        {"()", 0, ExprErrBrackets, 0, 1},
        {"x * (", 0, ExprErrBrackets, 4, 1},
        {"(1", 0, ExprErrBrackets, 0, 1},
        {"(1 2)", 0, ExprErrBrackets, 0, 1},
        // structure
        {"1)", 0, ExprErrSyntax, 1, 1},
        {"1 2", 0, ExprErrSyntax, 2, 1},
        {"--2", 0, ExprErrSyntax, 1, 1},
        {"!!x", 0, ExprErrSyntax, 1, 1},
        {"x + -+y", 0, ExprErrSyntax, 5, 1},
        {"1 + ", 0, ExprErrSyntax, 4, 0},
        {"x ? y", 0, ExprErrSyntax, 5, 0},
        {"a ? b ? c : d : e", 0, ExprErrSyntax, 6, 1},
        {"x < > y", 0, ExprErrSyntax, 4, 1},
        {"-\"ab\"", 1, ExprErrPrefixOperand, 0, 1},
        {"x * !\"\"", 1, ExprErrPrefixOperand, 4, 1},
        {"+\"ab\"", 1, ExprErrPrefixOperand, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text [" + c.text + "]");
        const Compiled got = Compile(c.text, c.strings);
        EXPECT_EQ(got.result.code, c.code) << Describe(got.result);
        EXPECT_EQ(got.result.error_position, c.position) << Describe(got.result);
        EXPECT_EQ(got.result.error_length, c.length) << Describe(got.result);
    }
}

// This error needs two places, the prefix operator and the string it was applied to, so details
// carries both. The string's length of 5 includes its quotes.
TEST(ExprCompiler, PrefixOperandErrorCarriesBothTokens) {
    const Compiled got = Compile("1 + - \"abc\"", 1);
    ASSERT_EQ(got.result.code, ExprErrPrefixOperand);
    EXPECT_EQ(got.result.details[0].position, 4);
    EXPECT_EQ(got.result.details[0].length, 1);
    EXPECT_EQ(got.result.details[1].position, 6);
    EXPECT_EQ(got.result.details[1].length, 5);
    // Unused entries hold -1, since 0 would be a valid position.
    EXPECT_EQ(got.result.details[2].position, -1);
    EXPECT_EQ(got.result.details[2].length, -1);

    // Other errors leave the details unset, even when they have a position of their own.
    const Compiled plain = Compile("zz", 0);
    for (const expr_span& d : plain.result.details) {
        EXPECT_EQ(d.position, -1);
        EXPECT_EQ(d.length, -1);
    }
}

// Checks the emitted postfix code slot by slot. Operators of equal rank group to the left, the
// power operator included: "x^y^c" is (x^y)^c. A prefix sign binds tighter than ^, so "-x^y"
// negates x first.
TEST(ExprCompiler, Code) {
    struct Case {
        std::string text;
        int strings;
        std::vector<Slot> code;
    };
    // A constant condition leaves only the chosen branch, without a conditional slot, and a NaN
    // condition replaces the whole expression with NaN. Calls are kept even when their arguments
    // are constant, as "sin(1)" shows. In "a ? (b ? c : d) : e" the outer conditional is in slot 1
    // and its first branch takes slots 2 to 5, hence the else offset 5.
    const Case cases[] = {
        {"   1", 0, {Num(1)}},
        {"x", 0, {Var("x")}},
        {"ctl1", 0, {Var("ctl1")}},
        {"ctl1.sp", 0, {Var("ctl1")}},
        {"ctl1 . pv", 0, {Var("ctl1")}},
        {"a+1+2", 0, {Var("a"), Num(1), Op(ExprOpAdd), Num(2), Op(ExprOpAdd)}},
        {"x||y", 0, {Var("x"), Var("y"), Op(ExprOpOr)}},
        {"x&&y", 0, {Var("x"), Var("y"), Op(ExprOpAnd)}},
        {"x=y", 0, {Var("x"), Var("y"), Op(ExprOpEqual)}},
        {"x!=y", 0, {Var("x"), Var("y"), Op(ExprOpNotEqual)}},
        {"x<y", 0, {Var("x"), Var("y"), Op(ExprOpLess)}},
        {"x>y", 0, {Var("x"), Var("y"), Op(ExprOpGreater)}},
        {"x<=y", 0, {Var("x"), Var("y"), Op(ExprOpLessEqual)}},
        {"x>=y", 0, {Var("x"), Var("y"), Op(ExprOpGreaterEqual)}},
        {"x-y", 0, {Var("x"), Var("y"), Op(ExprOpSub)}},
        {"x*y", 0, {Var("x"), Var("y"), Op(ExprOpMul)}},
        {"x/y", 0, {Var("x"), Var("y"), Op(ExprOpDiv)}},
        {"x%y", 0, {Var("x"), Var("y"), Op(ExprOpMod)}},
        {"x^y", 0, {Var("x"), Var("y"), Op(ExprOpPower)}},
        // precedence and associativity
        {"x+y*c", 0, {Var("x"), Var("y"), Var("c"), Op(ExprOpMul), Op(ExprOpAdd)}},
        {"(x+y)*c", 0, {Var("x"), Var("y"), Op(ExprOpAdd), Var("c"), Op(ExprOpMul)}},
        {"x-y-c", 0, {Var("x"), Var("y"), Op(ExprOpSub), Var("c"), Op(ExprOpSub)}},
        {"x^y^c", 0, {Var("x"), Var("y"), Op(ExprOpPower), Var("c"), Op(ExprOpPower)}},
        {"-x^y", 0, {Var("x"), Op(ExprOpNegate), Var("y"), Op(ExprOpPower)}},
        {"x^-y", 0, {Var("x"), Var("y"), Op(ExprOpNegate), Op(ExprOpPower)}},
        {"!x", 0, {Var("x"), Op(ExprOpNot)}},
        {"+x", 0, {Var("x")}},
        {"x||y&&c", 0, {Var("x"), Var("y"), Var("c"), Op(ExprOpAnd), Op(ExprOpOr)}},
        {"x=y<c", 0, {Var("x"), Var("y"), Var("c"), Op(ExprOpLess), Op(ExprOpEqual)}},
        {"x<y+c", 0, {Var("x"), Var("y"), Var("c"), Op(ExprOpAdd), Op(ExprOpLess)}},
        {"x&&y=c", 0, {Var("x"), Var("y"), Var("c"), Op(ExprOpEqual), Op(ExprOpAnd)}},
        {"x*y^c", 0, {Var("x"), Var("y"), Var("c"), Op(ExprOpPower), Op(ExprOpMul)}},
        // conditionals
        {"c ? x : y", 0, {Var("c"), Cond(2, 3), Var("x"), Var("y")}},
        {"c ? x+1 : y", 0, {Var("c"), Cond(4, 5), Var("x"), Num(1), Op(ExprOpAdd), Var("y")}},
        {"a ? b : c ? d : e",
         0,
         {Var("a"), Cond(2, 3), Var("b"), Var("c"), Cond(2, 3), Var("d"), Var("e")}},
        {"a ? (b ? c : d) : e",
         0,
         {Var("a"), Cond(5, 6), Var("b"), Cond(2, 3), Var("c"), Var("d"), Var("e")}},
        {"2 ? x : y", 0, {Var("x")}},
        {"0 ? x : y*c", 0, {Var("y"), Var("c"), Op(ExprOpMul)}},
        {"(1-1) ? x : y", 0, {Var("y")}},
        {"0/0 ? x : y", 0, {{ExprOpNumber, ExprNaNBits}}},
        {"1/0-1/0 ? x : y", 0, {{ExprOpNumber, ExprNaNBits}}},
        {"x + (1 ? y : c)", 0, {Var("x"), Var("y"), Op(ExprOpAdd)}},
        {"if(c, x+1, y)", 0, {Var("c"), Cond(4, 5), Var("x"), Num(1), Op(ExprOpAdd), Var("y")}},
        {"if(1, x, y)", 0, {Var("x")}},
        {"if(0, x, y)", 0, {Var("y")}},
        // calls
        {"sin(x)", 0, {Var("x"), {ExprOpCallFixed + 1, 101}}},
        {"sin(1)", 0, {Num(1), {ExprOpCallFixed + 1, 101}}},
        {"min(x, 2)", 0, {Var("x"), Num(2), {ExprOpCallFixed + 2, 102}}},
        {"f(x, y, c)", 0, {Var("x"), Var("y"), Var("c"), {ExprOpCallVariadic + 3, 103}}},
        {"now()", 0, {{ExprOpCallVariadic, 106}}},
        {"f2s(x)", 1, {Var("x"), {ExprOpCallString + 1, 105}}},
        {"f(c ? x : y)",
         0,
         {Var("c"), Cond(2, 3), Var("x"), Var("y"), {ExprOpCallVariadic + 1, 103}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text [" + c.text + "]");
        const Compiled got = Compile(c.text, c.strings);
        ASSERT_EQ(got.result.code, ExprOk) << Describe(got.result);
        // The count is compared separately from the slots so that a wrong length is easy to tell
        // from a wrong slot.
        EXPECT_EQ(got.result.slots, c.code.size());
        EXPECT_EQ(got.code, c.code);
    }
}

TEST(ExprCompiler, StringConstants) {
    struct Case {
        std::string text;
        // Counts source characters between the quotes. Escapes are not resolved, so a backslash
        // and the quote after it count as two.
        int contentLength;
    };
    const Case cases[] = {
        {"\"\"", 0},
        {"\"ab\"", 2},
        {"\"a\\\"b\"", 4},    // a, backslash, quote, b
        {"\"\\\\\"", 2},      // two backslashes: the second does not escape the quote
        {"\"\\\"\x01\"", 3},  // the character after an escaped quote skips the control check
        {"\"\xC0\xC1\"", 2},  // foreign bytes are fine inside a string
        {'"' + std::string(255, 'z') + '"', 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text [" + c.text + "]");
        // The prefix takes four characters, which puts the opening quote at 4 and the content at 5
        // in each row.
        const std::string text = "x + " + c.text;
        const Compiled got = Compile(text, 1);
        ASSERT_EQ(got.result.code, ExprOk) << Describe(got.result);
        // The variable, two slots for the string and the addition.
        ASSERT_EQ(got.code.size(), 4u);
        EXPECT_EQ(got.code[0], Var("x"));
        EXPECT_EQ(got.code[1].op, ExprOpString);
        EXPECT_EQ(got.code[1].operand, 5u);  // offset of the first content character
        // The second slot of a string keeps the length where an opcode would be. The longest row,
        // 255, is the most that a byte can hold.
        EXPECT_EQ(got.code[2].op, c.contentLength);
        EXPECT_EQ(got.code[2].operand, Unwritten);
        EXPECT_EQ(got.code[3], Op(ExprOpAdd));
    }
}

// Constant expressions must shrink to a single number slot. Division by zero gives NaN, not
// infinity, and comparisons with NaN give 0.
TEST(ExprCompiler, Folding) {
    struct Case {
        const char* text;
        float value;
    };
    const float nan = std::bit_cast<float>(ExprNaNBits);
    // The % rows show that both sides are rounded to 32-bit integers first, with 2.5 going to 3,
    // and that the result takes the sign of the dividend. The row with -3e9 matters because the
    // smallest integer % -1 overflows in C++, so it cannot be left to the built-in operator.
    const Case cases[] = {
        {"1+2*3", 7.0f},     {"-2^2", 4.0f},
        {"2^10", 1024.0f},   {"2^0.5", static_cast<float>(std::sqrt(2.0))},
        {"10-4-3", 3.0f},    {"1.5*4", 6.0f},
        {"7/2", 3.5f},       {"1/0", nan},
        {"0/0", nan},        {"7%3", 1.0f},
        {"-7%3", -1.0f},     {"7%-3", 1.0f},
        {"7.5%2", 0.0f},    // 8 % 2
        {"2.5%-2", 1.0f},   // 3 % -2
        {"5%0.4", nan},     // the divisor rounds to 0
        {"-3e9%-1", 0.0f},  // saturated to the smallest 32-bit integer
        {"1<2", 1.0f},       {"2<1", 0.0f},
        {"2>1", 1.0f},       {"1<=1", 1.0f},
        {"1>=2", 0.0f},      {"(0/0)<1", 0.0f},
        {"(0/0)>=1", 0.0f},  {"1=1", 1.0f},
        {"1=2", 0.0f},       {"1!=2", 1.0f},
        {"0&&1", 0.0f},      {"2&&0.5", 1.0f},
        {"0||0", 0.0f},      {"2||0", 1.0f},
        {"(0/0)&&1", 1.0f},  // NaN is not zero, so it is true
        {"!0", 1.0f},        {"!3", 0.0f},
        {"-(1+2)", -3.0f},   {"+(4)", 4.0f},
        {"((((5))))", 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("text [") + c.text + "]");
        const Compiled got = Compile(c.text);
        ASSERT_EQ(got.result.code, ExprOk) << Describe(got.result);
        ASSERT_EQ(got.code.size(), 1u);
        EXPECT_EQ(got.code[0].op, ExprOpNumber);
        // Bits are compared because NaN differs from itself as a float. This also tells 0 from -0,
        // so the rows with 0.0f demand a positive zero.
        EXPECT_EQ(got.code[0].operand, Bits(c.value)) << std::bit_cast<float>(got.code[0].operand);
    }
}

TEST(ExprCompiler, CapacityCountsWithoutBuffer) {
    // Without a buffer nothing folds: every slot is counted.
    struct Case {
        const char* text;
        int strings;
        int units;        // capacity needed without a buffer
        int foldedSlots;  // slots written with a buffer of that capacity
    };
    // "sin(x) + -1" counts x, the call, 1, the negation and the addition, which is 5. With a
    // buffer the negation folds into the constant and 4 slots remain.
    const Case cases[] = {
        {"1+2*3", 0, 5, 1},      {"x", 0, 1, 1},           {"2 ? x : y", 0, 4, 1},
        {"c ? x : y", 0, 4, 4},  {"sin(x) + -1", 0, 5, 4}, {"\"ab\"", 1, 2, 2},
        {"x + \"ab\"", 1, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Compiled fits = Compile(c.text, c.strings, c.units, false);
        EXPECT_EQ(fits.result.code, ExprOk) << Describe(fits.result);
        EXPECT_EQ(fits.result.slots, 0);
        // One slot less must fail, which shows that units is the exact need and not just enough.
        // For "x" this means a capacity of 0.
        const Compiled tooSmall = Compile(c.text, c.strings, c.units - 1, false);
        EXPECT_EQ(tooSmall.result.code, ExprErrSyntax);
        const Compiled buffered = Compile(c.text, c.strings, c.units, true);
        EXPECT_EQ(buffered.result.code, ExprOk) << Describe(buffered.result);
        EXPECT_EQ(buffered.result.slots, c.foldedSlots);
    }
}

// Three slots are enough for "1+2*3" because its three numbers are held at once, then 2*3 folds to
// 6 and 1+6 to 7. With two slots the 3 has no place.
TEST(ExprCompiler, CapacityWithBuffer) {
    // Folding gives capacity back as it goes.
    EXPECT_EQ(Compile("1+2*3", 0, 3).result.code, ExprOk);
    const Compiled tight = Compile("1+2*3", 0, 2);
    EXPECT_EQ(tight.result.code, ExprErrSyntax);
    EXPECT_EQ(tight.result.error_position, 4);  // the operand that did not fit
    EXPECT_EQ(tight.result.error_length, 1);

    // An operator that does not fit is blamed on the token after it.
    const Compiled op = Compile("x * y + 1", 0, 2);
    // x and y fill both slots, and the multiplication is emitted only once the + at 6 has been
    // read.
    EXPECT_EQ(op.result.code, ExprErrSyntax);
    EXPECT_EQ(op.result.error_position, 6);
    // A string needs two slots, so one is too few even for a single constant.
    EXPECT_EQ(Compile("\"s\"", 1, 1).result.code, ExprErrSyntax);

    // Shapes that begin with different tokens, each needing at least one slot. Zero or negative
    // capacity must give an error with or without a buffer.
    for (const char* text : {"1", "x", "sin(x)", "(1)", "-1", "\"s\""}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Compile(text, 1, 0).result.code, ExprErrSyntax);
        EXPECT_EQ(Compile(text, 1, 0, false).result.code, ExprErrSyntax);
        EXPECT_EQ(Compile(text, 1, -5).result.code, ExprErrSyntax);
    }
    // Emptiness is reported ahead of missing capacity, since there is nothing to store.
    EXPECT_EQ(Compile("", 0, 0).result.code, ExprErrEmpty);
}

TEST(ExprCompiler, TextEndsAtLengthOrNul) {
    // The explicit length keeps the NUL and what follows it in the string. The # after it would be
    // a syntax error if it were read, so success shows that the text ended at the NUL.
    const std::string withNul("x\0#junk", 7);
    const Compiled got = Compile(withNul);
    EXPECT_EQ(got.result.code, ExprOk);
    EXPECT_EQ(got.code, std::vector<Slot>{Var("x")});

    int lookups = 0;
    const char* text = "x + y";
    std::vector<TExprOperation> ops(8);
    std::vector<_TOperation> operands(8);
    // The length cuts off the y, although it is still there in memory.
    expr_result r = expr_compile_with_lookup(text, 3, ops.data(), operands.data(), 8,
                                             LookupVariable, &lookups, LookupFunction, nullptr, 0);
    EXPECT_EQ(r.code, ExprErrSyntax);  // "x +" ends in the middle
    EXPECT_EQ(r.error_position, 3);
    // A null text and a negative length both count as empty text, whatever the other argument
    // says.
    r = expr_compile_with_lookup(nullptr, 4, ops.data(), operands.data(), 8, LookupVariable,
                                 &lookups, LookupFunction, nullptr, 0);
    EXPECT_EQ(r.code, ExprErrEmpty);
    r = expr_compile_with_lookup(text, -1, ops.data(), operands.data(), 8, LookupVariable, &lookups,
                                 LookupFunction, nullptr, 0);
    EXPECT_EQ(r.code, ExprErrEmpty);
}

// The text ends at 303, which is reported as 47. Callers can rely on positions only for texts
// shorter than 256 characters.
TEST(ExprCompiler, PositionsWrapAt256) {
    const std::string text = std::string(300, ' ') + "x ?";
    const Compiled got = Compile(text);
    EXPECT_EQ(got.result.code, ExprErrSyntax);
    EXPECT_EQ(got.result.error_position, (300 + 3) % 256);

    const Compiled run = Compile("x + " + std::string(260, '\xC0'));
    EXPECT_EQ(run.result.code, ExprErrForeignChars);
    EXPECT_EQ(run.result.error_position, 4);
    // A run of foreign characters is reported as one span, so its length wraps too: 260 becomes 4.
    EXPECT_EQ(run.result.error_length, 260 % 256);
}

TEST(ExprCompiler, NestingIsBounded) {
    // Every text the devices accept (at most 255 characters) fits the limit.
    const std::string deepest = std::string(127, '(') + "x" + std::string(127, ')');
    ASSERT_EQ(deepest.size(), 255u);
    const Compiled ok = Compile(deepest);
    EXPECT_EQ(ok.result.code, ExprOk) << Describe(ok.result);
    EXPECT_EQ(ok.code, std::vector<Slot>{Var("x")});

    const std::string tooDeep =
        std::string(ExprMaxNesting, '(') + "x" + std::string(ExprMaxNesting, ')');
    const Compiled over = Compile(tooDeep);
    EXPECT_EQ(over.result.code, ExprErrSyntax);
    // Compared without % 256, so this holds only while the limit itself stays below 256.
    EXPECT_EQ(over.result.error_position,
              ExprMaxNesting);  // the token inside the innermost bracket

    // Nests through plain brackets, calls, prefix operators and conditionals in turn. At 100000
    // levels, unbounded recursion would be likely to exhaust the stack, so returning an error at
    // all is part of the check.
    for (const std::string& unit :
         {std::string("("), std::string("f("), std::string("-("), std::string("1?(")}) {
        SCOPED_TRACE(unit);
        std::string huge;
        for (int i = 0; i < 100000; ++i) huge += unit;
        EXPECT_EQ(Compile(huge).result.code, ExprErrSyntax);
    }
}

TEST(ExprCompiler, NoCallbacksMeansNothingIsKnown) {
    std::vector<TExprOperation> ops(4);
    std::vector<_TOperation> operands(4);
    // A lookup structure with null callbacks and a null structure pointer must behave alike: names
    // are reported as unknown and nothing is called.
    const expr_lookup empty{nullptr, nullptr, nullptr, nullptr, 0};
    const std::string_view texts[] = {"x", "sin(1)"};
    const int codes[] = {ExprErrUnknownIdent, ExprErrUnknownFunc};
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(expr_compile(&empty, texts[i].data(), int(texts[i].size()), ops.data(),
                               operands.data(), 4, 0)
                      .code,
                  codes[i]);
        EXPECT_EQ(expr_compile(nullptr, texts[i].data(), int(texts[i].size()), ops.data(),
                               operands.data(), 4, 0)
                      .code,
                  codes[i]);
    }
    // Plain arithmetic needs no symbols, so it compiles without a lookup.
    EXPECT_EQ(expr_compile(nullptr, "1+2", 3, ops.data(), operands.data(), 4, 0).code, ExprOk);
}

TEST(ExprCompiler, MemberReachesTheLookup) {
    // The look-up sees the member only when one was written.
    struct Seen {
        std::string name, member;
        bool hasMember = false;
    } seen;
    // Captures nothing, so it converts to a plain function pointer, and results travel through the
    // user pointer instead.
    const auto lookup = [](void* user, const char* name, int nameLength, const char* member,
                           int memberLength, TExprOperation* op, _TOperation* operand) noexcept {
        auto* s = static_cast<Seen*>(user);
        s->name.assign(name, static_cast<std::size_t>(nameLength));
        s->hasMember = member != nullptr;
        // A null member must not reach the std::string constructor, so it is stored as an empty
        // string and hasMember keeps the difference.
        s->member = member ? std::string(member, static_cast<std::size_t>(memberLength)) : "";
        *op = OpVar;
        *operand = 7;
        return 0;
    };
    std::vector<TExprOperation> ops(4);
    std::vector<_TOperation> operands(4);
    expr_compile_with_lookup("sm12.avg", 8, ops.data(), operands.data(), 4, lookup, &seen, nullptr,
                             nullptr, 0);
    EXPECT_EQ(seen.name, "sm12");
    EXPECT_TRUE(seen.hasMember);
    EXPECT_EQ(seen.member, "avg");
    // Reuses seen on purpose: the values left by the first call must be overwritten. The trailing
    // space ends the name and is not part of it.
    expr_compile_with_lookup("sm12 ", 5, ops.data(), operands.data(), 4, lookup, &seen, nullptr,
                             nullptr, 0);
    EXPECT_EQ(seen.name, "sm12");
    EXPECT_FALSE(seen.hasMember);
}

// Reading stops at the first character that cannot continue the number, so "12abc" is 12.
// Exponents far out of range must end in infinity or zero rather than wrap around. A leading point
// is accepted here, although the expression grammar rejects ".5".
TEST(TextToFloat, Values) {
    struct Case {
        const char* text;
        int length;  // -1: up to the NUL
        float value;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"1.5", -1, 1.5f},
        {"  -2.5e2", -1, -250.0f},
        {"+.5", -1, 0.5f},
        {"1E3", -1, 1000.0f},
        {"2e-3", -1, 0.002f},
        {"0.1", -1, 0.1f},
        {"3.14159265358979", -1, 3.14159265f},
        {"123456789012", -1, 123456789012.0f},
        {"0.001", -1, 0.001f},
        {"1.5e-30", -1, 1.5e-30f},
        {"1e38", -1, 1e38f},
        {"1e39", -1, inf},
        {"-1e99999999", -1, -inf},
        {"1e-99999999", -1, 0.0f},
        {"0e999", -1, 0.0f},
        {"12abc", -1, 12.0f},
        {"42", 1, 4.0f},
        {"7", 5, 7.0f},  // the NUL ends the text
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const float v = text_to_float(c.text, c.length);
        // Infinity and zero are compared exactly: the difference of two infinities is NaN, which
        // passes no tolerance, and a relative tolerance around zero is zero. The others may be off
        // by 2e-7 of their value, about two float steps, so 1000 allows 0.0002.
        if (std::isinf(c.value) || c.value == 0.0f)
            EXPECT_EQ(v, c.value);
        else
            EXPECT_NEAR(v, c.value, std::fabs(c.value) * 2e-7f);
    }
    EXPECT_EQ(expr_number_value("25", 2), 25.0f);
}

TEST(TextToFloat, MalformedGivesMissingValue) {
    // An e directly after the digits commits to an exponent, so "1e" and "1ex" are malformed even
    // though other trailing letters are ignored.
    for (const char* text : {"", "   ", "-", "+", ".", "abc", "1e", "1e+", "1e-x", "1ex", "-.e5"}) {
        SCOPED_TRACE(text);
        // Compared as bits, so the exact pattern is required and the check works even for a NaN
        // pattern.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(text_to_float(text, -1)), ExprMissingValueBits);
    }
    EXPECT_EQ(std::bit_cast<std::uint32_t>(text_to_float(nullptr, 3)), ExprMissingValueBits);
}

TEST(ExprCompiler, EachNameIsLookedUpOnce) {
    // Once per occurrence, not per distinct name: x appears twice and is looked up twice, so no
    // result is cached.
    EXPECT_EQ(Compile("x + y*x").variableLookups, 3);
    // A name and its member share one call, and sin goes to the function lookup, which does not
    // touch this counter.
    EXPECT_EQ(Compile("ctl1.sp + sin(x)").variableLookups, 2);
    EXPECT_EQ(Compile("cos(x)").variableLookups, 0);  // stops at the unknown function
    EXPECT_EQ(Compile("x + zz + y").variableLookups, 2);  // stops at the first unknown
}
