#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <random>
#include <tuple>

#include "base/Mbtimestamp.h"
#include "base/rdt.h"
#include "platform/Exception.h"
#include "support/DstOffset.h"

static bool operator==(const TMbTimeStamp& a, const TMbTimeStamp& b) {
    return MbTimeStampToUInt64(a) == MbTimeStampToUInt64(b);
}

static std::ostream& operator<<(std::ostream& os, const TMbTimeStamp& s) {
    return os << s.Year << '-' << int(s.Month) << '-' << int(s.Day) << ' ' << int(s.Hours) << ':'
              << int(s.Minutes) << ':' << int(s.Seconds) << '.' << int(s.Hundredths);
}

namespace {

namespace chr = std::chrono;

using testsupport::DstOffset;

TMbTimeStamp Ts(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int c = 0) {
    return TMbTimeStamp{std::uint8_t(c), std::uint8_t(s),  std::uint8_t(mi), std::uint8_t(h),
                        std::uint8_t(d), std::uint8_t(mo), std::uint16_t(y)};
}

TEST(MbTimeStamp, LayoutAndSixtyFourBitOrder) {
    EXPECT_EQ(offsetof(TMbTimeStamp, Hundredths), 0u);
    EXPECT_EQ(offsetof(TMbTimeStamp, Hours), 3u);
    EXPECT_EQ(offsetof(TMbTimeStamp, Day), 4u);
    EXPECT_EQ(offsetof(TMbTimeStamp, Month), 5u);
    EXPECT_EQ(offsetof(TMbTimeStamp, Year), 6u);
    const TMbTimeStamp s = Ts(2013, 3, 31, 14, 5, 9, 7);
    EXPECT_EQ(MbTimeStampToUInt64(s), 0x07DD031F0E050907ull);
    EXPECT_EQ(MbTimeStampFromUInt64(0x07DD031F0E050907ull), s);
    // The bytes in memory are the little-endian 64-bit value the database keeps.
    unsigned char bytes[8];
    std::memcpy(bytes, &s, 8);
    const unsigned char expected[8] = {7, 9, 5, 14, 31, 3, 0xDD, 0x07};
    EXPECT_EQ(0, std::memcmp(bytes, expected, 8));

    std::mt19937 rng(5);
    for (int i = 0; i < 2000; ++i) {
        auto pick = [&] {
            return Ts(1900 + int(rng() % 200), 1 + int(rng() % 12), 1 + int(rng() % 28),
                      int(rng() % 24), int(rng() % 60), int(rng() % 60), int(rng() % 100));
        };
        const TMbTimeStamp a = pick(), b = pick();
        const auto ta =
            std::make_tuple(a.Year, a.Month, a.Day, a.Hours, a.Minutes, a.Seconds, a.Hundredths);
        const auto tb =
            std::make_tuple(b.Year, b.Month, b.Day, b.Hours, b.Minutes, b.Seconds, b.Hundredths);
        ASSERT_EQ(MbTimeStampToUInt64(a) < MbTimeStampToUInt64(b), ta < tb) << a << " / " << b;
        ASSERT_EQ(MbTimeStampDiffMs(a, b) < 0, ta < tb) << a << " / " << b;
    }
}

TEST(MbTimeStamp, FromRecorderStamp) {
    EXPECT_EQ(MbTimeStampFromRegDate(rdt_stamp{0, rdt_make_time(12, 30, 15, 50)}), TMbTimeStamp{});
    EXPECT_EQ(MbTimeStampToUInt64(MbTimeStampFromRegDate(rdt_stamp{0, 0x12345678})), 0u);
    EXPECT_EQ(
        MbTimeStampFromRegDate(rdt_stamp{rdt_make_date(13, 3, 31, 6), rdt_make_time(14, 5, 9, 7)}),
        Ts(2013, 3, 31, 14, 5, 9, 7));
}

TEST(MbTimeStamp, DateTimeConversions) {
    EXPECT_EQ(MbTimeStampFromDateTime(rtl::EncodeDateTime(2013, 5, 6, 12, 0, 0, 999)),
              Ts(2013, 5, 6, 12, 0, 0, 99));
    EXPECT_EQ(MbTimeStampFromDateTime(rtl::EncodeDateTime(1900, 1, 1, 0, 0, 0, 9)), Ts(1900, 1, 1));
    EXPECT_EQ(MbTimeStampToDateTime(Ts(2013, 5, 6, 12, 0, 0, 99)),
              rtl::EncodeDateTime(2013, 5, 6, 12, 0, 0, 990));
    for (const TMbTimeStamp& bad :
         {Ts(2013, 2, 29), Ts(2013, 1, 1, 0, 0, 0, 100), Ts(2013, 0, 1), TMbTimeStamp{}})
        EXPECT_THROW(MbTimeStampToDateTime(bad), rtl::EConvertError) << bad;
}

TEST(MbTimeStamp, CalendarAgreesWithChrono) {
    const chr::sys_days base = chr::year{1900} / chr::January / 1;
    const TMbTimeStamp first = Ts(1900, 1, 1);
    for (chr::sys_days day = base; day < chr::sys_days(chr::year{2100} / 1 / 1);
         day += chr::days{1}) {
        const chr::year_month_day ymd(day);
        const TMbTimeStamp s =
            Ts(int(ymd.year()), int(unsigned(ymd.month())), int(unsigned(ymd.day())));
        const int offset = static_cast<int>((day - base).count());
        ASSERT_EQ(MbTimeStampDaysBetween(s, first), offset) << s;
        ASSERT_EQ(MbTimeStampDaysBetween(Ts(int(ymd.year()), int(unsigned(ymd.month())), 1), s),
                  1 - int(unsigned(ymd.day())))
            << s;
        ASSERT_EQ(MbTimeStampWeekday(s), int(chr::weekday(day).iso_encoding()) - 1) << s;
        ASSERT_EQ(MbTimeStampDayOfYear(s),
                  static_cast<int>((day - chr::sys_days(ymd.year() / 1 / 1)).count()) + 1);
        ASSERT_TRUE(MbTimeStampDateIsValid(s));
    }
    // Day steps of every size land where chrono says.
    std::mt19937 rng(11);
    for (int i = 0; i < 500; ++i) {
        const int from = int(rng() % 70000), step = int(rng() % 40000) - 20000;
        const chr::year_month_day a(base + chr::days{from}), b(base + chr::days{from + step});
        TMbTimeStamp s =
            Ts(int(a.year()), int(unsigned(a.month())), int(unsigned(a.day())), 7, 8, 9, 10);
        MbTimeStampAddDays(s, step);
        ASSERT_EQ(s,
                  Ts(int(b.year()), int(unsigned(b.month())), int(unsigned(b.day())), 7, 8, 9, 10))
            << from << " + " << step;
    }
}

TEST(MbTimeStamp, Shifts) {
    TMbTimeStamp s = Ts(2012, 3, 1, 0, 0, 0, 5);
    MbTimeStampAddTenths(s, -1);
    EXPECT_EQ(s, Ts(2012, 2, 29, 23, 59, 59, 95));

    const TMbTimeStamp original = Ts(2013, 12, 31, 23, 59, 59, 50);
    EXPECT_EQ(MbTimeStampAddSeconds(original, 5), Ts(2014, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(original, Ts(2013, 12, 31, 23, 59, 59, 50));

    struct Case {
        TMbTimeStamp From;
        std::int64_t Ms;
        TMbTimeStamp To;
    };
    const Case ms[] = {
        {Ts(2013, 6, 1, 12, 0, 30, 0), -3, Ts(2013, 6, 1, 12, 0, 30, 0)},
        {Ts(2013, 6, 1, 12, 0, 30, 0), -6, Ts(2013, 6, 1, 12, 0, 29, 99)},
        {Ts(2013, 6, 1, 12, 0, 30, 0), 1005, Ts(2013, 6, 1, 12, 0, 31, 1)},
        {Ts(2013, 6, 1, 12, 0, 30, 0), 999, Ts(2013, 6, 1, 12, 0, 30, 99)},
        {Ts(1999, 12, 31, 23, 59, 59, 99), 10, Ts(2000, 1, 1)},
        {Ts(2000, 1, 1), -86400000LL * 365, Ts(1999, 1, 1)},
    };
    for (const Case& c : ms) {
        TMbTimeStamp t = c.From;
        MbTimeStampAddMilliseconds(t, c.Ms);
        EXPECT_EQ(t, c.To) << c.From << " + " << c.Ms;
    }

    TMbTimeStamp t = Ts(2013, 1, 1);
    MbTimeStampAddSecondsInPlace(t, -1);
    EXPECT_EQ(t, Ts(2012, 12, 31, 23, 59, 59));
    MbTimeStampAddMinutes(t, 61);
    EXPECT_EQ(t, Ts(2013, 1, 1, 1, 0, 59));
    MbTimeStampAddHours(t, -26);
    EXPECT_EQ(t, Ts(2012, 12, 30, 23, 0, 59));
    TMbTimeStamp leap = Ts(1900, 2, 28);
    MbTimeStampAddDays(leap, 1);
    EXPECT_EQ(leap, Ts(1900, 3, 1));
}

TEST(MbTimeStamp, Differences) {
    EXPECT_EQ(MbTimeStampDiffTenths(Ts(2013, 5, 5, 10, 0, 1, 0), Ts(2013, 5, 5, 10, 0, 0, 95)), 1);
    EXPECT_EQ(MbTimeStampDiffTenths(Ts(2013, 5, 5, 10, 0, 0, 95), Ts(2013, 5, 5, 10, 0, 1, 0)), -1);
    EXPECT_EQ(MbTimeStampDiffTenths(Ts(2013, 5, 6), Ts(2013, 5, 5, 23, 59, 59, 99)),
              864000 - 863990 - 9);
    EXPECT_EQ(MbTimeStampDiffMs(Ts(2013, 5, 6), Ts(2013, 5, 5, 23, 59, 59, 99)), 10);
    EXPECT_EQ(MbTimeStampDiffMs(Ts(2000, 1, 1), Ts(1900, 1, 1)), 36524LL * 86400000);
}

TEST(MbTimeStamp, InPeriodEitherOrder) {
    const TMbTimeStamp lo = Ts(2013, 5, 1), hi = Ts(2013, 5, 10), mid = Ts(2013, 5, 5, 12);
    for (bool swap : {false, true}) {
        const TMbTimeStamp& a = swap ? hi : lo;
        const TMbTimeStamp& b = swap ? lo : hi;
        EXPECT_TRUE(MbTimeStampInPeriod(lo, a, b)) << swap;
        EXPECT_FALSE(MbTimeStampInPeriod(hi, a, b)) << swap;
        EXPECT_TRUE(MbTimeStampInPeriod(mid, a, b)) << swap;
        EXPECT_FALSE(MbTimeStampInPeriod(Ts(2013, 4, 30, 23, 59, 59, 99), a, b)) << swap;
    }
    EXPECT_FALSE(MbTimeStampInPeriod(lo, lo, lo));
}

TEST(MbTimeStamp, Validity) {
    struct Case {
        TMbTimeStamp S;
        bool Valid;
    };
    const Case cases[] = {
        {Ts(2000, 2, 29), true},
        {Ts(1900, 1, 1), true},
        {Ts(2099, 12, 31, 23, 59, 59, 99), true},
        {Ts(1900, 2, 29), false},
        {Ts(2100, 1, 1), false},
        {Ts(1899, 12, 31), false},
        {Ts(2013, 1, 1, 0, 0, 0, 100), false},
        {Ts(2013, 1, 1, 24), false},
        {Ts(2013, 1, 1, 0, 60), false},
        {Ts(2013, 1, 1, 0, 0, 60), false},
        {Ts(2013, 13, 1), false},
        {Ts(2013, 4, 31), false},
    };
    for (const Case& c : cases) EXPECT_EQ(MbTimeStampIsValid(c.S), c.Valid) << c.S;
    EXPECT_TRUE(MbTimeStampTimeIsValid(Ts(2100, 1, 1, 23, 59, 59, 99)));
    EXPECT_FALSE(MbTimeStampDateIsValid(Ts(2100, 1, 1, 23, 59, 59, 99)));
}

TEST(MbTimeStamp, SummerTime) {
    EXPECT_TRUE(MbTimeStampIsSummerTime(Ts(2013, 3, 31, 2)));
    EXPECT_FALSE(MbTimeStampIsSummerTime(Ts(2013, 3, 31, 1, 59)));
    EXPECT_TRUE(MbTimeStampIsSummerTime(Ts(2013, 10, 27, 1, 59)));
    EXPECT_FALSE(MbTimeStampIsSummerTime(Ts(2013, 10, 27, 2)));
    // Stamps from 1900-1999 get their own last Sundays (1950: 26 March).
    EXPECT_FALSE(MbTimeStampIsSummerTime(Ts(1950, 3, 25, 12)));
    EXPECT_TRUE(MbTimeStampIsSummerTime(Ts(1950, 3, 26, 2)));
    for (int y = 1900; y < 2000; ++y) EXPECT_TRUE(MbTimeStampIsSummerTime(Ts(y, 7, 1))) << y;
    {
        DstOffset one(1);
        EXPECT_EQ(MbTimeStampToSummerTime(Ts(2013, 6, 30, 23, 30)), Ts(2013, 7, 1, 0, 30));
        EXPECT_EQ(MbTimeStampToSummerTime(Ts(2013, 12, 1, 12)), Ts(2013, 12, 1, 12));
    }
    DstOffset none(0);
    EXPECT_EQ(MbTimeStampToSummerTime(Ts(2013, 6, 30, 23, 30)), Ts(2013, 6, 30, 23, 30));
}

// The conversion keeps what it found per hour: it must answer as the rule
// applied to each stamp does, in any order of stamps and across a change of
// the offset, around the switch days and elsewhere.
TEST(MbTimeStamp, SummerTimeKeptPerHourAnswersAsTheRule) {
    const auto rule = [](TMbTimeStamp s) {
        if (rdt_dst_offset != 0 && MbTimeStampIsSummerTime(s)) MbTimeStampAddHours(s, rdt_dst_offset);
        return s;
    };
    std::mt19937 random(95);
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    int shifted = 0;
    for (int offset : {1, 2, -1, 1}) {
        DstOffset set(offset);
        for (int i = 0; i < 20000; ++i) {
            const int year = pick(0, 3) == 0 ? pick(1900, 2099) : pick(2010, 2030);
            int month = pick(1, 12);
            int day = pick(1, 28);
            if (pick(0, 1) == 0) {  // on or beside a switch day
                month = pick(0, 1) == 0 ? 3 : 10;
                day = std::clamp(rdt_dst_switch_day(year, month == 3 ? 0 : 1) + pick(-1, 1), 1, 31);
            }
            const TMbTimeStamp s = Ts(year, month, day, pick(0, 23), pick(0, 59), pick(0, 59), pick(0, 99));
            const TMbTimeStamp want = rule(s);
            ASSERT_EQ(MbTimeStampToSummerTime(s), want) << s << " offset " << offset;
            shifted += !(want == s);
        }
    }
    EXPECT_GT(shifted, 10000);  // both sides of the switches were met
    // Fields out of their ranges carry as the rule carries them.
    DstOffset two(2);
    for (const TMbTimeStamp& s : {Ts(2013, 6, 30, 23, 59, 59, 99), Ts(2013, 12, 31, 23), Ts(2013, 6, 30, 40),
                                  Ts(2013, 2, 31, 22)})
        EXPECT_EQ(MbTimeStampToSummerTime(s), rule(s)) << s;
}

}  // namespace
