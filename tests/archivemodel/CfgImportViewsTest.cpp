/*
 * Checks how selected channel records become the rows of a view in a fresh SQLite archive. A test
 * builds the groups, marks records as selected, inserts a history row and passes its id to
 * CreateViews. That call finds or adds the recorder with its channel rows, writes channels to
 * history_ch and the event log to history_event, and returns how many selected channels had no
 * stored row. Transactions are left to the caller. The last test compares the insert statements as
 * expanded for two providers.
 */
#include <gtest/gtest.h>

#include <string>

#include "CfgImportFixtures.h"
#include "archivemodel/Regarchive.h"
#include "archivemodel/Regcfgimp.h"

namespace {

using namespace archivemodeltest;
using RegArchive::TRegCfgImp;

// Red sits in the low byte, so the color column shows 255 for Red and 65280 for Lime.
constexpr std::uint32_t Red = 0x0000FF;
constexpr std::uint32_t Lime = 0x00FF00;

// Three inputs, one of every other kind (the file of this firmware keeps no
// discrete output names), and a page whose slots name an
// input, a discrete input outside the colour table and a discrete output;
// the device offers two trend colours.
std::unique_ptr<TRegConfig> Plant(std::uint32_t firmware = Firmware2x) {
    auto c = ThroughFile(Recorder(firmware).AI(3).AO(1).DI(1).DO(1).Summators(1).Counters(1).Make(),
                         [](TRegConfig& c) {
                             c.DI[0].ModeIndex = ActiveMode(c, 0);
                             SetSlot(c, 0, 0, ckAI, 1, 1, -1.5f, 2.5f);
                             SetSlot(c, 0, 1, ckDI, 0, 7);
                             SetSlot(c, 0, 2, ckDO, 0, 0);
                         });
    // With two colours the turn comes round quickly: the three inputs and the output get red,
    // lime, red, lime. Colour index 7 of the discrete input's slot lies outside this table.
    c->Info.TrendColors = {Red, Lime};
    return c;
}

// BuildGroups leaves each record unselected, and CreateViews writes only selected ones. This marks
// the event log's record as well.
void SelectAll(TRegCfgImp& imp) {
    for (auto& g : imp.Groups)
        for (auto& r : g->Channels) r.Selected = true;
}

// Adds the history row that the view's channel and event rows refer to, and returns its id. It
// must run before CreateViews, which takes that id.
std::int64_t NewView(TFreshArchive& a, const std::string& name) {
    Db::TQuery q(&a.Conn);
    q.SetSQL("INSERT INTO history (name, trenddirection) VALUES (:name, 0)");
    q.ParamByName("name").SetString(name);
    q.Execute();
    return q.LastInsertId();
}

// Sorting by history_ch.id gives the rows in the order they were inserted, which is the order of
// the groups and of the records within them.
const char* const ViewRows =
    "SELECT history_ch.history_id, vindex, ch_type, ch_index, lowvalue, highvalue, prec, units, description, color "
    "FROM history_ch JOIN chinfo ON chinfo.id = history_ch.chinfo_id ORDER BY history_ch.id";

TEST(CfgImportViews, NewRecorderGetsItsRowsThenTheViewRows) {
    TFreshArchive a;
    auto c = Plant();
    TRegCfgImp imp(&a.Conn);
    imp.BuildGroups(*c);
    SelectAll(imp);
    const std::int64_t view = NewView(a, "v");
    EXPECT_EQ(imp.CreateViews(*c, view), 0);

    EXPECT_EQ(a.Rows("SELECT id, vendor, serial, model, chinfo, name FROM device"),
              "1|" + std::to_string(c->Info.Brand) + "|4711|" + c->Info.GetModelName() + "|1|NULL\n");
    // Every channel of the device, the ones not selected too.
    EXPECT_EQ(a.Rows("SELECT ch_type, count(*) FROM chinfo WHERE device_id=1 GROUP BY ch_type"),
              "0|3\n1|1\n2|1\n3|1\n4|1\n5|1\n");
    // The colours 32768 and 16711680 of the discrete rows are not in TrendColors: discrete
    // channels outside a page have fixed colours and take no turn. Summators and counters get
    // none.
    EXPECT_EQ(a.Rows(ViewRows),
              // Analog inputs and the output take the colours in turn.
              "1|0|0|0|0|20|1|мА|T1|255\n"
              "1|1|0|1|0|20|1|мА|T2|65280\n"
              "1|2|0|2|0|20|1|мА|T3|255\n"
              "1|3|1|0|4|20|2|мА|Out1|65280\n"
              "1|4|2|0|NULL|NULL|NULL|NULL|Door1|32768\n"
              "1|5|3|0|NULL|NULL|NULL|NULL||16711680\n"
              "1|6|4|0|NULL|NULL|3|m3|Sum1|NULL\n"
              "1|7|5|0|NULL|NULL|0|pcs|Cnt1|NULL\n"
              // Page records take their slot's colour: NULL outside the table.
              "1|8|0|1|-1.5|2.5|1|мА|T2|65280\n"
              "1|9|2|0|NULL|NULL|NULL|NULL|Door1|NULL\n"
              "1|10|3|0|NULL|NULL|NULL|NULL||255\n");
    // The event log goes to a table of its own, whose vindex starts at 0 whatever number
    // history_ch has reached.
    EXPECT_EQ(a.Rows("SELECT history_id, vindex, device_id FROM history_event"), "1|0|1\n");
}

TEST(CfgImportViews, TotalisersKeepPrecisionAndUnitsWithoutColour) {
    TFreshArchive a;
    auto c = ThroughFile(Recorder(FirmwareTotalisers).AI(1).Totalisers(2).Make(),
                         [](TRegConfig& c) { SetSlot(c, 0, 0, ckTTL, 1, 0); });
    c->Info.TrendColors = {Red, Lime};
    TRegCfgImp imp(&a.Conn);
    imp.BuildGroups(*c);
    ASSERT_EQ(imp.Groups[1]->Kind, 6);
    ASSERT_EQ(imp.Groups[2]->Kind, 7);
    // The records are marked out of order, but the rows still follow the groups, with T1 first.
    // The totaliser is selected both in its group and on the page, and so gets two rows.
    imp.Groups[1]->Channels[1].Selected = true;
    imp.Groups[2]->Channels[0].Selected = true;
    imp.Groups[0]->Channels[0].Selected = true;
    EXPECT_EQ(imp.CreateViews(*c, NewView(a, "v")), 0);
    // The page's slot names colour 0, which the table has, but a totaliser's row still keeps NULL
    // as its colour.
    EXPECT_EQ(a.Rows(ViewRows),
              "1|0|0|0|0|20|1|мА|T1|255\n"
              "1|1|4|1|NULL|NULL|2|GJ|Total2|NULL\n"
              "1|2|4|1|NULL|NULL|2|GJ|Total2|NULL\n");
    // The event log's record was left unselected, so it has no row.
    EXPECT_EQ(a.Count("history_event"), 0);
}

TEST(CfgImportViews, SecondImportReusesTheRecorderAndNumbersOn) {
    TFreshArchive a;
    auto c = Plant(Firmware1x);
    TRegCfgImp imp(&a.Conn);
    imp.BuildGroups(*c);
    imp.Groups[0]->Channels[2].Selected = true;
    EXPECT_EQ(imp.CreateViews(*c, NewView(a, "one")), 0);
    const std::string channels = a.Rows("SELECT * FROM chinfo");
    // Building again drops the earlier selection; otherwise input 2 would turn up in the second
    // view too.
    imp.BuildGroups(*c);
    imp.Groups[0]->Channels[0].Selected = true;
    // The event log's group comes last, after any page groups.
    imp.Groups.back()->Channels[0].Selected = true;
    EXPECT_EQ(imp.CreateViews(*c, NewView(a, "two")), 0);
    EXPECT_EQ(a.Count("device"), 1);
    EXPECT_EQ(a.Rows("SELECT * FROM chinfo"), channels);
    // vindex runs on over the whole table, so the first row of view 2 gets 1, not 0. The colour
    // turn does not carry over: that row takes the first colour again.
    EXPECT_EQ(a.Rows("SELECT history_id, vindex, ch_index, color FROM history_ch JOIN chinfo ON chinfo.id = "
                     "chinfo_id ORDER BY history_ch.id"),
              "1|0|2|255\n2|1|0|255\n");
    EXPECT_EQ(a.Rows("SELECT history_id, vindex FROM history_event"), "2|0\n");
}

TEST(CfgImportViews, ChannelsWithoutStoredRowsAreCountedNotWritten) {
    TFreshArchive a;
    auto c = Plant();
    // Held under the other vendor code of the same recorders, without
    // channel rows.
    const int other = c->Info.Brand == 0 ? 2 : 0;
    // The recorder is matched by its serial number, under either vendor code 0 or 2, and although
    // the model text differs. Since it counts as known, its missing channel rows are not added.
    a.Conn.ExecSQL("INSERT INTO device (vendor, serial, model) VALUES (" + std::to_string(other) + ", 4711, 'M')");
    TRegCfgImp imp(&a.Conn);
    imp.BuildGroups(*c);
    SelectAll(imp);
    // Eight records from the channel groups and three from the page make 11. The event log is not
    // counted: it needs only the device row and is written below.
    EXPECT_EQ(imp.CreateViews(*c, NewView(a, "v")), 11);
    EXPECT_EQ(a.Count("history_ch"), 0);
    EXPECT_EQ(a.Count("chinfo"), 0);
    EXPECT_EQ(a.Count("device"), 1);
    EXPECT_EQ(a.Rows("SELECT history_id, vindex, device_id FROM history_event"), "1|0|1\n");

    // A recorder short of one row: only that channel's records are left out.
    TFreshArchive b;
    TRegCfgImp first(&b.Conn);
    first.BuildGroups(*c);
    // Nothing is selected, yet the call still stores the recorder and all its channel rows, which
    // the next step relies on.
    first.CreateViews(*c, NewView(b, "empty"));
    b.Conn.ExecSQL("DELETE FROM chinfo WHERE ch_type=2 AND ch_index=0");
    TRegCfgImp imp2(&b.Conn);
    imp2.BuildGroups(*c);
    SelectAll(imp2);
    EXPECT_EQ(imp2.CreateViews(*c, NewView(b, "v")), 2);  // the group's and the page's discrete input
    // Of the 11 selected records, the two that name the deleted discrete input are left out, and 9
    // remain.
    EXPECT_EQ(b.Count("history_ch"), 9);
    EXPECT_EQ(b.Rows("SELECT count(*) FROM history_ch JOIN chinfo ON chinfo.id = chinfo_id WHERE ch_type = 2"),
              "0\n");
}

TEST(CfgImportViews, RepeatedStoredChannelRaisesAndTheCallersRollbackLeavesNoView) {
    TFreshArchive a;
    auto c = Plant();
    TRegCfgImp imp(&a.Conn);
    imp.BuildGroups(*c);
    imp.CreateViews(*c, NewView(a, "first"));
    // Input 1 now has two stored rows, so the record for it no longer leads to a single chinfo
    // row.
    a.Conn.ExecSQL("INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index) VALUES (1, 0, 1, 0, 1)");
    const auto before = DumpDatabase(a.Conn);
    SelectAll(imp);
    a.Conn.StartTransaction();
    const std::int64_t view = NewView(a, "second");
    EXPECT_THROW(imp.CreateViews(*c, view), RegArchive::ERegArchive);
    // Counted before the rollback: no row has been written, not even for T1, which comes ahead of
    // the repeated channel.
    EXPECT_EQ(a.Count("history_ch"), 0);
    EXPECT_EQ(a.Count("history_event"), 0);
    // CreateViews does not remove the history row that NewView inserted; only the caller's
    // rollback brings the archive back to the dump taken before.
    a.Conn.Rollback();
    EXPECT_EQ(DumpDatabase(a.Conn), before);
}

TEST(CfgImportViews, WithoutAConnectionNothingIsTried) {
    auto c = Plant();
    TRegCfgImp imp(nullptr);
    imp.BuildGroups(*c);
    // Building groups works without a connection, but creating views raises at once instead of
    // returning a count.
    EXPECT_THROW(imp.CreateViews(*c, 1), RegArchive::ERegArchive);
    Db::TConnection other;
    other.SetProviderName("MySQL");
    TRegCfgImp foreign(&other);
    EXPECT_THROW(foreign.CreateViews(*c, 1), rtl::Exception);
}

TEST(CfgImportViews, InsertTextsForEachProvider) {
    using RegArchive::HistoryChInsertSQL;
    using RegArchive::HistoryEventInsertSQL;
    // The vindex column and its value must drop out together, or the column and value lists would
    // no longer match. The texts are compared exactly, including the blank lines that the removed
    // sections leave behind.
    EXPECT_EQ(Db::ExpandProviderSections(HistoryChInsertSQL, "SQL Server"),
              "INSERT INTO history_ch\n  (history_id,\n\n\n  chinfo_id, lowvalue, highvalue, prec, units, "
              "description, color)\nVALUES \n  (:history_id, \n\n\n  :chinfo_id, :lowvalue, :highvalue, :prec, "
              ":units, :description, :color)");
    EXPECT_EQ(Db::ExpandProviderSections(HistoryEventInsertSQL, "SQL Server"),
              "INSERT INTO history_event\n  (history_id,\n\n\n  device_id)\nVALUES \n  (:history_id, \n\n\n  "
              ":device_id)");
    // On SQLite the statement works out vindex itself. On an empty table max(vindex) is NULL,
    // which ifnull turns into 0; after a row numbered 10 the next gets 11.
    EXPECT_EQ(Db::ExpandProviderSections(HistoryChInsertSQL, "SQLite"),
              "INSERT INTO history_ch\n  (history_id,\n\nvindex,\n  chinfo_id, lowvalue, highvalue, prec, units, "
              "description, color)\nVALUES \n  (:history_id, \n\n(SELECT ifnull(max(vindex)+1,0) FROM "
              "history_ch),\n  :chinfo_id, :lowvalue, :highvalue, :prec, :units, :description, :color)");
    EXPECT_EQ(Db::ExpandProviderSections(HistoryEventInsertSQL, "SQLite"),
              "INSERT INTO history_event\n  (history_id,\n\nvindex,\n  device_id)\nVALUES \n  (:history_id, "
              "\n\n(SELECT ifnull(max(vindex)+1,0) FROM history_event),\n  :device_id)");
}

}  // namespace
