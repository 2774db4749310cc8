#pragma once
// The code generator: the small emit operations the parsers call. Each one
// writes assembler text through stage_write and advances the code index by
// exactly the cells the assembler will give that text, because function
// addresses and ends are taken from the index while the text is written.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "script/Symbols.h"

namespace ksc {

// Operand kinds beyond the symbol kinds: a cell or packed character whose
// address is in PRI, and a value in PRI.
inline constexpr std::uint8_t KIND_ARRAYCELL = 5;
inline constexpr std::uint8_t KIND_ARRAYCHAR = 6;
inline constexpr std::uint8_t KIND_EXPRESSION = 7;

struct operand_value {
    symbol_record* Symbol = nullptr;
    std::int64_t Constant = 0;
    std::uint32_t Tag = 0;
    std::uint8_t Kind = KIND_EXPRESSION;
    std::uint8_t Relation = 0;
    bool Packed = false;
    std::int64_t* ConstantIndexes = nullptr;  // up to 3, for the self-assignment check
    bool Loaded = false;  // an array's address is in PRI (a sub-array, an indexed result)
    std::int64_t Cells = 0;  // a literal array's cell count
    bool ListLiteral = false;  // an array literal, which must fit exactly where it goes
};

enum code_section { SECTION_NONE, SECTION_CODE, SECTION_DATA };
enum machine_register { REG_PRI, REG_ALT };

// The three pieces of code the overlay table lists besides the functions.
enum special_piece { PIECE_PROGRAM_EXIT, PIECE_WRONG_STATE, PIECE_EXIT_CATCH_ALL };
struct CodePiece {
    std::int64_t Start = -1;
    std::int64_t Size = 0;
};

struct CodeGenState {
    code_section Section = SECTION_NONE;
    int SectionFile = -1;
    int Labels = 0;
    int NextNative = 0;  // numbers natives in the order of their first call
    std::array<CodePiece, 3> Pieces{};
};

// The 17 binary operator routines, in the order the parser indexes them.
enum operator_routine {
    OP_MUL, OP_DIV, OP_MOD, OP_ADD, OP_SUB, OP_SHL, OP_SSHR, OP_SHR, OP_AND, OP_XOR, OP_OR,
    OP_LEQ, OP_GEQ, OP_LESS, OP_GRTR, OP_EQ, OP_NEQ, OP_COUNT
};

// A value's assembler text: 2c lowercase hexadecimal digits (two's
// complement at the cell width), or the last c digits for a packed operand.
std::string number_text(std::int64_t value, bool half);
void emit_number(std::int64_t value, bool half, bool newline);
std::int64_t sign_extend_cell(std::uint64_t raw);
// Whether v fits a packed (half-cell) operand.
bool fits_packed(std::int64_t v);
int cell_shift();
bool overlays_on();

int make_label();
// A label's number as the text names it (lowercase hexadecimal).
std::string label_text(int label);
void reset_code_generator();  // at the start of each pass

void begin_code_section(int file);
void begin_data_section(int file);
void emit_label(int label);
void emit_line_break(bool flag);
void emit_marker_expression();
void emit_marker_parameter();
void emit_marker_local(std::string_view name, std::int64_t value);
void emit_function_start(std::string_view displayName, int overlayIndex);
void emit_stack_alignment(int alignment);
void emit_newline();

void load_value(operand_value& operand);                          // into PRI
void load_address(const symbol_record& symbol, machine_register r, std::uint8_t kind);
void store_value(operand_value& operand);                         // PRI into it
void load_global(std::int64_t address, machine_register r);
void store_global(std::int64_t address);
void copy_block(std::int64_t bytes);
void fill_array(const symbol_record& array, std::int64_t value, std::int64_t bytes);
void load_constant(std::int64_t value, machine_register r);
void push_constant(std::int64_t value);
void push_register(machine_register r);
void pop_register(machine_register r);
void push_reverse();
void exchange();
void swap_stack_top();
void cell_to_address(machine_register r);
void address_to_cell();
void align_character();
void store_heap_cell();
void constant_heap_cell(std::int64_t value);

void operator_code(operator_routine op);
void logical_not();
void negate();
void invert();
void emit_nop();
void relation_start();
void relation_join();
void arrays_equal(std::int64_t bytes, bool equal);
void add_constant(std::int64_t value);
void increment(operand_value& operand, bool up);

void jump(int label);
void jump_zero(int label);
void jump_not_zero(int label);
void halt(int code);
void bounds_check(std::int64_t maximum);
void emit_return(bool popArguments);
void call_native(symbol_record& native, int arguments);
void emit_call(std::string_view target, bool label, std::string_view displayName);
// A call of a script function: by its overlay index when overlays are on,
// else by its name.
void call_function(const symbol_record& f, std::string_view displayName);
void stack_adjust(std::int64_t bytes);
void heap_adjust(std::int64_t bytes);
void reset_stack(std::int64_t offset);
// The overlay forms select between overlays (the state selectors); a
// switch statement jumps within its function, so it keeps the plain forms
// even when the program runs in overlays.
void emit_switch(int label, bool overlays);
void case_entry(bool first, std::int64_t value, int label, bool overlays);
// Copies r rows of e cells each between two arrays of arrays (ALT the
// destination, PRI the source).
void copy_array_of_arrays(std::int64_t rows, std::int64_t elementCells);

// After the last function: the program exit point and, with states, the
// wrong-state exit and the catch-all exit function. Returns those labels
// (-1 when not made).
std::pair<int, int> emit_exit_points();
void emit_state_selectors(int wrongStateLabel, int catchAllLabel);
void emit_data_padding();
// Up to the data alignment: nop cells in the code; zero cells in the data,
// on one open "dump" line (true when any was written).
void align_code();
bool align_data();
std::int64_t data_alignment();  // bytes, at least 1

}  // namespace ksc
