#pragma once
// Cell pieces the summator, totaliser and timer pages share: a float value
// with its own count of decimals, fixed lists, and the action buttons.

#include <cstdint>
#include <string>

#include "configurator/core/Uicommon.h"
#include "platform/Grid.h"

namespace Configurator {

// A numeric editor over value, rounded to its decimals and shown in the
// device's display format; min and max bound what can be typed.
rtl::TGridEditor FloatCellEditor(const TRegInfo& info, float value, std::uint8_t decimals, double min,
                                 double max);
// The same under a display format of its own ("0.0######").
rtl::TGridEditor FloatCellEditor(const std::string& format, float value, std::uint8_t decimals, double min,
                                 double max);
// The typed number held to min..max and rounded to the fewest decimals
// (at least 1) that keep it; not a number stores 0 with 1 decimal.
void StoreFloatCell(const rtl::TGridEditor& editor, float min, float max, float& value, std::uint8_t& decimals);

// A text editor of at most maxLength characters (0: no limit).
rtl::TGridEditor TextCellEditor(const std::string& text, int maxLength);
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

// ---- Set-point events of summators and counters ----

// The single-precision values nearest to ±999999.9.
inline constexpr float CounterValueLimit = 999999.875f;

// An event takes five rows, counted from its caption: the caption (bold,
// grey, no editor), the type "В" or "Н", the set-point and the two actions.
enum TCounterEventRow : int { cerCaption = 0, cerType, cerSetpoint, cerAction1, cerAction2, cerRowCount };
// The caption column's text of an event row ("Событие 1", "    тип", ...).
std::string CounterEventRowCaption(unsigned event, int offset);
// The event and row offset of a row, given the caption rows of the two
// events; false outside them.
bool CounterEventOfRow(int row, int firstCaption, int secondCaption, unsigned& event, int& offset);
void DescribeCounterEventCell(rtl::TGridCellLook& look, const TRegConfig& config, const TRegCounterEvent& event,
                              int offset, bool focused);
// False for the caption row, which has no editor.
bool CreateCounterEventEditor(const TRegConfig& config, const std::string& format, const TRegCounterEvent& event,
                              int offset, rtl::TGridEditor& editor);
void StoreCounterEventEditor(const rtl::TGridEditor& editor, TRegCounterEvent& event, int offset);
// An action row's button: the action picked for a channel's event; false
// on the other rows and when nothing was chosen.
bool PickCounterEventAction(TMenuChooser& chooser, const TRegConfig& config, TRegCounterEvent& event, int offset,
                            rtl::TGridEditor& editor);
// The designed layout of a crosswise page: the caption column and one
// object column.
void CrosswiseDesignedLayout(rtl::TGridLayout& layout);

// Grey (the button face) unless focused.
inline void GreyUnlessFocused(rtl::TGridCellLook& look, bool focused) {
    if (!focused) look.Background = rtl::TGridBackground::ButtonFace;
}

}  // namespace Configurator
