/*
 * Tests the schedule grid, where items are rows under a two-row header and columns hold the
 * switch, repeat mode, start, duration and two actions. What a cell offers depends on other data:
 * the day cell changes its editor with the item's repeat mode, and the mode list and the duration
 * limit follow the firmware. The tests store editors as the grid would, then check both the item
 * and the drawn cell. Odd values are written straight into the config, as a loaded file could
 * bring them.
 */
#include <gtest/gtest.h>

#include "GridFakes.h"
#include "configurator/core/Configschedulegrid.h"
#include "platform/DateTime.h"
#include "support/ConfigBuilder.h"

using namespace Configurator;
using namespace gridfakes;

namespace {

// Twelve items on firmware that has a schedule by default. Tests that need the yearly mode must
// ask for 1.8.0, because 2.1.140 does not offer it.
struct ScheduleGrid {
    explicit ScheduleGrid(std::uint32_t firmware = RegVersion(2, 1, 140))
        : Config(testsupport::ConfigBuilder(firmware).Schedule(12).Make()) {
        Grid.SetConfig(Config.get());
    }
    // A reference into the config the grid works on, so a change here shows in the next draw. k
    // counts from 0 and must stay below 12.
    TRegScheduleItemConfig& Item(int k) { return Config->Schedule[static_cast<std::size_t>(k)]; }
    std::unique_ptr<TRegConfig> Config;
    TScriptedChooser Chooser;
    TConfigScheduleGrid Grid{Chooser};
};

// Stands for a mask editor as the grid hands it back, with whatever the user left in it, blanks
// included.
rtl::TGridEditor ScheduleMask(const std::string& text) {
    rtl::TGridEditor e;
    e.Kind = rtl::TGridEditorKind::Mask;
    e.Text = text;
    return e;
}

// Item k is drawn in row FirstItemRow + k.
constexpr int FirstItemRow = TConfigScheduleGrid::FixedRows;

}  // namespace

TEST(ConfigScheduleGrid, LaysOutTheItemsUnderTwoHeaderRows) {
    ScheduleGrid g;
    rtl::TGridLayout layout;
    TConfigScheduleGrid::DesignedLayout(layout);
    ASSERT_TRUE(g.Grid.Layout(layout));
    EXPECT_EQ(layout.ColCount(), 8);
    // Two header rows and twelve items.
    EXPECT_EQ(layout.RowCount(), 14);
    EXPECT_EQ(layout.FixedCols(), 1);
    EXPECT_EQ(layout.FixedRows(), 2);
    const int widths[] = {32, 76, 84, 56, 100, 76, 90, 90};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(layout.ColWidth(c), widths[c]) << c;
    EXPECT_EQ(layout.RowHeight(5), 21);

    // The spans of the header, as asked and as laid out.
    const rtl::TGridSpan tall{1, 2}, wide{2, 1}, covered{0, 0}, plain{1, 1};
    // These columns have one caption over both header rows. Columns 3 and 4 instead share a
    // caption in the top row and have their own below it.
    for (int c : {0, 1, 2, 5, 6, 7}) {
        EXPECT_EQ(TConfigScheduleGrid::HeaderSpan(c, 0), tall) << c;
        EXPECT_EQ(TConfigScheduleGrid::HeaderSpan(c, 1), covered) << c;
        EXPECT_EQ(layout.CellSpan(c, 0), tall) << c;
        EXPECT_EQ(layout.Origin(c, 1), (rtl::TGridCell{c, 0})) << c;
    }
    EXPECT_EQ(TConfigScheduleGrid::HeaderSpan(3, 0), wide);
    EXPECT_EQ(TConfigScheduleGrid::HeaderSpan(4, 0), covered);
    EXPECT_EQ(TConfigScheduleGrid::HeaderSpan(3, 1), plain);
    EXPECT_EQ(TConfigScheduleGrid::HeaderSpan(4, 1), plain);
    EXPECT_EQ(TConfigScheduleGrid::HeaderSpan(4, 5), plain);
    EXPECT_EQ(layout.CellSpan(3, 0), wide);
    EXPECT_EQ(layout.Origin(4, 0), (rtl::TGridCell{3, 0}));

    // The empty fifth text belongs to the cell covered by "запуск".
    const char* const top[] = {"№", "включено", "повтор", "запуск", "", "продолж.", "действие 1", "действие 2"};
    for (int c = 0; c < 8; ++c) EXPECT_EQ(Look(g.Grid, c, 0).Text, top[c]) << c;
    EXPECT_EQ(Look(g.Grid, 3, 1).Text, "время");
    EXPECT_EQ(Look(g.Grid, 4, 1).Text, "день");
    EXPECT_EQ(Look(g.Grid, 3, 1).HAlign, rtl::TGridHAlign::Center);

    // Below 1.6 there is no schedule to lay out.
    ScheduleGrid old(RegVersion(1, 5, 0));
    rtl::TGridLayout before;
    TConfigScheduleGrid::DesignedLayout(before);
    EXPECT_FALSE(old.Grid.Layout(before));
    // The refused layout keeps the three designed rows.
    EXPECT_EQ(before.RowCount(), 3);
}

TEST(ConfigScheduleGrid, RepeatModesComeFromTheDevice) {
    struct Case {
        std::uint32_t firmware;
        std::vector<std::string> modes;
    };
    const Case cases[] = {
        {RegVersion(1, 8, 0), {"час", "день", "неделя", "месяц", "год"}},
        {RegVersion(2, 1, 140), {"час", "день", "неделя", "месяц"}},
    };
    for (const Case& c : cases) {
        ScheduleGrid g(c.firmware);
        g.Item(0).Repeat = 3;
        rtl::TGridEditor editor;
        ASSERT_TRUE(g.Grid.CreateEditor(sccRepeat, FirstItemRow, editor));
        EXPECT_EQ(editor.Kind, rtl::TGridEditorKind::Combo);
        EXPECT_EQ(editor.Items, c.modes) << c.firmware;
        EXPECT_EQ(editor.ItemIndex, 3);
        // Mode 4 is missing from the 2.x list, so the editor opens with no selection there. The
        // cell still reads "год", because the mode itself is known.
        g.Item(0).Repeat = 4;  // yearly, which 2.x no longer offers
        ASSERT_TRUE(g.Grid.CreateEditor(sccRepeat, FirstItemRow, editor));
        EXPECT_EQ(editor.ItemIndex, c.modes.size() == 5 ? 4 : -1);
        EXPECT_EQ(Look(g.Grid, sccRepeat, FirstItemRow).Text, "год");
        // No selection stores the first entry's mode.
        g.Grid.StoreEditor(sccRepeat, FirstItemRow, Combo(-1));
        EXPECT_EQ(g.Item(0).Repeat, 0);
    }
    ScheduleGrid g;
    // Unlike mode 4, this number names no mode on either firmware, so it is drawn in braces on
    // red.
    g.Item(1).Repeat = 7;  // as a file may bring it
    const rtl::TGridCellLook look = Look(g.Grid, sccRepeat, FirstItemRow + 1);
    EXPECT_EQ(look.Text, "{7}");
    EXPECT_EQ(look.Background, rtl::TGridBackground::Red);
}

TEST(ConfigScheduleGrid, TheDayCellFollowsTheRepeatMode) {
    // 1.8.0 is used because it offers all five modes, including the yearly one tested last.
    ScheduleGrid g(RegVersion(1, 8, 0));
    const int row = FirstItemRow;
    rtl::TGridEditor editor;
    // Hourly and daily items have no day.
    EXPECT_FALSE(g.Grid.CreateEditor(sccDay, row, editor));
    // A fresh item repeats hourly, so its day cell is grey, empty and without an editor.
    EXPECT_EQ(Look(g.Grid, sccDay, row).Background, rtl::TGridBackground::ButtonFace);
    EXPECT_TRUE(Look(g.Grid, sccDay, row).Text.empty());

    // Switching to "неделя" shows the day name at once, and offers the week from Monday.
    g.Grid.StoreEditor(sccRepeat, row, Combo(2));
    EXPECT_EQ(g.Item(0).Repeat, 2);
    // The new item's weekday is 0, and weekdays count from Monday.
    EXPECT_EQ(Look(g.Grid, sccDay, row).Text, "понедельник");
    ASSERT_TRUE(g.Grid.CreateEditor(sccDay, row, editor));
    EXPECT_EQ(editor.Kind, rtl::TGridEditorKind::Combo);
    EXPECT_EQ(editor.Items, (std::vector<std::string>{"понедельник", "вторник", "среда", "четверг", "пятница",
                                                      "суббота", "воскресенье"}));
    EXPECT_EQ(editor.ItemIndex, 0);
    // Held to the last of seven entries, 6.
    g.Grid.StoreEditor(sccDay, row, Combo(9));
    EXPECT_EQ(g.Item(0).Weekday, 6u);
    EXPECT_EQ(Look(g.Grid, sccDay, row).Text, "воскресенье");

    // Monthly: whole days 1 to 31.
    g.Grid.StoreEditor(sccRepeat, row, Combo(3));
    g.Item(0).Day = 12;
    ASSERT_TRUE(g.Grid.CreateEditor(sccDay, row, editor));
    EXPECT_EQ(editor.Kind, rtl::TGridEditorKind::Spin);
    EXPECT_TRUE(editor.IntegersOnly);
    EXPECT_EQ(editor.Min, 1);
    EXPECT_EQ(editor.Max, 31);
    EXPECT_EQ(editor.Number, 12);
    // The editor just created is changed and stored back, the same round trip a user's edit makes.
    editor.Number = 28;
    g.Grid.StoreEditor(sccDay, row, editor);
    EXPECT_EQ(g.Item(0).Day, 28u);
    EXPECT_EQ(Look(g.Grid, sccDay, row).Text, "28");

    // Yearly: the day and the short month name; the year of the date is dropped.
    g.Grid.StoreEditor(sccRepeat, row, Combo(4));
    g.Item(0).Day = 5;
    g.Item(0).Month = 3;
    // Months count from 1, so 3 is March.
    EXPECT_EQ(Look(g.Grid, sccDay, row).Text, "5 мар");
    ASSERT_TRUE(g.Grid.CreateEditor(sccDay, row, editor));
    EXPECT_EQ(editor.Kind, rtl::TGridEditorKind::Date);
    EXPECT_EQ(editor.Format, "d MMM");
    int year = 0, month = 0, day = 0;
    rtl::DecodeDate(editor.Date, year, month, day);
    // Only month and day are compared, as the item holds no year for the picker's date to match.
    EXPECT_EQ(month, 3);
    EXPECT_EQ(day, 5);
    rtl::TDateTime picked = 0;
    ASSERT_TRUE(rtl::TryEncodeDate(2031, 12, 24, picked));
    editor.Date = picked;
    g.Grid.StoreEditor(sccDay, row, editor);
    EXPECT_EQ(g.Item(0).Day, 24u);
    EXPECT_EQ(g.Item(0).Month, 12u);
    EXPECT_EQ(Look(g.Grid, sccDay, row).Text, "24 дек");

    // 31 February, and a new item's zero month, open the picker on today.
    for (const auto& [d, m] : {std::pair{31u, 2u}, std::pair{0u, 0u}}) {
        g.Item(0).Day = d;
        g.Item(0).Month = m;
        ASSERT_TRUE(g.Grid.CreateEditor(sccDay, row, editor));
        EXPECT_EQ(editor.Date, rtl::Date()) << d << "." << m;
    }
    // The loop ends with month 0 in the item. The picker opens on today, but the cell still shows
    // the bad month on red, and opening the editor has not changed it.
    const rtl::TGridCellLook look = Look(g.Grid, sccDay, row);
    EXPECT_EQ(look.Text, "{0}");
    EXPECT_EQ(look.Background, rtl::TGridBackground::Red);
}

TEST(ConfigScheduleGrid, TimesAreCutToTheirLimits) {
    ScheduleGrid g;
    const int row = FirstItemRow + 2;
    TRegScheduleItemConfig& item = g.Item(2);
    rtl::TGridEditor editor;
    ASSERT_TRUE(g.Grid.CreateEditor(sccStart, row, editor));
    EXPECT_EQ(editor.Kind, rtl::TGridEditorKind::Mask);
    EXPECT_EQ(editor.Mask, "00:00");
    EXPECT_EQ(editor.Text, "00:00");

    // Hour and minute are limited separately: 25 becomes 23 and 70 becomes 59, with no carry from
    // minutes to hours.
    g.Grid.StoreEditor(sccStart, row, ScheduleMask("25:70"));
    EXPECT_EQ(item.StartHour, 23u);
    EXPECT_EQ(item.StartMinute, 59u);
    EXPECT_EQ(Look(g.Grid, sccStart, row).Text, "23:59");
    // Sets the known time that the rejected texts below must leave in place.
    g.Grid.StoreEditor(sccStart, row, ScheduleMask("07:05"));
    EXPECT_EQ(Look(g.Grid, sccStart, row).Text, "07:05");
    // A time that is not two numbers changes nothing.
    for (const char* text : {"1_:3_", "__:__", ":30", "12"}) {
        g.Grid.StoreEditor(sccStart, row, ScheduleMask(text));
        g.Grid.StoreEditor(sccDuration, row, ScheduleMask(text));
        EXPECT_EQ(item.StartHour, 7u) << text;
        EXPECT_EQ(item.StartMinute, 5u) << text;
        EXPECT_EQ(item.DurationHour, 0u) << text;
    }

    struct Case {
        std::uint32_t firmware;
        const char* stored;
    };
    // The wider duration limit starts at build 122 of 2.1.128 and also holds on 2.1.130, but not
    // on 2.2.1, so this is no plain "from version" test. Where it holds, 30:75 keeps its 30 hours
    // and is cut to 60 minutes; elsewhere it becomes 23:59.
    const Case cases[] = {
        {RegVersion(2, 1, 130), "30:60"},
        {RegVersion(2, 1, 128, 122), "30:60"},
        {RegVersion(2, 1, 128, 121), "23:59"},
        {RegVersion(2, 1, 100), "23:59"},
        {RegVersion(2, 2, 1), "23:59"},
        {RegVersion(1, 8, 0), "23:59"},
    };
    for (const Case& c : cases) {
        // The version is changed under a grid that already has its config. The limit must be
        // looked up when the value is stored, not remembered from SetConfig.
        g.Config->Info.FirmwareVersion = c.firmware;
        g.Grid.StoreEditor(sccDuration, row, ScheduleMask("30:75"));
        EXPECT_EQ(Look(g.Grid, sccDuration, row).Text, c.stored) << std::hex << c.firmware;
    }
    unsigned h = 0, m = 0;
    // Reading succeeds even for a number too big for 32 bits and holds it to the largest unsigned
    // value. Wrapped round, it would be 1215752191. The limits of the cell are applied later, so
    // the reader itself accepts such hours.
    EXPECT_TRUE(ReadScheduleTime("99999999999:1", h, m));
    EXPECT_EQ(h, 4294967295u);
}

TEST(ConfigScheduleGrid, SwitchActionsAndRowMoves) {
    ScheduleGrid g;
    const int row = FirstItemRow + 1;
    EXPECT_TRUE(Look(g.Grid, sccEnabled, row).CheckBox);
    EXPECT_FALSE(Look(g.Grid, sccEnabled, row).Checked);
    rtl::TGridEditor editor;
    ASSERT_TRUE(g.Grid.CreateEditor(sccEnabled, row, editor));
    EXPECT_EQ(editor.Kind, rtl::TGridEditorKind::CheckBox);
    editor.Checked = true;
    g.Grid.StoreEditor(sccEnabled, row, editor);
    EXPECT_EQ(g.Item(1).Enabled, 1);
    EXPECT_TRUE(Look(g.Grid, sccEnabled, row).Checked);
    // The check box editor is moved 2 pixels to the right within its cell; the combo of the repeat
    // column stays where it was.
    rtl::TGridRect rect{10, 20, 57, 21};
    g.Grid.ResizeEditor(sccEnabled, row, rect);
    EXPECT_EQ(rect.X, 12);
    rect.X = 10;
    g.Grid.ResizeEditor(sccRepeat, row, rect);
    EXPECT_EQ(rect.X, 10);

    rtl::TGridCell cell;
    // Item 3 is row 5, below the two header rows, and its second action is column 7. An item has a
    // single event, so the middle index must be 0; 1 is refused below.
    ASSERT_TRUE(g.Grid.ActionCell(3, 0, 1, cell));
    EXPECT_EQ(cell, (rtl::TGridCell{7, 5}));
    EXPECT_FALSE(g.Grid.ActionCell(12, 0, 0, cell));
    EXPECT_FALSE(g.Grid.ActionCell(0, 1, 0, cell));

    // The action menu is that of schedule items.
    TMenuItem expected;
    // Built directly for schedule items, to compare its number of top-level entries with the menu
    // the grid offers.
    BuildEventActionMenu(*g.Config, expected, eakSchedule);
    const TRegJob alarm = MakeJob(jtAlarm, 0);
    g.Chooser.Answers.push_back(PackJobCode(alarm));
    ASSERT_TRUE(g.Grid.CreateEditor(sccAction2, row, editor));
    EXPECT_EQ(editor.Kind, rtl::TGridEditorKind::Button);
    g.Grid.EditorButtonClick(sccAction2, row, editor);
    // The menu's packed code ends up as the job of item 1, second action. The row move below
    // relies on this job to show that whole records travel.
    EXPECT_EQ(g.Item(1).Jobs[1], alarm);
    EXPECT_EQ(editor.Text, g.Config->GetEventJobTextPacked(alarm, false));
    ASSERT_EQ(g.Chooser.Offered.size(), 1u);
    EXPECT_EQ(g.Chooser.Offered[0].Items.size(), expected.Items.size());
    EXPECT_EQ(Look(g.Grid, sccAction2, row).Text, editor.Text);

    // The third row dragged above the first takes its item along; the numbers stay.
    for (int k = 0; k < 3; ++k) g.Item(k).StartHour = static_cast<std::uint32_t>(k + 1);
    // A header row cannot be dragged, and the last item row is FirstItemRow + 11, so the target in
    // the next check lies one row too far.
    EXPECT_FALSE(g.Grid.CanMoveRow(1, FirstItemRow));
    EXPECT_FALSE(g.Grid.CanMoveRow(FirstItemRow, FirstItemRow + 12));
    ASSERT_TRUE(g.Grid.CanMoveRow(FirstItemRow + 2, FirstItemRow));
    for (const auto& [a, b] : rtl::GridMoveExchanges(FirstItemRow + 2, FirstItemRow)) g.Grid.ExchangeRows(a, b);
    EXPECT_EQ(g.Item(0).StartHour, 3u);
    EXPECT_EQ(g.Item(1).StartHour, 1u);
    EXPECT_EQ(g.Item(2).StartHour, 2u);
    // The alarm was stored in item 1, which moved down one place. Its jobs came along with the
    // hour.
    EXPECT_EQ(g.Item(2).Jobs[1], alarm);
    // Numbers are drawn from the row's position, not kept in the item, so they still read 1, 2, 3.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(Look(g.Grid, sccNumber, FirstItemRow + k).Text, std::to_string(k + 1));
}
