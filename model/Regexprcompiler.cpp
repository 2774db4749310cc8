/*
 * Compiles expression text into two parallel slot arrays, operations and operands, laid out so
 * that operands come before the operation that uses them. The parser is recursive descent with one
 * token of lookahead: conditional, binary levels by precedence, prefix, then primary, which goes
 * back to the conditional for brackets and call arguments. Slots are written as soon as a piece is
 * parsed, and constant pieces are folded in place at the tail of the output. Names are resolved
 * through the caller's callbacks during the parse. The text-to-float conversion at the end also
 * serves the number literals.
 */
#include "model/Regexprcompiler.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "base/pdec.h"

namespace {

// Packs the first character into the high byte and the second into the low one, so '<' is 0x3C00
// and "<=" is 0x3C3D. Brackets, comma and dot keep their plain codes below 0x100 and so cannot
// collide with an operator.
constexpr std::uint32_t OpToken(char first, char second = 0) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(first)) << 8) |
           static_cast<unsigned char>(second);
}

constexpr std::uint32_t TokOpen = '(';
constexpr std::uint32_t TokClose = ')';
constexpr std::uint32_t TokComma = ',';
constexpr std::uint32_t TokDot = '.';
constexpr std::uint32_t TokQuestion = OpToken('?');
constexpr std::uint32_t TokColon = OpToken(':');
constexpr std::uint32_t TokPlus = OpToken('+');
constexpr std::uint32_t TokMinus = OpToken('-');
constexpr std::uint32_t TokBang = OpToken('!');

constexpr std::uint32_t KnownOperators[] = {
    OpToken('!'),      OpToken('!', '='), OpToken('%'),      OpToken('&', '&'), OpToken('*'),
    OpToken('+'),      OpToken('-'),      OpToken('/'),      OpToken(':'),      OpToken('<'),
    OpToken('<', '='), OpToken('<', '>'), OpToken('='),      OpToken('>'),      OpToken('>', '='),
    OpToken('?'),      OpToken('^'),      OpToken('|', '|'),
};

// The scanner joins two operator characters without looking at their meaning, and this test then
// rejects pairs that are not listed: "==" becomes 0x3D3D and fails. A new operator has to be added
// here as well as to its level.
bool IsKnownOperator(std::uint32_t code) {
    for (std::uint32_t k : KnownOperators)
        if (k == code) return true;
    return false;
}

// Takes an unsigned char so that bytes from 0x80 up, as in UTF-8 text, compare as large values and
// not as negative ones.
bool IsForeign(unsigned char c) { return c < 0x20 || c > 0x7E; }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
// strchr also finds the terminating zero of its string, so a zero character has to be ruled out
// first.
bool IsOperatorChar(unsigned char c) {
    return c != 0 && std::strchr("!%&*+-/:<=>?^|", c) != nullptr;
}
bool IsSecondOperatorChar(unsigned char c) { return c != 0 && std::strchr("&=>|", c) != nullptr; }

struct BinaryOperator {
    std::uint32_t token;
    TExprOperation operation;
};

// Levels 2 (logical or) to 8 (power); level 9 is the prefix step.
constexpr int FirstBinaryLevel = 2;
constexpr int LastBinaryLevel = 8;
// The row is the level minus FirstBinaryLevel, and a higher level binds tighter. Rows with fewer
// than four operators are padded with zero tokens, which MatchOperator skips.
constexpr BinaryOperator LevelOperators[][4] = {
    /* 2 */ {{OpToken('|', '|'), ExprOpOr}},
    /* 3 */ {{OpToken('&', '&'), ExprOpAnd}},
    /* 4 */ {{OpToken('='), ExprOpEqual}, {OpToken('!', '='), ExprOpNotEqual}},
    /* 5 */
    {{OpToken('<'), ExprOpLess},
     {OpToken('>'), ExprOpGreater},
     {OpToken('<', '='), ExprOpLessEqual},
     {OpToken('>', '='), ExprOpGreaterEqual}},
    /* 6 */ {{OpToken('+'), ExprOpAdd}, {OpToken('-'), ExprOpSub}},
    /* 7 */ {{OpToken('*'), ExprOpMul}, {OpToken('/'), ExprOpDiv}, {OpToken('%'), ExprOpMod}},
    /* 8 */ {{OpToken('^'), ExprOpPower}},
};

float FromBits(std::uint32_t w) { return std::bit_cast<float>(w); }
std::uint32_t ToBits(float f) { return std::bit_cast<std::uint32_t>(f); }
float Truth(bool b) { return b ? 1.0f : 0.0f; }

// Computes one binary operation on constants and returns the result as operand bits. Comparisons
// and logic give 1.0 or 0.0. With a NaN operand the comparisons give 0 except "not equal", and
// since NaN differs from 0 it counts as true in "or" and "and".
std::uint32_t FoldBinary(TExprOperation op, float a, float b) {
    switch (op) {
    case ExprOpAdd: return ToBits(a + b);
    case ExprOpSub: return ToBits(a - b);
    case ExprOpMul: return ToBits(a * b);
    // A zero divisor, of either sign, gives the fixed NaN pattern here and not an infinity.
    case ExprOpDiv: return b == 0.0f ? ExprNaNBits : ToBits(a / b);
    case ExprOpMod: {
        // 64-bit so that the saturated INT32_MIN % -1 cannot trap.
        const std::int64_t x = RoundFloat(a);
        const std::int64_t y = RoundFloat(b);
        if (y == 0) return ExprNaNBits;
        // The C++ remainder takes the sign of the left side, so x = -7 and y = 3 give -1.
        return ToBits(static_cast<float>(x % y));
    }
    case ExprOpPower:
        return ToBits(static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b))));
    case ExprOpLess: return ToBits(Truth(a < b));
    case ExprOpGreater: return ToBits(Truth(a > b));
    case ExprOpLessEqual: return ToBits(Truth(a <= b));
    case ExprOpGreaterEqual: return ToBits(Truth(a >= b));
    case ExprOpEqual: return ToBits(Truth(a == b));
    case ExprOpNotEqual: return ToBits(Truth(a != b));
    case ExprOpOr: return ToBits(Truth(a != 0.0f || b != 0.0f));
    case ExprOpAnd: return ToBits(Truth(a != 0.0f && b != 0.0f));
    default: return ExprNaNBits;
    }
}

// A span of the text plus its code. Zero length marks the end of the text, which Run relies on to
// tell an empty text and leftover input apart from real tokens.
struct Token {
    std::uint32_t code = ExprTokEnd;
    int start = 0;
    int length = 0;
};

// State of one compilation. Every step returns false once an error has
// been recorded, and the callers return at once, so the error unwinds
// straight to the entry without exceptions or allocation.
struct expr_parser {
    const expr_lookup* lookup = nullptr;
    const char* text = nullptr;
    int pos = 0;
    // One past the last character to read. The text need not end in a zero, so reads are checked
    // against this bound.
    int end = 0;
    TExprOperation* operations = nullptr;  // null: count only
    _TOperation* operands = nullptr;
    int out = 0;       // slots written
    int capacity = 0;  // slots still free
    // Non-zero admits string literals; the value is also handed on to the function lookup.
    std::int32_t strings = 0;
    Token tok;
    int depth = 0;
    std::int32_t error = ExprOk;
    int errorStart = 0;
    int errorLength = 0;
    // Extra spans for an error message; -1 means unused. Prefix fills the first two with the
    // operator and its operand.
    expr_span details[3] = {{-1, -1}, {-1, -1}, {-1, -1}};

    unsigned char At(int i) const { return static_cast<unsigned char>(text[i]); }

    bool Fail(std::int32_t code, int start, int length) {
        error = code;
        errorStart = start;
        errorLength = length;
        return false;
    }
    bool Fail(std::int32_t code, const Token& t) { return Fail(code, t.start, t.length); }
    bool FailHere(std::int32_t code) { return Fail(code, tok); }

    void SkipSpaces() {
        while (pos < end && text[pos] == ' ') ++pos;
    }

    // Replaces tok with the next token and leaves pos behind it and any spaces. At the end of the
    // text it succeeds with a zero-length token, so callers have to check for the end themselves.
    bool Next() {
        SkipSpaces();
        tok = Token{ExprTokEnd, pos, 0};
        if (pos >= end) return true;
        const unsigned char c = At(pos);
        if (IsForeign(c)) {
            while (pos < end && IsForeign(At(pos))) ++pos;
            tok.length = pos - tok.start;
            return FailHere(ExprErrForeignChars);
        }
        if (c == '(' || c == ')' || c == ',' || c == '.') {
            tok.code = c;
            ++pos;
        } else if (IsOperatorChar(c)) {
            ++pos;
            unsigned char second = 0;
            // Pairs are taken greedily and only when adjacent: "a<=b" has one operator, "a< =b"
            // has two. A minus is not a second character, so "a=-b" splits into '=' and a prefix
            // minus.
            if (pos < end && IsSecondOperatorChar(At(pos))) second = At(pos++);
            tok.code = OpToken(static_cast<char>(c), static_cast<char>(second));
            tok.length = pos - tok.start;
            if (!IsKnownOperator(tok.code)) return FailHere(ExprErrSyntax);
        } else if (c == '"') {
            if (!strings) return Fail(ExprErrSyntax, tok.start, 0);
            // The closing quote is included in the token, which is why Primary takes 2 off its
            // length.
            if (!ScanString()) return false;
        } else if (IsDigit(c)) {
            if (!ScanNumber()) return false;
        } else if (IsLower(c)) {
            tok.code = ExprTokName;
            while (pos < end && (IsLower(At(pos)) || IsDigit(At(pos)))) ++pos;
        } else {
            ++pos;
            tok.length = 1;
            return FailHere(ExprErrSyntax);
        }
        tok.length = pos - tok.start;
        SkipSpaces();
        return true;
    }

    // A backslash takes the next character into the string whatever it is;
    // the character after an escaped quote skips the control check.
    bool ScanString() {
        tok.code = ExprTokString;
        const int open = pos++;
        for (;;) {
            if (pos >= end) return Fail(ExprErrStringNotClosed, open, 0);
            unsigned char c = At(pos);
            if (c < 0x20) return Fail(ExprErrSyntax, open, 0);
            if (c == '\\') {
                ++pos;
                if (pos >= end) return Fail(ExprErrStringNotClosed, open, 0);
                c = At(pos);
                if (c < 0x20) return Fail(ExprErrSyntax, open, 0);
                if (c == '"') {
                    ++pos;
                    if (pos >= end) return Fail(ExprErrStringNotClosed, open, 0);
                    c = At(pos);
                }
            }
            ++pos;
            if (c == '"') return true;
        }
    }

    // Accepts digits, an optional fraction and an optional exponent with a lower-case 'e'. "5." is
    // a number, but ".5" is not, since scanning starts here only on a digit. An 'e' without digits
    // after it, as in "2e+", is an error and does not start a name. The sign is left to Prefix.
    bool ScanNumber() {
        tok.code = ExprTokNumber;
        while (pos < end && IsDigit(At(pos))) ++pos;
        if (pos < end && At(pos) == '.') {
            ++pos;
            while (pos < end && IsDigit(At(pos))) ++pos;
        }
        if (pos < end && At(pos) == 'e') {
            ++pos;
            if (pos < end && (At(pos) == '+' || At(pos) == '-')) ++pos;
            if (pos >= end || !IsDigit(At(pos)))
                return Fail(ExprErrSyntax, tok.start, pos - tok.start);
            while (pos < end && IsDigit(At(pos))) ++pos;
        }
        return true;
    }

    // Emission: the capacity is counted with or without output; `blame` is
    // the token reported when it runs out.
    bool Reserve(int slots, const Token& blame) {
        if (capacity < slots) return Fail(ExprErrSyntax, blame);
        capacity -= slots;
        return true;
    }
    // Leaves the operand of the slot unwritten. For ExprOpConditional it is filled in later by
    // ConditionalFixUp, once both branches are known.
    bool EmitOperation(TExprOperation op) {
        if (!Reserve(1, tok)) return false;
        if (operations) operations[out++] = op;
        return true;
    }
    bool EmitOperand(TExprOperation op, _TOperation operand, const Token& blame) {
        if (!Reserve(1, blame)) return false;
        if (operations) {
            operations[out] = op;
            operands[out] = operand;
            ++out;
        }
        return true;
    }
    // A string takes two slots: the first has the offset of its content in the text as operand,
    // the second holds the length in the operations array. Code that walks the slots must treat
    // that second entry as data. The characters are not copied and backslashes stay in. The
    // literal "ab" at position 4 gives offset 5 and length 2.
    bool EmitString(int contentStart, int contentLength) {
        if (!Reserve(2, tok)) return false;
        if (operations) {
            operations[out] = ExprOpString;
            operations[out + 1] = static_cast<TExprOperation>(contentLength);
            operands[out] = static_cast<_TOperation>(contentStart);
            out += 2;
        }
        return true;
    }

    // Drops the tail and gives its slots back to the capacity. The capacity must still cover the
    // peak: "1+2" ends as one slot but needs two before it is folded.
    void Truncate(int newOut) {
        capacity += out - newOut;
        out = newOut;
    }
    // Copies the slots from `from` up to but not including `to` in both arrays. Source and target
    // may overlap, hence memmove.
    void MoveSlots(int from, int to, int dest) {
        const auto n = static_cast<std::size_t>(to - from);
        std::memmove(operations + dest, operations + from, n * sizeof(TExprOperation));
        std::memmove(operands + dest, operands + from, n * sizeof(_TOperation));
    }

    // True if everything emitted since start is exactly `slots` number slots. Read only when there
    // is output, since the arrays are null otherwise.
    bool IsSingleConstant(int start, int slots) const {
        if (out - start != slots) return false;
        for (int i = start; i < out; ++i)
            if (operations[i] != ExprOpNumber) return false;
        return true;
    }

    // Called when condition, conditional slot and both branches lie in a row. A constant condition
    // is decided now; any other gets its jump distances. For "1 ? 2 : 3" the slots are 1, cond, 2,
    // 3 with condSlot 1 and elseStart 3, and slot 2 moves to start, leaving one slot.
    void ConditionalFixUp(int start, int condSlot, int elseStart) {
        if (!operations) return;
        const int endSlot = out;
        if (condSlot - start == 1 && operations[start] == ExprOpNumber) {
            const float c = FromBits(operands[start]);
            if (std::isnan(c)) {
                // A NaN condition picks neither branch: the NaN itself stays as the result.
                Truncate(start + 1);
            } else if (c != 0.0f) {
                MoveSlots(condSlot + 1, elseStart, start);
                Truncate(start + (elseStart - condSlot - 1));
            } else {
                MoveSlots(elseStart, endSlot, start);
                Truncate(start + (endSlot - elseStart));
            }
            return;
        }
        // The low half is the distance to the else branch, the high half the distance to the end.
        // With a one-slot variable x, "x ? 2 : 3" has condSlot 1, elseStart 3 and end 4, giving
        // 0x00030002. Distances are relative to the slot, so MoveSlots can shift a nested
        // conditional without patching it.
        operands[condSlot] = (static_cast<_TOperation>(elseStart - condSlot) & 0xFFFFu) |
                             (static_cast<_TOperation>(endSlot - condSlot) << 16);
    }

    // Brackets and arguments recurse through here, so depth bounds the native stack; the outermost
    // expression counts as 1. It is not lowered on failure, as an error ends the whole
    // compilation.
    bool Conditional() {
        if (++depth > ExprMaxNesting) return FailHere(ExprErrSyntax);
        const int start = out;
        if (!Binary(FirstBinaryLevel)) return false;
        // The loop groups to the left: "a ? b : c ? d : e" means "(a ? b : c) ? d : e", with start
        // still marking the first condition. Branches are parsed by Binary, so a conditional
        // inside the middle part needs brackets.
        while (tok.code == TokQuestion) {
            const int condSlot = out;
            if (!EmitOperation(ExprOpConditional) || !Next()) return false;
            if (!Binary(FirstBinaryLevel)) return false;
            if (tok.code != TokColon) return FailHere(ExprErrSyntax);
            const int elseStart = out;
            if (!Next() || !Binary(FirstBinaryLevel)) return false;
            ConditionalFixUp(start, condSlot, elseStart);
        }
        --depth;
        return true;
    }

    const BinaryOperator* MatchOperator(int level) const {
        for (const BinaryOperator& op : LevelOperators[level - FirstBinaryLevel])
            if (op.token != 0 && op.token == tok.code) return &op;
        return nullptr;
    }

    // Parses one level by first parsing the tighter one, then looping over its own operators. The
    // loop makes every level group to the left, power included: "2^3^2" is (2^3)^2 = 64.
    bool Binary(int level) {
        if (level > LastBinaryLevel) return Prefix();
        const int start = out;
        if (!Binary(level + 1)) return false;
        while (const BinaryOperator* op = MatchOperator(level)) {
            const TExprOperation operation = op->operation;
            if (!Next() || !Binary(level + 1)) return false;
            // Exactly two number slots since start are the left and right side. In "2+3*4" the
            // inner level turns 3 and 4 into 12, then this one turns 2 and 12 into 14. In "x+1+2"
            // the left side already takes three slots, so nothing is folded.
            if (operations && IsSingleConstant(start, 2)) {
                operands[start] =
                    FoldBinary(operation, FromBits(operands[start]), FromBits(operands[start + 1]));
                Truncate(start + 1);
            } else if (!EmitOperation(operation)) {
                return false;
            }
        }
        return true;
    }

    // Takes at most one sign or '!', since the operand is parsed by Primary: "--x" is an error. It
    // binds tighter than power, so "-2^2" is (-2)^2 = 4.
    bool Prefix() {
        if (tok.code != TokPlus && tok.code != TokMinus && tok.code != TokBang) return Primary();
        const Token op = tok;
        if (!Next()) return false;
        const Token operand = tok;
        const int start = out;
        if (!Primary()) return false;
        // Primary has succeeded by now, so this turns away the string literal. A mistake inside
        // the operand is therefore reported ahead of this one.
        if (operand.code != ExprTokName && operand.code != ExprTokNumber &&
            operand.code != TokOpen) {
            details[0] = {op.start, op.length};
            details[1] = {operand.start, operand.length};
            return Fail(ExprErrPrefixOperand, op);
        }
        if (op.code == TokPlus) return true;
        if (operations && IsSingleConstant(start, 1)) {
            const float v = FromBits(operands[start]);
            // '!' gives 1 for zero of either sign and 0 for anything else, NaN included.
            operands[start] = ToBits(op.code == TokMinus ? -v : Truth(v == 0.0f));
            return true;
        }
        return EmitOperation(op.code == TokMinus ? ExprOpNegate : ExprOpNot);
    }

    // Parses one operand and leaves tok on the token after it. Bracket errors point at the opening
    // bracket, whether the content is empty or the closing one is not found.
    bool Primary() {
        switch (tok.code) {
        case TokOpen: {
            const Token open = tok;
            if (!Next()) return false;
            if (tok.code == ExprTokEnd || tok.code == TokClose) return Fail(ExprErrBrackets, open);
            if (!Conditional()) return false;
            if (tok.code != TokClose) return Fail(ExprErrBrackets, open);
            return Next();
        }
        case ExprTokString: {
            const int content = tok.length - 2;
            if (content > ExprMaxStringLength) return FailHere(ExprErrStringTooLong);
            return EmitString(tok.start + 1, content) && Next();
        }
        case ExprTokNumber: {
            const float v = expr_number_value(text + tok.start, tok.length);
            return EmitOperand(ExprOpNumber, ToBits(v), tok) && Next();
        }
        case ExprTokName: return Name();
        default: return FailHere(ExprErrSyntax);
        }
    }

    // Handles a variable, a variable with a member, or a call, told apart by the token after the
    // name. Names are passed as pointer and length into the text and are not zero-terminated.
    bool Name() {
        const Token name = tok;
        if (!Next()) return false;
        if (tok.code == TokOpen) return Call(name);
        Token member;
        bool hasMember = false;
        if (tok.code == TokDot) {
            if (!Next()) return false;
            if (tok.code != ExprTokName) return FailHere(ExprErrSyntax);
            member = tok;
            hasMember = true;
            if (!Next()) return false;
        }
        TExprOperation op = 0;
        _TOperation operand = 0;
        const int found = expr_lookup_variable(lookup, text + name.start, name.length,
                                               hasMember ? text + member.start : nullptr,
                                               hasMember ? member.length : 0, &op, &operand);
        // Result 0 means found. A 2 puts the blame on the member, anything else non-zero on the
        // name; a 2 without a member also falls through to the name.
        if (found == 2 && hasMember) return Fail(ExprErrUnknownIdent, member);
        if (found != 0) return Fail(ExprErrUnknownIdent, name);
        return EmitOperand(op, operand, name);
    }

    // Emits the arguments in order and then one call slot. The conditional kind has no call slot
    // of its own: it builds the same layout as "?:", with the conditional slot right after the
    // first argument.
    bool Call(const Token& name) {
        const expr_function_info* info =
            expr_lookup_function(lookup, text + name.start, name.length, strings);
        if (!info) return Fail(ExprErrUnknownFunc, name);
        // Copied before the arguments are parsed, because nested calls run the lookup again and a
        // callback might reuse the same record.
        const std::uint8_t kind = info->kind;
        const int minArgs = info->min_args;
        const int maxArgs = info->max_args;
        const std::uint32_t code = info->code;
        const bool conditional = kind == ExprFuncConditional;

        if (!Next()) return false;
        if (tok.code == ExprTokEnd) return FailHere(ExprErrSyntax);
        int count = 0;
        int condStart = 0, condSlot = 0, elseStart = 0;
        if (tok.code != TokClose) {
            for (;;) {
                // Tested before the argument is parsed, so the error points at the first token of
                // the surplus argument.
                if (++count > maxArgs) return FailHere(ExprErrArgCount);
                if (conditional && count == 1) condStart = out;
                if (!Conditional()) return false;
                if (conditional && count == 1) {
                    condSlot = out;
                    if (!EmitOperation(ExprOpConditional)) return false;
                } else if (conditional && count == 2) {
                    elseStart = out;
                }
                if (tok.code == TokClose) break;
                if (tok.code != TokComma) return FailHere(ExprErrSyntax);
                if (!Next()) return false;
                // A comma must be followed by an argument: "f(1,)" fails here, while "f()" skips
                // the loop and is left to the minimum check.
                if (tok.code == ExprTokEnd || tok.code == TokClose) return FailHere(ExprErrSyntax);
            }
        }
        if (count < minArgs) return FailHere(ExprErrArgCount);
        if (!Next()) return false;

        // The argument count is part of the operation: a fixed call with two arguments gets
        // ExprOpCallFixed + 2, and the function's code goes into the operand.
        const auto call = [&](int base) {
            return EmitOperand(static_cast<TExprOperation>(base + count), code, tok);
        };
        switch (kind) {
        case 0:
        case 1:
        case 2: return call(ExprOpCallFixed);
        case 3: return call(ExprOpCallVariadic);
        case ExprFuncString: return call(ExprOpCallString);
        case ExprFuncConditional:
            // Only a declaration of exactly three arguments has all three parts.
            if (count != 3) return FailHere(ExprErrSyntax);
            ConditionalFixUp(condStart, condSlot, elseStart);
            return true;
        default: return FailHere(ExprErrSyntax);
        }
    }

    bool Run() {
        if (!Next()) return false;
        if (tok.length == 0) return Fail(ExprErrEmpty, tok.start, 0);
        if (!Conditional()) return false;
        // The whole text must be used up. Leftovers such as the name in "2 x" or a stray ')' are
        // reported at their first token.
        if (tok.length != 0) return FailHere(ExprErrSyntax);
        return true;
    }
};

}  // namespace

// Null text, or a length of zero or less, compiles as empty text and yields ExprErrEmpty. Output
// is written only if both arrays are given. After a failure slots is 0, though the arrays may
// already hold part of the result.
expr_result expr_compile(const expr_lookup* lookup, const char* text, int length,
                         TExprOperation* operations, _TOperation* operands, int capacity,
                         std::int32_t strings) noexcept {
    expr_parser p;
    p.lookup = lookup;
    p.text = text ? text : "";
    int end = text && length > 0 ? length : 0;
    if (end > 0) {
        // A zero byte inside the given length ends the text there.
        if (const void* nul = std::memchr(text, 0, static_cast<std::size_t>(end)))
            end = static_cast<int>(static_cast<const char*>(nul) - text);
    }
    p.end = end;
    if (operations && operands) {
        p.operations = operations;
        p.operands = operands;
    }
    p.capacity = capacity;
    p.strings = strings;

    const bool ok = p.Run();
    expr_result r{};
    for (int i = 0; i < 3; ++i) r.details[i] = p.details[i];
    if (ok) {
        r.code = ExprOk;
        r.slots = static_cast<std::uint8_t>(p.out);
    } else {
        r.code = p.error;
        r.error_position = static_cast<std::uint8_t>(p.errorStart);
        r.error_length = static_cast<std::uint8_t>(p.errorLength);
    }
    return r;
}

// Wraps the callbacks in a lookup that lives only for the duration of this call.
expr_result expr_compile_with_lookup(const char* text, int length, TExprOperation* operations,
                                     _TOperation* operands, int capacity,
                                     expr_variable_lookup_fn variable, void* variable_user,
                                     expr_function_lookup_fn function, void* function_user,
                                     std::int32_t strings) noexcept {
    const expr_lookup lookup{variable, variable_user, function, function_user, strings};
    return expr_compile(&lookup, text, length, operations, operands, capacity, strings);
}

// Without a callback every variable counts as not found: 1 is the result that Name reports against
// the variable's name.
int expr_lookup_variable(const expr_lookup* lookup, const char* name, int name_length,
                         const char* member, int member_length, TExprOperation* operation,
                         _TOperation* operand) noexcept {
    if (!lookup || !lookup->variable) return 1;
    return lookup->variable(lookup->variable_user, name, name_length, member, member_length,
                            operation, operand);
}

const expr_function_info* expr_lookup_function(const expr_lookup* lookup, const char* name,
                                               int name_length, std::int32_t strings) noexcept {
    if (!lookup || !lookup->function) return nullptr;
    return lookup->function(lookup->function_user, name, name_length, strings);
}

float expr_number_value(const char* start, int length) noexcept {
    return text_to_float(start, length);
}

// Reads a decimal number from the start of the text, after any spaces. A negative length means the
// text is zero-terminated. Null text, no digits at all, or an 'e' without digits give the missing
// value, while characters after a complete number are ignored. "12.5e2" collects mantissa 125 and
// exponent -1, then adds 2, giving 125 * 10 = 1250.
float text_to_float(const char* text, int length) noexcept {
    const float missing = std::bit_cast<float>(ExprMissingValueBits);
    if (!text) return missing;
    const std::size_t n = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    std::size_t i = 0;
    const auto digitAt = [&](std::size_t k) {
        return k < n && IsDigit(static_cast<unsigned char>(text[k]));
    };

    while (i < n && text[i] == ' ') ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

    // Digits past what 32 bits hold only move the decimal point.
    constexpr std::uint32_t MantissaLimit = 0x19999997u;
    std::uint32_t mantissa = 0;
    std::int64_t exponent = 0;
    bool digits = false;
    for (; digitAt(i); ++i) {
        digits = true;
        if (mantissa <= MantissaLimit)
            mantissa = mantissa * 10 + static_cast<std::uint32_t>(text[i] - '0');
        else
            ++exponent;
    }
    if (i < n && text[i] == '.') {
        for (++i; digitAt(i); ++i) {
            digits = true;
            // A dropped digit after the point changes nothing, so the exponent moves only for
            // digits that were kept. Dropped digits are cut off, not rounded.
            if (mantissa <= MantissaLimit) {
                mantissa = mantissa * 10 + static_cast<std::uint32_t>(text[i] - '0');
                --exponent;
            }
        }
    }
    if (!digits) return missing;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool expNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) expNegative = text[i++] == '-';
        if (!digitAt(i)) return missing;
        std::int64_t e = 0;
        for (; digitAt(i); ++i)
            if (e < 3200) e = e * 10 + (text[i] - '0');
        exponent += expNegative ? -e : e;
    }

    double v = static_cast<double>(mantissa);
    if (negative) v = -v;
    // Zero needs no scaling, and skipping it keeps the sign of "-0".
    if (v != 0.0 && exponent != 0) {
        static constexpr float Up[] = {1e16f, 1e8f, 1e4f, 1e2f, 1e1f};
        static constexpr float Down[] = {1e-16f, 1e-8f, 1e-4f, 1e-2f, 1e-1f};
        const bool down = exponent < 0;
        std::uint64_t e = static_cast<std::uint64_t>(down ? -exponent : exponent);
        const double big = down ? 1e-32f : 1e32f;
        // Once the value is 0 or infinite further factors change nothing.
        while (e >= 32 && v != 0.0 && !std::isinf(v)) {
            v *= big;
            e -= 32;
        }
        e %= 32;
        // Builds the rest of the power from the bits of e, highest first: e = 13 is 8 + 4 + 1 and
        // multiplies by 1e8, 1e4 and 1e1. The factors are floats widened to double, so 1e-1f is
        // not the double 0.1, and other constant types could change the last bits of a result.
        for (int bit = 0; bit < 5; ++bit)
            if (e & (16u >> bit)) v *= down ? Down[bit] : Up[bit];
    }
    return static_cast<float>(v);
}
