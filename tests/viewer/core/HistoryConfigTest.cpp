/*
 * Drives the editing of a view's channel and recorder lists, with scripted answers in place of the
 * pickers, display dialogs and message boxes, and checks the stored rows by SQL. SetUp opens the
 * views and starts an edit of the current one; a test then sets the answers in W and Prompt and
 * calls H. H asks W for channels, devices or display settings and writes the changes to the
 * database, while W records what it was asked. The row a list stands on matters throughout,
 * because additions copy it, edits start from it and the delete question names it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ViewerArchiveFixture.h"
#include "archive/Database.h"
#include "viewer/core/Datamodulesql.h"
#include "viewer/core/Historyconfig.h"

namespace {

using namespace viewertest;
using Viewer::NoColor;
using Viewer::TGridSelection;
using Viewer::THistoryConfig;
using Viewer::TRowSetEditor;
using Viewer::TViewList;

// The pickers and display dialogs, answered from the test.
struct TScriptedWindows final : Viewer::THistoryConfigWindows {
    // channel select
    bool SelectOk = true;
    std::vector<std::int64_t> Channels;
    bool Same = false;
    std::vector<std::pair<int, int>> Ranges;
    // display dialogs: called with the dialog's turn (0, 1, ...); OK by default
    std::function<bool(int turn, TRowSetEditor&, std::uint32_t&)> Dialog;
    int Dialogs = 0;
    std::vector<std::uint32_t> ColoursShown;
    // device select
    bool DevicesOk = true;
    std::vector<std::int64_t> Devices;
    bool LastSeveral = false;
    std::int64_t LastPreselect = 0;
    int Cleared = 0;

    // Fills both outputs even when the answer is a refusal, so a caller that ignored the result
    // would add channels the user did not confirm.
    bool SelectChannels(int lo, int hi, std::vector<std::int64_t>& channels, bool& same) override {
        Ranges.emplace_back(lo, hi);
        channels = Channels;
        same = Same;
        return SelectOk;
    }
    // The colour is noted as it arrives, before Dialog may change it. With no Dialog set the
    // answer is OK and the fields stay as they were.
    bool EditChannel(TViewList, TRowSetEditor& e, std::uint32_t& colour) override {
        ColoursShown.push_back(colour);
        const int turn = Dialogs++;
        return Dialog ? Dialog(turn, e, colour) : true;
    }
    bool SelectDevices(bool several, std::int64_t preselect, std::vector<std::int64_t>& devices) override {
        LastSeveral = several;
        LastPreselect = preselect;
        devices = Devices;
        return DevicesOk;
    }
    void ClearSelection(TViewList) override { ++Cleared; }
};

class HistoryConfig : public ::testing::Test {
protected:
    void SetUp() override {
        A.OpenViews();
        M.dsView.Edit();
    }
    // Shares its name with the namespace. In front of :: the compiler passes over functions, so
    // Db::TValue below still finds the namespace.
    std::string Db(const std::string& sql) { return archivemodeltest::QueryText(M.Connection1, sql); }
    // The view's rows of a list in the grid's order: "chinfo_id:field,field;..."
    std::string Rows(TViewList list, const std::vector<std::string>& fields) {
        TRowSetEditor& e = H.Editor(list);
        std::string out;
        for (std::size_t p = 0; p < e.RowCount(); ++p) {
            // Grid position and record number can differ; RowAt translates, so the string shows
            // the order the user sees.
            const std::size_t r = e.RowAt(p);
            const RegArchive::TRegDataSet& s = e.Set();
            const bool event = list == TViewList::EventLog;
            out += s.Value(r, static_cast<std::size_t>(s.FieldIndex(event ? "device_id" : "chinfo_id"))).AsString() + ":";
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const Db::TValue& f = s.Value(r, static_cast<std::size_t>(s.FieldIndex(fields[i])));
                out += (i ? "," : "") + (f.IsNull() ? std::string("-") : f.AsString());
            }
            out += ";";
        }
        return out;
    }
    // Takes the channels away before view 2 becomes current, so its lists are read empty. The
    // Cancel ends the edit that SetUp began on the first view, since the cursor has to move.
    void ViewTwoWithoutChannels() {
        ExecOn(A.Path, "DELETE FROM history_ch WHERE history_id=2");
        M.dsView.Cancel();
        ASSERT_TRUE(M.qView.Locate("id", 2));
        M.dsView.Edit();
    }
    // Leaves the cursor on the row it finds. Tests that need another current row have to Locate it
    // again after their last Key.
    std::int64_t Key(TViewList list, std::int64_t chinfo) {
        TRowSetEditor& e = H.Editor(list);
        EXPECT_TRUE(e.Locate({{"chinfo_id", chinfo}}));
        return e.Set().FieldByName("ID").AsLargeInt();
    }

    TViewerArchive A;
    Viewer::TDataModule1& M = A.Module;
    archivemodeltest::TScriptedPrompt Prompt;
    TScriptedWindows W;
    // Works with M and W throughout, so it is declared after them and destroyed first.
    THistoryConfig H{M, W};
};

TGridSelection Marked(std::vector<std::int64_t> keys) {
    TGridSelection s;
    s.Marked = std::move(keys);
    return s;
}

const std::vector<std::string> AnalogFields = {"lowvalue", "highvalue", "prec", "units", "description", "color"};

TEST_F(HistoryConfig, AddingToAnEmptyListStartsFromTheDefaults) {
    ViewTwoWithoutChannels();
    W.Channels = {1};
    W.Dialog = [](int, TRowSetEditor&, std::uint32_t& colour) {
        colour = 0x00FF00;
        return true;
    };
    H.Add(TViewList::Analog);
    EXPECT_EQ(W.Ranges, (std::vector<std::pair<int, int>>{{0, 1}}));
    EXPECT_EQ(W.ColoursShown, std::vector<std::uint32_t>{NoColor});
    EXPECT_EQ(W.Cleared, 1);
    // An empty list has no row to copy, so the defaults are used: limits 0 and 100, one decimal
    // and no grid parameter. The colour is the dialog's 0x00FF00, stored as 65280.
    EXPECT_EQ(Db("SELECT history_id, chinfo_id, lowvalue, highvalue, prec, gridmode, loff, uoff, gridparam, color "
                 "FROM history_ch WHERE history_id=2"),
              "2|1|0|100|1|0|0|0|NULL|65280\n");
    EXPECT_EQ(Rows(TViewList::Analog, {"prec"}), "1:1;");
    EXPECT_TRUE(Prompt.Shown.empty());
}

TEST_F(HistoryConfig, AddingToAListCopiesTheCurrentRowAndAcceptsADuplicate) {
    ASSERT_TRUE(M.dsAnCh.Locate({{"chinfo_id", std::int64_t{2}}}));
    ExecOn(A.Path, "UPDATE history_ch SET description='давление', gridmode=1, gridparam=2.5 WHERE chinfo_id=2");
    M.QueryAnCh.Refresh();
    ASSERT_TRUE(M.dsAnCh.Locate({{"chinfo_id", std::int64_t{2}}}));
    W.Channels = {2};  // already in the list
    std::uint32_t shown = 0;
    W.Dialog = [&](int, TRowSetEditor& e, std::uint32_t& colour) {
        shown = colour;
        EXPECT_EQ(e.FieldByName("units").AsString(), "bar");
        return true;
    };
    H.Add(TViewList::Analog);
    EXPECT_EQ(shown, NoColor);  // the copied row had none
    // The copy takes over these settings but not the place: the largest vindex in the table is 5,
    // so the new row gets 6 and comes last in the grid.
    EXPECT_EQ(Db("SELECT lowvalue, highvalue, prec, units, description, gridmode, gridparam, vindex FROM history_ch "
                 "WHERE chinfo_id=2 ORDER BY ID"),
              "-5.5|12.25|2|bar|давление|1|2.5|0\n-5.5|12.25|2|bar|давление|1|2.5|6\n");
    EXPECT_EQ(Rows(TViewList::Analog, {"prec"}), "2:2;6:3;1:1;2:2;");
}

TEST_F(HistoryConfig, SameParametersShowOneDialogForAllChannels) {
    W.Channels = {1, 2, 6};
    W.Same = true;
    W.Dialog = [](int, TRowSetEditor& e, std::uint32_t& colour) {
        e.FieldByName("units").SetTextValue("К");
        e.FieldByName("lowvalue").SetFloatValue(-1);
        colour = 0x123456;
        return true;
    };
    H.Add(TViewList::Analog);
    EXPECT_EQ(W.Dialogs, 1);
    // The fixture's order numbers end at 5, so vindex>5 picks the rows just added. The colour
    // 0x123456 is 1193046 in decimal.
    EXPECT_EQ(Db("SELECT chinfo_id, lowvalue, units, color FROM history_ch WHERE history_id=1 AND vindex>5 "
                 "ORDER BY vindex"),
              "1|-1|К|1193046\n2|-1|К|1193046\n6|-1|К|1193046\n");
}

TEST_F(HistoryConfig, OneDialogPerChannelEachStartingFromTheLast) {
    struct TCase {
        int CancelTurn;  // -1: none cancelled
        std::string Stored;
    };
    for (const TCase& c : {TCase{-1, "1|А\n2|А+\n6|А++\n"}, TCase{1, "1|А\n"}, TCase{0, ""}}) {
        SCOPED_TRACE(c.CancelTurn);
        // Removes what the previous case added and reads the list again, so that each case starts
        // from the fixture's own rows.
        ExecOn(A.Path, "DELETE FROM history_ch WHERE vindex>5");
        M.QueryAnCh.Refresh();
        W.Channels = {1, 2, 6};
        W.Dialogs = 0;
        W.Dialog = [&](int turn, TRowSetEditor& e, std::uint32_t& colour) {
            if (turn == c.CancelTurn) return false;
            // The first dialog opens with units copied from the current row, so it sets them
            // outright; the later ones append to what the last channel left: А, А+, А++.
            const std::string units = turn == 0 ? "А" : e.FieldByName("units").AsString() + "+";
            e.FieldByName("units").SetTextValue(units);
            colour = 1;
            return true;
        };
        H.Add(TViewList::Analog);
        // A cancel ends the series. Refused at turn 1, two dialogs were shown, the first channel
        // is stored and the third is not asked about.
        EXPECT_EQ(W.Dialogs, c.CancelTurn < 0 ? 3 : c.CancelTurn + 1);
        EXPECT_EQ(Db("SELECT chinfo_id, units FROM history_ch WHERE vindex>5 ORDER BY vindex"), c.Stored);
        EXPECT_EQ(M.dsAnCh.State(), Viewer::TEditState::Browse);
    }
}

TEST_F(HistoryConfig, CancelledPickAddsNothing) {
    const std::string before = Db("SELECT * FROM history_ch");
    W.SelectOk = false;
    W.Channels = {1};
    H.Add(TViewList::Analog);
    EXPECT_EQ(W.Dialogs, 0);
    EXPECT_EQ(Db("SELECT * FROM history_ch"), before);
    EXPECT_EQ(M.dsAnCh.State(), Viewer::TEditState::Browse);
}

TEST_F(HistoryConfig, DiscreteAndTotaliserListsCarryTheirOwnFields) {
    // The low limits and the totaliser's colour are set although they must not be copied. The
    // discrete list carries description and colour over, the totaliser list prec, units and
    // description; lowvalue is NULL in both new rows.
    ExecOn(A.Path, "UPDATE history_ch SET description='дв', color=77, lowvalue=3 WHERE chinfo_id=3;"
                   "UPDATE history_ch SET description='см', units='т', color=88, lowvalue=4 WHERE chinfo_id=5");
    M.QueryDnCh.Refresh();
    M.QueryTTLCh.Refresh();
    ASSERT_TRUE(M.dsTTLCh.Locate({{"chinfo_id", std::int64_t{5}}}));
    struct TCase {
        TViewList List;
        std::int64_t Channel;
        std::pair<int, int> Range;
        std::uint32_t ColourShown;
        std::string Stored;  // lowvalue, prec, units, description, color
    };
    for (const TCase& c : {TCase{TViewList::Discrete, 3, {2, 3}, 77, "NULL|NULL|NULL|дв|77\n"},
                           TCase{TViewList::Totaliser, 4, {4, 5}, NoColor, "NULL|9|т|см|NULL\n"}}) {
        W.Ranges.clear();
        W.ColoursShown.clear();
        W.Channels = {c.Channel};
        H.Add(c.List);
        EXPECT_EQ(W.Ranges.front(), c.Range);
        EXPECT_EQ(W.ColoursShown.front(), c.ColourShown);
        EXPECT_EQ(Db("SELECT lowvalue, prec, units, description, color FROM history_ch WHERE vindex=(SELECT "
                     "max(vindex) FROM history_ch)"),
                  c.Stored);
    }
}

TEST_F(HistoryConfig, EventLogRecordersComeFromTheDeviceSelectDialog) {
    W.Devices = {3, 2};
    H.Add(TViewList::EventLog);
    EXPECT_TRUE(W.LastSeveral);
    // The recorders are added in the order they were picked, 3 before 2, which is not the order of
    // their ids.
    EXPECT_EQ(Rows(TViewList::EventLog, {"vindex"}), "1:0;3:1;2:2;");

    // Changing a row's recorder preselects it and takes one.
    ASSERT_TRUE(M.dsEvent.Locate({{"device_id", std::int64_t{3}}}));
    W.Devices = {1};
    H.Edit(TViewList::EventLog, {});
    EXPECT_FALSE(W.LastSeveral);
    EXPECT_EQ(W.LastPreselect, 3);
    // The changed row keeps its place at vindex 1, and a recorder that is already in the list is
    // accepted.
    EXPECT_EQ(Rows(TViewList::EventLog, {"vindex"}), "1:0;1:1;2:2;");

    const std::string before = Db("SELECT * FROM history_event");
    // Two ways to choose nothing: a refused dialog, and one confirmed with an empty list. Both
    // leave the table as it was and no row half edited.
    W.DevicesOk = false;
    H.Add(TViewList::EventLog);
    W.DevicesOk = true;
    W.Devices = {};
    H.Edit(TViewList::EventLog, {});
    EXPECT_EQ(Db("SELECT * FROM history_event"), before);
    EXPECT_EQ(M.dsEvent.State(), Viewer::TEditState::Browse);
}

TEST_F(HistoryConfig, EditingWithMarkedRowsCopiesExactlyTheChangedFields) {
    const std::int64_t a = Key(TViewList::Analog, 2), b = Key(TViewList::Analog, 6);
    ASSERT_TRUE(M.dsAnCh.Locate({{"chinfo_id", std::int64_t{2}}}));
    W.Dialog = [](int, TRowSetEditor& e, std::uint32_t& colour) {
        e.FieldByName("units").SetTextValue("МПа");
        e.FieldByName("highvalue").SetFloatValue(40);
        colour = 255;  // the edited row had none
        return true;
    };
    H.Edit(TViewList::Analog, TGridSelection{false, {b, a}});
    // Units, highvalue and color go over to channel 6; its lowvalue 0 and prec 3 differ from the
    // edited row and stay. Channel 1 is not marked and keeps its values.
    EXPECT_EQ(Rows(TViewList::Analog, AnalogFields), "2:-5.5,40,2,МПа,-,255;6:0,40,3,МПа,-,255;1:0,100,1,°C,-,255;");
    EXPECT_EQ(M.QueryAnCh.FieldByName("ID").AsLargeInt(), a);  // the cursor back on the edited row
    EXPECT_EQ(Db("SELECT units, highvalue FROM history_ch WHERE history_id=2"), "NULL|NULL\n");
}

TEST_F(HistoryConfig, SelectAllChangesOnlyThisViewsAnalogRows) {
    ASSERT_TRUE(M.dsAnCh.Locate({{"chinfo_id", std::int64_t{6}}}));
    W.Dialog = [](int, TRowSetEditor& e, std::uint32_t&) {
        e.FieldByName("prec").SetIntValue(4);
        return true;
    };
    // Taken before the edit. View 2 and the discrete and totaliser channels lie in the same table,
    // so an update with too wide a condition would reach them.
    const std::string others = Db("SELECT * FROM history_ch WHERE history_id=2 OR chinfo_id IN (3, 4, 5)");
    H.Edit(TViewList::Analog, TGridSelection{true, {}});
    EXPECT_EQ(Rows(TViewList::Analog, AnalogFields), "2:-5.5,12.25,4,bar,-,-;6:0,1,4,-,-,-;1:0,100,4,°C,-,255;");
    EXPECT_EQ(Db("SELECT * FROM history_ch WHERE history_id=2 OR chinfo_id IN (3, 4, 5)"), others);
}

TEST_F(HistoryConfig, EditSavesOnlyWhatChanged) {
    ASSERT_TRUE(M.dsAnCh.Locate({{"chinfo_id", std::int64_t{1}}}));
    struct TCase {
        const char* What;
        std::function<bool(int, TRowSetEditor&, std::uint32_t&)> Dialog;
        std::string Stored;  // units|color
    };
    // The cases run on one row in turn. The one that clears the colour has to come last, because
    // the other two expect 255 to be still there.
    const TCase cases[] = {
        {"cancelled", [](int, TRowSetEditor& e, std::uint32_t& c) { e.FieldByName("units").SetTextValue("x"); c = 1; return false; }, "°C|255\n"},
        {"same colour", [](int, TRowSetEditor&, std::uint32_t&) { return true; }, "°C|255\n"},
        {"no colour", [](int, TRowSetEditor&, std::uint32_t& c) { c = NoColor; return true; }, "°C|NULL\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        W.Dialog = c.Dialog;
        H.Edit(TViewList::Analog, {});
        EXPECT_EQ(Db("SELECT units, color FROM history_ch WHERE chinfo_id=1"), c.Stored);
        EXPECT_EQ(M.dsAnCh.State(), Viewer::TEditState::Browse);
    }
    EXPECT_EQ(W.ColoursShown, (std::vector<std::uint32_t>{255, 255, 255}));
}

TEST_F(HistoryConfig, DeleteAsksBySelection) {
    ASSERT_TRUE(M.dsAnCh.Locate({{"chinfo_id", std::int64_t{6}}}));
    // Key moves the cursor, so the list is put back on channel 6 afterwards; the questions take
    // their channel name from the current row.
    const std::int64_t t1 = Key(TViewList::Analog, 1), t2 = Key(TViewList::Analog, 2);
    ASSERT_TRUE(M.dsAnCh.Locate({{"chinfo_id", std::int64_t{6}}}));
    struct TCase {
        TGridSelection Selection;
        std::string Question;
        std::string Left;  // after Yes
    };
    const TCase cases[] = {
        {Marked({}), "Удалить канал X1?", "2:;1:;"},
        {Marked({t1}), "Удалить канал X1?", "2:;6:;"},  // named by the current row, deletes the marked one
        {Marked({t1, t2}), "Удалить 2 канала?", "6:;"},
        {TGridSelection{true, {}}, "Удалить все каналы?", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Question);
        for (TPromptAnswer refuse : {TPromptAnswer::No, TPromptAnswer::Cancel}) {
            Prompt.Answers = {refuse};
            H.DeleteSelectedRows(TViewList::Analog, c.Selection);
            EXPECT_EQ(Rows(TViewList::Analog, {}), "2:;6:;1:;");
        }
        Prompt.Shown.clear();
        Prompt.Answers = {TPromptAnswer::Yes};
        H.DeleteSelectedRows(TViewList::Analog, c.Selection);
        ASSERT_EQ(Prompt.Shown.size(), 1u);
        EXPECT_EQ(Prompt.Shown[0].second, c.Question);
        EXPECT_EQ(Rows(TViewList::Analog, {}), c.Left);
        // Restores the three rows with fixed ids, 1 for channel 1 and 2 for channel 2, so that the
        // keys read before the loop still name the same rows in the next case.
        M.Connection1.ExecSQL("DELETE FROM history_ch WHERE history_id=1 AND chinfo_id IN (1, 2, 6)");
        M.Connection1.ExecSQL(
            "INSERT INTO history_ch (ID, history_id, vindex, chinfo_id) VALUES (1, 1, 2, 1), (2, 1, 0, 2), (3, 1, 1, 6)");
        M.QueryAnCh.Refresh();
        ASSERT_TRUE(M.dsAnCh.Locate({{"chinfo_id", std::int64_t{6}}}));
    }
    // The event list names its recorders.
    Prompt.Shown.clear();
    Prompt.Answers = {TPromptAnswer::No, TPromptAnswer::No};
    H.DeleteSelectedRows(TViewList::EventLog, {});
    H.DeleteSelectedRows(TViewList::EventLog, {true, {}});
    ASSERT_EQ(Prompt.Shown.size(), 2u);
    EXPECT_EQ(Prompt.Shown[0].second, "Удалить устройство Котельная?");
    EXPECT_EQ(Prompt.Shown[1].second, "Удалить все устройства?");
}

TEST_F(HistoryConfig, MovesExchangeTheOrderAndStopAtTheEnds) {
    TRowSetEditor& e = M.dsAnCh;
    e.GotoPosition(0);
    EXPECT_FALSE(H.CanMoveUp(TViewList::Analog));
    EXPECT_TRUE(H.CanMoveDown(TViewList::Analog));
    H.Move(TViewList::Analog, -1);
    EXPECT_EQ(Rows(TViewList::Analog, {"vindex"}), "2:0;6:1;1:2;");
    // An exchange with the next row: channels 2 and 6 swap, while the order numbers stay 0, 1 and
    // 2 down the grid.
    H.Move(TViewList::Analog, 1);
    EXPECT_EQ(Rows(TViewList::Analog, {"vindex"}), "6:0;2:1;1:2;");
    e.GotoPosition(2);
    EXPECT_TRUE(H.CanMoveUp(TViewList::Analog));
    EXPECT_FALSE(H.CanMoveDown(TViewList::Analog));
    H.Move(TViewList::Analog, 1);
    EXPECT_EQ(Rows(TViewList::Analog, {"vindex"}), "6:0;2:1;1:2;");
    // the other lists are not touched
    EXPECT_EQ(Db("SELECT chinfo_id, vindex FROM history_ch WHERE vindex > 2 ORDER BY vindex"), "3|3\n4|4\n5|5\n");
}

TEST_F(HistoryConfig, AFailureCancelsThePendingRowAndKeepsThoseBefore) {
    W.Channels = {1, 2};
    W.Dialog = [](int turn, TRowSetEditor& e, std::uint32_t& colour) {
        colour = 5;
        // A name the set does not have makes FieldByName throw, here in the second dialog with its
        // row still unsaved. The first channel is stored by then and stays; the pending row is
        // cancelled and the message is shown.
        if (turn == 1) e.FieldByName("no such field");
        return true;
    };
    H.Add(TViewList::Analog);
    ASSERT_EQ(Prompt.Shown.size(), 1u);
    EXPECT_EQ(Prompt.Shown[0].first, "exception");
    EXPECT_EQ(M.dsAnCh.State(), Viewer::TEditState::Browse);
    EXPECT_EQ(Db("SELECT chinfo_id FROM history_ch WHERE vindex > 5"), "1\n");
}

TEST_F(HistoryConfig, EnablingFollowsTheLists) {
    EXPECT_TRUE(H.CanAdd(TViewList::Discrete));
    EXPECT_TRUE(H.CanEdit(TViewList::Discrete));
    EXPECT_FALSE(H.CanMoveUp(TViewList::Discrete));
    EXPECT_FALSE(H.CanMoveDown(TViewList::Discrete));  // a single row
    EXPECT_TRUE(H.CanAddFromConfig());
    // An empty list can still be added to but has no row to edit. Once the lists are closed the
    // analog list takes no additions either, and adding from a configuration is refused once the
    // view set is closed.
    ViewTwoWithoutChannels();
    EXPECT_TRUE(H.CanAdd(TViewList::Analog));
    EXPECT_FALSE(H.CanEdit(TViewList::Analog));
    H.CloseLists();
    EXPECT_FALSE(H.CanAdd(TViewList::Analog));
    M.qView.Close();
    EXPECT_FALSE(H.CanAddFromConfig());
}

TEST(HistoryConfigStatements, MultiRowUpdateIsBuiltFromTheFieldNames) {
    // Each name gives both the column and its parameter, so values have to be bound under the
    // field names, plus id for the marked row.
    EXPECT_EQ(Viewer::MultiRowUpdateSQL({"prec", "color"}, Viewer::MarkedRowCondition),
              "UPDATE history_ch\nSET\nprec = :prec, color = :color\nWHERE\n  id = :id\n");
}

TEST(HistoryConfigStatements, ServerInsertsTakeTheOrderNumberFromTheRow) {
    // One insert text carries sections for different providers. For SQL Server the expanded text
    // expects vindex as a parameter; the SQLite text has no such parameter.
    for (const char* insert : {Viewer::Sql::AnChInsert, Viewer::Sql::DnChInsert, Viewer::Sql::EventInsert}) {
        const std::string server = Db::ExpandProviderSections(insert, Db::SQLServerProviderName);
        const std::string lite = Db::ExpandProviderSections(insert, Db::SQLiteProviderName);
        EXPECT_NE(server.find("vindex,"), std::string::npos) << server;
        EXPECT_NE(server.find(":vindex,"), std::string::npos) << server;
        EXPECT_EQ(lite.find(":vindex"), std::string::npos) << lite;
    }
}

TEST_F(HistoryConfig, NextOrderIndexIsOneAboveTheTablesLargest) {
    // The largest number is taken over the whole table, so the analog, discrete and totaliser rows
    // share one run: 5 in history_ch gives 6. A table without rows gives 0, the place of its first
    // entry.
    EXPECT_EQ(Viewer::NextOrderIndex(M.Connection1, "history_ch"), 6);
    EXPECT_EQ(Viewer::NextOrderIndex(M.Connection1, "history_event"), 1);
    M.Connection1.ExecSQL("DELETE FROM history_event");
    EXPECT_EQ(Viewer::NextOrderIndex(M.Connection1, "history_event"), 0);
}

}  // namespace
