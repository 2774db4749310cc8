/*
 * Works out the regions of a printed page from text sizes, then cuts the printed range into page
 * spans. LayoutPrint takes margins and title off the page, asks MeasureAxes how deep the axis and
 * name areas are, and gives the rest to the plots, in one arrangement per direction. PaginatePrint
 * needs the finished layout, since in fixed scale the length of the time axis decides how much
 * time a page holds. One layout serves the whole print; room for the legend is settled page by
 * page.
 */
#include "viewer/core/Trendprintlayout.h"

#include <algorithm>
#include <cmath>
#include "base/Regdevroutines.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

namespace TrendView {

namespace {

// Measured only for its height, so that line heights do not vary with the channel names.
constexpr const char* SampleText = "КруЦ";

// W is the room along time for axes and discrete names, Dd the room across time for the discrete
// rows; Dd stays 0 without discrete channels.
struct TAxisMeasure {
    int W = 0, Dd = 0;
};

// Also stores NameHeight, RowHeight and AxisWidths in lay, which the drawing code reads later. The
// arguments across and along are one millimetre in page units in the respective direction.
TAxisMeasure MeasureAxes(TPrintLayout& lay, const TTrendPrintSettings& s, const TPrintFrame& f,
                         const TPrintChannels& ch, const TPageMetrics& m, bool rotatedName, int across, int along,
                         int timeBandDepth, int chartDepth) {
    const bool horizontal = f.Direction == 0;
    lay.NameHeight = m.TextHeight(s.ChannelNameFont, rotatedName, SampleText);
    lay.RowHeight = m.TextHeight(s.ChannelNameFont, !rotatedName, SampleText);
    int namesWidth = 0;
    for (const auto& n : ch.DiscreteNames) namesWidth = std::max(namesWidth, m.TextWidth(s.ChannelNameFont, !rotatedName, n));
    if (namesWidth) namesWidth += 2 * along;
    lay.AxisWidths.clear();
    int w = 0;
    for (const auto& a : ch.Axes) {
        const bool rot = !horizontal;
        // The wider end label, the title and a millimetre on both sides: labels of 600 and 800
        // with NameHeight 400 and along 100 give 1400.
        const int e = std::max(m.TextWidth(s.SignalAxisLabelFont, rot, a.Low), m.TextWidth(s.SignalAxisLabelFont, rot, a.High)) +
                      lay.NameHeight + 2 * along;
        lay.AxisWidths.push_back(e);
        // Combined mode sets the axes side by side, so their widths add up; otherwise the
        // channels' axes are stacked on one line and the widest decides.
        w = f.TrendMode == 0 ? w + e : std::max(w, e);
    }
    TAxisMeasure r;
    // Axes and discrete names share this room, so that both plots begin at the same point of the
    // time axis.
    r.W = std::max(w, namesWidth);
    if (!ch.DiscreteNames.empty())
        // Less the one unit between the areas, so that the empty analog area
        // does not turn inside out.
        r.Dd = ch.AnalogNames.empty() ? chartDepth - timeBandDepth - 1
                                      : static_cast<int>(ch.DiscreteNames.size()) * lay.RowHeight + 2 * across;
    return r;
}

}  // namespace

TPrintLayout LayoutPrint(const TTrendPrintSettings& s, const TPrintFrame& f, const TPrintChannels& ch,
                         const TPageMetrics& m) {
    TPrintLayout l;
    l.MmX = f.MmX;
    l.MmY = f.MmY;
    TRect c = f.PageBounds;
    c.Right -= 1 + s.MarginsRight;
    c.Bottom -= 1 + s.MarginsBottom;
    c.Left += s.MarginsLeft;
    c.Top += s.MarginsTop;
    l.Content = c;
    const bool horizontal = f.Direction == 0;
    l.TagLineHeight = m.TextHeight(s.TagsFont, horizontal, SampleText);
    l.TitleHeight = m.TextHeight(s.TitleFont, false, s.TitleFmt) * TitleLineCount(s.TitleFmt);
    l.Title = {c.Left, c.Top, c.Right, c.Top + l.TitleHeight};
    // The setting is in millimetres. In the horizontal layout the band is taken from the top of
    // the chart below; in the vertical one PageRegions cuts it from the right.
    l.TagBand = s.ShowTags ? s.TagsAreaSize * (horizontal ? l.MmY : l.MmX) : 0;
    l.Chart = horizontal ? TRect{c.Left, l.Title.Bottom + l.TagBand + 1, c.Right - 1, c.Bottom}
                         : TRect{c.Left, l.Title.Bottom + 1, c.Right - 1, c.Bottom};
    l.LegendLineHeight = m.TextHeight(s.LegendFont, false, SampleText);
    int widest = 0;
    for (const auto& n : ch.AnalogNames) widest = std::max(widest, m.TextWidth(s.LegendFont, false, n));
    // Zero without analog names, which also keeps the legend from being drawn. The 3 millimetres
    // are the gaps around the colour box and the text.
    l.LegendWidth = widest ? widest + 3 * l.MmX + l.LegendLineHeight : 0;
    l.Legend = {c.Right - l.LegendWidth, l.Chart.Top + 1, c.Right, c.Bottom};
    l.TimeLabelHeight = m.TextHeight(s.TimeAxisLabelFont, false, "0,0");
    const TRect& chart = l.Chart;
    if (horizontal) {
        const int depth = 2 * l.MmY + 2 * l.TimeLabelHeight;
        l.SignalLabelHeight = m.TextHeight(s.SignalAxisLabelFont, false, "0,0");
        const auto a = MeasureAxes(l, s, f, ch, m, false, l.MmY, l.MmX, depth, chart.Height());
        // Stacked from the bottom up: time band, discrete rows, and the analog area gets what is
        // left. With no analog channels, a chart 10000 high and a band of 900, Dd is 9099, so
        // DiscreteNames.Top meets chart.Top and the analog area has height 0.
        l.TimeBand = {chart.Left, chart.Bottom - depth, chart.Right, chart.Bottom};
        l.TimeLabels = {l.TimeBand.Left + a.W, l.TimeBand.Top, l.TimeBand.Right, l.TimeBand.Bottom};
        l.DiscreteNames = {chart.Left, l.TimeBand.Top - a.Dd - 1, chart.Left + a.W, l.TimeBand.Top - 1};
        l.AxisBand = {chart.Left, chart.Top, chart.Left + a.W, l.DiscreteNames.Top};
        l.AnalogPlot = {l.AxisBand.Right, l.AxisBand.Top, chart.Right, l.AxisBand.Bottom};
        l.DiscretePlot = {l.DiscreteNames.Right, l.DiscreteNames.Top, chart.Right, l.DiscreteNames.Bottom};
        l.WholePlot = {l.AnalogPlot.Left, l.AnalogPlot.Top, l.AnalogPlot.Right, l.DiscretePlot.Bottom};
    } else {
        const int tw = m.TextWidth(s.TimeAxisLabelFont, false, "00.00.0000") + 2 * l.MmX;
        l.SignalLabelHeight = m.TextHeight(s.SignalAxisLabelFont, true, "0,0");
        const auto a = MeasureAxes(l, s, f, ch, m, true, l.MmX, l.MmY, tw, chart.Width());
        // The same areas from left to right: time, discrete rows, then the analog area.
        l.TimeBand = {chart.Left, chart.Top, chart.Left + tw, chart.Bottom};
        l.TimeLabels = {l.TimeBand.Left, l.TimeBand.Top + a.W, l.TimeBand.Right, l.TimeBand.Bottom};
        l.DiscreteNames = {l.TimeBand.Right + 1, chart.Top, l.TimeBand.Right + a.Dd, chart.Top + a.W};
        l.AxisBand = {l.DiscreteNames.Right + 1, chart.Top, chart.Right - 1, l.DiscreteNames.Bottom};
        l.AnalogPlot = {l.AxisBand.Left, l.AxisBand.Bottom, l.AxisBand.Right, chart.Bottom};
        l.DiscretePlot = {l.DiscreteNames.Left, l.DiscreteNames.Bottom, l.DiscreteNames.Right, chart.Bottom};
        l.WholePlot = {l.DiscretePlot.Left, l.DiscretePlot.Top, l.AnalogPlot.Right, l.DiscretePlot.Bottom};
    }
    return l;
}

// Position 0 puts the legend on every page, 1 on the first page, other values on none.
bool LegendOnPage(const TTrendPrintSettings& s, int pageIndex) {
    return s.LegendPosition == 0 || (s.LegendPosition == 1 && pageIndex == 0);
}

std::vector<TPrintPage> PaginatePrint(const TTrendPrintSettings& s, const TPrintFrame& f, const TPrintLayout& l,
                                      double rangeStart, double rangeEnd) {
    std::vector<TPrintPage> pages;
    if (f.TimeDirection != 0 && f.TimeDirection != 1) return pages;
    const int sign = f.TimeDirection == 0 ? 1 : -1;
    double start = sign > 0 ? rangeStart : rangeEnd;
    // Day fractions are inexact: the small addition keeps an hour that comes out as 3599.9999999 s
    // from being cut to 3599.
    const std::int64_t total = static_cast<std::int64_t>(std::trunc((rangeEnd - rangeStart) * 86400.0 + 1e-6));
    if (s.ScaleMode == 0) {
        pages.push_back({0, start, total, total, sign, LegendOnPage(s, 0)});
        return pages;
    }
    if (s.ScaleMode != 1) return pages;
    static constexpr std::int64_t UnitSeconds[] = {1, 60, 3600};
    const std::int64_t unit = UnitSeconds[std::clamp(s.ScaleUnits, 0, 2)];
    std::int64_t remaining = total;
    for (int index = 0;; ++index) {
        const bool legend = LegendOnPage(s, index);
        // A legend shortens the time axis, so a first page with a legend can hold less time than
        // the later ones.
        const std::int64_t axis = f.Direction == 0 ? l.TimeLabels.Width() - (legend ? l.LegendWidth : 0)
                                                   : l.TimeLabels.Height() - l.TagBand;
        // ScaleValue counts units per 1000 page units, that is per centimetre. An axis of 20000 at
        // 5 minutes holds 60 * 5 * 20000 / 1000 = 6000 s.
        const std::int64_t span = std::max<std::int64_t>(1, unit * s.ScaleValue * std::max<std::int64_t>(axis, 0) / 1000);
        // Reached only with time still left over. The division rounds up: 6100 s left at 6000 s a
        // page count as 2 more, 1002 in all.
        if (index == MaxPrintPages) {
            // Count the rest at the steady span of the later pages.
            const std::int64_t count = index + (remaining + span - 1) / span;
            throw rtl::Exception("Печать займёт %s, а можно напечатать не больше %d. Выберите более "
                                 "короткий промежуток или более мелкий масштаб.",
                                 PluralCount(static_cast<std::uint64_t>(count), "страниц", "страницу", "страницы"),
                                 MaxPrintPages);
        }
        // A short last page keeps the full span, and with it the scale; just DataSeconds shrinks.
        pages.push_back({index, start, span, std::min(span, remaining), sign, legend});
        start += static_cast<double>(sign * span) / 86400.0;
        remaining -= span;
        // Tested after the page is added, so an empty range still gives one page, while 12000 s at
        // 6000 s a page give exactly two.
        if (remaining <= 0) break;
    }
    return pages;
}

}  // namespace TrendView
