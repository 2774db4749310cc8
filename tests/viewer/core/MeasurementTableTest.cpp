#include <gtest/gtest.h>

#include "PeriodSamplesFixture.h"
#include "support/DstOffset.h"
#include "support/TapeForge.h"
#include "viewer/core/Cursorvalues.h"
#include "viewer/core/Measurementtable.h"

namespace {

using namespace archivemodeltest;
using RegArchive::ArchiveTime;
using viewertest::MakeSampleArchive;

const double Tape = rtl::EncodeDateTime(2024, 3, 10, 10, 0, 0, 0);

class MeasurementTable : public ::testing::Test {
protected:
    void SetUp() override {
        MakeSampleArchive(File, Tape, 1000);
        Bound = std::make_unique<TBoundArchive>(File);
        ASSERT_TRUE(Archive().Open(false));
        ASSERT_TRUE(Archive().SetPeriod(rtl::EncodeDate(2024, 3, 10), rtl::EncodeDate(2024, 3, 11)));
        ASSERT_EQ(Period().AllItems.size(), 3u);
    }
    RegArchive::TRegArchive& Archive() { return Bound->Archive; }
    RegArchive::TRegPeriod& Period() { return Archive().Period; }
    TTempDataHome Home;
    TScriptedPrompt Prompt;
    testsupport::DstOffset Winter{0};
    testsupport::TempDir Dir;
    std::string File = Dir.File("s.vtq");
    std::unique_ptr<TBoundArchive> Bound;
    RegArchive::TExportCtx Texts;
};

TEST_F(MeasurementTable, RowsColumnsAndTitles) {
    Viewer::TMeasurementTable table(Period(), Texts);
    EXPECT_EQ(table.RowCount(), 864'000);
    EXPECT_EQ(table.ColumnCount(), 4);
    EXPECT_EQ(Viewer::MeasurementTitle(*Period().GridItems[0]), "Котельная\nАВ2\nподача");
    // The item's own name and the view's comment each take a line when set.
    RegArchive::TRegAnChannelItem item;
    item.DevName = "K";
    item.ShortName = "АВ1";
    EXPECT_EQ(Viewer::MeasurementTitle(item), "K\nАВ1");
    item.Description = "c";
    EXPECT_EQ(Viewer::MeasurementTitle(item), "K\nАВ1\nc");
    item.Name = "n";
    EXPECT_EQ(Viewer::MeasurementTitle(item), "K\nАВ1\nn\nc");
    // Past the table channels: nothing.
    EXPECT_EQ(table.CellText(0, 4), "");
    EXPECT_EQ(table.CellText(0, -1), "");
}

TEST_F(MeasurementTable, EachRowShowsTheSampleOfItsTenth) {
    Viewer::TMeasurementTable table(Period(), Texts);
    const std::int64_t tapeRow = 10 * 36'000;  // 10:00:00.0
    const struct {
        std::int64_t Row;
        const char* Time;
        std::int64_t Tick;  // -1: before or after the tape
        // The forged codes scaled to 0..100: AI2 with the tape's one decimal,
        // AI1 with the view's two.
        const char* AI2;
        const char* AI1;
    } cases[] = {
        {tapeRow - 1, "10.03.2024 09:59:59,9", -1, "*", "*"},
        {tapeRow, "10.03.2024 10:00:00,0", 0, "0,0", "0,00"},
        {tapeRow + 10, "10.03.2024 10:00:01,0", 10, "0,1", "0,11"},
        {tapeRow + 997, "10.03.2024 10:01:39,7", 997, "10,7", "10,65"},
        // The tape's last sample lies at its stop, as data.csv lists it.
        {tapeRow + 1000, "10.03.2024 10:01:40,0", 1000, "10,7", "10,68"},
        {tapeRow + 1001, "10.03.2024 10:01:40,1", -1, "*", "*"},
        {863'999, "10.03.2024 23:59:59,9", -1, "*", "*"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Row);
        EXPECT_EQ(table.CellText(c.Row, 0), c.Time);
        EXPECT_EQ(table.CellText(c.Row, 1), c.AI2);
        EXPECT_EQ(table.CellText(c.Row, 2), c.AI1);
        const bool on = c.Tick >= 0 && forge::PredictedBit(static_cast<std::uint64_t>(c.Tick), 0);
        EXPECT_EQ(table.CellText(c.Row, 3), c.Tick < 0 ? "*" : on ? "1" : "0");
    }
}

// Where the table opens: the first row holding a value, or the row of a time.
TEST_F(MeasurementTable, TheFirstValueRowAndTheRowOfATime) {
    Viewer::TMeasurementTable table(Period(), Texts);
    const std::int64_t tapeRow = 10 * 36'000;
    EXPECT_EQ(table.FirstValueRow(), tapeRow);
    const auto at = [](int h, int m, int s, int ms) { return ArchiveTime(MbTimeStampFromDateTime(rtl::EncodeDateTime(2024, 3, 10, h, m, s, ms))); };
    const struct {
        ArchiveTime Time;
        std::int32_t Row;
        bool RowsTime;  // the row's own time
    } cases[] = {
        {at(0, 0, 0, 0), 0, true},
        {at(10, 0, 0, 0), 360'000, true},
        {at(10, 0, 0, 100), 360'001, true},
        {at(10, 0, 0, 150), 360'002, false},
        {at(23, 59, 59, 900), 863'999, true},
        {ArchiveTime(MbTimeStampFromDateTime(rtl::EncodeDate(2024, 3, 11))), -1, false},
        {ArchiveTime(MbTimeStampFromDateTime(rtl::EncodeDate(2024, 3, 9))), 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table.RowAt(c.Time), c.Row) << c.Row;
        if (c.RowsTime) {
            EXPECT_EQ(ArchiveTime(table.RowStamp(c.Row)), c.Time) << c.Row;
        }
    }
    // No channel with samples in the period: no such row.
    for (auto& item : Period().GridItems) item->ClearData();
    EXPECT_EQ(table.FirstValueRow(), -1);
}

TEST_F(MeasurementTable, TimesInSummerAreAnHourLater) {
    testsupport::DstOffset summer(1);
    RegArchive::TRegPeriod july;
    july.SetRangeStep(ArchiveTime(TMbTimeStamp{0, 0, 0, 0, 15, 7, 2024}), ArchiveTime(TMbTimeStamp{0, 0, 0, 0, 16, 7, 2024}), 100);
    Viewer::TMeasurementTable table(july, Texts);
    EXPECT_EQ(table.CellText(0, 0), "15.07.2024 01:00:00,0");
    EXPECT_EQ(table.CellText(863'999, 0), "16.07.2024 00:59:59,9");
    EXPECT_EQ(Viewer::CursorTimeText(Texts, ArchiveTime(TMbTimeStamp{50, 30, 20, 10, 15, 7, 2024})),
              "11:20:30,5 15.07.2024");
    // A winter stamp keeps its hour.
    EXPECT_EQ(Viewer::CursorTimeText(Texts, ArchiveTime(TMbTimeStamp{0, 0, 0, 10, 15, 1, 2024})),
              "10:00:00,0 15.01.2024");
}

// The row asked last is kept for its next cells: a period moved, stretched
// or stepped anew must show in the same row's next text.
TEST_F(MeasurementTable, TheSameRowFollowsAChangedPeriod) {
    RegArchive::TRegPeriod p;
    const auto set = [&p](std::uint8_t day, std::uint8_t lastDay, std::int32_t stepMs) {
        p.SetRangeStep(ArchiveTime(TMbTimeStamp{0, 0, 0, 0, day, 1, 2024}),
                       ArchiveTime(TMbTimeStamp{0, 0, 0, 0, lastDay, 1, 2024}), stepMs);
    };
    set(15, 16, 100);
    Viewer::TMeasurementTable table(p, Texts);
    const struct {
        std::uint8_t Day, LastDay;
        std::int32_t StepMs;
        const char* Row10;
    } cases[] = {
        {15, 16, 100, "15.01.2024 00:00:01,0"},  // asked twice: the kept row
        {15, 16, 100, "15.01.2024 00:00:01,0"},
        {16, 17, 100, "16.01.2024 00:00:01,0"},  // moved
        {16, 18, 100, "16.01.2024 00:00:01,0"},  // stretched, the same step
        {16, 18, 200, "16.01.2024 00:00:02,0"},  // another step
    };
    for (const auto& c : cases) {
        set(c.Day, c.LastDay, c.StepMs);
        EXPECT_EQ(table.CellText(10, 0), c.Row10) << int(c.Day) << " " << c.StepMs;
    }
}

TEST_F(MeasurementTable, CursorValuesFollowTheViewChannelIds) {
    Viewer::TCursorValues values;
    const ArchiveTime inTape(TMbTimeStamp{50, 5, 0, 10, 10, 3, 2024});  // tick 55
    values.Update(Period(), false, inTape);
    ASSERT_EQ(values.Size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(values.At(i).State, RegArchive::vsNoData);
    EXPECT_EQ(values.TextOf(Period(), Texts, viewertest::SampleAI2Id), "*");

    values.Update(Period(), true, inTape);
    EXPECT_EQ(values.At(0).State, RegArchive::vsValue);
    EXPECT_EQ(values.At(2).State, forge::PredictedBit(55, 0) ? RegArchive::vsOn : RegArchive::vsOff);
    // By id, whatever order the channel list shows: AI2 with its units, AI1 without.
    EXPECT_EQ(values.TextOf(Period(), Texts, viewertest::SampleAI2Id), "0,6 °C");
    EXPECT_EQ(values.TextOf(Period(), Texts, viewertest::SampleAI1Id), "0,59");
    EXPECT_EQ(values.TextOf(Period(), Texts, viewertest::SampleDIId), forge::PredictedBit(55, 0) ? "1" : "0");
    EXPECT_EQ(values.TextOf(Period(), Texts, 99), "");

    // No sample at the cursor: no data.
    values.Update(Period(), true, ArchiveTime(TMbTimeStamp{0, 0, 0, 12, 10, 3, 2024}));
    EXPECT_EQ(values.TextOf(Period(), Texts, viewertest::SampleAI1Id), "*");
    // An unset period empties the records.
    RegArchive::TRegPeriod unset;
    values.Update(unset, true, inTape);
    EXPECT_EQ(values.Size(), 0u);
}

}  // namespace
