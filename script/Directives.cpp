#include <algorithm>

#include "script/DebugInfo.h"
#include "script/Lexer.h"
#include "script/Messages.h"
#include "script/Preprocessor.h"
#include "script/PreprocessorDetail.h"
#include "script/State.h"
#include "script/Symbols.h"

namespace ksc {

namespace {

PreprocessorState& Pre() { return state().Preprocessor; }
LexerState& Lex() { return state().Lexer; }

bool Skipping() {
    const PreprocessorState& pre = Pre();
    return pre.ActiveLevel > 0 && (pre.Levels[static_cast<std::size_t>(pre.ActiveLevel)] & 1);
}

bool OpenLevel(bool& evaluate) {
    PreprocessorState& pre = Pre();
    if (pre.Depth == MaxConditionalDepth) report_message(102, "Conditional compilation stack");
    const bool skipping = Skipping();
    ++pre.Depth;
    pre.Levels[static_cast<std::size_t>(pre.Depth)] = 0;
    evaluate = !skipping;
    if (!skipping) pre.ActiveLevel = pre.Depth;
    return true;
}

void SetCondition(bool value) {
    PreprocessorState& pre = Pre();
    pre.Levels[static_cast<std::size_t>(pre.Depth)] = value ? 2 : 1;
}

void IfDirective() {
    bool evaluate = false;
    OpenLevel(evaluate);
    if (!evaluate) return;
    std::int64_t value = 0;
    directive_expression(value);
    SetCondition(value != 0);
}

void IfdefDirective(bool wanted) {
    bool evaluate = false;
    OpenLevel(evaluate);
    if (!evaluate) return;
    const int code = scan_token();
    if (code != TOKEN_IDENTIFIER) {
        report_message(76, current_token().Text);
        SetCondition(false);
        return;
    }
    const std::string name = current_token().Text;
    const bool defined = name_is_defined(name);
    if (!defined) state().Lists.UndefinedNames.Add(name, state().CurrentLine);
    expect_line_end();
    SetCondition(defined == wanted);
}

void ElseDirective(bool elseif) {
    PreprocessorState& pre = Pre();
    if (pre.Depth == 0) {
        report_message(26);
        return;
    }
    std::uint8_t& level = pre.Levels[static_cast<std::size_t>(pre.Depth)];
    if (level & 4) {
        report_message(elseif ? 61 : 60);
        return;
    }
    const bool active = pre.ActiveLevel == pre.Depth;
    if (level & 2) {
        level |= 1;
        if (elseif && active) {
            std::int64_t discarded = 0;
            directive_expression(discarded);
        }
    } else if (elseif) {
        std::int64_t value = 0;
        if (active) directive_expression(value);
        level = static_cast<std::uint8_t>((level & 4) | (active && value != 0 ? 2 : 1));
    } else {
        level &= static_cast<std::uint8_t>(~1);
    }
    if (!elseif) {
        level |= 4;
        expect_line_end();
    }
}

void EndifDirective() {
    PreprocessorState& pre = Pre();
    if (pre.Depth == 0) {
        report_message(26);
        return;
    }
    --pre.Depth;
    pre.ActiveLevel = std::min(pre.ActiveLevel, pre.Depth);
    expect_line_end();
}

void IncludeDirective(bool silent) {
    LexerState& lx = Lex();
    skip_blanks();
    const char open = lx.Pos < lx.Line.size() ? lx.Line[lx.Pos] : '\0';
    std::string name;
    bool quoted = open == '"';
    if (open == '<' || quoted) {
        const char close = quoted ? '"' : '>';
        const std::size_t end = lx.Line.find(close, lx.Pos + 1);
        if (end == std::string::npos) {
            report_message(37);
            return;
        }
        name = lx.Line.substr(lx.Pos + 1, end - lx.Pos - 1);
        lx.Pos = end + 1;
        expect_line_end();
    } else {
        name = rest_of_line();
    }
    if (name.size() > MaxFileName) {
        report_message(37);
        return;
    }
    const std::string once = include_once_name(name);
    if (find_constant(once) != nullptr) return;
    const std::string path = find_include_file(name, open != '<', true);
    if (path.empty() || !open_include_file(path)) {
        if (!silent) report_message(100, name);
        return;
    }
    add_constant(once, 1, STORAGE_GLOBAL, 0);
}

void UndefDirective() {
    CompilerState& cs = state();
    if (scan_token() != TOKEN_IDENTIFIER) {
        report_message(20, current_token().Text);
        return;
    }
    const std::string name = current_token().Text;
    if (cs.Lists.Macros.Delete(name, static_cast<int>(name.size()))) {
    } else if (symbol_record* constant = find_constant(name)) {
        const auto doomed = [constant](symbol_record& r) { return &r == constant; };
        cs.Symbols.Local.EraseIf(doomed);
        cs.Symbols.Global.EraseIf(doomed);
    } else {
        report_message(17, name);
    }
    expect_line_end();
}

void LineDirective() {
    if (scan_token() != TOKEN_INTEGER) {
        report_message(8);
        return;
    }
    // Kept where counting on cannot overflow.
    state().CurrentLine = static_cast<int>(std::clamp<std::int64_t>(current_token().Value, 0, 1'000'000'000));
    expect_line_end();
}

void FileDirective() {
    CompilerState& cs = state();
    LexerState& lx = Lex();
    skip_blanks();
    const std::size_t end = lx.Pos < lx.Line.size() && lx.Line[lx.Pos] == '"' ? lx.Line.find('"', lx.Pos + 1)
                                                                             : std::string::npos;
    if (end == std::string::npos || end - lx.Pos - 1 > MaxFileName) {
        report_message(37);
        return;
    }
    cs.CurrentFileName = lx.Line.substr(lx.Pos + 1, end - lx.Pos - 1);
    cs.FileNumber = cs.Lists.add_input_file(cs.CurrentFileName);
    add_debug_file(cs.CurrentFileName);
    lx.Pos = end + 1;
    expect_line_end();
}

void EndinputDirective() {
    CompilerState& cs = state();
    PreprocessorState& pre = cs.Preprocessor;
    expect_line_end();
    if (pre.Stack.empty()) {
        // The main input stays open for the next pass to rewind.
        pre.Ended = true;
        return;
    }
    // Read to its end, so the next line read pops it.
    char buffer[LineLimit + 1];
    while (cs.Host->ksc_srcread(*pre.Stack.back().File, buffer, sizeof buffer) != nullptr) {
    }
}

// Whether a directive line is copied to the listing.
bool Listed(int code) {
    switch (code) {
        case TOKEN_DIRECTIVE_IF:
        case TOKEN_DIRECTIVE_IFDEF:
        case TOKEN_DIRECTIVE_IFNDEF:
        case TOKEN_DIRECTIVE_ELSE:
        case TOKEN_DIRECTIVE_ELSEIF:
        case TOKEN_DIRECTIVE_ENDIF:
        case TOKEN_DIRECTIVE_INCLUDE:
        case TOKEN_DIRECTIVE_TRYINCLUDE:
        case TOKEN_DIRECTIVE_DEFINE:
        case TOKEN_DIRECTIVE_UNDEF:
        case TOKEN_DIRECTIVE_LINE:
        case TOKEN_DIRECTIVE_FILE: return false;
        default: return true;
    }
}

void Execute(int code, std::string& line) {
    (void)line;
    CompilerState& cs = state();
    switch (code) {
        case TOKEN_DIRECTIVE_IF: IfDirective(); break;
        case TOKEN_DIRECTIVE_IFDEF: IfdefDirective(true); break;
        case TOKEN_DIRECTIVE_IFNDEF: IfdefDirective(false); break;
        case TOKEN_DIRECTIVE_ELSE: ElseDirective(false); break;
        case TOKEN_DIRECTIVE_ELSEIF: ElseDirective(true); break;
        case TOKEN_DIRECTIVE_ENDIF: EndifDirective(); break;
        default:
            if (Skipping()) return;
            switch (code) {
                case TOKEN_DIRECTIVE_INCLUDE: IncludeDirective(false); break;
                case TOKEN_DIRECTIVE_TRYINCLUDE: IncludeDirective(true); break;
                case TOKEN_DIRECTIVE_DEFINE: define_macro(line); break;
                case TOKEN_DIRECTIVE_UNDEF: UndefDirective(); break;
                case TOKEN_DIRECTIVE_ASSERT:
                    if (cs.Options.DebugLevel & 1) {
                        const std::size_t at = Lex().Pos;
                        const std::string text = rest_of_line();
                        Lex().Pos = at;
                        std::int64_t value = 1;
                        if (directive_expression(value) && value == 0) report_message(110, text);
                    }
                    break;
                case TOKEN_DIRECTIVE_ERROR: report_message(111, rest_of_line()); break;
                case TOKEN_DIRECTIVE_WARNING: report_message(220, rest_of_line()); break;
                case TOKEN_DIRECTIVE_LINE: LineDirective(); break;
                case TOKEN_DIRECTIVE_FILE: FileDirective(); break;
                case TOKEN_DIRECTIVE_ENDINPUT: EndinputDirective(); break;
                case TOKEN_DIRECTIVE_PRAGMA: execute_pragma(); break;
                default: report_message(31); break;
            }
    }
}

}  // namespace

void skip_blanks() {
    LexerState& lx = Lex();
    while (is_blank(char_at(lx.Line, lx.Pos))) ++lx.Pos;
}

std::string rest_of_line() {
    LexerState& lx = Lex();
    skip_blanks();
    std::string text = lx.Line.substr(std::min(lx.Pos, lx.Line.size()));
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    lx.Pos = lx.Line.size();
    return text;
}

void expect_line_end() {
    skip_blanks();
    if (Lex().Pos < Lex().Line.size()) report_message(38);
}

bool directive_expression(std::int64_t& value) {
    CompilerState& cs = state();
    LexerState& lx = cs.Lexer;
    if (cs.Preprocessor.StagingPending) report_message(57);
    std::string rest = lx.Line.substr(std::min(lx.Pos, lx.Line.size()));
    substitute_macros(rest);
    lx.Line = std::move(rest);
    lx.Pos = 0;
    value = 0;
    if (cs.Preprocessor.ConstantExpression) return cs.Preprocessor.ConstantExpression(value);
    // Without the expression parser only a number or a named constant,
    // optionally negated, is understood.
    bool negative = false;
    if (scan_token() == '-') {
        negative = true;
        scan_token();
    }
    const Token& t = current_token();
    const symbol_record* constant = t.Code == TOKEN_IDENTIFIER ? find_constant(t.Text) : nullptr;
    if (t.Code != TOKEN_INTEGER && constant == nullptr) {
        report_message(8);
        return false;
    }
    const std::uint64_t magnitude = static_cast<std::uint64_t>(constant ? constant->Value : t.Value);
    value = static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    expect_line_end();
    return true;
}

line_kind preprocess_directive(std::string& line) {
    CompilerState& cs = state();
    PreprocessorState& pre = cs.Preprocessor;
    LexerState& lx = cs.Lexer;
    const std::size_t start = line.find_first_not_of(" \t\a\v\f\r");
    if (start == std::string::npos) return LINE_EMPTY;
    if (line[start] != '#') return Skipping() ? LINE_SKIPPED : LINE_PROGRAM;
    if (!cs.Options.SemicolonsRequired && pre.StagingPending && !Skipping()) {
        // The pending statement ends first; the line is read again after.
        pre.StagingPending = false;
        pre.ForcedEnd = true;
        pre.Reread = true;
        pre.HeldLine = line;
        return LINE_DIRECTIVE;
    }
    // The directive word is read by the lexer, from a line of its own.
    const std::string saved = std::move(lx.Line);
    const std::size_t savedPos = lx.Pos;
    const bool savedPush = lx.PushedBack;
    const Token savedToken = lx.Current;
    lx.Line = line;
    lx.Pos = start;
    lx.InDirective = true;
    const int code = scan_token();
    const bool known = code >= TOKEN_DIRECTIVE_ASSERT && code <= TOKEN_DIRECTIVE_WARNING;
    if (!known) {
        report_message(31);
    } else {
        if (listing_active() && Listed(code) && !Skipping()) list_line(line);
        Execute(code, line);
    }
    lx.InDirective = false;
    lx.Line = saved;
    lx.Pos = savedPos;
    lx.PushedBack = savedPush;
    lx.Current = savedToken;
    return LINE_DIRECTIVE;
}

}  // namespace ksc
