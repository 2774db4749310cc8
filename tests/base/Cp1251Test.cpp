#include <gtest/gtest.h>

#include <map>
#include <string>

#include "base/cp1251.h"
#include "platform/Text.h"

namespace {

struct Mapping {
    unsigned Byte;
    unsigned Code;  // 0: undefined in the code page
};

// The published mapping of the upper half of code page 1251.
const Mapping kPublished[] = {
    {0x80, 0x0402}, {0x81, 0x0403}, {0x82, 0x201A}, {0x83, 0x0453}, {0x84, 0x201E}, {0x85, 0x2026},
    {0x86, 0x2020}, {0x87, 0x2021}, {0x88, 0x20AC}, {0x89, 0x2030}, {0x8A, 0x0409}, {0x8B, 0x2039},
    {0x8C, 0x040A}, {0x8D, 0x040C}, {0x8E, 0x040B}, {0x8F, 0x040F}, {0x90, 0x0452}, {0x91, 0x2018},
    {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022}, {0x96, 0x2013}, {0x97, 0x2014},
    {0x98, 0x0000}, {0x99, 0x2122}, {0x9A, 0x0459}, {0x9B, 0x203A}, {0x9C, 0x045A}, {0x9D, 0x045C},
    {0x9E, 0x045B}, {0x9F, 0x045F}, {0xA0, 0x00A0}, {0xA1, 0x040E}, {0xA2, 0x045E}, {0xA3, 0x0408},
    {0xA4, 0x00A4}, {0xA5, 0x0490}, {0xA6, 0x00A6}, {0xA7, 0x00A7}, {0xA8, 0x0401}, {0xA9, 0x00A9},
    {0xAA, 0x0404}, {0xAB, 0x00AB}, {0xAC, 0x00AC}, {0xAD, 0x00AD}, {0xAE, 0x00AE}, {0xAF, 0x0407},
    {0xB0, 0x00B0}, {0xB1, 0x00B1}, {0xB2, 0x0406}, {0xB3, 0x0456}, {0xB4, 0x0491}, {0xB5, 0x00B5},
    {0xB6, 0x00B6}, {0xB7, 0x00B7}, {0xB8, 0x0451}, {0xB9, 0x2116}, {0xBA, 0x0454}, {0xBB, 0x00BB},
    {0xBC, 0x0458}, {0xBD, 0x0405}, {0xBE, 0x0455}, {0xBF, 0x0457}, {0xC0, 0x0410}, {0xC1, 0x0411},
    {0xC2, 0x0412}, {0xC3, 0x0413}, {0xC4, 0x0414}, {0xC5, 0x0415}, {0xC6, 0x0416}, {0xC7, 0x0417},
    {0xC8, 0x0418}, {0xC9, 0x0419}, {0xCA, 0x041A}, {0xCB, 0x041B}, {0xCC, 0x041C}, {0xCD, 0x041D},
    {0xCE, 0x041E}, {0xCF, 0x041F}, {0xD0, 0x0420}, {0xD1, 0x0421}, {0xD2, 0x0422}, {0xD3, 0x0423},
    {0xD4, 0x0424}, {0xD5, 0x0425}, {0xD6, 0x0426}, {0xD7, 0x0427}, {0xD8, 0x0428}, {0xD9, 0x0429},
    {0xDA, 0x042A}, {0xDB, 0x042B}, {0xDC, 0x042C}, {0xDD, 0x042D}, {0xDE, 0x042E}, {0xDF, 0x042F},
    {0xE0, 0x0430}, {0xE1, 0x0431}, {0xE2, 0x0432}, {0xE3, 0x0433}, {0xE4, 0x0434}, {0xE5, 0x0435},
    {0xE6, 0x0436}, {0xE7, 0x0437}, {0xE8, 0x0438}, {0xE9, 0x0439}, {0xEA, 0x043A}, {0xEB, 0x043B},
    {0xEC, 0x043C}, {0xED, 0x043D}, {0xEE, 0x043E}, {0xEF, 0x043F}, {0xF0, 0x0440}, {0xF1, 0x0441},
    {0xF2, 0x0442}, {0xF3, 0x0443}, {0xF4, 0x0444}, {0xF5, 0x0445}, {0xF6, 0x0446}, {0xF7, 0x0447},
    {0xF8, 0x0448}, {0xF9, 0x0449}, {0xFA, 0x044A}, {0xFB, 0x044B}, {0xFC, 0x044C}, {0xFD, 0x044D},
    {0xFE, 0x044E}, {0xFF, 0x044F},
};

// Bytes that the recorder's own character set shows besides ASCII.
bool InRecorderSet(unsigned b) {
    return (b >= 0x20 && b <= 0x7E) || b >= 0xC0 || b == 0xA8 || b == 0xB0 || b == 0xB1 ||
           b == 0xB2 || b == 0xB3 || b == 0xB8 || b == 0xB9;
}

std::map<unsigned, unsigned> PublishedCodeToByte() {
    std::map<unsigned, unsigned> m;
    for (unsigned c = 0x20; c < 0x80; ++c) m[c] = c;
    for (const Mapping& p : kPublished)
        if (p.Code != 0) m[p.Code] = p.Byte;
    return m;
}

TEST(Cp1251, TableCoversTheUpperHalfOnce) {
    ASSERT_EQ(std::size(kPublished), 128u);
    for (unsigned i = 0; i < 128; ++i) EXPECT_EQ(kPublished[i].Byte, 0x80 + i);
}

TEST(Cp1251, WholeCodePageToUnicode) {
    for (unsigned b = 0; b < 0x20; ++b)
        EXPECT_EQ(cp1251_byte_to_unicode(static_cast<std::uint8_t>(b)), u'?') << b;
    for (unsigned b = 0x20; b < 0x80; ++b)
        EXPECT_EQ(cp1251_byte_to_unicode(static_cast<std::uint8_t>(b)), b) << b;
    for (const Mapping& p : kPublished)
        EXPECT_EQ(cp1251_byte_to_unicode(static_cast<std::uint8_t>(p.Byte)), p.Code)
            << std::hex << p.Byte;
    EXPECT_EQ(cp1251_byte_to_unicode(0x88), u'\u20AC');
    EXPECT_EQ(cp1251_byte_to_unicode(0x99), u'\u2122');
    EXPECT_EQ(cp1251_byte_to_unicode(0x98), 0);
}

TEST(Cp1251, RecorderCharacterSet) {
    for (unsigned b = 0; b < 256; ++b) {
        const auto byte = static_cast<std::uint8_t>(b);
        const char16_t expected =
            !InRecorderSet(b) ? u'?'
                              : (b < 0x80 ? char16_t(b) : char16_t(kPublished[b - 0x80].Code));
        EXPECT_EQ(cp1251_to_unicode(byte), expected) << std::hex << b;
        EXPECT_EQ(cp1251_filter(byte), InRecorderSet(b) ? byte : '?') << std::hex << b;
    }
    EXPECT_EQ(cp1251_to_unicode(0xC0), u'А');
    EXPECT_EQ(cp1251_to_unicode(0xFF), u'я');
    EXPECT_EQ(cp1251_to_unicode(0xA8), u'Ё');
    EXPECT_EQ(cp1251_to_unicode(0xB9), u'№');
    for (std::uint8_t b : {0x7F, 0x80, 0x1F, 0x88, 0x98, 0xA0})
        EXPECT_EQ(cp1251_to_unicode(b), u'?');
}

TEST(Cp1251, EveryUtf16CodeUnitToByte) {
    const auto published = PublishedCodeToByte();
    for (unsigned c = 0; c < 0x10000; ++c) {
        const auto it = published.find(c);
        const unsigned expected = it == published.end() ? 0 : it->second;
        const auto ch = static_cast<char16_t>(c);
        ASSERT_EQ(unicode_to_cp1251(ch), expected) << std::hex << c;
        ASSERT_EQ(unicode_to_cp1251_fast(ch), expected) << std::hex << c;
    }
    EXPECT_EQ(unicode_to_cp1251(u'\u2116'), 0xB9);
    EXPECT_EQ(unicode_to_cp1251_fast(u'\u0451'), 0xB8);
    EXPECT_EQ(unicode_to_cp1251(u'\u00A0'), 0xA0);
    EXPECT_EQ(unicode_to_cp1251(u'\u4E00'), 0);
    EXPECT_EQ(unicode_to_cp1251(u'\t'), 0);
    EXPECT_EQ(cp1251_selftest(), 0);
}

TEST(Cp1251, Utf8Texts) {
    // The recorder's set: "Т° №5 ±Ёё" and bytes it cannot show.
    const std::string recorder =
        "\xD2\xB0 \xB9"
        "5 \xB1\xA8\xB8";
    EXPECT_EQ(cp1251_to_utf8(recorder), "Т° №5 ±Ёё");
    EXPECT_EQ(cp1251_to_utf8(std::string("a\x88\x7F\x01\0b", 6)), "a????b");
    EXPECT_EQ(cp1251_full_to_utf8("\x88\x99\x98\xA0\x01"), "€™?\u00A0?");
    EXPECT_EQ(cp1251_to_utf8(""), "");
    // Every byte alone and all of them in a row, against the character each
    // stands for.
    std::string everyByte, expected;
    for (unsigned b = 0; b < 256; ++b) {
        std::string one;
        rtl::AppendUtf8(one, cp1251_to_unicode(static_cast<std::uint8_t>(b)));
        EXPECT_EQ(cp1251_to_utf8(std::string(1, static_cast<char>(b))), one) << "byte " << b;
        everyByte += static_cast<char>(b);
        expected += one;
    }
    EXPECT_EQ(cp1251_to_utf8(everyByte), expected);
    // Around the length that short texts are decoded to.
    for (std::size_t n : {15u, 63u, 64u, 65u})
        EXPECT_EQ(cp1251_to_utf8(std::string(n, '\xC0')).size(), 2 * n) << n;

    EXPECT_EQ(utf8_to_cp1251("Привет, Ёж №1"),
              "\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xE6 \xB9"
              "1");
    // No byte: a replacement, never a zero that would cut a record's text.
    EXPECT_EQ(utf8_to_cp1251("a\u4E00b"), "a?b");
    EXPECT_EQ(utf8_to_cp1251("x\U0001F600y"), "x?y");
    EXPECT_EQ(utf8_to_cp1251("a\tb"), "a?b");
    EXPECT_EQ(utf8_to_cp1251("\xFF"
                             "z"),
              "?z");

    // Every defined byte from 0x20 up survives the round trip.
    std::string all;
    for (unsigned b = 0x20; b < 0x100; ++b)
        if (b != 0x98) all += static_cast<char>(b);
    EXPECT_EQ(utf8_to_cp1251(cp1251_full_to_utf8(all)), all);

    // The exact form refuses instead of replacing, and takes the rest alike.
    std::string exact;
    EXPECT_TRUE(utf8_to_cp1251_exact(cp1251_full_to_utf8(all), exact));
    EXPECT_EQ(exact, all);
    EXPECT_TRUE(utf8_to_cp1251_exact("", exact));
    EXPECT_EQ(exact, "");
    for (const char* refused : {"a\u4E00b", "x\U0001F600y", "a\tb", "\xFFz", "?\x01"})
        EXPECT_FALSE(utf8_to_cp1251_exact(refused, exact)) << refused;
}

TEST(Cp1251, FitsWhereNoCharacterIsReplaced) {
    std::string all;
    for (unsigned b = 0x20; b < 0x100; ++b)
        if (b != 0x98) all += static_cast<char>(b);
    EXPECT_TRUE(utf8_fits_cp1251(cp1251_full_to_utf8(all)));
    EXPECT_TRUE(utf8_fits_cp1251(""));
    EXPECT_TRUE(utf8_fits_cp1251("Что? Ёж №1"));  // a question mark of its own
    for (const char* text : {"a\u4E00b", "x\U0001F600y", "a\tb", "\xFF"})
        EXPECT_FALSE(utf8_fits_cp1251(text)) << text;
}

}  // namespace
