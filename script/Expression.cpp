// The expression parser from the conditional operator down: constants are
// folded as they are read, everything else is compiled into the staging
// buffer through the code generator. Constant expressions (directive
// conditions, pragma values) are compiled the same way and their code
// thrown away; a result that is not a constant is error 8.

#include <array>
#include <utility>

#include "script/Expression.h"
#include "script/Lexer.h"
#include "script/Messages.h"
#include "script/Preprocessor.h"
#include "script/PreprocessorDetail.h"
#include "script/State.h"
#include "script/Staging.h"
#include "script/States.h"

namespace ksc {

namespace {

std::uint32_t BoolTag() {
    const NameValueItem* t = find_tag("bool");
    return t ? static_cast<std::uint32_t>(t->Value) : 0;
}

class ExpressionParser {
public:
    explicit ExpressionParser(bool inTest = false) : FInTest(inTest) {}
    operand_value Parse() {
        operand_value o = Assignment();
        if (o.Kind != KIND_CONSTANT) FConstant = false;
        return o;
    }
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

    operand_value Expression(std::uint32_t tag) {
        operand_value o;
        o.Kind = KIND_EXPRESSION;
        o.Tag = tag;
        return o;
    }

    // A place in the staged code to return to when what followed folded.
    struct Mark {
        std::size_t Index = 0;
        std::int64_t Code = 0;
        bool Staged = false;
    };
    Mark Here() {
        Mark m;
        m.Staged = stage_get(m.Index, m.Code);
        return m;
    }
    void Drop(const Mark& m) {
        if (m.Staged) stage_set(m.Index, m.Code);
    }

    static bool IsArray(const operand_value& o) {
        return o.Kind == KIND_ARRAY || o.Kind == KIND_REFARRAY || o.Kind == KIND_FUNCTION || o.Kind == KIND_FUNCTION_REF;
    }
    // An array (or a function name) cannot be a value: error 33, once.
    bool Invalid(const operand_value& o) {
        if (!IsArray(o)) return false;
        report_message(33, o.Symbol ? o.Symbol->Name : std::string("-unknown-"));
        return true;
    }
    // Brings an lvalue's value into PRI.
    void Rvalue(operand_value& o) {
        if (o.Kind == KIND_VARIABLE || o.Kind == KIND_REFERENCE || o.Kind == KIND_ARRAYCELL || o.Kind == KIND_ARRAYCHAR) {
            load_value(o);
            o.Kind = KIND_EXPRESSION;
        }
    }
    // Any operand's value into PRI.
    void Value(operand_value& o) {
        if (Invalid(o)) o = Value(0, 0);
        if (o.Kind == KIND_CONSTANT) load_constant(o.Constant, REG_PRI);
        else Rvalue(o);
    }

    void CheckTags(const operand_value& a, const operand_value& b) {
        if ((a.Tag & TagIdMask) != (b.Tag & TagIdMask)) report_message(213);
    }

    static operator_routine CompoundAt(int token) {
        static constexpr operator_routine Routines[] = {OP_MUL, OP_DIV, OP_MOD, OP_ADD,  OP_SUB, OP_SHL,
                                                        OP_SHR, OP_SSHR, OP_AND, OP_XOR, OP_OR};
        const int i = token - TOKEN_FIRST;
        return i >= 0 && i <= 10 ? Routines[i] : OP_COUNT;
    }

    // Plain and compound assignment to a variable; the value stays in PRI.
    operand_value Assignment() {
        operand_value target = Conditional();
        const int t = Next();
        const operator_routine op = CompoundAt(t);
        if (t != '=' && op == OP_COUNT) {
            Back();
            return target;
        }
        if (t == '=' && FInTest) report_message(211);
        const bool lvalue = (target.Kind == KIND_VARIABLE || target.Kind == KIND_REFERENCE) && target.Symbol != nullptr &&
                            !(target.Symbol->Usage & USAGE_CONST);
        if (!lvalue) report_message(IsArray(target) && op != OP_COUNT ? 23 : 22);
        operand_value result;
        if (op == OP_COUNT) {
            operand_value source = Assignment();
            if (lvalue && source.Symbol == target.Symbol && (source.Kind == KIND_VARIABLE || source.Kind == KIND_REFERENCE)) {
                report_message(226, target.Symbol->Name);
            }
            Value(source);
            result = source;
            if ((target.Tag & TagIdMask) != (source.Tag & TagIdMask) && !tags_match(target.Tag, source.Tag, true)) {
                report_message(213);
            }
        } else {
            operand_value old = target;
            if (!lvalue) old = Value(0, 0);
            result = Combine(op, old, [this] { return Assignment(); });
            Value(result);
        }
        if (lvalue) store_value(target);
        FConstant = false;
        return Expression(target.Tag);
    }

    operand_value Conditional() {
        operand_value c = Logical(TOKEN_FIRST + 11, &ExpressionParser::And);  // "||"
        if (!Accept('?')) return c;
        if (c.Kind == KIND_CONSTANT) report_message(c.Constant != 0 ? 206 : 205);
        const Mark mark = Here();
        const int otherwise = make_label();
        const int end = make_label();
        const bool chooseYes = c.Constant != 0;
        const bool constant = c.Kind == KIND_CONSTANT;
        Value(c);
        jump_zero(otherwise);
        LexerState& lx = state().Lexer;
        const bool labels = lx.TagLabelsAllowed;
        lx.TagLabelsAllowed = false;  // the name before ":" is no tag label
        operand_value yes = Conditional();
        lx.TagLabelsAllowed = labels;
        const operand_value yesValue = yes;
        Value(yes);
        jump(end);
        Expect(':');
        emit_label(otherwise);
        operand_value no = Conditional();
        const operand_value noValue = no;
        Value(no);
        emit_label(end);
        CheckTags(yesValue, noValue);
        if (constant && yesValue.Kind == KIND_CONSTANT && noValue.Kind == KIND_CONSTANT) {
            Drop(mark);
            return chooseYes ? yesValue : noValue;
        }
        return Expression(yesValue.Tag);
    }

    operand_value And() { return Logical(TOKEN_FIRST + 12, &ExpressionParser::Equality); }  // "&&"

    operand_value Logical(int token, operand_value (ExpressionParser::*operand)()) {
        operand_value left = (this->*operand)();
        if (!Accept(token)) return left;
        const bool isOr = token == TOKEN_FIRST + 11;
        Mark mark = Here();
        const int decided = make_label();
        const int end = make_label();
        bool constant = left.Kind == KIND_CONSTANT;
        bool result = left.Constant != 0;
        operand_value o = left;
        do {
            Value(o);
            if (isOr) jump_not_zero(decided);
            else jump_zero(decided);
            o = (this->*operand)();
            constant = constant && o.Kind == KIND_CONSTANT;
            result = isOr ? (result || o.Constant != 0) : (result && o.Constant != 0);
        } while (Accept(token));
        Value(o);
        if (isOr) jump_not_zero(decided);
        else jump_zero(decided);
        if (constant) {
            Drop(mark);
            return Value(result ? 1 : 0, BoolTag());
        }
        load_constant(isOr ? 0 : 1, REG_PRI);
        jump(end);
        emit_label(decided);
        load_constant(isOr ? 1 : 0, REG_PRI);
        emit_label(end);
        return Expression(BoolTag());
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
            left = Combine(op, left, [this] { return Relation(); });
            left.Tag = BoolTag();
        }
    }

    static operator_routine RelationAt(int token) {
        if (token == TOKEN_FIRST + 15) return OP_LEQ;
        if (token == TOKEN_FIRST + 16) return OP_GEQ;
        if (token == '<') return OP_LESS;
        if (token == '>') return OP_GRTR;
        return OP_COUNT;
    }

    // a < b <= c: each comparison leaves its right operand in ALT for the
    // next one, and the outcomes are and-ed.
    operand_value Relation() {
        operand_value left = Binary(0);
        const Mark mark = Here();
        std::uint8_t relation = 1;
        bool constant = left.Kind == KIND_CONSTANT;
        operand_value middle = left;
        int count = 0;
        for (;; ++count) {
            const operator_routine op = RelationAt(Next());
            if (op == OP_COUNT) {
                Back();
                break;
            }
            if (count == 1 && FBitwise > 0) report_message(212);
            if (count == 0) {
                operand_value right;
                const std::int64_t first = left.Constant;
                left = Combine(op, left, [&] { return right = Binary(0); });
                middle = right;
                constant = constant && right.Kind == KIND_CONSTANT;
                if (constant) fold_binary(op, first, right.Constant, relation);
                continue;
            }
            // The middle operand comes back from ALT; the outcome so far waits on the stack.
            relation_start();
            operand_value inner = Expression(middle.Tag);
            operand_value right;
            inner = Combine(op, inner, [&] { return right = Binary(0); });
            relation_join();
            constant = constant && right.Kind == KIND_CONSTANT;
            if (constant) fold_binary(op, middle.Constant, right.Constant, relation);
            middle = right;
        }
        if (count == 0) return left;
        if (constant) {
            Drop(mark);
            return Value(relation, BoolTag());
        }
        return Expression(BoolTag());
    }

    // Levels "|", "^", "&", shifts, "+ -" and "* / %", loosest first.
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
            left = Combine(op, left, [this, level] { return Binary(level + 1); });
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

    static bool Commutative(operator_routine op) {
        return op == OP_ADD || op == OP_MUL || op == OP_EQ || op == OP_NEQ || op == OP_AND || op == OP_XOR ||
               op == OP_OR;
    }

    // left op right, the right operand read by parseRight. The operator
    // routines take ALT as the left and PRI as the right operand.
    template <class ParseRight>
    operand_value Combine(operator_routine op, operand_value left, ParseRight parseRight) {
        if (Invalid(left)) left = Value(0, 0);
        Rvalue(left);
        const Mark beforePush = Here();
        if (left.Kind != KIND_CONSTANT) push_register(REG_PRI);
        operand_value right = parseRight();
        if (Invalid(right)) right = Value(0, 0);
        CheckTags(left, right);
        if (left.Kind == KIND_CONSTANT && right.Kind == KIND_CONSTANT) {
            std::uint8_t relation = 1;
            return Value(fold_binary(op, left.Constant, right.Constant, relation), left.Tag);
        }
        Rvalue(right);
        if (left.Kind == KIND_CONSTANT) {
            load_constant(left.Constant, REG_ALT);
        } else if (right.Kind == KIND_CONSTANT && Commutative(op) && beforePush.Staged) {
            Drop(beforePush);  // the left value stays in PRI
            load_constant(right.Constant, REG_ALT);
        } else {
            if (right.Kind == KIND_CONSTANT) load_constant(right.Constant, REG_PRI);
            pop_register(REG_ALT);
        }
        operator_code(op);
        return Expression(left.Tag);
    }

    operand_value Unary();
    operand_value Primary();
    operand_value Defined();
    operand_value Sizeof();
    operand_value Tagof();
    // A name in any number of parentheses; the count of them.
    bool ParenthesisedName(int& parentheses, std::string& name);

    bool FConstant = true;
    bool FInTest = false;  // "=" here is probably a mistaken "=="
    int FBitwise = 0;
};

operand_value ExpressionParser::Unary() {
    const int t = Next();
    switch (t) {
        case '!': {
            operand_value o = Unary();
            if (o.Kind == KIND_CONSTANT) return Value(o.Constant == 0 ? 1 : 0, BoolTag());
            Value(o);
            logical_not();
            return Expression(BoolTag());
        }
        case '~': {
            operand_value o = Unary();
            if (o.Kind != KIND_CONSTANT) {
                Value(o);
                invert();
                return Expression(o.Tag);
            }
            o.Constant = ~o.Constant;
            return o;
        }
        case '-': {
            operand_value o = Unary();
            if (o.Kind != KIND_CONSTANT) {
                Value(o);
                negate();
                return Expression(o.Tag);
            }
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

operand_value ExpressionParser::Primary() {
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
        symbol_record* s = find_local(token.Text);
        if (s == nullptr) s = find_global(token.Text, 0);
        if (s != nullptr && s->Kind != KIND_FUNCTION && s->Kind != KIND_LABEL) {
            operand_value o;
            o.Symbol = s;
            o.Kind = s->Kind;
            o.Tag = s->Tag;
            return o;
        }
        if (s != nullptr) return Unknown();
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

bool ExpressionParser::ParenthesisedName(int& parentheses, std::string& name) {
    parentheses = 0;
    int t = Next();
    while (t == '(') {
        ++parentheses;
        t = Next();
    }
    name = current_token().Text;
    return t == TOKEN_IDENTIFIER;
}

operand_value ExpressionParser::Defined() {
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

operand_value ExpressionParser::Sizeof() {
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

operand_value ExpressionParser::Tagof() {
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

int parse_expression(std::int64_t& value, std::uint32_t& tag, symbol_record** symbol) {
    ExpressionParser parser;
    operand_value result = parser.Parse();
    if (symbol != nullptr) *symbol = result.Symbol;
    tag = result.Tag;
    value = result.Kind == KIND_CONSTANT ? result.Constant : 0;
    if (result.Kind == KIND_VARIABLE || result.Kind == KIND_REFERENCE) {
        load_value(result);
        return KIND_EXPRESSION;
    }
    return result.Kind;
}

void parse_test(int label, bool parentheses, bool jumpWhenTrue) {
    if (parentheses) require_token('(');
    ExpressionParser parser(true);
    operand_value o = parser.Parse();
    while (accept_token(',') == 1) o = ExpressionParser(true).Parse();
    if (o.Kind == KIND_ARRAY || o.Kind == KIND_REFARRAY) {
        report_message(33, o.Symbol ? o.Symbol->Name : std::string("-unknown-"));
    } else if (o.Kind == KIND_CONSTANT) {
        report_message(o.Constant != 0 ? 206 : 205);
        if ((o.Constant != 0) == jumpWhenTrue) jump(label);
    } else {
        if (o.Kind != KIND_EXPRESSION) load_value(o);
        if (jumpWhenTrue) jump_not_zero(label);
        else jump_zero(label);
    }
    if (parentheses) require_token(')');
}

int parse_constant_expression(std::int64_t& value, std::uint32_t& tag, symbol_record** symbol) {
    ExpressionParser parser;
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
