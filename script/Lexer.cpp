#include "script/Lexer.h"

#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstring>

#include "script/Host.h"
#include "script/Messages.h"
#include "script/Preprocessor.h"
#include "script/State.h"
#include "script/Symbols.h"

namespace ksc {

namespace {

// Texts of the codes from 256, in the order operators are tried.
constexpr std::array<const char*, TOKEN_LAST - TOKEN_FIRST + 1> TokenTexts = {
    "*=", "/=", "%=", "+=", "-=", "<<=", ">>>=", ">>=", "&=", "^=", "|=", "||", "&&", "==", "!=", "<=", ">=",
    "<<", ">>>", ">>", "++", "--", "...", "..", "::",
    "assert", "break", "case", "const", "continue", "default", "defined", "do", "else", "exit", "for", "forward",
    "goto", "if", "native", "new", "operator", "public", "return", "sizeof", "sleep", "state", "static", "stock",
    "switch", "tagof", "while",
    "#assert", "#define", "#else", "#elseif", "#endif", "#endinput", "#error", "#file", "#if", "#ifdef", "#ifndef",
    "#include", "#line", "#pragma", "#tryinclude", "#undef", "#warning",
    ";", ",", ";", "[integer value]", "[rational value]", "[identifier]", "[label]",
    "[field/parameter reference]", "[string]", "[string]",
};

constexpr int LastWord = TOKEN_DIRECTIVE_WARNING;

LexerState& Lex() { return state().Lexer; }

int DigitValue(char c, int radix) {
    int v = 99;
    if (c >= '0' && c <= '9') v = c - '0';
    else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
    return v < radix ? v : -1;
}

// Digits of radix from p, with apostrophe-separated groups of exactly
// group digits after the first separator. False when not such a number.
bool ScanDigits(std::string_view s, std::size_t p, int radix, std::size_t group, std::uint64_t& value,
                std::size_t& end, std::string* digits = nullptr) {
    value = 0;
    const std::size_t start = p;
    const auto take = [&](char c) {
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(DigitValue(c, radix));
        if (digits) digits->push_back(c);
    };
    while (DigitValue(char_at(s, p), radix) >= 0) take(s[p++]);
    if (p == start) return false;
    while (char_at(s, p) == '\'' && DigitValue(char_at(s, p + 1), radix) >= 0) {
        std::size_t q = p + 1;
        while (DigitValue(char_at(s, q), radix) >= 0) ++q;
        if (q - p - 1 != group) return false;
        for (++p; p < q; ++p) take(s[p]);
    }
    end = p;
    return true;
}

// Literals wrap around in 64 bits rather than overflow.
std::uint64_t Power10(int n) {
    std::uint64_t v = 1;
    for (int i = 0; i < n && i < 20; ++i) v *= 10;
    return v;
}

void SetToken(int code, std::int64_t value, std::string text) {
    Token& t = Lex().Current;
    t.Code = code;
    t.Value = value;
    t.Text = std::move(text);
}

// A rational literal from p (the text is known to start with digits, a
// period and a digit); false when it is none.
bool ScanRational(std::string_view s, std::size_t p, std::size_t& end) {
    std::uint64_t whole = 0;
    std::string intDigits;
    std::size_t q = 0;
    if (!ScanDigits(s, p, 10, 3, whole, q, &intDigits) || char_at(s, q) != '.' || !std::isdigit(static_cast<unsigned char>(char_at(s, q + 1)))) {
        return false;
    }
    std::string fraction;
    for (++q; std::isdigit(static_cast<unsigned char>(char_at(s, q))); ++q) fraction.push_back(s[q]);
    int exponent = 0;
    if (char_at(s, q) == 'e') {
        std::size_t e = q + 1;
        const bool negative = char_at(s, e) == '-';
        if (negative) ++e;
        if (!std::isdigit(static_cast<unsigned char>(char_at(s, e)))) return false;
        for (; std::isdigit(static_cast<unsigned char>(char_at(s, e))); ++e) exponent = std::min(exponent * 10 + (s[e] - '0'), 999);
        if (negative) exponent = -exponent;
        q = e;
    }
    if (is_name_char(char_at(s, q))) return false;
    end = q;
    const LexerState& lx = Lex();
    const std::string text(s.substr(p, q - p));
    if (!lx.RationalSet) {
        report_message(70);
        SetToken(TOKEN_RATIONAL, 0, text);
        return true;
    }
    std::int64_t value = 0;
    if (lx.RationalDecimals == 0) {
        const std::string plain = intDigits + "." + fraction + (exponent != 0 ? "e" + std::to_string(exponent) : "");
        double d = 0;
        std::from_chars(plain.data(), plain.data() + plain.size(), d);
        if (state().Options.CellSize == 4) {
            value = std::bit_cast<std::uint32_t>(static_cast<float>(d));
        } else {
            value = std::bit_cast<std::int64_t>(d);
        }
    } else {
        const int decimals = lx.RationalDecimals;
        if (static_cast<int>(fraction.size()) > decimals) {
            report_message(222);
            fraction.resize(static_cast<std::size_t>(decimals));
        }
        fraction.resize(static_cast<std::size_t>(decimals), '0');
        std::uint64_t fixed = whole * Power10(decimals) + std::stoull(fraction);
        if (exponent > 0) {
            fixed *= Power10(exponent);
        } else if (exponent < 0) {
            // Divided with rounding: a negative exponent must not flush the value to 0.
            const std::uint64_t divisor = Power10(-exponent);
            fixed = -exponent >= 20 ? 0 : fixed / divisor + (fixed % divisor >= (divisor + 1) / 2 ? 1 : 0);
        }
        value = static_cast<std::int64_t>(fixed);
    }
    SetToken(TOKEN_RATIONAL, value, text);
    return true;
}

// A number at p: true with the token set, or false when no literal starts.
bool ScanNumber(std::string_view s, std::size_t& p) {
    std::uint64_t value = 0;
    std::size_t end = 0;
    bool ok = false;
    if (char_at(s, p) == '0' && char_at(s, p + 1) == 'b') {
        ok = ScanDigits(s, p + 2, 2, 8, value, end);
    } else if (char_at(s, p) == '0' && char_at(s, p + 1) == 'x') {
        ok = ScanDigits(s, p + 2, 16, 4, value, end);
    }
    if (!ok) {
        ok = ScanDigits(s, p, 10, 3, value, end);
        if (ok && char_at(s, end) == '.' && std::isdigit(static_cast<unsigned char>(char_at(s, end + 1)))) {
            if (ScanRational(s, p, end)) {
                p = end;
                return true;
            }
            ok = false;
        }
    }
    if (ok && !is_name_char(char_at(s, end))) {
        SetToken(TOKEN_INTEGER, static_cast<std::int64_t>(value), std::string(s.substr(p, end - p)));
        p = end;
        return true;
    }
    return false;
}

// A string opener at p: its form and length.
bool StringOpener(std::string_view s, std::size_t p, bool& packed, bool& raw, std::size_t& length) {
    raw = char_at(s, p) == static_cast<char>(state().Options.ControlChar);
    const std::size_t q = raw ? p + 1 : p;
    const char c = char_at(s, q);
    if (c == '"') {
        packed = true;
        length = q - p + 1;
        return true;
    }
    if ((c == '\'' || c == '`') && char_at(s, q + 1) == c) {
        packed = false;
        length = q - p + 2;
        return true;
    }
    return false;
}

struct StringPart {
    std::string Text;
    bool Packed = true;
    bool Raw = false;
};

// Reads one literal's text from p; false (after error 37) when it is
// unterminated or too long.
bool ReadStringPart(std::string_view s, std::size_t& p, StringPart& part) {
    std::size_t length = 0;
    StringOpener(s, p, part.Packed, part.Raw, length);
    p += length;
    const char ctrl = static_cast<char>(state().Options.ControlChar);
    for (;;) {
        const char c = char_at(s, p);
        if (c == '\0' || part.Text.size() > StringLimit) {
            report_message(37);
            return false;
        }
        if (part.Packed ? c == '"' : (c == '\'' && char_at(s, p + 1) == '\'')) {
            p += part.Packed ? 1 : 2;
            return true;
        }
        if (c == ctrl && char_at(s, p + 1) != '\0') {
            part.Text.append(s.substr(p, 2));
            p += 2;
        } else {
            if (c != '\a') part.Text.push_back(c);
            ++p;
        }
    }
}

// Whether a "..." continues the literal: on this line, or on the next
// program line (which otherwise stays as the next one to read).
bool ContinuationFollows() {
    LexerState& lx = Lex();
    for (;;) {
        while (is_blank(char_at(lx.Line, lx.Pos))) ++lx.Pos;
        if (lx.Pos < lx.Line.size()) break;
        if (lx.InDirective || !read_program_line()) return false;
    }
    if (lx.Line.compare(lx.Pos, 3, "...") != 0) return false;
    lx.Pos += 3;
    lx.LineFresh = false;
    for (;;) {
        while (is_blank(char_at(lx.Line, lx.Pos))) ++lx.Pos;
        if (lx.Pos < lx.Line.size()) return true;
        if (lx.InDirective || !read_program_line()) return false;
        lx.LineFresh = false;
    }
}

void StoreString(const std::vector<long>& chars, bool packed) {
    std::vector<std::int64_t>& queue = state().LiteralQueue;
    const std::int64_t start = static_cast<std::int64_t>(queue.size());
    if (!packed) {
        for (long c : chars) queue_literal(c);
        queue_literal(0);
    } else {
        const int cellBytes = state().Options.CellSize;
        std::uint64_t cell = 0;
        int filled = 0;
        bool reported = false;
        for (long c : chars) {
            if ((c < 0 || c > 255) && !reported) {
                report_message(43);
                reported = true;
            }
            cell |= (static_cast<std::uint64_t>(c) & 0xff) << (8 * (cellBytes - 1 - filled));
            if (++filled == cellBytes) {
                queue_literal(static_cast<std::int64_t>(cell));
                cell = 0;
                filled = 0;
            }
        }
        queue_literal(static_cast<std::int64_t>(cell));  // the partly filled cell, or a 0 cell
    }
    SetToken(packed ? TOKEN_PACKED_STRING : TOKEN_UNPACKED_STRING, start, "");
}

void ScanString(std::size_t& p) {
    LexerState& lx = Lex();
    StringPart first;
    bool ok = ReadStringPart(lx.Line, p, first);
    std::vector<long> chars;
    const int utf8 = first.Packed ? 0 : CharUtf8;
    const auto convert = [&](const StringPart& part) {
        for (std::size_t i = 0; i < part.Text.size();) chars.push_back(parse_character(part.Text, i, (part.Raw ? CharRaw : 0) | utf8));
    };
    convert(first);
    std::string text = first.Text;
    lx.Pos = p;
    while (ok && ContinuationFollows()) {
        bool packed = false, raw = false;
        std::size_t length = 0;
        if (!StringOpener(lx.Line, lx.Pos, packed, raw, length)) {
            report_message(37);
            break;
        }
        StringPart next;
        ok = ReadStringPart(lx.Line, lx.Pos, next);
        if (next.Packed != first.Packed) report_message(238);
        convert(next);
        text += next.Text;
    }
    p = lx.Pos;
    StoreString(chars, first.Packed);
    lx.Current.Text = text.substr(0, StringLimit);
}

void ScanCharacter(std::string_view s, std::size_t& p) {
    ++p;
    long value = 0;
    if (char_at(s, p) != '\0') value = parse_character(s, p, CharUtf8);
    if (char_at(s, p) == '\'') {
        ++p;
    } else if (const std::size_t close = s.find('\'', p); close != std::string_view::npos) {
        report_message(with_hint(27, 2));
        p = close + 1;
    } else {
        report_message(27);
    }
    SetToken(TOKEN_INTEGER, value, std::to_string(value));
}

void ScanName(std::string_view s, std::size_t& p, bool field) {
    LexerState& lx = Lex();
    const std::size_t start = p;
    while (is_name_char(char_at(s, p))) ++p;
    std::string name(s.substr(start, p - start));
    if (name.size() > NameLimit) {
        report_message(200, name, LongerThanCharactersText(NameLimit));
        name.resize(NameLimit);
    }
    if (field) {
        SetToken(TOKEN_FIELD_REF, 0, name);
        return;
    }
    if (name == "@") {
        SetToken('@', 0, name);
        return;
    }
    // "_:" is a label (the untagged override); "_" alone is a character.
    if (char_at(s, p) == ':' && char_at(s, p + 1) != ':') {
        if (lx.TagLabelsAllowed) {
            ++p;
            SetToken(TOKEN_LABEL, 0, name);
            return;
        }
        if (find_tag(name) != nullptr) report_message(81, name);
    }
    SetToken(name == "_" ? int{'_'} : int{TOKEN_IDENTIFIER}, 0, name);
}

// Operators and words from the table; true with the token set.
bool ScanTableEntry(std::string_view s, std::size_t& p) {
    const char c = char_at(s, p);
    for (int code = TOKEN_FIRST; code <= LastWord; ++code) {
        const char* text = TokenTexts[static_cast<std::size_t>(code - TOKEN_FIRST)];
        if (text[0] != c) continue;
        const std::size_t n = std::strlen(text);
        if (s.compare(p, n, text) != 0) continue;
        if (code > TOKEN_LAST_OPERATOR && is_name_char(char_at(s, p + n))) continue;
        p += n;
        SetToken(code, 0, text);
        return true;
    }
    return false;
}

}  // namespace

bool is_blank(char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; }

bool is_name_start(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '@'; }

bool is_name_char(char c) { return is_name_start(c) || std::isdigit(static_cast<unsigned char>(c)); }

std::string token_text(int code) {
    if (code >= TOKEN_FIRST && code <= TOKEN_LAST) return TokenTexts[static_cast<std::size_t>(code - TOKEN_FIRST)];
    return std::string(1, static_cast<char>(code));
}

int scan_token() {
    LexerState& lx = Lex();
    const std::string& s = lx.Line;
    while (is_blank(char_at(s, lx.Pos))) ++lx.Pos;
    std::size_t p = lx.Pos;
    if (p >= s.size()) {
        SetToken(0, 0, "");
        return 0;
    }
    bool packed = false, raw = false;
    std::size_t length = 0;
    const char c = char_at(s, p);
    if (ScanTableEntry(s, p)) {
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
        if (!ScanNumber(s, p)) {
            report_message(92);
            while (is_name_char(char_at(s, p)) || (char_at(s, p) == '\'' && is_name_char(char_at(s, p + 1)))) ++p;
            SetToken(TOKEN_INTEGER, 0, "0");
        }
    } else if (is_name_start(c)) {
        ScanName(s, p, false);
    } else if (c == '.' && is_name_start(char_at(s, p + 1))) {
        ++p;
        ScanName(s, p, true);
    } else if (StringOpener(s, p, packed, raw, length)) {
        ScanString(p);
    } else if (c == '\'' || c == '`') {
        ScanCharacter(s, p);
    } else {
        ++p;
        if (c == ';') set_error_position(0);
        SetToken(static_cast<unsigned char>(c), 0, std::string(1, c));
    }
    // A string may have read ahead into the next line.
    if (&s == &lx.Line && lx.Pos <= p) lx.Pos = p;
    return lx.Current.Code;
}

int read_token() {
    CompilerState& cs = state();
    LexerState& lx = cs.Lexer;
    if (lx.PushedBack) {
        lx.PushedBack = false;
        return lx.Current.Code;
    }
    for (;;) {
        while (is_blank(char_at(lx.Line, lx.Pos))) ++lx.Pos;
        if (lx.Pos < lx.Line.size()) break;
        if (!read_program_line()) {
            lx.NewLine = true;
            SetToken(0, 0, "");
            return 0;
        }
        if (cs.Preprocessor.ForcedEnd) {
            cs.Preprocessor.ForcedEnd = false;
            SetToken(TOKEN_FORCED_END, 0, ";");
            return TOKEN_FORCED_END;
        }
    }
    lx.NewLine = lx.LineFresh;
    if (lx.LineFresh) {
        lx.LineFresh = false;
        lx.Indent = measure_indentation(lx.Line, cs.Options.TabSize);
        if (lx.Indent.Length > 0 && lx.Line.find_first_not_of('\t') < static_cast<std::size_t>(lx.Indent.Length)) {
            lx.SpacesSeen = true;
        }
    }
    const int code = scan_token();
    if (lx.Recording) lx.Recorded.push_back(lx.Current.Text);
    return code;
}

int accept_token(int code) {
    const int found = read_token();
    if (found == code || (code == TOKEN_END_STATEMENT && (found == ';' || found == TOKEN_FORCED_END)) ||
        (code == TOKEN_LIST_SEPARATOR && found == ',')) {
        return 1;
    }
    unread_token();
    const bool separator = code == TOKEN_END_STATEMENT || code == TOKEN_LIST_SEPARATOR;
    if (separator && !state().Options.SemicolonsRequired && (found == 0 || Lex().NewLine)) return 2;
    return 0;
}

int require_token(int code) {
    const int accepted = accept_token(code);
    if (accepted != 0) return accepted;
    const Token& t = Lex().Current;
    std::string found;
    if (t.Code == 0) found = "-end of file-";
    else if (t.Code == TOKEN_INTEGER) found = std::to_string(t.Value);
    else if (t.Code == TOKEN_IDENTIFIER || t.Code == TOKEN_LABEL || t.Code == TOKEN_FIELD_REF) found = t.Text;
    else found = token_text(t.Code);
    report_message(1, token_text(code), found);
    return 0;
}

void unread_token() { Lex().PushedBack = true; }

const Token& current_token() { return Lex().Current; }

long parse_character(std::string_view text, std::size_t& pos, int flags) {
    const char ctrl = static_cast<char>(state().Options.ControlChar);
    const char c = char_at(text, pos);
    if (!(flags & CharRaw) && c == ctrl) {
        const char e = char_at(text, ++pos);
        static constexpr std::string_view Letters = "abefnrtv";
        static constexpr std::array<long, 8> Codes = {7, 8, 27, 12, 10, 13, 9, 11};
        if (e == ctrl || e == '"' || e == '%' || e == '\'') {
            ++pos;
            return static_cast<unsigned char>(e);
        }
        if (const std::size_t i = Letters.find(e); e != '\0' && i != std::string_view::npos) {
            ++pos;
            return Codes[i];
        }
        const int radix = e == 'x' ? 16 : 10;
        if (e == 'x') ++pos;
        if (DigitValue(char_at(text, pos), radix) < 0) {
            report_message(27);
            if (e != '\0' && e != 'x') ++pos;
            return 0;
        }
        unsigned long value = 0;
        for (int d; (d = DigitValue(char_at(text, pos), radix)) >= 0; ++pos) {
            value = value * static_cast<unsigned long>(radix) + static_cast<unsigned long>(d);
        }
        if (char_at(text, pos) == ';') ++pos;
        return static_cast<long>(value);
    }
    if ((flags & CharUtf8) && state().Preprocessor.Utf8 && static_cast<unsigned char>(c) >= 0x80) {
        const std::string copy(text.substr(pos, 4));
        const char* next = copy.c_str();
        const long value = decode_utf8(copy.c_str(), &next);
        pos += value < 0 ? 1 : static_cast<std::size_t>(next - copy.c_str());
        return value;
    }
    ++pos;
    return static_cast<unsigned char>(c);
}

void queue_literal(std::int64_t cell) {
    // The vector's own growth: a fixed step made a large array's cells
    // cost time by the square of its size.
    state().LiteralQueue.push_back(cell);
}

void insert_literal(std::size_t index, std::int64_t cell) {
    std::vector<std::int64_t>& q = state().LiteralQueue;
    q.insert(q.begin() + static_cast<std::ptrdiff_t>(std::min(index, q.size())), cell);
}

void remove_literal(std::size_t index) {
    std::vector<std::int64_t>& q = state().LiteralQueue;
    if (index < q.size()) q.erase(q.begin() + static_cast<std::ptrdiff_t>(index));
}

Indentation measure_indentation(std::string_view line, int tabSize) {
    Indentation in;
    for (std::size_t i = 0; i < line.size() && is_blank(line[i]); ++i) {
        if (line[i] == '\t') {
            if (i < 32) in.Tabs |= 1u << i;
            in.Column += tabSize - in.Column % tabSize;
        } else {
            ++in.Column;
        }
        ++in.Length;
    }
    return in;
}

int indentation_column(const Indentation& indent, int tabSize) {
    int column = 0;
    for (int i = 0; i < indent.Length; ++i) {
        if (i < 32 && (indent.Tabs & (1u << i))) column += tabSize - column % tabSize;
        else ++column;
    }
    return column;
}

bool guess_tab_size(const Indentation& previous, const Indentation& current) {
    Settings& o = state().Options;
    if (state().Pass != PASS_SCAN || o.TabSizeExplicit || !Lex().SpacesSeen || current.Length > 32 ||
        previous.Length > 32) {
        return false;
    }
    int size = 0;
    if (current.Tabs != 0) {
        for (int t = 2; t <= 8 && size == 0; ++t) {
            if (indentation_column(previous, t) == indentation_column(current, t)) size = t;
        }
    } else if (current.Column <= 16) {
        const int c = current.Column;
        if (c % 8 == 0) size = 8;
        else if (c % 4 == 0) size = 4;
        else if (c % 3 == 0) size = 3;
        else if (c == 2) size = 2;
    }
    if (size == 0) return false;
    o.TabSize = size;
    o.TabSizeExplicit = true;
    return true;
}

void reset_lexer() {
    LexerState& lx = Lex();
    lx.PushedBack = false;
    lx.Indent = {};
    lx.SpacesSeen = false;
    lx.Line.clear();
    lx.Pos = 0;
    lx.LineFresh = false;
    lx.NewLine = false;
}

}  // namespace ksc
