#include "platform/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(Text, Utf16RoundTrip) {
    struct Case {
        const char* Utf8;
        std::u16string Utf16;
    };
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"Привет, мир", u"Привет, мир"},
        {"Ёё", {0x0401, 0x0451}},
        {"\u20AC\u00A0", {0x20AC, 0x00A0}},
        {"\U0001F600x", {0xD83D, 0xDE00, 'x'}},
        {"\U0010FFFF", {0xDBFF, 0xDFFF}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rtl::Utf8ToUtf16(c.Utf8), c.Utf16) << c.Utf8;
        EXPECT_EQ(rtl::Utf16ToUtf8(c.Utf16), c.Utf8) << c.Utf8;
    }
    const std::string withNul("a\0b", 3);
    EXPECT_EQ(rtl::Utf16ToUtf8(rtl::Utf8ToUtf16(withNul)), withNul);
}

TEST(Text, InvalidUtf8BecomesReplacementCharacters) {
    const char16_t R = 0xFFFD;
    struct Case {
        std::string Utf8;
        std::u16string Utf16;
    };
    const Case cases[] = {
        {"\x80", {R}},
        {"a\xC3", {'a', R}},
        {"\xC3" "a", {R, 'a'}},
        {"\xC0\xAF", {R, R}},                   // overlong '/'
        {"\xE0\x80\x80", {R, R, R}},            // overlong
        {"\xED\xA0\x80", {R, R, R}},            // a surrogate
        {"\xF4\x90\x80\x80", {R, R, R, R}},     // past U+10FFFF
        {"\xE2\x82", {R}},                      // cut short
        {"\xE2\x82x", {R, 'x'}},
        {"\xF0\x9F\x98", {R}},
        {"\xF0\x9F\x98\xE2\x82\xAC", {R, 0x20AC}},
        {"\xFF\xFE", {R, R}},
    };
    for (const Case& c : cases) EXPECT_EQ(rtl::Utf8ToUtf16(c.Utf8), c.Utf16);

    const std::u16string lone[] = {{0xD800, 'a'}, {'a', 0xDC00}, {0xDC00, 0xD800}, {0xD83D}};
    const std::string expected[] = {"\uFFFDa", "a\uFFFD", "\uFFFD\uFFFD", "\uFFFD"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rtl::Utf16ToUtf8(lone[i]), expected[i]);
}

// Callers that replace bad input their own way (one mark per byte, say)
// rely on where each step stops and on the valid flag, not only on U+FFFD.
TEST(Text, CodePointStepsOverOneSequence) {
    struct Step {
        char32_t Cp;
        bool Valid;
        std::size_t End;
    };
    struct Case {
        std::string Utf8;
        std::vector<Step> Steps;
    };
    const char32_t R = 0xFFFD;
    const Case cases[] = {
        {"a\xD0\x96", {{'a', true, 1}, {0x416, true, 3}}},
        {"\xF4\x8F\xBF\xBF", {{0x10FFFF, true, 4}}},
        {std::string("\0", 1), {{0, true, 1}}},
        {"\xE2\x82x", {{R, false, 2}, {'x', true, 3}}},           // cut short: lead and its one good byte
        {"\xE0\x9F\x80", {{R, false, 1}, {R, false, 2}, {R, false, 3}}},  // overlong: the lead alone
        {"\xED\xBF\xBF", {{R, false, 1}, {R, false, 2}, {R, false, 3}}},  // surrogate
        {"\xF0\x9F\x98\xE2\x82\xAC", {{R, false, 3}, {0x20AC, true, 6}}},
        {"\xC1\xBF", {{R, false, 1}, {R, false, 2}}},
        {"\xF5\x80", {{R, false, 1}, {R, false, 2}}},
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        std::vector<Step> got;
        while (pos < c.Utf8.size() && got.size() < c.Steps.size()) {
            bool valid = !c.Steps[got.size()].Valid;  // so a flag left alone shows
            const char32_t cp = rtl::NextCodePoint(c.Utf8, pos, valid);
            got.push_back({cp, valid, pos});
        }
        EXPECT_EQ(pos, c.Utf8.size()) << testing::PrintToString(c.Utf8);
        ASSERT_EQ(got.size(), c.Steps.size()) << testing::PrintToString(c.Utf8);
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Cp, c.Steps[i].Cp) << testing::PrintToString(c.Utf8) << " step " << i;
            EXPECT_EQ(got[i].Valid, c.Steps[i].Valid) << testing::PrintToString(c.Utf8) << " step " << i;
            EXPECT_EQ(got[i].End, c.Steps[i].End) << testing::PrintToString(c.Utf8) << " step " << i;
        }
    }
}

TEST(Text, AppendUtf8AtEveryLengthBoundary) {
    const struct {
        char32_t Cp;
        std::string Utf8;
    } cases[] = {
        {0x7F, "\x7F"},           {0x80, "\xC2\x80"},         {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},  {0xFFFF, "\xEF\xBF\xBF"},   {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        rtl::AppendUtf8(out, c.Cp);
        EXPECT_EQ(out, "x" + c.Utf8) << std::hex << unsigned(c.Cp);
        std::size_t pos = 1;
        bool valid = false;
        EXPECT_EQ(rtl::NextCodePoint(out, pos, valid), c.Cp);
        EXPECT_TRUE(valid);
        EXPECT_EQ(pos, out.size());
    }
}

TEST(Text, CyrillicAndLatinCaseMapping) {
    EXPECT_EQ(rtl::AnsiUpperCase("привет ёж Hello 1-2"), "ПРИВЕТ ЁЖ HELLO 1-2");
    EXPECT_EQ(rtl::AnsiLowerCase("ЁЛКА ЭЮЯ АБВ ÀÉÞ QZ"), "ёлка эюя абв àéþ qz");
    EXPECT_EQ(rtl::AnsiUpperCase("ґєії ß ×÷"), "ҐЄІЇ ß ×÷");
    // Invalid bytes pass through unchanged.
    EXPECT_EQ(rtl::AnsiUpperCase("a\xFF" "b\xD0"), "A\xFF" "B\xD0");
    EXPECT_EQ(rtl::UpperCase("abc ёж"), "ABC ёж");
    EXPECT_EQ(rtl::LowerCase("ABC ЁЖ"), "abc ЁЖ");
}

TEST(Text, CaseInsensitiveComparison) {
    EXPECT_TRUE(rtl::AnsiSameText("Ёлка Палка", "ёЛКА пАЛКА"));
    EXPECT_TRUE(rtl::AnsiSameText("Канал 1", "КАНАЛ 1"));
    EXPECT_FALSE(rtl::AnsiSameText("е", "ё"));
    EXPECT_FALSE(rtl::AnsiSameText("абв", "абвг"));
    struct Order {
        const char* Less;
        const char* Greater;
    };
    const Order orders[] = {
        {"е", "ё"}, {"Ё", "ж"}, {"ЕЖ", "ёа"}, {"абв", "АБГ"}, {"аб", "абв"}, {"А", "я"},
        {"a", "Б"}, {"Z", "а"}, {"", "a"},    {"я", "\xFF"},
    };
    for (const Order& o : orders) {
        EXPECT_LT(rtl::AnsiCompareText(o.Less, o.Greater), 0) << o.Less << " < " << o.Greater;
        EXPECT_GT(rtl::AnsiCompareText(o.Greater, o.Less), 0) << o.Greater << " > " << o.Less;
    }
    EXPECT_EQ(rtl::AnsiCompareText("ЯЗЫК", "язык"), 0);
    EXPECT_TRUE(rtl::SameText("Section", "SECTION"));
    EXPECT_FALSE(rtl::SameText("Ёж", "ёж"));
    EXPECT_FALSE(rtl::SameText("ab", "abc"));
}

TEST(Text, Trim) {
    EXPECT_EQ(rtl::Trim("  \t a b \r\n"), "a b");
    EXPECT_EQ(rtl::TrimLeft("  a b  "), "a b  ");
    EXPECT_EQ(rtl::TrimRight("  a b  "), "  a b");
    EXPECT_EQ(rtl::Trim(" \x01\x1F "), "");
    EXPECT_EQ(rtl::Trim(""), "");
    // A no-break space is text, not a blank.
    EXPECT_EQ(rtl::Trim("\u00A0x\u00A0 "), "\u00A0x\u00A0");
}

TEST(Text, OneLineJoinsTheLines) {
    const struct {
        const char *text, *line;
    } cases[] = {
        {"no break", "no break"},
        {"Ошибка подключения\r\nSystem error. Code: 111.\r\nConnection refused",
         "Ошибка подключения. System error. Code: 111. Connection refused"},
        {"a:\nb\n\n  c  \r", "a: b. c"},  // blanks and empty lines dropped
        {"\r\n", ""},
        {"x,\ny;\rz", "x, y; z"},
    };
    for (const auto& c : cases) EXPECT_EQ(rtl::OneLine(c.text), c.line) << c.text;
}

TEST(Text, CompareTextFoldsAsciiLettersOnly) {
    const struct {
        const char *a, *b;
        int sign;
    } cases[] = {
        {"COM1", "com1", 0}, {"com1", "COM2", -1}, {"COM10", "com2", -1}, {"abc", "ab", 1},
        {"", "", 0},
        {"_", "a", 1},       // letters fold to upper case, and '_' lies after them
        {"Ком", "ком", -1},  // Cyrillic is compared by its bytes
    };
    for (const auto& c : cases) {
        const int r = rtl::CompareText(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    }
}

}  // namespace
