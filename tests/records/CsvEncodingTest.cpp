#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/cp1251.h"
#include "platform/Text.h"
#include "records/Csvtextwriter.h"

namespace {

struct Named {
    const char* Name;
    const TCsvEncoding& Encoding;
};

const Named kEncodings[] = {
    {"Default", TCsvEncoding::Default()}, {"UTF8", TCsvEncoding::UTF8()},       {"ANSI", TCsvEncoding::ANSI()},
    {"ASCII", TCsvEncoding::ASCII()},     {"Unicode", TCsvEncoding::Unicode()},
};

std::string Encoded(const TCsvEncoding& e, std::string_view text, std::string out = {}) {
    e.Encode(text, out);
    return out;
}

// The definition, one code point at a time: what each encoding writes for
// a character, and one '?' for every byte of a malformed sequence.
std::string ByCodePoint(const std::string& name, std::string_view text) {
    std::string out;
    auto unit = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    };
    auto put = [&](char32_t cp, bool valid) {
        if (name == "Unicode") {
            if (!valid) return unit(U'?');
            if (cp < 0x10000) return unit(cp);
            unit(0xD800 | ((cp - 0x10000) >> 10));
            return unit(0xDC00 | ((cp - 0x10000) & 0x3FF));
        }
        if (!valid) return void(out += '?');
        if (cp < 0x80) return void(out += static_cast<char>(cp));
        if (name == "ASCII") return void(out += '?');
        if (name == "ANSI") {
            const std::uint8_t b = cp < 0x10000 ? unicode_to_cp1251(static_cast<char16_t>(cp)) : 0;
            return void(out += b ? static_cast<char>(b) : '?');
        }
        rtl::AppendUtf8(out, cp);
    };
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        bool valid;
        const char32_t cp = rtl::NextCodePoint(text, i, valid);
        if (valid)
            put(cp, true);
        else
            for (std::size_t k = start; k < i; ++k) put(0, false);
    }
    return out;
}

TEST(CsvEncoding, KnownTexts) {
    struct Case {
        const char* Encoding;
        std::string Text, Bytes;
    };
    const std::string eight = "12345678";
    const Case cases[] = {
        {"Default", eight + "Жж;" + eight + eight, eight + "Жж;" + eight + eight},
        {"ANSI", eight + "Жж;1,5", eight + "\xC6\xE6;1,5"},
        {"ANSI", "1234567\xD0\x96", "1234567\xC6"},
        {"ANSI", eight + "\xF0\x9F\x98\x80" + "x", eight + "?x"},
        {"ASCII", eight + "№" + eight + "9", eight + "?" + eight + "9"},
        // A malformed sequence is one '?' a byte, wherever a run ends.
        {"Default", eight + "\xFF" + "1" + "\xD0", eight + "?1?"},
        {"ANSI", "abcdefghi\xC3", "abcdefghi?"},
        {"Unicode", "ab\xD0\x96", std::string("a\0b\0\x16\x04", 6)},
    };
    for (const Case& c : cases) {
        for (const Named& n : kEncodings) {
            if (std::string(n.Name) != c.Encoding) continue;
            EXPECT_EQ(Encoded(n.Encoding, c.Text), c.Bytes) << c.Encoding << " " << c.Text;
        }
    }
}

// Random texts of 7-bit runs of every length around the eight-byte step,
// Cyrillic, four-byte characters and broken sequences, each appended
// after bytes already in the output.
TEST(CsvEncoding, EveryEncodingAgreesWithTheDefinitionOnRandomTexts) {
    // Besides the plain ones, the edges of well-formed UTF-8: the last code
    // point before the surrogates and the first after, a surrogate, overlong
    // three- and four-byte forms, the last code point and one past it; the
    // first and last two-byte forms, and a two-byte lead before a byte
    // that cannot follow it.
    const std::vector<std::string> pieces = {
        "\xD0\x96", "\xD1\x91", "\xE2\x84\x96", "\xF0\x9F\x98\x80", "\xFF", "\xD0", "\xE2\x84", "\x80",
        "\xC0\xAF", ";", "\r\n", "\xED\x9F\xBF", "\xEE\x80\x80", "\xED\xA0\x80", "\xE0\x80\x80",
        "\xF0\x80\x80\x80", "\xF4\x8F\xBF\xBF", "\xF4\x90\x80\x80", "\xC1\xBF", "\xF8\x88\x80\x80\x80",
        "\xC2\x80", "\xDF\xBF", "\xDF\xC0", "\xC2\x7F"};
    std::mt19937 rng(1251);
    for (int round = 0; round < 400; ++round) {
        std::string text;
        const int parts = 1 + static_cast<int>(rng() % 6);
        for (int p = 0; p < parts; ++p) {
            text.append(rng() % 20, static_cast<char>('0' + rng() % 10));
            text += pieces[rng() % pieces.size()];
        }
        for (const Named& n : kEncodings)
            ASSERT_EQ(Encoded(n.Encoding, text, "kept"), "kept" + ByCodePoint(n.Name, text))
                << n.Name << " round " << round;
    }
}

}  // namespace
