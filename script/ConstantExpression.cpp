// Constant expressions: directive conditions, pragma values and the other
// places where only a value known at compile time may stand. The levels
// follow the expression grammar from the conditional operator down; an
// operand that is not a constant makes the whole expression error 8.

#include <array>
#include <utility>

#include "script/Expression.h"
#include "script/Lexer.h"
#include "script/Messages.h"
#include "script/Preprocessor.h"
#include "script/PreprocessorDetail.h"
#include "script/State.h"
#include "script/States.h"

namespace ksc {

namespace {

std::uint32_t BoolTag() {
    const NameValueItem* t = find_tag("bool");
    return t ? static_cast<std::uint32_t>(t->Value) : 0;
}

class ConstantParser {
public:
    operand_value Parse() { return Conditional(); }
    bool Constant() const { return FConstant; }

private:
    // Inside a directive the lexer may not read the next line.
    int Next() {
        LexerState& lx = state().Lexer;
        if (lx.InDirective) {
            if (lx.PushedBack) {
                lx.PushedBack = false;
                return lx.Current.Code;
            }
            return scan_token();
        }
        return read_token();
    }
    void Back() { unread_token(); }
    bool Accept(int code) {
        if (Next() == code) return true;
        Back();
        return false;
    }
    void Expect(int code) {
        if (Accept(code)) return;
        Next();
        const Token& t = current_token();
        report_message(1, token_text(code), t.Code == 0 ? std::string("-end of line-") : t.Text);
        Back();
    }

    operand_value Value(std::int64_t v, std::uint32_t tag) {
        operand_value o;
        o.Kind = KIND_CONSTANT;
        o.Constant = v;
        o.Tag = tag;
        return o;
    }
    // An operand the compiler cannot know: the expression is no constant.
    operand_value Unknown() {
        FConstant = false;
        return Value(0, 0);
    }

    void CheckTags(const operand_value& a, const operand_value& b) {
        if ((a.Tag & TagIdMask) != (b.Tag & TagIdMask)) report_message(213);
    }

    operand_value Conditional() {
        operand_value c = Logical(TOKEN_FIRST + 11, &ConstantParser::And);  // "||"
        if (!Accept('?')) return c;
        report_message(c.Constant != 0 ? 206 : 205);
        LexerState& lx = state().Lexer;
        const bool labels = lx.TagLabelsAllowed;
        lx.TagLabelsAllowed = false;  // the name before ":" is no tag label
        operand_value yes = Conditional();
        lx.TagLabelsAllowed = labels;
        Expect(':');
        operand_value no = Conditional();
        CheckTags(yes, no);
        return c.Constant != 0 ? yes : no;
    }

    operand_value And() { return Logical(TOKEN_FIRST + 12, &ConstantParser::Equality); }  // "&&"

    operand_value Logical(int token, operand_value (ConstantParser::*operand)()) {
        operand_value left = (this->*operand)();
        if (!Accept(token)) return left;
        bool result = left.Constant != 0;
        do {
            const bool right = (this->*operand)().Constant != 0;
            result = token == TOKEN_FIRST + 11 ? (result || right) : (result && right);
        } while (Accept(token));
        return Value(result ? 1 : 0, BoolTag());
    }

    operand_value Equality() {
        operand_value left = Relation();
        for (int count = 0;; ++count) {
            const int t = Next();
            const operator_routine op = t == TOKEN_FIRST + 13 ? OP_EQ : t == TOKEN_FIRST + 14 ? OP_NEQ : OP_COUNT;
            if (op == OP_COUNT) {
                Back();
                return left;
            }
            if (count == 1 && FBitwise > 0) report_message(212);
            const operand_value right = Relation();
            left = Binary(op, left, right);
            left.Tag = BoolTag();
        }
    }

    operand_value Relation() {
        operand_value left = Binary(FirstShiftLevel);
        std::uint8_t relation = 1;
        int count = 0;
        for (;; ++count) {
            const int t = Next();
            operator_routine op = OP_COUNT;
            if (t == TOKEN_FIRST + 15) op = OP_LEQ;
            else if (t == TOKEN_FIRST + 16) op = OP_GEQ;
            else if (t == '<') op = OP_LESS;
            else if (t == '>') op = OP_GRTR;
            if (op == OP_COUNT) {
                Back();
                break;
            }
            if (count == 1 && FBitwise > 0) report_message(212);
            const operand_value right = Binary(FirstShiftLevel);
            CheckTags(left, right);
            left.Constant = fold_binary(op, left.Constant, right.Constant, relation);
        }
        if (count == 0) return left;
        return Value(relation, BoolTag());
    }

    // Levels "|", "^", "&", shifts, "+ -" and "* / %", loosest first.
    static constexpr int FirstShiftLevel = 0;
    operand_value Binary(int level) {
        if (level == 6) return Unary();
        operand_value left = Binary(level + 1);
        for (;;) {
            const operator_routine op = OperatorAt(level, Next());
            if (op == OP_COUNT) {
                Back();
                return left;
            }
            if (op == OP_AND || op == OP_OR) ++FBitwise;
            left = Binary(op, left, Binary(level + 1));
        }
    }

    static operator_routine OperatorAt(int level, int token) {
        switch (level) {
            case 0: return token == '|' ? OP_OR : OP_COUNT;
            case 1: return token == '^' ? OP_XOR : OP_COUNT;
            case 2: return token == '&' ? OP_AND : OP_COUNT;
            case 3:
                return token == TOKEN_FIRST + 17 ? OP_SHL : token == TOKEN_FIRST + 18 ? OP_SHR
                       : token == TOKEN_FIRST + 19 ? OP_SSHR : OP_COUNT;
            case 4: return token == '+' ? OP_ADD : token == '-' ? OP_SUB : OP_COUNT;
            default: return token == '*' ? OP_MUL : token == '/' ? OP_DIV : token == '%' ? OP_MOD : OP_COUNT;
        }
    }

    operand_value Binary(operator_routine op, const operand_value& a, const operand_value& b) {
        CheckTags(a, b);
        std::uint8_t relation = 1;
        return Value(fold_binary(op, a.Constant, b.Constant, relation), a.Tag);
    }

    operand_value Unary();
    operand_value Primary();
    operand_value Defined();
    operand_value Sizeof();
    operand_value Tagof();
    // A name in any number of parentheses; the count of them.
    bool ParenthesisedName(int& parentheses, std::string& name);

    bool FConstant = true;
    int FBitwise = 0;
};

operand_value ConstantParser::Unary() {
    const int t = Next();
    switch (t) {
        case '!': {
            const operand_value o = Unary();
            return Value(o.Constant == 0 ? 1 : 0, BoolTag());
        }
        case '~': {
            operand_value o = Unary();
            o.Constant = ~o.Constant;
            return o;
        }
        case '-': {
            operand_value o = Unary();
            const LexerState& lx = state().Lexer;
            const bool floating = lx.RationalSet && lx.RationalDecimals == 0 && o.Tag == lx.RationalTag && o.Tag != 0;
            if (floating) {
                // A floating-point cell: only the sign bit changes.
                o.Constant ^= state().Options.CellSize == 8 ? std::int64_t(1ull << 63) : std::int64_t{1} << 31;
            } else {
                o.Constant = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(o.Constant));
            }
            return o;
        }
        case TOKEN_FIRST + 20:  // "++"
        case TOKEN_FIRST + 21:  // "--"
            report_message(22);
            Unary();
            return Unknown();
        case TOKEN_DEFINED: return Defined();
        case TOKEN_SIZEOF: return Sizeof();
        case TOKEN_TAGOF: return Tagof();
        case TOKEN_LABEL: {
            const std::uint32_t tag = add_tag(current_token().Text);
            operand_value o = Unary();
            o.Tag = tag;
            return o;
        }
        default:
            Back();
            return Primary();
    }
}

operand_value ConstantParser::Primary() {
    CompilerState& cs = state();
    const int t = Next();
    const Token token = current_token();
    if (t == '(') {
        const bool labels = cs.Lexer.TagLabelsAllowed;
        cs.Lexer.TagLabelsAllowed = true;
        operand_value o = Conditional();
        while (Accept(',')) o = Conditional();
        cs.Lexer.TagLabelsAllowed = labels;
        Expect(')');
        return o;
    }
    if (t == TOKEN_INTEGER) return Value(token.Value, 0);
    if (t == TOKEN_RATIONAL) return Value(token.Value, cs.Lexer.RationalTag);
    if (t == TOKEN_IDENTIFIER) {
        if (symbol_record* c = find_constant(token.Text)) {
            mark_usage(*c, USAGE_READ);
            return Value(c->Value, c->Tag);
        }
        if (find_local(token.Text) != nullptr || find_global(token.Text, 0) != nullptr) return Unknown();
        report_message(17, token.Text);
        return Value(0, 0);
    }
    if (t == TOKEN_UNPACKED_STRING || t == TOKEN_PACKED_STRING || t == '[' || t == '{') {
        return Unknown();
    }
    report_message(29);
    if (t == 0) Back();
    return Value(0, 0);
}

bool ConstantParser::ParenthesisedName(int& parentheses, std::string& name) {
    parentheses = 0;
    int t = Next();
    while (t == '(') {
        ++parentheses;
        t = Next();
    }
    name = current_token().Text;
    return t == TOKEN_IDENTIFIER;
}

operand_value ConstantParser::Defined() {
    int parentheses = 0;
    std::string name;
    bool result = false;
    if (!ParenthesisedName(parentheses, name)) {
        report_message(20, name);
    } else {
        result = name_is_defined(name);
        if (!result) state().Lists.UndefinedNames.Add(name, state().CurrentLine);
    }
    while (parentheses-- > 0) Expect(')');
    return Value(result ? 1 : 0, BoolTag());
}

operand_value ConstantParser::Sizeof() {
    int parentheses = 0;
    std::string name;
    std::int64_t size = 1;
    if (!ParenthesisedName(parentheses, name)) {
        report_message(20, name);
    } else {
        symbol_record* s = find_local(name);
        if (s == nullptr) s = find_global(name, 0);
        if (s == nullptr) {
            report_message(17, name);
        } else if (s->Kind == KIND_CONSTANT) {
            report_message(39, name);
        } else if (s->Kind == KIND_FUNCTION || s->Kind == KIND_FUNCTION_REF) {
            report_message(72, name);
        } else if (s->Kind == KIND_ARRAY || s->Kind == KIND_REFARRAY) {
            // Each empty "[]" selects the next dimension.
            const symbol_record* d = s;
            while (Accept('[')) {
                Expect(']');
                const symbol_record* sub = d ? next_dimension(*d) : nullptr;
                if (sub == nullptr) report_message(28, name);
                d = sub;
            }
            size = d ? d->Dimension : 1;
            mark_usage(*s, USAGE_READ);
        }
    }
    while (parentheses-- > 0) Expect(')');
    return Value(size, 0);
}

operand_value ConstantParser::Tagof() {
    int parentheses = 0;
    int t = Next();
    LexerState& lx = state().Lexer;
    const bool labels = lx.TagLabelsAllowed;
    lx.TagLabelsAllowed = true;
    while (t == '(') {
        ++parentheses;
        t = Next();
    }
    lx.TagLabelsAllowed = labels;
    const std::string name = current_token().Text;
    std::int64_t id = 0;
    if (t == TOKEN_LABEL) {
        if (const NameValueItem* tag = find_tag(name)) id = tag->Value & TagIdMask;
    } else if (t == TOKEN_IDENTIFIER) {
        const symbol_record* s = find_local(name);
        if (s == nullptr) s = find_global(name, 0);
        if (s == nullptr) report_message(17, name);
        else id = s->Tag & TagIdMask;
    } else {
        report_message(20, name);
    }
    if (id != 0) mark_tag_used(id);
    while (parentheses-- > 0) Expect(')');
    return Value(id != 0 ? (id | std::int64_t{0x80000000}) : 0, 0);
}

}  // namespace

std::int64_t floored_divide(std::int64_t a, std::int64_t b, bool remainder) {
    // The one quotient that overflows wraps, as every other operation does.
    if (b == -1) return remainder ? 0 : static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(a));
    std::int64_t q = a / b;
    std::int64_t r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) {
        --q;
        r += b;
    }
    return remainder ? r : q;
}

std::int64_t fold_binary(operator_routine op, std::int64_t a, std::int64_t b, std::uint8_t& relation) {
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    const bool shiftOut = b < 0 || b >= 64;
    switch (op) {
        case OP_OR: return a | b;
        case OP_XOR: return a ^ b;
        case OP_AND: return a & b;
        case OP_EQ: return a == b ? 1 : 0;
        case OP_NEQ: return a != b ? 1 : 0;
        case OP_LESS: relation = relation && a < b; return b;
        case OP_LEQ: relation = relation && a <= b; return b;
        case OP_GRTR: relation = relation && a > b; return b;
        case OP_GEQ: relation = relation && a >= b; return b;
        case OP_SSHR: return shiftOut ? (a < 0 ? -1 : 0) : a >> b;
        case OP_SHR: return shiftOut ? 0 : static_cast<std::int64_t>(ua >> b);
        case OP_SHL: return shiftOut ? 0 : static_cast<std::int64_t>(ua << b);
        case OP_ADD: return static_cast<std::int64_t>(ua + ub);
        case OP_SUB: return static_cast<std::int64_t>(ua - ub);
        case OP_MUL: return static_cast<std::int64_t>(ua * ub);
        case OP_DIV:
        case OP_MOD:
            if (b == 0) {
                report_message(29);
                return 0;
            }
            return floored_divide(a, b, op == OP_MOD);
        default: report_message(29); return 0;
    }
}

int parse_constant_expression(std::int64_t& value, std::uint32_t& tag, symbol_record** symbol) {
    ConstantParser parser;
    const operand_value result = parser.Parse();
    if (symbol != nullptr) *symbol = nullptr;
    if (!parser.Constant()) {
        report_message(8);
        value = 0;
        tag = 0;
        return 0;
    }
    value = result.Constant;
    tag = result.Tag;
    return 1;
}

bool directive_constant_expression(std::int64_t& value) {
    std::uint32_t tag = 0;
    const bool constant = parse_constant_expression(value, tag, nullptr) != 0;
    LexerState& lx = state().Lexer;
    if (lx.PushedBack && lx.Current.Code != 0) {
        lx.PushedBack = false;
        report_message(38);
    } else {
        lx.PushedBack = false;
        expect_line_end();
    }
    return constant;
}

}  // namespace ksc
