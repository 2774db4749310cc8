#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ArchiveFixtures.h"
#include "archivemodel/Regarchive.h"
#include "base/Mbtimestamp.h"
#include "platform/DateTime.h"
#include "platform/Format.h"

namespace {

using namespace archivemodeltest;
using RegArchive::ArchiveTime;

const double D = rtl::EncodeDate(2026, 3, 10);

std::string T(double dateTime) {
    return std::to_string(ArchiveTime(MbTimeStampFromDateTime(dateTime)).ColumnValue());
}
double H(int hour) { return hour / 24.0; }

// Two recorders of view 1 (the second with a serial above 2^31), a third
// outside it; tapes across midnight and with a gap; channels of kinds 0-5;
// events, labels (one without device, one of type 7 with NULL tagid, one
// of the outside device) and totaliser reports. View 2 has only a
// totaliser channel and no event devices.
void MakeViewArchive(const std::string& path) {
    Db::TConnection c;
    c.SetProviderName("SQLite");
    c.SetDatabase(path);
    RegArchive::CreateDatabase(c);
    c.ExecSQL(
        "INSERT INTO device (id, vendor, serial, model, name) VALUES (1, 0, 1234, 'M', 'dev1'),"
        " (2, 0, 3000000000, 'M', 'dev2'), (3, 0, 55, 'M', 'outside');"
        "INSERT INTO chinfo (id, device_id, ch_type, ch_index, s_type, s_index, name) VALUES"
        " (1, 1, 0, 0, 1, 0, 'a1'), (2, 1, 2, 0, 0, 0, 'd1'), (3, 1, 4, 0, 0, 0, 'sum'),"
        " (4, 2, 1, 1, 0, 1, 'ao'), (5, 2, 3, 2, 0, 0, 'do'), (6, 2, 5, 0, 0, 0, 'cnt'), (7, 3, 0, 0, 1, 0, 'x');"
        "INSERT INTO history (id, name, trenddirection, anaxisfmt, dnaxisfmt) VALUES"
        " (1, 'view', 0, '%n / %r', '%n!'), (2, 'sums', 0, '', '');"
        "INSERT INTO history_ch (history_id, vindex, chinfo_id, lowvalue, highvalue, gridmode) VALUES"
        " (1, 0, 4, 0, 10, 3), (1, 2, 1, -5, 5, 2), (1, 1, 2, 0, 1, 0), (1, 0, 5, 0, 1, 0),"
        " (1, 0, 3, 0, 1, 0), (1, 1, 6, 0, 1, 0), (2, 0, 3, 0, 1, 0);"
        "INSERT INTO history_event (history_id, vindex, device_id) VALUES (1, 0, 1);");
    auto tape = [&](int device, double start, double stop) {
        c.ExecSQL("INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver) VALUES (" +
                  std::to_string(device) + ", 1, 0, " + T(start) + ", " + T(stop) + ", 1, 1.0, 0)");
    };
    tape(1, D + H(8), D + H(20));
    tape(1, D + 1 + H(22), D + 2 + H(3));
    tape(2, D + 5 + H(10), D + 5 + H(12));
    tape(3, D + 20, D + 21);
    for (auto [device, t] : {std::pair{1, D}, {1, D + 1 + H(5)}, {1, D + 3 + H(7)}, {3, D + 30}})
        c.ExecSQL("INSERT INTO eventlog (device_id, event_id, type, tstart) VALUES (" + std::to_string(device) +
                  ", 1, 1, " + T(t) + ")");
    c.ExecSQL("INSERT INTO labels (device_id, chinfo_id, type, tagid, rtime, username, description) VALUES"
              " (NULL, NULL, 2, 5, " + T(D + H(9)) + ", 'op', 'free'),"
              " (1, 1, 7, NULL, " + T(D + 2 + H(10)) + ", NULL, 'typed'),"
              " (2, 4, 1, 9, " + T(D + 1 + H(12)) + ", 'op', 'big serial'),"
              " (3, 7, 1, 1, " + T(D + 40) + ", 'op', 'outside')");
    for (double t : {D, D + 2 + H(23), D + 3})
        c.ExecSQL("INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES (3, 1, " +
                  std::to_string(RegArchive::PackMinuteTime(ArchiveTime(MbTimeStampFromDateTime(t)))) + ", 1, 0)");
    c.Disconnect();
}

class ViewQueries : public ::testing::Test {
protected:
    void SetUp() override {
        MakeViewArchive(Dir.File("v.vtq"));
        Bound = std::make_unique<TBoundArchive>(Dir.File("v.vtq"));
        ASSERT_TRUE(Archive().Open(false));
    }
    RegArchive::TRegArchive& Archive() { return Bound->Archive; }
    TTempDataHome Home;
    TScriptedPrompt Prompt;
    testsupport::TempDir Dir;
    std::unique_ptr<TBoundArchive> Bound;
};

TEST_F(ViewQueries, NavigationsMoveToTheDayOrAnswerFalse) {
    using A = RegArchive::TRegArchive;
    struct Case {
        const char* Name;
        std::function<bool(A&)> Op;
        std::optional<double> Day;  // the new period's start; none: false
    };
    const std::vector<Case> cases = {
        {"prev tape inside a tape ending later that day", [](A& a) { return a.GetPrevTapeStop(D + H(12)); }, D - 1},
        {"prev tape after all tapes", [](A& a) { return a.GetPrevTapeStop(D + 10); }, D + 5},
        {"prev tape before all tapes", [](A& a) { return a.GetPrevTapeStop(D - 3); }, std::nullopt},
        {"next tape inside a tape begun the day before", [](A& a) { return a.GetNextTapeStart(D + 2 + H(1)); }, D + 2},
        {"next tape in the gap", [](A& a) { return a.GetNextTapeStart(D + 3); }, D + 5},
        {"next tape after all tapes of the view", [](A& a) { return a.GetNextTapeStart(D + 6); }, std::nullopt},
        {"first tape", [](A& a) { return a.GetFirstTapeStart(); }, D},
        {"last tape of the view's devices", [](A& a) { return a.GetLastTapeStop(); }, D + 5},
        {"first event", [](A& a) { return a.GetFirstEventTime(); }, D},
        {"last event of the event devices", [](A& a) { return a.GetLastEventTime(); }, D + 3},
        {"prev event", [](A& a) { return a.GetPrevEventTime(D + 3); }, D + 1},
        {"next event", [](A& a) { return a.GetNextEventTime(D + 1 + H(6)); }, D + 3},
        {"next event after the last", [](A& a) { return a.GetNextEventTime(D + 4); }, std::nullopt},
        {"first label", [](A& a) { return a.GetFirstLabelTime(); }, D},
        {"last label counts devices outside the view", [](A& a) { return a.GetLastLabelTime(); }, D + 40},
        {"prev label", [](A& a) { return a.GetPrevLabelTime(D + 2); }, D + 1},
        {"next label", [](A& a) { return a.GetNextLabelTime(D + 2 + H(12)); }, D + 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Archive().SetPeriod(D + 100, D + 101);
        ASSERT_DOUBLE_EQ(Archive().Period.StartTime, D + 100);
        const bool moved = c.Op(Archive());
        EXPECT_EQ(moved, c.Day.has_value());
        EXPECT_DOUBLE_EQ(Archive().Period.StartTime, c.Day.value_or(D + 100));
        EXPECT_DOUBLE_EQ(Archive().Period.StopTime, c.Day.value_or(D + 100) + 1);
    }
    EXPECT_TRUE(Prompt.Shown.empty());
}

TEST_F(ViewQueries, NavigationToTheCurrentDayOrToAnInvalidTimeAnswersFalse) {
    ASSERT_TRUE(Archive().GetFirstTapeStart());
    EXPECT_FALSE(Archive().GetFirstTapeStart());
    // Hour 25: an integer inside the range that is no time.
    TMbTimeStamp bad = MbTimeStampFromDateTime(D + 50);
    bad.Hours = 25;
    ExecOn(Dir.File("v.vtq"), "UPDATE labels SET rtime=" + std::to_string(ArchiveTime(bad).ColumnValue()) +
                                  " WHERE description='outside'");
    EXPECT_FALSE(Archive().GetLastLabelTime());
    EXPECT_DOUBLE_EQ(Archive().Period.StartTime, D);
}

TEST_F(ViewQueries, SetPeriodReloadsOnlyWhenTheRangeChanges) {
    ASSERT_TRUE(Archive().SetPeriod(D, D + 1));
    ASSERT_EQ(Archive().LabelList().size(), 1u);
    ExecOn(Dir.File("v.vtq"),
           "INSERT INTO labels (type, rtime, description) VALUES (0, " + T(D + H(10)) + ", 'late')");
    EXPECT_FALSE(Archive().SetPeriod(D, D + 1));
    EXPECT_EQ(Archive().LabelList().size(), 1u);
    EXPECT_TRUE(Archive().SetPeriod(D, D + 2));
    EXPECT_EQ(Archive().LabelList().size(), 3u);
}

TEST_F(ViewQueries, ViewChannelsAreAnalogThenDiscreteInKindAndIndexOrder) {
    const auto& items = Archive().Period.AllItems;
    std::vector<std::int64_t> chinfo;
    for (const auto& item : items) chinfo.push_back(item->ChinfoId);
    EXPECT_EQ(chinfo, (std::vector<std::int64_t>{1, 4, 2, 5}));
    ASSERT_EQ(Archive().Period.AnalogItems.size(), 2u);
    ASSERT_EQ(Archive().Period.DiscreteItems.size(), 2u);
    const auto& a1 = *Archive().Period.AnalogItems[0];
    EXPECT_EQ(a1.Axis.GridMode, 2);
    EXPECT_DOUBLE_EQ(a1.Axis.Low, -5);
    EXPECT_EQ(a1.Title, "a1 / dev1");
    EXPECT_EQ(Archive().Period.AnalogItems[1]->Axis.GridMode, 0);  // stored 3
    EXPECT_EQ(Archive().Period.DiscreteItems[0]->Title, "d1!");
    EXPECT_FALSE(Archive().CountViewChannels());
    EXPECT_FALSE(Archive().CountViewEventDevices());

    ASSERT_TRUE(Bound->Sets.View.Locate("id", 2));
    EXPECT_TRUE(Archive().Period.AllItems.empty());
    EXPECT_TRUE(Archive().CountViewChannels());
    EXPECT_TRUE(Archive().CountViewEventDevices());
}

TEST_F(ViewQueries, PeriodDatasetsHoldTheHalfOpenRange) {
    ASSERT_TRUE(Archive().SetPeriod(D, D + 3));
    auto& sets = Bound->Sets;
    EXPECT_EQ(sets.TapeList.RecordCount(), 2u);  // both tapes of dev1; dev2's lies later
    EXPECT_EQ(sets.EventLog.RecordCount(), 2u);  // at the start and on day 2, not at the stop
    EXPECT_EQ(sets.Report.RecordCount(), 2u);
    EXPECT_EQ(sets.Labels.RecordCount(), 3u);

    const auto& labels = Archive().LabelList();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].Description, "free");
    EXPECT_EQ(labels[0].DeviceId, -1);
    EXPECT_EQ(labels[0].ChinfoId, -1);
    EXPECT_EQ(labels[0].DevSerial, -1);
    EXPECT_EQ(labels[0].TagId, 5);
    EXPECT_EQ(labels[0].Type, 2);
    EXPECT_EQ(labels[0].DevName, "");
    EXPECT_EQ(labels[0].TimeText, "2026.03.10 09:00:00");
    EXPECT_EQ(labels[1].Description, "big serial");
    EXPECT_EQ(labels[1].DevSerial, 3000000000LL);
    EXPECT_EQ(labels[1].ChannelName, "ao");
    EXPECT_EQ(labels[1].ChannelKind, "1");
    EXPECT_EQ(labels[2].Description, "typed");
    EXPECT_EQ(labels[2].Type, 0);
    EXPECT_EQ(labels[2].TagId, -1);
    EXPECT_EQ(labels[2].DevName, "dev1");
    EXPECT_EQ(labels[2].UserName, "");

    ASSERT_TRUE(Archive().SetPeriod(D, D));
    for (auto* set : {&sets.TapeList, &sets.EventLog, &sets.Report, &sets.Labels}) EXPECT_FALSE(set->Active());
    EXPECT_TRUE(Archive().LabelList().empty());
}

}  // namespace

namespace {

using namespace archivemodeltest;

class TrendRendering : public ViewQueries {};

TEST_F(TrendRendering, ShownItemsRenderToThePeriodsColumnsAndHiddenOnesWait) {
    auto& period = Archive().Period;
    ASSERT_EQ(period.AllItems.size(), 4u);
    Archive().ToggleTrendFlag(period.AllItems[3]->Id);
    Archive().ToggleGridFlag(period.AllItems[3]->Id);
    ASSERT_TRUE(Archive().SetPeriod(D, D + 1));
    ASSERT_GT(period.ColumnCount, 0);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(period.AllItems[i]->Rendered);
    }
    EXPECT_FALSE(period.AllItems[3]->Rendered);
    EXPECT_EQ(period.AnalogItems[0]->Columns.size(), static_cast<std::size_t>(period.ColumnCount));
    EXPECT_EQ(period.DiscreteItems[0]->ColumnHasData.size(), static_cast<std::size_t>(period.ColumnCount));
    EXPECT_TRUE(Prompt.Shown.empty());

    // Start equal to stop: every item, shown or not, gets zero columns.
    ASSERT_TRUE(Archive().SetPeriod(D, D));
    EXPECT_TRUE(period.AnalogItems[0]->Columns.empty());
    EXPECT_TRUE(period.DiscreteItems[1]->ColumnHasData.empty());
}

TEST_F(TrendRendering, OneShownItemRendersAloneAndResetRendersAgain) {
    auto& period = Archive().Period;
    for (std::size_t i = 1; i < period.AllItems.size(); ++i) {
        Archive().ToggleTrendFlag(period.AllItems[i]->Id);
        Archive().ToggleGridFlag(period.AllItems[i]->Id);
    }
    ASSERT_TRUE(Archive().SetPeriod(D, D + 1));
    EXPECT_TRUE(period.AllItems[0]->Rendered);
    EXPECT_EQ(period.AnalogItems[0]->Columns.size(), static_cast<std::size_t>(period.ColumnCount));
    for (std::size_t i = 1; i < period.AllItems.size(); ++i) EXPECT_FALSE(period.AllItems[i]->Rendered);
    Archive().ResetChannelFlags();
    EXPECT_FALSE(period.AllItems[0]->Rendered);
    Archive().LoadTrendData();
    EXPECT_TRUE(period.AllItems[0]->Rendered);
}

}  // namespace
