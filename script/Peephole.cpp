// The peephole optimiser's engine: matching find texts against staged
// lines, building replacements and applying them in place.

#include <algorithm>
#include <cctype>
#include <cstring>

#include "script/CodeGen.h"
#include "script/Messages.h"
#include "script/Staging.h"
#include "script/State.h"

namespace ksc {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }

// Letters compare without case, the same in every locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The line's first character after its blanks, without case: a rule
// whose own first character differs cannot start there, which spares
// setting up its slots.
char Lead(std::string_view line) {
    std::size_t t = 0;
    while (t < line.size() && Blank(line[t])) ++t;
    return t < line.size() ? Lower(line[t]) : '\0';
}

bool MayStart(char lead, std::string_view find) {
    const char f = find.empty() ? '\0' : find[0];
    if (f == ' ' || f == '!' || f == '~' || f == '%' || f == '+' || f == '-') return true;
    return lead == Lower(f);
}

bool OperandChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '@' || c == '-' || c == '+';
}

// A hexadecimal number at text[p] (advanced past it); false when none.
bool ReadHex(std::string_view text, std::size_t& p, std::uint64_t& value) {
    const std::size_t start = p;
    value = 0;
    while (p < text.size() && hex_digit(text[p]) >= 0) value = value * 16 + static_cast<std::uint64_t>(hex_digit(text[p++]));
    return p > start;
}

// The number a "%0" operand stands for: hexadecimal terms joined by "+".
bool OperandValue(std::string_view run, std::uint64_t& value) {
    value = 0;
    std::size_t p = 0;
    for (;;) {
        std::uint64_t term = 0;
        if (!ReadHex(run, p, term)) return false;
        value += term;
        if (p == run.size()) return true;
        if (run[p++] != '+') return false;
    }
}

}  // namespace

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char l = Lower(c);
    if (l >= 'a' && l <= 'f') return l - 'a' + 10;
    return -1;
}

bool peephole_match(std::string_view text, std::string_view find, placeholders& slots, std::size_t& length) {
    std::size_t t = 0;
    while (t < text.size() && Blank(text[t])) ++t;
    std::size_t f = 0;
    while (f < find.size()) {
        const char c = find[f++];
        switch (c) {
            case ' ':
                if (t >= text.size() || !Blank(text[t])) return false;
                while (t < text.size() && Blank(text[t])) ++t;
                break;
            case '!':
                while (t < text.size() && Blank(text[t])) ++t;
                if (t < text.size() && text[t] == ';') {
                    while (t < text.size() && text[t] != '\n' && text[t] != '\0') ++t;
                }
                if (t + 1 >= text.size() || text[t] != '\n' || text[t + 1] != '\0') return false;
                t += 2;
                if (f < find.size()) {
                    while (t < text.size() && Blank(text[t])) ++t;
                }
                break;
            case '~':
                while (t < text.size() && Blank(text[t])) ++t;
                break;
            case '%': {
                int n = 0;
                while (f < find.size() && std::isdigit(static_cast<unsigned char>(find[f]))) n = n * 10 + (find[f++] - '0');
                if (n < 0 || n >= PlaceholderSlots) return false;
                const std::size_t start = t;
                while (t < text.size() && OperandChar(text[t])) ++t;
                std::string_view run = text.substr(start, t - start);
                if (run.empty()) return false;
                std::string taken(run);
                if (n == 0) {
                    std::uint64_t raw = 0;
                    if (!OperandValue(run, raw)) return false;
                    if (t < text.size() && static_cast<unsigned char>(text[t]) > ' ') return false;
                    const std::int64_t v = sign_extend_cell(raw);
                    if (!fits_packed(v)) return false;
                    taken = v == 0 ? "0" : number_text(v, true);
                }
                if (taken.size() > PlaceholderLimit) return false;
                std::string& slot = slots[static_cast<std::size_t>(n)];
                if (!slot.empty() && slot != taken) return false;
                slot = std::move(taken);
                break;
            }
            case '+':
            case '-': {
                std::uint64_t v = 0;
                if (!ReadHex(find, f, v)) return false;
                const std::string full = number_text(static_cast<std::int64_t>(c == '-' ? 0 - v : v), false);
                if (text.substr(t, full.size()) != full) return false;
                t += full.size();
                break;
            }
            default:
                if (t >= text.size()) return false;
                if (Lower(text[t]) != Lower(c)) return false;
                ++t;
                break;
        }
    }
    length = t;
    return true;
}

std::string peephole_build(std::string_view replace, const placeholders& slots) {
    std::string out = "\t";
    std::size_t r = 0;
    while (r < replace.size()) {
        const char c = replace[r++];
        if (c == '!') {
            out += '\n';
            out += '\0';
            if (r < replace.size()) out += '\t';
        } else if (c == '%' || (c == '~' && r < replace.size() && replace[r] == '%')) {
            if (c == '~') ++r;
            int n = 0;
            while (r < replace.size() && std::isdigit(static_cast<unsigned char>(replace[r]))) n = n * 10 + (replace[r++] - '0');
            const std::string& slot = slots[static_cast<std::size_t>(std::clamp(n, 0, PlaceholderSlots - 1))];
            if (c == '~' && !slot.empty()) out += ' ';
            out += slot;
        } else if (c == '#') {
            const bool negative = r < replace.size() && replace[r] == '-';
            if (negative) ++r;
            std::uint64_t v = 0;
            ReadHex(replace, r, v);
            out += number_text(static_cast<std::int64_t>(negative ? 0 - v : v), false);
        } else {
            out += c;
        }
    }
    return out;
}

void peephole_run(std::string& text, std::size_t start, std::size_t& end, const line_output& output) {
    CompilerState& cs = state();
    const int level = cs.Options.OptimisationLevel;
    const std::vector<peephole_pattern>& patterns = cs.Staging.Patterns;
    if (level > 0 && cs.Pass == PASS_GENERATE) {
        bool changed = true;
        for (int sweep = 0; changed && sweep < 10000; ++sweep) {
            changed = false;
            for (std::size_t line = start; line < end;) {
                char lead = Lead(std::string_view(text.data() + line, end - line));
                for (std::size_t i = 0; i < patterns.size(); ++i) {
                    const peephole_pattern& pat = patterns[i];
                    if (pat.Find.empty()) break;  // the end of the table
                    if (!pat.Find.empty() && (pat.Find[0] == '\x02' || pat.Find[0] == '\x03')) {
                        if (pat.Find[0] > level) break;
                        continue;
                    }
                    if (!MayStart(lead, pat.Find)) continue;
                    const std::string_view here(text.data() + line, end - line);
                    placeholders slots;
                    std::size_t matched = 0;
                    if (!peephole_match(here, pat.Find, slots, matched)) continue;
                    const std::string built = peephole_build(pat.Replace, slots);
                    if (built.size() > matched) continue;
                    // In place: the gap closes and the freed tail holds 0xCC,
                    // so stale text can never be read as an instruction.
                    std::memcpy(text.data() + line, built.data(), built.size());
                    const std::size_t gap = matched - built.size();
                    std::memmove(text.data() + line + built.size(), text.data() + line + matched, end - line - matched);
                    std::memset(text.data() + end - gap, 0xCC, gap);
                    end -= gap;
                    cs.CodeIndex -= static_cast<std::int64_t>(cs.Options.CellSize) *
                                    (pat.SavedOpcodeCells + pat.SavedOperandCells);
                    changed = true;
                    lead = Lead(std::string_view(text.data() + line, end - line));
                    i = static_cast<std::size_t>(-1);  // from the first rule again
                }
                const std::size_t zero = text.find('\0', line);
                line = zero == std::string::npos || zero >= end ? end : zero + 1;
            }
        }
    }
    for (std::size_t line = start; line < end;) {
        std::size_t zero = text.find('\0', line);
        if (zero == std::string::npos || zero >= end) zero = end;
        output(std::string_view(text).substr(line, zero - line));
        line = zero + 1;
    }
}

}  // namespace ksc
