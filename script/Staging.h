#pragma once
// The staging buffer and the peephole optimiser.
//
// Every line of assembler text passes through stage_write. Outside an
// expression it goes to the assembler-text file as soon as it is complete;
// while staging is on it is held, so that the parsers can cut it back to a
// mark, reorder marked parts (arguments are generated in source order and
// pushed last first) and finally flush it through the optimiser. Text
// reaches the file only in the generating pass; the code index moves in
// every pass.
//
// Staged lines are kept zero-terminated one after another; a reordering
// mark is a single raw byte between them.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ksc {

inline constexpr std::size_t StagingLimit = 20480;  // bytes one buffer may ask for

inline constexpr unsigned char MarkGroupStart = 1;
inline constexpr unsigned char MarkGroupEnd = 2;
inline constexpr unsigned char MarkPart = 0x80;  // + the part number, 0 to 126
inline constexpr int MaxParts = 127;

// One optimiser rule. A find text starting with the byte 2 or 3 is a
// level marker: the rules after it apply from that level on.
struct peephole_pattern {
    std::string Find;
    std::string Replace;
    int SavedOpcodeCells = 0;
    int SavedOperandCells = 0;
};

inline constexpr int PlaceholderSlots = 6;
inline constexpr std::size_t PlaceholderLimit = 80;
using placeholders = std::array<std::string, PlaceholderSlots>;

struct StagingState {
    bool On = false;
    std::string Buffer;  // staged lines (also the pending line while staging is off)
    std::string Output;  // optimised lines during a flush
    std::vector<peephole_pattern> Patterns;
};

void stage_write(std::string_view text);
void stage_mark_byte(unsigned char mark);
void stage_begin(bool on);
// The write index and code index; the staging switch.
bool stage_get(std::size_t& index, std::int64_t& codeIndex);
void stage_set(std::size_t index, std::int64_t codeIndex);
void stage_flush(std::size_t index);
void stage_free();

// Installs the rule table the optimiser works from (the compiler's own set,
// or a test's). True on success.
bool peephole_init(std::vector<peephole_pattern> patterns);
void peephole_free();

using line_output = std::function<void(std::string_view line)>;
// Optimises the zero-terminated lines of text[start, end) in place, then
// hands each line (with its terminator stripped) to output. end is lowered
// by what replacements saved.
void peephole_run(std::string& text, std::size_t start, std::size_t& end, const line_output& output);
// The value of a hexadecimal digit, -1 for any other character; the
// numbers of the assembler text and of the rules are read with it.
int hex_digit(char c);
bool peephole_match(std::string_view text, std::string_view find, placeholders& slots, std::size_t& length);
std::string peephole_build(std::string_view replace, const placeholders& slots);

}  // namespace ksc
