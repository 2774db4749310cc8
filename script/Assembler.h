#pragma once
// The assembler: turns the generator's assembler text into the binary
// program image (header, tables, name table, code, data and, with full
// symbolic information, the debug block).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace ksc {

class KscHost;
class MemoryFile;

enum class OperandKind : std::uint8_t {
    None,         // opcode
    Value,        // opcode, value
    Packed,       // opcode | value << half a cell
    TwoValues,    // opcode, value, value
    List,         // opcode, n, n values
    PackedList,   // opcode | n << half a cell, n values
    Jump,         // opcode, label - here
    Call,         // opcode, target - here ("l.N" or a function name)
    Case,         // value, label - here
    OverlayCase,  // value, value
    Dump,         // each value one data cell
    Section,      // switches the file number, writes nothing
    Ignored,
};

enum : std::uint8_t { SECTION_NONE_OUT = 0, SECTION_CODE_OUT = 1, SECTION_DATA_OUT = 2 };

struct InstructionEntry {
    std::int64_t Opcode = 0;
    std::string_view Name;
    std::uint8_t Section = 0;
    OperandKind Kind = OperandKind::Ignored;
};

// 180 entries in ascending order of mnemonic; entry 0 is the empty one.
std::span<const InstructionEntry> instruction_table();

// Index of the mnemonic (any case) in the table; 0 when unknown or 30
// characters or longer.
int find_instruction(std::string_view mnemonic);

// Writes one cell of the compilation's cell size (enciphered under "-k");
// false when the write failed.
bool write_cell(KscHost& host, int image, std::int64_t value);

// Writes the whole image from the rewound text; returns the header size.
// A write failure is fatal 101, an unknown or overlong line fatal 110.
std::int64_t assemble_image(int image, MemoryFile& text);

// The longest assembler line the reader takes whole.
inline constexpr std::size_t AssemblerLineLimit = 511;

}  // namespace ksc
