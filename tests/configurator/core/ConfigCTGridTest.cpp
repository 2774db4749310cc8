/*
 * Tests the grid that edits a device's counters, one column per counter, against a config built in
 * memory. Typed input goes through StoreEditor into the config's CT records, and the tests read it
 * back from the record and from the text the grid draws. Grid column c shows CT[c - 1], since
 * column 0 holds the captions. Action cells take their job from a scripted menu chooser, so no
 * window is needed.
 */
#include <gtest/gtest.h>

#include "GridFakes.h"
#include "configurator/core/Configctgrid.h"
#include "platform/FormatSettings.h"
#include "support/ConfigBuilder.h"

using namespace Configurator;
using namespace gridfakes;

namespace {

// Member order matters: Grid is built from Chooser, so Chooser must be declared before it. Grid
// also gets a raw pointer to the config, which the unique_ptr here owns; as the last member, Grid
// is destroyed first.
struct CTGrid {
    explicit CTGrid(unsigned counters, std::uint32_t firmware = RegVersion(1, 8, 0))
        : Config(testsupport::ConfigBuilder(firmware).Counters(counters).Make()) {
        Grid.SetConfig(Config.get());
    }
    std::unique_ptr<TRegConfig> Config;
    TScriptedChooser Chooser;
    TConfigCTGrid Grid{Chooser};
};

// A number as the grid shows it, in the locale's decimal separator.
std::string CTShown(const char* pointText) {
    // Takes numbers written with a point, so the expected texts hold under a locale with a decimal
    // comma as well: "10.00" becomes "10,00" there.
    std::string s = pointText;
    for (char& c : s)
        if (c == '.') c = rtl::FormatSettings().DecimalSeparator;
    return s;
}

}  // namespace

TEST(ConfigCTGrid, LaysOutOneColumnPerCounter) {
    CTGrid none(0);
    rtl::TGridLayout layout;
    TConfigCTGrid::DesignedLayout(layout);
    // Without counters Layout returns false and the designed two columns stay as they were.
    EXPECT_FALSE(none.Grid.Layout(layout));
    EXPECT_EQ(layout.ColCount(), 2);
    EXPECT_EQ(layout.ColWidth(0), 98);

    CTGrid three(3);
    ASSERT_TRUE(three.Grid.Layout(layout));
    // Three counters plus the caption column. The same layout object went through the refused call
    // above, so this also shows that it can still be used.
    EXPECT_EQ(layout.ColCount(), 4);
    EXPECT_EQ(layout.RowCount(), 15);
    EXPECT_EQ(layout.FixedCols(), 1);
    EXPECT_EQ(layout.FixedRows(), 1);
    EXPECT_EQ(layout.RowHeight(ctrLabel), 2 * layout.DefaultRowHeight());
    EXPECT_EQ(layout.ColWidth(2), 80);

    const std::pair<int, const char*> captions[] = {
        {ctrValue, "Значение"}, {ctrUnits, "Единицы"}, {ctrStep, "Шаг"}, {ctrLabel, "Описание"},
        {ctrEvent1, "Событие 1"}, {ctrType1, "    тип"}, {ctrSetpoint2, "    уставка"},
        {ctrAction12, "    действие 2"}, {ctrEvent2, "Событие 2"}};
    for (const auto& [row, text] : captions) EXPECT_EQ(Look(three.Grid, 0, row).Text, text) << row;
    EXPECT_TRUE(Look(three.Grid, 0, ctrEvent2).Bold);
    EXPECT_FALSE(Look(three.Grid, 0, ctrType2).Bold);
    EXPECT_EQ(Look(three.Grid, 1, 0).Text, "СЧ1");
    EXPECT_EQ(Look(three.Grid, 3, 0).Text, "СЧ3");
    EXPECT_EQ(Look(three.Grid, 3, 0).HAlign, rtl::TGridHAlign::Center);
    EXPECT_TRUE(Look(three.Grid, 0, 0).Text.empty());

    // Event captions are grey until focused and open nothing.
    EXPECT_EQ(Look(three.Grid, 2, ctrEvent1).Background, rtl::TGridBackground::ButtonFace);
    EXPECT_EQ(Look(three.Grid, 2, ctrEvent1, true).Background, rtl::TGridBackground::Default);
    rtl::TGridEditor editor;
    EXPECT_FALSE(three.Grid.CreateEditor(2, ctrEvent2, editor));
    EXPECT_FALSE(three.Grid.CreateEditor(4, ctrValue, editor));  // beyond the counters
    ASSERT_TRUE(three.Grid.CreateEditor(1, ctrType1, editor));
    EXPECT_EQ(editor.Kind, rtl::TGridEditorKind::Combo);
    // The position in this list is what gets stored as EventType: 0 for "В", 1 for "Н".
    EXPECT_EQ(editor.Items, (std::vector<std::string>{"В", "Н"}));
    ASSERT_TRUE(three.Grid.CreateEditor(1, ctrUnits, editor));
    EXPECT_EQ(editor.Kind, rtl::TGridEditorKind::Text);
    EXPECT_EQ(editor.MaxLength, 7);
}

TEST(ConfigCTGrid, ValueAndStepShareTheirDecimals) {
    CTGrid g(2);
    // The second counter, shown in column 2.
    TRegCTConfig& ct = g.Config->CT[1];
    // A step of 0.25 after a value of 10 shows the value with two decimals.
    g.Grid.StoreEditor(2, ctrValue, Numeric(10));
    g.Grid.StoreEditor(2, ctrStep, Numeric(0.25));
    EXPECT_EQ(ct.Value, 10.0f);
    EXPECT_EQ(ct.Step, 0.25f);
    // Value and Step share the one Digits field. The step's two decimals raise it to 2, which is
    // why the 10 is drawn as 10.00.
    EXPECT_EQ(ct.Digits, 2);
    EXPECT_EQ(Look(g.Grid, 2, ctrValue).Text, CTShown("10.00"));
    EXPECT_EQ(Look(g.Grid, 2, ctrStep).Text, CTShown("0.25"));
    EXPECT_EQ(Look(g.Grid, 2, ctrValue).HAlign, rtl::TGridHAlign::Right);

    // A coarser step afterwards does not cut the value's decimals.
    g.Grid.StoreEditor(2, ctrValue, Numeric(12.345));
    g.Grid.StoreEditor(2, ctrStep, Numeric(0.5));
    // 12.345 needs three decimals and 0.5 only one; the larger count stays.
    EXPECT_EQ(ct.Digits, 3);
    EXPECT_EQ(Look(g.Grid, 2, ctrValue).Text, CTShown("12.345"));
    rtl::TGridEditor editor;
    ASSERT_TRUE(g.Grid.CreateEditor(2, ctrValue, editor));
    // Value is a float, and 12.345 widened to double is off by far more than this comparison
    // allows. The editor must therefore get the number rounded to its decimals, or the user would
    // see stray digits.
    EXPECT_DOUBLE_EQ(editor.Number, 12.345);
    // Floats of this size are 0.0625 apart, so 999999.875 is held exactly and the limit is the
    // same number as float and as double.
    EXPECT_DOUBLE_EQ(editor.Max, 999999.875);
    EXPECT_DOUBLE_EQ(editor.Min, -999999.875);
    EXPECT_EQ(rtl::GridNumberText(editor), CTShown("12.345"));

    // Values beyond the limits are held to them.
    g.Grid.StoreEditor(1, ctrValue, Numeric(5e7));
    EXPECT_EQ(g.Config->CT[0].Value, 999999.875f);
    g.Grid.StoreEditor(1, ctrSetpoint2, Numeric(-2.5));
    EXPECT_EQ(g.Config->CT[0].Events[1].Setpoint, -2.5f);
    // A setpoint has its own Digits, apart from the one that value and step share: -2.5 gives 1.
    EXPECT_EQ(g.Config->CT[0].Events[1].Digits, 1);
    EXPECT_EQ(Look(g.Grid, 1, ctrSetpoint2).Text, CTShown("-2.5"));
}

TEST(ConfigCTGrid, TextsAndTypesAreStored) {
    struct Case {
        std::uint32_t firmware;
        int length;
    };
    // The permitted label length depends on the firmware: 31 characters on 1.8.0, 23 on 2.1.20.
    for (const Case c : {Case{RegVersion(1, 8, 0), 31}, Case{RegVersion(2, 1, 20), 23}}) {
        CTGrid g(1, c.firmware);
        rtl::TGridEditor editor;
        ASSERT_TRUE(g.Grid.CreateEditor(1, ctrLabel, editor));
        EXPECT_EQ(editor.MaxLength, c.length) << c.firmware;
    }
    CTGrid g(1);
    g.Grid.StoreEditor(1, ctrUnits, Text("м3"));
    g.Grid.StoreEditor(1, ctrLabel, Text("Счётчик воды на входе"));
    // The type list has two entries, so index 4 is held to the last, 1, and the missing selection
    // -1 below becomes 0.
    g.Grid.StoreEditor(1, ctrType2, Combo(4));
    g.Grid.StoreEditor(1, ctrType1, Combo(-1));
    const TRegCTConfig& ct = g.Config->CT[0];
    EXPECT_EQ(ct.Units, "м3");
    EXPECT_EQ(ct.Label, "Счётчик воды на входе");
    EXPECT_EQ(ct.Events[1].EventType, 1);
    EXPECT_EQ(ct.Events[0].EventType, 0);
    EXPECT_EQ(Look(g.Grid, 1, ctrType2).Text, "Н");
    EXPECT_TRUE(Look(g.Grid, 1, ctrLabel).WordWrap);
}

TEST(ConfigCTGrid, ActionsAndColumnMoves) {
    CTGrid g(3);
    rtl::TGridCell cell;
    // The arguments count counter, event and action from 0; the result is a grid cell. Counter 1
    // lands in column 2, and its last action in row 14, the last of the 15 rows.
    ASSERT_TRUE(g.Grid.ActionCell(1, 1, 1, cell));
    EXPECT_EQ(cell, (rtl::TGridCell{2, 14}));
    ASSERT_TRUE(g.Grid.ActionCell(0, 0, 0, cell));
    EXPECT_EQ(cell, (rtl::TGridCell{1, 8}));
    // With three counters the indexes end at 2, and with two events at 1, so both calls are
    // refused.
    EXPECT_FALSE(g.Grid.ActionCell(3, 0, 0, cell));
    EXPECT_FALSE(g.Grid.ActionCell(0, 2, 0, cell));

    const TRegJob alarm = MakeJob(jtAlarm, 0);
    // One answer is queued, as a packed job code. The first click uses it up; the later click
    // finds none and counts as a dismissed menu.
    g.Chooser.Answers.push_back(PackJobCode(alarm));
    rtl::TGridEditor editor;
    ASSERT_TRUE(g.Grid.CreateEditor(2, ctrAction22, editor));
    EXPECT_EQ(editor.Kind, rtl::TGridEditorKind::Button);
    g.Grid.EditorButtonClick(2, ctrAction22, editor);
    EXPECT_EQ(g.Config->CT[1].Events[1].Jobs[1], alarm);
    // The click writes the new text into the open editor too, so it agrees with the cell before
    // anything is redrawn.
    EXPECT_EQ(editor.Text, g.Config->GetEventJobTextPacked(alarm, false));
    EXPECT_EQ(Look(g.Grid, 2, ctrAction22).Text, editor.Text);
    EXPECT_TRUE(Look(g.Grid, 2, ctrAction22).ButtonLook);
    // The menu is that of a channel's event, and a dismissed one changes nothing.
    TMenuItem expected;
    BuildEventActionMenu(*g.Config, expected, eakChannel);
    ASSERT_EQ(g.Chooser.Offered.size(), 1u);
    EXPECT_EQ(g.Chooser.Offered[0].Items.size(), expected.Items.size());
    g.Grid.EditorButtonClick(2, ctrAction22, editor);
    EXPECT_EQ(g.Config->CT[1].Events[1].Jobs[1], alarm);
    g.Grid.EditorButtonClick(2, ctrSetpoint1, editor);  // no button there
    // Still two offers: the click on the setpoint row opened no menu.
    EXPECT_EQ(g.Chooser.Offered.size(), 2u);

    for (unsigned i = 0; i < 3; ++i) g.Config->CT[i].Label = "ct" + std::to_string(i);
    for (const auto& [a, b] : rtl::GridMoveExchanges(3, 1)) g.Grid.ExchangeCols(a, b);
    // The exchanges add up to a rotation: the dragged counter comes first and the others shift by
    // one. A plain swap of the two ends would give ct2, ct1, ct0.
    EXPECT_EQ(g.Config->CT[0].Label, "ct2");
    EXPECT_EQ(g.Config->CT[1].Label, "ct0");
    EXPECT_EQ(g.Config->CT[2].Label, "ct1");
    // Headings go by position, so they stay in order while the records move beneath them.
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(Look(g.Grid, c, 0).Text, "СЧ" + std::to_string(c));
    g.Grid.ExchangeCols(0, 1);  // the caption column is no counter
    EXPECT_EQ(g.Config->CT[0].Label, "ct2");
}
