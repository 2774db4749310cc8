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
        {tapeRow + 1000, "10.03.2024 10:01:40,0", -1, "*", "*"},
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
