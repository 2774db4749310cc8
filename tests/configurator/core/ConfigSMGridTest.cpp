/*
 * Tests the grid that edits a device's summators, one column each, through the calls a grid
 * control would make: lay out, draw a cell, create an editor, store it, click its button. Column c
 * belongs to SM[c - 1]. Stored input is held to limits, while odd values already in the config are
 * shown as they are, on red. The tests therefore write through the grid in some places and
 * straight into the records in others.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "GridFakes.h"
#include "configurator/core/Configsmgrid.h"
#include "support/ConfigBuilder.h"

using namespace Configurator;
using namespace gridfakes;

namespace {

struct SMGrid {
    // The input count matters because the source list is made from the analog inputs; passing 0
    // leaves nothing to choose.
    explicit SMGrid(unsigned summators, unsigned ai = 4)
        : Config(testsupport::ConfigBuilder(RegVersion(1, 8, 0)).AI(ai).Summators(summators).Make()) {
        Grid.SetConfig(Config.get());
    }
    std::unique_ptr<TRegConfig> Config;
    TScriptedChooser Chooser;
    TConfigSMGrid Grid{Chooser};
};

}  // namespace

TEST(ConfigSMGrid, LaysOutOneColumnPerSummator) {
    SMGrid none(0);
    rtl::TGridLayout designed;
    TConfigSMGrid::DesignedLayout(designed);
    rtl::TGridLayout layout = designed;
    // Refused without summators: the copy keeps the two designed columns, and the same copy is
    // then laid out for three.
    EXPECT_FALSE(none.Grid.Layout(layout));
    EXPECT_EQ(layout.ColCount(), 2);
    EXPECT_EQ(layout.ColWidth(0), 98);

    SMGrid three(3);
    ASSERT_TRUE(three.Grid.Layout(layout));
    EXPECT_EQ(layout.ColCount(), 4);
    EXPECT_EQ(layout.RowCount(), 17);
    EXPECT_EQ(layout.RowHeight(smrLabel), 2 * layout.DefaultRowHeight());
    EXPECT_EQ(Look(three.Grid, 0, smrSetpoint2).Text, "    уставка");
    EXPECT_TRUE(Look(three.Grid, 0, smrEvent2).Bold);
    // Headings come from the device's own name table, counted from 0, so column 3 takes entry 2.
    EXPECT_EQ(Look(three.Grid, 3, 0).Text, three.Config->Info.SummatorNames[2]);
    // The event caption rows are grey until focused, and open nothing.
    EXPECT_EQ(Look(three.Grid, 1, smrEvent1).Background, rtl::TGridBackground::ButtonFace);
    EXPECT_EQ(Look(three.Grid, 1, smrEvent1, true).Background, rtl::TGridBackground::Default);
    rtl::TGridEditor editor;
    EXPECT_FALSE(three.Grid.CreateEditor(1, smrEvent1, editor));
    EXPECT_FALSE(three.Grid.CreateEditor(4, smrWork, editor));  // beyond the summators
}

TEST(ConfigSMGrid, ValuesKeepTheirOwnDecimals) {
    struct Case {
        double typed;
        float value;
        int digits;
    };
    // Typed number, stored value, stored decimals. At least one decimal is kept, so 7 gets 1.
    // Input beyond the limits is stored as the limit with 1 decimal, although 999999.875 itself
    // has three. NaN has no place in the range and is stored as 0.
    const Case cases[] = {
        {1234.5, 1234.5f, 1},
        {7, 7.0f, 1},
        {999999.95, 999999.875f, 1},
        {-5e6, -999999.875f, 1},
        {0.125, 0.125f, 3},
        {std::numeric_limits<double>::quiet_NaN(), 0.0f, 1},
    };
    SMGrid g(2);
    for (const Case& c : cases) {
        g.Grid.StoreEditor(2, smrValue, Numeric(c.typed));
        const TRegSMConfig& sm = g.Config->SM[1];
        EXPECT_EQ(sm.Value, c.value) << c.typed;
        EXPECT_EQ(sm.Digits, c.digits) << c.typed;
        // The same number also goes into a setpoint of the other summator, since value and
        // setpoint must follow the same rules while each keeps its own Digits.
        g.Grid.StoreEditor(1, smrSetpoint2, Numeric(c.typed));
        EXPECT_EQ(g.Config->SM[0].Events[1].Setpoint, c.value) << c.typed;
        EXPECT_EQ(g.Config->SM[0].Events[1].Digits, c.digits) << c.typed;
    }
    rtl::TGridEditor editor;
    ASSERT_TRUE(g.Grid.CreateEditor(2, smrValue, editor));
    EXPECT_EQ(editor.Kind, rtl::TGridEditorKind::Numeric);
    EXPECT_DOUBLE_EQ(editor.Max, 999999.875);
    EXPECT_DOUBLE_EQ(editor.Min, -999999.875);
    // The editor shows the value with the decimals it was stored with.
    g.Config->SM[1].Value = 2.5f;
    // Set directly, past StoreEditor, to a count that 2.5 does not need. The editor must use the
    // stored 3 and show 2.500 in the locale's separator, not count the decimals afresh.
    g.Config->SM[1].Digits = 3;
    ASSERT_TRUE(g.Grid.CreateEditor(2, smrValue, editor));
    EXPECT_EQ(rtl::GridNumberText(editor), rtl::FormatGridNumber(2.5, "0.000"));
}

TEST(ConfigSMGrid, ListsAreHeldToTheirEntries) {
    SMGrid g(1);
    // Indexes past the end are held to the last entry, here 1 for the mode and 2 for the period,
    // and -1 becomes 0.
    g.Grid.StoreEditor(1, smrWork, Combo(5));
    g.Grid.StoreEditor(1, smrPeriod, Combo(7));
    g.Grid.StoreEditor(1, smrType1, Combo(-1));
    EXPECT_EQ(g.Config->SM[0].WorkMode, 1);
    EXPECT_EQ(g.Config->SM[0].Period, 2);
    EXPECT_EQ(g.Config->SM[0].Events[0].EventType, 0);
    EXPECT_EQ(Look(g.Grid, 1, smrPeriod).Text, "1 час");
    // Only editing corrects a value. One that is already in the config is drawn as its number in
    // braces on red, so the user can see that it matches no list entry.
    g.Config->SM[0].Period = 9;  // as a file may bring it
    EXPECT_EQ(Look(g.Grid, 1, smrPeriod).Text, "{9}");
    EXPECT_EQ(Look(g.Grid, 1, smrPeriod).Background, rtl::TGridBackground::Red);
}

TEST(ConfigSMGrid, SourceIsAnAnalogInput) {
    SMGrid g(1, 3);
    rtl::TGridEditor editor;
    // The list has one entry per analog input, in the device's order, so the chosen index can be
    // stored as the source directly.
    ASSERT_TRUE(g.Grid.CreateEditor(1, smrSource, editor));
    ASSERT_EQ(editor.Items.size(), 3u);
    EXPECT_EQ(editor.Items[2], g.Config->GetChannelFullNameOf(ckAI, 2));
    g.Grid.StoreEditor(1, smrSource, Combo(2));
    EXPECT_EQ(g.Config->SM[0].Source, 2);
    EXPECT_EQ(Look(g.Grid, 1, smrSource).Text, g.Config->GetChannelFullNameOf(ckAI, 2));

    // Nothing to choose from: no editor, and the stored index shown as it is.
    SMGrid bare(1, 0);
    bare.Config->SM[0].Source = 3;
    EXPECT_FALSE(bare.Grid.CreateEditor(1, smrSource, editor));
    const rtl::TGridCellLook look = Look(bare.Grid, 1, smrSource);
    EXPECT_EQ(look.Text, "{3}");
    EXPECT_EQ(look.Background, rtl::TGridBackground::Red);
}

TEST(ConfigSMGrid, ActionsArePickedFromTheMenu) {
    SMGrid g(3);
    rtl::TGridCell cell;
    // Summator 2 counted from 0 is column 3; the first action of its second event is row 15 of 17.
    // The clicks below use this same cell.
    ASSERT_TRUE(g.Grid.ActionCell(2, 1, 0, cell));
    EXPECT_EQ(cell, (rtl::TGridCell{3, 15}));
    // Three summators end at index 2 and two events at index 1.
    EXPECT_FALSE(g.Grid.ActionCell(3, 0, 0, cell));
    EXPECT_FALSE(g.Grid.ActionCell(0, 2, 0, cell));

    const TRegJob alarm = MakeJob(jtAlarm, 0);
    // The only answer in the script. The first click consumes it, so the second gets none and acts
    // as a dismissed menu.
    g.Chooser.Answers.push_back(PackJobCode(alarm));
    rtl::TGridEditor editor;
    ASSERT_TRUE(g.Grid.CreateEditor(3, 15, editor));
    EXPECT_EQ(editor.Kind, rtl::TGridEditorKind::Button);
    g.Grid.EditorButtonClick(3, 15, editor);
    EXPECT_EQ(g.Config->SM[2].Events[1].Jobs[0], alarm);
    // The button's editor is updated by the click itself, not only the record behind it.
    EXPECT_EQ(editor.Text, g.Config->GetEventJobTextPacked(alarm, false));
    EXPECT_EQ(Look(g.Grid, 3, 15).Text, editor.Text);
    EXPECT_TRUE(Look(g.Grid, 3, 15).ButtonLook);

    // A dismissed menu changes nothing.
    g.Grid.EditorButtonClick(3, 15, editor);
    // The menu was offered again, so the unchanged job below is due to the dismissal and not to a
    // click that did nothing.
    EXPECT_EQ(g.Chooser.Offered.size(), 2u);
    EXPECT_EQ(g.Config->SM[2].Events[1].Jobs[0], alarm);
}

TEST(ConfigSMGrid, ADragMovesTheSummator) {
    SMGrid g(3);
    // Each label names the place its record started from, which shows where the drag took it.
    for (unsigned i = 0; i < 3; ++i) g.Config->SM[i].Label = "sm" + std::to_string(i);
    // Column 3 dragged onto column 1, as the grid reports it.
    for (const auto& [a, b] : rtl::GridMoveExchanges(3, 1)) g.Grid.ExchangeCols(a, b);
    // The dragged record comes first and the two it passed move one place right, in their old
    // order.
    EXPECT_EQ(g.Config->SM[0].Label, "sm2");
    EXPECT_EQ(g.Config->SM[1].Label, "sm0");
    EXPECT_EQ(g.Config->SM[2].Label, "sm1");
    g.Grid.ExchangeCols(0, 1);  // the caption column is no summator
    EXPECT_EQ(g.Config->SM[0].Label, "sm2");
}
