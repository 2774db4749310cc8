#include <gtest/gtest.h>

#include "viewer/core/TapeDataFixture.h"

using viewertest::TTapeArchive;
using Viewer::TTapeData;

namespace {

struct TTapeDataOn : TTapeArchive {
    TTapeDataOn() {
        Data.SetConnection(&Connection);
        Data.ExportSettings.DateFmt = "dd.mm.yyyy";
        Data.ExportSettings.TimeFmt = "hh:nn:ss.zzz";
        Data.ExportSettings.Discrete0Str = "выкл";
        Data.ExportSettings.Discrete1Str = "вкл";
    }
    TTapeData Data;
};

}  // namespace

TEST(TapeData, OneRowPerCycleAndAColumnPerChannel) {
    TTapeDataOn t;
    t.Data.Load(t.Tapes);
    EXPECT_EQ(t.Data.ColumnCount(), 1);
    EXPECT_EQ(t.Data.RowCount(), 3600);
    EXPECT_EQ(t.Data.CellText(0, 0), "10.03.2024 23:57:00.000");
    EXPECT_EQ(t.Data.CellText(0, 1), "");

    Viewer::TTapeChannel totaliser;
    totaliser.ch_type = 4;
    t.Data.SetChannels({t.Channel(0, 1), t.Channel(2, 0), totaliser});  // a totaliser makes no column
    t.Data.Load(t.Tapes);
    ASSERT_EQ(t.Data.ColumnCount(), 3);
    EXPECT_EQ(t.Data.RowCount(), 3600);
    for (std::int64_t row : {0, 1, 1799, 3599}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(t.Data.CellText(row, 1), std::to_string(7 * row + 1));
        EXPECT_EQ(t.Data.CellText(row, 2), forge::PredictedBit(static_cast<std::uint64_t>(row), 0) ? "вкл" : "выкл");
    }
    // The first tape crosses midnight: its last cycle is on the next day.
    EXPECT_EQ(t.Data.CellText(3599, 0), "11.03.2024 00:02:59.900");
    EXPECT_EQ(t.Data.CellText(0, 3), "");

    // The next tape of the list.
    t.Tapes.Next();
    t.Data.Load(t.Tapes);
    EXPECT_EQ(t.Data.CellText(0, 0), "11.03.2024 00:03:00.000");
    EXPECT_EQ(t.Data.CellText(10, 1), std::to_string(7 * 10 + 1));
}

TEST(TapeData, RowTimesSpreadTheCyclesOverTheTape) {
    TTapeDataOn t;
    // 3600 cycles over an hour.
    const std::int64_t start = t.Tapes.FieldByName("tstart").AsLargeInt();
    const std::int64_t hour = RegArchive::ArchiveTime(MbTimeStampFromDateTime(rtl::IncMilliSecond(t.Start, 3600000)))
                                  .ColumnValue();
    archivemodeltest::ExecOn(t.Path, "UPDATE tape SET tstop=" + std::to_string(hour) + " WHERE tape_id=42");
    t.Tapes.Refresh();
    ASSERT_EQ(t.Tapes.FieldByName("tstart").AsLargeInt(), start);
    t.Data.Load(t.Tapes);
    EXPECT_EQ(t.Data.CellText(1800, 0), "11.03.2024 00:27:00.000");
    EXPECT_EQ(t.Data.CellText(3599, 0), "11.03.2024 00:56:59.000");
}

TEST(TapeData, UncoveredTimesAreEmpty) {
    TTapeDataOn t;
    // The second input has no samples on the second tape.
    archivemodeltest::ExecOn(t.Path, "DELETE FROM data WHERE ch_type=0 AND ch_index=1 AND tape_id=(SELECT id FROM tape"
                                     " WHERE tape_id=43)");
    t.Data.SetChannels({t.Channel(0, 0), t.Channel(0, 1)});
    t.Tapes.Last();
    t.Data.Load(t.Tapes);
    EXPECT_EQ(t.Data.CellText(5, 1), "35");
    EXPECT_EQ(t.Data.CellText(5, 2), "");
    // A tape of no cycles has no rows; its one time is the start.
    archivemodeltest::ExecOn(t.Path, "UPDATE tape SET gmc=0 WHERE tape_id=43");
    t.Tapes.Refresh();
    t.Tapes.Last();
    t.Data.Reset();
    t.Data.Load(t.Tapes);
    EXPECT_EQ(t.Data.RowCount(), 0);
    EXPECT_EQ(t.Data.CellText(0, 0), "11.03.2024 00:03:00.000");
}

TEST(TapeData, ColumnCaptions) {
    Viewer::TTapeChannel c;
    c.ChannelName = "АВ1";
    EXPECT_EQ(Viewer::TapeColumnCaption(c), "АВ1");
    c.name = "Температура";
    EXPECT_EQ(Viewer::TapeColumnCaption(c), "АВ1\nТемпература");
}
