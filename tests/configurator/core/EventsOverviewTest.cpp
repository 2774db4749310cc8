// The events overview: the rows the walk over a configuration gives, and
// what each cell of them shows.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "configurator/core/Eventsoverview.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"

using namespace Configurator;
using rtl::TGridBackground;
using testsupport::ConfigBuilder;

namespace {

// 2.1.100: event log options and totaliser report kinds.
std::unique_ptr<TRegConfig> EventsPlant(std::uint32_t firmware = RegVersion(2, 1, 100)) {
    return ConfigBuilder(firmware).AI(4).AO(2).DI(2).Totalisers(2).Timers(2).Schedule(4).Make();
}

struct Cells {
    TEventsGrid& grid;
    rtl::TGridCellLook At(int col, int row) {
        rtl::TGridCellLook look;
        grid.DescribeCell(col, row + EventsGridFixedRows, false, look);
        return look;
    }
    std::string Text(int col, int row) { return At(col, row).Text; }
    bool Grey(int col, int row) { return At(col, row).Background == TGridBackground::ButtonFace; }
};

const TRegJob Alarm = MakeJob(jtAlarm, 0);

}  // namespace

TEST(EventsOverview, EmptyConfigurationShowsTheHeaderOnly) {
    auto c = EventsPlant();
    TEventsGrid grid;
    grid.SetConfig(c.get());
    EXPECT_TRUE(grid.Rows().empty());
    rtl::TGridLayout l;
    grid.Layout(l);
    EXPECT_EQ(l.RowCount(), 2);
    EXPECT_EQ(l.ColCount(), 8);
    EXPECT_EQ(l.FixedCols(), 1);
    EXPECT_EQ(l.FixedRows(), 2);
    EXPECT_EQ(l.CellSpan(3, 0), (rtl::TGridSpan{5, 1}));
    EXPECT_EQ(l.CellSpan(2, 0), (rtl::TGridSpan{1, 2}));
    rtl::TGridCellLook look;
    grid.DescribeCell(3, 0, false, look);
    EXPECT_EQ(look.Text, "Событие - источник");
    look = {};
    grid.DescribeCell(6, 1, false, look);
    EXPECT_EQ(look.Text, "событие №");
    look = {};
    grid.DescribeCell(2, 2, false, look);  // beyond the rows: empty
    EXPECT_TRUE(look.Text.empty());
}

TEST(EventsOverview, RowsFollowTheWalk) {
    auto c = EventsPlant();
    // Set in another order than the walk reports them.
    c->Schedule[0].Jobs[1] = Alarm;
    c->TMR[1].Jobs[0] = Alarm;
    c->TTL[0].Events[1].Jobs[0] = Alarm;
    c->DI[1].Events[0].Jobs[0] = Alarm;
    c->AO[0].Event.Jobs[1] = Alarm;
    c->AI[1].Events[2].Jobs[1] = Alarm;
    c->AI[1].Events[2].LogMode = 2;
    c->AI[0].Events[3].Jobs[0] = Alarm;

    TEventsGrid grid;
    grid.SetConfig(c.get());
    struct Expect {
        std::uint32_t kind, source, index, event, action;
    };
    const std::vector<Expect> expected{
        {TEventRow::Action, ejkAI, 0, 3, 0}, {TEventRow::Log, ejkAI, 1, 2, 0},   {TEventRow::Action, ejkAI, 1, 2, 1},
        {TEventRow::Action, ejkAO, 0, 0, 1}, {TEventRow::Action, ejkDI, 1, 0, 0}, {TEventRow::Action, ejkTTL, 0, 1, 0},
        {TEventRow::Action, ejkTMR, 1, 0, 0}, {TEventRow::Action, ejkSchedule, 0, 0, 1}};
    ASSERT_EQ(grid.Rows().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const TEventRow& r = grid.Rows()[i];
        EXPECT_EQ(r.Kind, expected[i].kind);
        EXPECT_EQ(r.SourceKind, expected[i].source);
        EXPECT_EQ(r.SourceIndex, expected[i].index);
        EXPECT_EQ(r.Event, expected[i].event);
        EXPECT_EQ(r.ActionIndex, expected[i].action);
    }
    rtl::TGridLayout l;
    grid.Layout(l);
    EXPECT_EQ(l.RowCount(), 10);

    // A refresh sees what changed since.
    c->Schedule[0].Jobs[1] = 0;
    grid.Refresh();
    EXPECT_EQ(grid.Rows().size(), expected.size() - 1);
}

TEST(EventsOverview, CellTexts) {
    auto c = EventsPlant();
    c->AI[1].Label = "Печь";
    c->AI[1].Events[2].LogMode = 2;
    c->AI[1].Events[2].Type = aietBelow;
    c->AI[1].Events[2].Jobs[1] = Alarm;
    c->AI[2].Events[0].Type = aietBreak;
    c->AI[2].Events[0].Jobs[0] = Alarm;
    c->TTL[1].Events[1].Jobs[0] = Alarm;
    c->Schedule[0].Jobs[0] = Alarm;
    TEventsGrid grid;
    grid.SetConfig(c.get());
    Cells cells{grid};
    ASSERT_EQ(grid.Rows().size(), 5u);

    // The log row of the analog input's event comes before its action.
    EXPECT_EQ(cells.Text(0, 0), "1");
    EXPECT_EQ(cells.Text(2, 0), "Журнал: авария");
    EXPECT_TRUE(cells.Grey(1, 0));
    EXPECT_EQ(cells.Text(3, 0), c->Info.AIChannels[1].Name + " (Печь)");
    EXPECT_EQ(cells.Text(4, 0), "Н");
    EXPECT_EQ(cells.Text(5, 0), c->AI[1].Events[2].GetSetpointText());
    EXPECT_EQ(cells.At(5, 0).HAlign, rtl::TGridHAlign::Right);
    EXPECT_EQ(cells.Text(6, 0), "3");
    EXPECT_EQ(cells.Text(7, 0), "1");

    EXPECT_EQ(cells.Text(2, 1), c->GetEventJobTextPacked(Alarm, false));
    EXPECT_EQ(cells.Text(7, 1), "2");
    EXPECT_EQ(cells.Text(1, 1), c->GetRelayTargetText(Alarm, true));
    EXPECT_EQ(cells.Grey(1, 1), cells.Text(1, 1).empty());

    // A break has no set-point.
    EXPECT_EQ(cells.Text(4, 2), "Обрыв");
    EXPECT_EQ(cells.Text(5, 2), "");
    EXPECT_TRUE(cells.Grey(5, 2));

    // A totaliser's second event on report-kind firmware is the hourly report.
    EXPECT_EQ(cells.Text(6, 3), "Часовой отчет");
    EXPECT_EQ(cells.Text(3, 3), c->Info.TotaliserNames[1]);

    EXPECT_EQ(cells.Text(3, 4), "расписание 1");
    for (int col : {4, 5, 6}) EXPECT_TRUE(cells.Grey(col, 4)) << col;
    rtl::TGridCellLook focused;
    grid.DescribeCell(4, 4 + EventsGridFixedRows, true, focused);
    EXPECT_EQ(focused.Background, TGridBackground::Default);
}

TEST(EventsOverview, LogRowsOnlyWithEventLogOptions) {
    for (const bool options : {true, false}) {
        auto c = EventsPlant(options ? RegVersion(2, 1, 100) : RegVersion(2, 1, 60));
        c->AI[0].Events[0].LogMode = 1;
        c->TTL[0].Events[2].TypeByte = 0x20;  // log mode 2 in the flag bits
        TEventsGrid grid;
        grid.SetConfig(c.get());
        ASSERT_EQ(grid.Rows().size(), options ? 2u : 0u);
        if (!options) continue;
        Cells cells{grid};
        EXPECT_EQ(cells.Text(2, 0), "Журнал: событие");
        EXPECT_EQ(cells.Text(2, 1), "Журнал: авария");
        EXPECT_EQ(cells.Text(6, 1), "Суточный отчет");
    }
    // Without report kinds a totaliser event is numbered.
    auto later = EventsPlant(RegVersion(2, 1, 160));
    later->TTL[0].Events[1].Jobs[0] = Alarm;
    TEventsGrid grid;
    grid.SetConfig(later.get());
    ASSERT_EQ(grid.Rows().size(), 1u);
    EXPECT_EQ(Cells{grid}.Text(6, 0), "2");
}
