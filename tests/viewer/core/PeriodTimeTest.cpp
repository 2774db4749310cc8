#include <gtest/gtest.h>

#include "archivemodel/Regperiod.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "support/DstOffset.h"
#include "viewer/core/Periodtime.h"

namespace {

using Viewer::RowTime;

TMbTimeStamp Stamp(unsigned y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0,
                   unsigned c = 0) {
    return TMbTimeStamp{static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(mi),
                        static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(d), static_cast<std::uint8_t>(mo),
                        static_cast<std::uint16_t>(y)};
}

std::uint64_t U(const TMbTimeStamp& s) { return MbTimeStampToUInt64(s); }

TEST(PeriodTime, RowTimesOfADay) {
    const TMbTimeStamp start = Stamp(2024, 3, 10);
    const struct {
        std::int64_t Row;
        TMbTimeStamp Expected;
    } cases[] = {
        {0, start},
        {1, Stamp(2024, 3, 10, 0, 0, 0, 10)},
        {10, Stamp(2024, 3, 10, 0, 0, 1)},
        {36000, Stamp(2024, 3, 10, 1)},
        {863999, Stamp(2024, 3, 10, 23, 59, 59, 90)},
        {864000, Stamp(2024, 3, 11)},
    };
    for (const auto& c : cases) EXPECT_EQ(U(RowTime(start, 86'400'000, 864'000, c.Row)), U(c.Expected)) << c.Row;
    // No rows: every row is the start.
    EXPECT_EQ(U(RowTime(start, 86'400'000, 0, 5)), U(start));
}

TEST(PeriodTime, EveryRowOfADayIsOneTenthAfterTheLast) {
    const TMbTimeStamp start = Stamp(2024, 3, 10);
    TMbTimeStamp last = start;
    for (std::int64_t row = 1; row < 864'000; ++row) {
        const TMbTimeStamp t = RowTime(start, 86'400'000, 864'000, row);
        ASSERT_EQ(MbTimeStampDiffMs(t, last), 100) << row;
        last = t;
    }
}

TEST(PeriodTime, YearLongPeriodsDoNotOverflow) {
    // 366 days of tenths: row × span alone would pass 2^63.
    const std::int64_t span = 366LL * 86'400'000;
    const std::int64_t rows = span / 100;
    const TMbTimeStamp start = Stamp(2024, 1, 1);
    EXPECT_EQ(U(RowTime(start, span, rows, rows - 1)), U(Stamp(2024, 12, 31, 23, 59, 59, 90)));
    EXPECT_EQ(U(RowTime(start, span, rows, rows / 2)), U(Stamp(2024, 7, 2)));
}

TEST(PeriodTime, APartialLastTenthGetsNoRow) {
    RegArchive::TRegPeriod period;
    const TMbTimeStamp start = Stamp(2024, 3, 10, 12);
    period.SetRangeStep(RegArchive::ArchiveTime(start), RegArchive::ArchiveTime(Stamp(2024, 3, 10, 12, 0, 1, 5)), 100);
    EXPECT_EQ(period.Count, 10);
    // The rows spread over the whole span; the last one still lies before stop.
    const TMbTimeStamp last = RowTime(start, period.SpanMs, period.Count, period.Count - 1);
    EXPECT_LT(MbTimeStampDiffMs(last, start), period.SpanMs);
    EXPECT_GE(MbTimeStampDiffMs(last, start), 900);
}

TEST(PeriodTime, CalendarSelections) {
    {
        testsupport::DstOffset off(0);
        const auto r = Viewer::CalendarPeriod(rtl::EncodeDate(2024, 3, 1) + 0.75, rtl::EncodeDate(2024, 3, 3));
        EXPECT_EQ(r.Start, rtl::EncodeDate(2024, 3, 1));
        EXPECT_EQ(r.Stop, rtl::EncodeDate(2024, 3, 4));
    }
    {
        testsupport::DstOffset on(1);
        const auto r = Viewer::CalendarPeriod(rtl::EncodeDate(2024, 7, 15), rtl::EncodeDate(2024, 7, 15));
        EXPECT_EQ(rtl::MilliSecondsBetween(r.Start, rtl::EncodeDateTime(2024, 7, 14, 23, 0, 0, 0)), 0);
        EXPECT_EQ(rtl::MilliSecondsBetween(r.Stop, rtl::EncodeDateTime(2024, 7, 15, 23, 0, 0, 0)), 0);
        // Winter days keep their midnight.
        EXPECT_EQ(Viewer::PrevPagerReference(rtl::EncodeDate(2024, 1, 15)), rtl::EncodeDate(2024, 1, 15));
    }
}

TEST(PeriodTime, LabelTimeFromAndToThePickers) {
    testsupport::DstOffset off(0);
    const double date = rtl::EncodeDate(2024, 3, 10) + 0.25;  // the date picker's own time is ignored
    const double time = rtl::EncodeTime(12, 34, 56, 780);
    const std::int64_t rtime = Viewer::LabelTimeFromPickers(date, time);
    EXPECT_EQ(static_cast<std::uint64_t>(rtime), U(Stamp(2024, 3, 10, 12, 34, 56)));
    EXPECT_EQ(rtl::MilliSecondsBetween(Viewer::LabelTimeToPickers(rtime), rtl::EncodeDateTime(2024, 3, 10, 12, 34, 56, 0)),
              0);
    EXPECT_THROW(Viewer::LabelTimeFromPickers(rtl::EncodeDate(2150, 1, 1), time), rtl::EConvertError);
}

TEST(PeriodTime, LabelTimeInSummerIsStoredAnHourEarlier) {
    testsupport::DstOffset on(1);
    const std::int64_t rtime = Viewer::LabelTimeFromPickers(rtl::EncodeDate(2024, 7, 1), rtl::EncodeTime(0, 30, 0, 0));
    EXPECT_EQ(static_cast<std::uint64_t>(rtime), U(Stamp(2024, 6, 30, 23, 30)));
    EXPECT_EQ(rtl::MilliSecondsBetween(Viewer::LabelTimeToPickers(rtime), rtl::EncodeDateTime(2024, 7, 1, 0, 30, 0, 0)),
              0);
}

TEST(PeriodTime, ViewLayoutModes) {
    const struct {
        int Stored, Current, Expected;
    } cases[] = {{0, 1, 1}, {0, 0, 0}, {1, 1, 0}, {2, 0, 1}, {-1, 1, 1}};
    for (const auto& c : cases) EXPECT_EQ(Viewer::ViewLayoutMode(c.Stored, c.Current), c.Expected) << c.Stored;
}

}  // namespace
