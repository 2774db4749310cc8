/*
 * Covers the description of a recorder that merges the names stored in an archive with those of a
 * configuration, and writes the result back. Assign finds the device by vendor and serial, lists
 * its stored channels and then adds those that only the configuration has; SaveToDB inserts what
 * is new and updates the names that changed. Assign comes first, since saving relies on the ids
 * and old names it gathered. The tests run against fresh archives and judge the outcome by rows,
 * change counts and whole dumps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CfgImportFixtures.h"
#include "archivemodel/Regarchive.h"
#include "archivemodel/Regdesc.h"

namespace {

using namespace archivemodeltest;
using RegArchive::TRegChannelID;
using RegArchive::TRegDesc;

std::unique_ptr<TRegConfig> Station() {
    auto c = ThroughFile(
        Recorder(Firmware2x).AI(2).AO(1).DI(2).DO(1).Summators(1).Counters(1).Timers(1).PowerSupplies(2).Make());
    // Names the file of this firmware does not keep.
    c->DO.at(0).Label = "Pump1";
    c->TMR.at(0).Label = "Timer1";
    return c;
}

// "ch_type.ch_index" of each record, with "*" for a stored one.
std::string Keys(const TRegDesc& d) {
    // An ID below zero marks a record the archive does not hold yet, so the star shows which
    // channels a save would insert.
    std::string out;
    for (const auto& r : d.Channels)
        out += (out.empty() ? "" : " ") + std::to_string(r.Channel.ch_type) + "." +
               std::to_string(r.Channel.ch_index) + (r.ID >= 0 ? "*" : "");
    return out;
}

// SQLite counts the rows inserted, updated or deleted since the connection opened, so only the
// difference between two readings says what a save wrote.
std::int64_t TotalChanges(Db::TConnection& c) { return std::stoll(QueryText(c, "SELECT total_changes()")); }

TEST(Desc, RecorderTheArchiveLacksListsTheConfigurationAndSavesIt) {
    TFreshArchive a;
    auto c = Station();
    TRegDesc d(&a.Conn);
    d.Assign(*c);
    EXPECT_EQ(d.DeviceID, -1);
    EXPECT_EQ(d.Name, "Котельная 2");
    EXPECT_EQ(d.OldName, d.Name);
    EXPECT_EQ(d.CfgName, d.Name);
    // Without stored rows the list follows the configuration, kind by kind and by index within a
    // kind.
    EXPECT_EQ(Keys(d), "0.0 0.1 1.0 2.0 2.1 3.0 4.0 5.0 6.0 6.1 7.0");
    std::vector<std::string> names;
    for (const auto& r : d.Channels) {
        names.push_back(r.Name);
        EXPECT_EQ(r.OldName, r.Name);
        EXPECT_EQ(r.CfgName, r.Name);
        EXPECT_EQ(r.Info, RegArchive::ChannelSettingsText(*c, r.Channel));
        EXPECT_EQ(TRegDesc::GetChannelText(r), r.Channel.Name);
    }
    // The two empty names are the power supplies, kind 6, which carry no label but are listed and
    // saved all the same.
    EXPECT_EQ(names, (std::vector<std::string>{"T1", "T2", "Out1", "Door1", "Door2", "Pump1", "Sum1", "Cnt1", "", "",
                                               "Timer1"}));
    EXPECT_FALSE(d.Channels[0].Info.empty());
    EXPECT_EQ(d.Channels[0].Channel.s_type, c->Info.AIChannels[0].Kind);

    d.Name = "Котельная №2";
    d.Channels[1].Name = "Обратка";
    a.Conn.StartTransaction();
    d.SaveToDB(*c);
    a.Conn.Commit();
    // Saving fills in the id of the inserted device, so the same object can go on to save again as
    // a stored recorder.
    EXPECT_EQ(d.DeviceID, 1);
    EXPECT_EQ(a.Rows("SELECT vendor, serial, model, chinfo, name FROM device"),
              std::to_string(c->Info.Brand) + "|4711|" + c->Info.GetModelName() + "|1|Котельная №2\n");
    const auto& ai = c->Info.AIChannels[1];
    // The sub-kind, its index and data come from the configuration: analog inputs store their
    // signal mask in data, discrete inputs their raw mode byte, and the other kinds 0. Only the
    // names come from the edited records, as "Обратка" shows.
    EXPECT_EQ(a.Rows("SELECT device_id, ch_type, ch_index, s_type, s_index, data, name FROM chinfo ORDER BY id"),
              "1|0|0|" + std::to_string(c->Info.AIChannels[0].Kind) + "|" +
                  std::to_string(c->Info.AIChannels[0].Number) + "|" +
                  std::to_string(c->Info.AIChannels[0].SignalMask) + "|T1\n" + "1|0|1|" + std::to_string(ai.Kind) +
                  "|" + std::to_string(ai.Number) + "|" + std::to_string(ai.SignalMask) + "|Обратка\n" +
                  "1|1|0|" + std::to_string(c->Info.AOChannels[0].Kind) + "|0|0|Out1\n" + "1|2|0|0|0|" +
                  std::to_string(c->Info.DIChannels[0].RawModeByte) + "|Door1\n" + "1|2|1|0|1|" +
                  std::to_string(c->Info.DIChannels[1].RawModeByte) + "|Door2\n" + "1|3|0|" +
                  std::to_string(c->Info.DOChannels[0].Kind) + "|0|0|Pump1\n" + "1|4|0|0|0|0|Sum1\n" +
                  "1|5|0|0|0|0|Cnt1\n" + "1|6|0|0|0|0|\n" + "1|6|1|0|1|0|\n" + "1|7|0|0|0|0|Timer1\n");

    // Read back, everything is stored and nothing is missing.
    TRegDesc again(&a.Conn);
    again.Assign(*c);
    EXPECT_EQ(again.DeviceID, 1);
    // For a stored recorder the archive's name wins, while CfgName still offers the one from the
    // configuration.
    EXPECT_EQ(again.Name, "Котельная №2");
    EXPECT_EQ(again.CfgName, "Котельная 2");
    EXPECT_EQ(Keys(again), "0.0* 0.1* 1.0* 2.0* 2.1* 3.0* 4.0* 5.0* 6.0* 6.1* 7.0*");
    EXPECT_EQ(again.Channels[1].Name, "Обратка");
    EXPECT_EQ(again.Channels[1].CfgName, "T2");
}

TEST(Desc, UnchangedNamesWriteOnlyTheChannelFlag) {
    TFreshArchive a;
    auto c = Station();
    TRegDesc first(&a.Conn);
    first.Assign(*c);
    first.SaveToDB(*c);
    // Clearing the flag gives the next save one thing to restore, so that write can be seen in the
    // row as well as in the count.
    a.Conn.ExecSQL("UPDATE device SET chinfo=NULL");

    TRegDesc d(&a.Conn);
    d.Assign(*c);
    const std::string rows = a.Rows("SELECT * FROM chinfo");
    std::int64_t before = TotalChanges(a.Conn);
    d.SaveToDB(*c);
    EXPECT_EQ(TotalChanges(a.Conn) - before, 1);
    EXPECT_EQ(a.Rows("SELECT chinfo, name FROM device"), "1|Котельная 2\n");
    EXPECT_EQ(a.Rows("SELECT * FROM chinfo"), rows);

    // A changed channel name and recorder name: one update each.
    d.Channels[3].Name = "Ворота";
    d.Name = "Другая";
    before = TotalChanges(a.Conn);
    d.SaveToDB(*c);
    // One channel row, the device name and the flag, which is written again although it is already
    // 1.
    EXPECT_EQ(TotalChanges(a.Conn) - before, 3);
    EXPECT_EQ(a.Rows("SELECT name FROM chinfo WHERE ch_type=2 AND ch_index=0"), "Ворота\n");
    EXPECT_EQ(a.Rows("SELECT name FROM device"), "Другая\n");
}

TEST(Desc, StoredRowsFirstThenTheChannelsTheArchiveLacks) {
    TFreshArchive a;
    auto c = ThroughFile(Recorder(FirmwareTotalisers).AI(1).Totalisers(2).Make());
    // The rows go in out of order to show that the list sorts them by kind and index: 0.5, 2.0,
    // 4.1. The input with sub-kind 9 matches nothing in the configuration, and the discrete input
    // belongs to a kind this device lacks; both must still be listed, as the archive holds them.
    a.Conn.ExecSQL(
        "INSERT INTO device (vendor, serial, name) VALUES (" + std::to_string(c->Info.Brand) +
        ", 4711, 'Узел');"
        "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, name) VALUES (1, 2, 0, 0, 0, 'Дверь');"
        "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, name) VALUES (1, 0, 5, 9, 9, NULL);"
        "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, name) VALUES (1, 4, 1, 0, 1, 'Старый');");
    TRegDesc d(&a.Conn);
    d.Assign(*c);
    EXPECT_EQ(d.DeviceID, 1);
    EXPECT_EQ(d.Name, "Узел");
    EXPECT_EQ(d.CfgName, "Котельная 2");
    // A stored discrete input does not hide the totaliser of the same index.
    EXPECT_EQ(Keys(d), "0.5* 2.0* 4.1* 0.0 4.0");
    const auto& unknown = d.Channels[0];  // no input of the configuration has its sub-kind
    EXPECT_EQ(unknown.Name, "");
    EXPECT_EQ(unknown.CfgName, "");
    EXPECT_EQ(unknown.Info, "");
    EXPECT_EQ(d.Channels[1].CfgName, "");  // the device has no discrete inputs
    EXPECT_EQ(d.Channels[2].OldName, "Старый");
    EXPECT_EQ(d.Channels[2].CfgName, "Total2");
    EXPECT_NE(d.Channels[2].Info.find("функция: "), std::string::npos);
    EXPECT_EQ(d.Channels[4].Name, "Total1");
    // Contains looks at the whole list, so a channel counts before it is stored. Kind 8 is never
    // found because such an id equals nothing.
    EXPECT_TRUE(d.Contains(TRegChannelID(4, 0)));
    EXPECT_FALSE(d.Contains(TRegChannelID(2, 1)));
    EXPECT_FALSE(d.Contains(TRegChannelID(8, 0)));

    d.SaveToDB(*c);
    // New channels are appended after the old rows. The NULL name reads as an empty one, and since
    // that did not change it is not written back as an empty string.
    EXPECT_EQ(a.Rows("SELECT ch_type, ch_index, name FROM chinfo ORDER BY id"),
              "2|0|Дверь\n0|5|NULL\n4|1|Старый\n0|0|T1\n4|0|Total1\n");
    EXPECT_EQ(a.Rows("SELECT chinfo FROM device"), "1\n");
}

// Codes 0 and 2 count as the same vendor in either direction; other codes match only themselves.
TEST(Desc, VendorCodesZeroAndTwoFindEachOther) {
    const struct {
        std::uint8_t Config, Stored;
        bool Found;
    } cases[] = {{2, 0, true}, {0, 2, true}, {0, 0, true}, {1, 1, true}, {1, 0, false},
                 {0, 1, false}, {3, 3, true}, {3, 2, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.Config) + " / " + std::to_string(k.Stored));
        TFreshArchive a;
        a.Conn.ExecSQL("INSERT INTO device (vendor, serial, name) VALUES (" + std::to_string(k.Stored) +
                       ", 4711, 'Узел')");
        // The neighbour has exactly the vendor code of the configuration but another serial, so
        // picking it would show that the serial had been ignored.
        a.Conn.ExecSQL("INSERT INTO device (vendor, serial, name) VALUES (" + std::to_string(k.Config) +
                       ", 4712, 'Сосед')");
        auto c = Recorder(Firmware2x).AI(1).Make();
        c->Info.Brand = k.Config;
        c->Info.FactoryNumber = Serial;
        TRegDesc d(&a.Conn);
        d.Assign(*c);
        EXPECT_EQ(d.DeviceID, k.Found ? 1 : -1);
        EXPECT_EQ(d.Name, k.Found ? "Узел" : "");
    }
}

TEST(Desc, FailingInsertInTheCallersTransactionLeavesTheArchiveAsItWas) {
    TFreshArchive a;
    auto c = Station();
    // The trigger refuses kind 5, which comes late in the list, so the save fails after earlier
    // channels have been handled. The stored discrete input gives it a name to update as well as
    // rows to insert.
    a.Conn.ExecSQL("INSERT INTO device (vendor, serial, name) VALUES (" + std::to_string(c->Info.Brand) +
                   ", 4711, 'Узел');"
                   "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, name) "
                   "VALUES (1, 2, 0, 0, 0, 'Дверь');"
                   "CREATE TRIGGER refuse BEFORE INSERT ON chinfo WHEN NEW.ch_type = 5 "
                   "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // Taken once the trigger exists, so the comparison sees only what the save did.
    const auto before = DumpDatabase(a.Conn);
    TRegDesc d(&a.Conn);
    d.Assign(*c);
    d.Name = "Новое";
    // Stored rows lead the list, so record 0 is the discrete input already in the archive and this
    // edit asks for an update.
    d.Channels[0].Name = "Ворота";
    a.Conn.StartTransaction();
    EXPECT_THROW(d.SaveToDB(*c), Db::EDatabaseError);
    // Undoing the partial work is left to the caller, who opened the transaction.
    a.Conn.Rollback();
    EXPECT_EQ(DumpDatabase(a.Conn), before);
}

TEST(Desc, WithoutAConnectionOrWithAnotherProviderNothingIsTried) {
    auto c = Station();
    TRegDesc none(nullptr);
    EXPECT_THROW(none.Assign(*c), RegArchive::ERegArchive);
    EXPECT_THROW(none.SaveToDB(*c), RegArchive::ERegArchive);
    Db::TConnection other;
    other.SetProviderName("MySQL");
    TRegDesc foreign(&other);
    // AssignConfig fills the list from the configuration alone, so it works on a connection that
    // was never opened; the provider matters only when saving.
    foreign.AssignConfig(*c);
    EXPECT_FALSE(foreign.Channels.empty());
    EXPECT_THROW(foreign.SaveToDB(*c), rtl::Exception);
    foreign.Clear();
    EXPECT_EQ(foreign.DeviceID, -1);
    EXPECT_TRUE(foreign.Channels.empty());
    EXPECT_EQ(foreign.Name, "");
}

}  // namespace
