#include <gtest/gtest.h>

#include "ViewerArchiveFixture.h"
#include "support/DstOffset.h"
#include "viewer/core/Labeledit.h"
#include "viewer/core/Periodpager.h"
#include "viewer/core/Periodtime.h"

namespace {

using namespace viewertest;
using Viewer::TPager;
using Viewer::TPageStep;

double March(int day, int h = 0, int m = 0) { return rtl::EncodeDateTime(2024, 3, day, h, m, 0, 0); }

// The fixture with its archive model bound and open on view 1.
struct TPagedArchive {
    TPagedArchive() {
        Fixture.Module.Connection1.Disconnect();
        Fixture.Module.BindArchive(Archive);
        Fixture.Module.Connection1.SetDatabase(Fixture.Path);
        if (!Archive.Open(false)) throw std::runtime_error("fixture not opened");
    }
    void Exec(const std::string& sql) { Fixture.Module.Connection1.ExecSQL(sql); }
    // Recorder 1's tapes replaced by the given [start, stop] pairs.
    void Tapes(const std::vector<std::pair<double, double>>& tapes) {
        Exec("DELETE FROM tape");
        int id = 1;
        for (const auto& [start, stop] : tapes)
            Exec("INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver) VALUES (1, " +
                 std::to_string(id++) + ", 1, " + std::to_string(Column(start)) + ", " + std::to_string(Column(stop)) +
                 ", 1, 0, 0)");
    }
    static std::int64_t Column(double t) { return RegArchive::ArchiveTime(MbTimeStampFromDateTime(t)).ColumnValue(); }
    bool Page(TPager pager, TPageStep step, double first, double last) {
        return Viewer::PageArchive(Archive, pager, step, first, last);
    }
    double Start() const { return Archive.Period.StartTime; }
    double Stop() const { return Archive.Period.StopTime; }

    archivemodeltest::TScriptedPrompt Prompt;
    testsupport::DstOffset Winter{0};
    TViewerArchive Fixture;
    RegArchive::TRegArchive Archive;
};

TEST(PeriodPager, TapeDaysAroundTheReference) {
    const struct {
        const char* Name;
        std::vector<std::pair<double, double>> Tapes;
        TPageStep Step;
        double Selected;  // one selected day
        double Start;     // the new period's first day
    } cases[] = {
        {"prev: the last earlier tape's day", {{March(7, 20), March(8, 5)}}, TPageStep::Prev, March(10), March(8)},
        {"prev: a tape over the reference ends later", {{March(9, 20), March(10, 6)}}, TPageStep::Prev, March(10), March(9)},
        {"next: a tape started before the reference", {{March(10, 22), March(11, 23)}}, TPageStep::Next, March(10), March(11)},
        {"next: the first later tape's day", {{March(13, 1), March(13, 2)}}, TPageStep::Next, March(10), March(13)},
        {"prev without an earlier tape: the first", {{March(12, 1), March(12, 2)}}, TPageStep::Prev, March(10), March(12)},
        {"next without a later tape: the last", {{March(5, 1), March(6, 2)}}, TPageStep::Next, March(10), March(6)},
        {"first", {{March(5, 1), March(6, 2)}, {March(9, 1), March(9, 2)}}, TPageStep::First, March(10), March(5)},
        {"last", {{March(5, 1), March(6, 2)}, {March(9, 1), March(9, 2)}}, TPageStep::Last, March(1), March(9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPagedArchive a;
        a.Tapes(c.Tapes);
        ASSERT_TRUE(a.Page(TPager::Tapes, c.Step, c.Selected, c.Selected));
        EXPECT_EQ(a.Start(), c.Start);
        EXPECT_EQ(a.Stop(), c.Start + 1);
    }
}

TEST(PeriodPager, NothingChangesWhenThereIsNothingNew) {
    TPagedArchive a;
    // Event Prev before the first event jumps to its day...
    ASSERT_TRUE(a.Page(TPager::Events, TPageStep::Prev, March(8), March(8)));
    EXPECT_EQ(a.Start(), March(10));
    // ...and from that day finds nothing earlier: the first is the period already.
    EXPECT_FALSE(a.Page(TPager::Events, TPageStep::Prev, March(10), March(10)));
    EXPECT_EQ(a.Start(), March(10));
    // Label Next past the last label's day, which is the period.
    ASSERT_TRUE(a.Page(TPager::Labels, TPageStep::Last, March(1), March(1)));
    EXPECT_EQ(a.Start(), March(11));
    EXPECT_FALSE(a.Page(TPager::Labels, TPageStep::Next, March(11), March(11)));
    EXPECT_EQ(a.Start(), March(11));
    // An archive without tapes pages nowhere.
    a.Tapes({});
    EXPECT_FALSE(a.Page(TPager::Tapes, TPageStep::Prev, March(10), March(10)));
    EXPECT_EQ(a.Start(), March(11));
}

TEST(PeriodPager, ReferencesComeFromTheSelectedLocalDays) {
    TPagedArchive a;
    // Next from a two-day selection 9-10 March starts after the 10th.
    a.Tapes({{March(10, 1), March(10, 2)}, {March(11, 1), March(11, 2)}});
    ASSERT_TRUE(a.Page(TPager::Tapes, TPageStep::Next, March(9), March(10)));
    EXPECT_EQ(a.Start(), March(11));
    // In summer the local midnight is 23:00 recorder time the day before.
    testsupport::DstOffset summer(1);
    EXPECT_EQ(rtl::MilliSecondsBetween(Viewer::NextPagerReference(rtl::EncodeDate(2024, 7, 10)),
                                       rtl::EncodeDateTime(2024, 7, 10, 23, 0, 0, 0)),
              0);
}

TEST(PeriodPager, EmptyViewLists) {
    TPagedArchive a;
    EXPECT_FALSE(Viewer::PagerListEmpty(a.Archive, TPager::Tapes));
    EXPECT_FALSE(Viewer::PagerListEmpty(a.Archive, TPager::Events));
    a.Exec("DELETE FROM history_ch WHERE history_id=1 AND chinfo_id IN (1, 2, 3, 6); DELETE FROM history_event");
    EXPECT_TRUE(Viewer::PagerListEmpty(a.Archive, TPager::Tapes));  // the totalisers do not count
    EXPECT_TRUE(Viewer::PagerListEmpty(a.Archive, TPager::Events));
    EXPECT_FALSE(Viewer::PagerListEmpty(a.Archive, TPager::Labels));
}

// --- labels ------------------------------------------------------------------------

struct TLabelArchive : TPagedArchive {
    TLabelArchive() { Archive.SetPeriod(March(10), March(11)); }
    Viewer::TRowSetEditor& Labels() { return Fixture.Module.dsLabels; }
    std::string Rows() {
        return archivemodeltest::QueryText(Fixture.Module.Connection1,
                                           "SELECT device_id, chinfo_id, type, rtime, username, description FROM labels "
                                           "ORDER BY id");
    }
};

TEST(LabelEdit, AddAtTheCursorDropsTheHundredths) {
    TLabelArchive a;
    const auto cursor = RegArchive::ArchiveTime(TMbTimeStamp{78, 56, 34, 12, 10, 3, 2024});
    const double shown = Viewer::NewLabelTime(a.Archive.Period, true, cursor, March(1));
    EXPECT_EQ(rtl::MilliSecondsBetween(shown, rtl::EncodeDateTime(2024, 3, 10, 12, 34, 56, 780)), 0);
    // Without the cursor, or without a period: now.
    EXPECT_EQ(Viewer::NewLabelTime(a.Archive.Period, false, cursor, March(1)), March(1));
    EXPECT_EQ(Viewer::NewLabelTime(RegArchive::TRegPeriod{}, true, cursor, March(1)), March(1));

    const std::size_t before = a.Labels().RowCount();
    Viewer::TLabelPickers seen;
    ASSERT_TRUE(Viewer::RunLabelEdit(a.Labels(), Viewer::TLabelEdit::Add, shown, [&](Viewer::TLabelPickers& p) {
        seen = p;
        a.Labels().FieldByName("description").SetTextValue("новая");
        return true;
    }));
    EXPECT_EQ(seen.Date, March(10));
    EXPECT_EQ(rtl::MilliSecondsBetween(seen.Time, rtl::EncodeTime(12, 34, 56, 780)), 0);
    const auto stored = RegArchive::ArchiveTime(TMbTimeStamp{0, 56, 34, 12, 10, 3, 2024}).ColumnValue();
    EXPECT_EQ(archivemodeltest::QueryText(a.Fixture.Module.Connection1,
                                          "SELECT rtime FROM labels WHERE description='новая'"),
              std::to_string(stored) + "\n");
    a.Archive.LoadLabels();
    EXPECT_EQ(a.Labels().RowCount(), before + 1);
}

TEST(LabelEdit, EditKeepsAnUnchangedTimeAndCopyTakesTheFields) {
    TLabelArchive a;
    // The stored time has hundredths, as labels from elsewhere may.
    a.Exec("UPDATE labels SET rtime=" + std::to_string(At(2024, 3, 10, 0, 0, 0, 42)) + " WHERE description='первая'");
    a.Archive.LoadLabels();
    ASSERT_TRUE(a.Labels().Locate({{"description", std::string("первая")}}));
    ASSERT_TRUE(Viewer::RunLabelEdit(a.Labels(), Viewer::TLabelEdit::Edit, March(1), [&](Viewer::TLabelPickers& p) {
        EXPECT_EQ(p.Date, March(10));
        a.Labels().FieldByName("username").SetTextValue("другой");
        return true;
    }));
    EXPECT_EQ(archivemodeltest::QueryText(a.Fixture.Module.Connection1, "SELECT rtime, username FROM labels WHERE "
                                                                        "description='первая'"),
              std::to_string(At(2024, 3, 10, 0, 0, 0, 42)) + "|другой\n");

    ASSERT_TRUE(a.Labels().Locate({{"description", std::string("первая")}}));
    const std::string rows = a.Rows();
    ASSERT_TRUE(Viewer::RunLabelEdit(a.Labels(), Viewer::TLabelEdit::Copy, March(1), [](Viewer::TLabelPickers& p) {
        p.Time += 1.0 / 24;  // an hour later
        return true;
    }));
    EXPECT_EQ(a.Rows(), rows + "1|1|1|" + std::to_string(At(2024, 3, 10, 1)) + "|другой|первая\n");
}

TEST(LabelEdit, CancelAndFailuresLeaveTheLabels) {
    TLabelArchive a;
    const std::string rows = a.Rows();
    EXPECT_FALSE(Viewer::RunLabelEdit(a.Labels(), Viewer::TLabelEdit::Add, March(10),
                                      [](Viewer::TLabelPickers&) { return false; }));
    EXPECT_EQ(a.Labels().State(), Viewer::TEditState::Browse);
    // A dialog that raises, a date the stamp cannot hold and a failing write.
    EXPECT_THROW(Viewer::RunLabelEdit(a.Labels(), Viewer::TLabelEdit::Edit, March(10),
                                      [](Viewer::TLabelPickers&) -> bool { throw rtl::Exception("boom"); }),
                 rtl::Exception);
    EXPECT_EQ(a.Labels().State(), Viewer::TEditState::Browse);
    EXPECT_THROW(Viewer::RunLabelEdit(a.Labels(), Viewer::TLabelEdit::Add, March(10),
                                      [](Viewer::TLabelPickers& p) {
                                          p.Date = rtl::EncodeDate(2150, 1, 1);
                                          return true;
                                      }),
                 rtl::EConvertError);
    EXPECT_EQ(a.Labels().State(), Viewer::TEditState::Browse);
    a.Exec("CREATE TRIGGER no_labels BEFORE INSERT ON labels BEGIN SELECT RAISE(ABORT, 'нет'); END");
    EXPECT_ANY_THROW(Viewer::RunLabelEdit(a.Labels(), Viewer::TLabelEdit::Copy, March(10),
                                          [](Viewer::TLabelPickers&) { return true; }));
    EXPECT_EQ(a.Labels().State(), Viewer::TEditState::Browse);
    EXPECT_EQ(a.Rows(), rows);
}

}  // namespace
