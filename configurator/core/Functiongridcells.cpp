#include "configurator/core/Functiongridcells.h"

#include <algorithm>
#include <cmath>

namespace Configurator {

rtl::TGridEditor FloatCellEditor(const TRegInfo& info, float value, std::uint8_t decimals, double min,
                                 double max) {
    return FloatCellEditor(rtl::GridDecimalsFormat(static_cast<int>(info.MinDecimals), static_cast<int>(info.MaxDecimals)),
                           value, decimals, min, max);
}

rtl::TGridEditor FloatCellEditor(const std::string& format, float value, std::uint8_t decimals, double min,
                                 double max) {
    rtl::TGridEditor editor;
    editor.Kind = rtl::TGridEditorKind::Numeric;
    const double scale = std::pow(10.0, std::min<int>(decimals, 8));
    editor.Number = std::isfinite(value) ? std::round(double(value) * scale) / scale : 0.0;
    // The stored decimals always show; the format may add more.
    const int shown = std::min<int>(decimals, 8);
    int required = 0, most = 0;
    rtl::GridFormatDecimals(format, required, most);
    editor.Format = rtl::GridDecimalsFormat(std::max(shown, required), std::max(shown, most));
    editor.Min = min;
    editor.Max = max;
    return editor;
}

void StoreFloatCell(const rtl::TGridEditor& editor, float min, float max, float& value, std::uint8_t& decimals) {
    ClampAndRound(editor.Number, min, max, value, decimals);
}

rtl::TGridEditor TextCellEditor(const std::string& text, int maxLength) {
    rtl::TGridEditor editor;
    editor.Kind = rtl::TGridEditorKind::Text;
    editor.Text = text;
    editor.MaxLength = maxLength;
    return editor;
}

rtl::TGridEditor ComboCellEditor(const char* const* texts, int count, int index) {
    rtl::TGridEditor editor;
    editor.Kind = rtl::TGridEditorKind::Combo;
    editor.Items.assign(texts, texts + count);
    editor.ItemIndex = index >= 0 && index < count ? index : -1;
    return editor;
}

std::uint8_t StoredComboIndex(const rtl::TGridEditor& editor, int count) {
    return static_cast<std::uint8_t>(std::clamp(editor.ItemIndex, 0, count - 1));
}

void DescribeActionCell(rtl::TGridCellLook& look, const TRegConfig& config, TRegJob job) {
    look.Text = config.GetEventJobTextPacked(job, false);
    look.ButtonLook = true;
    look.HAlign = rtl::TGridHAlign::Center;
}

rtl::TGridEditor ActionCellEditor(const TRegConfig& config, TRegJob job) {
    rtl::TGridEditor editor;
    editor.Kind = rtl::TGridEditorKind::Button;
    editor.Text = config.GetEventJobTextPacked(job, false);
    return editor;
}

bool PickCellAction(TMenuChooser& chooser, const TRegConfig& config, unsigned eventKind, TRegJob& job,
                    rtl::TGridEditor& editor) {
    if (!PickEventAction(chooser, config, eventKind, job)) return false;
    editor.Text = config.GetEventJobTextPacked(job, false);
    return true;
}

namespace {

const char* const CounterEventTypes[] = {"В", "Н"};
constexpr int CounterEventTypeCount = 2;
const char* const CounterEventRowTexts[cerRowCount] = {"", "    тип", "    уставка", "    действие 1",
                                                       "    действие 2"};

}  // namespace

std::string CounterEventRowCaption(unsigned event, int offset) {
    if (offset < 0 || offset >= cerRowCount) return {};
    return offset == cerCaption ? "Событие " + std::to_string(event + 1) : CounterEventRowTexts[offset];
}

bool CounterEventOfRow(int row, int firstCaption, int secondCaption, unsigned& event, int& offset) {
    for (unsigned e = 0; e < 2; ++e) {
        const int caption = e == 0 ? firstCaption : secondCaption;
        if (row >= caption && row < caption + cerRowCount) {
            event = e;
            offset = row - caption;
            return true;
        }
    }
    return false;
}

void DescribeCounterEventCell(rtl::TGridCellLook& look, const TRegConfig& config, const TRegCounterEvent& event,
                              int offset, bool focused) {
    switch (offset) {
        case cerCaption: GreyUnlessFocused(look, focused); return;
        case cerType: SetEnumCellText(look, event.EventType, CounterEventTypes, CounterEventTypeCount); return;
        case cerSetpoint:
            look.Text = FormatFloatPrec(event.Digits, event.Setpoint);
            look.HAlign = rtl::TGridHAlign::Right;
            return;
        case cerAction1:
        case cerAction2: DescribeActionCell(look, config, event.Jobs[static_cast<std::size_t>(offset - cerAction1)]); return;
        default: return;
    }
}

bool CreateCounterEventEditor(const TRegConfig& config, const std::string& format, const TRegCounterEvent& event,
                              int offset, rtl::TGridEditor& editor) {
    switch (offset) {
        case cerType: editor = ComboCellEditor(CounterEventTypes, CounterEventTypeCount, event.EventType); return true;
        case cerSetpoint:
            editor = FloatCellEditor(format, event.Setpoint, event.Digits, -CounterValueLimit, CounterValueLimit);
            return true;
        case cerAction1:
        case cerAction2:
            editor = ActionCellEditor(config, event.Jobs[static_cast<std::size_t>(offset - cerAction1)]);
            return true;
        default: return false;
    }
}

void StoreCounterEventEditor(const rtl::TGridEditor& editor, TRegCounterEvent& event, int offset) {
    if (offset == cerType) event.EventType = StoredComboIndex(editor, CounterEventTypeCount);
    if (offset == cerSetpoint) StoreFloatCell(editor, -CounterValueLimit, CounterValueLimit, event.Setpoint, event.Digits);
}

bool PickCounterEventAction(TMenuChooser& chooser, const TRegConfig& config, TRegCounterEvent& event, int offset,
                            rtl::TGridEditor& editor) {
    if (offset != cerAction1 && offset != cerAction2) return false;
    return PickCellAction(chooser, config, eakChannel, event.Jobs[static_cast<std::size_t>(offset - cerAction1)], editor);
}

void CrosswiseDesignedLayout(rtl::TGridLayout& layout) {
    layout.SetDefaultColWidth(80);
    layout.SetSize(2, 2);
    layout.SetFixed(1, 1);
    layout.SetColWidth(0, 98);
    layout.SetColWidth(1, 80);
}

}  // namespace Configurator
