/*
 * Checks the cell texts that the viewer's grids and reports show, first by calling the text
 * routines on loose parameter values, then through the row-set editors of a data module over the
 * fixture archive. The first half needs no database: the overloads of V build the inputs, and V
 * without an argument is NULL. In the second half a test opens the views or a day's log, places
 * the set on a row and asks Text for a cell of that row. Those results therefore depend on the
 * Locate or Next before them. Tests that expect clock times first hold the summer-time offset at
 * 0.
 */
#include <gtest/gtest.h>

#include <string>

#include "ViewerArchiveFixture.h"
#include "support/DstOffset.h"
#include "archivemodel/Fieldtexts.h"
#include "viewer/core/Viewerfieldtexts.h"

namespace {

using namespace viewertest;
using Viewer::TRowSetEditor;

// A value of any kind for the text routines.
Db::TParam V() { return Db::TParam("v"); }
// The integer cases below spell out std::int64_t because a plain int converts equally well to this
// overload and to the double one, and the call would be ambiguous.
Db::TParam V(std::int64_t x) {
    Db::TParam p("v");
    p.SetLargeInt(x);
    return p;
}
Db::TParam V(double x) {
    Db::TParam p("v");
    p.SetFloat(x);
    return p;
}
Db::TParam V(const char* x) {
    Db::TParam p("v");
    p.SetString(x);
    return p;
}

TEST(ViewerFieldTexts, ReportValues) {
    const struct {
        // Prec from 0 to 6 gives that many decimals: 3.14159 with 2 becomes 3,14, and 2.5 with 6
        // is filled up to 2,500000. NULL units add nothing after the number, and a NULL value
        // gives an empty text even when units are set.
        Db::TParam Value, Prec, Units;
        const char* Text;
    } cases[] = {
        {V(3.14159), V(std::int64_t{2}), V("м3"), "3,14 м3"},
        {V(3.14159), V(std::int64_t{0}), V("м3"), "3 м3"},
        {V(2.5), V(std::int64_t{6}), V(), "2,500000"},
        // outside 0..6: general with seven significant digits
        {V(3.14159265), V(std::int64_t{9}), V("м3"), "3,141593 м3"},
        {V(1234.5), V(std::int64_t{-1}), V(), "1234,5"},
        {V(1234.5), V(), V(), "1234,5"},
        // empty units still give the blank
        {V(7.0), V(std::int64_t{1}), V(""), "7,0 "},
        {V(), V(std::int64_t{2}), V("м3"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(Viewer::ReportValueFieldText(c.Value, c.Prec, c.Units), c.Text);
    }
}

// The stored number counts from 0, so 41 shows as 42; a NULL stays empty and does not become 1.
TEST(ViewerFieldTexts, TagNumbersShowFromOne) {
    EXPECT_EQ(Viewer::TagIdFieldText(V(std::int64_t{0})), "1");
    EXPECT_EQ(Viewer::TagIdFieldText(V(std::int64_t{41})), "42");
    EXPECT_EQ(Viewer::TagIdFieldText(V()), "");
}

TEST(ViewerFieldTexts, SharedWritersStartFromAnEmptyCell) {
    // A NULL that the shared writer leaves alone must not show what an
    // earlier cell held.
    EXPECT_EQ(Viewer::FieldTextOf(RegArchive::LabelTypeFieldText, V()), "");
    EXPECT_EQ(Viewer::FieldTextOf(RegArchive::LabelTypeFieldText, V(std::int64_t{2})), "Предупреждение");
    EXPECT_EQ(Viewer::FieldTextOf(RegArchive::DeviceNameFieldText, V(""), V(std::int64_t{12}), V("M")), "№12 M");
    EXPECT_EQ(Viewer::FieldTextOf(RegArchive::EventSourceFieldText, V(), V(std::int64_t{2}), V()), "");
}

TEST(ViewerFieldTexts, AxisValuesDropTrailingZeros) {
    EXPECT_EQ(Viewer::AxisValueText(100), "100");
    EXPECT_EQ(Viewer::AxisValueText(-5.5), "-5,5");
    EXPECT_EQ(Viewer::AxisValueText(0.12345678), "0,1234568");
    EXPECT_EQ(Viewer::AxisValueText(0), "0");
}

// The texts as the sets' grids show them, over the fixture archive.
class SetTexts : public ::testing::Test {
protected:
    // Reads the cell of the current record, so a test has to place the set first. With display
    // false it gives the stored value's text without the display formatting.
    std::string Text(TRowSetEditor& e, std::string_view field, bool display = true) {
        const int column = e.Set().FieldIndex(field);
        EXPECT_GE(column, 0) << field;
        return e.CellText(static_cast<std::size_t>(e.Set().RecNo()), static_cast<std::size_t>(column), display);
    }
    TViewerArchive A;
    Viewer::TDataModule1& M = A.Module;
};

TEST_F(SetTexts, ChannelNamesAndFlags) {
    A.OpenViews();
    ASSERT_EQ(M.qChannel.RecordCount(), 6u);
    // The channel's key is not given; the second insert and the Locate below count on it being 7,
    // after the fixture's six. Type 9 gets no short name such as АВ2, so the channel shows by type
    // and index, 9.12.
    ExecOn(A.Path, "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index) VALUES (1, 9, 12, 3, 45);"
                   "INSERT INTO history_ch (history_id, vindex, chinfo_id) VALUES (1, 9, 7);");
    // The insert went past the module's sets, which hold the old rows until they are read again.
    M.qChannel.Refresh();
    ASSERT_TRUE(M.qChannel.Locate("chinfo_id", 7));
    EXPECT_EQ(M.qChannel.FieldByName("ChannelName").AsString(), "9.12 / ");
    ASSERT_TRUE(M.qChannel.Locate("chinfo_id", 2));
    EXPECT_EQ(M.qChannel.FieldByName("ChannelName").AsString(), "АВ2");
    EXPECT_EQ(Text(M.dsChannel, "devname"), "Котельная");
    // Without an archive model no channel is flagged; kind 5 never is.
    ASSERT_TRUE(M.qChannel.Locate("chinfo_id", 5));
    EXPECT_FALSE(M.qChannel.FieldByName("DisplayOnTrend1").AsBoolean());
    EXPECT_FALSE(M.qChannel.FieldByName("DisplayInGrid1").AsBoolean());
    EXPECT_EQ(M.dsChannel.ColumnLabel(static_cast<std::size_t>(M.qChannel.FieldIndex("DisplayOnTrend1"))), "график");
    EXPECT_EQ(M.dsChannel.ColumnLabel(static_cast<std::size_t>(M.qChannel.FieldIndex("ChannelName"))), "Channel name");
}

TEST_F(SetTexts, ViewEditorListsShowTagsAndDevices) {
    A.OpenViews();
    ASSERT_EQ(M.QueryAnCh.RecordCount(), 3u);
    ASSERT_TRUE(M.dsAnCh.Locate({{"chinfo_id", std::int64_t{6}}}));
    EXPECT_EQ(Text(M.dsAnCh, "devname"), "№5678 M2");
    // The stored name is empty: the text above is put together from serial number and model for
    // display. In the same way ch_type holds 0 and shows as АВ1.
    EXPECT_EQ(Text(M.dsAnCh, "devname", false), "");
    EXPECT_EQ(Text(M.dsAnCh, "ch_type"), "АВ1");
    EXPECT_EQ(Text(M.dsAnCh, "ch_type", false), "0");
    ASSERT_TRUE(M.dsAnCh.Locate({{"chinfo_id", std::int64_t{2}}}));
    EXPECT_EQ(Text(M.dsAnCh, "lowvalue"), "-5,5");
    EXPECT_EQ(Text(M.dsAnCh, "highvalue"), "12,25");
    EXPECT_EQ(M.dsAnCh.ColumnLabel(static_cast<std::size_t>(M.QueryAnCh.FieldIndex("loff"))),
              "Ось значений|сетка|смещение|низ");
    ASSERT_EQ(M.QueryTTLCh.RecordCount(), 2u);
    EXPECT_EQ(M.QueryDnCh.RecordCount(), 1u);
    ASSERT_EQ(M.QueryEvent.RecordCount(), 1u);
    EXPECT_EQ(Text(M.dsEvent, "devname"), "Котельная");
}

TEST_F(SetTexts, EventLogAndItsReportCopyKeepTheirOwnPrecision) {
    testsupport::DstOffset off(0);
    A.OpenViews();
    A.OpenDay(M.qEventLog, 10);
    A.OpenDay(M.qReportEventLog, 10);
    ASSERT_EQ(M.qEventLog.RecordCount(), 2u);
    EXPECT_EQ(Text(M.dsEventLog, "StartTimeStr"), "2024.03.10 00:00:00.0");
    EXPECT_EQ(Text(M.dsEventLog, "StopTimeStr"), "2024.03.10 01:00:00.0");
    EXPECT_EQ(Text(M.dsEventLog, "value"), "12,5");
    EXPECT_EQ(Text(M.dsEventLog, "type"), "В");
    EXPECT_EQ(Text(M.dsEventLog, "src_type"), "АВ1");
    EXPECT_EQ(Text(M.dsEventLog, "devname"), "Котельная");
    EXPECT_EQ(Text(M.dsEventLog, "chname"), "T1");
    // Moves the report set alone. The event log stays on its first row, so the two sets have
    // separate cursors even though both were opened on the same day.
    M.qReportEventLog.Next();
    EXPECT_EQ(Text(M.dsReportEventLog, "value"), "1,000");
    EXPECT_TRUE(M.qReportEventLog.FieldByName("StopTime").IsNull());
    EXPECT_DOUBLE_EQ(M.qReportEventLog.FieldByName("StartTime").AsFloat(),
                     rtl::TDateTime(MbTimeStampToDateTime(TMbTimeStamp{0, 0, 59, 23, 10, 3, 2024})));
    M.qEventLog.First();
    EXPECT_TRUE(M.qEventLog.FieldByName("alarm").AsBoolean());
    EXPECT_TRUE(M.dsEventLog.FieldInfo("alarm")->Boolean);
    EXPECT_EQ(M.dsEventLog.ColumnLabel(static_cast<std::size_t>(M.qEventLog.FieldIndex("StopTimeStr"))), "сброс");
}

TEST_F(SetTexts, LabelsTapesAndReports) {
    testsupport::DstOffset off(0);
    A.OpenViews();
    A.OpenDay(M.qLabels, 10);
    ASSERT_EQ(M.qLabels.RecordCount(), 2u);
    EXPECT_EQ(Text(M.dsLabels, "tagid"), "1");
    EXPECT_EQ(Text(M.dsLabels, "type"), "Инфо");
    EXPECT_EQ(Text(M.dsLabels, "ch_type"), "АВ1");
    EXPECT_EQ(Text(M.dsLabels, "RTimeStr"), "2024.03.10 00:00:00");
    M.qLabels.Next();
    // The text export writes this tag's type as the number 7, while the grid leaves the cell
    // empty. A tag without a channel has an empty ch_type as well.
    EXPECT_EQ(Text(M.dsLabels, "type"), "");
    EXPECT_EQ(Text(M.dsLabels, "tagid"), "5");
    EXPECT_EQ(Text(M.dsLabels, "ch_type"), "");

    A.OpenDay(M.qTapeList, 10);
    ASSERT_EQ(M.qTapeList.RecordCount(), 4u);
    // Shown as eight hexadecimal digits, so AB is the number 171.
    EXPECT_EQ(Text(M.dsTapeList, "tape_id"), "000000AB");
    EXPECT_EQ(Text(M.dsTapeList, "name"), "Котельная");
    // The tape began on the 9th yet is listed for the 10th: a start before the day does not
    // exclude it.
    EXPECT_EQ(Text(M.dsTapeList, "StartTimeStr"), "2024.03.09 12:00:00");
    EXPECT_GE(M.qTapeList.FieldIndex("ID_1"), 0);

    A.OpenDay(M.qReport, 10);
    ASSERT_TRUE(M.dsReport.Locate({{"period", std::int64_t{2}}}));
    EXPECT_EQ(Text(M.dsReport, "value"), "3,14 м3");
    EXPECT_EQ(Text(M.dsReport, "period"), "сутки");
    // The daily row shows a date alone, while the row of channel type 5 below shows hours and
    // minutes too.
    EXPECT_EQ(Text(M.dsReport, "ntime"), "2024.03.10");
    EXPECT_EQ(M.qReport.FieldByName("ChannelName").AsString(), "СМ1");
    ASSERT_TRUE(M.dsReport.Locate({{"ch_type", std::int64_t{5}}}));
    EXPECT_EQ(Text(M.dsReport, "value"), "7");
    EXPECT_EQ(Text(M.dsReport, "ntime"), "2024.03.10 01:00");
}

}  // namespace
