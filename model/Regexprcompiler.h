#pragma once
// Compiler of the recorder's math expressions into postfix code: one byte
// of operation and one 32-bit operand word per slot, in two parallel
// buffers owned by the caller. The module keeps no state, allocates
// nothing and throws nothing: names are resolved through the caller's
// look-up callbacks (which must be noexcept), and the first error comes
// back as a code with the span of the offending token.

#include <cstdint>

using TExprOperation = std::uint8_t;
// One operand word: a float's bits, a function code, a string's offset in
// the text, or whatever the variable look-up returned.
using _TOperation = std::uint32_t;

// Token codes.
inline constexpr std::uint32_t ExprTokEnd = 0;
inline constexpr std::uint32_t ExprTokName = 1;
inline constexpr std::uint32_t ExprTokNumber = 2;
inline constexpr std::uint32_t ExprTokString = 3;

// Operation bytes.
enum : TExprOperation {
    ExprOpNumber = 0,
    ExprOpString = 2,
    ExprOpNegate = 4,
    ExprOpNot = 5,
    ExprOpAdd = 6,
    ExprOpSub = 7,
    ExprOpMul = 8,
    ExprOpDiv = 9,
    ExprOpPower = 10,
    ExprOpMod = 11,
    ExprOpLess = 12,
    ExprOpGreater = 13,
    ExprOpLessEqual = 14,
    ExprOpGreaterEqual = 15,
    ExprOpEqual = 16,
    ExprOpNotEqual = 17,
    ExprOpConditional = 18,
    ExprOpOr = 19,
    ExprOpAnd = 20,
    ExprOpCallFixed = 35,     // + argument count, kinds 0-2
    ExprOpCallVariadic = 38,  // + argument count, kind 3
    ExprOpCallString = 49,    // + argument count, kind 5
};

// Function kinds.
enum : std::uint8_t {
    ExprFuncConditional = 4,
    ExprFuncString = 5,
};

// Error codes of the result; 3, 7, 12 and 13 are never raised here.
enum : std::int32_t {
    ExprOk = 0,
    ExprErrSyntax = 1,
    ExprErrBrackets = 2,
    ExprErrDivByZero = 3,
    ExprErrUnknownIdent = 4,
    ExprErrUnknownFunc = 5,
    ExprErrArgCount = 6,
    ExprErrNoArgs = 7,
    ExprErrEmpty = 8,
    ExprErrForeignChars = 9,
    ExprErrStringNotClosed = 10,
    ExprErrPrefixOperand = 11,
    ExprErrOperandsNumeric = 12,
    ExprErrOperandsSameType = 13,
    ExprErrStringTooLong = 14,
};

// Deepest nesting of parenthesised sub-expressions and argument lists. Any
// text of up to 255 characters stays within it; deeper input is a syntax
// error instead of a stack overflow.
inline constexpr int ExprMaxNesting = 128;
inline constexpr int ExprMaxStringLength = 255;

// The recorder's marker of a missing value, and the NaN that folded
// division and remainder by zero produce.
inline constexpr std::uint32_t ExprMissingValueBits = 0xFFFFFFFFu;
inline constexpr std::uint32_t ExprNaNBits = 0xFFC00000u;

struct expr_function_info {
    const char* name;   // caller's text
    std::uint8_t kind;  // 0-3, 4 conditional (exactly 3 arguments), 5 string result
    std::uint8_t min_args;
    std::uint8_t max_args;
    std::int32_t level;  // smallest strings flag under which it exists; the look-up applies it
    std::uint32_t code;  // operand of the call
};

// 0 found (outputs filled), 1 unknown name, 2 unknown member. member is
// null and member_length 0 when none was written.
using expr_variable_lookup_fn = int (*)(void* user, const char* name, int name_length,
                                        const char* member, int member_length,
                                        TExprOperation* operation, _TOperation* operand) noexcept;
// The descriptor stays the caller's; null means unknown.
using expr_function_lookup_fn = const expr_function_info* (*)(void* user, const char* name,
                                                              int name_length,
                                                              std::int32_t strings) noexcept;

struct expr_lookup {
    expr_variable_lookup_fn variable;
    void* variable_user;
    expr_function_lookup_fn function;
    void* function_user;
    std::int32_t strings;
};

struct expr_span {
    std::int32_t position;
    std::int32_t length;
};

struct expr_result {
    std::int32_t code;   // ExprOk or an error code
    std::uint8_t slots;  // slots written on success, modulo 256 (0 without an operation buffer)
    std::uint8_t error_position;  // of the error token, modulo 256
    std::uint8_t error_length;    // modulo 256
    expr_span details[3];         // operator and operand tokens of detailed errors; -1 when unset
};

// Compiles text[0, length) (up to its first NUL). operations (or operands)
// may be null: then nothing is written, nothing is folded, and only the capacity is
// counted; otherwise both buffers must hold `capacity` elements, and no
// more than that is ever written. A string constant takes two slots: its
// operand is the offset of its first content character from `text`, the
// next operation byte its content length. The strings flag given here
// governs both the tokenizer and the function look-up.
expr_result expr_compile(const expr_lookup* lookup, const char* text, int length,
                         TExprOperation* operations, _TOperation* operands, int capacity,
                         std::int32_t strings) noexcept;

expr_result expr_compile_with_lookup(const char* text, int length, TExprOperation* operations,
                                     _TOperation* operands, int capacity,
                                     expr_variable_lookup_fn variable, void* variable_user,
                                     expr_function_lookup_fn function, void* function_user,
                                     std::int32_t strings) noexcept;

// The look-ups as the compiler asks them: without a callback a variable is
// unknown (1) and a function null.
int expr_lookup_variable(const expr_lookup* lookup, const char* name, int name_length,
                         const char* member, int member_length, TExprOperation* operation,
                         _TOperation* operand) noexcept;
const expr_function_info* expr_lookup_function(const expr_lookup* lookup, const char* name,
                                               int name_length, std::int32_t strings) noexcept;

// The value of a number token.
float expr_number_value(const char* start, int length) noexcept;

// Decimal text to float: spaces, a sign, digits, a fraction, an exponent
// with `e` or `E`. A negative length reads up to the NUL. Malformed text
// gives the missing-value word (ExprMissingValueBits) as a float.
float text_to_float(const char* text, int length) noexcept;
