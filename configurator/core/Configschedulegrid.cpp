/*
 * Shows and edits the schedule items of a configuration as grid rows below two header rows. Item()
 * maps a row to its item and returns null for anything else, and the cell methods build on it. The
 * repeat mode decides what the day cell is, so DescribeDay, CreateDayEditor and StoreDay switch on
 * the same field and have to stay in step. Time texts go through ReadScheduleTime and are limited
 * before they are stored. SetConfig supplies the configuration, which the grid edits in place and
 * does not own; Layout has to be called again when the number of items changes.
 */
#include "configurator/core/Configschedulegrid.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <iterator>
#include <limits>

#include "configurator/core/Functiongridcells.h"
#include "platform/DateTime.h"
#include "platform/Format.h"
#include "platform/StringList.h"

namespace Configurator {

namespace {

// Indexed by column like ScheduleHeader1 below. The empty text after "запуск" belongs to a cell
// that the span of the start header covers.
const char* const ScheduleHeader0[sccColCount] = {"№",     "включено", "повтор",     "запуск",
                                                  "",      "продолж.", "действие 1", "действие 2"};
const char* const ScheduleHeader1[sccColCount] = {"", "", "", "время", "день", "", "", ""};
// Wide enough for the headers and the longest weekday in the window font.
constexpr int ScheduleColWidths[sccColCount] = {32, 76, 84, 56, 100, 76, 90, 90};
// The cell texts keep their own lists, whatever the device offers.
const char* const ScheduleRepeatTexts[] = {"час", "день", "неделя", "месяц", "год"};
constexpr int ScheduleRepeatCount = static_cast<int>(std::size(ScheduleRepeatTexts));
// Indexed by the stored month less one, so month 3 is "мар".
const char* const ScheduleMonthTexts[] = {"янв", "фев", "мар", "апр", "май", "июн",
                                          "июл", "авг", "сен", "окт", "ноя", "дек"};
constexpr const char* ScheduleTimeMask = "00:00";
constexpr unsigned ScheduleWeekdays = 7;

// The stored repeat codes, which also index ScheduleRepeatTexts. The two orders must agree: code 2
// is srWeek and "неделя".
enum TScheduleRepeat : unsigned { srHour = 0, srDay, srWeek, srMonth, srYear };

// Digits as "%u" reads them: leading blanks skipped, at least one digit,
// saturating where the number would not fit.
bool ReadScheduleNumber(const std::string& text, std::size_t& pos, unsigned& value) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos]))) ++pos;
    // Taken after the blanks, so that blanks alone do not count as a number.
    const std::size_t start = pos;
    unsigned long long v = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        // The sum is made in a wider type and cut back at each digit, so it cannot wrap however
        // long the text is: "99999999999" gives 4294967295.
        v = std::min<unsigned long long>(v * 10 + unsigned(text[pos] - '0'), std::numeric_limits<unsigned>::max());
        ++pos;
    }
    // Without a digit the value becomes 0 and the result is false, so callers must look at the
    // result.
    value = static_cast<unsigned>(v);
    return pos > start;
}

rtl::TGridEditor ScheduleTimeEditor(const std::string& text) {
    rtl::TGridEditor editor;
    editor.Kind = rtl::TGridEditorKind::Mask;
    editor.Mask = ScheduleTimeMask;
    editor.Text = text;
    return editor;
}

// Durations up to 99:60 came with 2.1.128.122; the 2.2 line keeps 23:59.
bool HasLongScheduleDuration(std::uint32_t version) {
    return version >= RegVersion(2, 1, 128, 122) && !IsFirmwareLine22(version);
}

}  // namespace

// The fixed part, the widths and the header's spans.
void TConfigScheduleGrid::LayOutScheduleHeader(rtl::TGridLayout& layout) {
    // Both callers set the grid's size first, since the widths and spans refer to its cells.
    layout.SetFixed(1, FixedRows);
    for (int c = 0; c < sccColCount; ++c) layout.SetColWidth(c, ScheduleColWidths[c]);
    for (int c = 0; c < sccColCount; ++c)
        for (int r = 0; r < FixedRows; ++r) {
            const rtl::TGridSpan span = HeaderSpan(c, r);
            // Just the cell that starts a span is set. The covered cells answer 0 × 0 and are
            // passed over, as are plain 1 × 1 cells.
            if (span.Cols > 1 || span.Rows > 1) layout.SetCellSpan(c, r, span.Cols, span.Rows);
        }
}

bool ReadScheduleTime(const std::string& text, unsigned& hours, unsigned& minutes) {
    std::size_t pos = 0;
    unsigned h = 0, m = 0;
    // The colon must follow the hours directly, while blanks before either number are skipped: "7:
    // 5" reads as 7 and 5, "7 :5" fails. Text after the minutes is ignored.
    if (!ReadScheduleNumber(text, pos, h) || pos >= text.size() || text[pos] != ':') return false;
    ++pos;
    if (!ReadScheduleNumber(text, pos, m)) return false;
    // The results are written only once both numbers are read, so a failed call leaves the
    // caller's values as they were.
    hours = h;
    minutes = m;
    return true;
}

void TConfigScheduleGrid::DesignedLayout(rtl::TGridLayout& layout) {
    // A layout that needs no configuration: the header and one item row.
    layout.SetSize(sccColCount, FixedRows + 1);
    LayOutScheduleHeader(layout);
}

bool TConfigScheduleGrid::Layout(rtl::TGridLayout& layout) const {
    if (!FConfig || FConfig->Info.FirmwareVersion < RegVersion(1, 6, 0)) return false;
    layout.SetSize(sccColCount, static_cast<int>(FConfig->Schedule.size()) + FixedRows);
    LayOutScheduleHeader(layout);
    return true;
}

unsigned TConfigScheduleGrid::Count() const { return FConfig ? static_cast<unsigned>(FConfig->Schedule.size()) : 0; }

rtl::TGridSpan TConfigScheduleGrid::HeaderSpan(int col, int row) {
    // The columns whose header is one cell two rows high. The last test takes in the duration and
    // both actions, as they come at the end of the enum.
    const bool single = col == sccNumber || col == sccEnabled || col == sccRepeat || col >= sccDuration;
    if (row == 0) {
        if (single) return {1, 2};
        if (col == sccStart) return {2, 1};
        if (col == sccDay) return {0, 0};
    }
    if (row == 1 && single) return {0, 0};
    return {1, 1};
}

bool TConfigScheduleGrid::ActionCell(unsigned item, unsigned event, unsigned action, rtl::TGridCell& cell) const {
    // An item has a single event, number 0, with actions 0 and 1. Item 2 with action 1 gives
    // column 7 and row 4.
    if (item >= Count() || event > 0 || action > 1) return false;
    cell = {sccAction1 + static_cast<int>(action), static_cast<int>(item) + FixedRows};
    return true;
}

// The common row check: null without a configuration, for the header rows and past the last item.
// The pointer leads into the configuration itself, so writing through it edits the stored item.
TRegScheduleItemConfig* TConfigScheduleGrid::Item(int Row) const {
    if (!FConfig || Row < FixedRows || Row >= static_cast<int>(Count()) + FixedRows) return nullptr;
    return &FConfig->Schedule[static_cast<std::size_t>(Row - FixedRows)];
}

void TConfigScheduleGrid::DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) {
    if (Col < 0 || Col >= sccColCount || Row < 0) return;
    // Answered before an item is looked up, so the header is drawn without a configuration too.
    if (Row < FixedRows) {
        Look.Text = Row == 0 ? ScheduleHeader0[Col] : ScheduleHeader1[Col];
        Look.HAlign = rtl::TGridHAlign::Center;
        return;
    }
    const TRegScheduleItemConfig* item = Item(Row);
    if (!item) return;
    switch (Col) {
        case sccNumber:
            // The number comes from the row and not from the item: row 2 shows 1, whichever item
            // stands there.
            Look.Text = rtl::Format("%u", unsigned(Row - FixedRows + 1));
            Look.HAlign = rtl::TGridHAlign::Center;
            return;
        case sccEnabled:
            Look.CheckBox = true;
            Look.Checked = item->Enabled != 0;
            return;
        case sccRepeat: SetEnumCellText(Look, item->Repeat, ScheduleRepeatTexts, ScheduleRepeatCount); return;
        case sccStart: Look.Text = item->GetStartText(); return;
        case sccDay: DescribeDay(*item, Focused, Look); return;
        case sccDuration: Look.Text = item->GetEndText(); return;
        // Only the two action columns get here, because Col was limited above, so the index is 0
        // or 1.
        default: DescribeActionCell(Look, *FConfig, item->Jobs[static_cast<std::size_t>(Col - sccAction1)]); return;
    }
}

void TConfigScheduleGrid::DescribeDay(const TRegScheduleItemConfig& item, bool Focused,
                                      rtl::TGridCellLook& Look) const {
    switch (item.Repeat) {
        case srWeek: {
            // A weekday outside 0 to 6 has no name and is shown as its number, 9 as {9}, and
            // marked as unknown.
            const bool known = item.Weekday < ScheduleWeekdays;
            SetCellText(Look, known ? item.GetDayName() : rtl::Format("{%u}", item.Weekday), !known);
            return;
        }
        case srMonth: Look.Text = rtl::Format("%u", item.Day); return;
        case srYear:
            // Months count from 1. The test also guards the table below: day 5 of month 3 gives "5
            // мар", month 13 gives {13}.
            if (item.Month >= 1 && item.Month <= 12)
                Look.Text = rtl::Format("%d %s", int(item.Day), ScheduleMonthTexts[item.Month - 1]);
            else
                SetCellText(Look, rtl::Format("{%u}", item.Month), true);
            return;
        // Hourly and daily items, and repeat codes not listed here, have no day. CreateDayEditor
        // refuses an editor for the same cases.
        default: GreyUnlessFocused(Look, Focused); return;
    }
}

bool TConfigScheduleGrid::CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) {
    const TRegScheduleItemConfig* item = Item(Row);
    if (!item) return false;
    switch (Col) {
        case sccEnabled:
            Editor.Kind = rtl::TGridEditorKind::CheckBox;
            Editor.Checked = item->Enabled != 0;
            return true;
        case sccRepeat: {
            // The choices are the modes the device offers, unlike the cell's text, which comes
            // from the fixed list above.
            const rtl::TStringList& modes = FConfig->Info.PeriodNames;
            Editor.Kind = rtl::TGridEditorKind::Combo;
            for (int i = 0; i < modes.Count(); ++i) Editor.Items.push_back(modes[i]);
            // The repeat code is held as the entry's object, because the position in the device's
            // list need not equal the code.
            Editor.ItemIndex = modes.IndexOfObject(item->Repeat);
            return true;
        }
        case sccStart: Editor = ScheduleTimeEditor(item->GetStartText()); return true;
        case sccDay: return CreateDayEditor(*item, Editor);
        case sccDuration: Editor = ScheduleTimeEditor(item->GetEndText()); return true;
        case sccAction1:
        case sccAction2:
            Editor = ActionCellEditor(*FConfig, item->Jobs[static_cast<std::size_t>(Col - sccAction1)]);
            return true;
        default: return false;
    }
}

// The kind of editor opened here decides which field StoreDay reads back: ItemIndex for a week,
// Number for a month, Date for a year.
bool TConfigScheduleGrid::CreateDayEditor(const TRegScheduleItemConfig& item, rtl::TGridEditor& Editor) const {
    switch (item.Repeat) {
        case srWeek: {
            rtl::TStringList days;
            TRegScheduleItemConfig::FillDayNames(days);
            Editor.Kind = rtl::TGridEditorKind::Combo;
            for (int i = 0; i < days.Count(); ++i) Editor.Items.push_back(days[i]);
            Editor.ItemIndex = item.Weekday < ScheduleWeekdays ? static_cast<int>(item.Weekday) : -1;
            return true;
        }
        case srMonth:
            Editor.Kind = rtl::TGridEditorKind::Spin;
            Editor.IntegersOnly = true;
            Editor.Min = 1;
            // A monthly item names no month, so the day may go up to 31.
            Editor.Max = 31;
            Editor.Number = item.Day;
            return true;
        case srYear:
            // A day and month that make no date this year open on today.
            Editor.Kind = rtl::TGridEditorKind::Date;
            Editor.Format = "d MMM";
            Editor.Date = item.GetDateThisYear();
            return true;
        default: return false;
    }
}

void TConfigScheduleGrid::StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) {
    TRegScheduleItemConfig* item = Item(Row);
    if (!item) return;
    unsigned hours = 0, minutes = 0;
    switch (Col) {
        case sccEnabled: item->Enabled = Editor.Checked ? 1 : 0; return;
        case sccRepeat: {
            const rtl::TStringList& modes = FConfig->Info.PeriodNames;
            // An editor without a selection counts as the first entry; an empty list then fails
            // the next test and stores nothing.
            const int i = std::max(Editor.ItemIndex, 0);
            // Stores the code attached to the entry, the counterpart of IndexOfObject in
            // CreateEditor.
            if (i < modes.Count()) item->Repeat = static_cast<std::uint8_t>(modes.Objects(i));
            return;
        }
        case sccStart:
            // A text that cannot be read keeps the old start time. Numbers that are too large are
            // limited one by one, so "25:70" becomes 23:59.
            if (ReadScheduleTime(Editor.Text, hours, minutes)) {
                item->StartHour = std::min(hours, 23u);
                item->StartMinute = std::min(minutes, 59u);
            }
            return;
        case sccDay: StoreDay(*item, Editor); return;
        case sccDuration: StoreDuration(*item, Editor.Text); return;
        // The action columns end here: their choice is stored by EditorButtonClick.
        default: return;
    }
}

void TConfigScheduleGrid::StoreDay(TRegScheduleItemConfig& item, const rtl::TGridEditor& Editor) const {
    switch (item.Repeat) {
        case srWeek:
            // No selection, -1, is limited to 0 and stores the first weekday.
            item.Weekday = static_cast<std::uint32_t>(std::clamp(Editor.ItemIndex, 0, int(ScheduleWeekdays) - 1));
            return;
        case srMonth:
            // Rounding a NaN or an infinity to an integer has no defined result, so these keep the
            // old day. Otherwise 2.5 becomes 3 and 40 becomes 31.
            if (std::isfinite(Editor.Number))
                item.Day = static_cast<std::uint32_t>(std::clamp(std::lround(Editor.Number), 1L, 31L));
            return;
        case srYear: {
            int year = 0, month = 0, day = 0;
            // Only the day and month are kept; the year just serves to make a full date for the
            // editor.
            rtl::DecodeDate(Editor.Date, year, month, day);
            item.Day = static_cast<std::uint32_t>(day);
            item.Month = static_cast<std::uint32_t>(month);
            return;
        }
        default: return;
    }
}

void TConfigScheduleGrid::StoreDuration(TRegScheduleItemConfig& item, const std::string& text) const {
    unsigned hours = 0, minutes = 0;
    if (!ReadScheduleTime(text, hours, minutes)) return;
    const bool longer = HasLongScheduleDuration(FConfig->Info.FirmwareVersion);
    // Hours and minutes are limited separately: "120:75" becomes 99:60 where long durations are
    // allowed and 23:59 elsewhere.
    item.DurationHour = std::min(hours, longer ? 99u : 23u);
    item.DurationMinute = std::min(minutes, longer ? 60u : 59u);
}

void TConfigScheduleGrid::EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) {
    TRegScheduleItemConfig* item = Item(Row);
    if (!item || (Col != sccAction1 && Col != sccAction2)) return;
    PickCellAction(FChooser, *FConfig, eakSchedule, item->Jobs[static_cast<std::size_t>(Col - sccAction1)], Editor);
}

void TConfigScheduleGrid::ResizeEditor(int Col, int Row, rtl::TGridRect& Rect) {
    (void)Row;
    if (Col == sccEnabled) Rect.X += 2;
}

// Both ends need an item, so a row can neither leave nor enter the header.
bool TConfigScheduleGrid::CanMoveRow(int From, int To) { return Item(From) && Item(To); }

void TConfigScheduleGrid::ExchangeRows(int Row1, int Row2) {
    // Both rows are checked again, because the subtraction below would turn a header row into a
    // huge index.
    if (Item(Row1) && Item(Row2))
        FConfig->SwapScheduleItems(static_cast<std::size_t>(Row1 - FixedRows),
                                   static_cast<std::size_t>(Row2 - FixedRows));
}

}  // namespace Configurator
