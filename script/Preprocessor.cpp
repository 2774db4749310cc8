#include "script/Preprocessor.h"

#include <algorithm>
#include <cctype>

#include "script/DebugInfo.h"
#include "script/Lexer.h"
#include "script/Messages.h"
#include "script/PreprocessorDetail.h"
#include "script/State.h"
#include "script/Symbols.h"

namespace ksc {

namespace {

PreprocessorState& Pre() { return state().Preprocessor; }

SourceFile& CurrentFile() {
    CompilerState& cs = state();
    return cs.Preprocessor.Stack.empty() ? *cs.Input : *cs.Preprocessor.Stack.back().File;
}

void TrimRight(std::string& s) {
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
}

// One physical line without its line end; false at the end of the file.
bool ReadPhysical(std::string& line) {
    CompilerState& cs = state();
    char buffer[LineLimit + 1];
    SourceFile& file = CurrentFile();
    if (cs.Host->ksc_srcread(file, buffer, sizeof buffer) == nullptr) return false;
    line = buffer;
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    } else if (!cs.Host->ksc_srceof(file)) {
        report_message(75);
        // The rest of the overlong line is dropped.
        while (cs.Host->ksc_srcread(file, buffer, sizeof buffer) != nullptr) {
            if (std::string_view(buffer).ends_with('\n')) break;
        }
    }
    return true;
}

void AdvanceLine() {
    CompilerState& cs = state();
    ++cs.CurrentLine;
    if (symbol_record* line = find_constant("__line")) line->Value = cs.CurrentLine;
}

void WriteListing(std::string_view text) {
    CompilerState& cs = state();
    if (cs.Listing) cs.Host->ksc_listwrite(*cs.Listing, text);
}

// The end of an included file: back to the file that included it.
void PopInclude() {
    CompilerState& cs = state();
    PreprocessorState& pre = cs.Preprocessor;
    IncludeFrame frame = std::move(pre.Stack.back());
    pre.Stack.pop_back();
    cs.Host->ksc_srcclose(std::move(frame.File));
    cs.CurrentFileName = frame.Name;
    pre.Library = frame.Library;
    pre.Depth = frame.Depth;
    pre.ActiveLevel = std::min(pre.ActiveLevel, pre.Depth);
    pre.Utf8 = frame.Utf8;
    pre.InComment = frame.InComment;
    cs.FileNumber = frame.FileNumber;
    cs.CurrentLine = frame.Line;
}

// At the end of a file; false when that ends the input.
bool EndOfFile() {
    CompilerState& cs = state();
    PreprocessorState& pre = cs.Preprocessor;
    if (!pre.Stack.empty()) {
        if (cs.Pass == PASS_SKIP_OUTPUT) report_message(1, "}", "-end of file-");
        PopInclude();
        return true;
    }
    if (!pre.Ended) {
        pre.Ended = true;
        if (pre.Depth > 0) report_message(1, "#endif", "-end of file-");
        if (pre.InComment) report_message(1, "*/", "-end of file-");
    }
    return false;
}

}  // namespace

void pass_literal(std::string_view line, std::size_t& i) {
    const char quote = line[i++];
    const char ctrl = static_cast<char>(state().Options.ControlChar);
    while (i < line.size() && line[i] != quote) i += (line[i] == ctrl && i + 1 < line.size()) ? 2 : 1;
    if (i < line.size()) ++i;
}

bool listing_active() {
    const CompilerState& cs = state();
    return cs.Options.ListingOnly && cs.Pass == PASS_SCAN;
}

// Copies a line to the listing, marking a change of file or a jump.
void list_line(const std::string& line) {
    CompilerState& cs = state();
    PreprocessorState& pre = cs.Preprocessor;
    if (pre.ListedFile != cs.FileNumber) {
        WriteListing("#file " + cs.CurrentFileName + "\n");
        pre.ListedFile = cs.FileNumber;
        pre.ListedLine = -1;
    }
    if (pre.ListedLine + 1 != cs.CurrentLine) WriteListing(FormatCArgs("#line %d\n", cs.CurrentLine - 1));
    WriteListing(line);
    WriteListing("\n");
    pre.ListedLine = cs.CurrentLine;
}

bool read_source_line(std::string& line) {
    PreprocessorState& pre = Pre();
    if (pre.Ended) return false;
    while (!ReadPhysical(line)) {
        if (!EndOfFile()) return false;
    }
    AdvanceLine();
    for (;;) {
        std::string trimmed = line;
        TrimRight(trimmed);
        if (trimmed.empty() || trimmed.back() != '\\') break;
        trimmed.back() = '\a';
        line = std::move(trimmed);
        std::string next;
        if (!ReadPhysical(next)) {
            report_message(49);
            break;
        }
        AdvanceLine();
        const std::size_t start = std::min(next.size(), next.find_first_not_of(" \t\a\v\f\r"));
        if (line.size() + next.size() - start > LineLimit) {
            report_message(75);
            break;
        }
        line.append(next, start);
    }
    return true;
}

void strip_comments(std::string& line) {
    PreprocessorState& pre = Pre();
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        const char next = i + 1 < line.size() ? line[i + 1] : '\0';
        if (pre.InComment) {
            if (c == '*' && next == '/') {
                line[i] = line[i + 1] = ' ';
                pre.InComment = false;
                i += 2;
                continue;
            }
            if (c == '/' && next == '*') {
                report_message(216);
                line[i + 1] = ' ';
            }
            line[i++] = ' ';
        } else if (c == '"' || c == '\'') {
            pass_literal(line, i);
        } else if (c == static_cast<char>(state().Options.ControlChar) && (next == '"' || next == '\'')) {
            i += 1;
            pass_literal(line, i);
        } else if (c == '/' && next == '*') {
            line[i] = line[i + 1] = ' ';
            pre.InComment = true;
            i += 2;
        } else if (c == '/' && next == '/') {
            if (line.find('\a') != std::string::npos) report_message(49);
            line.resize(i);
        } else {
            ++i;
        }
    }
}

bool read_program_line() {
    CompilerState& cs = state();
    PreprocessorState& pre = cs.Preprocessor;
    LexerState& lx = cs.Lexer;
    for (;;) {
        std::string line;
        if (pre.Reread) {
            pre.Reread = false;
            line = std::move(pre.HeldLine);
        } else {
            if (!read_source_line(line)) {
                lx.Line.clear();
                lx.Pos = 0;
                return false;
            }
            strip_comments(line);
        }
        const line_kind kind = preprocess_directive(line);
        if (pre.ForcedEnd) {
            lx.Line.clear();
            lx.Pos = 0;
            return true;
        }
        if (kind == LINE_PROGRAM) {
            substitute_macros(line);
            if (listing_active()) list_line(line);
            lx.Line = std::move(line);
            lx.Pos = 0;
            lx.LineFresh = true;
            return true;
        }
        if (listing_active() && kind == LINE_EMPTY) list_line("");
    }
}

std::string include_once_name(const std::string& fileName) {
    const std::size_t slash = fileName.find_last_of("/\\");
    std::string name = "_inc_" + (slash == std::string::npos ? fileName : fileName.substr(slash + 1));
    if (name.size() > 30) name.resize(30);
    for (char& c : name) {
        c = is_name_char(c) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
    }
    return name;
}

bool open_include_file(const std::string& name) {
    CompilerState& cs = state();
    PreprocessorState& pre = cs.Preprocessor;
    for (const char* extension : {"", ".i", ".inc", ".p", ".ksc"}) {
        const std::string path = name + extension;
        SourceHandle file = cs.Host->ksc_srcopen(path);
        if (!file) continue;
        IncludeFrame frame{nullptr,          cs.CurrentFileName, pre.Library, pre.Depth, pre.Utf8,
                           pre.InComment,    cs.FileNumber,      cs.CurrentLine};
        const bool utf8 = check_source_encoding(*cs.Host, *file, path);
        frame.File = std::move(file);
        pre.Stack.push_back(std::move(frame));
        cs.FileNumber = cs.Lists.add_input_file(path);
        cs.CurrentFileName = path;
        cs.CurrentLine = 0;
        pre.InComment = false;
        pre.Utf8 = utf8;
        add_debug_file(path);
        return true;
    }
    return false;
}

std::string find_include_file(const std::string& given, bool tryCurrentFolder, bool tryIncludeFolders) {
    CompilerState& cs = state();
    std::string name = given;
    std::replace(name.begin(), name.end(), '\\', '/');
    const auto exists = [&](const std::string& path) {
        for (const char* extension : {"", ".i", ".inc", ".p", ".ksc"}) {
            if (cs.Host->ksc_srcopen(path + extension)) return true;
        }
        return false;
    };
    if (tryCurrentFolder) {
        const std::string& current = cs.CurrentFileName;
        const std::size_t slash = current.find_last_of("/\\");
        const std::string path = slash == std::string::npos ? name : current.substr(0, slash + 1) + name;
        if (path.size() < MaxFileName + 1 && exists(path)) return path;
    }
    if (tryIncludeFolders && !name.starts_with('/')) {
        for (const std::string& folder : cs.Lists.IncludePaths.Items()) {
            if (exists(folder + name)) return folder + name;
        }
    }
    return {};
}

bool name_is_defined(std::string_view name) {
    const symbol_record* r = find_local(name);
    if (r == nullptr) r = find_global(name, 0);
    if (r != nullptr) {
        const std::uint16_t wanted = r->Kind == KIND_FUNCTION ? (USAGE_CONST | USAGE_DEFINED) : USAGE_DEFINED;
        if (r->Usage & wanted) return true;
    }
    return state().Lists.Macros.Find(name, static_cast<int>(name.size())) != nullptr;
}

void reset_preprocessor() {
    CompilerState& cs = state();
    PreprocessorState& pre = cs.Preprocessor;
    while (!pre.Stack.empty()) {
        cs.Host->ksc_srcclose(std::move(pre.Stack.back().File));
        pre.Stack.pop_back();
    }
    auto expression = std::move(pre.ConstantExpression);
    pre = PreprocessorState{};
    pre.ConstantExpression = std::move(expression);
    pre.Utf8 = cs.Input && check_source_encoding(*cs.Host, *cs.Input, cs.InputName);
}

}  // namespace ksc
