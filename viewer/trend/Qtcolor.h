#pragma once
// The stored colour value (0x00BBGGRR) as Qt's colour.
#include <QColor>

#include "viewer/core/Trendcanvas.h"

namespace TrendView {

inline QColor ToQColor(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

}  // namespace TrendView
