#pragma once
// Pieces both layouts of the trend painter share.
#include <algorithm>
#include <span>
#include <vector>

#include "viewer/core/Trendpaint.h"

namespace TrendView::detail {

using RegArchive::ArchiveTime;

inline void Segment(TTrendCanvas& c, bool vertical, int pos, int a, int b) {
    if (vertical)
        c.VSegment(pos, a, b);
    else
        c.HSegment(pos, a, b);
}

inline void Segments(TTrendCanvas& c, bool vertical, std::span<const TSegment> s) {
    if (vertical)
        c.VSegments(s);
    else
        c.HSegments(s);
}

// Where one paint has put grid lines: shared axes with the same divisions
// would each draw the same dotted line again, most of their ticks' price,
// and the later copies dotted the first axis's tick and the axis line
// beside the plot.
class TGridOnce {
public:
    bool First(int pos) {
        if (std::find(Done.begin(), Done.end(), pos) != Done.end()) return false;
        Done.push_back(pos);
        return true;
    }

private:
    std::vector<int> Done;
};

// Divisions of an axis P pixels long; autoDiv for the automatic mode.
inline int Divisions(const RegArchive::TAnAxis& a, double p, int autoDiv) {
    int d = autoDiv;
    if (a.GridMode == 1)
        d = static_cast<int>(a.GridParam);
    else if (a.GridMode == 2)
        d = a.GridParam > 0 ? static_cast<int>(p / a.GridParam) : 1;
    return std::max(d, 1);
}

struct AxisSpan {
    double Span, Total;
    bool Drawn() const { return Span != 0 && Total != 0; }
};

inline AxisSpan SpanOf(const RegArchive::TAnAxis& a) {
    const double span = a.High - a.Low;
    return {span, a.UpperOffset + span + a.LowerOffset};
}

// The stamp of the first labelled column and the seconds between labels.
struct TimeTicks {
    int R, First;
    std::int64_t IntervalTenths;
    ArchiveTime T;
};

inline TimeTicks FirstTick(const TTrendGeometry& g, const RegArchive::TRegPeriod& period) {
    TimeTicks t{};
    t.R = g.ScrollPos % 60;
    t.First = (60 - t.R) % 60;
    std::int64_t interval = static_cast<std::int64_t>(0.1 * 60 * g.Step());
    if (ClampMode(g.TimeDirection) == 1) interval = -interval;
    t.IntervalTenths = interval * 10;
    const ArchiveTime origin = ClampMode(g.TimeDirection) == 0 ? period.Start : period.Stop;
    t.T = AddTenths64(origin, (static_cast<std::int64_t>(g.ScrollPos) + t.First) / 60 * t.IntervalTenths);
    return t;
}
}  // namespace TrendView::detail
