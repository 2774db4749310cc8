// Recorder time stamps through picture strings, with pinned format settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

#include "operations/Mbtimestampformat.h"
#include "platform/FormatSettings.h"

namespace {

TMbTimeStamp Stamp(int year, int month, int day, int hours = 0, int minutes = 0, int seconds = 0,
                   int hundredths = 0) {
    TMbTimeStamp s{};
    s.Hundredths = static_cast<std::uint8_t>(hundredths);
    s.Seconds = static_cast<std::uint8_t>(seconds);
    s.Minutes = static_cast<std::uint8_t>(minutes);
    s.Hours = static_cast<std::uint8_t>(hours);
    s.Day = static_cast<std::uint8_t>(day);
    s.Month = static_cast<std::uint8_t>(month);
    s.Year = static_cast<std::uint16_t>(year);
    return s;
}

// Separators unlike the literal characters of the pictures, so that a copied
// '/', ':' or ',' cannot pass for a substituted one.
rtl::TFormatSettings PinnedSettings() {
    rtl::TFormatSettings s;
    s.DateSeparator = '-';
    s.TimeSeparator = '.';
    s.DecimalSeparator = ';';
    s.ShortDateFormat = "dd/mm/yyyy";
    s.LongDateFormat = "dddd d mmmm yyyy";
    s.ShortTimeFormat = "h:mm";
    s.LongTimeFormat = "hh:mm:ss";
    const char* shortMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const char* longMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};
    const char* shortDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    const char* longDays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 12; ++i) {
        s.ShortMonthNames[i] = shortMonths[i];
        s.LongMonthNames[i] = longMonths[i];
    }
    for (int i = 0; i < 7; ++i) {
        s.ShortDayNames[i] = shortDays[i];
        s.LongDayNames[i] = longDays[i];
    }
    return s;
}

class TimeStampFormat : public ::testing::Test {
protected:
    rtl::ScopedFormatSettings FPinned{PinnedSettings()};
};

struct Case {
    const char* Format;
    TMbTimeStamp Value;
    const char* Expected;
};

// Tuesday 5 March 2024, 09:05:07.43.
const TMbTimeStamp Tuesday = Stamp(2024, 3, 5, 9, 5, 7, 43);

TEST_F(TimeStampFormat, Pictures) {
    const Case cases[] = {
        {"", Tuesday, ""},
        {"hh:nn:ss,x", Tuesday, "09.05.07;4"},
        {"h:n:s", Stamp(2024, 3, 5, 0, 0, 0), "0.0.0"},
        {"hh", Stamp(2024, 3, 5, 23, 59, 59), "23"},
        // Hundredths as tenths and milliseconds.
        {"zzz|z|zz", Stamp(2005, 1, 1, 0, 0, 0, 5), "050|50|zz"},
        {"zzz|z|x", Stamp(2005, 1, 1, 0, 0, 0, 0), "000|0|0"},
        {"zzz|x|xx|zzzz", Stamp(2005, 1, 1, 0, 0, 0, 99), "990|9|xx|zzzz"},
        // Years.
        {"yy|yyyy|y|yyy|yyyyy", Stamp(2005, 1, 1), "05|2005|y|yyy|yyyyy"},
        {"yy|yyyy", Stamp(2000, 1, 1), "00|2000"},
        {"yyyy", Stamp(987, 1, 1), "0987"},
        // Case does not matter, mixed case in one run included.
        {"DD.MM", Tuesday, "05.03"},
        {"dd.mm", Tuesday, "05.03"},
        {"Dd.mM HH:NN:SS", Tuesday, "05.03 09.05.07"},
        {"d/m/yy", Tuesday, "5-3-24"},
        // No AM/PM picture: a and p are plain, each m is the month.
        {"am/pm", Tuesday, "a3-p3"},
        {"AMPM", Tuesday, "A3P3"},
        // User pictures take m as the month even after h.
        {"hh:mm", Tuesday, "09.03"},
        // Names.
        {"ddd dddd", Tuesday, "Tue Tuesday"},
        {"ddd dddd", Stamp(2024, 3, 10), "Sun Sunday"},
        {"ddd dddd", Stamp(2024, 3, 11), "Mon Monday"},
        {"ddd dddd", Stamp(2024, 3, 9), "Sat Saturday"},
        {"mmm mmmm", Stamp(2024, 1, 31), "Jan January"},
        {"mmm mmmm", Stamp(2024, 12, 1), "Dec December"},
        // Runs of no meaning are copied as written.
        {"ddddddd mmmmm hhh nnn sss ttt ccc", Tuesday, "ddddddd mmmmm hhh nnn sss ttt ccc"},
        // Quoted text.
        {"\"d\" dd", Tuesday, "d 05"},
        {"'d' dd", Tuesday, "d 05"},
        {"'it''s' d", Tuesday, "it's 5"},
        {"''d", Tuesday, "5"},
        {"''''", Tuesday, "'"},
        {"'say \"hh\"' d", Tuesday, "say \"hh\" 5"},
        {"'/:,' /:,", Tuesday, "/:, -.;"},
        {"d 'unterminated hh", Tuesday, "5 unterminated hh"},
        {"dd\"", Tuesday, "05"},
        // Other characters, multi-byte ones included, pass unchanged.
        {"[dd] b q", Tuesday, "[05] b q"},
        {"д dd — №", Tuesday, "д 05 — №"},
        // Regional pictures.
        {"ddddd", Tuesday, "05-03-2024"},
        {"dddddd", Tuesday, "Tuesday 5 March 2024"},
        {"t", Tuesday, "9.05"},
        {"tt", Tuesday, "09.05.07"},
        {"c", Tuesday, "05-03-2024 09.05.07"},
        {"C|T", Tuesday, "05-03-2024 09.05.07|9.05"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatMbTimeStamp(c.Format, c.Value), c.Expected) << c.Format;
}

TEST_F(TimeStampFormat, LongResultIsNotCut) {
    std::string format;
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        format += "yyyy|";
        expected += "2024|";
    }
    EXPECT_EQ(FormatMbTimeStamp(format, Tuesday), expected);

    // 300 Cyrillic letters: 300 UTF-16 units, well past a 255-unit buffer.
    std::string cyrillic;
    for (int i = 0; i < 300; ++i) cyrillic += "ж";
    const std::string result = FormatMbTimeStamp("'" + cyrillic + "' dd", Tuesday);
    EXPECT_EQ(result, cyrillic + " 05");

    // Growth through regional pictures as well.
    FPinned.Settings().LongDateFormat = std::string(250, '.') + "yyyy";
    EXPECT_EQ(FormatMbTimeStamp("dddddd dddddd", Tuesday),
              std::string(250, '.') + "2024 " + std::string(250, '.') + "2024");
}

// A picture of the settings that names a picture again is copied as written
// at that point, so no picture can lead to endless insertion.
TEST_F(TimeStampFormat, RegionalPicturesExpandOneLevel) {
    rtl::TFormatSettings& s = FPinned.Settings();
    s.ShortDateFormat = "dd c ddddd dddddd";
    s.LongDateFormat = "C yyyy";
    s.ShortTimeFormat = "t hh";
    s.LongTimeFormat = "tt T nn";
    const Case cases[] = {
        {"c", Tuesday, "05 c ddddd dddddd tt T 05"},
        {"ddddd", Tuesday, "05 c ddddd dddddd"},
        {"dddddd", Tuesday, "C 2024"},
        {"t", Tuesday, "t 09"},
        {"tt", Tuesday, "tt T 05"},
        {"c|c", Tuesday, "05 c ddddd dddddd tt T 05|05 c ddddd dddddd tt T 05"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatMbTimeStamp(c.Format, c.Value), c.Expected) << c.Format;
}

// Regional pictures write minutes as m after h; everywhere else m is the
// month, in the user's picture and in a regional one when no h precedes.
TEST_F(TimeStampFormat, MinutesAfterHourInRegionalPictures) {
    rtl::TFormatSettings& s = FPinned.Settings();
    const struct {
        const char* ShortTime;
        const char* Expected;
    } cases[] = {
        {"h:mm", "9.05"},
        {"H:m", "9.5"},
        {"hh 'at' mm", "09 at 05"},
        {"mm hh", "03 09"},
        {"h d m", "9 5 3"},
        {"hh:mmm", "09.Mar"},
        {"hh:nn", "09.05"},
    };
    for (const auto& c : cases) {
        s.ShortTimeFormat = c.ShortTime;
        EXPECT_EQ(FormatMbTimeStamp("t", Tuesday), c.Expected) << c.ShortTime;
        EXPECT_EQ(FormatMbTimeStamp("hh:mm", Tuesday), "09.03") << c.ShortTime;
    }
}

// The settings a Russian system starts with: their time pictures write
// minutes as mm after H.
TEST(TimeStampFormatDefaults, RussianSettings) {
    rtl::ScopedFormatSettings defaults{rtl::TFormatSettings{}};
    const TMbTimeStamp t = Stamp(2024, 3, 5, 14, 5, 7, 43);
    EXPECT_EQ(FormatMbTimeStamp("tt", t), "14:05:07");
    EXPECT_EQ(FormatMbTimeStamp("t", t), "14:05");
    EXPECT_EQ(FormatMbTimeStamp("ddddd", t), "05.03.2024");
    EXPECT_EQ(FormatMbTimeStamp("c", t), "05.03.2024 14:05:07");
    EXPECT_EQ(FormatMbTimeStamp("dddddd", t), "5 марта 2024 г.");
    EXPECT_EQ(FormatMbTimeStamp("ddd, dddd", t), "Вт, вторник");
    EXPECT_EQ(FormatMbTimeStamp("hh:nn:ss,x", t), "14:05:07,4");
}

// Nothing is raised for fields a recorder should never send.
TEST_F(TimeStampFormat, InvalidStampsFormatWithoutFailure) {
    const Case cases[] = {
        {"mmm|mmmm|mm", Stamp(2024, 0, 5), "||00"},
        {"mmm|mmmm|mm", Stamp(2024, 13, 5), "||13"},
        {"hh:nn:ss,x zzz", Stamp(2024, 3, 5, 25, 61, 99, 255), "25.61.99;25 2550"},
        {"dd/mm/yyyy", Stamp(0, 0, 0), "00-00-0000"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatMbTimeStamp(c.Format, c.Value), c.Expected) << c.Format;
    // Whatever weekday a bad date yields, it names one of the seven days.
    const std::string day = FormatMbTimeStamp("ddd", Stamp(0, 0, 0));
    const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    EXPECT_NE(std::find(std::begin(days), std::end(days), day), std::end(days)) << day;
}

}  // namespace

namespace {

// What the format samples refuse: a picture letter in a run of no meaning
// or an open quote; other letters stay plain text.
TEST_F(TimeStampFormat, TryFormatRefusesOnlyFaultyPictures) {
    const struct {
        const char* Format;
        const char* Expected;  // nullptr: refused
    } cases[] = {
        {"", ""},
        {"hh:nn:ss,x", "09.05.07;4"},
        {"hh:nn:ss,zzz", "09.05.07;430"},
        {"ddddd", "05-03-2024"},
        {"am/pm [dd] b q", "a3-p3 [05] b q"},
        {"'yyy' dd", "yyy 05"},
        {"hh:nn:ss,xx", nullptr},
        {"yyy", nullptr},
        {"zz", nullptr},
        {"ddddddd", nullptr},
        {"mmmmm", nullptr},
        {"hhh", nullptr},
        {"d 'open", nullptr},
    };
    for (const auto& c : cases) {
        const auto text = TryFormatMbTimeStamp(c.Format, Tuesday);
        if (c.Expected)
            EXPECT_EQ(text, std::optional<std::string>(c.Expected)) << c.Format;
        else
            EXPECT_FALSE(text) << c.Format;
    }
}

}  // namespace
