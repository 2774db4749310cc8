// Pictures read once against the writer they replaced, kept here as it
// was: the same text and the same verdict on every picture and stamp.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <functional>
#include <iterator>

#include "operations/Mbtimestampformat.h"
#include "platform/FormatSettings.h"
#include "support/RandomStamp.h"

namespace {

char TimeStampOracleLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool TimeStampOracleIsLetter(char c) {
    const char l = TimeStampOracleLower(c);
    return l >= 'a' && l <= 'z';
}

// The writer the pictures replaced, formatting straight from the text.
class TimeStampPictureOracle {
public:
    TimeStampPictureOracle(const TMbTimeStamp& stamp, const rtl::TFormatSettings& settings)
        : FStamp(stamp), FSettings(settings) {}

    // `regional` marks a picture taken from the settings: it inserts no
    // further pictures (a picture naming itself would never end) and reads
    // m after h as minutes, the way those pictures are written.
    void Append(std::string_view picture, bool regional) {
        char lastLetter = 0;
        std::size_t i = 0;
        while (i < picture.size()) {
            const char c = picture[i];
            if (c == '"' || c == '\'') {
                i = Quoted(picture, i, regional);
                continue;
            }
            if (!TimeStampOracleIsLetter(c)) {
                if (c == '/')
                    FOut += FSettings.DateSeparator;
                else if (c == ':')
                    FOut += FSettings.TimeSeparator;
                else if (c == ',')
                    FOut += FSettings.DecimalSeparator;
                else
                    FOut += c;
                ++i;
                continue;
            }
            const char letter = TimeStampOracleLower(c);
            const std::size_t start = i;
            while (i < picture.size() && TimeStampOracleLower(picture[i]) == letter) ++i;
            const std::string_view run = picture.substr(start, i - start);
            const bool minutesAfterHour = regional && letter == 'm' && run.size() <= 2 && lastLetter == 'h';
            lastLetter = letter;
            if (!Field(minutesAfterHour ? 'n' : letter, run.size(), regional)) {
                FOut.append(run);
                // Other letters are plain text; a picture letter of a length
                // that means nothing is a fault of the picture.
                if (!regional && std::string_view("cdmyhnstxz").find(letter) != std::string_view::npos)
                    FFaulty = true;
            }
        }
    }

    std::string Take() { return std::move(FOut); }
    // A run of the user's picture that had no meaning, or a quote left open.
    bool Faulty() const noexcept { return FFaulty; }

private:
    // Copies quoted text starting at the quote at `at`; returns the index
    // after the closing quote, or the end for an unterminated quote.
    std::size_t Quoted(std::string_view picture, std::size_t at, bool regional) {
        const char quote = picture[at];
        std::size_t i = at + 1;
        while (i < picture.size()) {
            if (picture[i] == quote) {
                if (i + 1 < picture.size() && picture[i + 1] == quote) {
                    FOut += quote;
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            FOut += picture[i++];
        }
        if (!regional) FFaulty = true;
        return i;
    }

    void Number(unsigned value, std::size_t minDigits) {
        const std::string digits = std::to_string(value);
        if (digits.size() < minDigits) FOut.append(minDigits - digits.size(), '0');
        FOut += digits;
    }

    void MonthName(const std::string (&names)[12]) {
        // An invalid month writes no name rather than read past the list.
        if (FStamp.Month >= 1 && FStamp.Month <= 12) FOut += names[FStamp.Month - 1];
    }

    void DayName(const std::string (&names)[7]) {
        // Monday-first weekday into the Sunday-first list.
        const int weekday = ((MbTimeStampWeekday(FStamp) % 7) + 7) % 7;
        FOut += names[(weekday + 1) % 7];
    }

    void Picture(const std::string& picture) { Append(picture, true); }

    // Writes the field of a run; false when the run has no meaning and is
    // to be copied as written.
    bool Field(char letter, std::size_t n, bool regional) {
        // Inside a regional picture the inserting letters stand for themselves.
        const bool inserts = letter == 'c' || letter == 't' || (letter == 'd' && n >= 5);
        if (inserts && regional) return false;
        switch (letter) {
            case 'c':
                if (n != 1) return false;
                Picture(FSettings.ShortDateFormat);
                FOut += ' ';
                Picture(FSettings.LongTimeFormat);
                return true;
            case 'd':
                switch (n) {
                    case 1:
                    case 2: Number(FStamp.Day, n); return true;
                    case 3: DayName(FSettings.ShortDayNames); return true;
                    case 4: DayName(FSettings.LongDayNames); return true;
                    case 5: Picture(FSettings.ShortDateFormat); return true;
                    case 6: Picture(FSettings.LongDateFormat); return true;
                    default: return false;
                }
            case 'm':
                switch (n) {
                    case 1:
                    case 2: Number(FStamp.Month, n); return true;
                    case 3: MonthName(FSettings.ShortMonthNames); return true;
                    case 4: MonthName(FSettings.LongMonthNames); return true;
                    default: return false;
                }
            case 'y':
                if (n == 2) {
                    Number(FStamp.Year % 100u, 2);
                    return true;
                }
                if (n == 4) {
                    Number(FStamp.Year, 4);
                    return true;
                }
                return false;
            case 'h':
            case 'n':
            case 's': {
                if (n > 2) return false;
                const unsigned value = letter == 'h'   ? FStamp.Hours
                                       : letter == 'n' ? FStamp.Minutes
                                                       : FStamp.Seconds;
                Number(value, n);
                return true;
            }
            case 't':
                if (n > 2) return false;
                Picture(n == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat);
                return true;
            case 'x':
                if (n != 1) return false;
                Number(FStamp.Hundredths / 10u, 1);
                return true;
            case 'z':
                if (n != 1 && n != 3) return false;
                Number(FStamp.Hundredths * 10u, n);
                return true;
            default: return false;
        }
    }

    const TMbTimeStamp& FStamp;
    const rtl::TFormatSettings& FSettings;
    std::string FOut;
    bool FFaulty = false;
};

// A picture of picture letters, separators, quotes and plain text.
std::string TimeStampOracleRandomPicture(std::mt19937& rng) {
    static const std::string_view pieces[] = {
        "d",  "dd", "ddd", "dddd", "ddddd", "dddddd", "ddddddd", "m",  "mm", "mmm", "mmmm", "mmmmm", "M",
        "yy", "y",  "yyy", "yyyy", "YYYY",  "h",      "hh",      "hhh", "n", "nn",  "s",    "ss",    "x",
        "xx", "z",  "zz",  "zzz",  "c",     "cc",     "t",       "tt", "T",  "/",   ":",    ",",     ".",
        " ",  "-",  "'",   "\"",  "''",    "'q d'",  "\"a\"\"b\"", "am/pm", "b", "Q", "№", "\t", ";"};
    std::string picture;
    const std::size_t n = rng() % 9;
    for (std::size_t i = 0; i < n; ++i) picture += pieces[rng() % std::size(pieces)];
    return picture;
}

// Separators and pictures unlike the defaults, names of every length.
rtl::TFormatSettings TimeStampOracleSettings() {
    rtl::TFormatSettings s;
    s.DateSeparator = '-';
    s.TimeSeparator = '.';
    s.DecimalSeparator = ';';
    s.ShortDateFormat = "dd/mm/yyyy";
    s.LongDateFormat = "dddd d mmmm yyyy 'г.'";
    s.ShortTimeFormat = "h:mm";
    s.LongTimeFormat = "hh:mm:ss";
    for (int i = 0; i < 12; ++i) {
        s.ShortMonthNames[i] = "m" + std::to_string(i + 1);
        s.LongMonthNames[i] = "month \"" + std::to_string(i + 1) + "\"";
    }
    for (int i = 0; i < 7; ++i) {
        s.ShortDayNames[i] = "d" + std::to_string(i);
        s.LongDayNames[i] = "day;" + std::to_string(i);
    }
    return s;
}

void ExpectPicturesAgreeWithOracle(std::mt19937& rng, int pictures, int stampsEach) {
    for (int p = 0; p < pictures; ++p) {
        const std::string format = p == 0 ? "dd.mm.yyyy" : p == 1 ? "hh:nn:ss,x" : TimeStampOracleRandomPicture(rng);
        const TMbTimeStampPicture picture(format);
        for (int k = 0; k < stampsEach; ++k) {
            const TMbTimeStamp stamp = testsupport::RandomStamp(rng, 8, 1900, 200);
            TimeStampPictureOracle oracle(stamp, rtl::FormatSettings());
            oracle.Append(format, false);
            EXPECT_EQ(picture.Faulty(), oracle.Faulty()) << "picture [" << format << "]";
            const std::string expected = oracle.Take();
            ASSERT_EQ(picture.Format(stamp), expected) << "picture [" << format << "]";
            std::string appended = "row;";
            picture.AppendTo(appended, stamp);
            ASSERT_EQ(appended, "row;" + expected) << "picture [" << format << "]";
            ASSERT_EQ(FormatMbTimeStamp(format, stamp), expected);
        }
    }
}

TEST(TimeStampPicture, AgreesWithTheDirectWriterOnRandomPicturesAndStamps) {
    std::mt19937 rng(20261217);
    {
        rtl::ScopedFormatSettings pinned{TimeStampOracleSettings()};
        ExpectPicturesAgreeWithOracle(rng, 3000, 20);
    }
    // The settings the program starts with.
    ExpectPicturesAgreeWithOracle(rng, 1000, 20);
}

std::string OracleText(std::string_view format, const TMbTimeStamp& stamp) {
    TimeStampPictureOracle oracle(stamp, rtl::FormatSettings());
    oracle.Append(format, false);
    return oracle.Take();
}

// Pictures of numbers of one width write most stamps from a layout; a
// stamp with one field wider than its place (a recorder's garbage, a year
// past 9999) must still come out whole, as every other picture writes it.
TEST(TimeStampPicture, FixedWidthPicturesWriteFieldsWiderThanTheirPlace) {
    const TMbTimeStamp base{47, 59, 30, 23, 31, 12, 2024};
    std::vector<TMbTimeStamp> stamps{base};
    for (std::uint8_t TMbTimeStamp::*field : {&TMbTimeStamp::Hundredths, &TMbTimeStamp::Seconds, &TMbTimeStamp::Minutes,
                                              &TMbTimeStamp::Hours, &TMbTimeStamp::Day, &TMbTimeStamp::Month})
        for (std::uint8_t v : {0, 9, 10, 99, 100, 255}) {
            TMbTimeStamp s = base;
            s.*field = v;
            stamps.push_back(s);
        }
    for (std::uint16_t year : {0, 7, 999, 1000, 9999, 10000, 65535}) {
        TMbTimeStamp s = base;
        s.Year = year;
        stamps.push_back(s);
    }
    for (const char* format : {"dd.mm.yyyy", "hh:nn:ss,x", "yymmddhhnnsszzz", "'at' hh 'h'", "d.mm.yyyy", "yyyy-mmm"})
        for (const TMbTimeStamp& stamp : stamps) {
            const std::string expected = OracleText(format, stamp);
            std::string appended = "row;";
            TMbTimeStampPicture(format).AppendTo(appended, stamp);
            EXPECT_EQ(appended, "row;" + expected)
                << format << " of " << unsigned{stamp.Day} << "." << unsigned{stamp.Month} << "." << stamp.Year << " "
                << unsigned{stamp.Hours} << ":" << unsigned{stamp.Minutes} << ":" << unsigned{stamp.Seconds} << ","
                << unsigned{stamp.Hundredths};
        }
}

// The pictures kept between calls follow every setting they took: each
// change of one setting must show in the next text of every format that
// uses it; formats beyond the kept few come back right.
TEST(TimeStampPicture, KeptPicturesFollowTheSettings) {
    const TMbTimeStamp stamp{34, 5, 6, 17, 28, 2, 2024};
    // Fewer than the pictures kept, so that every one is kept.
    const std::vector<std::string> kept = {"dd/mm/yyyy hh:nn:ss,x", "c", "dddddd", "t ddddd", "ddd dddd", "mmm mmmm",
                                           "tt"};
    rtl::ScopedFormatSettings pinned{TimeStampOracleSettings()};
    const auto expectAll = [&](const std::vector<std::string>& formats, const char* after) {
        for (int round = 0; round < 2; ++round)
            for (const std::string& f : formats) {
                const std::string expected = OracleText(f, stamp);
                ASSERT_EQ(FormatMbTimeStamp(f, stamp), expected) << after << " [" << f << "]";
                std::string appended = "row;";
                AppendMbTimeStamp(appended, f, stamp);
                ASSERT_EQ(appended, "row;" + expected) << after << " [" << f << "]";
                ASSERT_EQ(TryFormatMbTimeStamp(f, stamp).has_value(), !TMbTimeStampPicture(f).Faulty()) << f;
            }
    };
    expectAll(kept, "at first");
    rtl::TFormatSettings& s = pinned.Settings();
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"date separator", [&] { s.DateSeparator = '#'; }},
        {"time separator", [&] { s.TimeSeparator = '@'; }},
        {"decimal separator", [&] { s.DecimalSeparator = '!'; }},
        {"short date", [&] { s.ShortDateFormat = "yyyy|mm|dd"; }},
        {"long date", [&] { s.LongDateFormat = "d mmm yyyy"; }},
        {"short time", [&] { s.ShortTimeFormat = "hh-mm"; }},
        {"long time", [&] { s.LongTimeFormat = "hh-mm-ss"; }},
        {"a short month name", [&] { s.ShortMonthNames[1] = "FEB"; }},
        {"a long month name", [&] { s.LongMonthNames[1] = "FEBRUARY"; }},
        {"a short day name", [&] { s.ShortDayNames[3] = "WE"; }},
        {"a long day name", [&] { s.LongDayNames[3] = "WEDNESDAY"; }},
    };
    for (const auto& [what, change] : changes) {
        change();
        expectAll(kept, what);
    }
    std::vector<std::string> many = kept;
    for (int i = 0; i < 12; ++i) many.push_back("'" + std::to_string(i) + "' d.m.yy h:n:s,zzz");
    many.push_back("");
    many.push_back("yyy");
    expectAll(many, "more formats than kept");
}

// The texts a picture can write besides digits: what a caller checks once
// instead of every row.
TEST(TimeStampPicture, TextsAreItsLiteralRunsAndNames) {
    rtl::ScopedFormatSettings pinned{TimeStampOracleSettings()};
    EXPECT_EQ(TMbTimeStampPicture("dd/mm/yyyy").Texts(), (std::vector<std::string>{"-", "-"}));
    EXPECT_EQ(TMbTimeStampPicture("hhnnss").Texts(), std::vector<std::string>{});
    const TMbTimeStampPicture named("ddd, 'x'mmm");
    ASSERT_EQ(named.Texts().size(), 7u + 1u + 12u);
    EXPECT_EQ(named.Texts()[0], "d0");
    EXPECT_EQ(named.Texts()[7], "; x");
    EXPECT_EQ(named.Texts()[8], "m1");
}

}  // namespace
