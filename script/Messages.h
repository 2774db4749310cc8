#pragma once
// Every diagnostic of the script compiler goes through report_message: it
// decides whether a message shows, names its file and lines, hands it to
// the host or appends it to the error file, counts it and stops the
// compilation after a fatal error or too many errors. Also the warning
// switches and the closing count line.

#include <bitset>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Format.h"

namespace ksc {

inline constexpr int FirstWarning = 200;
inline constexpr int LastWarning = 238;
inline constexpr int MaxErrors = 26;

// A message number with hint h (1-3) appended to its text.
constexpr int with_hint(int number, int hint) { return number | (hint << 16); }

// Reports message number (optionally with_hint) with the arguments its
// text takes. Returns 0; leaves through abandon() when the compilation
// stops (a fatal error, the 26th error, a host asking to stop).
int report_message_v(int number, std::span<const rtl::FormatArg> args);
template <class... A>
int report_message(int number, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return report_message_v(number, {});
    } else {
        const rtl::FormatArg list[] = {rtl::FormatArg(args)...};
        return report_message_v(number, list);
    }
}

// The counts the messages show, with their words: bytes ("2 байта") and,
// after "длиннее", characters ("31 символа").
std::string BytesText(long long bytes);
std::string LongerThanCharactersText(std::size_t characters);

// Fatal error 102: a saved source position could not be had, so the
// compilation cannot return to its place in a file.
[[noreturn]] void fatal_no_position();

// Position of the next message. 0 clears the suppression flag, 1 sets it,
// 2 marks the current line as the start of the range, 3 clears range and
// file, 4 sets the single line to value, 5 the file number to value.
void set_error_position(int code, int value = 0);

// The kind word and text of a message number; empty for an unknown one.
const char* message_kind(int number);
std::string message_text(int number);
std::string hint_text(int hint);

// The disabled warnings and their saved sets. They belong to no single
// compilation's state: a warning switched off before ksc_compile stays off
// until that compilation ends.
struct WarningSwitches {
    std::bitset<LastWarning - FirstWarning + 1> Disabled;
    std::vector<std::bitset<LastWarning - FirstWarning + 1>> Saved;
};
WarningSwitches& warning_switches();
bool warning_disabled(int number);

void push_warnings();
// Error 97 when nothing was pushed.
void pop_warnings();
// At the end of a compilation: error 96 when pushed sets remain; then the
// stack and the disabled set are cleared.
void clear_warning_stack();

// Prints "\n%d Error%s.\n" or "\n%d Warning%s.\n" through the host unless
// an error file is used (nothing when there was neither).
void print_count_line();

}  // namespace ksc

// Mode 0 disables warning number, 1 enables it, 2 toggles it; 1, or 0
// without change for a number outside 200-238 or another mode.
int ksc_enablewarning(int number, int mode);
