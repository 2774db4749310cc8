#pragma once
// The script preprocessor: reads the input line by line through the host,
// joins continued lines, blanks comments, runs directive lines (conditions,
// includes, macro definitions, pragmas), substitutes macros and keeps the
// stack of open include files. The lexer reads only what it delivers.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "script/Host.h"

namespace ksc {

inline constexpr int MaxConditionalDepth = 32;
inline constexpr std::size_t MaxFileName = 259;

// The state of the including file while an included one is read.
struct IncludeFrame {
    SourceHandle File;  // the included file
    std::string Name;
    std::string Library;
    int Depth = 0;
    bool Utf8 = false;
    bool InComment = false;
    int FileNumber = 0;
    int Line = 0;
};

enum line_kind { LINE_EMPTY, LINE_PROGRAM, LINE_SKIPPED, LINE_DIRECTIVE };

struct PreprocessorState {
    std::vector<IncludeFrame> Stack;  // innermost last
    int Depth = 0;
    int ActiveLevel = 0;
    // Per level: 1 its text is skipped, 2 a branch was taken, 4 its #else was seen.
    std::array<std::uint8_t, MaxConditionalDepth + 1> Levels{};
    bool InComment = false;
    bool Utf8 = false;
    bool Ended = false;
    std::string Library;       // the library natives declared now belong to
    std::string Deprecation;   // #pragma deprecated, for the next function
    bool AlignPending = false; // #pragma align, for the next declaration
    // Code waits in the staging buffer: with optional semicolons a
    // directive first ends the pending statement.
    bool StagingPending = false;
    bool ForcedEnd = false;    // the lexer owes a TOKEN_FORCED_END
    bool Reread = false;       // the held line is read again
    std::string HeldLine;
    int ListedLine = -1;       // the line number the listing stands at
    int ListedFile = -1;
    // Reads a constant expression from the lexer's position to the line
    // end; installed by the expression parser. False when there was none.
    std::function<bool(std::int64_t&)> ConstantExpression;
};

// Reads one logical line (continuations joined, without its line end).
// False at the end of the input.
bool read_source_line(std::string& line);
void strip_comments(std::string& line);
// Reads lines until one holds program text and gives it to the lexer.
// False at the end of the input.
bool read_program_line();
line_kind preprocess_directive(std::string& line);
void substitute_macros(std::string& line);

// The file that would be read for name, or empty.
std::string find_include_file(const std::string& name, bool tryCurrentFolder, bool tryIncludeFolders);
bool open_include_file(const std::string& name);
// The constant an included file defines so it is read once.
std::string include_once_name(const std::string& fileName);

// Whether name is a defined variable or constant, a prototyped function or
// a macro (#ifdef, #ifndef and the defined operator).
bool name_is_defined(std::string_view name);

void reset_preprocessor();

}  // namespace ksc
