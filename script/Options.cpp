/*
 * Turns command-line words into the settings, constants, source names and include folders held in
 * state(). parse_argument sorts each word by its first character and form; words starting with "@"
 * name a file whose own words go back through parse_argument. Words take effect in the order
 * given, so an option that depends on the cell size sees the size set so far. Most malformed
 * values end the run through Invalid. derive_file_names works on the finished settings and so
 * belongs after all arguments.
 */
#include "script/Options.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "platform/FileSystem.h"
#include "script/Messages.h"
#include "script/State.h"
#include "script/Symbols.h"

namespace ksc {

namespace {

// Being noreturn, it lets callers such as Switch end without a return value, so abandon must not
// come back.
[[noreturn]] void Invalid() { abandon(ResultInvalidArguments); }

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Reads the whole text as a decimal number. "-5" is accepted; "+5", "5x", empty text and values
// beyond 64 bits give nothing.
std::optional<std::int64_t> Number(std::string_view text) {
    std::int64_t value = 0;
    if (text.empty()) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// For options where a bad number ends the run. Those that ignore a bad number call Number
// directly.
std::int64_t NumberOrInvalid(std::string_view text) {
    const auto n = Number(text);
    if (!n) Invalid();
    return *n;
}

// "+" sets, "-" clears, nothing toggles.
bool Switch(std::string_view value, bool current) {
    if (value.empty()) return !current;
    if (value == "+") return true;
    if (value == "-") return false;
    Invalid();
}

// The cast to unsigned char is needed because std::isalpha is undefined for negative char values,
// which bytes above 127 can be.
bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@'; }
bool IsNameChar(char c) { return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)); }

bool IsName(std::string_view text) {
    return !text.empty() && IsNameStart(text[0]) && std::all_of(text.begin(), text.end(), IsNameChar);
}

// "name=decimal" (the only form taken as a constant).
bool IsConstantDefinition(std::string_view arg) {
    // "N=-5" passes, while "N=" and "N=0x10" do not and are then taken as source names. The split
    // is at the first "=", so "N=1=2" fails on its second one.
    const std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos || !IsName(arg.substr(0, eq))) return false;
    std::string_view digits = arg.substr(eq + 1);
    if (!digits.empty() && digits[0] == '-') digits.remove_prefix(1);
    return !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Relies on IsConstantDefinition having passed, so the "=" is there. That check doesn't limit the
// digits: a value too large for 64 bits still ends in Invalid here.
void AddConstant(std::string_view arg) {
    const std::size_t eq = arg.find('=');
    std::string name(arg.substr(0, eq));
    if (name.size() > NameLimit) {
        report_message(200, name, LongerThanCharactersText(NameLimit));
        // The name is cut only after the message, which shows it in full.
        name.resize(NameLimit);
    }
    state().Constants.push_back({std::move(name), NumberOrInvalid(arg.substr(eq + 1))});
}

void AddSource(std::string_view arg) {
    Settings& o = state().Options;
    std::string name(arg);
    // A name without an extension gets ".p", so "main" becomes "main.p".
    if (file_extension(name).empty()) name += ".p";
    // The first source names the output unless one is set already: "src/main.p" gives "main.asm",
    // without the folder. A later "-o" still replaces it.
    if (o.OutputName.empty()) o.OutputName = change_extension(file_name_part(name), ".asm");
    state().Lists.Sources.Append(std::move(name));
}

void AddIncludeFolder(std::string_view value) {
    if (value.empty()) return;
    StringList& paths = state().Lists.IncludePaths;
    std::string folder;
    // A leading "~" stands for the first include folder in the list: with "inc/" first, "~/lib"
    // becomes "inc/lib/". The separator after "~" is dropped because stored folders already end in
    // one.
    if (value[0] == '~') {
        value.remove_prefix(1);
        if (!value.empty() && IsSeparator(value[0])) value.remove_prefix(1);
        folder = (paths.At(0) ? *paths.At(0) : std::string()) + std::string(value);
    } else {
        folder = std::string(value);
    }
    folder = with_forward_slashes(folder);
    // Each stored folder ends in "/", so a file name can be joined to it directly.
    if (folder.empty() || folder.back() != '/') folder += '/';
    paths.Append(std::move(folder));
}

// Reads hexadecimal digits from the left, four bits each, so "1A" gives 26. Beyond 16 digits the
// earliest ones are shifted out of the 64-bit key.
std::uint64_t CipherKey(std::string_view hex) {
    std::uint64_t key = 0;
    for (const char c : hex) {
        unsigned digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else {
            // A character that is not a hexadecimal digit adds its low four bits and is not
            // rejected: "G" is 0x47 and counts as 7.
            digit = static_cast<unsigned char>(c) & 0x0F;
        }
        key = (key << 4) + digit;
    }
    return key;
}

// Takes "name=number" with a negative number, such as "foo=-5"; anything else is silently ignored.
// One accepted entry is enough to turn WriteLibraryTable off.
void NativeNumberOption(std::string_view value) {
    const std::size_t eq = value.find('=');
    if (eq == std::string_view::npos) return;
    const auto n = Number(value.substr(eq + 1));
    if (!n || *n >= 0) return;
    state().Lists.NativeNumbers.push_back({std::string(value.substr(0, eq)), *n});
    state().Options.WriteLibraryTable = false;
}

// Splits the value into leading digits and a mode: "203-" passes 203 with 0, "203+" passes 1 and a
// bare "203" passes 2. Any other ending has no effect, but missing digits are invalid.
void WarningOption(std::string_view value) {
    std::size_t digits = 0;
    while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
    // The number is capped before the cast, so a huge value can't wrap round to some other
    // warning's number.
    const int number = static_cast<int>(std::min<std::int64_t>(NumberOrInvalid(value.substr(0, digits)), 100000));
    const std::string_view mode = value.substr(digits);
    if (mode.empty()) {
        ksc_enablewarning(number, 2);
    } else if (mode == "+") {
        ksc_enablewarning(number, 1);
    } else if (mode == "-") {
        ksc_enablewarning(number, 0);
    }
}

// A bare option or a sign switches between 0 and 1; a number gives the size itself. "+" therefore
// sets a size of 1, even over a larger one.
void OverlayOption(std::string_view value, Settings& o) {
    if (value.empty() || value == "+" || value == "-") {
        o.OverlaySize = Switch(value, o.OverlaySize != 0) ? 1 : 0;
    } else {
        o.OverlaySize = NumberOrInvalid(value);
        if (o.OverlaySize < 0) Invalid();
    }
    // The limit is two to the power of half a cell's bits: 65536 with 4-byte cells, 256 with
    // 2-byte ones. The 64-bit one is needed because 8-byte cells shift by 32. A cell size given
    // later does not recompute it.
    const std::int64_t most = std::int64_t{1} << (o.CellSize * 4);
    if (o.OverlaySize >= most) o.OverlaySize = most;
}

void CellSizeOption(std::string_view value, Settings& o) {
    const std::int64_t bits = NumberOrInvalid(value);
    if (bits != 16 && bits != 32 && bits != 64) Invalid();
    // The option is in bits and the setting in bytes, so 32 becomes 4.
    o.CellSize = static_cast<int>(bits / 8);
    // The alignment is raised when it is below the cell size, and an alignment of 4 follows the
    // cell size down as well, so 16-bit cells turn it into 2. A larger one, such as 16, stays.
    if (o.DataAlignment < o.CellSize || o.DataAlignment == 4) o.DataAlignment = o.CellSize;
}

// The option letters that take a value, and the one form they share.
void ValueOption(char letter, std::string_view value, Settings& o) {
    switch (letter) {
        case 'A': {
            const std::int64_t n = NumberOrInvalid(value);
            // The alignment must be a multiple of the cell size in force at this point: with
            // 4-byte cells 8 passes and 6 is refused. A cell size option meant to affect this has
            // to come first.
            if (n < 1 || n % o.CellSize != 0 || n > std::numeric_limits<int>::max()) Invalid();
            o.DataAlignment = static_cast<int>(n);
            return;
        }
        case 'C': CellSizeOption(value, o); return;
        case 'c': return;  // a code page name: accepted, not used
        case 'd': {
            const std::int64_t n = NumberOrInvalid(value);
            if (n < 0 || n > 3) Invalid();
            // Levels 2 and 3 are both stored as 3; they differ in that 3 also sets optimisation to
            // 0. A later "-O" can raise it again.
            o.DebugLevel = n >= 2 ? 3 : static_cast<int>(n);
            if (n == 3) o.OptimisationLevel = 0;
            return;
        }
        case 'e': o.ErrorFile = std::string(value); return;
        case 'i': AddIncludeFolder(value); return;
        case 'k': o.CipherKey = CipherKey(value); return;
        case 'N': NativeNumberOption(value); return;
        case 'O':
            if (value.size() != 1 || value[0] < '0' || value[0] > '3') Invalid();
            o.OptimisationLevel = value[0] - '0';
            return;
        case 'o':
            if (value.empty()) Invalid();
            o.OutputName = std::string(value);
            return;
        case 'p': o.PrefixFile = std::string(value); return;
        case 'S': {
            const std::int64_t n = NumberOrInvalid(value);
            if (n < 33) Invalid();
            o.StackCells = n;
            return;
        }
        case 's': {
            const std::int64_t n = NumberOrInvalid(value);
            if (n < 0 || n > std::numeric_limits<int>::max()) Invalid();
            o.SkipLines = static_cast<int>(n);
            return;
        }
        case 't':
            // A value outside 2 to 8, or one that is no number, is ignored and leaves
            // TabSizeExplicit untouched.
            if (const auto n = Number(value); n && *n >= 2 && *n <= 8) {
                o.TabSize = static_cast<int>(*n);
                o.TabSizeExplicit = true;
            }
            return;
        case 'V': OverlayOption(value, o); return;
        case 'v':
            if (value.empty()) {
                o.Verbosity = 2;
            } else {
                if (value.size() != 1 || value[0] < '0' || value[0] > '9') Invalid();
                o.Verbosity = value[0] - '0';
            }
            // The "a" option applies the same cap, so the result doesn't depend on which of the
            // two comes first.
            if (o.AssemblerOnly && o.Verbosity > 1) o.Verbosity = 1;
            return;
        case 'w': WarningOption(value); return;
        case 'X': {
            // "XD=4096" sets the data limit and "X=4096" the image limit. The "D" comes before the
            // separator, which is why Option passes this value on unstripped.
            const bool data = !value.empty() && value[0] == 'D';
            if (data) value.remove_prefix(1);
            if (!value.empty() && (value[0] == '=' || value[0] == ':')) value.remove_prefix(1);
            const std::int64_t n = NumberOrInvalid(value);
            if (n <= 64) Invalid();
            (data ? o.DataStackLimit : o.ImageLimit) = n;
            return;
        }
        case ';': o.SemicolonsRequired = Switch(value, o.SemicolonsRequired); return;
        // The switch works on the opposite of the setting: "+" forbids bare calls, "-" allows
        // them, and no sign flips the current choice.
        case '(': o.BareCallsAllowed = !Switch(value, !o.BareCallsAllowed); return;
        default: Invalid();
    }
}

void Option(std::string_view arg) {
    Settings& o = state().Options;
    // A lone "-" has no letter to read at index 1.
    if (arg.size() < 2) Invalid();
    const char letter = arg[1];
    std::string_view value = arg.substr(2);
    switch (letter) {
        case 'a':
        case 'l':
            if (!value.empty()) Invalid();
            if (letter == 'a') {
                o.AssemblerOnly = true;
                if (o.Verbosity > 1) o.Verbosity = 1;
            } else {
                o.ListingOnly = true;
            }
            return;
        case 'T': return;
        case '\\': o.ControlChar = '\\'; return;
        case '^': o.ControlChar = '^'; return;
        case 'X': ValueOption(letter, value, o); return;  // "D" before its own separator
        default: break;
    }
    // One separator is dropped, so "-oname", "-o=name" and "-o:name" mean the same. A second one
    // stays part of the value.
    if (!value.empty() && (value[0] == '=' || value[0] == ':')) value.remove_prefix(1);
    ValueOption(letter, value, o);
}

// Runs each word of a file as if it stood on the command line, and calls itself through
// parse_argument when a word starts with "@".
void ResponseFile(std::string_view arg) {
    const std::string name(arg.substr(1));
    auto& open = state().ResponseFiles;
    // A file that names itself, directly or through others, would never end.
    if (std::find(open.begin(), open.end(), name) != open.end()) Invalid();
    SourceHandle file = state().Host->ksc_srcopen(name);
    if (!file) report_message(100, name);
    std::string text = file->Bytes();
    // The text has been copied, so the source is released before any nested file is opened.
    file.reset();
    // Blanks out from each "#" to the end of its line, even when the "#" is in the middle of a
    // word. The line break stays and still separates words.
    for (std::size_t i = text.find('#'); i != std::string::npos; i = text.find('#', i)) {
        while (i < text.size() && text[i] != '\n' && text[i] != '\r') text[i++] = ' ';
    }
    open.push_back(name);
    struct Pop {
        // The destructor takes the name off the list when this file is done, so the same file may
        // be named again later; only nesting inside itself is refused.
        ~Pop() { state().ResponseFiles.pop_back(); }
    } pop;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t\r\n", pos);
        if (start == std::string::npos) break;
        const std::size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        // Words are split at blanks alone, without quoting, so a path with a space becomes two
        // arguments. The view points into text, which lives until the loop ends.
        parse_argument(std::string_view(text).substr(start, end - start));
        pos = end;
    }
}

}  // namespace

// The first character is tested before the constant form, so "@a=1" names a file although "@" may
// start a name. What matches none of the other forms is a source.
void parse_argument(std::string_view arg) {
    if (arg.empty()) return;
    if (arg[0] == '-') {
        Option(arg);
    } else if (arg[0] == '@') {
        ResponseFile(arg);
    } else if (IsConstantDefinition(arg)) {
        AddConstant(arg);
    } else {
        AddSource(arg);
    }
}

void parse_arguments(int argc, const char* const argv[]) {
    // Starts at 1, as the first entry is the program's own name. A null entry becomes an empty
    // word, which parse_argument skips.
    for (int i = 1; i < argc; ++i) parse_argument(argv[i] ? argv[i] : "");
}

// The extension includes its dot: "a/b.p" gives ".p". A dot that starts the file name, as in
// "dir/.rc", or one in a folder, as in "dir.d/file", doesn't count.
std::string_view file_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || IsSeparator(name[dot - 1])) return {};
    if (name.find_first_of("/\\", dot) != std::string_view::npos) return {};
    return name.substr(dot);
}

// Appends ext when there is no extension to replace, so both "game" and "game.p" become "game.asm"
// for ".asm".
std::string change_extension(std::string_view name, std::string_view ext) {
    const std::string_view current = file_extension(name);
    return std::string(name.substr(0, name.size() - current.size())) + std::string(ext);
}

std::string_view file_name_part(std::string_view name) {
    const std::size_t sep = name.find_last_of("/\\");
    return sep == std::string_view::npos ? name : name.substr(sep + 1);
}

std::string with_forward_slashes(std::string_view name) {
    std::string s(name);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

void derive_file_names() {
    Settings& o = state().Options;
    // This view points into OutputName, so it must not be used after that string is assigned
    // below.
    const std::string_view ext = file_extension(o.OutputName);
    std::string lower(ext);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // "game" and "game.ASM" both give the image "game.ksx", while "game.bin" is kept as the image
    // name.
    if (ext.empty() || lower == ".asm") {
        o.ImageName = change_extension(o.OutputName, ".ksx");
    } else {
        o.ImageName = o.OutputName;
    }
    // Must follow the choice of ImageName, since it replaces the extension that choice is based
    // on. A second call would see ".asm" or ".lst" in place of the name the user gave.
    o.OutputName = change_extension(o.OutputName, o.ListingOnly ? ".lst" : ".asm");
}

std::string default_include_folder() {
    std::string exe(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size());
    // readlink writes no terminating zero, so its count sets the length. On failure the path
    // becomes empty.
    exe.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    const std::string folder = rtl::ExtractFilePath(exe);
    const std::string beside = folder + "include/";
    if (rtl::DirectoryExists(beside)) return beside;
    // Falls back to the folder one level up: for "/opt/k/bin/ksc" it tries "/opt/k/bin/include/"
    // and then returns "/opt/k/include/" without testing that it exists. The trailing delimiter
    // has to go first, or ExtractFilePath would return the same folder.
    return rtl::ExtractFilePath(rtl::ExcludeTrailingPathDelimiter(folder)) + "include/";
}

}  // namespace ksc
