#pragma once
// The whole trend chart drawn from the geometry and the viewed period.
#include <cstdint>
#include <string>
#include <vector>
#include "archivemodel/Regperiod.h"
#include "viewer/core/Trendcanvas.h"

namespace TrendView {

// A label mark of the period; the caller fills the list.
struct TTrendLabel {
    std::int32_t Type = 0;
    RegArchive::ArchiveTime Time;
};

struct TTrendColors {
    TColor Color = 0x00808080;            // the control while there is nothing to show
    TColor BackgroundColor = 0x00FFFFFF;
    TColor InactiveAreaColor = 0x00808080;
    TColor AxisColor = 0;
    TColor GridColor = 0x00808080;
};

struct TTrendStyle {
    TTrendColors Colors;
    int TrendLineWidth = 1;
    bool ShowTags = true;
};

TColor LabelColor(std::int32_t type);
// Two lines: time above date; "" for a zero stamp.
std::string FormatTimeLabel(RegArchive::ArchiveTime t);
// What the layout reads of the period's lists.
TLayoutChannels LayoutChannels(const RegArchive::TRegPeriod& period);
bool HasTrendData(const RegArchive::TRegPeriod* period);

class TTrendPainter {
public:
    TTrendPainter(const TTrendGeometry& g, const RegArchive::TRegPeriod* period, const std::vector<TTrendLabel>& labels,
                  const TTrendStyle& style)
        : G(g), Period(period), Labels(labels), Style(style) {}

    void PaintTo(TTrendCanvas& c) const;
    void DrawAnalogTrends(TTrendCanvas& c, int low, bool vertical, int start, int high) const;
    void DrawDiscreteTrends(TTrendCanvas& c, int rowStart, bool vertical, int start) const;
    void DrawTags(TTrendCanvas& c, int origin, bool vertical, int crossEnd, int crossStart) const;
    void DrawCursor(TTrendCanvas& c) const;

private:
    const TTrendGeometry& G;
    const RegArchive::TRegPeriod* Period;
    const std::vector<TTrendLabel>& Labels;
    const TTrendStyle& Style;

    void FillAreas(TTrendCanvas& c) const;
    void PaintHorizontal(TTrendCanvas& c) const;
    void PaintVertical(TTrendCanvas& c) const;
    // Where the time axis runs: along x (Vertical false) or y from Origin
    // for Length pixels; the grid, ticks and label boxes across it.
    struct TimeAxisPlace {
        bool Vertical;
        int Origin, Length;
        int GridFrom, GridTo, TickFrom, TickTo;
        int BoxOrigin, BoxBefore, BoxAfter, BoxFrom, BoxTo;
    };
    void TimeAxis(TTrendCanvas& c, const TimeAxisPlace& at) const;
    void HorizontalValueTicks(TTrendCanvas& c) const;
    void VerticalValueTicks(TTrendCanvas& c) const;
    bool ShowsColumn(std::size_t length) const;
    std::size_t ColumnIndex(std::size_t length, std::int32_t i) const;
};

}  // namespace TrendView
