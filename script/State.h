#pragma once
// The compiler-wide state of the script compiler.
//
// One compilation runs at a time: ksc_compile makes a fresh CompilerState
// at its start and destroys it at its end, so every table, list, buffer
// and open file the compilation owns is freed on every way out, a fatal
// error included. The passes reach it through state(). Each unit of the
// compiler keeps its own part here as one member with its own type, so a
// new unit adds a member and nothing else changes.
//
// Only the warning switches outlive a compilation's start: a warning
// disabled before ksc_compile stays disabled until that compilation ends
// (see Messages.h).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "script/CodeGen.h"
#include "script/Declarations.h"
#include "script/Host.h"
#include "script/Lexer.h"
#include "script/Lists.h"
#include "script/Preprocessor.h"
#include "script/Staging.h"
#include "script/States.h"
#include "script/Symbols.h"
#include "script/Statistics.h"

namespace ksc {

enum compiler_pass { PASS_NONE, PASS_SCAN, PASS_GENERATE, PASS_SKIP_OUTPUT };

// Result codes of ksc_compile.
inline constexpr int ResultOk = 0;
inline constexpr int ResultErrors = 1;
inline constexpr int ResultInvalidArguments = 3;

// Every setting an option or a directive may change, at its default.
struct Settings {
    int CellSize = 4;             // bytes: 2, 4 or 8 ("-C")
    int DataAlignment = 4;        // bytes ("-A", #pragma align)
    int ControlChar = '\\';       // escape character ("-\", "-^", #pragma ctrlchar)
    bool SemicolonsRequired = false;  // "-;", #pragma semicolon
    bool BareCallsAllowed = true;     // calls without parentheses in expression statements ("-(")
    int DebugLevel = 1;           // bit set: 1 run-time checks, 2 full symbolic information ("-d")
    int OptimisationLevel = 1;    // 0-3 ("-O")
    std::int64_t StackCells = 4096;   // stack and heap ("-S", #pragma dynamic)
    std::int64_t ImageLimit = 0;      // bytes, 0 none ("-X", #pragma ksxlimit)
    std::int64_t DataStackLimit = 0;  // bytes, 0 none ("-XD", #pragma ksxram)
    std::int64_t OverlaySize = 0;     // 0 no overlays ("-V", #pragma overlaysize)
    int TabSize = 8;              // "-t", #pragma tabsize
    bool TabSizeExplicit = false;
    int Verbosity = 1;            // "-v"
    int SkipLines = 0;            // input lines skipped at the start ("-s")
    std::string PrefixFile = "default.inc";  // "-p"
    std::string OutputName;       // assembler text, later ".asm" or ".lst" ("-o")
    std::string ImageName;        // derived from the output name
    std::string ErrorFile;        // "-e"; empty: messages go to the host
    bool AssemblerOnly = false;   // "-a"
    bool ListingOnly = false;     // "-l"
    bool WriteLibraryTable = true;    // cleared by "-N" and #pragma library "-"
    std::uint64_t CipherKey = 0;  // "-k"; 0 off
};

// A constant named on the command line ("name=value"), predefined with tag 0.
struct CommandLineConstant {
    std::string Name;
    std::int64_t Value = 0;
};

// The message position and counts (driven by report_message and
// set_error_position).
struct MessageState {
    int Errors = 0;
    int Warnings = 0;
    bool Suppressed = false;  // set by every error until set_error_position(0)
    int StartLine = -1;       // range start of the next message, -1 none
    int EndLine = -1;         // single line of the next message, -1 the current line
    int FileNumber = -1;      // input file of the next message, -1 the current one
    int PreviousLine = -1;
    int PreviousFile = -1;
    int RepeatCount = 0;      // non-warning messages on the previous line
};

// The settings each pass starts from (as the options gave them).
struct PassStart {
    int ControlChar = '\\';
    bool SemicolonsRequired = false;
    int TabSize = 8;
};

struct CompilerState {
    KscHost* Host = nullptr;
    Settings Options;
    std::vector<CommandLineConstant> Constants;
    std::vector<std::string> ResponseFiles;  // being read, innermost last
    PassStart Restart;
    compiler_pass Pass = PASS_NONE;
    MessageState Messages;
    CompilerLists Lists;
    SymbolTable Symbols;
    AutomatonTables Automata;
    LexerState Lexer;
    PreprocessorState Preprocessor;
    StagingState Staging;
    CodeGenState CodeGen;
    DeclarationState Declarations;

    // Input. The lexer keeps CurrentLine (the line counter), FileNumber
    // (index in Lists.InputFiles) and CurrentFileName up to date.
    SourceHandle Input;
    std::string InputName;
    SourcePos InputStart;    // the input position after the skipped lines
    int InputStartLine = 0;
    int CurrentLine = 0;
    int FileNumber = 0;
    std::string CurrentFileName;
    SourcePos* EncodingSlot = nullptr;  // the position slot the encoding check keeps
    std::string TempFile;    // the concatenated sources, removed at the end

    // Outputs.
    ListHandle Listing;      // the assembler text (or the listing of "-l")
    int Image = 0;           // image handle, 0 when not open

    // The pass loop.
    int PassCount = 0;
    bool RescanRequested = false;
    bool SymbolsLeftUndefined = false;
    bool SleepUsed = false;
    std::int64_t CodeIndex = 0;    // code size in bytes so far
    std::int64_t GlobalCells = 0;  // global data size in cells
    SizeFigures Sizes;             // for the size report; the code size is CodeIndex

    // The literal queue of the lexer and code generator (cells).
    std::vector<std::int64_t> LiteralQueue;

    CompilerState();
    CompilerState(const CompilerState&) = delete;
    CompilerState& operator=(const CompilerState&) = delete;
    ~CompilerState();
};

// The state of the running compilation (a fresh one between compilations).
CompilerState& state();
// Starts a compilation over host: everything back to its defaults.
void begin_compilation(KscHost& host);
// Ends it: every table, list and file of it is released and the warning
// switches are cleared.
void end_compilation();

// Thrown to leave a compilation at once; caught only by ksc_compile.
struct Abandoned {
    int Result;
};
[[noreturn]] void abandon(int result);

}  // namespace ksc
