/*
 * Paints and edits the timer table directly in the bound configuration, one timer per grid row
 * under a caption row. Timer turns a grid row into its settings or null, and painting, editing,
 * storing and swapping rely on it. Typed and listed values come back through StoreEditor, while
 * actions are chosen through EditorButtonClick. Layout takes its row count from the device
 * information but the settings come from the TMR list, so a row may show a name and nothing else.
 */
#include "configurator/core/Configtmrgrid.h"

#include <algorithm>
#include <iterator>

#include "configurator/core/Functiongridcells.h"
#include "platform/Format.h"

namespace Configurator {

namespace {

// The captions are indexed by TTMRGridCol, so their order must follow the enum: tmcAction1 is 5
// and tmcAction4 is 8, which makes tmcColCount 9.
const char* const TMRHeaders[tmcColCount] = {"",           "Повтор",     "Время (час:мин:сек)",
                                             "Описание",   "Журнал",     "Действие 1",
                                             "Действие 2", "Действие 3", "Действие 4"};
const char* const TMRRepeatModes[] = {"нет", "авто"};
const char* const TMRLogModes[] = {"нет", "событие", "авария"};
constexpr int TMRRepeatCount = static_cast<int>(std::size(TMRRepeatModes));
constexpr int TMRLogCount = static_cast<int>(std::size(TMRLogModes));
const char* const TMRTimeMask = "90:00:00";

}  // namespace

void TConfigTMRGrid::DesignedLayout(rtl::TGridLayout& layout) {
    layout.SetDefaultColWidth(70);
    layout.SetSize(6, 2);
    layout.SetFixed(1, 1);
    layout.SetColWidth(0, 45);
}

unsigned TConfigTMRGrid::Count() const { return FConfig ? static_cast<unsigned>(FConfig->TMR.size()) : 0; }

bool TConfigTMRGrid::Layout(rtl::TGridLayout& layout) const {
    if (!FConfig || FConfig->Info.TimerCount == 0) return false;
    layout.SetSize(tmcColCount, static_cast<int>(FConfig->Info.TimerCount) + 1);
    layout.SetFixed(1, 1);
    // With the designed default of 70, the time and the label get 140 and each action gets 70 + 14
    // = 84.
    const int w = layout.DefaultColWidth();
    layout.SetColWidth(tmcTime, 2 * w);
    layout.SetColWidth(tmcLabel, 2 * w);
    // A zero width hides the log column on a device without event log options; CreateEditor
    // refuses its editor on the same condition.
    layout.SetColWidth(tmcLog, FConfig->Info.HasEventLogOptions() ? w : 0);
    // A little over the default, so that the action captions read whole.
    for (int c = tmcAction1; c <= tmcAction4; ++c) layout.SetColWidth(c, w + w / 5);
    return true;
}

bool TConfigTMRGrid::ActionCell(unsigned timer, unsigned action, rtl::TGridCell& cell) const {
    // Timer 2 with action 1 becomes column 5 + 1 = 6 and row 3, as row 0 holds the captions. A
    // timer missing from the TMR list or an action above 3 is refused.
    if (timer >= Count() || action > 3) return false;
    cell = {tmcAction1 + static_cast<int>(action), static_cast<int>(timer) + 1};
    return true;
}

TRegTMRConfig* TConfigTMRGrid::Timer(int Row) const {
    // A non-null result also means that FConfig is set, which the callers rely on when they
    // dereference it without a check of their own.
    if (!FConfig || Row < 1 || static_cast<unsigned>(Row) > FConfig->TMR.size()) return nullptr;
    return &FConfig->TMR[static_cast<std::size_t>(Row - 1)];
}

void TConfigTMRGrid::DescribeCell(int Col, int Row, bool Focused, rtl::TGridCellLook& Look) {
    if (Col < 0 || Col >= tmcColCount) return;
    if (Row == 0) {
        Look.Text = TMRHeaders[Col];
        Look.HAlign = rtl::TGridHAlign::Center;
        return;
    }
    if (!FConfig) return;
    if (Col == tmcName) {
        Look.Text = ListText(Row - 1, FConfig->Info.TimerNames);
        Look.HAlign = rtl::TGridHAlign::Center;
        return;
    }
    const TRegTMRConfig* t = Timer(Row);
    if (!t) return;
    switch (Col) {
        case tmcRepeat: SetEnumCellText(Look, t->Repeat, TMRRepeatModes, TMRRepeatCount); return;
        case tmcTime:
            // The third argument is true for a time over the device's limit, the same test by
            // which Validate refuses it.
            SetCellText(Look, SecondsToHMSText(t->Time), t->Time > FConfig->Info.GetMaxPeriodSeconds());
            return;
        case tmcLabel:
            Look.Text = t->Label;
            Look.WordWrap = true;
            return;
        case tmcLog:
            // LogMode can exceed the range of int; capping it before the cast keeps a huge value
            // from turning negative, so it still lies beyond the three names.
            SetEnumCellText(Look, static_cast<int>(std::min<std::uint32_t>(t->LogMode, 0x7FFFFFFF)), TMRLogModes,
                            TMRLogCount);
            if (!FConfig->Info.HasEventLogOptions()) GreyUnlessFocused(Look, Focused);
            return;
        // The name column and columns out of range are dealt with above, so tmcAction1 to
        // tmcAction4 are left, giving job indexes 0 to 3.
        default: DescribeActionCell(Look, *FConfig, t->Jobs[static_cast<std::size_t>(Col - tmcAction1)]); return;
    }
}

bool TConfigTMRGrid::CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) {
    const TRegTMRConfig* t = Timer(Row);
    if (!t) return false;
    switch (Col) {
        case tmcRepeat: Editor = ComboCellEditor(TMRRepeatModes, TMRRepeatCount, t->Repeat); return true;
        case tmcTime:
            Editor.Kind = rtl::TGridEditorKind::Mask;
            Editor.Mask = TMRTimeMask;
            Editor.Text = SecondsToHMSText(t->Time);
            return true;
        case tmcLabel:
            Editor.Kind = rtl::TGridEditorKind::Text;
            Editor.Text = t->Label;
            Editor.MaxLength = FConfig->Info.GetMaxDescriptionLength();
            return true;
        case tmcLog:
            if (!FConfig->Info.HasEventLogOptions()) return false;
            // Modes 0 to 2 are in the list; anything larger becomes 3, one past its end, instead
            // of passing for a valid entry.
            Editor = ComboCellEditor(TMRLogModes, TMRLogCount, static_cast<int>(std::min<std::uint32_t>(t->LogMode, 3)));
            return true;
        default:
            if (Col < tmcAction1 || Col > tmcAction4) return false;
            Editor = ActionCellEditor(*FConfig, t->Jobs[static_cast<std::size_t>(Col - tmcAction1)]);
            return true;
    }
}

void TConfigTMRGrid::StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) {
    TRegTMRConfig* t = Timer(Row);
    if (!t) return;
    switch (Col) {
        case tmcRepeat: t->Repeat = StoredComboIndex(Editor, TMRRepeatCount); return;
        case tmcTime: {
            std::uint32_t seconds = 0;
            // Text that does not parse gives 0, and a time over the device's limit is cut to it,
            // so an edited time passes the check in Validate.
            t->Time = HMSTextToSeconds(Editor.Text, seconds)
                          ? std::min(seconds, FConfig->Info.GetMaxPeriodSeconds())
                          : 0;
            return;
        }
        case tmcLabel: t->Label = Editor.Text; return;
        case tmcLog: t->LogMode = StoredComboIndex(Editor, TMRLogCount); return;
        // The actions have no case here, because EditorButtonClick hands the job itself to
        // PickCellAction.
        default: return;
    }
}

void TConfigTMRGrid::EditorButtonClick(int Col, int Row, rtl::TGridEditor& Editor) {
    TRegTMRConfig* t = Timer(Row);
    if (!t || Col < tmcAction1 || Col > tmcAction4) return;
    PickCellAction(FChooser, *FConfig, eakTimer, t->Jobs[static_cast<std::size_t>(Col - tmcAction1)], Editor);
}

void TConfigTMRGrid::ExchangeRows(int Row1, int Row2) {
    if (Timer(Row1) && Timer(Row2))
        FConfig->SwapTMR(static_cast<std::size_t>(Row1 - 1), static_cast<std::size_t>(Row2 - 1));
}

bool TConfigTMRGrid::Validate(TEditorFocus& focus, TPrompt& prompt, const std::function<void()>& onError) const {
    if (!FConfig) return true;
    const auto fail = [&](int col, unsigned timer, const char* format) {
        // The callback runs before the focus moves to the cell. The row passed on is the
        // zero-based timer number, without the caption row.
        if (onError) onError();
        ReportCellError(focus, prompt, col, static_cast<int>(timer),
                        rtl::Format(format, ListText(static_cast<int>(timer), FConfig->Info.TimerNames)));
        return false;
    };
    for (unsigned i = 0; i < FConfig->TMR.size(); ++i) {
        const TRegTMRConfig& t = FConfig->TMR[i];
        // The byte is unsigned: every value above "авто" is refused.
        if (t.Repeat > 1) return fail(tmcRepeat, i, "Канал %s: некорректное значение параметра \"Повтор\"");
        if (t.Time > FConfig->Info.GetMaxPeriodSeconds())
            return fail(tmcTime, i, "Канал %s: некорректное значение периода");
    }
    return true;
}

}  // namespace Configurator
