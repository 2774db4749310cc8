#pragma once
// The loader's console output: every text goes straight to the standard
// output or standard error descriptor as UTF-8, whether that is a terminal,
// a file or a pipe. The "W" forms are the ones the loader uses; the others
// route the same way. None appends a line break.
//
// Formatting uses a stack buffer for ordinary lines and the heap only for a
// longer text, so no line is ever cut short.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string_view>

// Where one of the two standard streams goes.
struct TConsoleTarget {
    int Fd = -1;
    bool IsTerminal = false;
};

// Descriptors 1 and 2, each a terminal when isatty says so. Runs once at
// start-up, before anything is printed.
void ConsoleOutInit();
// Explicit targets (redirection by the caller, and tests).
void ConsoleOutInit(TConsoleTarget out, TConsoleTarget err);

// Whether the layer's standard output (stdout) or standard error (stderr)
// is a terminal; other streams are asked directly.
bool ConIsTerminal(std::FILE* stream);

// Formatted output returns the length of the formatted text, the plain
// forms what the write reported. stdout and stderr go through the layer,
// any other stream through the C runtime.
int ConWPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int ConFWPrintf(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int ConFPutWs(std::string_view text, std::FILE* stream);
int ConPutWs(std::string_view text);

int ConPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
int ConFPrintf(std::FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
int ConFPuts(std::string_view text, std::FILE* stream);
int ConPuts(std::string_view text);

// A percentage on standard output that overwrites itself in place, printed
// at most twice a second and only when standard output is a terminal.
class ConsoleProgress {
public:
    using TTickSource = std::function<std::uint32_t()>;

    ConsoleProgress();
    // ticks gives milliseconds that may wrap (tests pass their own clock).
    explicit ConsoleProgress(TTickSource ticks);

    // True when it printed.
    bool Update(std::int32_t value);
    // 100, whatever the time and the last value.
    void Finish();

private:
    int Print(std::int32_t value);

    TTickSource FTicks;
    std::uint32_t FLastPrintTime = 0;
    std::int32_t FLastValue = -1;
    std::int32_t FPrinted = 0;  // above 0: a percentage is on the screen
};
