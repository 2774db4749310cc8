#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "ViewerArchiveFixture.h"
#include "support/DstOffset.h"

namespace {

using namespace viewertest;
using Viewer::TRowSetEditor;

class RowSetEdit : public ::testing::Test {
protected:
    void SetUp() override { A.OpenViews(); }
    std::string Db(const std::string& sql) { return archivemodeltest::QueryText(M.Connection1, sql); }
    // One text field of every row, in the editor's order.
    std::vector<std::string> Ordered(TRowSetEditor& e, const char* field) {
        std::vector<std::string> out;
        const auto c = static_cast<std::size_t>(e.Set().FieldIndex(field));
        for (std::size_t p = 0; p < e.RowCount(); ++p) out.push_back(e.Set().Value(e.RowAt(p), c).AsString());
        return out;
    }
    void AddLabels(int count, std::int64_t rtime) {
        for (int i = 0; i < count; ++i) {
            M.dsLabels.Insert();
            M.dsLabels.FieldByName("type").SetIntValue(1);
            M.dsLabels.FieldByName("rtime").SetIntValue(rtime);
            M.dsLabels.FieldByName("description").SetTextValue(i == 99 ? "bad" : "n" + std::to_string(i));
            M.dsLabels.Post();
        }
    }
    TViewerArchive A;
    Viewer::TDataModule1& M = A.Module;
};

TEST_F(RowSetEdit, CachedUpdatesAreWrittenInBatchesOf64) {
    A.OpenDay(M.qLabels, 12);
    M.dsLabels.CachedUpdates = true;
    std::vector<std::size_t> batches;
    M.dsLabels.AfterApplyBatch = [&](std::size_t n) { batches.push_back(n); };
    AddLabels(130, At(2024, 3, 12, 1));
    EXPECT_EQ(M.dsLabels.UpdatesPending(), 130u);
    EXPECT_EQ(Db("SELECT count(*) FROM labels"), "3\n");  // nothing written yet
    M.Connection1.StartTransaction();
    M.dsLabels.ApplyUpdates();
    M.Connection1.Commit();
    EXPECT_EQ(batches, (std::vector<std::size_t>{64, 64, 2}));
    EXPECT_EQ(M.dsLabels.UpdatesPending(), 0u);
    EXPECT_EQ(Db("SELECT count(*), min(description), max(description) FROM labels WHERE description LIKE 'n%'"),
              "129|n0|n98\n");
    M.qLabels.Refresh();
    EXPECT_EQ(M.qLabels.RecordCount(), 130u);

    // Cached edits and deletes keep their old keys.
    ASSERT_TRUE(M.dsLabels.Locate({{"description", std::string("n5")}}));
    const std::string id = M.qLabels.FieldByName("id").AsString();
    M.dsLabels.Edit();
    M.dsLabels.FieldByName("username").SetTextValue("edited");
    M.dsLabels.Post();
    M.qLabels.Next();
    M.dsLabels.Delete();
    EXPECT_EQ(M.dsLabels.UpdatesPending(), 2u);
    M.dsLabels.ApplyUpdates();
    EXPECT_EQ(Db("SELECT username FROM labels WHERE id=" + id), "edited\n");
    EXPECT_EQ(Db("SELECT count(*) FROM labels"), "132\n");
}

TEST_F(RowSetEdit, AFailingCachedRowLeavesNoneAfterTheCallersRollback) {
    ExecOn(A.Path, "CREATE TRIGGER refuse BEFORE INSERT ON labels WHEN NEW.description='bad' "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    A.OpenDay(M.qLabels, 12);
    M.dsLabels.CachedUpdates = true;
    std::vector<std::size_t> batches;
    M.dsLabels.AfterApplyBatch = [&](std::size_t n) { batches.push_back(n); };
    AddLabels(130, At(2024, 3, 12, 1));
    M.Connection1.StartTransaction();
    EXPECT_THROW(M.dsLabels.ApplyUpdates(), Db::EDatabaseError);
    EXPECT_EQ(batches, std::vector<std::size_t>{64});  // the second batch failed at its 36th row
    EXPECT_EQ(M.dsLabels.UpdatesPending(), 66u);
    M.Connection1.Rollback();
    M.dsLabels.CancelUpdates();
    EXPECT_EQ(M.dsLabels.UpdatesPending(), 0u);
    EXPECT_EQ(Db("SELECT count(*) FROM labels"), "3\n");
}

TEST_F(RowSetEdit, IndexTextOrdersOnTheClient) {
    testsupport::DstOffset off(0);
    ExecOn(A.Path, "INSERT INTO history_event (history_id, vindex, device_id) VALUES (1, 1, 2);"
                   "INSERT INTO eventlog (device_id, event_id, type, tstart) VALUES (2, 5, 0, " +
                       std::to_string(At(2024, 3, 10, 23, 59)) + ");");
    A.OpenDay(M.qEventLog, 10);
    ASSERT_EQ(M.qEventLog.RecordCount(), 4u);
    // Stored values order: the unnamed recorder's "" comes first.
    M.dsEventLog.SetIndexFieldNames("StartTimeStr DESC;devname ASC;");
    EXPECT_EQ(Ordered(M.dsEventLog, "event_id"), (std::vector<std::string>{"5", "2", "4", "1"}));
    M.dsEventLog.SetIndexFieldNames("StartTimeStr DESC;devname DESC");
    EXPECT_EQ(Ordered(M.dsEventLog, "event_id"), (std::vector<std::string>{"2", "5", "4", "1"}));
    // NULLs first, then numbers.
    M.dsEventLog.SetIndexFieldNames(" tstop ; event_id desc ");
    EXPECT_EQ(Ordered(M.dsEventLog, "event_id"), (std::vector<std::string>{"5", "4", "2", "1"}));
    // The order outlives a re-read, and moves walk it.
    M.qEventLog.Refresh();
    EXPECT_EQ(Ordered(M.dsEventLog, "event_id"), (std::vector<std::string>{"5", "4", "2", "1"}));
    M.dsEventLog.GotoPosition(0);
    EXPECT_TRUE(M.dsEventLog.MoveBy(1));
    EXPECT_EQ(M.qEventLog.FieldByName("event_id").AsString(), "4");
    EXPECT_FALSE(M.dsEventLog.MoveBy(-2));
    EXPECT_EQ(M.qEventLog.FieldByName("event_id").AsString(), "4");

    EXPECT_THROW(M.dsEventLog.SetIndexFieldNames("nosuch"), Db::EDatabaseError);
    EXPECT_THROW(M.dsEventLog.SetIndexFieldNames("tstart sideways"), Db::EDatabaseError);
    M.dsEventLog.SetIndexFieldNames("");
    EXPECT_EQ(Ordered(M.dsEventLog, "event_id"), (std::vector<std::string>{"1", "4", "2", "5"}));
}

// Many rows of whole-number keys with ties and NULLs, in both directions:
// the order is the stable one of the rule NULL first, then by value, and a
// text key among them still orders as before.
TEST_F(RowSetEdit, WholeNumberKeysOrderStablyWithNullsFirst) {
    testsupport::DstOffset off(0);
    std::string sql = "INSERT INTO history_event (history_id, vindex, device_id) VALUES (1, 1, 2);";
    for (int i = 0; i < 300; ++i) {
        const std::string stop = i % 7 == 0 ? "NULL" : std::to_string(At(2024, 3, 10, 12, (i * 37) % 5));
        sql += "INSERT INTO eventlog (device_id, event_id, type, tstart, tstop) VALUES (2, " + std::to_string(100 + i) +
               ", " + std::to_string((i * 13) % 4 - 1) + ", " + std::to_string(At(2024, 3, 10, 11, 0)) + ", " + stop + ");";
    }
    ExecOn(A.Path, sql);
    A.OpenDay(M.qEventLog, 10);
    const auto& set = M.dsEventLog.Set();
    const auto type = static_cast<std::size_t>(set.FieldIndex("type"));
    const auto stop = static_cast<std::size_t>(set.FieldIndex("tstop"));
    ASSERT_GT(set.RecordCount(), 300u);
    for (const bool typeDescending : {true, false}) {
        SCOPED_TRACE(typeDescending ? "type DESC" : "type ASC");
        M.dsEventLog.SetIndexFieldNames(std::string("type ") + (typeDescending ? "DESC" : "ASC") + "; tstop");
        std::vector<std::size_t> expected(set.RecordCount());
        for (std::size_t r = 0; r < expected.size(); ++r) expected[r] = r;
        auto key = [&](std::size_t r, std::size_t c) {
            const Db::TValue& f = set.Value(r, c);
            return std::pair<bool, std::int64_t>(!f.IsNull(), f.IsNull() ? 0 : f.AsLargeInt());
        };
        std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
            if (key(a, type) != key(b, type)) return typeDescending ? key(b, type) < key(a, type) : key(a, type) < key(b, type);
            return key(a, stop) < key(b, stop);
        });
        std::vector<std::size_t> order;
        for (std::size_t p = 0; p < M.dsEventLog.RowCount(); ++p) order.push_back(M.dsEventLog.RowAt(p));
        EXPECT_EQ(order, expected);
    }
    // A text key takes the general comparison, NULLs still first.
    M.dsEventLog.SetIndexFieldNames("devname; tstop DESC");
    const auto dev = static_cast<std::size_t>(set.FieldIndex("devname"));
    for (std::size_t p = 1; p < M.dsEventLog.RowCount(); ++p) {
        const Db::TValue& a = set.Value(M.dsEventLog.RowAt(p - 1), dev);
        const Db::TValue& b = set.Value(M.dsEventLog.RowAt(p), dev);
        EXPECT_TRUE(a.IsNull() || (!b.IsNull() && a.AsString() <= b.AsString())) << p;
    }
}

TEST_F(RowSetEdit, LocateMatchesEveryFieldExactly) {
    A.OpenDay(M.qLabels, 10);
    A.OpenDay(M.qEventLog, 10);
    const struct {
        std::vector<Viewer::TLocateField> Fields;
        bool Found;
        std::int64_t Id;
    } cases[] = {
        {{{"type", std::int64_t{7}}, {"tagid", std::int64_t{4}}}, true, 2},
        {{{"type", std::int64_t{7}}, {"tagid", std::int64_t{0}}}, false, 0},
        {{{"chinfo_id", std::monostate{}}}, true, 2},          // NULL matches NULL only
        {{{"username", std::string("op")}}, true, 1},
        {{{"username", std::string("OP")}}, false, 0},         // texts compare exactly
        {{{"tagid", std::string("0")}}, false, 0},             // a text never equals a number
        {{{"rtime", static_cast<double>(At(2024, 3, 10))}}, true, 1},
    };
    for (const auto& c : cases) {
        M.qLabels.Last();
        EXPECT_EQ(M.dsLabels.Locate(c.Fields), c.Found);
        EXPECT_EQ(M.qLabels.FieldByName("id").AsLargeInt(), c.Found ? c.Id : 2);  // not found: not moved
    }
    EXPECT_THROW(M.dsLabels.Locate({{"nosuch", std::int64_t{1}}}), Db::EDatabaseError);
    EXPECT_TRUE(M.dsEventLog.Locate({{"value", 12.5}, {"prec", std::int64_t{1}}}));
}

TEST_F(RowSetEdit, RowIdsAreSixtyFourBits) {
    const std::int64_t big = std::int64_t{1} << 33;
    ExecOn(A.Path, "INSERT INTO history (id, name) VALUES (" + std::to_string(big) + ", 'big');"
                   "INSERT INTO history_ch (id, history_id, vindex, chinfo_id) VALUES (" + std::to_string(big + 10) +
                       ", " + std::to_string(big) + ", 0, 1);"
                   "INSERT INTO labels (id, type, rtime) VALUES (" + std::to_string(big) + ", 1, " +
                       std::to_string(At(2024, 3, 12)) + ");");
    A.OpenViews();
    ASSERT_TRUE(M.dsView.Locate({{"id", big}}));
    ASSERT_EQ(M.QueryAnCh.RecordCount(), 1u);
    M.dsAnCh.Insert();
    EXPECT_EQ(M.dsAnCh.FieldByName("history_id").AsLargeInt(), big);
    M.dsAnCh.FieldByName("chinfo_id").SetIntValue(2);
    M.dsAnCh.Post();
    EXPECT_EQ(M.dsAnCh.LastKey(), big + 11);
    EXPECT_EQ(M.QueryAnCh.FieldByName("ID").AsLargeInt(), big + 11);
    M.dsAnCh.Edit();
    M.dsAnCh.FieldByName("prec").SetIntValue(5);
    M.dsAnCh.Post();
    EXPECT_EQ(Db("SELECT prec FROM history_ch WHERE id=" + std::to_string(big + 11)), "5\n");

    A.OpenDay(M.qLabels, 12);
    M.dsLabels.Insert();
    M.dsLabels.FieldByName("rtime").SetIntValue(At(2024, 3, 12, 1));
    M.dsLabels.Post();
    EXPECT_EQ(M.dsLabels.LastKey(), big + 1);
    M.dsLabels.Delete();
    EXPECT_EQ(Db("SELECT count(*) FROM labels WHERE id=" + std::to_string(big + 1)), "0\n");
    EXPECT_EQ(M.qLabels.FieldByName("id").AsLargeInt(), big);
}

// A posted edit reads that row alone: its texts and calculated column are
// new, the order places it anew, and a row written meanwhile by someone
// else shows only once the whole set is read again.
TEST_F(RowSetEdit, APostedEditIsReadAgainAlone) {
    A.OpenDay(M.qLabels, 12);
    AddLabels(4, At(2024, 3, 12, 1));
    M.dsLabels.SetIndexFieldNames("description DESC;");
    const std::size_t rows = M.qLabels.RecordCount();
    ExecOn(A.Path, "INSERT INTO labels (type, rtime, description) VALUES (1, " + std::to_string(At(2024, 3, 12, 2)) +
                       ", 'zz')");
    ASSERT_TRUE(M.dsLabels.Locate({{"description", std::string("n1")}}));
    const std::string before = M.qLabels.FieldByName("RTimeStr").AsString();
    M.dsLabels.Edit();
    M.dsLabels.FieldByName("description").SetTextValue("n9");
    M.dsLabels.FieldByName("rtime").SetIntValue(At(2024, 3, 12, 5));
    M.dsLabels.Post();

    EXPECT_EQ(Db("SELECT count(*) FROM labels WHERE description='n9'"), "1\n");
    EXPECT_EQ(M.qLabels.RecordCount(), rows);
    EXPECT_EQ(M.qLabels.FieldByName("description").AsString(), "n9");
    const std::string after = M.qLabels.FieldByName("RTimeStr").AsString();
    EXPECT_NE(after, before);
    std::vector<std::string> order = Ordered(M.dsLabels, "description");
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 4),
              (std::vector<std::string>{"n9", "n3", "n2", "n0"}));
    EXPECT_EQ(M.dsLabels.Position(), 0);

    // The whole set read again agrees, and now has the other row too.
    M.qLabels.Refresh();
    EXPECT_EQ(M.qLabels.RecordCount(), rows + 1);
    ASSERT_TRUE(M.dsLabels.Locate({{"description", std::string("n9")}}));
    EXPECT_EQ(M.qLabels.FieldByName("RTimeStr").AsString(), after);
    order = Ordered(M.dsLabels, "description");
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 5),
              (std::vector<std::string>{"zz", "n9", "n3", "n2", "n0"}));
}

// An edit that takes the row out of the set (here to another day) has the
// whole set read again.
TEST_F(RowSetEdit, AnEditThatLeavesTheSetReadsItWhole) {
    A.OpenDay(M.qLabels, 12);
    AddLabels(3, At(2024, 3, 12, 1));
    const std::size_t rows = M.qLabels.RecordCount();
    ExecOn(A.Path, "INSERT INTO labels (type, rtime, description) VALUES (1, " + std::to_string(At(2024, 3, 12, 2)) +
                       ", 'zz')");
    ASSERT_TRUE(M.dsLabels.Locate({{"description", std::string("n1")}}));
    M.dsLabels.Edit();
    M.dsLabels.FieldByName("rtime").SetIntValue(At(2024, 3, 14, 1));
    M.dsLabels.Post();
    EXPECT_EQ(M.qLabels.RecordCount(), rows);  // one gone, the other come
    EXPECT_FALSE(M.dsLabels.Locate({{"description", std::string("n1")}}));
    EXPECT_TRUE(M.dsLabels.Locate({{"description", std::string("zz")}}));
}

// With the archive model bound, its view reload waits for the view to
// stop moving, and the channel flags come from its settings database.
TEST(DataModuleArchive, ViewReloadRunsOnceAfterQuickMoves) {
    archivemodeltest::TTempDataHome home;
    archivemodeltest::TScriptedPrompt prompt;
    testsupport::TempDir dir;
    MakeViewerArchive(dir.File("a.vtq"));
    TManualClock clock;
    Viewer::TDataModule1 module(clock.Clock());
    RegArchive::TRegArchive archive;
    int changed = 0;
    module.BindArchive(archive, [&](RegArchive::TRegArchive&) { ++changed; });
    module.Connection1.SetDatabase(dir.File("a.vtq"));
    ASSERT_TRUE(archive.Open(false));
    ASSERT_TRUE(module.qView.Active());
    clock.Now += std::chrono::milliseconds(200);
    module.PollDetails();
    changed = 0;
    ASSERT_TRUE(archive.SetPeriod(MbTimeStampToDateTime(TMbTimeStamp{0, 0, 0, 0, 10, 3, 2024}),
                                  MbTimeStampToDateTime(TMbTimeStamp{0, 0, 0, 0, 11, 3, 2024})));
    ASSERT_TRUE(module.qEventLog.Active());
    EXPECT_EQ(module.qEventLog.RecordCount(), 2u);

    for (int i = 0; i < 10; ++i) {
        if (i % 2) module.qView.Prior(); else module.qView.Next();
        clock.Now += std::chrono::milliseconds(10);
    }
    module.qView.Next();  // ends on view 2
    EXPECT_FALSE(module.PollDetails());
    EXPECT_EQ(changed, 0);
    clock.Now += std::chrono::milliseconds(200);
    EXPECT_TRUE(module.PollDetails());
    EXPECT_EQ(changed, 1);
    // The archive model re-read the event log for view 2's recorder.
    ASSERT_EQ(module.qEventLog.RecordCount(), 1u);
    EXPECT_EQ(module.qEventLog.FieldByName("event_id").AsLargeInt(), 4);

    module.qView.First();
    clock.Now += std::chrono::milliseconds(200);
    module.PollDetails();
    ASSERT_TRUE(module.qChannel.Locate("chinfo_id", 1));
    EXPECT_TRUE(module.qChannel.FieldByName("DisplayOnTrend1").AsBoolean());
    archive.ToggleTrendFlag(module.qChannel.FieldByName("ID").AsLargeInt());
    module.qChannel.Refresh();
    ASSERT_TRUE(module.qChannel.Locate("chinfo_id", 1));
    EXPECT_FALSE(module.qChannel.FieldByName("DisplayOnTrend1").AsBoolean());
    EXPECT_TRUE(module.qChannel.FieldByName("DisplayInGrid1").AsBoolean());
    ASSERT_TRUE(module.qChannel.Locate("chinfo_id", 5));
    EXPECT_FALSE(module.qChannel.FieldByName("DisplayInGrid1").AsBoolean());
}

TEST(DataModuleArchive, WorkerConnectionTakesTheSettings) {
    Viewer::TDataModule1 module;
    module.Connection1.SetProviderName("SQLite");
    module.Connection1.SetDatabase("/x/a.vtq");
    module.Connection1.SpecificOptions().SetValue("ForceCreateDatabase", "True");
    Db::TConnection worker;
    Viewer::CopyConnectionSettings(module.Connection1, worker);
    EXPECT_EQ(worker.ProviderName(), "SQLite");
    EXPECT_EQ(worker.Database(), "/x/a.vtq");
    EXPECT_EQ(worker.SpecificOptions().Values("forcecreatedatabase"), "True");
    EXPECT_FALSE(worker.Connected());
}

}  // namespace
