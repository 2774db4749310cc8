#pragma once
// Cell pieces the summator, totaliser and timer pages share: a float value
// with its own count of decimals, fixed lists, and the action buttons.

#include <cstdint>

#include "configurator/core/Uicommon.h"
#include "platform/Grid.h"

namespace Configurator {

// A numeric editor over value, rounded to its decimals and shown in the
// device's display format; min and max bound what can be typed.
rtl::TGridEditor FloatCellEditor(const TRegInfo& info, float value, std::uint8_t decimals, double min,
                                 double max);
// The typed number held to min..max and rounded to the fewest decimals
// (at least 1) that keep it; not a number stores 0 with 1 decimal.
void StoreFloatCell(const rtl::TGridEditor& editor, float min, float max, float& value, std::uint8_t& decimals);

rtl::TGridEditor ComboCellEditor(const char* const* texts, int count, int index);
// The chosen entry held to 0..count-1.
std::uint8_t StoredComboIndex(const rtl::TGridEditor& editor, int count);

// The action's text on a centred button.
void DescribeActionCell(rtl::TGridCellLook& look, const TRegConfig& config, TRegJob job);
rtl::TGridEditor ActionCellEditor(const TRegConfig& config, TRegJob job);
// Offers the actions of that kind for job; a choice is stored and becomes
// the button's caption.
bool PickCellAction(TMenuChooser& chooser, const TRegConfig& config, unsigned eventKind, TRegJob& job,
                    rtl::TGridEditor& editor);

// Grey (the button face) unless focused.
inline void GreyUnlessFocused(rtl::TGridCellLook& look, bool focused) {
    if (!focused) look.Background = rtl::TGridBackground::ButtonFace;
}

}  // namespace Configurator
