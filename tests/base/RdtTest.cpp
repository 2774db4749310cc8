/*
 * Holds the packed date and time words of rdt_stamp to two references: std::chrono, walked day by
 * day through a century, and tables of worked cases. Inputs come mostly from Stamp, and results
 * are compared as whole words, so an expectation also fixes what happens to the weekday byte. The
 * shifting routines change a stamp in place, while the difference, comparison and validity
 * routines return a value. The summer-time shifts take no offset argument; they follow the
 * DstOffset object alive at that moment, so those tests depend on its scope.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "base/rdt.h"
#include "support/DstOffset.h"

// Byte-exact equality, weekday included, for the expectations below.
static bool operator==(const rdt_stamp& a, const rdt_stamp& b) {
    return a.date == b.date && a.time == b.time;
}

// gtest uses this to print the operands of a failed comparison. The year byte is shown as 2000
// plus its value, so a byte of 100 prints as 2100.
static std::ostream& operator<<(std::ostream& os, const rdt_stamp& s) {
    return os << 2000 + rdt_year_of(s.date) << '-' << rdt_month_of(s.date) << '-'
              << rdt_day_of(s.date) << " wd" << rdt_weekday_of(s.date) << ' '
              << rdt_hours_of(s.time) << ':' << rdt_minutes_of(s.time) << ':'
              << rdt_seconds_of(s.time) << '.' << rdt_hundredths_of(s.time);
}

namespace {

namespace chr = std::chrono;

using testsupport::DstOffset;

// Years count from 2000: Stamp(13, 3, 31, 2) is 31 March 2013, 02:00. Nothing is range-checked
// here, which lets the validity test build day 32 and hour 24. An omitted weekday is 0, so an
// expectation without one demands a zero weekday byte.
rdt_stamp Stamp(unsigned y2, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0,
                unsigned s = 0, unsigned c = 0, unsigned weekday = 0) {
    return rdt_stamp{rdt_make_date(y2, mo, d, weekday), rdt_make_time(h, mi, s, c)};
}

// Walks 36525 days, 100 years of 365 plus 25 leap days, and compares the routines with chrono on
// the way. A failed ASSERT stops the walk, so one broken rule does not print thousands of
// failures.
TEST(RdtCalendar, AgreesWithChronoForEveryDayOf2000To2099) {
    const chr::sys_days epoch = chr::year{2000} / chr::January / 1;
    // Argument order differs between the routines: this one takes day, month, full year, while
    // rdt_day_number and rdt_make_date take year byte, month, day.
    const std::int32_t epochJd = rdt_julian_day(1, 1, 2000);
    EXPECT_EQ(epochJd, 2451545);
    // The origin of rdt_day_number is left open; only differences from this first day are
    // compared.
    const std::int32_t epochNumber = rdt_day_number(0, 1, 1);
    for (chr::sys_days day = epoch; day < chr::sys_days(chr::year{2100} / chr::January / 1);
         day += chr::days{1}) {
        const chr::year_month_day ymd(day);
        const int y = int(ymd.year()), m = int(unsigned(ymd.month())), d = int(unsigned(ymd.day()));
        // The weekday byte gets a value outside 0 to 6, so a routine that let it leak into its
        // arithmetic would miss the expected numbers.
        const std::uint32_t date = rdt_make_date(y - 2000, m, d, 0x5A);
        const int offset = static_cast<int>((day - epoch).count());
        ASSERT_EQ(rdt_date_julian_day(date), epochJd + offset) << y << '-' << m << '-' << d;
        // ISO numbers Monday to Sunday 1 to 7, the library 0 to 6. 1 January 2000 was a Saturday:
        // ISO 6, here 5, which is also 2451545 mod 7.
        ASSERT_EQ(rdt_weekday(date), int(chr::weekday(day).iso_encoding()) - 1);
        ASSERT_EQ(rdt_day_number(y - 2000, m, d) - epochNumber, offset);
        const int dayOfYear =
            static_cast<int>((day - chr::sys_days(ymd.year() / 1 / 1)).count()) + 1;
        ASSERT_EQ(rdt_date_day_of_year(date), dayOfYear);
        ASSERT_TRUE(rdt_date_is_valid(date));
        std::uint32_t withWeekday = date;
        // The return value is the Julian day divided by 7, a week number that steps on Mondays
        // because Monday is remainder 0. For 1 January 2000 it is 350220.
        EXPECT_EQ(rdt_set_weekday(withWeekday), rdt_date_julian_day(date) / 7);
        ASSERT_EQ(rdt_weekday_of(withWeekday), unsigned(rdt_weekday(date)));
        // Stepping one day from the previous day lands here.
        if (day > epoch) {
            // The first day is skipped because its predecessor lies in 1999, which would give a
            // year of -1.
            const chr::year_month_day prev(day - chr::days{1});
            rdt_stamp s =
                Stamp(int(prev.year()) - 2000, unsigned(prev.month()), unsigned(prev.day()));
            rdt_add_days(s, 1);
            // The weekday byte stays 0 here: rdt_add_days moves the date without working out the
            // new weekday.
            ASSERT_EQ(s.date, rdt_make_date(y - 2000, m, d));
        }
    }
    for (int y = 2000; y < 2100; ++y) {
        const chr::year cy{y};
        const auto march =
            chr::year_month_day(chr::sys_days(cy / chr::March / chr::Sunday[chr::last]));
        const auto october =
            chr::year_month_day(chr::sys_days(cy / chr::October / chr::Sunday[chr::last]));
        // The first index picks the switch, 0 for March and 1 for October; the second is the year
        // less 2000.
        EXPECT_EQ(rdt_dst_switch_days[0][y - 2000], unsigned(march.day())) << y;
        EXPECT_EQ(rdt_dst_switch_days[1][y - 2000], unsigned(october.day())) << y;
        EXPECT_EQ(rdt_is_leap_year(y), cy.is_leap() ? 1 : 0);
        // A year byte and its full year must agree. Adding 2000 changes nothing because 2000 is a
        // multiple of 400, so byte 0 is a leap year just as 2000 is.
        EXPECT_EQ(rdt_is_leap_year(y - 2000), rdt_is_leap_year(y));
    }
    // Literal days for three years, so that the table does not rest on the chrono expression
    // alone.
    EXPECT_EQ(rdt_dst_switch_days[0][0], 26);
    EXPECT_EQ(rdt_dst_switch_days[1][0], 29);
    EXPECT_EQ(rdt_dst_switch_days[0][1], 25);
    EXPECT_EQ(rdt_dst_switch_days[1][1], 28);
    EXPECT_EQ(rdt_dst_switch_days[0][13], 31);
    EXPECT_EQ(rdt_dst_switch_days[1][13], 27);
}

// Covers both year forms and the century rule: 2000 has a 29 February, 1900 and 2100 do not. A
// month of 13 has 0 days.
TEST(RdtCalendar, SmallRoutines) {
    EXPECT_EQ(rdt_days_in_month(2, 2000), 29);
    EXPECT_EQ(rdt_days_in_month(2, 1900), 28);
    EXPECT_EQ(rdt_days_in_month(2, 0), 29);
    EXPECT_EQ(rdt_days_in_month(2, 100), 28);
    EXPECT_EQ(rdt_days_in_month(13, 2000), 0);
    EXPECT_EQ(rdt_days_in_year(2100), 365);
    EXPECT_EQ(rdt_day_of_year(1, 3, 2004), 61);
    EXPECT_EQ(rdt_day_of_year(1, 3, 2005), 60);
    // With month 2 the current year's 29 February is still ahead, so the count stops at 2003: 500
    // + 5 - 20 = 485. From month 3 it is included: 501 + 5 - 20 = 486.
    EXPECT_EQ(rdt_leap_days_before(2004, 2), 2003 / 4 + 2003 / 400 - 2003 / 100);
    EXPECT_EQ(rdt_leap_days_before(2004, 3), 2004 / 4 + 2004 / 400 - 2004 / 100);
    EXPECT_TRUE(rdt_dmy_is_valid(29, 2, 2000));
    EXPECT_FALSE(rdt_dmy_is_valid(29, 2, 2100));
    // A real calendar day, but 1999 lies before the years a stamp counts from.
    EXPECT_FALSE(rdt_dmy_is_valid(1, 1, 1999));
    EXPECT_FALSE(rdt_dmy_is_valid(31, 4, 2010));
}

TEST(RdtValidity, DateAndTimeWords) {
    struct Case {
        std::uint32_t Word;
        bool Valid;
    };
    // Day 0, month 0 and year byte 100 are refused, along with days the month lacks. The weekday
    // byte does not take part, so 0xFF passes.
    const Case dates[] = {
        {rdt_make_date(0, 2, 29), true},   {rdt_make_date(1, 2, 29), false},
        {rdt_make_date(100, 1, 1), false}, {rdt_make_date(5, 13, 1), false},
        {rdt_make_date(5, 0, 1), false},   {rdt_make_date(5, 1, 0), false},
        {rdt_make_date(5, 4, 31), false},  {rdt_make_date(99, 12, 31, 0xFF), true},
    };
    for (const Case& c : dates) EXPECT_EQ(rdt_date_is_valid(c.Word), c.Valid) << std::hex << c.Word;
    // Hundredths are not range-checked: 150 passes. Code that needs them below 100 cannot rely on
    // rdt_time_is_valid for it.
    const Case times[] = {
        {rdt_make_time(23, 59, 59, 150), true}, {rdt_make_time(24, 0, 0), false},
        {rdt_make_time(0, 60, 0), false},       {rdt_make_time(0, 0, 60), false},
        {rdt_make_time(0, 0, 0), true},
    };
    for (const Case& c : times) EXPECT_EQ(rdt_time_is_valid(c.Word), c.Valid) << std::hex << c.Word;
    EXPECT_TRUE(rdt_stamp_is_valid(Stamp(13, 3, 31, 2)));
    EXPECT_FALSE(rdt_stamp_is_valid(Stamp(13, 3, 32, 2)));
    EXPECT_FALSE(rdt_stamp_is_valid(Stamp(13, 3, 31, 24)));
}

// The routines share one signature, so a row can carry the function to call. The weekday byte is
// carried along unchanged: the first row crosses into another day and still expects 3.
TEST(RdtShift, CarriesBothWays) {
    using Fn = void (*)(rdt_stamp&, std::int32_t);
    struct Case {
        const char* What;
        Fn Shift;
        rdt_stamp From;
        std::int32_t N;
        rdt_stamp To;
    };
    // Month shifts keep the day, so 31 January plus one month is 31 February, a date
    // rdt_date_is_valid refuses. Year shifts do move it: 29 February 2004 plus one year is 1 March
    // 2005. Going back 17 months from May 2013 gives month -12, which takes two borrowed years to
    // become December 2011.
    const Case cases[] = {
        {"-1/100 over new year", rdt_add_hundredths, Stamp(13, 1, 1, 0, 0, 0, 0, 3), -1,
         Stamp(12, 12, 31, 23, 59, 59, 99, 3)},
        {"-101/100", rdt_add_hundredths, Stamp(13, 5, 5, 10, 0, 5, 0), -101,
         Stamp(13, 5, 5, 10, 0, 3, 99)},
        {"+250/100", rdt_add_hundredths, Stamp(13, 5, 5, 10, 0, 59, 80), 250,
         Stamp(13, 5, 5, 10, 1, 2, 30)},
        {"+3600 s", rdt_add_seconds, Stamp(13, 5, 5, 23, 30), 3600, Stamp(13, 5, 6, 0, 30)},
        {"-61 s", rdt_add_seconds, Stamp(13, 5, 5, 0, 0, 0), -61, Stamp(13, 5, 4, 23, 58, 59)},
        {"-1 min", rdt_add_minutes, Stamp(0, 3, 1), -1, Stamp(0, 2, 29, 23, 59)},
        {"+25 h", rdt_add_hours, Stamp(12, 12, 31, 23), 25, Stamp(13, 1, 2, 0)},
        {"-49 h", rdt_add_hours, Stamp(13, 1, 1, 0), -49, Stamp(12, 12, 29, 23)},
        {"+366 days in a leap year", rdt_add_days, Stamp(4, 1, 1), 366, Stamp(5, 1, 1)},
        {"-1 day", rdt_add_days, Stamp(4, 3, 1), -1, Stamp(4, 2, 29)},
        {"-3000 days", rdt_add_days, Stamp(20, 6, 15), -3000, Stamp(12, 3, 29)},
        {"+1 month keeps 31", rdt_add_months, Stamp(13, 1, 31), 1, Stamp(13, 2, 31)},
        {"+12 months", rdt_add_months, Stamp(13, 5, 1), 12, Stamp(14, 5, 1)},
        {"+8 months", rdt_add_months, Stamp(13, 5, 1), 8, Stamp(14, 1, 1)},
        {"-5 months", rdt_add_months, Stamp(13, 5, 1), -5, Stamp(12, 12, 1)},
        {"-4 months", rdt_add_months, Stamp(13, 5, 1), -4, Stamp(13, 1, 1)},
        {"-16 months", rdt_add_months, Stamp(13, 5, 1), -16, Stamp(12, 1, 1)},
        {"-17 months", rdt_add_months, Stamp(13, 5, 1), -17, Stamp(11, 12, 1)},
        {"29 Feb + 1 year", rdt_add_years, Stamp(4, 2, 29), 1, Stamp(5, 3, 1)},
        {"29 Feb + 4 years", rdt_add_years, Stamp(4, 2, 29), 4, Stamp(8, 2, 29)},
        {"-2 years", rdt_add_years, Stamp(13, 7, 7), -2, Stamp(11, 7, 7)},
    };
    for (const Case& c : cases) {
        rdt_stamp s = c.From;
        c.Shift(s, c.N);
        EXPECT_EQ(s, c.To) << c.What;
    }
}

// Milliseconds become hundredths in different ways. In these rows positive amounts under a second
// are cut off: 9 gives 0, 495 gives 49, 999 gives 99. Those above a second round to the nearest:
// 1004 gives 100, 1005 gives 101, 1999 gives 200. Negative amounts round to the nearest with
// halves going towards zero: -15 gives -1, -16 gives -2.
TEST(RdtShift, MillisecondRounding) {
    struct Case {
        unsigned Hundredths;
        std::int64_t Ms;
        unsigned Seconds;  // from 30
        unsigned ToHundredths;
    };
    const Case cases[] = {
        {0, -3, 30, 0},    {0, -5, 30, 0},   {0, -6, 29, 99},     {0, -15, 29, 99},
        {0, -16, 29, 98},  {0, 1005, 31, 1}, {0, 1004, 31, 0},    {0, 999, 30, 99},
        {0, 9, 30, 0},     {0, 1999, 32, 0}, {50, -1000, 29, 50}, {50, 494, 30, 99},
        {50, 495, 30, 99}, {50, 500, 31, 0}, {0, -1000, 29, 0},
    };
    for (const Case& c : cases) {
        rdt_stamp s = Stamp(13, 6, 1, 12, 0, 30, c.Hundredths);
        rdt_add_ms(s, c.Ms);
        EXPECT_EQ(s, Stamp(13, 6, 1, 12, 0, c.Seconds, c.ToHundredths))
            << c.Hundredths << " + " << c.Ms;
    }
    // Far shifts carry through the days.
    rdt_stamp s = Stamp(13, 12, 31, 23, 59, 59, 99);
    rdt_add_ms(s, 10);
    EXPECT_EQ(s, Stamp(14, 1, 1));
    s = Stamp(13, 1, 1);
    // The product, 31536000000, does not fit in 32 bits, hence the 64-bit constant. 2012 has 366
    // days, so 365 days back from 1 January 2013 is 2 January 2012.
    rdt_add_ms(s, -std::int64_t{86400000} * 365);
    EXPECT_EQ(s, Stamp(12, 1, 2));
}

TEST(RdtShift, ExtremeAmountsStayBounded) {
    // The year byte wraps; the result stays a real day and nothing hangs.
    rdt_stamp s = Stamp(13, 6, 1);
    rdt_add_ms(s, INT64_MAX);
    EXPECT_GE(rdt_day_of(s.date), 1u);
    EXPECT_LE(rdt_day_of(s.date), 31u);
    rdt_stamp t = Stamp(13, 6, 1);
    // INT32_MIN has no positive counterpart in 32 bits, so a routine that simply negated the
    // amount would overflow.
    rdt_add_days(t, INT32_MIN);
    EXPECT_GE(rdt_month_of(t.date), 1u);
    EXPECT_LE(rdt_month_of(t.date), 12u);
    // 256 year bytes later the same date comes back.
    rdt_stamp u = Stamp(13, 6, 1);
    // The year byte runs from 13 to 255, wraps to 0 and returns to 13. That span has 64 years
    // divisible by four, less 2100 and 2200, which gives the 62 extra days.
    rdt_add_days(u, 256 * 365 + 62);
    EXPECT_EQ(u, Stamp(13, 6, 1));
}

TEST(RdtDifferences, Table) {
    // The two weekday bytes differ on purpose; the results below must come from date and time
    // alone.
    const rdt_stamp a = Stamp(13, 3, 31, 10, 0, 1, 0, 6);
    const rdt_stamp b = Stamp(13, 3, 31, 10, 0, 0, 50, 2);
    EXPECT_EQ(rdt_diff_hundredths(a, b), 50);
    EXPECT_EQ(rdt_diff_hundredths(b, a), -50);
    // Half a second back counts as 0 seconds, not -1: the quotient is cut towards zero.
    EXPECT_EQ(rdt_diff_seconds(b, a), 0);
    EXPECT_EQ(rdt_diff_ms(a, b), 500);

    const rdt_stamp c = Stamp(12, 2, 28, 23, 59);
    const rdt_stamp d = Stamp(12, 3, 1, 0, 1);
    EXPECT_EQ(rdt_days_between(d.date, c.date), 2);
    // Hours are taken from the hour fields and minutes are ignored: 48 + 0 - 23 = 25, though only
    // 24 hours and 2 minutes have passed.
    EXPECT_EQ(rdt_diff_hours(d, c), 24 * 2 - 23);
    EXPECT_EQ(rdt_diff_hundredths(d, c), 2 * 8640000LL - (23 * 60 + 58) * 6000LL);
    EXPECT_EQ(rdt_diff_seconds(d, c), 86520);  // 2012 is a leap year
    EXPECT_EQ(rdt_diff_ms(d, c), 86520000);
    // Only year and month count: 2 * 12 + 1 - 11 = 14. The days, 5 against 30, do not reduce it.
    EXPECT_EQ(rdt_diff_months(rdt_make_date(14, 1, 5), rdt_make_date(12, 11, 30)), 14);
    EXPECT_EQ(rdt_days_between(rdt_make_date(1, 1, 1), rdt_make_date(0, 1, 1)), 366);

    // Weeks count Monday boundaries: Sunday 31 March 2013 and Monday 1 April.
    EXPECT_EQ(rdt_diff_weeks(Stamp(13, 4, 1), Stamp(13, 3, 31, 23)), 1);
    // Monday to Sunday of the same week gives 0 although six days lie between.
    EXPECT_EQ(rdt_diff_weeks(Stamp(13, 3, 31), Stamp(13, 3, 25)), 0);
    EXPECT_EQ(rdt_diff_weeks(Stamp(13, 3, 24), Stamp(13, 4, 8)), -3);

    // The weekday byte never counts, whatever convention filled it.
    rdt_stamp week = Stamp(13, 3, 31, 14, 5, 9, 7, 0);
    // Goes back to Monday, 00:00. The byte says 0, Monday in this numbering, yet the date is a
    // Sunday and must move six days.
    rdt_week_start(week);
    EXPECT_EQ(week, Stamp(13, 3, 25));
}

TEST(RdtCompare, StampsAndPeriods) {
    EXPECT_EQ(rdt_compare(Stamp(13, 1, 1, 0, 0, 0, 0, 6), Stamp(13, 1, 1, 0, 0, 0, 0, 1)), 0);
    EXPECT_EQ(rdt_compare(Stamp(13, 1, 2), Stamp(13, 1, 1, 23, 59, 59, 99)), 1);
    EXPECT_EQ(rdt_compare(Stamp(12, 12, 31, 23), Stamp(13, 1, 1)), -1);
    EXPECT_EQ(rdt_compare(Stamp(13, 1, 1, 0, 0, 0, 1), Stamp(13, 1, 1)), 1);

    // Ranges include the start and exclude the end, for dates as for stamps below. The weekday
    // bytes 3 and 6 must not put the equal start day outside.
    EXPECT_TRUE(rdt_date_in_range(rdt_make_date(13, 5, 1, 3), rdt_make_date(13, 5, 1, 6),
                                  rdt_make_date(13, 5, 2)));
    EXPECT_FALSE(rdt_date_in_range(rdt_make_date(13, 5, 2), rdt_make_date(13, 5, 1),
                                   rdt_make_date(13, 5, 2, 1)));

    EXPECT_TRUE(rdt_in_period(Stamp(13, 5, 1), Stamp(13, 5, 1), Stamp(13, 5, 2)));
    EXPECT_FALSE(rdt_in_period(Stamp(13, 5, 2), Stamp(13, 5, 1), Stamp(13, 5, 2)));

    // The last two arguments are a period that is cut down in place to what it shares with the
    // first two: 5 to 20 May against 1 to 10 May leaves 5 to 10. Both results come back with the
    // weekday byte cleared.
    rdt_stamp s2 = Stamp(13, 5, 5, 0, 0, 0, 0, 4), e2 = Stamp(13, 5, 20, 0, 0, 0, 0, 4);
    EXPECT_TRUE(rdt_narrow_period(Stamp(13, 5, 1), Stamp(13, 5, 10, 0, 0, 0, 0, 5), s2, e2));
    EXPECT_EQ(s2, Stamp(13, 5, 5));
    EXPECT_EQ(e2, Stamp(13, 5, 10));
    // These periods only touch at 5 May. With the end excluded they share nothing, so the call
    // returns false and leaves its arguments alone.
    rdt_stamp s3 = Stamp(13, 5, 5), e3 = Stamp(13, 5, 6);
    EXPECT_FALSE(rdt_narrow_period(Stamp(13, 5, 1), Stamp(13, 5, 5), s3, e3));
    EXPECT_EQ(s3, Stamp(13, 5, 5));
    EXPECT_EQ(e3, Stamp(13, 5, 6));

    const rdt_key_period p2{rdt_stamp_key(Stamp(13, 5, 5)), rdt_stamp_key(Stamp(13, 5, 20))};
    rdt_key_period out{1, 2};
    EXPECT_TRUE(rdt_intersect_periods(Stamp(13, 5, 1, 0, 0, 0, 0, 3), Stamp(13, 5, 10), p2, out));
    EXPECT_EQ(out.start, rdt_stamp_key(Stamp(13, 5, 5)));
    EXPECT_EQ(out.end, rdt_stamp_key(Stamp(13, 5, 10)));
    // Recognisable values, to show that the output is not written when there is no overlap.
    rdt_key_period untouched{1, 2};
    EXPECT_FALSE(rdt_intersect_periods(Stamp(13, 5, 20), Stamp(13, 5, 21), p2, untouched));
    EXPECT_EQ(untouched.start, 1u);
    EXPECT_EQ(untouched.end, 2u);
}

// The same switches seen on two clocks. On standard time summer runs from 02:00 in March to 02:00
// in October. On a clock already one hour ahead both limits read 03:00, so hour 2 gives opposite
// answers in the two columns.
TEST(RdtSummerTime, SwitchHours) {
    struct Case {
        unsigned Month, Day, Hour;
        bool Standard;  // rdt_is_dst of a standard-time stamp
        bool Summer;    // rdt_is_dst_summer with offset 1
    };
    // 2013: last Sundays 31 March and 27 October.
    const Case cases[] = {
        {3, 30, 23, false, false}, {3, 31, 1, false, false}, {3, 31, 2, true, false},
        {3, 31, 3, true, true},    {4, 1, 0, true, true},    {9, 30, 23, true, true},
        {10, 26, 23, true, true},  {10, 27, 1, true, true},  {10, 27, 2, false, true},
        {10, 27, 3, false, false}, {11, 1, 0, false, false}, {2, 15, 12, false, false},
    };
    for (const Case& c : cases) {
        // Minute 59 shows that the hour alone decides: 1:59 is before the switch and 2:59 after
        // it.
        const rdt_stamp s = Stamp(13, c.Month, c.Day, c.Hour, 59);
        EXPECT_EQ(rdt_is_dst(s.date, s.time), c.Standard)
            << c.Month << '/' << c.Day << ' ' << c.Hour;
        EXPECT_EQ(rdt_is_dst_summer(s.date, s.time, 1), c.Summer)
            << c.Month << '/' << c.Day << ' ' << c.Hour;
    }
    // 2000 and 2001 switch on other days.
    EXPECT_FALSE(rdt_is_dst(rdt_make_date(0, 3, 25), rdt_make_time(12, 0)));
    EXPECT_TRUE(rdt_is_dst(rdt_make_date(0, 3, 26), rdt_make_time(2, 0)));
    EXPECT_TRUE(rdt_is_dst(rdt_make_date(0, 10, 29), rdt_make_time(1, 59)));
    EXPECT_FALSE(rdt_is_dst(rdt_make_date(0, 10, 29), rdt_make_time(2, 0)));
    EXPECT_TRUE(rdt_is_dst(rdt_make_date(1, 3, 25), rdt_make_time(2, 0)));
    EXPECT_FALSE(rdt_is_dst(rdt_make_date(1, 10, 28), rdt_make_time(2, 0)));
    EXPECT_TRUE(rdt_is_dst(rdt_make_date(1, 10, 27), rdt_make_time(23, 0)));
}

TEST(RdtSummerTime, ShiftsFollowTheOffset) {
    {
        // The offset holds until the end of this block, so it is gone before the zero offset below
        // is set up.
        DstOffset one(1);
        rdt_stamp s = Stamp(13, 3, 31, 2);
        rdt_to_dst(s);
        EXPECT_EQ(s, Stamp(13, 3, 31, 3));
        // One minute before the switch the stamp is still standard time and must stay as it is.
        rdt_stamp w = Stamp(13, 3, 31, 1, 59);
        rdt_to_dst(w);
        EXPECT_EQ(w, Stamp(13, 3, 31, 1, 59));
        rdt_stamp late = Stamp(13, 7, 31, 23, 30);
        rdt_to_dst(late);
        EXPECT_EQ(late, Stamp(13, 8, 1, 0, 30));

        // Read as a summer clock, 02:30 is still before the 03:00 limit, so it goes back an hour.
        // At 03:00, below, the stamp is already standard time.
        rdt_stamp back = Stamp(13, 10, 27, 2, 30);
        rdt_from_dst(back);
        EXPECT_EQ(back, Stamp(13, 10, 27, 1, 30));
        rdt_stamp after = Stamp(13, 10, 27, 3, 0);
        rdt_from_dst(after);
        EXPECT_EQ(after, Stamp(13, 10, 27, 3, 0));
    }
    // With an offset of 0 both directions leave even a July stamp alone.
    DstOffset none(0);
    rdt_stamp s = Stamp(13, 7, 1, 12);
    rdt_to_dst(s);
    EXPECT_EQ(s, Stamp(13, 7, 1, 12));
    rdt_from_dst(s);
    EXPECT_EQ(s, Stamp(13, 7, 1, 12));
}

TEST(RdtSummerTime, YearBytesPastTheTableUseTheRule) {
    // Year bytes 100-255 come only from damaged data; they get the last
    // Sundays of 2100-2255 instead of a read past the table.
    for (unsigned y2 = 100; y2 < 256; ++y2) {
        const chr::year cy{int(2000 + y2)};
        const unsigned march = unsigned(
            chr::year_month_day(chr::sys_days(cy / chr::March / chr::Sunday[chr::last])).day());
        // The evening before and 02:00 on the day itself together pin the exact switch day.
        // March's last Sunday is at least the 25th, so the day before stays in the month.
        EXPECT_FALSE(rdt_is_dst(rdt_make_date(y2, 3, march - 1), rdt_make_time(23, 0))) << y2;
        EXPECT_TRUE(rdt_is_dst(rdt_make_date(y2, 3, march), rdt_make_time(2, 0))) << y2;
    }
    // This routine takes the full year and also answers for years before 2000.
    EXPECT_EQ(rdt_dst_switch_day(1900, 0), 25);
    EXPECT_EQ(rdt_dst_switch_day(1999, 1), 31);
}

}  // namespace
