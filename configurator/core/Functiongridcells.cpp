#include "configurator/core/Functiongridcells.h"

#include <algorithm>
#include <cmath>

namespace Configurator {

rtl::TGridEditor FloatCellEditor(const TRegInfo& info, float value, std::uint8_t decimals, double min,
                                 double max) {
    rtl::TGridEditor editor;
    editor.Kind = rtl::TGridEditorKind::Numeric;
    const double scale = std::pow(10.0, std::min<int>(decimals, 8));
    editor.Number = std::isfinite(value) ? std::round(double(value) * scale) / scale : 0.0;
    // The stored decimals always show; the device's format may add more.
    const int shown = std::min<int>(decimals, 8);
    editor.Format = rtl::GridDecimalsFormat(std::max(shown, static_cast<int>(info.MinDecimals)),
                                            std::max(shown, static_cast<int>(info.MaxDecimals)));
    editor.Min = min;
    editor.Max = max;
    return editor;
}

void StoreFloatCell(const rtl::TGridEditor& editor, float min, float max, float& value, std::uint8_t& decimals) {
    ClampAndRound(editor.Number, min, max, value, decimals);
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

}  // namespace Configurator
