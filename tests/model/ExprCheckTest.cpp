/*
 * Checks the expression checker of TRegInfo and the symbol tables behind it. Variables and
 * functions come from a built device or from direct Add calls; CheckExpression resolves names
 * against them and returns an error type with positions and tokens, which GetText turns into a
 * message. Positions count from zero in the result and from one in the message, so the same error
 * carries two numbers across these tests. The lookups and DecodeOperand are also called on their
 * own.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/Registratorinfo.h"
#include "support/DeviceBuilder.h"

using testsupport::DeviceBuilder;

namespace {


// Two analog inputs, a discrete input, two regulators (members) and the
// string functions.
std::unique_ptr<TRegInfo> Device(std::uint8_t maxLength = 255) {
    auto info = DeviceBuilder(RegVersion(2, 1, 160, 120))
                    .Options(1u << 25 | 1u << 27)
                    .AI(2)
                    .DI(1)
                    .Blocks(0, 0, 0, 0, 2)
                    .RawOnly()
                    .Make();
    // The limit goes in before the derived tables are built, so whatever they take from it is the
    // test's value.
    info->MaxExpressionLength = maxLength;
    info->BuildDerivedTables();
    return info;
}

}  // namespace

TEST(ExprCheck, ErrorTypesPositionsAndTokens) {
    struct Case {
        std::string text;
        int strings;
        std::int32_t type, position;
        std::string token;
    };
    // Positions are byte offsets and point at the token at fault: in sin(1, 2) the surplus 2 is at
    // 7. An error at the end points one past the text, so "1 + " gives 4, and an unclosed bracket
    // points back at itself. String constants need a non-zero second field; with 0 the quote
    // itself is a syntax error. The last case is 257 characters long and still passes with a limit
    // of 255, as that limit does not count characters.
    const std::vector<Case> cases = {
        {"a1 + ctl1.sp * sin(d1)", 0, ExprOk, 0, ""},
        {"ctl2", 0, ExprOk, 0, ""},
        {"", 0, ExprErrEmpty, 0, ""},
        {"   ", 0, ExprErrEmpty, 3, ""},
        {"1 + ", 0, ExprErrSyntax, 4, ""},
        {"a1 $ 2", 0, ExprErrSyntax, 3, "$"},
        {"(a1 + 2", 0, ExprErrBrackets, 0, "("},
        {"a1 + foo", 0, ExprErrUnknownIdent, 5, "foo"},
        {"a1.x", 0, ExprErrUnknownIdent, 3, "x"},
        {"ctl1.zz", 0, ExprErrUnknownIdent, 5, "zz"},
        {"2 * foo(1)", 0, ExprErrUnknownFunc, 4, "foo"},
        {"sin(1, 2)", 0, ExprErrArgCount, 7, "2"},
        {"a1 + \xE0\xE1", 0, ExprErrForeignChars, 5, "\xE0\xE1"},
        {"f2s(\"abc", 1, ExprErrStringNotClosed, 4, ""},
        {"\"abc\"", 0, ExprErrSyntax, 0, ""},
        {"f2s(\"" + std::string(250, 'x') + "\")", 1, ExprOk, 0, ""},
    };
    auto info = Device();
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.text + "]");
        const auto r = info->CheckExpression(c.text, c.strings);
        EXPECT_EQ(r.Type, c.type);
        EXPECT_EQ(r.Position, c.position);
        EXPECT_EQ(r.Token, c.token);
        // None of these cases has a second or third operand to report, so those fields must stay
        // empty.
        EXPECT_EQ(r.Position2, 0);
        EXPECT_TRUE(r.Token2.empty());
        EXPECT_TRUE(r.Token3.empty());
    }
}

TEST(ExprCheck, OverlongStringConstant) {
    auto info = Device();
    // One character over the limit of 255; position 4 is the opening quote, shown to the user as
    // 5.
    const auto r = info->CheckExpression("f2s(\"" + std::string(256, 'x') + "\")", 1);
    EXPECT_EQ(r.Type, ExprErrStringTooLong);
    EXPECT_EQ(r.Position, 4);
    // Stops the test here if the token is empty, since the next line reads its first character.
    ASSERT_FALSE(r.Token.empty());
    EXPECT_EQ(r.Token[0], '"');
    EXPECT_EQ(r.GetText(), u"Ошибка в выражении:\nПозиция 5: длина строки превышает лимит (255).");
}

TEST(ExprCheck, PrefixOperandErrorNamesOperatorAndOperand) {
    auto info = Device();
    // The minus stands at 4 and the string at 6; the operator fills the first position and token,
    // its operand the second, quotes included.
    const auto r = info->CheckExpression("1 + - \"abc\"", 1);
    EXPECT_EQ(r.Type, ExprErrPrefixOperand);
    EXPECT_EQ(r.Position, 4);
    EXPECT_EQ(r.Token, "-");
    EXPECT_EQ(r.Position2, 6);
    EXPECT_EQ(r.Token2, "\"abc\"");
    EXPECT_EQ(r.Position3, 0);
    EXPECT_TRUE(r.Token3.empty());
    EXPECT_EQ(r.GetText(), u"Ошибка в выражении:\nПозиция 5: оператор '-': аргумент ('\"abc\"', "
                           u"позиция 7) должен быть 'число' или 'переменная'.");
}

TEST(ExprCheck, CapacityLimitsTheCode) {
    // No room at all: any text is too long, the empty one is still empty.
    auto none = Device(0);
    EXPECT_EQ(none->CheckExpression("1", 0).Type, ExprErrSyntax);
    EXPECT_EQ(none->CheckExpression("", 0).Type, ExprErrEmpty);

    auto info = Device();
    // Capacity counts parts, not characters: a1 + a2 has two operands and one operator, exactly 3,
    // and adding + d1 would need 5.
    EXPECT_EQ(info->CheckExpressionCore("a1 + a2", 3, 0).Type, ExprOk);
    EXPECT_EQ(info->CheckExpressionCore("a1 + a2 + d1", 3, 0).Type, ExprErrSyntax);
    // A negative capacity acts as no room at all and does not wrap into a large one.
    EXPECT_EQ(info->CheckExpressionCore("a1", -5, 0).Type, ExprErrSyntax);
}

TEST(ExprCheck, MessagesByType) {
    using R = TRegInfo::TRegExprCheckResult;
    struct Case {
        R result;
        std::u16string text;
    };
    const std::u16string head = u"Ошибка в выражении:\n";
    // Each result is a type, then position and token three times over. Types 2, 3 and 8 leave the
    // position out of their text. Type 0 keeps the heading, while 15 and -1, outside the known
    // types, drop it. Token bytes are read as Windows-1251, so E0 B0 shows as а°.
    const std::vector<Case> cases = {
        {R{0, 0, "", 0, "", 0, ""}, head + u"?"},
        {R{1, 4, "", 0, "", 0, ""}, head + u"Позиция 5: синтаксическая ошибка в выражении."},
        {R{2, 0, "(", 0, "", 0, ""}, head + u"Некорректная расстановка скобок в выражении."},
        {R{3, 0, "", 0, "", 0, ""}, head + u"Деление на ноль."},
        {R{4, 3, "x", 0, "", 0, ""}, head + u"Позиция 4: неизвестный идентификатор \"x\"."},
        {R{5, 0, "foo", 0, "", 0, ""}, head + u"Позиция 1: неизвестная функция \"foo\"."},
        {R{6, 7, "2", 0, "", 0, ""}, head + u"Позиция 8: некорректное число аргументов функции."},
        {R{7, 2, "", 0, "", 0, ""}, head + u"Позиция 3: не заданы аргументы функции."},
        {R{8, 0, "", 0, "", 0, ""}, head + u"Не задано выражение"},
        {R{9, 5, "\xE0\xB0", 0, "", 0, ""},
         head + u"Позиция 6: недопустимые символы (\"а°\").\r\nВ выражении допускаются символы "
                u"только английского алфавита"},
        {R{10, 4, "", 0, "", 0, ""}, head + u"Позиция 5: отсутствует закрывающая строку \"."},
        {R{11, 0, "!", 1, "\"s\"", 0, ""},
         head + u"Позиция 1: оператор '!': аргумент ('\"s\"', позиция 2) должен быть 'число' "
                u"или 'переменная'."},
        {R{12, 3, "+", 0, "a", 5, "\"s\""},
         head + u"Позиция 4: оператор '+': оба аргумента ('a', позиция 1) и ('\"s\"', позиция "
                u"6) должны быть 'число' или 'переменная'."},
        {R{13, 3, "<", 0, "a", 5, "\"s\""},
         head + u"Позиция 4: оператор '<': оба аргумента ('a', позиция 1) и ('\"s\"', позиция "
                u"6) должны быть одного типа: 'число/переменная' или 'строка'."},
        {R{14, 4, "\"xx\"", 0, "", 0, ""}, head + u"Позиция 5: длина строки превышает лимит (255)."},
        {R{15, 0, "", 0, "", 0, ""}, u"ERROR 15"},
        {R{-1, 0, "", 0, "", 0, ""}, u"ERROR -1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result.Type);
        EXPECT_EQ(c.result.GetText(), c.text);
    }
}

TEST(ExprCheck, EndOfTextErrorShowsOneBeyond) {
    auto info = Device();
    const auto r = info->CheckExpression("1 + ", 0);
    EXPECT_EQ(r.GetText(), u"Ошибка в выражении:\nПозиция 5: синтаксическая ошибка в выражении.");
}

TEST(ExprCheck, VariableLookup) {
    auto info = Device();
    struct Case {
        const char* name;
        const char* member;
        int answer;
    };
    // Answer 0 means found, 1 an unknown name, 2 a known name without that member. Case matters,
    // so A1 is not a1, and ctl3 fails on its name before the member counts, as the device has two
    // regulators.
    const std::vector<Case> cases = {
        {"a1", nullptr, 0}, {"a1", "x", 2},   {"ctl1", nullptr, 0}, {"ctl1", "meo", 0},
        {"ctl1", "q", 2},   {"ctl3", "m", 1}, {"a", nullptr, 0},    {"A1", nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "." + (c.member ? c.member : ""));
        // 0xEE is a marker: a failed lookup must leave op untouched, and a successful one must
        // overwrite it.
        TExprOperation op = 0xEE;
        _TOperation operand = 0;
        const std::string member = c.member ? c.member : "";
        const int answer = TRegInfo::LookupExprVariable(
            info.get(), c.name, int(std::string(c.name).size()), c.member, int(member.size()), &op,
            &operand);
        EXPECT_EQ(answer, c.answer);
        if (answer == 0) {
            EXPECT_EQ(op, 21);
            EXPECT_EQ(operand, 0xFFC00000u);
        } else {
            EXPECT_EQ(op, 0xEE);
        }
    }
    // A name is matched as a whole, not as a prefix.
    EXPECT_EQ(TRegInfo::LookupExprVariable(info.get(), "a12", 2, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(TRegInfo::LookupExprVariable(info.get(), "a", 1, nullptr, 0, nullptr, nullptr), 0);
    // ctl begins ctl1 and ctl2 but is no entry itself, unlike a. Null outputs are accepted in
    // these calls.
    EXPECT_EQ(TRegInfo::LookupExprVariable(info.get(), "ctl", 3, nullptr, 0, nullptr, nullptr), 1);
}

TEST(ExprCheck, FunctionLookupAppliesTheLevel) {
    auto info = Device();
    const expr_function_info* sin = TRegInfo::LookupExprFunction(info.get(), "sin", 3, 0);
    ASSERT_NE(sin, nullptr);
    EXPECT_STREQ(sin->name, "sin");
    EXPECT_EQ(sin->kind, 1);
    // The last argument is the level: fse is hidden at 0 and found at 1, while sin is there at 0.
    EXPECT_EQ(TRegInfo::LookupExprFunction(info.get(), "fse", 3, 0), nullptr);
    const expr_function_info* fse = TRegInfo::LookupExprFunction(info.get(), "fse", 3, 1);
    ASSERT_NE(fse, nullptr);
    EXPECT_EQ(fse->kind, 5);
    EXPECT_EQ(fse->min_args, 3);
    EXPECT_EQ(TRegInfo::LookupExprFunction(info.get(), "si", 2, 1), nullptr);
}

TEST(ExprCheck, AddingKeepsTheFirstEntry) {
    TRegInfo info;
    info.AddExprVariable({"x", {"m"}});
    // If this second x replaced the first, the member m would be lost.
    info.AddExprVariable({"x", {}});
    ASSERT_EQ(info.ExprVariables().size(), 1u);
    EXPECT_EQ(info.ExprVariables().begin()->Members.count("m"), 1u);

    {
        // The caller's string is overwritten and then destroyed before the table is read, so the
        // entry needs a name in storage of its own.
        std::string transient = "f";
        info.AddExprFunction({transient.c_str(), 1, 1, 1, 0, 0});
        transient = "zzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz";
    }
    info.AddExprFunction({"f", 3, 2, 10, 0, 0});
    ASSERT_EQ(info.ExprFunctions().size(), 1u);
    EXPECT_EQ(info.ExprFunctions().at("f").max_args, 1);

    EXPECT_STREQ(info.ExprFunctions().at("f").name, "f");

    // No builder has set a limit here, so the test makes room itself. x.m passes only if the first
    // x was kept, and two arguments fail only if the first f, with its maximum of 1, was.
    info.MaxExpressionLength = 20;
    EXPECT_EQ(info.CheckExpression("f(x.m)", 0).Type, ExprOk);
    EXPECT_EQ(info.CheckExpression("f(x, x)", 0).Type, ExprErrArgCount);
}

TEST(ExprCheck, SymbolsAreCopiedAndCleared) {
    auto copy = std::make_unique<TRegInfo>();
    {
        auto source = Device();
        copy->Assign(*source);
    }  // the source's keys are gone; the copy must not point at them
    EXPECT_EQ(copy->CheckExpression("ctl1.sp + sin(a1)", 0).Type, ExprOk);
    EXPECT_STREQ(copy->ExprFunctions().at("sin").name, "sin");
    copy->Clear();
    EXPECT_TRUE(copy->ExprVariables().empty());
    EXPECT_TRUE(copy->ExprFunctions().empty());
}

TEST(ExprCheck, DecodeOperand) {
    auto info = DeviceBuilder(RegVersion(2, 1, 160, 6)).AI(2).AO(1, 1).DI(4).DO(2).Blocks(0, 0, 0, 0, 3)
                    .Make();
    struct Case {
        TRegChannelRef in, out;
    };
    // An index past the end falls to 0 of the same kind: with four DI, 3 stays and 4 becomes 0. A
    // kind the device has none of, like ckTTL here, or an unknown one, like 9, becomes ckNone with
    // index 0.
    const std::vector<Case> cases = {
        {{ckNone, 5}, {ckNone, 5}},  // no channel passes as it is
        {{ckDI, 7}, {ckDI, 0}},      {{ckDI, 3}, {ckDI, 3}},   {{ckDI, 4}, {ckDI, 0}},
        {{ckTTL, 0}, {ckNone, 0}},   {{ckAI, 1}, {ckAI, 1}},   {{ckAI, 2}, {ckAI, 0}},
        {{ckAO, 1}, {ckAO, 1}},      {{ckAO, 2}, {ckAO, 0}},   {{ckDO, 1}, {ckDO, 1}},
        {{ckCtl, 2}, {ckCtl, 2}},    {{ckCtl, 3}, {ckCtl, 0}}, {{9, 1}, {ckNone, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.in.Kind) + ":" + std::to_string(c.in.Index));
        const TRegChannelRef got = info->DecodeOperand(c.in);
        EXPECT_EQ(got.Kind, c.out.Kind);
        EXPECT_EQ(got.Index, c.out.Index);
    }
}
