#pragma once
// Symbolic debug information: while code is generated, files, lines and
// symbols are recorded as text entries; behind the image's data section
// write_debug_block turns them, with the tags, automata and states, into
// the binary debug block (magic 0xF1EF). Recorded only with debug bit 1.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "script/Host.h"

namespace ksc {

// What the symbol table hands over for one symbol.
struct DebugSymbol {
    std::int64_t Address = 0;
    int Tag = 0;
    std::string Name;  // the readable name
    std::int64_t CodeStart = 0;
    std::int64_t CodeEnd = 0;
    int Kind = 0;
    int StorageClass = 0;
    std::vector<std::int64_t> Dimensions;  // lengths, for arrays
};

struct DebugTag {
    std::int64_t Value = 0;  // the low 16 bits are written
    std::string Name;
};

struct DebugAutomaton {
    int Number = 0;
    std::int64_t StateVariable = 0;  // address of its state variable
    std::string Name;
};

struct DebugState {
    int Number = 0;
    int Automaton = 0;
    std::string Name;
};

inline constexpr std::uint16_t DebugBlockMagic = 0xF1EF;
inline constexpr std::size_t DebugHeaderSize = 22;

// "F:" entry with the code index (outside the scanning pass).
void add_debug_file(const std::string& name);
// "L:" entry with the code index and the 0-based line (generating pass).
void add_debug_line(int line);
// "S:" entry (generating pass).
void add_debug_symbol(const DebugSymbol& symbol);
struct symbol_record;
// The "S:" entry of a declared symbol: a function with its own code range,
// anything else with the range from codeStart to the code index now.
void describe_symbol(const symbol_record& symbol, std::int64_t codeStart);
// The "S:" entry of a local or argument whose scope closes here: from
// where it was declared to the code index now.
void describe_local(const symbol_record& symbol);

// Writes the block through the image handle and empties the debug
// strings; false when a write failed.
bool write_debug_block(KscHost& host, int image, std::span<const DebugTag> tags,
                       std::span<const DebugAutomaton> automata, std::span<const DebugState> states);

}  // namespace ksc
