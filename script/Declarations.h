#pragma once
// Top-level declarations of a program: the declaration loop and the
// constants and constant groups.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/Lexer.h"
#include "script/Symbols.h"

namespace ksc {


// The specifiers a global declaration may start with.
inline constexpr int SPEC_PUBLIC = 1;
inline constexpr int SPEC_STATIC = 2;
inline constexpr int SPEC_STOCK = 4;
inline constexpr int SPEC_CONST = 8;

inline constexpr int MaxArguments = 127;
inline constexpr int MaxDimensions = 3;
inline constexpr std::size_t LoopLimit = 23;  // nested loops a function may hold

// The return status bits of the function being compiled.
inline constexpr int RETURN_VALUE = 0x4;
inline constexpr int RETURN_NONE = 0x10;

struct LoopRecord {
    int BreakFrame = 0;     // frame cells at the loop's entry
    int ContinueFrame = 0;
    int ContinueLabel = 0;
    int BreakLabel = 0;
};

// The per-pass parser state that declarations and statements share.
struct DeclarationState {
    int ConstantGroups = 0;  // braced groups numbered so far in this pass
    int Level = 0;           // block nesting
    int FrameCells = 0;      // local cells of the current function
    int ReturnStatus = 0;
    int LastStatement = 0;   // the token of the last statement, or a STATEMENT_ kind
    std::vector<LoopRecord> Loops;
    bool SkipIndentCheck = false;
    bool EntryDefined = false;  // "main" or "@start" seen in this pass
    bool AlignNext = false;     // the next global or function starts aligned
};

// The declaration loop of one pass, to the end of the input.
void parse_declarations();

// `const` and what follows it (the keyword already read): items and
// braced groups, then the end of the statement.
void declare_constants(int storage);

// Global variables and one-dimensional arrays (after `new` or the
// specifiers), each declarator with its initialiser, then the end of the
// statement.
void declare_global(int specifiers, std::uint32_t firstTag = 0, const std::string* firstName = nullptr);

// An optional tag label; fallback when there is none.
std::uint32_t optional_tag(std::uint32_t fallback);
// The cells of "[size]" or packed "{size}": 0 for an open size, -1 when no
// dimension follows. A bracket dimension may name its fields instead
// ("[.x, .name{20}]"): they go to fields and their total is the size.
std::int64_t parse_dimension(bool& packed, std::shared_ptr<NameValueList>* fields = nullptr);
// Up to three dimensions (error 53 for a fourth, 51 for one after a packed
// dimension): their sizes in cells (0 open) and their count.
int read_dimensions(std::array<std::int64_t, 3>& sizes, bool& packed,
                    std::array<std::shared_ptr<NameValueList>, 3>* fields = nullptr);
// Those sizes as the lengths a symbol record takes, 0 past dimensions.
std::array<int, 3> dimension_lengths(const std::array<std::int64_t, 3>& sizes, int dimensions);
// The cells of an array of two or three dimensions: its indirection
// vectors and rows, from nested lists when initialised (else zeros); open
// sizes take what the lists give (an open last one stays 0 when the rows
// differ in length).
std::vector<std::int64_t> parse_array_data(int dimensions, std::array<std::int64_t, 3>& sizes, bool packed,
                                           std::uint32_t tag, bool initialised,
                                           const NameValueList* rowFields = nullptr);
// The cells an array takes with its indirection vectors.
std::int64_t array_cells(const symbol_record& array);
// The initialiser after "=" of a variable or array of size cells (0 open):
// its cells are queued as literals. An array with named fields takes its
// list field by field.
void parse_initialiser(std::int64_t size, bool array, bool packed, std::uint32_t tag,
                       const NameValueList* fields = nullptr);
// Queues a list's items as literals, a cell each or, packed, as
// characters filling each cell from its top byte.
void queue_items(const std::vector<std::int64_t>& items, bool packed);
// Whether an array of that many cells is beyond what a program can hold
// (error 9): 2^32 cells or bytes, or 2^24 cells.
bool too_large(std::int64_t cells);
// Emits the literal queue, padded to size cells, as data at the end of the
// global data.
void emit_global_data(std::int64_t size);
// Sets up the frame cells of a local array whose initial cells were
// queued from start on; true when it had an initialiser.
bool fill_local_array(symbol_record& array, std::size_t start);

// Drops the rest of the current line (after an error).
void skip_line();

// A function definition or prototype whose specifiers were read; a tag
// and the name are the next tokens. False when they are no function: the
// tag and name read (an empty name when none was) are given back for a
// variable declaration.
bool declare_function(std::uint32_t& tag, int specifiers, std::string& name);
// The argument list after "(" into the function's descriptors (error 25
// when it differs from the prototype's); the argument count.
int parse_arguments(symbol_record& function, bool definition);
// `native` or `forward` and what follows (the keyword read).
void declare_native(bool native);
// Local variables (after `new` or `static`), then the end of the statement.
void declare_local(bool isStatic);

// The use checks at the end of a block (LIST_LOCAL, level) or of the
// compilation (LIST_GLOBAL): warnings 203 and 204, error 19 for undefined
// labels. True when an entry point (a public or entry function) exists.
bool check_symbol_use(int list, int level, bool checkLabels, bool checkConstants);

// A state list after a function's arguments or a global's dimensions
// ("<" read here): 0 when none follows, -1 for the fallback "<>", else the
// list's number. Error 83 names the owner.
int parse_state_list(std::string_view owner);
// The implementation of function for a state list (as parse_state_list
// gives it), made when new; errors 84 and 85.
StateImplementation* attach_state(symbol_record& function, int list);
// The record of function's array result, lying where the caller's hidden
// last argument points: dimensions levels of those lengths and fields (no
// fields when null).
symbol_record& add_result_array(symbol_record& function, const int* lengths,
                                const std::shared_ptr<NameValueList>* fields, int dimensions, bool packed);
// Calls the "~" operator of every local of that block level and deeper
// whose tag has one, with its address and cell count; PRI is kept.
void call_destructors(int level);
// "entry" and "exit" are reached without an argument count and return
// with "ret".
bool returns_as_state_function(const symbol_record& function);

// User-defined operators. The internal name of an operator for its tags
// (first and second argument, the result for "="): hexadecimal tags around
// the operator text.
std::string operator_name(std::string_view op, std::uint32_t first, std::uint32_t second, int arguments,
                          std::uint32_t result);
// "operator+(Fixed:,Fixed:)" and the like for an internal name.
std::string operator_display_name(std::string_view name);
bool is_operator_text(std::string_view op);
// The rules an operator's header must keep (errors 62 to 66, 73 and 59,
// warning 63); false when one is broken.
bool check_operator(std::string_view op, std::uint32_t resultTag, const std::vector<argument_descriptor>& args);
// The operator a use of op with these tags calls, or null; swapped when
// a commutative operator was found with its operands the other way round.
symbol_record* find_user_operator(std::string_view op, std::uint32_t first, std::uint32_t second, int arguments,
                                  std::uint32_t result, bool& swapped);

// The stack use of the current function grows to cells when it is larger.
void raise_stack_use(std::int64_t cells);

}  // namespace ksc
