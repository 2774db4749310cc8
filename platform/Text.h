#pragma once
// UTF-8 text helpers: UTF-16 conversions, case mapping and case-insensitive
// comparison for Latin and Cyrillic letters, trimming.

#include <cstddef>
#include <string>
#include <string_view>

namespace rtl {

// Invalid UTF-8 (stray or missing continuation bytes, overlong forms,
// surrogates, values past U+10FFFF) becomes U+FFFD, one per bad sequence.
std::u16string Utf8ToUtf16(std::string_view text);
// An unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// The code point at text[pos] (pos < size), pos moved past it. Invalid
// input gives U+FFFD with valid false and skips the longest prefix that
// could have begun a valid sequence, so one bad sequence is one character.
char32_t NextCodePoint(std::string_view text, std::size_t& pos, bool& valid);
// A code point up to U+10FFFF as UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// The UTF-8 form of cp in out; its length, 1 to 4.
constexpr std::size_t EncodeUtf8(char32_t cp, char (&out)[4]) noexcept {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

// Latin (ASCII and Latin-1) and Cyrillic letters change case, everything
// else, invalid bytes included, is kept as it is.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
// <0, 0 or >0; letters compare without case, Ё/ё right after Е/е.
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

// ASCII letters only.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
// <0, 0 or >0: ASCII letters folded, every other byte compared by its code.
int CompareText(std::string_view a, std::string_view b);

// Drop blanks and control characters (bytes up to 0x20).
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// The lines of a text (CR, LF or both between them) joined into one: each
// trimmed, empty ones dropped, a line that ends without a full stop, colon,
// semicolon or comma followed by ". ". For a one-line list, cell or record.
std::string OneLine(std::string_view text);

}  // namespace rtl
