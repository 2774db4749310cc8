/*
 * Pins the SQL text of the data module's sets, character for character, without running any of it.
 * Helpers and constants assemble the expected texts, sharing the parts that several sets have in
 * common. The first test walks a table of sets, finds each editor in one module through a member
 * pointer, and compares its select and its update statements after expanding them for SQLite and
 * for SQL Server. The second test checks the totaliser report's select and the parameters and
 * connection settings a new module starts with. Spaces, tabs and line breaks in the literals
 * therefore count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewerArchiveFixture.h"
#include "archivemodel/Regdataset.h"
#include "viewer/core/Datamodule.h"

namespace {

using Viewer::TDataModule1;
using Viewer::TRowSetEditor;

// Puts a line break between the lines but none after the last, so {"a", "b"} gives "a\nb" and an
// empty list gives an empty string. Callers that need a trailing break add it themselves.
std::string Lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

// Ties a select to one view through history_id. The expected text is built with the same
// AddWhereCondition call, so these tests show that a set carries the condition, not where that
// function places it in the statement.
std::string Linked(const std::string& select) { return RegArchive::AddWhereCondition(select, "history_id = :ID"); }

// Stops at a bare WHERE, so it is not a complete statement: each user appends its own ch_type
// condition. The analog set takes kinds 0 and 1, QueryDnCh takes 2 and 3, and QueryTTLCh takes 4
// and 5.
const std::string AnChSelectHead = Lines({
    "SELECT ",
    "  history_ch.*,device.name as devname, device.serial, device.model,",
    "  chinfo.name as chname, chinfo.ch_type as ch_type, chinfo.ch_index as ch_index, chinfo.s_type as s_type, "
    "chinfo.s_index as s_index",
    "FROM ",
    "  (history_ch JOIN chinfo ON history_ch.chinfo_id=chinfo.ID",
    "   JOIN device ON device.ID=chinfo.device_id)",
    "WHERE",
});

// Shared by qEventLog and qReportEventLog. The inner joins limit the events to recorders listed in
// history_event, which also supplies the history_id that Linked filters on. The left join to
// chinfo keeps events that have no matching channel. The period includes tbegin and excludes tend,
// so adjoining periods do not return an event twice.
const std::string EventLogSelect = Lines({
    "SELECT ",
    " eventlog.id",
    " , eventlog.event_id, eventlog.alarm, eventlog.ack, eventlog.type",
    " , eventlog.src_type, eventlog.ai_type, eventlog.src_channel",
    " , eventlog.tstart, eventlog.tstop, eventlog.value, eventlog.prec",
    " , eventlog.comment",
    " , device.serial, device.model, device.name as devname",
    " , chinfo.name as chname",
    "FROM",
    "(history_event join device on history_event.device_id=device.ID",
    "join eventlog on eventlog.device_id=history_event.device_id",
    "left join chinfo on eventlog.chinfo_id=chinfo.id)",
    "where (eventlog.tstart >= :tbegin) AND (eventlog.tstart < :tend)",
    "order by eventlog.tstart",
});

// The argument is the second line of the statement, the one place where qLabels and qReportTags
// differ: qLabels also reads labels.id. Both outer joins keep labels whose device or channel has
// no match. Neither set is passed through Linked, so labels are chosen by time alone, whatever the
// view.
std::string LabelsSelect(const std::string& second) {
    return Lines({
        "SELECT",
        second,
        "  labels.tagid, labels.rtime, labels.username, labels.description,",
        "  device.name as devname, device.serial, device.model,",
        "  chinfo.name as chname, chinfo.ch_type as ch_type, chinfo.ch_index as ch_index, chinfo.s_type as s_type, "
        "chinfo.s_index as s_index",
        "FROM (labels LEFT OUTER JOIN device ON device.id=labels.device_id",
        "\tLEFT OUTER JOIN chinfo ON chinfo.id=labels.chinfo_id)",
        "WHERE",
        "  (labels.rtime >= :tbegin) AND (labels.rtime < :tend)",
        "ORDER BY labels.rtime",
    });
}

// Serves the analog, QueryDnCh and QueryTTLCh sets alike, since their rows all live in history_ch
// and are deleted by ID.
const std::string ChDelete = Lines({"DELETE FROM history_ch", "WHERE", "  ID = :Old_ID"});
// The last four assignments have no spaces around the equals sign, unlike the rest. The comparison
// is exact, so tidying them here alone would fail the test.
const std::string AnChUpdate = Lines({
    "UPDATE history_ch",
    "SET",
    "  history_id = :history_id, vindex = :vindex, chinfo_id = :chinfo_id, lowvalue = :lowvalue, highvalue = "
    ":highvalue, prec = :prec, units = :units, description = :description, color = :color, gridmode=:gridmode, "
    "gridparam=:gridparam, loff=:loff, uoff=:uoff",
    "WHERE",
    "  ID = :Old_ID",
});
// Used by QueryDnCh and QueryTTLCh. It leaves out gridmode, gridparam, loff and uoff, so an update
// through these sets keeps whatever the row holds in those columns.
const std::string DnChUpdate = Lines({
    "UPDATE history_ch",
    "SET",
    "  history_id = :history_id, vindex = :vindex, chinfo_id = :chinfo_id, lowvalue = :lowvalue, highvalue = "
    ":highvalue, prec = :prec, units = :units, description = :description, color = :color",
    "WHERE",
    "  ID = :Old_ID",
});
// The row's key is :P_1_ID here because :ID already stands for the view in the linked select. The
// sets without that link, qView and the label sets, refresh by :ID.
const std::string DnChRefresh = Lines({
    "SELECT history_id, vindex, chinfo_id, lowvalue, highvalue, prec, units, description, color FROM history_ch",
    "WHERE",
    "  ID = :P_1_ID",
});
// The order is insert, update, delete, refresh, and the table below picks the texts by index.
// Labels have no vindex, so one insert text serves both providers.
const std::string LabelsStatements[4] = {
    Lines({"INSERT INTO labels", "  (device_id, chinfo_id, type, tagid, rtime, username, description)", "VALUES",
           "  (:device_id, :chinfo_id, :type, :tagid, :rtime, :username, :description)"}),
    Lines({"UPDATE labels", "SET",
           "  device_id = :device_id, chinfo_id = :chinfo_id, type = :type, tagid = :tagid, rtime = :rtime, "
           "username = :username, description = :description",
           "WHERE", "  ID = :Old_ID"}),
    Lines({"DELETE FROM labels", "WHERE", "  ID = :Old_ID"}),
    Lines({"SELECT device_id, chinfo_id, type, tagid, rtime, username, description FROM labels", "WHERE",
           "  ID = :ID"}),
};

// One row of the table: a set's name, where to find its editor, and the texts expected from it.
struct TExpected {
    const char* Name;
    // A member pointer lets the table be written before any module exists. The test applies it to
    // its own module later.
    TRowSetEditor TDataModule1::*Editor;
    std::string Select;
    // SQLite, SQL Server (whose order number the editor computes)
    std::string Insert[2];
    // One text each for both providers, so a provider section that changed any of these would fail
    // under one of the two names. The lock hints of qView are thus expected under SQLite as well.
    std::string Modify, Delete, Refresh, Lock;
};

// Every statement of every set, resolved for each provider.
TEST(DataModuleStatements, EveryStatementReadsAsWritten) {
    // The column list leaves out the key, which the database assigns. For SQL Server the insert
    // goes on to read the new key back into :id with SCOPE_IDENTITY(). For SQLite that part drops
    // out and just the line break before it remains, hence the trailing "\n" in the table.
    const std::string viewInsertHead = Lines({
        "INSERT INTO history",
        "  (name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt)",
        "VALUES",
        "  (:name, :trenddirection, :timedirection, :trendmode, :tagfmt, :anaxisfmt, :dnaxisfmt)",
    });
    // Columns and values pair up by position, so this list must keep the order of anInsertColumns.
    // Both have eleven entries, which follow history_id and vindex.
    const std::string anInsertTail =
        ":chinfo_id, :lowvalue, :highvalue, :prec, :units, :description, :color, :gridmode, :gridparam, :loff, :uoff)";
    const std::string anInsertColumns =
        "chinfo_id, lowvalue, highvalue, prec, units, description, color, gridmode, gridparam, loff, uoff)";
    // Starts with two spaces where anInsertColumns has none; the statements differ in this way and
    // the comparison sees it.
    const std::string dnInsertColumns = "  chinfo_id, lowvalue, highvalue, prec, units, description, color)";
    const std::string dnInsertTail = ":chinfo_id, :lowvalue, :highvalue, :prec, :units, :description, :color)";
    // Index 0 is SQLite, index 1 SQL Server. SQLite works out vindex inside the insert: with a
    // highest value of 4 the new row gets 5, and in an empty table max is null, so ifnull yields
    // 0. The maximum runs over the whole table, not over one view. SQL Server receives the number
    // as a parameter.
    const std::string dnInsert[2] = {
        Lines({"INSERT INTO history_ch", "  (history_id, ", "vindex,", dnInsertColumns, "VALUES", "  (:history_id, ",
               "(SELECT ifnull(max(vindex)+1,0) FROM history_ch),", dnInsertTail}),
        Lines({"INSERT INTO history_ch", "  (history_id, ", "vindex,", dnInsertColumns, "VALUES", "  (:history_id, ",
               ":vindex,", dnInsertTail}),
    };
    // A new set needs a row here to be covered. The channel, QueryEvent and event log selects go
    // through Linked; qView and the label sets do not. For the event logs the update writes the
    // comment column alone, so the recorded event data stays as it is.
    const TExpected cases[] = {
        {"qView", &TDataModule1::dsView,
         "select id, name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt from history",
         {viewInsertHead + "\n", viewInsertHead + "\nSET :id = SCOPE_IDENTITY()"},
         Lines({"UPDATE history", "SET",
                "  name = :name, trenddirection = :trenddirection, timedirection = :timedirection, trendmode = "
                ":trendmode, tagfmt = :tagfmt, anaxisfmt = :anaxisfmt, dnaxisfmt = :dnaxisfmt",
                "WHERE", "  ID = :Old_ID"}),
         Lines({"DELETE FROM history", "WHERE", "  ID = :Old_ID"}),
         Lines({"SELECT name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt FROM history",
                "WHERE", "  ID = :ID"}),
         Lines({"SELECT * FROM history", "WITH (UPDLOCK, ROWLOCK, HOLDLOCK)", "WHERE", "  ID = :Old_ID"})},
        {"QueryAnCh", &TDataModule1::dsAnCh, Linked(AnChSelectHead + "\n  (chinfo.ch_type=0 OR chinfo.ch_type=1)"),
         {Lines({"INSERT INTO history_ch", "  (history_id, ", "vindex,", anInsertColumns, "VALUES", "  (:history_id, ",
                 "", "(SELECT ifnull(max(vindex)+1,0) FROM history_ch),", "", anInsertTail}),
          Lines({"INSERT INTO history_ch", "  (history_id, ", "vindex,", anInsertColumns, "VALUES", "  (:history_id, ",
                 ":vindex,", anInsertTail})},
         AnChUpdate, ChDelete,
         Lines({"SELECT history_id, vindex, chinfo_id, lowvalue, highvalue, prec, units, description, color, "
                "gridmode, gridparam, loff, uoff FROM history_ch",
                "WHERE", "  ID = :P_1_ID"}),
         ""},
        {"QueryDnCh", &TDataModule1::dsDnCh, Linked(AnChSelectHead + "\n  (chinfo.ch_type=2 OR chinfo.ch_type=3)"),
         {dnInsert[0], dnInsert[1]}, DnChUpdate, ChDelete, DnChRefresh, ""},
        {"QueryTTLCh", &TDataModule1::dsTTLCh, Linked(AnChSelectHead + "\n  (chinfo.ch_type=4 or chinfo.ch_type=5)"),
         {dnInsert[0], dnInsert[1]}, DnChUpdate, ChDelete, DnChRefresh, ""},
        {"QueryEvent", &TDataModule1::dsEvent,
         Linked(Lines({"SELECT ", "  history_event.*, device.name as devname, device.serial, device.model", "FROM ",
                       "  history_event join device on device.id = history_event.device_id"})),
         {Lines({"INSERT INTO history_event", "  (history_id, ", "vindex,", "  device_id)", "VALUES", "  (:history_id, ",
                 "(SELECT ifnull(max(vindex)+1,0) FROM history_event),", "  :device_id)"}),
          Lines({"INSERT INTO history_event", "  (history_id, ", "vindex,", "  device_id)", "VALUES", "  (:history_id, ",
                 ":vindex,", "  :device_id)"})},
         Lines({"UPDATE history_event", "SET", "  history_id = :history_id, vindex = :vindex, device_id = :device_id",
                "WHERE", "  ID = :Old_ID"}),
         Lines({"DELETE FROM history_event", "WHERE", "  ID = :Old_ID"}),
         Lines({"SELECT history_id, vindex, device_id FROM history_event", "WHERE", "  ID = :P_1_ID"}), ""},
        {"qEventLog", &TDataModule1::dsEventLog, Linked(EventLogSelect), {"", ""},
         Lines({"UPDATE eventlog", "SET", "  comment = :comment", "WHERE", "  ID = :Old_ID"}), "", "", ""},
        {"qReportEventLog", &TDataModule1::dsReportEventLog, Linked(EventLogSelect), {"", ""},
         Lines({"UPDATE eventlog", "SET", "  comment = :comment", "WHERE", "  ID = :Old_ID"}), "", "", ""},
        {"qLabels", &TDataModule1::dsLabels,
         LabelsSelect("  labels.id, labels.device_id, labels.chinfo_id, labels.type,"),
         {LabelsStatements[0], LabelsStatements[0]}, LabelsStatements[1], LabelsStatements[2], LabelsStatements[3], ""},
        {"qReportTags", &TDataModule1::dsReportTags, LabelsSelect("  labels.device_id, labels.chinfo_id, labels.type,"),
         {LabelsStatements[0], LabelsStatements[0]}, LabelsStatements[1], LabelsStatements[2], LabelsStatements[3], ""},
    };
    TDataModule1 module;
    for (const TExpected& c : cases) {
        SCOPED_TRACE(c.Name);
        // The member access binds before the .* operator, so this reads as module.*(c.Editor).
        TRowSetEditor& e = module.*c.Editor;
        EXPECT_EQ(e.Set().Name(), c.Name);
        EXPECT_EQ(e.Set().StatementText(), c.Select);
        // The stored texts still contain their provider sections, so they have to be expanded
        // before they can be compared.
        const Viewer::TUpdateStatements& s = e.Statements();
        // The order must match TExpected::Insert, because p indexes both arrays.
        const char* providers[2] = {"SQLite", "SQL Server"};
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE(providers[p]);
            EXPECT_EQ(Db::ExpandProviderSections(s.Insert, providers[p]), c.Insert[p]);
            EXPECT_EQ(Db::ExpandProviderSections(s.Modify, providers[p]), c.Modify);
            EXPECT_EQ(Db::ExpandProviderSections(s.Delete, providers[p]), c.Delete);
            EXPECT_EQ(Db::ExpandProviderSections(s.Refresh, providers[p]), c.Refresh);
            EXPECT_EQ(Db::ExpandProviderSections(s.Lock, providers[p]), c.Lock);
        }
    }
    // Read-only sets keep their statements but never write.
    EXPECT_TRUE(module.dsReportTags.ReadOnly());
    EXPECT_TRUE(module.dsReportEventLog.ReadOnly());
    // qLabels carries the same four update statements as qReportTags, so this flag is what
    // separates the editable set from the report's copy.
    EXPECT_FALSE(module.dsLabels.ReadOnly());
}

// The report sets: qReport is the archive model's (checked there); the
// totaliser report's own adds its order and reads channel kinds 4 to 5.
TEST(DataModuleStatements, TotaliserReportSelectsByKindTimeAndView) {
    TDataModule1 module;
    // BETWEEN includes both bounds, so equal bounds pick out a single kind, while the period
    // leaves out tend. The inner joins drop report rows whose channel is not in history_ch. The
    // trailing spaces on two of the lines belong to the text.
    const std::string ttl = Lines({
        "SELECT ",
        "  report.period, report.ntime, report.value, report.counter,",
        "  history_ch.description, history_ch.units, history_ch.prec,",
        "  device.name as devname, device.serial, device.model, ",
        "  chinfo.name as chname, chinfo.ch_type as ch_type, chinfo.ch_index as ch_index, chinfo.s_type as s_type, "
        "chinfo.s_index as s_index",
        "FROM",
        "  history_ch JOIN chinfo ON history_ch.chinfo_id=chinfo.ID  ",
        "  JOIN device ON device.id=chinfo.device_id",
        "  JOIN report ON report.chinfo_id=chinfo.ID",
        "WHERE",
        "  (ch_type BETWEEN :ch_type_l AND :ch_type_h)",
        "  AND (report.ntime >= :tbegin) AND (report.ntime < :tend)",
        "ORDER BY report.ntime, report.period",
    });
    EXPECT_EQ(module.qReportTTL.StatementText(), Linked(ttl));
    // These bounds are preset by the module, so qReport can be opened after setting just the
    // period.
    EXPECT_EQ(module.qReport.ParamByName("ch_type_l").AsInteger(), 4);
    EXPECT_EQ(module.qReport.ParamByName("ch_type_h").AsInteger(), 5);
    // A new module starts out on SQL Server with Windows authentication; nothing in this test has
    // configured the connection.
    EXPECT_EQ(module.Connection1.ProviderName(), "SQL Server");
    EXPECT_EQ(module.Connection1.SpecificOptions().Values("Authentication"), "auWindows");
}

}  // namespace
