#pragma once
// Constant expressions and the folding rules they share with the
// expression parser.

#include <cstdint>

#include "script/CodeGen.h"

namespace ksc {

// Division rounded towards minus infinity; the remainder takes the divisor's
// sign (7 / -2 = -4, 7 % -2 = -1). The divisor may not be 0.
std::int64_t floored_divide(std::int64_t a, std::int64_t b, bool remainder);

// Folds a op b (an operator routine) on 64-bit values with wrap-around.
// Comparisons and-combine into relation and give b, so that a chain goes
// on with it. Division by 0 is error 29 and gives 0.
std::int64_t fold_binary(operator_routine op, std::int64_t a, std::int64_t b, std::uint8_t& relation);

// Compiles one expression: its value is in PRI unless the kind returned is
// KIND_CONSTANT, when value holds it; for an array kind PRI holds its
// address. The tag and the symbol of a variable or array are given.
int parse_expression(std::int64_t& value, std::uint32_t& tag, symbol_record** symbol);

// An expression statement's list (or one expression): warning 215 for an
// expression without side effect when one is needed (hinting at a
// mistyped "else if" in an else branch), error 33 for an array where none
// is allowed. The kind of the last one.
int parse_expression_list(bool needsEffect, bool allowArrays, bool elseBranch);

// A condition (a comma list, the last deciding), optionally in
// parentheses: jumps to label when it is false (true with jumpWhenTrue).
// A constant condition gives warning 206 or 205 and no test. True for a
// constant true condition (an endless loop).
bool parse_test(int label, bool parentheses, bool jumpWhenTrue);

// Reads one constant expression at the lexer's position: value and tag of
// the result, and 1; anything other than a constant is error 8 with the
// value 0. Inside a directive nothing past the line is read.
int parse_constant_expression(std::int64_t& value, std::uint32_t& tag, symbol_record** symbol);

// The preprocessor's directive expressions: the expression, then the line
// end. Installed in PreprocessorState::ConstantExpression.
bool directive_constant_expression(std::int64_t& value);

// Calls a user-defined operator whose operands were pushed, with their
// byte count; its result in PRI.
void call_user_operator(symbol_record& f, int operands);
// The value in PRI, of tag source, goes through the user-defined "=" that
// gives tag target, when the tags differ and one exists; whether it did.
bool convert_by_operator(std::uint32_t target, std::uint32_t source);

}  // namespace ksc
