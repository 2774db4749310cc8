#include <cctype>

#include "script/Lexer.h"
#include "script/Messages.h"
#include "script/PreprocessorDetail.h"
#include "script/State.h"
#include "script/Symbols.h"

namespace ksc {

namespace {

LexerState& Lex() { return state().Lexer; }

bool AtLineEnd() {
    skip_blanks();
    return Lex().Pos >= Lex().Line.size();
}

template <class Apply>
void WithExpression(Apply apply) {
    std::int64_t value = 0;
    if (directive_expression(value)) apply(value);
}

void CtrlChar() {
    CompilerState& cs = state();
    if (AtLineEnd()) {
        cs.Options.ControlChar = cs.Restart.ControlChar;
        return;
    }
    if (scan_token() != TOKEN_INTEGER) {
        report_message(27);
        return;
    }
    cs.Options.ControlChar = static_cast<int>(current_token().Value);
    expect_line_end();
}

void Library() {
    CompilerState& cs = state();
    LexerState& lx = Lex();
    skip_blanks();
    std::string name;
    if (lx.Pos < lx.Line.size() && lx.Line[lx.Pos] == '"') {
        const std::size_t end = lx.Line.find('"', lx.Pos + 1);
        if (end == std::string::npos) {
            report_message(37);
            return;
        }
        name = lx.Line.substr(lx.Pos + 1, std::min<std::size_t>(end - lx.Pos - 1, NameLimit));
        lx.Pos = end + 1;
    } else {
        while (lx.Pos < lx.Line.size() && (is_name_char(lx.Line[lx.Pos]) || lx.Line[lx.Pos] == '-')) {
            if (name.size() < NameLimit + 1) name.push_back(lx.Line[lx.Pos]);
            ++lx.Pos;
        }
    }
    expect_line_end();
    if (name == "-") {
        cs.Options.WriteLibraryTable = false;
    } else if (name.empty()) {
        cs.Preprocessor.Library.clear();
    } else {
        if (cs.Symbols.Libraries.FindName(name) == nullptr) cs.Symbols.Libraries.Append({name, 0, 0, 0});
        cs.Preprocessor.Library = name;
    }
}

void Rational() {
    CompilerState& cs = state();
    LexerState& lx = Lex();
    if (scan_token() != TOKEN_IDENTIFIER) {
        report_message(20, current_token().Text);
        return;
    }
    const std::string tag = current_token().Text;
    int decimals = 0;
    skip_blanks();
    if (lx.Pos < lx.Line.size() && lx.Line[lx.Pos] == '(') {
        ++lx.Pos;
        const bool number = scan_token() == TOKEN_INTEGER;
        const std::int64_t n = current_token().Value;
        if (!number || n < 1 || n > 9) report_message(68);
        else decimals = static_cast<int>(n);
        skip_blanks();
        if (lx.Pos < lx.Line.size() && lx.Line[lx.Pos] == ')') ++lx.Pos;
    }
    expect_line_end();
    if (cs.Options.CellSize < 4) {
        report_message(68);
        return;
    }
    const std::uint32_t id = add_tag(tag);
    if (lx.RationalSet && (lx.RationalTag != id || lx.RationalDecimals != decimals)) {
        report_message(69);
        return;
    }
    lx.RationalSet = true;
    lx.RationalTag = id;
    lx.RationalDecimals = decimals;
}

void Unused() {
    for (;;) {
        if (scan_token() != TOKEN_IDENTIFIER) {
            report_message(20, current_token().Text);
            return;
        }
        const std::string name = current_token().Text;
        symbol_record* r = find_local(name);
        if (r == nullptr) r = find_global(name, 0);
        if (r == nullptr) {
            report_message(17, name);
        } else {
            const bool variable = r->Kind == KIND_VARIABLE || r->Kind == KIND_REFERENCE || r->Kind == KIND_ARRAY ||
                                  r->Kind == KIND_REFARRAY;
            mark_usage(*r, variable ? USAGE_READ | USAGE_WRITTEN : USAGE_READ);
        }
        if (AtLineEnd()) return;
        if (scan_token() != ',') {
            report_message(38);
            return;
        }
    }
}

void Warning() {
    if (scan_token() != TOKEN_IDENTIFIER) {
        report_message(207);
        return;
    }
    const std::string word = current_token().Text;
    if (word == "push") {
        push_warnings();
        expect_line_end();
    } else if (word == "pop") {
        pop_warnings();
        expect_line_end();
    } else if (word == "enable" || word == "disable") {
        WithExpression([&](std::int64_t n) { ksc_enablewarning(static_cast<int>(n), word == "enable" ? 1 : 0); });
    } else {
        report_message(207);
    }
}

}  // namespace

void execute_pragma() {
    CompilerState& cs = state();
    Settings& o = cs.Options;
    if (scan_token() != TOKEN_IDENTIFIER) {
        report_message(207);
        return;
    }
    const std::string name = current_token().Text;
    if (name == "ksxlimit") {
        WithExpression([&](std::int64_t v) { o.ImageLimit = v; });
    } else if (name == "ksxram") {
        WithExpression([&](std::int64_t v) { o.DataStackLimit = v; });
    } else if (name == "dynamic") {
        WithExpression([&](std::int64_t v) { o.StackCells = v; });
    } else if (name == "overlaysize") {
        WithExpression([&](std::int64_t v) {
            o.OverlaySize = v;
            if (symbol_record* c = find_constant("overlaysize")) c->Value = v;
        });
    } else if (name == "semicolon") {
        WithExpression([&](std::int64_t v) { o.SemicolonsRequired = v != 0; });
    } else if (name == "tabsize") {
        WithExpression([&](std::int64_t v) {
            if (v < 2 || v > 8) return;
            o.TabSize = static_cast<int>(v);
            o.TabSizeExplicit = true;
        });
    } else if (name == "align") {
        cs.Preprocessor.AlignPending = true;
        expect_line_end();
    } else if (name == "ctrlchar") {
        CtrlChar();
    } else if (name == "deprecated") {
        cs.Preprocessor.Deprecation = rest_of_line();
    } else if (name == "library") {
        Library();
    } else if (name == "rational") {
        Rational();
    } else if (name == "unused") {
        Unused();
    } else if (name == "warning") {
        Warning();
    } else {
        report_message(207);
    }
}

}  // namespace ksc
