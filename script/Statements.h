#pragma once
// The statements of a function body: blocks, the control-flow statements
// with their labels and jumps, `switch` with its case table, `return` and
// expression statements.

#include "script/Lexer.h"

namespace ksc {

// One statement. previous holds the indentation of the statement before
// it on the same level (Column < 0: none yet) and gets this one's.
void compile_statement(Indentation* previous, bool declarationsAllowed);

// The statements up to "}" (the "{" read). sameLine: the block starts on
// the line of its brace, so its indentation comes from the first
// statement after the brace.
void compile_block(bool sameLine);

// Releases the stack cells the locals above frameCells take.
void release_locals(int frameCells);

}  // namespace ksc
