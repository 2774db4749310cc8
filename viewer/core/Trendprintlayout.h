#pragma once
// The regions of a printed trend page and the cutting of the printed
// range into page spans. Page units are hundredths of a millimetre, y
// growing downward.
#include <cstdint>
#include <string>
#include <vector>
#include "viewer/core/Trendlayout.h"
#include "viewer/core/Trendprintsettings.h"

namespace TrendView {

// Text extents on the page; rotated text reads upward, so its height runs
// along x.
class TPageMetrics {
public:
    virtual ~TPageMetrics() = default;
    virtual int TextWidth(const TPrintFont& font, bool rotated, const std::string& text) const = 0;
    virtual int TextHeight(const TPrintFont& font, bool rotated, const std::string& text) const = 0;
};

struct TPrintChannels {
    std::vector<std::string> AnalogNames;
    std::vector<std::string> DiscreteNames;
    // Combined mode: the view's axes; individual mode: each analog channel's.
    std::vector<TLayoutChannels::AxisTexts> Axes;
};

struct TPrintFrame {
    int Direction = 0, TimeDirection = 0, TrendMode = 0;
    TRect PageBounds;  // the printable area
    int MmX = 100, MmY = 100;
};

struct TPrintLayout {
    int MmX = 0, MmY = 0;
    int TitleHeight = 0, SignalLabelHeight = 0, TimeLabelHeight = 0, NameHeight = 0, RowHeight = 0;
    int LegendLineHeight = 0, TagLineHeight = 0, LegendWidth = 0, TagBand = 0;
    std::vector<int> AxisWidths;
    TRect Content, Title, Legend, Chart, AnalogPlot, DiscretePlot, WholePlot, AxisBand, DiscreteNames, TimeLabels,
        TimeBand, TagArea;
};

TPrintLayout LayoutPrint(const TTrendPrintSettings& s, const TPrintFrame& frame, const TPrintChannels& channels,
                         const TPageMetrics& metrics);

struct TPrintPage {
    int Index = 0;
    double Start = 0;  // the page's first instant; runs back with TimeSign -1
    std::int64_t SpanSeconds = 0, DataSeconds = 0;
    int TimeSign = 1;
    bool Legend = true;
};

bool LegendOnPage(const TTrendPrintSettings& s, int pageIndex);

// More pages than the print dialog can name are refused.
inline constexpr int MaxPrintPages = 1000;

// The pages of [rangeStart, rangeEnd]. A fixed-scale span below one
// second is widened to one second. Unknown modes give no page; more than
// MaxPrintPages raise rtl::Exception with the count.
std::vector<TPrintPage> PaginatePrint(const TTrendPrintSettings& s, const TPrintFrame& frame,
                                      const TPrintLayout& layout, double rangeStart, double rangeEnd);

}  // namespace TrendView
