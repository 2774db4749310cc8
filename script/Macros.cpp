#include <array>
#include <optional>

#include "script/Lexer.h"
#include "script/Messages.h"
#include "script/Preprocessor.h"
#include "script/PreprocessorDetail.h"
#include "script/State.h"

namespace ksc {

namespace {

bool SemicolonsOptional() { return !state().Options.SemicolonsRequired; }

// Passes a group opened at s[i] to its matching closer.
void PassGroup(std::string_view s, std::size_t& i) {
    std::string closers;
    do {
        const char c = s[i];
        if (c == '"' || c == '\'') {
            pass_literal(s, i);
            continue;
        }
        if (c == '(') closers.push_back(')');
        else if (c == '[') closers.push_back(']');
        else if (c == '{') closers.push_back('}');
        else if (!closers.empty() && c == closers.back()) closers.pop_back();
        ++i;
    } while (i < s.size() && !closers.empty());
}

using Arguments = std::array<std::optional<std::string>, 10>;

// Matches pattern against the text from start; the end of the match.
std::optional<std::size_t> MatchMacro(const Macro& m, std::string_view text, std::size_t start, Arguments& args) {
    const std::string& pattern = m.Pattern;
    std::size_t p = static_cast<std::size_t>(m.PrefixLength);
    std::size_t t = start + p;
    while (p < pattern.size()) {
        const char pc = pattern[p];
        const bool last = p + 1 == pattern.size();
        if (pc == '%' && std::isdigit(static_cast<unsigned char>(char_at(pattern, p + 1)))) {
            const int n = pattern[p + 1] - '0';
            p += 2;
            const char next = char_at(pattern, p);
            const std::size_t from = t;
            while (t < text.size() && text[t] != next) {
                if (text[t] == '"' || text[t] == '\'') pass_literal(text, t);
                else if (text[t] == '(' || text[t] == '[' || text[t] == '{') PassGroup(text, t);
                else ++t;
            }
            if (t >= text.size() && !(next == ';' && p + 1 == pattern.size() && SemicolonsOptional())) {
                return std::nullopt;
            }
            args[static_cast<std::size_t>(n)] = std::string(text.substr(from, t - from));
            continue;
        }
        if (pc == ';' && last && SemicolonsOptional()) {
            std::size_t q = t;
            while (is_blank(char_at(text, q))) ++q;
            if (q < text.size() && text[q] != ';') return std::nullopt;
            t = q;  // the ";" stays in the text
            ++p;
            continue;
        }
        if (!is_name_char(pc) && (p == 0 || pc != pattern[p - 1])) {
            while (is_blank(char_at(text, t))) ++t;
        }
        if (char_at(text, t) != pc) return std::nullopt;
        ++t;
        ++p;
    }
    if (!pattern.empty() && is_name_char(pattern.back()) && is_name_char(char_at(text, t))) return std::nullopt;
    return t;
}

std::string Expand(const std::string& substitution, const Arguments& args) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < substitution.size(); ++i) {
        const char c = substitution[i];
        if (c == '"') quoted = !quoted;
        const bool stringify = c == '#' && char_at(substitution, i + 1) == '%' && std::isdigit(static_cast<unsigned char>(char_at(substitution, i + 2)));
        const std::size_t pair = stringify ? i + 1 : i;
        if (!quoted && char_at(substitution, pair) == '%' && std::isdigit(static_cast<unsigned char>(char_at(substitution, pair + 1)))) {
            const auto& arg = args[static_cast<std::size_t>(substitution[pair + 1] - '0')];
            if (!arg) {
                report_message(236);
            } else {
                out += stringify ? "\"" + *arg + "\"" : *arg;
                i = pair + 1;
                continue;
            }
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

void substitute_macros(std::string& line) {
    const MacroTable& macros = state().Lists.Macros;
    if (macros.Count() == 0) return;
    const std::string original = line;
    std::size_t budget = LineLimit;  // substitutions a line may take
    for (std::size_t i = 0; i < line.size();) {
        const char c = line[i];
        if (c == '"' || c == '\'') {
            pass_literal(line, i);
            continue;
        }
        if (!is_name_start(c) || (i > 0 && is_name_char(line[i - 1]))) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < line.size() && is_name_char(line[end])) ++end;
        const std::string_view name(line.data() + i, end - i);
        if (name == "defined" && is_blank(char_at(line, end))) {
            std::size_t q = end;
            while (is_blank(char_at(line, q))) ++q;
            if (char_at(line, q) == '(') ++q;
            while (is_blank(char_at(line, q))) ++q;
            while (is_name_char(char_at(line, q))) ++q;
            i = q;
            continue;
        }
        const Macro* m = macros.Find(name, static_cast<int>(name.size()));
        Arguments args;
        const auto matched = m ? MatchMacro(*m, line, i, args) : std::nullopt;
        if (!matched) {
            i = end;
            continue;
        }
        const std::string replacement = Expand(m->Substitution, args);
        if (budget-- == 0 || line.size() - (*matched - i) + replacement.size() > LineLimit) {
            // Endless or too long: the line stays as it was written.
            report_message(75);
            line = original;
            return;
        }
        line.replace(i, *matched - i, replacement);
    }
}

void define_macro(std::string& line) {
    CompilerState& cs = state();
    LexerState& lx = cs.Lexer;
    std::size_t p = lx.Pos;
    while (is_blank(char_at(line, p))) ++p;
    if (!is_name_start(char_at(line, p))) {
        report_message(74);
        return;
    }
    std::string pattern;
    std::size_t end = p;
    while (end < line.size() && static_cast<unsigned char>(line[end]) > ' ' && line[end] != '[') ++end;
    if (end == line.size()) end = std::string::npos;
    const std::string raw = line.substr(p, end == std::string::npos ? std::string::npos : end - p);
    for (std::size_t i = 0; i < raw.size();) pattern.push_back(static_cast<char>(parse_character(raw, i, 0)));
    if (pattern.size() >= 2 && pattern[pattern.size() - 2] == '%' &&
        std::isdigit(static_cast<unsigned char>(pattern.back()))) {
        pattern.resize(pattern.size() - 2);
    }
    int prefix = 0;
    while (prefix < static_cast<int>(pattern.size()) && is_name_char(pattern[static_cast<std::size_t>(prefix)])) ++prefix;
    p = end == std::string::npos ? line.size() : end;
    while (is_blank(char_at(line, p))) ++p;
    std::string substitution;
    if (char_at(line, p) == '[') {
        int nesting = 0;
        std::string text = line.substr(p);
        for (std::size_t i = 0;; ++i) {
            if (i >= text.size()) {
                std::string next;
                if (!read_source_line(next)) {
                    report_message(1, "]", "-end of line-");
                    return;
                }
                strip_comments(next);
                substitution.push_back(' ');
                text = next;
                i = static_cast<std::size_t>(-1);
                continue;
            }
            const char c = text[i];
            if (c == '[' && nesting++ == 0) continue;
            if (c == ']' && --nesting == 0) {
                lx.Line = text;
                lx.Pos = i + 1;
                expect_line_end();
                break;
            }
            substitution.push_back(c);
        }
    } else {
        substitution = line.substr(p);
        while (!substitution.empty() && static_cast<unsigned char>(substitution.back()) <= ' ') substitution.pop_back();
    }
    MacroTable& macros = cs.Lists.Macros;
    if (const Macro* old = macros.Find(pattern, prefix)) {
        if (old->Pattern == pattern && old->Substitution == substitution) return;
        report_message(201, pattern);
        macros.Delete(pattern, prefix);
    }
    macros.Add(pattern, substitution, prefix);
}

}  // namespace ksc
