#pragma once
// What the display frames' windows share: the lists above their grids and
// the colour swatch of a trend slot.

#include <optional>
#include <string>
#include <vector>

#include "configurator/core/Configdisplaypageframe.h"

class QComboBox;
class QPainter;
class QRect;

namespace Configurator {

// A fixed list of the items, index selected when it is one of them.
void FillDisplayList(QComboBox& combo, const std::vector<std::string>& items, std::optional<int> index);
void FillDisplayList(QComboBox& combo, const char* const* texts, int count, std::optional<int> index);
// The list's selection, none without one.
std::optional<int> DisplayListChoice(const QComboBox& combo);

// Inside the rectangle shrunk by 4: a frame (white when selected), filled
// with the colour; no colour is white with a red cross, an unknown index
// the frame alone.
void PaintColourSwatch(QPainter& painter, const QRect& rect, const TSlotSwatch& swatch, bool selected);

}  // namespace Configurator
