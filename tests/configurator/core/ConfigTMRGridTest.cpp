/*
 * Drives a timer grid over a built configuration with no form behind it: editors are created or
 * stored by cell, and the outcome is read from the TMR array or from the described cell. Timers
 * are rows under one header row, so grid row n edits TMR[n - 1]. The firmware version sets the
 * longest time and the visible columns. Scripted choosers, prompts and focus recorders play the
 * user, and a chooser's answer must be queued before the click that consumes it.
 */
#include <gtest/gtest.h>

#include "GridFakes.h"
#include "configurator/core/Configtmrgrid.h"
#include "support/ConfigBuilder.h"
#include "support/ScriptedPrompt.h"

using namespace Configurator;
using namespace gridfakes;

namespace {

// Members are built in declaration order, so Chooser exists before Grid takes it. Config is
// destroyed last, after the grid that was handed its raw pointer.
struct TMRGrid {
    explicit TMRGrid(std::uint32_t firmware, unsigned timers = 3)
        : Config(testsupport::ConfigBuilder(firmware).Timers(timers).Make()) {
        Grid.SetConfig(Config.get());
    }
    std::unique_ptr<TRegConfig> Config;
    TScriptedChooser Chooser;
    TConfigTMRGrid Grid{Chooser};
};

rtl::TGridEditor Masked(const std::string& text) {
    rtl::TGridEditor e = Text(text);
    e.Kind = rtl::TGridEditorKind::Mask;
    return e;
}

}  // namespace

TEST(ConfigTMRGrid, TimeIsHeldToTheDeviceMaximum) {
    struct Case {
        std::uint32_t firmware;
        const char* typed;
        std::uint32_t seconds;
    };
    // 24:59:59 is 24*3600 + 59*60 + 59 = 89999 seconds, which build 93 accepts; build 92 cuts it
    // to 86398, that is 23:59:58. An unfilled or malformed mask stores 0.
    const Case cases[] = {
        {RegVersion(2, 1, 160, 93), "24:59:59", 89999},
        {RegVersion(2, 1, 160, 92), "24:59:59", 86398},
        {RegVersion(2, 1, 160, 92), "01:02:03", 3723},
        {RegVersion(2, 1, 160, 93), "__:__:__", 0},
        {RegVersion(2, 1, 160, 93), "1x:00:00", 0},
    };
    for (const Case& c : cases) {
        TMRGrid g(c.firmware);
        // The nonzero start value shows that the zero cases really write 0 and do not just leave
        // the field alone.
        g.Config->TMR[1].Time = 77;
        g.Grid.StoreEditor(tmcTime, 2, Masked(c.typed));
        EXPECT_EQ(g.Config->TMR[1].Time, c.seconds) << c.typed;
    }
    TMRGrid g(RegVersion(2, 1, 160, 92));
    g.Config->TMR[0].Time = 86398;
    rtl::TGridEditor editor;
    ASSERT_TRUE(g.Grid.CreateEditor(tmcTime, 1, editor));
    EXPECT_EQ(editor.Kind, rtl::TGridEditorKind::Mask);
    EXPECT_EQ(editor.Text, "23:59:58");
    EXPECT_EQ(Look(g.Grid, tmcTime, 1).Background, rtl::TGridBackground::Default);
    // One second past the limit, written straight into the configuration because StoreEditor would
    // cut it. The cell is then marked red.
    g.Config->TMR[0].Time = 86399;
    EXPECT_EQ(Look(g.Grid, tmcTime, 1).Background, rtl::TGridBackground::Red);
}

TEST(ConfigTMRGrid, ValidateSendsTheUserToTheFirstFault) {
    testsupport::TScriptedPrompt prompt;
    struct Case {
        std::uint8_t repeat;
        std::uint32_t time;
        int col;
        const char* message;
    };
    // Repeat is checked before the time: the third case has both wrong and reports the repeat.
    const Case cases[] = {
        {2, 10, tmcRepeat, "некорректное значение параметра \"Повтор\""},
        {200, 10, tmcRepeat, "некорректное значение параметра \"Повтор\""},
        {255, 999999, tmcRepeat, "некорректное значение параметра \"Повтор\""},
        {1, 86399, tmcTime, "некорректное значение периода"},
    };
    for (const Case& c : cases) {
        TMRGrid g(RegVersion(2, 1, 160, 92));
        g.Config->TMR[1].Repeat = c.repeat;
        g.Config->TMR[1].Time = c.time;
        g.Config->TMR[2].Repeat = 7;  // a later fault waits for the first
        TRecordingFocus focus;
        int errors = 0;
        prompt.Shown.clear();
        EXPECT_FALSE(g.Grid.Validate(focus, prompt, [&] { ++errors; })) << int(c.repeat);
        EXPECT_EQ(errors, 1);
        ASSERT_EQ(focus.Cells.size(), 1u);
        // Focus rows leave out the header, so TMR[1] is row 1 here although StoreEditor addresses
        // it as row 2.
        EXPECT_EQ(focus.Cells[0], (rtl::TGridCell{c.col, 1}));
        ASSERT_EQ(prompt.Shown.size(), 1u);
        EXPECT_EQ(prompt.Shown[0].first, "error");
        EXPECT_EQ(prompt.Shown[0].second,
                  "Канал " + g.Config->Info.TimerNames[1] + ": " + c.message);
    }
    TMRGrid g(RegVersion(2, 1, 160, 93));
    g.Config->TMR[0].Repeat = 2;
    const rtl::TGridCellLook look = Look(g.Grid, tmcRepeat, 1);
    EXPECT_EQ(look.Text, "{2}");
    EXPECT_EQ(look.Background, rtl::TGridBackground::Red);
    g.Config->TMR[0].Repeat = 1;
    g.Config->TMR[0].Time = 89999;
    TRecordingFocus focus;
    EXPECT_TRUE(g.Grid.Validate(focus, prompt, {}));
    EXPECT_TRUE(focus.Cells.empty());
}

TEST(ConfigTMRGrid, LayoutFollowsTheDevice) {
    rtl::TGridLayout layout;
    TConfigTMRGrid::DesignedLayout(layout);
    // Without timers Layout returns false and the layout keeps its six designed columns. With four
    // timers the same object grows to nine columns and 4 + 1 rows.
    TMRGrid none(RegVersion(2, 1, 160), 0);
    EXPECT_FALSE(none.Grid.Layout(layout));
    EXPECT_EQ(layout.ColCount(), 6);

    TMRGrid g(RegVersion(2, 1, 160), 4);
    ASSERT_TRUE(g.Grid.Layout(layout));
    EXPECT_EQ(layout.ColCount(), 9);
    EXPECT_EQ(layout.RowCount(), 5);
    EXPECT_EQ(layout.ColWidth(tmcTime), 140);
    EXPECT_EQ(layout.ColWidth(tmcLabel), 140);
    EXPECT_EQ(layout.ColWidth(tmcLog), 70);
    EXPECT_EQ(layout.ColWidth(tmcAction4), 84);
    EXPECT_EQ(Look(g.Grid, tmcAction4, 0).Text, "Действие 4");

    TMRGrid old(RegVersion(2, 1, 60), 2);
    ASSERT_TRUE(old.Grid.Layout(layout));
    // An unsupported column is hidden by zero width, so the column indices stay the same on old
    // firmware.
    EXPECT_EQ(layout.ColWidth(tmcLog), 0);
    rtl::TGridEditor editor;
    EXPECT_FALSE(old.Grid.CreateEditor(tmcLog, 1, editor));
}

TEST(ConfigTMRGrid, EditsAndMoves) {
    TMRGrid g(RegVersion(2, 1, 160));
    // Row 3 is TMR[2]. Combo index 4 lies past the end of the repeat list and is held to 1.
    g.Grid.StoreEditor(tmcRepeat, 3, Combo(4));
    g.Grid.StoreEditor(tmcLog, 3, Combo(2));
    g.Grid.StoreEditor(tmcLabel, 3, Text("Пуск насоса"));
    const TRegTMRConfig& t = g.Config->TMR[2];
    EXPECT_EQ(t.Repeat, 1);
    EXPECT_EQ(t.LogMode, 2u);
    EXPECT_EQ(t.Label, "Пуск насоса");
    EXPECT_EQ(Look(g.Grid, tmcLog, 3).Text, "авария");

    // The fourth action is a timer action like the other three.
    rtl::TGridCell cell;
    ASSERT_TRUE(g.Grid.ActionCell(2, 3, cell));
    EXPECT_EQ(cell, (rtl::TGridCell{tmcAction4, 3}));
    EXPECT_FALSE(g.Grid.ActionCell(2, 4, cell));
    const TRegJob alarm = MakeJob(jtAlarm, 0);
    g.Chooser.Answers.push_back(PackJobCode(alarm));
    rtl::TGridEditor editor;
    ASSERT_TRUE(g.Grid.CreateEditor(tmcAction4, 3, editor));
    g.Grid.EditorButtonClick(tmcAction4, 3, editor);
    EXPECT_EQ(g.Config->TMR[2].Jobs[3], alarm);
    TMenuItem timerMenu;
    BuildEventActionMenu(*g.Config, timerMenu, eakTimer);
    ASSERT_EQ(g.Chooser.Offered.size(), 1u);
    EXPECT_EQ(g.Chooser.Offered[0].Items.size(), timerMenu.Items.size());

    for (unsigned i = 0; i < 3; ++i) g.Config->TMR[i].Time = i;
    // Dragging row 3 to row 1 is a chain of adjacent exchanges: times 0,1,2 become 0,2,1 and then
    // 2,0,1. A single swap of the end rows would give 2,1,0.
    for (const auto& [a, b] : rtl::GridMoveExchanges(3, 1)) g.Grid.ExchangeRows(a, b);
    EXPECT_EQ(g.Config->TMR[0].Time, 2u);
    EXPECT_EQ(g.Config->TMR[1].Time, 0u);
    EXPECT_EQ(g.Config->TMR[2].Time, 1u);
}
