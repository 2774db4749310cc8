// The expression parser from the conditional operator down: constants are
// folded as they are read, everything else is compiled into the staging
// buffer through the code generator. Constant expressions (directive
// conditions, pragma values) are compiled the same way and their code
// thrown away; a result that is not a constant is error 8.

#include <array>
#include <optional>
#include <utility>

#include "script/Expression.h"
#include "script/Lexer.h"
#include "script/Messages.h"
#include "script/Preprocessor.h"
#include "script/PreprocessorDetail.h"
#include "script/State.h"
#include "script/Staging.h"
#include "script/States.h"
#include "script/ExpressionParser.h"

namespace ksc::detail {

// Turns script expressions into either a folded constant or staged code that leaves its value in
// PRI. The parse functions build an ExpressionParser, whose levels recurse from assignment down to
// the prefix operators here and pass operand_value results back up. The Kind of a result tells the
// level above whether it is a constant, an lvalue still to be loaded, an array or a value already
// in PRI. Binary operators fold through fold_binary, prefix operators fold in place. The levels
// share one pushed-back token, so a level that reads a token it cannot use must give it back
// before it returns.
operand_value ExpressionParser::Unary() {
    const int t = Next();
    switch (t) {
        case '!': {
            operand_value o = Unary();
            // The user-defined operator is looked up before folding, so a constant whose tag has
            // its own "!" is passed to that operator instead of becoming 0 or 1.
            if (symbol_record* f = UnaryOperator("!", o)) return Expression(f->Tag);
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
            if (symbol_record* f = UnaryOperator("-", o)) return Expression(f->Tag);
            if (o.Kind != KIND_CONSTANT) {
                Value(o);
                negate();
                return Expression(o.Tag);
            }
            const LexerState& lx = state().Lexer;
            // Both conditions matter: a rational tag with a non-zero number of decimals is negated
            // as an integer, and so is an untagged constant.
            const bool floating = lx.RationalSet && lx.RationalDecimals == 0 && o.Tag == lx.RationalTag && o.Tag != 0;
            if (floating) {
                // A floating-point cell: only the sign bit changes.
                o.Constant ^= state().Options.CellSize == 8 ? std::int64_t(1ull << 63) : std::int64_t{1} << 31;
            } else {
                // Subtracting as unsigned keeps the most negative value defined: it wraps back to
                // itself, where a signed negation would overflow.
                o.Constant = static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(o.Constant));
            }
            return o;
        }
        case TOKEN_INCREMENT:
        case TOKEN_DECREMENT: return Increment(Unary(), t == TOKEN_INCREMENT, true);
        case TOKEN_STATE: {
            // Whether the automaton is in that state now.
            const NameValueItem* automaton = nullptr;
            const NameValueItem* st = parse_state_name(automaton);
            FConstant = false;
            // The automaton's Value is the address of its current state and the state's Value is
            // the number compared with it. Without a named automaton, address 0 is read.
            load_global(automaton != nullptr ? automaton->Value : 0, REG_PRI);
            load_constant(st != nullptr ? st->Value : 0, REG_ALT);
            operator_code(OP_EQ);
            return Expression(BoolTag());
        }
        case TOKEN_DEFINED: return Defined();
        case TOKEN_SIZEOF: return Sizeof();
        case TOKEN_TAGOF: return Tagof();
        case TOKEN_LABEL: {
            // The tag is taken before the operand is parsed, because parsing replaces the current
            // token. Only the unary operand gets it: in "Tag:a + b" it covers a, not the sum.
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

// Consumes the opening parentheses and the token after them. The caller must expect as many
// closing ones once it has read whatever may follow the name. The token's text is stored even when
// it is no identifier, for use in the error message.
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
        // An undefined name is recorded with its line as well as giving 0.
        if (!result) state().Lists.UndefinedNames.Add(name, state().CurrentLine);
    }
    while (parentheses-- > 0) Expect(')');
    return Value(result ? 1 : 0, BoolTag());
}

// Works from the symbol alone and emits no code to load it. A plain variable counts as 1, and so
// does a name that was reported as an error, so parsing goes on with a usable constant.
operand_value ExpressionParser::Sizeof() {
    int parentheses = 0;
    std::string name;
    std::int64_t size = 1;
    if (!ParenthesisedName(parentheses, name)) {
        report_message(20, name);
    } else {
        // Locals are searched first, so a local hides a global of the same name.
        symbol_record* s = find_local(name);
        if (s == nullptr) s = find_global(name, 1);
        if (s == nullptr) {
            report_message(17, name);
        } else if (s->Kind == KIND_CONSTANT) {
            report_message(39, name);
        } else if (s->Kind == KIND_FUNCTION || s->Kind == KIND_FUNCTION_REF) {
            report_message(72, name);
        } else if (s->Kind == KIND_ARRAY || s->Kind == KIND_REFARRAY) {
            // Each empty "[]" selects the next dimension, a field reference
            // a field of it.
            const symbol_record* d = s;
            bool field = false;
            for (int t = Next();; t = Next()) {
                if (t == TOKEN_FIELD_REF && d != nullptr) {
                    const NameValueItem* f = find_field(*d, current_token().Text);
                    size = f != nullptr ? field_cells(*d, *f) : 1;
                    field = true;
                    break;
                }
                if (t != '[') {
                    Back();
                    break;
                }
                Expect(']');
                // Too many "[]" leave d null. The loop still consumes the remaining pairs, with
                // error 28 for each, and the size falls back to 1.
                const symbol_record* sub = d ? next_dimension(*d) : nullptr;
                if (sub == nullptr) report_message(28, name);
                d = sub;
            }
            // For an array declared [4][3], no brackets leave d at the symbol and give 4, while
            // one "[]" moves d to the next dimension and gives 3.
            if (!field) size = d ? d->Dimension : 1;
            // A directive may ask for an open size on purpose.
            if (size == 0 && !state().Lexer.InDirective) report_message(224, name);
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
    // The first branch of "?:" switches tag labels off so that its ":" is not swallowed. Inside
    // parentheses a label is wanted again, so the flag is raised for these tokens and then put
    // back as it was.
    lx.TagLabelsAllowed = true;
    while (t == '(') {
        ++parentheses;
        t = Next();
    }
    lx.TagLabelsAllowed = labels;
    const std::string name = current_token().Text;
    std::int64_t id = 0;
    if (t == TOKEN_LABEL) {
        // The tag is only looked up, not added: an unknown one leaves id at 0.
        if (const NameValueItem* tag = find_tag(name)) id = tag->Value & TagIdMask;
    } else if (t == TOKEN_IDENTIFIER) {
        const symbol_record* s = find_local(name);
        if (s == nullptr) s = find_global(name, 1);
        if (s == nullptr) report_message(17, name);
        else id = s->Tag & TagIdMask;
    } else {
        report_message(20, name);
    }
    if (id != 0) mark_tag_used(id);
    while (parentheses-- > 0) Expect(')');
    // Bit 31 marks a real tag, so id 5 gives 0x80000005, while no tag stays a plain 0. The result
    // itself is untagged.
    return Value(id != 0 ? (id | std::int64_t{0x80000000}) : 0, 0);
}

}  // namespace ksc::detail

namespace ksc {

using detail::BoolTag;
using detail::ExpressionParser;

std::int64_t floored_divide(std::int64_t a, std::int64_t b, bool remainder) {
    // The one quotient that overflows wraps, as every other operation does.
    if (b == -1) return remainder ? 0 : static_cast<std::int64_t>(0 - static_cast<std::uint64_t>(a));
    std::int64_t q = a / b;
    std::int64_t r = a % b;
    // C++ division truncates towards zero, so an inexact quotient with operands of opposite sign
    // is one too high. For -7 / 2, q is -3 and r is -1, corrected to -4 and 1; for -7 / -2 the
    // signs of r and b agree, and 3 and -1 stand.
    if (r != 0 && ((r < 0) != (b < 0))) {
        --q;
        r += b;
    }
    return remainder ? r : q;
}

std::int64_t fold_binary(operator_routine op, std::int64_t a, std::int64_t b, std::uint8_t& relation) {
    const auto ua = static_cast<std::uint64_t>(a);
    const auto ub = static_cast<std::uint64_t>(b);
    // Shifting a 64-bit value by a negative count or by 64 and more is undefined in C++. Such
    // counts act as if every bit had been shifted out: 0, or -1 for the arithmetic right shift of
    // a negative value.
    const bool shiftOut = b < 0 || b >= 64;
    switch (op) {
        case OP_OR: return a | b;
        case OP_XOR: return a ^ b;
        case OP_AND: return a & b;
        case OP_EQ: return a == b ? 1 : 0;
        case OP_NEQ: return a != b ? 1 : 0;
        // The caller starts relation at 1 and passes the same variable along the chain. In 1 < 5
        // <= 3 the first step keeps 1 and returns 5, and the second finds 5 <= 3 false and clears
        // it.
        case OP_LESS: relation = relation && a < b; return b;
        case OP_LEQ: relation = relation && a <= b; return b;
        case OP_GRTR: relation = relation && a > b; return b;
        case OP_GEQ: relation = relation && a >= b; return b;
        case OP_SSHR: return shiftOut ? (a < 0 ? -1 : 0) : a >> b;
        case OP_SHR: return shiftOut ? 0 : static_cast<std::int64_t>(ua >> b);
        case OP_SHL: return shiftOut ? 0 : static_cast<std::int64_t>(ua << b);
        // Sums, differences and products are formed unsigned, since signed overflow would be
        // undefined.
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
    // A constant is not loaded into PRI here; a caller that needs it there must do so after
    // checking the kind returned.
    value = result.Kind == KIND_CONSTANT ? result.Constant : 0;
    // Lvalue kinds do not reach the caller: the value is loaded and the kind becomes
    // KIND_EXPRESSION, while symbol still names where it came from.
    if (result.Kind == KIND_VARIABLE || result.Kind == KIND_REFERENCE || result.Kind == KIND_ARRAYCELL ||
        result.Kind == KIND_ARRAYCHAR) {
        load_value(result);
        return KIND_EXPRESSION;
    }
    if (result.Kind == KIND_ARRAY || result.Kind == KIND_REFARRAY) {
        // An array already marked Loaded has its address in PRI. One without a symbol carries the
        // address in Constant.
        if (!result.Loaded && result.Symbol != nullptr) load_address(*result.Symbol, REG_PRI, result.Symbol->Kind);
        else if (!result.Loaded) load_constant(result.Constant, REG_PRI);
    }
    parser.ReleaseHeap();
    return result.Kind;
}

int parse_expression_list(bool needsEffect, bool allowArrays, bool elseBranch) {
    int kind = KIND_EXPRESSION;
    do {
        // Each item gets a fresh parser, so a side effect in one does not silence the warning for
        // the next, and each may start with a bare call.
        ExpressionParser parser;
        if (needsEffect) parser.AllowBareCall();
        operand_value o = parser.Parse();
        if (o.Kind == KIND_VARIABLE || o.Kind == KIND_REFERENCE || o.Kind == KIND_ARRAYCELL || o.Kind == KIND_ARRAYCHAR) {
            load_value(o);
            o.Kind = KIND_EXPRESSION;
        }
        if (needsEffect && !parser.SideEffect()) {
            report_message(elseBranch ? with_hint(215, 3) : 215, "if");
        }
        if (!allowArrays && (o.Kind == KIND_ARRAY || o.Kind == KIND_REFARRAY)) report_message(33, "-unknown-");
        parser.ReleaseHeap();
        kind = o.Kind;
    } while (accept_token(',') == 1);
    return kind;
}

bool parse_test(int label, bool parentheses, bool jumpWhenTrue) {
    if (parentheses) require_token('(');
    // The last expression of the list decides, through its own parser.
    std::optional<ExpressionParser> parser;
    // Each emplace destroys the parser before it. The one that produced o has to live until the
    // test is compiled, because an operand can point at indexes stored in its parser and
    // InvertedTest runs on it.
    parser.emplace(true);
    operand_value o = parser->Parse();
    parser->ReleaseHeap();
    while (accept_token(',') == 1) {
        parser.emplace(true);
        o = parser->Parse();
        parser->ReleaseHeap();
    }
    if (o.Kind == KIND_ARRAY || o.Kind == KIND_REFARRAY) {
        report_message(33, o.Symbol ? o.Symbol->Name : std::string("-unknown-"));
    } else if (o.Kind == KIND_CONSTANT) {
        report_message(o.Constant != 0 ? 206 : 205);
        // With jumpWhenTrue false, a constant 1 emits nothing and falls through, while a constant
        // 0 becomes an unconditional jump.
        if ((o.Constant != 0) == jumpWhenTrue) jump(label);
    } else {
        const bool inverted = parser->InvertedTest(o);
        if (!inverted && o.Kind != KIND_EXPRESSION) load_value(o);
        // After a user-defined "!" PRI holds the negated outcome, so the jump is reversed: with
        // jumpWhenTrue false and inverted true, jump_not_zero leaves exactly when the original
        // value was false.
        if (jumpWhenTrue != inverted) jump_not_zero(label);
        else jump_zero(label);
    }
    if (parentheses) require_token(')');
    return o.Kind == KIND_CONSTANT && o.Constant != 0;
}

int parse_constant_expression(std::int64_t& value, std::uint32_t& tag, symbol_record** symbol) {
    ExpressionParser parser;
    const operand_value result = parser.Parse();
    if (symbol != nullptr) *symbol = nullptr;
    // The parser's flag is asked rather than the result's Kind, because an unknown operand also
    // comes back as a constant 0 and only the flag tells the two apart.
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

// The rest of the line is checked even when the expression was not constant; value is then 0 and
// the result false.
bool directive_constant_expression(std::int64_t& value) {
    std::uint32_t tag = 0;
    const bool constant = parse_constant_expression(value, tag, nullptr) != 0;
    LexerState& lx = state().Lexer;
    // The parser stops by pushing back the first token it cannot use. Code 0 is the end of the
    // line, anything else is surplus text and error 38. The flag is cleared either way, so that
    // token is not delivered again to the next reader.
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
