/*
 * Decodes, converts, case-maps and compares UTF-8 text without consulting a locale. NextCodePoint
 * is the core: the UTF-16 conversion, the Ansi case functions and AnsiCompareText step through
 * text with it, and it advances on bad bytes too, so their loops end. UpperCase, LowerCase,
 * CompareText and SameText instead work byte by byte and fold ASCII letters only.
 */
#include "platform/Text.h"

#include <algorithm>
#include <cstdint>

namespace rtl {

namespace {

constexpr char32_t Replacement = 0xFFFD;

}  // namespace

// pos must be inside text, as the first byte is read unchecked. On a broken sequence pos stops at
// the byte that did not fit, which is then read afresh: E2 82 41 gives one Replacement for two
// bytes, then 'A'.
char32_t NextCodePoint(std::string_view text, std::size_t& pos, bool& valid) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    valid = true;
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int length;
    char32_t cp;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;  // overlong
        if (b0 == 0xED) hi = 0x9F;  // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;  // overlong
        if (b0 == 0xF4) hi = 0x8F;  // past U+10FFFF
    } else {
        // Stray continuation bytes and leads that could only begin overlong or too large values
        // (C0, C1, F5 and up) are skipped singly.
        ++pos;
        valid = false;
        return Replacement;
    }
    std::size_t i = pos + 1;
    for (int k = 1; k < length; ++k, ++i) {
        // Only the second byte has a narrowed range; that alone rules out overlong forms,
        // surrogates and values past U+10FFFF.
        const unsigned char lower = k == 1 ? lo : 0x80;
        const unsigned char upper = k == 1 ? hi : 0xBF;
        if (i >= text.size() || byte(i) < lower || byte(i) > upper) {
            pos = i;
            valid = false;
            return Replacement;
        }
        // Each continuation byte adds six bits: D0 B5 starts as 0x10 and becomes 0x10 << 6 | 0x35
        // = 0x435.
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    pos = i;
    return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, EncodeUtf8(cp, bytes));
}

namespace {

// Covers ASCII, Latin-1 and part of Cyrillic; other characters come back unchanged. 0xF7 is the
// division sign, which sits among the letters but has no case.
char32_t ToUpper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c < 0x80) return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;  // Latin-1
    if (c == 0xFF) return 0x178;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;  // а-я
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;  // ѐ-џ, ё among them
    if (c == 0x491) return 0x490;                   // ґ
    return c;
}

// Mirrors the ranges of ToUpper, so a letter added to one belongs in the other. CollationKey folds
// with this one, so it also decides which letters AnsiCompareText treats as equal.
char32_t ToLower(char32_t c) {
    if (c >= U'A' && c <= U'Z') return c + 0x20;
    if (c < 0x80) return c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c == 0x178) return 0xFF;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c == 0x490) return 0x491;
    return c;
}

// Maps each valid code point, copying invalid bytes through untouched.
template <class F>
std::string MapCase(std::string_view text, F map) {
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        bool valid;
        const char32_t cp = NextCodePoint(text, pos, valid);
        // Decided by the flag and not by comparing with Replacement, since U+FFFD may validly
        // occur in the text.
        if (valid)
            AppendUtf8(out, map(cp));
        else
            out.append(text.substr(start, pos - start));
    }
    return out;
}

// Ordering key of a code point for case-insensitive comparison: lower case,
// with ё placed right after е; invalid bytes sort by value above all text.
std::uint64_t CollationKey(std::string_view text, std::size_t& pos) {
    const std::size_t start = pos;
    bool valid;
    char32_t cp = NextCodePoint(text, pos, valid);
    // 2^40 lies far above the largest key of valid text, twice 0x10FFFF.
    if (!valid) return (std::uint64_t{1} << 40) + static_cast<unsigned char>(text[start]);
    cp = ToLower(cp);
    // Doubling the keys leaves a free odd slot after each letter: е is 0x86A, ё 0x86B and ж 0x86C.
    if (cp == 0x451) return std::uint64_t{0x435} * 2 + 1;
    return std::uint64_t{cp} * 2;
}

// Strips control characters as well as blanks. The unsigned casts matter: with a signed char,
// UTF-8 bytes from 0x80 up would be negative and get trimmed. The result still points into text.
std::string_view TrimView(std::string_view text, bool left, bool right) {
    std::size_t b = 0, e = text.size();
    if (left)
        while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    if (right)
        while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        bool valid;
        const char32_t cp = NextCodePoint(text, pos, valid);
        if (cp >= 0x10000) {
            // Characters past 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
            // whose upper bits 0x3D give 0xD83D and lower ten bits 0x200 give 0xDE00.
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form.
            cp = Replacement;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

std::string AnsiUpperCase(std::string_view text) { return MapCase(text, ToUpper); }
std::string AnsiLowerCase(std::string_view text) { return MapCase(text, ToLower); }

int AnsiCompareText(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const std::uint64_t ka = CollationKey(a, i);
        const std::uint64_t kb = CollationKey(b, j);
        if (ka != kb) return ka < kb ? -1 : 1;
    }
    // At most one text has characters left here; the other is its prefix and sorts first.
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

bool AnsiSameText(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) == 0; }

std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    return out;
}

int CompareText(std::string_view a, std::string_view b) {
    // Folds upwards, so '_' sorts after the letters, whereas AnsiCompareText folds down and puts
    // it before them. Going through unsigned char places non-ASCII bytes after ASCII.
    const auto fold = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u >= 'a' && u <= 'z' ? u - 0x20 : u;
    };
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned x = fold(a[i]), y = fold(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

bool SameText(std::string_view a, std::string_view b) {
    // ASCII folding never changes the length, so texts of different sizes cannot match.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 0x20);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 0x20);
        if (x != y) return false;
    }
    return true;
}

std::string Trim(std::string_view text) { return std::string(TrimView(text, true, true)); }
std::string TrimLeft(std::string_view text) { return std::string(TrimView(text, true, false)); }
std::string TrimRight(std::string_view text) { return std::string(TrimView(text, false, true)); }

std::string OneLine(std::string_view text) {
    // Text without a line break is returned as it is, untrimmed.
    if (text.find_first_of("\r\n") == std::string_view::npos) return std::string(text);
    std::string out;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = TrimView(text.substr(0, end), true, true);
        // Drops the line and its break; the min covers a last line that has none. CR LF leaves an
        // empty line between the two characters, which is skipped below.
        text.remove_prefix(std::min(text.size(), end + 1));
        if (line.empty()) continue;
        // Lines are joined as sentences unless the previous one already ends in punctuation:
        // "Failed:", "no access" and "retry" become "Failed: no access. retry".
        if (!out.empty()) out += std::string_view(".:;,").find(out.back()) == std::string_view::npos ? ". " : " ";
        out += line;
    }
    return out;
}

}  // namespace rtl
