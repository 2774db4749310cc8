/*
 * Checks the rtl date and time functions on values that count days from 1899-12-30, with the time
 * of day as the fraction. A value is built by the encoders or written as a raw number, then split
 * into calendar fields by a small helper and compared whole, so a wrong carry between time and
 * date shows up in one comparison. Below zero the fraction still counts forward from midnight, and
 * several tests are built around that rule. The formatting tests use Russian month and day names
 * from the default settings; one test replaces the settings for a block and then relies on the
 * defaults being back.
 */
#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>

#include "platform/Exception.h"
#include "platform/FormatSettings.h"

namespace {

// The defaulted comparison covers all seven members, and the tests fill them by position, so the
// order from year down to millisecond must stay as it is.
struct Fields {
    int Year, Month, Day, Hour, Min, Sec, MSec;
    bool operator==(const Fields&) const = default;
};

// Lets GoogleTest print the fields when a comparison fails. It must sit in the same namespace as
// the struct to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Fields& f) {
    return os << f.Year << '-' << f.Month << '-' << f.Day << ' ' << f.Hour << ':' << f.Min << ':'
              << f.Sec << '.' << f.MSec;
}

// An exception from the decoder passes straight through, which the tests of out-of-range values
// depend on.
Fields Decode(rtl::TDateTime value) {
    Fields f{};
    rtl::DecodeDateTime(value, f.Year, f.Month, f.Day, f.Hour, f.Min, f.Sec, f.MSec);
    return f;
}

TEST(DateTime, DayNumbers) {
    struct Case {
        int Year, Month, Day;
        double Value;
    };
    // Day 0 is 1899-12-30, and the first and last rows are the ends of the accepted calendar.
    // Doubles hold whole day numbers exactly, so the results are compared without a tolerance.
    const Case cases[] = {{1899, 12, 30, 0},     {1899, 12, 31, 1},      {1900, 1, 1, 2},
                          {1899, 12, 29, -1},    {1970, 1, 1, 25569},    {2000, 1, 1, 36526},
                          {2000, 2, 29, 36585},  {2024, 3, 5, 45356},    {1, 1, 1, -693593},
                          {9999, 12, 31, 2958465}};
    for (const Case& c : cases) {
        EXPECT_EQ(rtl::EncodeDate(c.Year, c.Month, c.Day), c.Value) << c.Year << '-' << c.Month;
        EXPECT_EQ(Decode(c.Value), (Fields{c.Year, c.Month, c.Day, 0, 0, 0, 0}));
    }
}

TEST(DateTime, EveryDayRoundTripsAndWeekdaysAdvance) {
    int previousWeekday = rtl::DayOfWeek(-693593);
    EXPECT_EQ(previousWeekday, 2);  // 0001-01-01 was a Monday
    // Starts one day after the first date, whose weekday seeds the comparison. ASSERT stops at the
    // first bad day instead of reporting millions of follow-on failures.
    for (int day = -693592; day <= 2958465; ++day) {
        const Fields f = Decode(day);
        ASSERT_EQ(rtl::EncodeDate(f.Year, f.Month, f.Day), day);
        const int weekday = rtl::DayOfWeek(day);
        // Weekdays run from 1 for Sunday to 7 for Saturday. After 7 the expression gives 7 % 7 + 1
        // = 1, and after 2 it gives 3.
        ASSERT_EQ(weekday, previousWeekday % 7 + 1) << day;
        previousWeekday = weekday;
    }
}

TEST(DateTime, WeekdaysAndMonths) {
    EXPECT_EQ(rtl::DayOfWeek(0), 7);                             // Saturday
    EXPECT_EQ(rtl::DayOfWeek(rtl::EncodeDate(2024, 3, 5)), 3);  // Tuesday
    // The whole part is cut toward zero, giving day -1. Rounding down would give -2, a Thursday.
    EXPECT_EQ(rtl::DayOfWeek(-1.25), 6);                         // Friday 1899-12-29
    EXPECT_EQ(rtl::DayOfWeek(rtl::EncodeDate(2024, 3, 3) + 0.99), 1);
    EXPECT_TRUE(rtl::IsLeapYear(2000));
    EXPECT_FALSE(rtl::IsLeapYear(1900));
    EXPECT_TRUE(rtl::IsLeapYear(2024));
    EXPECT_EQ(rtl::DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(rtl::DaysInAMonth(2023, 2), 28);
    // A month outside 1 to 12 yields 0 here, not an exception.
    EXPECT_EQ(rtl::DaysInAMonth(2023, 13), 0);
    EXPECT_EQ(rtl::DaysInMonth(rtl::EncodeDate(2023, 4, 10)), 30);
}

TEST(DateTime, InvalidFieldsRaiseConvertError) {
    struct Date {
        int Year, Month, Day;
    };
    const Date dates[] = {{2023, 2, 29}, {1900, 2, 29}, {0, 1, 1},    {10000, 1, 1},
                          {2024, 13, 1}, {2024, 0, 1},  {2024, 4, 31}, {2024, 1, 0}, {-5, 1, 1}};
    for (const Date& d : dates) {
        // The value 123 is a marker: a refused date must leave the caller's variable untouched.
        rtl::TDateTime v = 123;
        EXPECT_FALSE(rtl::TryEncodeDate(d.Year, d.Month, d.Day, v));
        EXPECT_EQ(v, 123);
        try {
            rtl::EncodeDate(d.Year, d.Month, d.Day);
            // Reached only when no exception was thrown, so the test fails for a date that was
            // wrongly accepted.
            ADD_FAILURE() << d.Year << '-' << d.Month << '-' << d.Day;
        } catch (const rtl::EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid argument to date encode");
        }
    }
    struct Time {
        int Hour, Min, Sec, MSec;
    };
    // Each row puts a single field just outside its range, so every limit is tested by itself.
    // 24:00 is not accepted as another way to write midnight.
    const Time times[] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0},
                          {0, 0, 0, -1}};
    for (const Time& t : times) {
        rtl::TDateTime v;
        EXPECT_FALSE(rtl::TryEncodeTime(t.Hour, t.Min, t.Sec, t.MSec, v));
        EXPECT_THROW(rtl::EncodeTime(t.Hour, t.Min, t.Sec, t.MSec), rtl::EConvertError);
        EXPECT_THROW(rtl::EncodeDateTime(2024, 1, 1, t.Hour, t.Min, t.Sec, t.MSec),
                     rtl::EConvertError);
    }
    EXPECT_THROW(rtl::EncodeDateTime(2024, 2, 30, 0, 0, 0, 0), rtl::EConvertError);
    EXPECT_EQ(rtl::EncodeTime(23, 59, 59, 999), 86399999.0 / rtl::MSecsPerDay);
}

TEST(DateTime, EveryMillisecondOfADayRoundTrips) {
    const rtl::TDateTime day = rtl::EncodeDate(2024, 3, 5);
    const rtl::TDateTime before = rtl::EncodeDate(1850, 6, 1);
    // A step of 997 ms shares no factor with 1000 or 60, so the samples vary in all four fields.
    // For example, 3661981 ms splits into 1 h, 1 min, 1 s and 981 ms.
    for (int ms = 0; ms < rtl::MSecsPerDay; ms += 997) {
        const int h = ms / 3600000, n = ms / 60000 % 60, s = ms / 1000 % 60, z = ms % 1000;
        ASSERT_EQ(Decode(rtl::EncodeDateTime(2024, 3, 5, h, n, s, z)), (Fields{2024, 3, 5, h, n, s, z}));
        ASSERT_EQ(Decode(rtl::EncodeDateTime(1850, 6, 1, h, n, s, z)), (Fields{1850, 6, 1, h, n, s, z}));
        ASSERT_EQ(rtl::EncodeDateTime(2024, 3, 5, h, n, s, z), day + rtl::EncodeTime(h, n, s, z));
        // For days before 1899-12-30 the time is subtracted, because the fraction grows away from
        // zero as the clock moves forward.
        ASSERT_EQ(rtl::EncodeDateTime(1850, 6, 1, h, n, s, z), before - rtl::EncodeTime(h, n, s, z));
    }
}

TEST(DateTime, NegativeValuesCountTheTimeForwardFromMidnight) {
    EXPECT_EQ(rtl::EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
    EXPECT_EQ(Decode(-1.25), (Fields{1899, 12, 29, 6, 0, 0, 0}));
    // With a whole part of 0 the sign carries no meaning: -0.5 is noon on 1899-12-30, just as 0.5
    // is.
    EXPECT_EQ(Decode(-0.5), (Fields{1899, 12, 30, 12, 0, 0, 0}));
    EXPECT_EQ(Decode(-2.75), (Fields{1899, 12, 28, 18, 0, 0, 0}));
}

TEST(DateTime, TimeRoundingUpToMidnightMovesToTheNextDay) {
    const rtl::TDateTime day = rtl::EncodeDate(2024, 2, 29);
    // 0.4 ms short of midnight rounds up to a full day and must carry into the date, here from 29
    // February to 1 March. At 0.6 ms short the time rounds to 23:59:59.999 and the date stays.
    EXPECT_EQ(Decode(day + (rtl::MSecsPerDay - 0.4) / rtl::MSecsPerDay), (Fields{2024, 3, 1, 0, 0, 0, 0}));
    EXPECT_EQ(Decode(day + (rtl::MSecsPerDay - 0.6) / rtl::MSecsPerDay),
              (Fields{2024, 2, 29, 23, 59, 59, 999}));
    EXPECT_EQ(rtl::DayOfWeek(day + 0.9999999999), rtl::DayOfWeek(day + 1));
    // The carry goes forward in time, from day -1 to day 0, although the raw number lies next to
    // -2.
    EXPECT_EQ(Decode(-1.9999999999), (Fields{1899, 12, 30, 0, 0, 0, 0}));
}

TEST(DateTime, ValuesOutsideTheCalendarRaiseConvertError) {
    // The two finite values near the calendar lie exactly one day beyond its first and last dates.
    const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity(), -693594.0, 2958466.0, 1e300};
    for (double v : bad) {
        EXPECT_THROW(Decode(v), rtl::EConvertError) << v;
        EXPECT_THROW(rtl::DayOfWeek(v), rtl::EConvertError) << v;
        EXPECT_THROW(rtl::FormatDateTime("dd", v), rtl::EConvertError) << v;
    }
    // This is about 0.86 ms before midnight and rounds to the last millisecond; the next value is
    // about 0.09 ms before it and rounds past the calendar's end.
    EXPECT_EQ(Decode(2958465.99999999), (Fields{9999, 12, 31, 23, 59, 59, 999}));
    EXPECT_THROW(Decode(2958465.999999999), rtl::EConvertError);  // rounds into year 10000
}

// Plain addition fails below zero: -1.25 plus 20 hours would be about -0.417, read as 10:00 on
// 1899-12-30 instead of 02:00.
TEST(DateTime, IncrementsFollowTheTimeLine) {
    // Across 1899-12-30 in both directions, where adding to the raw value would go astray.
    EXPECT_EQ(Decode(rtl::IncHour(-1.25, 20)), (Fields{1899, 12, 30, 2, 0, 0, 0}));
    EXPECT_EQ(Decode(rtl::IncHour(0.25, -12)), (Fields{1899, 12, 29, 18, 0, 0, 0}));
    EXPECT_EQ(rtl::IncHour(0.25, -12), -1.75);
    EXPECT_EQ(Decode(rtl::IncMinute(rtl::EncodeDate(2024, 3, 1), -1)), (Fields{2024, 2, 29, 23, 59, 0, 0}));
    EXPECT_EQ(Decode(rtl::IncSecond(rtl::EncodeDateTime(2023, 12, 31, 23, 59, 30, 0), 45)),
              (Fields{2024, 1, 1, 0, 0, 15, 0}));
    EXPECT_EQ(Decode(rtl::IncMilliSecond(rtl::EncodeDateTime(2024, 3, 5, 23, 59, 59, 999))),
              (Fields{2024, 3, 6, 0, 0, 0, 0}));
    EXPECT_EQ(Decode(rtl::IncHour(rtl::EncodeDate(2024, 3, 5))), (Fields{2024, 3, 5, 1, 0, 0, 0}));
    // 366 days reach 6 March, not 5 March, because the leap day of 2024 has already passed.
    EXPECT_EQ(Decode(rtl::IncHour(rtl::EncodeDate(2024, 3, 5), 24 * 366)), (Fields{2025, 3, 6, 0, 0, 0, 0}));
}

TEST(DateTime, MilliSecondsBetween) {
    const rtl::TDateTime a = rtl::EncodeDateTime(2024, 3, 5, 10, 0, 0, 0);
    const rtl::TDateTime b = rtl::EncodeDateTime(2024, 3, 5, 10, 0, 1, 500);
    EXPECT_EQ(rtl::MilliSecondsBetween(a, b), 1500);
    EXPECT_EQ(rtl::MilliSecondsBetween(b, a), 1500);
    EXPECT_EQ(rtl::MilliSecondsBetween(a, a), 0);
    // One day apart across 1899-12-30, though the raw values differ by 1.5.
    EXPECT_EQ(rtl::MilliSecondsBetween(-1.25, 0.25), rtl::MSecsPerDay);
    // Each value is rounded to the millisecond first.
    EXPECT_EQ(rtl::MilliSecondsBetween(a, a + 0.6 / rtl::MSecsPerDay), 1);
    EXPECT_EQ(rtl::MilliSecondsBetween(a, a + 0.4 / rtl::MSecsPerDay), 0);
    // The full span is 3652058 days, or 315537811200000 ms, which needs a 64-bit result; the LL
    // suffixes keep the expected product from overflowing.
    EXPECT_EQ(rtl::MilliSecondsBetween(rtl::EncodeDate(1, 1, 1), rtl::EncodeDate(9999, 12, 31)),
              (2958465LL + 693593LL) * rtl::MSecsPerDay);
}

TEST(DateTime, NowIsTheLocalClock) {
    // The C library counts years from 1900 and months from 0. A leap second may be reported as 60,
    // which the encoder refuses, so it is capped at 59.
    const auto local = [](std::time_t t) {
        std::tm tm{};
        localtime_r(&t, &tm);
        return rtl::EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                                   tm.tm_min, std::min(tm.tm_sec, 59), 0);
    };
    // std::time reads the kernel's coarse clock, which can still show the
    // last second just after a second begins: read the clock Now reads.
    const auto seconds = [] {
        timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        return ts.tv_sec;
    };
    const std::time_t before = seconds();
    const rtl::TDateTime now = rtl::Now();
    const std::time_t after = seconds();
    EXPECT_GE(now, local(before));
    // The second reading has its fraction of a second cut off, so the upper bound is one second
    // later.
    EXPECT_LT(now, local(after) + 1.0 / rtl::SecsPerDay);
    EXPECT_EQ(rtl::Date(), std::trunc(rtl::Date()));
    EXPECT_GE(rtl::Time(), 0);
    EXPECT_LT(rtl::Time(), 1);
}

TEST(DateTime, FormatDateTimePictures) {
    // Single-digit fields show whether a picture pads with zeros; the evening value has a PM hour,
    // and the midnight one has no time for "c" to write.
    const rtl::TDateTime morning = rtl::EncodeDateTime(2024, 3, 5, 9, 7, 3, 45);      // Tuesday
    const rtl::TDateTime evening = rtl::EncodeDateTime(2024, 11, 25, 17, 45, 30, 500);  // Monday
    const rtl::TDateTime midnight = rtl::EncodeDate(2024, 1, 1);
    struct Case {
        const char* Picture;
        rtl::TDateTime Value;
        const char* Text;
    };
    // An m after an hour means minutes, even across quoted text, but means the month once nn has
    // come between. An am/pm mark changes only the hour nearest before it, so "h h am/pm" gives 17
    // and then 5. Overlong runs act like the longest known form, an empty picture writes date and
    // time, and an open quote runs to the end. The last row accepts NaN because a picture of pure
    // text never decodes the value.
    const Case cases[] = {
        {"dd.mm.yyyy", morning, "05.03.2024"},
        {"d/m/yy", morning, "5.3.24"},
        {"y yyy", morning, "24 2024"},
        {"ddd dddd", morning, "Вт вторник"},
        {"ddd, dddd", evening, "Пн, понедельник"},
        {"ddddd", morning, "05.03.2024"},
        {"dddddd", morning, "5 марта 2024 г."},
        {"ddddddd", evening, "25 ноября 2024 г."},
        {"m mm mmm mmmm", morning, "3 03 мар марта"},
        {"mmmmm", evening, "ноября"},
        {"h:nn:ss.zzz", morning, "9:07:03.045"},
        {"hh:mm", morning, "09:07"},
        {"h:m", morning, "9:7"},
        {"hh nn mm", morning, "09 07 03"},
        {"hh 'x' mm", morning, "09 x 07"},
        {"hhh:nnn:sss", morning, "09:07:03"},
        {"z zz zzz zzzz", morning, "45 45 045 045"},
        {"zzz", evening, "500"},
        {"t", morning, "9:07"},
        {"tt", evening, "17:45:30"},
        {"c", morning, "05.03.2024 9:07:03"},
        {"c", midnight, "01.01.2024"},
        {"", evening, "25.11.2024 17:45:30"},
        {"h am/pm", evening, "5 pm"},
        {"hh AM/PM", morning, "09 AM"},
        {"h Am/Pm", evening, "5 Pm"},
        {"h a/p", evening, "5 p"},
        {"h A/P", morning, "9 A"},
        {"h:nn am/pm", midnight, "12:00 am"},
        {"h:nn am/pm", rtl::EncodeDateTime(2024, 1, 1, 12, 30, 0, 0), "12:30 pm"},
        {"h 'am/pm'", evening, "17 am/pm"},
        {"h h am/pm", evening, "17 5 pm"},
        {"a b x", morning, "a b x"},
        {"e ee gg", morning, "2024 2024 н.э."},
        {"HH:MM DD.MM.YYYY", morning, "09:07 05.03.2024"},
        {"'h:' hh", morning, "h: 09"},
        {"\"dd\" dd", morning, "dd 05"},
        {"'abc", morning, "abc"},
        {"ч. hh", morning, "ч. 09"},
        {"dd.mm.yyyy hh:nn", -1.25, "29.12.1899 06:00"},
        {"yyyy", rtl::EncodeDate(5, 6, 7), "0005"},
        {"'only text'", std::numeric_limits<double>::quiet_NaN(), "only text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rtl::FormatDateTime(c.Picture, c.Value), c.Text) << "picture: " << c.Picture;
}

TEST(DateTime, FormatDateTimeReadsTheSettings) {
    rtl::TFormatSettings s;
    s.DateSeparator = '-';
    s.TimeSeparator = '.';
    s.TimeAMString = "ДП";
    s.TimePMString = "ПП";
    s.ShortDateFormat = "yyyy/mm/dd";
    s.LongTimeFormat = "hh:nn:ss";
    const rtl::TDateTime v = rtl::EncodeDateTime(2024, 3, 5, 17, 7, 3, 0);
    // The slash and colon in a picture are placeholders, replaced by the separators in the
    // settings passed in.
    EXPECT_EQ(rtl::FormatDateTime("dd/mm h:nn", v, s), "05-03 17.07");
    EXPECT_EQ(rtl::FormatDateTime("h:nn ampm", v, s), "5.07 ПП");
    EXPECT_EQ(rtl::FormatDateTime("c", v, s), "2024-03-05 17.07.03");
    {
        // Functions without a settings argument read the shared settings, which this object
        // replaces until the block ends. The checks after the block show that the defaults return.
        rtl::ScopedFormatSettings scoped(s);
        EXPECT_EQ(rtl::DateTimeToStr(v), "2024-03-05 17.07.03");
        EXPECT_EQ(rtl::DateToStr(v), "2024-03-05");
        EXPECT_EQ(rtl::TimeToStr(v), "17.07.03");
    }
    EXPECT_EQ(rtl::DateToStr(v), "05.03.2024");
    EXPECT_EQ(rtl::TimeToStr(v), "17:07:03");
    // A picture that names itself stops after two levels instead of recursing.
    s.ShortDateFormat = "x ddddd";
    // Each of the two levels writes "x " and the third insertion writes nothing, which leaves the
    // trailing space.
    EXPECT_EQ(rtl::FormatDateTime("ddddd", v, s), "x x ");
}

}  // namespace
