#pragma once
// Top-level declarations of a program: the declaration loop and the
// constants and constant groups.

#include <cstdint>

namespace ksc {

inline constexpr int TOKEN_CONST = 284;

struct DeclarationState {
    int ConstantGroups = 0;  // braced groups numbered so far in this pass
};

// The declaration loop of one pass, to the end of the input.
void parse_declarations();

// `const` and what follows it (the keyword already read): items and
// braced groups, then the end of the statement.
void declare_constants(int storage);

// Drops the rest of the current line (after an error).
void skip_line();

}  // namespace ksc
