#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewerArchiveFixture.h"

namespace {

using namespace viewertest;
using Viewer::TRowSetEditor;

std::string Row(Db::TConnection& c, const std::string& sql) {
    return archivemodeltest::QueryText(c, sql);
}

class DataModuleEdit : public ::testing::Test {
protected:
    void SetUp() override { A.OpenViews(); }
    std::string Db(const std::string& sql) { return Row(M.Connection1, sql); }
    // The vindex order of a view-editor list, as chinfo ids.
    std::vector<std::int64_t> Order(TRowSetEditor& e) {
        std::vector<std::int64_t> out;
        const auto c = static_cast<std::size_t>(e.Set().FieldIndex("chinfo_id"));
        for (std::size_t p = 0; p < e.RowCount(); ++p) out.push_back(e.Set().Value(e.RowAt(p), c).AsLargeInt());
        return out;
    }
    TViewerArchive A;
    Viewer::TDataModule1& M = A.Module;
};

TEST_F(DataModuleEdit, NewViewGetsItsIdAndDefaults) {
    M.dsView.Insert();
    M.dsView.FieldByName("name").SetTextValue("Новый");
    M.dsView.Post();
    EXPECT_EQ(M.dsView.LastKey(), 3);
    EXPECT_EQ(M.qView.FieldByName("id").AsLargeInt(), 3);  // current after the post
    EXPECT_EQ(Db("SELECT name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt FROM history "
                  "WHERE id=3"),
              "Новый|0|0|0|%i %t %d\r\n%e|%r / %c %n, %u %k|%r / %c %n %k\n");
}

TEST_F(DataModuleEdit, EveryUpdateStatementRoundTrips) {
    // view
    M.dsView.Edit();
    M.dsView.FieldByName("name").SetTextValue("Изменён");
    M.dsView.FieldByName("trendmode").SetIntValue(2);
    M.dsView.Post();
    EXPECT_EQ(Db("SELECT name, trendmode, tagfmt FROM history WHERE id=1"), "Изменён|2|a\n");
    EXPECT_EQ(M.qView.FieldByName("name").AsString(), "Изменён");

    // analog channel: every column of its update
    ASSERT_TRUE(M.dsAnCh.Locate({{"chinfo_id", std::int64_t{2}}}));
    M.dsAnCh.Edit();
    M.dsAnCh.FieldByName("units").SetTextValue("кПа");
    M.dsAnCh.FieldByName("gridmode").SetIntValue(2);
    M.dsAnCh.FieldByName("gridparam").SetFloatValue(0.25);
    M.dsAnCh.FieldByName("uoff").SetFloatValue(1.5);
    M.dsAnCh.Post();
    EXPECT_EQ(Db("SELECT units, gridmode, gridparam, uoff, lowvalue FROM history_ch WHERE chinfo_id=2"),
              "кПа|2|0.25|1.5|-5.5\n");
    EXPECT_EQ(M.QueryAnCh.FieldByName("units").AsString(), "кПа");

    // discrete and totaliser channels
    for (TRowSetEditor* e : {&M.dsDnCh, &M.dsTTLCh}) {
        SCOPED_TRACE(e->Set().Name());
        e->Edit();
        e->FieldByName("description").SetTextValue(e->Set().Name());
        e->Post();
        const std::string id = e->Set().FieldByName("ID").AsString();
        EXPECT_EQ(Db("SELECT description FROM history_ch WHERE id=" + id), e->Set().Name() + "\n");
    }

    // the event comment is the event log's one writable column
    A.OpenDay(M.qEventLog, 10);
    M.dsEventLog.Edit();
    M.dsEventLog.FieldByName("comment").SetTextValue("проверено");
    M.dsEventLog.FieldByName("value").SetFloatValue(99);  // not written
    M.dsEventLog.Post();
    EXPECT_EQ(Db("SELECT comment, value FROM eventlog WHERE id=1"), "проверено|12.5\n");

    // labels: insert, edit, delete
    A.OpenDay(M.qLabels, 10);
    M.dsLabels.Insert();
    M.dsLabels.FieldByName("device_id").SetIntValue(1);
    M.dsLabels.FieldByName("type").SetIntValue(3);
    M.dsLabels.FieldByName("tagid").SetIntValue(9);
    M.dsLabels.FieldByName("rtime").SetIntValue(At(2024, 3, 10, 6));
    M.dsLabels.FieldByName("username").SetTextValue("u");
    M.dsLabels.Post();
    const std::int64_t label = M.dsLabels.LastKey();
    EXPECT_EQ(M.qLabels.FieldByName("id").AsLargeInt(), label);
    EXPECT_EQ(M.qLabels.RecordCount(), 3u);
    M.dsLabels.Edit();
    M.dsLabels.FieldByName("description").SetTextValue("текст");
    M.dsLabels.Post();
    EXPECT_EQ(Db("SELECT type, tagid, username, description FROM labels WHERE id=" + std::to_string(label)),
              "3|9|u|текст\n");
    M.dsLabels.Delete();
    EXPECT_EQ(Db("SELECT count(*) FROM labels"), "3\n");
    EXPECT_EQ(M.qLabels.RecordCount(), 2u);

    // the channel list writes back to history_ch
    ASSERT_TRUE(M.qChannel.Locate("chinfo_id", 1));
    M.dsChannel.Edit();
    M.dsChannel.FieldByName("color").SetIntValue(0x00FF00);
    M.dsChannel.Post();
    EXPECT_EQ(Db("SELECT color FROM history_ch WHERE chinfo_id=1"), "65280\n");

    // event device moved to the other view leaves this view's list
    M.dsEvent.Edit();
    M.dsEvent.FieldByName("history_id").SetIntValue(2);
    M.dsEvent.Post();
    EXPECT_EQ(Db("SELECT history_id FROM history_event WHERE id=1"), "2\n");
    EXPECT_TRUE(M.QueryEvent.IsEmpty());
}

TEST_F(DataModuleEdit, NewAnalogChannelGetsDefaultsAndTheNextIndex) {
    M.dsAnCh.Insert();
    M.dsAnCh.FieldByName("chinfo_id").SetIntValue(1);
    M.dsAnCh.Post();
    EXPECT_EQ(Db("SELECT history_id, vindex, lowvalue, highvalue, prec, gridmode, loff, uoff, gridparam IS NULL "
                  "FROM history_ch WHERE id=" + std::to_string(M.dsAnCh.LastKey())),
              "1|6|0|100|1|0|0|0|1\n");
    EXPECT_EQ(M.QueryAnCh.FieldByName("ID").AsLargeInt(), M.dsAnCh.LastKey());
    EXPECT_EQ(M.dsAnCh.Position(), 3);  // last by vindex

    // On an empty table the first index is 0.
    ExecOn(A.Path, "DELETE FROM history_ch");
    M.QueryDnCh.Refresh();
    M.dsDnCh.Insert();
    M.dsDnCh.FieldByName("chinfo_id").SetIntValue(3);
    M.dsDnCh.Post();
    EXPECT_EQ(Db("SELECT vindex, lowvalue IS NULL FROM history_ch"), "0|1\n");
}

TEST_F(DataModuleEdit, DeletesRemoveTheCurrentRow) {
    ASSERT_TRUE(M.dsAnCh.Locate({{"chinfo_id", std::int64_t{6}}}));
    M.dsAnCh.Delete();
    EXPECT_EQ(Db("SELECT count(*) FROM history_ch WHERE chinfo_id=6"), "1\n");  // view 2's stays
    EXPECT_EQ(M.QueryAnCh.RecordCount(), 2u);
    EXPECT_EQ(M.dsAnCh.Position(), 1);  // the place it left
    M.dsEvent.Delete();
    EXPECT_EQ(Db("SELECT history_id FROM history_event"), "2\n");
    EXPECT_TRUE(M.QueryEvent.IsEmpty());
    EXPECT_THROW(M.dsEvent.Delete(), Db::EDatabaseError);  // nothing left to delete
    M.qView.Last();
    M.dsView.Delete();
    EXPECT_EQ(Db("SELECT count(*) FROM history"), "1\n");
}

// Every cell of every set, shown and edited, over rows full of NULLs.
TEST_F(DataModuleEdit, NullFieldsNeverRaise) {
    ExecOn(A.Path,
           "INSERT INTO labels (rtime) VALUES (" + std::to_string(At(2024, 3, 10, 3)) + ");"
           "INSERT INTO eventlog (device_id, tstart) VALUES (1, " + std::to_string(At(2024, 3, 10, 4)) + ");"
           "INSERT INTO report (chinfo_id, ntime) VALUES (4, " + std::to_string(MinutesAt(2024, 3, 10, 5)) + ");"
           "INSERT INTO history_ch (history_id, chinfo_id) VALUES (1, 1);");
    A.OpenViews();
    for (RegArchive::TRegDataSet* s : {&M.qEventLog, &M.qLabels, &M.qReportTags, &M.qTapeList, &M.qReportEventLog})
        A.OpenDay(*s, 10);
    for (RegArchive::TRegDataSet* s : {&M.qReport, &M.qReportTTL}) {
        s->ParamByName("ch_type_l").SetInteger(0);
        s->ParamByName("ch_type_h").SetInteger(9);
        A.OpenDay(*s, 10);
    }
    std::size_t nulls = 0;
    for (TRowSetEditor* e : M.Editors()) {
        SCOPED_TRACE(e->Set().Name());
        ASSERT_TRUE(e->Set().Active());
        ASSERT_FALSE(e->Set().IsEmpty());
        for (std::size_t r = 0; r < e->RowCount(); ++r)
            for (std::size_t c = 0; c < e->Set().ColumnNames().size(); ++c) {
                nulls += e->Set().Value(r, c).IsNull();
                EXPECT_NO_THROW(e->CellText(r, c, true));
                EXPECT_NO_THROW(e->CellText(r, c, false));
            }
    }
    EXPECT_GT(nulls, 50u);
    ASSERT_TRUE(M.dsLabels.Locate({{"type", std::monostate{}}}));
    for (const char* f : {"type", "tagid", "devname", "ch_type", "RTimeStr"}) {
        const auto c = static_cast<std::size_t>(M.qLabels.FieldIndex(f));
        const std::string text = M.dsLabels.CellText(static_cast<std::size_t>(M.qLabels.RecNo()), c);
        EXPECT_EQ(text.empty(), std::string(f) != "RTimeStr") << f;
    }
}

TEST_F(DataModuleEdit, ReadOnlySetsAndVanishedRowsRaise) {
    A.OpenDay(M.qReportTags, 10);
    EXPECT_THROW(M.dsReportTags.Edit(), Db::EDatabaseError);
    EXPECT_THROW(M.dsReportTags.Insert(), Db::EDatabaseError);
    EXPECT_THROW(M.dsTapeList.Delete(), Db::EDatabaseError);
    EXPECT_THROW(M.dsView.FieldByName("name"), Db::EDatabaseError);  // not editing

    // A row removed behind the grid's back is reported, not silently kept.
    ExecOn(A.Path, "DELETE FROM history_ch WHERE chinfo_id=2");
    ASSERT_TRUE(M.dsAnCh.Locate({{"chinfo_id", std::int64_t{2}}}));
    M.dsAnCh.Edit();
    M.dsAnCh.FieldByName("prec").SetIntValue(4);
    EXPECT_THROW(M.dsAnCh.Post(), Db::EDatabaseError);
    EXPECT_EQ(M.dsAnCh.State(), Viewer::TEditState::Edit);
    M.dsAnCh.Cancel();
    EXPECT_EQ(M.dsAnCh.State(), Viewer::TEditState::Browse);
}

TEST_F(DataModuleEdit, SwapOrderFieldMovesTheCurrentRow) {
    // vindex order: chinfo 2 (0), 6 (1), 1 (2)
    ASSERT_EQ(Order(M.dsAnCh), (std::vector<std::int64_t>{2, 6, 1}));
    const std::string before = Db("SELECT id, vindex FROM history_ch ORDER BY id");

    M.dsAnCh.GotoPosition(0);
    M.SwapOrderField(M.dsAnCh, "vindex", -1);  // first row up: nothing
    EXPECT_EQ(Db("SELECT id, vindex FROM history_ch ORDER BY id"), before);
    EXPECT_EQ(M.dsAnCh.Position(), 0);

    M.dsAnCh.GotoPosition(2);
    M.SwapOrderField(M.dsAnCh, "vindex", 1);  // last row down: nothing
    EXPECT_EQ(Db("SELECT id, vindex FROM history_ch ORDER BY id"), before);

    M.dsAnCh.GotoPosition(1);
    M.SwapOrderField(M.dsAnCh, "vindex", -1);
    EXPECT_EQ(Order(M.dsAnCh), (std::vector<std::int64_t>{6, 2, 1}));
    EXPECT_EQ(M.QueryAnCh.FieldByName("chinfo_id").AsLargeInt(), 6);
    EXPECT_EQ(M.dsAnCh.Position(), 0);
    M.SwapOrderField(M.dsAnCh, "vindex", 1);
    M.SwapOrderField(M.dsAnCh, "vindex", 1);
    EXPECT_EQ(Order(M.dsAnCh), (std::vector<std::int64_t>{2, 1, 6}));
    EXPECT_EQ(M.dsAnCh.Position(), 2);
    EXPECT_EQ(Db("SELECT chinfo_id, vindex FROM history_ch WHERE history_id=1 AND chinfo_id IN (1,2,6) "
                 "ORDER BY vindex"),
              "2|0\n1|1\n6|2\n");
}

TEST_F(DataModuleEdit, FailingSecondPostOfASwapIsRolledBackByTheCaller) {
    // The moved row (chinfo 6) may not take vindex 0.
    ExecOn(A.Path,
           "CREATE TRIGGER refuse BEFORE UPDATE ON history_ch WHEN NEW.chinfo_id=6 AND NEW.vindex=0 "
           "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const std::string before = Db("SELECT id, vindex FROM history_ch ORDER BY id");
    ASSERT_TRUE(M.dsAnCh.Locate({{"chinfo_id", std::int64_t{6}}}));
    M.Connection1.StartTransaction();
    EXPECT_THROW(M.SwapOrderField(M.dsAnCh, "vindex", -1), Db::EDatabaseError);
    EXPECT_EQ(M.dsAnCh.State(), Viewer::TEditState::Browse);
    // The neighbour's half of the exchange is written inside the transaction.
    EXPECT_EQ(Db("SELECT vindex FROM history_ch WHERE chinfo_id=2 AND history_id=1"), "1\n");
    M.Connection1.Rollback();
    EXPECT_EQ(Db("SELECT id, vindex FROM history_ch ORDER BY id"), before);
}

TEST_F(DataModuleEdit, QuickViewChangesRequeryEachDelayedDetailOnce) {
    std::map<std::string, int> opens;
    for (RegArchive::TRegDataSet* s : {&M.qEventLog, &M.qReport, &M.qReportEventLog, &M.qReportTTL, &M.QueryAnCh}) {
        auto previous = s->OnDataChange;
        s->OnDataChange = [&opens, previous](RegArchive::TRegDataSet& set) {
            if (previous) previous(set);
            if (set.Active()) ++opens[set.Name()];
        };
    }
    for (RegArchive::TRegDataSet* s : {&M.qEventLog, &M.qReportEventLog}) A.OpenDay(*s, 10);
    for (RegArchive::TRegDataSet* s : {&M.qReport, &M.qReportTTL}) {
        s->ParamByName("ch_type_l").SetInteger(4);
        s->ParamByName("ch_type_h").SetInteger(5);
        A.OpenDay(*s, 10);
    }
    opens.clear();
    for (int i = 0; i < 10; ++i) {
        if (i % 2) M.qView.Prior(); else M.qView.Next();
        A.Clock.Now += std::chrono::milliseconds(19);
        EXPECT_FALSE(M.PollDetails());
    }
    // The view editor's lists follow at once.
    EXPECT_EQ(opens["QueryAnCh"], 10);
    EXPECT_EQ(opens["qEventLog"], 0);
    A.Clock.Now += std::chrono::milliseconds(180);  // 199 ms after the last move
    EXPECT_FALSE(M.PollDetails());
    A.Clock.Now += std::chrono::milliseconds(1);
    EXPECT_TRUE(M.PollDetails());
    EXPECT_FALSE(M.PollDetails());
    for (const char* name : {"qEventLog", "qReport", "qReportEventLog", "qReportTTL"}) EXPECT_EQ(opens[name], 1) << name;
    // Ten moves ended on view 1 again.
    EXPECT_EQ(M.qEventLog.RecordCount(), 2u);
}

}  // namespace
