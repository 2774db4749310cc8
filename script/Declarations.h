#pragma once
// Top-level declarations of a program: the declaration loop and the
// constants and constant groups.

#include <cstdint>

namespace ksc {

inline constexpr int TOKEN_ELLIPSIS = 278;
inline constexpr int TOKEN_CONST = 284;
inline constexpr int TOKEN_NEW = 296;
inline constexpr int TOKEN_PUBLIC = 298;
inline constexpr int TOKEN_STATIC = 303;
inline constexpr int TOKEN_STOCK = 304;

// The specifiers a global declaration may start with.
inline constexpr int SPEC_PUBLIC = 1;
inline constexpr int SPEC_STATIC = 2;
inline constexpr int SPEC_STOCK = 4;
inline constexpr int SPEC_CONST = 8;

struct DeclarationState {
    int ConstantGroups = 0;  // braced groups numbered so far in this pass
};

// The declaration loop of one pass, to the end of the input.
void parse_declarations();

// `const` and what follows it (the keyword already read): items and
// braced groups, then the end of the statement.
void declare_constants(int storage);

// Global variables and one-dimensional arrays (after `new` or the
// specifiers), each declarator with its initialiser, then the end of the
// statement.
void declare_global(int specifiers);

// Drops the rest of the current line (after an error).
void skip_line();

}  // namespace ksc
