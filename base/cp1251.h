#pragma once
// Code page 1251, the 8-bit Cyrillic character set of the recorder's texts.
// Characters are UTF-16 code units; the string routines convert between
// 1251 bytes and the programs' UTF-8 text.

#include <cstdint>
#include <string>
#include <string_view>

// The recorder's own character set: printable ASCII, the Russian and
// Ukrainian letters, Ё ё І і, °, ± and №. Every other byte, 0x7F and the
// control bytes included, gives '?'. Texts read from a recorder use this.
char16_t cp1251_to_unicode(std::uint8_t byte);
// The whole code page: '?' below 0x20, 0x20-0x7F as they are, the upper
// half by the published table; 0x98, undefined there, gives 0.
char16_t cp1251_byte_to_unicode(std::uint8_t byte);
// The byte when cp1251_to_unicode maps it to itself or by its table, else '?'.
std::uint8_t cp1251_filter(std::uint8_t byte);

// 0 for a character below 0x20 or outside the code page.
std::uint8_t unicode_to_cp1251(char16_t ch);
// The same result; the Cyrillic block U+0410-U+044F is computed, not searched.
std::uint8_t unicode_to_cp1251_fast(char16_t ch);

// 0 when the two reverse tables agree with the forward one, else 1.
int cp1251_selftest();

// Bytes of a recorder text to UTF-8 through cp1251_to_unicode: every byte
// gives one character, bytes outside the recorder's set give '?'. A zero
// byte is converted like any other; callers cut fixed fields first.
std::string cp1251_to_utf8(std::string_view bytes);
// The same through the whole code page (cp1251_byte_to_unicode); 0x98,
// which has no character, gives '?'.
std::string cp1251_full_to_utf8(std::string_view bytes);
// UTF-8 text to 1251 bytes, one byte per character. A character the code
// page lacks, a control character and invalid UTF-8 give '?', never a zero
// byte that would cut the text short in a record.
std::string utf8_to_cp1251(std::string_view text);
// True when every character of the UTF-8 text has a byte of its own in the
// code page, so that utf8_to_cp1251 puts no '?' in its place.
bool utf8_fits_cp1251(std::string_view text);
// The same without replacements: false, and out unspecified, when a
// character is a control character or one the code page lacks, so that a
// text the user typed is refused rather than stored with '?' in it.
bool utf8_to_cp1251_exact(std::string_view text, std::string& out);
