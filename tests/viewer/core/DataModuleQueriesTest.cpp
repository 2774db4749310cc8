/*
 * Runs the data module's queries against a fixture archive and compares the rows that come back
 * with the expected ones. The fixture opens the views before each test. A test then binds a set's
 * extra parameters, lets Range bind the period and open the set, and reads one column as strings
 * through Column. Event and report results follow the module's current view, while the tape list
 * takes its view as a parameter.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ViewerArchiveFixture.h"

namespace {

using namespace viewertest;

// Keeps the records in the order the set delivers them, so comparing the result checks the row
// order too. The field must exist in the set, because its index goes straight into Value.
std::vector<std::string> Column(RegArchive::TRegDataSet& set, const char* field) {
    std::vector<std::string> out;
    const int c = set.FieldIndex(field);
    for (std::size_t r = 0; r < set.RecordCount(); ++r) out.push_back(set.Value(r, static_cast<std::size_t>(c)).AsString());
    return out;
}

class DataModuleQueries : public ::testing::Test {
protected:
    void SetUp() override { A.OpenViews(); }
    // Opening is the last step, so other parameters, such as history_id or ch_type_l, have to be
    // set before the call. The caller picks the time unit: At values for events, labels and tapes,
    // MinutesAt values for reports.
    void Range(RegArchive::TRegDataSet& set, std::int64_t begin, std::int64_t end) {
        set.ParamByName("tbegin").SetLargeInt(begin);
        set.ParamByName("tend").SetLargeInt(end);
        set.Open();
    }
    TViewerArchive A;
    Viewer::TDataModule1& M = A.Module;
};

TEST_F(DataModuleQueries, EventsAndLabelsTakeHalfOpenPeriods) {
    const std::int64_t day10 = At(2024, 3, 10), day11 = At(2024, 3, 11);
    const struct {
        RegArchive::TRegDataSet* Set;
        const char* Field;
        std::int64_t Begin, End;
        std::vector<std::string> Rows;
    } cases[] = {
        {&M.qEventLog, "event_id", day10, day11, {"1", "2"}},
        {&M.qEventLog, "event_id", day10, day10 + 1, {"1"}},  // the start belongs
        {&M.qEventLog, "event_id", At(2024, 3, 10, 23, 59), day11 + 1, {"2", "3"}},
        {&M.qEventLog, "event_id", day11, At(2024, 3, 12), {"3"}},  // the end does not
        {&M.qLabels, "type", day10, day11, {"1", "7"}},
        {&M.qLabels, "type", day10, At(2024, 3, 10, 12), {"1"}},
        {&M.qLabels, "type", day11, At(2024, 3, 12), {"2"}},
        {&M.qReportTags, "type", day10, day11, {"1", "7"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Set->Name() + " " + std::to_string(c.Begin));
        Range(*c.Set, c.Begin, c.End);
        EXPECT_EQ(Column(*c.Set, c.Field), c.Rows);
    }
    // The other view holds the other recorder's events only.
    M.qView.Next();
    // Moving to the next view does not switch the detail sets at once. The poll answers false
    // until the clock has moved on, here by 200 ms, so the query has to wait for the poll that
    // answers true.
    EXPECT_FALSE(M.PollDetails());
    A.Clock.Now += std::chrono::milliseconds(200);
    ASSERT_TRUE(M.PollDetails());
    Range(M.qEventLog, day10, day11);
    EXPECT_EQ(Column(M.qEventLog, "event_id"), std::vector<std::string>{"4"});
}

// Unlike an event, a tape counts as soon as it touches either end of the period. The expected
// order matters as well: 174 comes before 173.
TEST_F(DataModuleQueries, TapesOverlapInclusivelyAndBelongToTheViewsRecorders) {
    const struct {
        std::int64_t Begin, End, View;
        std::vector<std::string> Tapes;
    } cases[] = {
        // both ends touch; 175's recorder is in no view
        {At(2024, 3, 10), At(2024, 3, 11), 1, {"171", "172", "174", "173"}},
        {At(2024, 3, 10, 6, 10), At(2024, 3, 10, 6, 30), 1, {"172"}},  // inside one tape
        {At(2024, 3, 10, 1), At(2024, 3, 10, 5), 1, {}},
        {At(2024, 3, 10), At(2024, 3, 11), 2, {"174"}},
        {At(2024, 3, 10), At(2024, 3, 11), 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.View);
        M.qTapeList.ParamByName("history_id").SetLargeInt(c.View);
        Range(M.qTapeList, c.Begin, c.End);
        EXPECT_EQ(Column(M.qTapeList, "tape_id"), c.Tapes);
    }
    // The device's own key comes as ID_1 beside the tape's ID.
    M.qTapeList.ParamByName("history_id").SetLargeInt(2);
    Range(M.qTapeList, At(2024, 3, 10), At(2024, 3, 11));
    EXPECT_EQ(M.qTapeList.FieldByName("tape_id").AsLargeInt(), 174);
    EXPECT_EQ(M.qTapeList.FieldByName("ID").AsLargeInt(), 4);
    EXPECT_EQ(M.qTapeList.FieldByName("ID_1").AsLargeInt(), 2);
}

TEST_F(DataModuleQueries, ReportsOfTheViewByKindAndTime) {
    const std::int64_t day10 = MinutesAt(2024, 3, 10), day12 = MinutesAt(2024, 3, 12);
    Range(M.qReport, day10, day12);
    std::vector<std::string> kinds = Column(M.qReport, "ch_type");
    // Row order is not under test here, so the kinds are sorted first. This test sets no kind
    // bounds for qReport and relies on the module's preset 4 to 5.
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"4", "4", "5", "5"}));  // the analog channel's row is left out

    M.qReportTTL.ParamByName("ch_type_l").SetInteger(4);
    M.qReportTTL.ParamByName("ch_type_h").SetInteger(4);
    Range(M.qReportTTL, day10, day12);
    EXPECT_EQ(Column(M.qReportTTL, "period"), (std::vector<std::string>{"1", "2"}));  // one time, by period
    M.qReportTTL.ParamByName("ch_type_h").SetInteger(5);
    // The low bound of 4 is still set from the run above, so this reads kinds 4 to 5, over one day
    // instead of two.
    Range(M.qReportTTL, day10, MinutesAt(2024, 3, 11));
    EXPECT_EQ(Column(M.qReportTTL, "value"), (std::vector<std::string>{"0.5", "3.14159", "7"}));
    // The statement selects neither ChannelName nor stime; both are added on top of the query.
    // stime is the report time as a date value, here midnight of 10 March 2024.
    EXPECT_EQ(M.qReportTTL.FieldByName("ChannelName").AsString(), "СМ1");
    EXPECT_DOUBLE_EQ(M.qReportTTL.FieldByName("stime").AsFloat(),
                     MbTimeStampToDateTime(TMbTimeStamp{0, 0, 0, 0, 10, 3, 2024}));
}

}  // namespace
