#include <gtest/gtest.h>

#include <chrono>

#include "platform/DateTime.h"
#include "support/DstOffset.h"
#include "viewer/core/Archivebrowser.h"
#include "viewer/core/ViewerArchiveFixture.h"

using namespace viewertest;
using Viewer::TArchiveBrowser;
using Viewer::TBrowserPage;
using Viewer::TBrowserRange;
using Viewer::TRowSetEditor;

namespace {

// The browser on the fixture, on its first recorder by name ("" sorts
// first: the second recorder, then "Котельная").
struct TBrowserOnFixture {
    TBrowserOnFixture() : Browser(Fixture.Clock.Clock()) {
        Browser.SetConnection(&Fixture.Module.Connection1);
        Browser.OpenDevices();
        GoToDevice(1);
    }
    void GoToDevice(std::int64_t id) {
        ASSERT_TRUE(Browser.DeviceQuery.Locate("ID", id));
    }
    // The column of the page's rows, in the editor's order, joined by ",".
    std::string Column(TRowSetEditor& e, const char* field) {
        std::string out;
        const int c = e.Set().FieldIndex(field);
        for (std::size_t p = 0; p < e.RowCount(); ++p)
            out += (p ? "," : "") + e.Set().Value(e.RowAt(p), static_cast<std::size_t>(c)).AsString();
        return out;
    }
    std::string Db(const std::string& sql) { return archivemodeltest::QueryText(Fixture.Module.Connection1, sql); }

    TViewerArchive Fixture;
    TArchiveBrowser Browser;
};

double When(int day, int h, int m = 0, int s = 0) { return rtl::EncodeDateTime(2024, 3, day, h, m, s, 0); }

}  // namespace

TEST(ArchiveBrowser, DateBoundsSelectEachPageByItsOwnTime) {
    struct Case {
        const char* Name;
        TBrowserRange Range;
        const char* Tapes;
        const char* Events;
        const char* Totalisers;  // values
        const char* Tags;
    };
    const Case cases[] = {
        {"no bound", {}, "171,172,173", "1,2,3", "0.5,3.14159,9,7,8", "1,2"},
        // 171 ends at the range's start; 172 lies inside it.
        {"both", {When(10, 0), When(10, 12)}, "171,172", "1", "0.5,3.14159,9,7", "1,2"},
        // A tape that starts before the range and ends after it.
        {"both inside one tape", {When(10, 6, 30), When(10, 7)}, "172", "", "", ""},
        {"only the beginning", {When(10, 12), std::nullopt}, "173", "2,3", "8", "2"},
        // The end's minute counts whole for the totalisers.
        {"only the end", {std::nullopt, When(10, 1, 0, 30)}, "171", "1", "0.5,3.14159,9,7", "1"},
        // Bounds the wrong way round: only the tape holding the beginning.
        {"reversed", {When(10, 7), When(10, 6)}, "172", "", "", ""},
    };
    TBrowserOnFixture f;
    // Three totaliser records share a minute.
    f.Browser.dsReport.SetIndexFieldNames("ntime ASC;value ASC;");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        f.Browser.Refresh(c.Range);
        EXPECT_EQ(f.Column(f.Browser.dsTape, "tape_id"), c.Tapes);
        EXPECT_EQ(f.Column(f.Browser.dsEventLog, "event_id"), c.Events);
        EXPECT_EQ(f.Column(f.Browser.dsReport, "value"), c.Totalisers);
        EXPECT_EQ(f.Column(f.Browser.dsTags, "id"), c.Tags);
    }
}

TEST(ArchiveBrowser, PagesFollowTheRecorderOnlyAfterTheDelay) {
    TBrowserOnFixture f;
    f.Browser.Refresh({});
    // The move of opening the list is still pending: let it pass.
    f.Fixture.Clock.Now += std::chrono::seconds(1);
    f.Browser.PollDetails();
    ASSERT_EQ(f.Column(f.Browser.dsTape, "tape_id"), "171,172,173");
    f.GoToDevice(2);
    f.Fixture.Clock.Now += std::chrono::milliseconds(299);
    EXPECT_FALSE(f.Browser.PollDetails());
    EXPECT_EQ(f.Column(f.Browser.dsTape, "tape_id"), "171,172,173");
    f.Fixture.Clock.Now += std::chrono::milliseconds(1);
    EXPECT_TRUE(f.Browser.PollDetails());
    EXPECT_EQ(f.Column(f.Browser.dsTape, "tape_id"), "174");
    EXPECT_EQ(f.Column(f.Browser.dsEventLog, "event_id"), "4");
    EXPECT_EQ(f.Browser.dsReport.RowCount(), 0u);
}

TEST(ArchiveBrowser, TextsAndCalculatedSortColumns) {
    testsupport::DstOffset off(0);
    TBrowserOnFixture f;
    f.Browser.Refresh({});
    TRowSetEditor& tapes = f.Browser.dsTape;
    const auto cell = [](TRowSetEditor& e, std::size_t place, const char* field) {
        return e.CellText(e.RowAt(place), static_cast<std::size_t>(e.Set().FieldIndex(field)));
    };
    EXPECT_EQ(cell(tapes, 0, "tape_id"), "000000AB");
    EXPECT_EQ(cell(tapes, 0, "tstart"), "2024.03.09 12:00:00");
    EXPECT_EQ(tapes.ColumnLabel(static_cast<std::size_t>(tapes.Set().FieldIndex("gmc"))), "Данные");

    // Events by source, descending, then by time: the schedule's event
    // (source kind 1) before the two of kind 0 and none.
    TRowSetEditor& events = f.Browser.dsEventLog;
    events.SetIndexFieldNames("SrcChannel DESC;tstart ASC;");
    EXPECT_EQ(f.Column(events, "event_id"), "2,1,3");
    EXPECT_EQ(cell(events, 0, "SrcChannel"), cell(events, 0, "SrcName"));
    EXPECT_FALSE(cell(events, 0, "SrcChannel").empty());
    EXPECT_EQ(cell(events, 1, "tstart"), "2024.03.10 00:00:00.0");
    EXPECT_EQ(cell(events, 1, "value"), "12,5");

    // Totaliser rows name only totaliser channels.
    TRowSetEditor& report = f.Browser.dsReport;
    report.SetIndexFieldNames("value ASC;");
    EXPECT_EQ(cell(report, 0, "ChannelName"), "СМ1");  // 0.5 on channel 4
    EXPECT_EQ(cell(report, 3, "ChannelName"), "");     // 9 on an analog input

    // Tags: the channel column sorts by kind and shows the channel's name.
    TRowSetEditor& tags = f.Browser.dsTags;
    EXPECT_EQ(cell(tags, 0, "Channel"), "АВ1");
    EXPECT_EQ(cell(tags, 1, "Channel"), "");
    tags.SetIndexFieldNames("Channel DESC;");
    EXPECT_EQ(f.Column(tags, "id"), "1,2");
}

TEST(ArchiveBrowser, DeleteQuestionsBySelection) {
    using Viewer::TSelectionKind;
    struct Case {
        int First;
        TSelectionKind Kind;
        std::size_t Selected;
        const char* Expected;
    };
    const Case cases[] = {
        {TArchiveBrowser::TapeQuestion, TSelectionKind::None, 0, "Удалить ленту 171?"},
        {TArchiveBrowser::TapeQuestion, TSelectionKind::Rows, 1, "Удалить ленту 171?"},
        {TArchiveBrowser::TapeQuestion, TSelectionKind::Rows, 2, "Удалить 2 выбранные ленты?"},
        {TArchiveBrowser::TapeQuestion, TSelectionKind::Rows, 21, "Удалить 21 выбранную ленту?"},
        {TArchiveBrowser::TapeQuestion, TSelectionKind::Rows, 12, "Удалить 12 выбранных лент?"},
        {TArchiveBrowser::TapeQuestion, TSelectionKind::All, 3, "Удалить все выбранные ленты?"},
        {TArchiveBrowser::EventQuestion, TSelectionKind::Rows, 5, "Удалить 5 выбранных событий?"},
        {TArchiveBrowser::EventQuestion, TSelectionKind::Rows, 3, "Удалить 3 выбранных события?"},
        {TArchiveBrowser::TagQuestion, TSelectionKind::All, 2, "Удалить все выбранные метки?"},
        {TArchiveBrowser::TagQuestion, TSelectionKind::Rows, 4, "Удалить 4 выбранные метки?"},
        {TArchiveBrowser::DeviceQuestion, TSelectionKind::Rows, 2, "Удалить 2 устройства?"},
        {TArchiveBrowser::DeviceQuestion, TSelectionKind::None, 0, "Удалить устройство 171?"},
    };
    for (const Case& c : cases) EXPECT_EQ(Viewer::DeleteQuestion(c.First, c.Kind, c.Selected, "171"), c.Expected);
}

TEST(ArchiveBrowser, DeletesChosenRowsInOneTransaction) {
    TBrowserOnFixture f;
    f.Browser.Refresh({});
    EXPECT_EQ(f.Browser.CurrentRowText(f.Browser.dsTape), "171");
    f.Browser.DeleteRows(f.Browser.dsTape, {f.Browser.dsTape.RowAt(0), f.Browser.dsTape.RowAt(2)});
    EXPECT_EQ(f.Column(f.Browser.dsTape, "tape_id"), "172");
    EXPECT_EQ(f.Db("SELECT tape_id FROM tape ORDER BY tape_id"), "172\n174\n175\n");

    f.Browser.DeleteRows(f.Browser.dsEventLog, {0, 1, 2});
    EXPECT_EQ(f.Browser.dsEventLog.RowCount(), 0u);
    EXPECT_EQ(f.Db("SELECT event_id FROM eventlog"), "4\n");
    EXPECT_FALSE(f.Fixture.Module.Connection1.InTransaction());
    // Totaliser records are never deleted here.
    EXPECT_THROW(f.Browser.DeleteRows(f.Browser.dsReport, {0}), Db::EDatabaseError);
    EXPECT_EQ(f.Db("SELECT count(*) FROM report"), "5\n");
}

TEST(ArchiveBrowser, AFailedDeleteLeavesEveryRow) {
    TBrowserOnFixture f;
    f.Fixture.Module.Connection1.ExecSQL(
        "CREATE TRIGGER refuse BEFORE DELETE ON tape WHEN old.tape_id = 173 BEGIN SELECT RAISE(ABORT, 'refused'); END");
    f.Browser.Refresh({});
    try {
        f.Browser.DeleteRows(f.Browser.dsTape, {0, 1, 2});
        FAIL() << "the trigger did not refuse";
    } catch (const Db::EDatabaseError& e) {
        EXPECT_NE(std::string(e.what()).find("refused"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(f.Fixture.Module.Connection1.InTransaction());
    EXPECT_EQ(f.Column(f.Browser.dsTape, "tape_id"), "171,172,173");
    EXPECT_EQ(f.Db("SELECT count(*) FROM tape"), "5\n");
    // The editor writes at once again afterwards.
    f.Browser.DeleteRows(f.Browser.dsTape, {f.Browser.dsTape.RowAt(0)});
    EXPECT_EQ(f.Column(f.Browser.dsTape, "tape_id"), "172,173");
}

TEST(ArchiveBrowser, DeletingARecorderLeavesNothingNamingIt) {
    TBrowserOnFixture f;
    EXPECT_EQ(f.Browser.CurrentRowText(f.Browser.dsDevice), "Котельная");
    const std::size_t row = static_cast<std::size_t>(f.Browser.DeviceQuery.RecNo());
    f.Browser.DeleteRows(f.Browser.dsDevice, {row});
    EXPECT_EQ(f.Db("SELECT id FROM device ORDER BY id"), "2\n3\n");
    EXPECT_EQ(f.Db("SELECT count(*) FROM labels WHERE device_id = 1 OR chinfo_id IN (1, 2, 3, 4, 5)"), "0\n");
    EXPECT_EQ(f.Db("SELECT chinfo_id FROM history_ch"), "6\n6\n");
    EXPECT_EQ(f.Db("SELECT device_id FROM history_event"), "2\n");
    // The tag of no recorder stays; the recorder's own records went with it.
    EXPECT_EQ(f.Db("SELECT id FROM labels"), "3\n");
    EXPECT_EQ(f.Db("SELECT count(*) FROM tape WHERE device_id = 1"), "0\n");
    EXPECT_EQ(f.Browser.DeviceQuery.RecordCount(), 2u);
}
