/*
 * Checks the helpers that turn device numbers into text and back: time steps, versions, addresses,
 * plural forms, durations, floats and code page fields. The expected texts fix rounding direction,
 * saturation, fallback forms for unknown values and what parsers refuse. Number texts depend on
 * the current format settings, so these tests set the separator through a scoped object before
 * converting. Output arguments are often preloaded with odd values to show that a call really
 * wrote them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model/Registratorinfo.h"
#include "platform/FormatSettings.h"
#include "platform/StringTable.h"

namespace {

// Changes the separator alone; the other settings keep their default values.
rtl::TFormatSettings WithSeparator(char separator) {
    rtl::TFormatSettings s;
    s.DecimalSeparator = separator;
    return s;
}

// Word forms registered for the plural test only.
inline const rtl::StringTable PluralTexts{{{9601, "точек"}, {9602, "точка"}, {9603, "точки"}}};

}  // namespace

TEST(TimeSteps, Texts) {
    rtl::ScopedFormatSettings pinned(WithSeparator('.'));
    TRegInfo info;
    struct Case {
        std::uint32_t stepMs;
        std::int32_t steps;
        const char* text;
    } cases[] = {{100, 0, "0.0"},     {100, 7, "0.7"},        {200, 25, "5.0"},
                 {50, -3, "-0.1"},    {100, 12345, "1234.5"}, {100, -1, "-0.1"},
                 {30, 1, "0.0"},      {1000, 2147483647, "2147483647.0"},
                 {1000, -2147483647 - 1, "-2147483648.0"}};  // 64-bit product
    // The product of step and count is in milliseconds and is cut, not rounded, to tenths: 50 x -3
    // is -150 ms and gives -0.1, 30 x 1 gives 0.0.
    for (const auto& c : cases) {
        info.TimeStepMs = c.stepMs;
        EXPECT_EQ(info.TimeStepsToText(c.steps), c.text) << c.stepMs << " x " << c.steps;
        // The three variants must agree on the same text for the same input.
        EXPECT_EQ(info.TimeStepsToTextCopy(c.steps), c.text);
        EXPECT_EQ(info.TimeStepsToTextPlain(c.steps), c.text);
    }
    info.TimeStepMs = 100;
    // The suffixed variants differ at zero: one shows a word instead of the number, one drops the
    // unit, and the last keeps it.
    EXPECT_EQ(info.TimeStepsToTextOff(0), "выкл.");
    EXPECT_EQ(info.TimeStepsToTextOff(5), "0.5");
    EXPECT_EQ(info.TimeStepsToTextSec(0), "0.0");
    EXPECT_EQ(info.TimeStepsToTextSec(5), "0.5 сек");
    EXPECT_EQ(info.TimeStepsToTextSecAlways(0), "0.0 сек");
}

TEST(TimeSteps, DefaultSeparatorIsTheUsersOwn) {
    rtl::ScopedFormatSettings defaults{rtl::TFormatSettings()};
    TRegInfo info;
    info.TimeStepMs = 100;
    EXPECT_EQ(info.TimeStepsToText(12345), "1234,5");
}

TEST(TimeSteps, Conversions) {
    TRegInfo info;
    info.TimeStepMs = 1000;
    struct Case {
        double seconds;
        std::int32_t steps;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.4, 2}, {1e12, 2147483647}, {-1e12, -2147483647 - 1},
                 {2147483.6465, 2147484}, {0.0, 0}};
    // Halves round away from zero, and results beyond 32 bits saturate at the ends of the signed
    // range instead of wrapping.
    for (const auto& c : cases) EXPECT_EQ(info.SecondsToTimeSteps(c.seconds), c.steps) << c.seconds;
    info.TimeStepMs = 250;
    EXPECT_EQ(info.SecondsToTimeSteps(1.0), 4);
    // NaN has no nearest step and must give 0.
    EXPECT_EQ(info.SecondsToTimeSteps(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_NEAR(static_cast<double>(info.TimeStepsToSeconds(7)), 1.75, 1e-12);
    // The lowest count times 0.25 s is exactly -536870912.
    EXPECT_NEAR(static_cast<double>(info.TimeStepsToSeconds(-2147483647 - 1)), -536870912.0, 1e-3);
}

TEST(TextRoutines, VersionsAndAddresses) {
    // One byte per part, highest first: 0x02, 0x01, 0xA0 = 160, 0x78 = 120.
    EXPECT_EQ(VersionToText(0x0201A078), "2.1.160.120");
    EXPECT_EQ(VersionToText(0), "0.0.0.0");
    EXPECT_EQ(IPToText(0), "0.0.0.0");
    EXPECT_EQ(IPToText(0xC0A80101), "192.168.1.1");

    std::uint32_t word = 0;
    EXPECT_TRUE(TextToIP("192.168.1.1", word));
    EXPECT_EQ(word, 0xC0A80101u);
    EXPECT_TRUE(TextToIP("0.0.0.255", word));
    EXPECT_EQ(word, 0xFFu);
    // Refused are too few or too many parts, an empty part, a part above 255, a sign, letters,
    // empty text and a trailing dot.
    for (const char* bad : {"192.168.1", "1.2.3.4.5", "1..2.3", "256.0.0.1", "1.2.3.-1", "a.b.c.d", "",
                            "1.2.3.4."}) {
        word = 0x12345678;
        EXPECT_FALSE(TextToIP(bad, word)) << bad;
    }
}

TEST(TextRoutines, EnumAndListTexts) {
    const char* const texts[3] = {"a", "b", "c"};
    EXPECT_EQ(EnumText(1, texts, 3), "b");
    // An index outside the list, negative or equal to the count, is shown as a number in braces.
    EXPECT_EQ(EnumText(-1, texts, 3), "{-1}");
    EXPECT_EQ(EnumText(3, texts, 3), "{3}");
    rtl::TStringList list;
    list.Add("x");
    EXPECT_EQ(ListText(0, list), "x");
    EXPECT_EQ(ListText(1, list), "{1}");
    EXPECT_EQ(ListText(-5, list), "{-5}");

    TEnumStringList<TAIMBValueType> values;
    values.AddValue("float dah", mbvtFloatDAH);
    EXPECT_EQ(EnumValueText(values, mbvtFloatDAH), "float dah");
    // A value with no registered text falls back to its number, without braces.
    EXPECT_EQ(EnumValueText(values, mbvtUnsigned32C), "3");
    EXPECT_EQ(EnumValueText(values, static_cast<TAIMBValueType>(127)), "127");
    // The low byte is sign-extended and then printed as unsigned 32-bit: 128 becomes -128, that is
    // 4294967168.
    EXPECT_EQ(EnumValueText(values, static_cast<TAIMBValueType>(128)), "4294967168");
    EXPECT_EQ(EnumValueText(values, static_cast<TAIMBValueType>(255)), "4294967295");
}

TEST(TextRoutines, PluralsJoinsAndAppends) {
    struct Case {
        unsigned n;
        const char* text;
    } cases[] = {{1, "точка"},  {21, "точка"}, {101, "точка"}, {2, "точки"},  {4, "точки"},
                 {22, "точки"}, {0, "точек"},  {5, "точек"},   {11, "точек"}, {20, "точек"},
                 {111, "точек"}, {112, "точек"}};
    // The base identifier 9601 is the form for many, the next for one, the one after for few. 21
    // takes the form for one by its last digit, but 11, 111 and 112 take the form for many.
    for (const auto& c : cases) EXPECT_EQ(LoadEnumText(c.n, 9601), c.text) << c.n;

    rtl::TStringList list;
    for (const char* s : {"", "a", "", "b"}) list.Add(s);
    // A separator is added only once the result is non-empty, so the leading empty item leaves no
    // trace while the one between a and b does.
    EXPECT_EQ(JoinStrings(list, ", "), "a, , b");
    EXPECT_EQ(JoinStrings(rtl::TStringList(), ", "), "");

    std::string text = "x";
    AppendWithSeparator(text, "");
    EXPECT_EQ(text, "x");
    std::string blank;
    AppendWithSeparator(blank, "y");
    // The space is put in front even when the target is empty; only an empty addition is skipped.
    EXPECT_EQ(blank, " y");
    AppendInParentheses(text, "");
    EXPECT_EQ(text, "x");
    AppendInParentheses(text, "мА");
    EXPECT_EQ(text, "x (мА)");
}

TEST(FormatHelpers, DurationTexts) {
    struct Case {
        double ms;
        const char* comma;
        const char* point;
    } cases[] = {{0, "0 сек.", "0 сек."},
                 {200, "0,2 сек.", "0.2 сек."},
                 {25000, "25 сек.", "25 сек."},
                 {59990, "60 сек.", "60 сек."},
                 {150000, "2,5 мин.", "2.5 мин."},
                 {3600000, "1 час.", "1 час."},
                 {5400000, "1,5 час.", "1.5 час."},
                 {360000000, "1E2 час.", "1E2 час."},
                 {0.015, "1,5E-5 сек.", "1.5E-5 сек."},
                 {1.5, "0,0015 сек.", "0.0015 сек."}};
    // The unit is chosen before rounding to two significant digits: 59990 ms is still under a
    // minute, so 59.99 shows as 60 seconds and not as 1 minute. The same rounding turns 100 hours
    // into 1E2.
    for (const auto& c : cases) {
        {
            // The inner block ends these settings before the point separator is pinned below.
            rtl::ScopedFormatSettings defaults{rtl::TFormatSettings()};
            EXPECT_EQ(MsToDurationText(c.ms), c.comma) << c.ms;
        }
        rtl::ScopedFormatSettings pinned(WithSeparator('.'));
        EXPECT_EQ(MsToDurationText(c.ms), c.point) << c.ms;
        TRegInfo info;
        EXPECT_EQ(info.DurationToText(c.ms), c.point);
    }
}

TEST(FormatHelpers, DecimalsForMagnitude) {
    struct Case {
        float x;
        int decimals;
    } cases[] = {{9.99f, 6}, {10.0f, 5}, {-250.0f, 4}, {999999.9f, 1}, {1000000.0f, 0},
                 {0.0f, 6},  {99.99f, 5}, {1e30f, 0},  {-0.5f, 6}};
    // About seven significant digits are shared out: one whole digit leaves 6 decimals, two leave
    // 5, six leave 1, and from seven on there are none. The sign is ignored.
    for (const auto& c : cases) EXPECT_EQ(DecimalsForMagnitude(c.x), c.decimals) << c.x;
}

TEST(FormatHelpers, ClampAndRound) {
    struct Case {
        double value;
        float min, max;
        float result;
        int decimals;
    } cases[] = {{12.25, 0, 100, 12.25f, 2},      {12.5, 0, 100, 12.5f, 1},
                 {12, 0, 100, 12.0f, 1},          {150, 0, 100, 100.0f, 1},
                 {-3, 0, 100, 0.0f, 1},           {1234567, 0, 1e7f, 1234567.0f, 0},
                 {0.123456, 0, 1, 0.123456f, 6},  {-7.125, -10, 10, -7.125f, 3},
                 {2.675, 0, 10, 2.675f, 3}};
    for (const auto& c : cases) {
        float result = -1;
        // Neither preset is an expected result, so a call that fails to write its outputs shows
        // up.
        std::uint8_t decimals = 99;
        // The value is clamped, then gets the fewest decimals that show it, normally at least one:
        // 12 gives 1, 12.25 gives 2. A seven-digit whole part leaves no room, so 1234567 gives 0.
        ClampAndRound(c.value, c.min, c.max, result, decimals);
        EXPECT_EQ(result, c.result) << c.value;
        EXPECT_EQ(decimals, c.decimals) << c.value;
    }
    float result = -1;
    std::uint8_t decimals = 99;
    ClampAndRound(std::numeric_limits<double>::quiet_NaN(), 5, 10, result, decimals);
    // NaN yields 0 although the range starts at 5, so the limits are not applied to it.
    EXPECT_EQ(result, 0.0f);
    EXPECT_EQ(decimals, 1);
}

TEST(FormatHelpers, FloatTexts) {
    struct Case {
        int decimals;
        double value;
        const char* comma;
    } cases[] = {{2, 3.14159, "3,14"},           {8, 3.14159, "3,14159"},
                 {-1, 3.14159, "3,14159"},       {0, 123456789.0, "1,2345679E8"},
                 {0, 2.5, "3"},                  {0, -2.5, "-3"},
                 {3, 0.0, "0,000"},              {7, 1.0 / 3, "0,3333333"},
                 {7, 12345.678901, "12345,6790000"}, {1, -0.04, "0,0"},
                 {2, 2.675, "2,68"},             {0, 99999999.0, "99999999"},
                 {-1, 1234567890.0, "1,234568E9"}, {-1, 0.0, "0"},
                 {9, 0.00001234, "1,234E-5"}};
    // 0 to 7 decimals give fixed notation, limited to eight significant digits: 12345.678901
    // becomes 12345.679 and is padded with zeros. Counts outside that range use the general form
    // with seven significant digits. Halves go away from zero, and a result that rounds to zero
    // loses its minus.
    for (const auto& c : cases) {
        rtl::ScopedFormatSettings defaults{rtl::TFormatSettings()};
        EXPECT_EQ(FormatFloatPrec(c.decimals, c.value), c.comma) << c.decimals << " " << c.value;
    }
    rtl::ScopedFormatSettings pinned(WithSeparator('.'));
    EXPECT_EQ(FormatFloatPrec(2, 3.14159), "3.14");
    EXPECT_EQ(FormatFloatPrec(0, 123456789.0), "1.2345679E8");
}

TEST(FormatHelpers, HoursMinutesSeconds) {
    EXPECT_EQ(SecondsToHMSText(3661), "01:01:01");
    EXPECT_EQ(SecondsToHMSText(0), "00:00:00");
    EXPECT_EQ(SecondsToHMSText(360000), "100:00:00");
    // Hours are not limited to two digits: 1193046 x 3600 + 28 x 60 + 15 is 4294967295.
    EXPECT_EQ(SecondsToHMSText(0xFFFFFFFFu), "1193046:28:15");

    struct Case {
        const char* text;
        bool ok;
        std::uint32_t seconds;
    } cases[] = {{"1:2:3", true, 3723},
                 {" 1: 2: 3xyz", true, 3723},
                 {"0:75:0", true, 4500},
                 {"12:30", false, 0},
                 {"", false, 0},
                 {"1 :2:3", false, 0},
                 {"a:b:c", false, 0},
                 {"1193046:28:15", true, 0xFFFFFFFFu},
                 {"1193046:28:16", false, 0},  // one past u32: refused, not wrapped
                 {"4294967296:0:0", false, 0},
                 {"0:0:4294967295", true, 0xFFFFFFFFu},
                 {"-1:0:0", false, 0}};
    // Spaces before a number and text after the seconds are accepted, a space before a colon is
    // not. Minutes may exceed 59: 0:75:0 is 4500 seconds.
    for (const auto& c : cases) {
        // The preset shows that a refused text sets the result to 0 instead of leaving it alone.
        std::uint32_t seconds = 777;
        EXPECT_EQ(HMSTextToSeconds(c.text, seconds), c.ok) << c.text;
        EXPECT_EQ(seconds, c.seconds) << c.text;
    }
}

TEST(FormatHelpers, TagsAndCodePageFields) {
    // The index is the low 16 bits of the tag; the upper half is dropped.
    EXPECT_EQ(TagToIndex(3 << 16 | 5), 5);
    EXPECT_EQ(TagToIndex(0x7FFFFFFF), 0xFFFF);

    const std::uint8_t field[] = {'A', 'B', 0, 'C', 'D'};
    // The array holds five bytes but the call passes 23, so the conversion has to stop at the zero
    // without touching what follows.
    EXPECT_EQ(Cp1251ToUnicode(field, 23), "AB");  // stops at the zero byte
    EXPECT_EQ(Cp1251ToUnicode(field, 1), "A");
    const std::uint8_t zero[] = {0, 'X'};
    EXPECT_EQ(Cp1251ToUnicode(zero, 2), "");
    const std::uint8_t cyrillic[] = {0xC4, 0xC2, 0x31, 0xB0};  // "ДВ1°"
    EXPECT_EQ(Cp1251ToUnicode(cyrillic, 4), "ДВ1°");
    std::uint8_t full[23];
    for (auto& b : full) b = 'z';
    EXPECT_EQ(Cp1251ToUnicode(full, 23), std::string(23, 'z'));  // no terminator: n bytes
}
