#pragma once
// One printed trend page drawn on a page canvas: title, legend, axes with
// their grid, tags, analog curves and discrete state lines, straight from
// the decoded samples of each channel.
#include <cstdint>
#include <string>
#include <vector>
#include "archivemodel/Channeldata.h"
#include "archivemodel/Channelitems.h"
#include "archivemodel/Regarchive.h"
#include "viewer/core/Trendprintlayout.h"

namespace TrendView {

struct TPagePoint {
    int X = 0, Y = 0;
    friend bool operator==(const TPagePoint&, const TPagePoint&) = default;
};

struct TPagePen {
    TColor Color = 0;
    int Width = 0;
    bool Dotted = false;
    bool RoundJoinCap = false;  // else bevel joins and flat ends
    friend bool operator==(const TPagePen&, const TPagePen&) = default;
};

// The page in hundredths of a millimetre.
class TPageCanvas : public TPageMetrics {
public:
    virtual void SetPen(const TPagePen& pen) = 0;
    virtual void Polyline(const std::vector<TPagePoint>& points) = 0;
    virtual void FillRect(const TRect& r, TColor color) = 0;
    virtual void FrameRect(const TRect& r, TColor color) = 0;
    // Lines of text from the box's top; flags as TextFlags.
    virtual void TextBox(const TRect& box, const std::string& text, const TPrintFont& font, unsigned flags) = 0;
    // Reading upward from (x, y), clipped to clip.
    virtual void TextUp(int x, int y, const std::string& text, const TPrintFont& font, const TRect& clip) = 0;
};

// Longest polyline handed to the canvas at once.
inline constexpr std::size_t PolylineBatch = 8192;

struct TPrintAnalog {
    std::string Name;
    TColor Color = 0;
    RegArchive::TAnAxis Axis;
    std::vector<const RegArchive::TRegAnChannelData*> Data;
};

struct TPrintDiscrete {
    std::string Name;
    TColor Color = 0;
    std::vector<const RegArchive::TRegDnChannelData*> Data;
};

struct TPrintSource {
    std::string ViewName;
    std::string TagFormat = "%i %t %d\r\n%e";
    std::vector<TPrintAnalog> Analog;
    std::vector<TPrintDiscrete> Discrete;
    std::vector<RegArchive::TAnAxis> ViewAxes;  // combined mode
    std::vector<RegArchive::TRegLabelItem> Tags;
    double RangeStart = 0, RangeEnd = 0, PrintTime = 0;
};

TPrintChannels PrintChannels(const TPrintSource& source, int trendMode);

// The time axis of one page: Origin and Length along x (Direction 0) or y.
struct TTimeAxis {
    int Origin = 0, Length = 0, Sign = 1;
    double PageStart = 0;
    std::int64_t SpanSeconds = 0, DataSeconds = 0;
};

// The stored samples of one object that fall on the page and where the
// first and the last of them lie; Empty when nothing is drawn.
struct TSampleSpan {
    bool Empty = true;
    std::int64_t First = 0, Last = 0;
    std::int64_t PosFirst = 0, PosLast = 0;  // along the axis from its origin
    std::int64_t Position(std::int64_t i) const {
        return Last == First ? PosFirst : PosFirst + (i - First) * (PosLast - PosFirst) / (Last - First);
    }
};
TSampleSpan SampleSpanOnPage(const RegArchive::TRegChannelData& data, const TTimeAxis& axis);

// Value to coordinate between e (the low edge) and d (the high edge),
// clamped; nothing (false) on a flat axis.
bool ValuePosition(const RegArchive::TAnAxis& axis, double value, int e, int d, int& position);

// The gap-free runs of one object as page polylines (time along x for
// Direction 0), each reduced to the points that differ per page unit.
std::vector<std::vector<TPagePoint>> AnalogRuns(const RegArchive::TRegAnChannelData& data, const TTimeAxis& axis,
                                                 const RegArchive::TAnAxis& valueAxis, int e, int d, int direction);

struct TStateSegment {
    std::int64_t From = 0, To = 0;  // along the time axis
    bool On = false;
    friend bool operator==(const TStateSegment&, const TStateSegment&) = default;
};
std::vector<TStateSegment> DiscreteSegments(const RegArchive::TRegDnChannelData& data, const TTimeAxis& axis);

void RenderPage(TPageCanvas& canvas, const TTrendPrintSettings& s, const TPrintFrame& frame,
                const TPrintLayout& layout, const TPrintSource& source, const TPrintPage& page);

}  // namespace TrendView
