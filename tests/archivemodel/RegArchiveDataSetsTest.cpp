#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ArchiveFixtures.h"
#include "archivemodel/Regarchive.h"

namespace {

using namespace archivemodeltest;

// A current archive with the rows of `extra`, opened and bound.
class ArchiveDataSets : public ::testing::Test {
protected:
    bool OpenWith(const std::string& extra) {
        MakeArchive(Dir.File("a.vtq"), 6, "6");
        ExecOn(Dir.File("a.vtq"), extra);
        Bound = std::make_unique<TBoundArchive>(Dir.File("a.vtq"));
        return Bound->Archive.Open(false);
    }
    TTempDataHome Home;
    TScriptedPrompt Prompt;
    testsupport::TempDir Dir;
    std::unique_ptr<TBoundArchive> Bound;
};

TEST_F(ArchiveDataSets, ChannelNamesAreShortNamesCutToSevenCharacters) {
    ASSERT_TRUE(OpenWith(
        "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index) VALUES (1, 9, 12, 3, 45);"
        "INSERT INTO history_ch (history_id, vindex, chinfo_id) VALUES (1, 5, 4);"));
    auto& sets = Bound->Sets;
    ASSERT_TRUE(sets.Channel.Locate("chinfo_id", 4));
    EXPECT_EQ(RegArchive::ChannelShortName(9, 12, 3, 45), "9.12 / 3.45");
    EXPECT_EQ(sets.Channel.FieldByName("ChannelName").AsString(), "9.12 / ");
    ASSERT_TRUE(sets.Channel.Locate("chinfo_id", 1));
    const std::string analog = RegArchive::ChannelShortName(0, 0, 1, 0);
    ASSERT_LE(analog.size(), 14u);
    EXPECT_EQ(sets.Channel.FieldByName("ChannelName").AsString(), analog);
}

// The period datasets over an archive with one of each row at time 100 (a
// tape from 50 to 150), bound to a range and counted.
TEST_F(ArchiveDataSets, PeriodSetsHoldTheRowsOfTheirRange) {
    ASSERT_TRUE(OpenWith(
        "INSERT INTO history_ch (history_id, vindex, chinfo_id) VALUES (1, 1, 3);"
        "INSERT INTO history_event (history_id, vindex, device_id) VALUES (1, 0, 1);"
        "INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver)"
        "  VALUES (1, 0, 10, 0, 0, 1, 1000.0, 0);"
        "DELETE FROM tape;"  // the tape below gets row id 2, its device has 1
        "INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver)"
        "  VALUES (1, 1, 10, 50, 150, 1, 1000.0, 0);"
        "INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES (3, 1, 100, 2.5, 1);"
        "INSERT INTO device (vendor, serial) VALUES (0, 99);"
        "INSERT INTO eventlog (device_id, event_id, tstart) VALUES (2, 8, 100);"));  // a device outside the view
    auto& sets = Bound->Sets;

    using RegArchive::TRegDataSet;
    const struct {
        TRegDataSet* Set;
        std::int64_t Begin, End;
        std::size_t Rows;
    } cases[] = {
        {&sets.EventLog, 0, 200, 1}, {&sets.EventLog, 100, 101, 1}, {&sets.EventLog, 0, 100, 0},
        {&sets.Labels, 0, 200, 1},   {&sets.Labels, 101, 200, 0},   {&sets.Labels, 0, 100, 0},
        {&sets.Report, 0, 200, 1},   {&sets.Report, 100, 101, 1},   {&sets.Report, 0, 100, 0},
        {&sets.TapeList, 100, 120, 1}, {&sets.TapeList, 150, 160, 1}, {&sets.TapeList, 0, 50, 1},
        {&sets.TapeList, 151, 200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Set->Name() + " " + std::to_string(c.Begin) + ".." + std::to_string(c.End));
        c.Set->ParamByName("tbegin").SetLargeInt(c.Begin);
        c.Set->ParamByName("tend").SetLargeInt(c.End);
        if (c.Set == &sets.TapeList) c.Set->ParamByName("history_id").SetInteger(1);
        c.Set->Open();
        EXPECT_EQ(c.Set->RecordCount(), c.Rows);
    }
    for (TRegDataSet* s : {&sets.Labels, &sets.Report, &sets.TapeList}) {
        s->ParamByName("tbegin").SetLargeInt(0);
        s->ParamByName("tend").SetLargeInt(200);
        s->Open();
        ASSERT_EQ(s->RecordCount(), 1u) << s->Name();
    }
    EXPECT_EQ(sets.Labels.FieldByName("devname").AsString(), "dev");
    EXPECT_EQ(sets.Report.FieldByName("ch_type").AsInteger(), 4);
    // The device's own ID follows the tape's under the name ID_1.
    EXPECT_EQ(sets.TapeList.FieldByName("ID").AsInteger(), 2);
    EXPECT_EQ(sets.TapeList.FieldByName("ID_1").AsInteger(), 1);

    Bound->Archive.Disconnect();  // closes every set with the connection
    for (TRegDataSet* s : {&sets.View, &sets.Channel, &sets.EventLog, &sets.Labels, &sets.Report, &sets.TapeList})
        EXPECT_FALSE(s->Active()) << s->Name();
}

}  // namespace
