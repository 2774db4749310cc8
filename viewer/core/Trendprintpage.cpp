/*
 * Draws one page of the trend print on a canvas. RenderPage puts the inputs into a PageContext,
 * narrows the regions for the page and runs the drawing steps in a fixed order, later ones lying
 * over earlier ones. The steps work in positions along time and across it, and PageContext turns
 * these into x and y, so that shared code serves both directions. Steps whose area or channel list
 * is empty return without drawing. PrintChannels supplies the names and axis texts that the layout
 * is measured from.
 */
#include "viewer/core/Trendprintpage.h"

#include <algorithm>
#include <cmath>
#include "base/Mbtimestamp.h"
#include "base/Registratortime.h"
#include "platform/DateTime.h"

namespace TrendView {

namespace {

// Lives for one RenderPage call and refers to the caller's objects. The layout alone is a copy,
// because PageRegions changes it and the next page must start from the uncut one.
struct PageContext {
    TPageCanvas& c;
    const TTrendPrintSettings& s;
    const TPrintFrame& f;
    TPrintLayout l;  // with this page's regions
    const TPrintSource& src;
    const TPrintPage& page;
    bool Horizontal() const { return f.Direction == 0; }
    // (along time, across) to page coordinates.
    TPagePoint At(int t, int v) const { return Horizontal() ? TPagePoint{t, v} : TPagePoint{v, t}; }
    // Takes time first in both directions: a point at 100 along and 40 across is x 100, y 40 in
    // the horizontal layout and x 40, y 100 in the vertical one.
    void Line(int t1, int v1, int t2, int v2) const { c.Polyline({At(t1, v1), At(t2, v2)}); }
    // Valid after PageRegions, which may move the right edge that the length is taken from. The
    // values are given by position, so their order must follow the fields of TTimeAxis.
    TTimeAxis Axis() const {
        const TRect& tl = l.TimeLabels;
        return {Horizontal() ? l.WholePlot.Left : l.WholePlot.Top, Horizontal() ? tl.Width() : tl.Height(),
                page.TimeSign, page.Start, page.SpanSeconds, page.DataSeconds};
    }
    // In grey scale curves, states and tags are all drawn black.
    TColor Ink(TColor color) const { return s.PreviewGrayScale ? 0 : color; }
};

// With MmX 100 the width is 60 units, 0.6 mm.
TPagePen AxisPen(const TPrintLayout& l) { return {0, 6 * l.MmX / 10, false, false}; }
TPagePen GridPen() { return {0x808080, 1, true, false}; }

// Fits the plots to the page: they stop short of the legend if it is shown and otherwise run to
// the content edge. In the horizontal layout with a legend this leaves the very axis length that
// PaginatePrint computed the page span from, so the two must change together.
void PageRegions(PageContext& p) {
    TPrintLayout& l = p.l;
    const int h = p.page.Legend ? l.Legend.Left - 1 : l.Content.Right;
    if (p.Horizontal()) {
        for (TRect* r : {&l.AnalogPlot, &l.DiscretePlot, &l.WholePlot, &l.TimeLabels, &l.TimeBand}) r->Right = h;
        l.TagArea = {l.AnalogPlot.Left, l.Title.Bottom + 1, h, l.AnalogPlot.Top - 1};
    } else {
        // The vertical layout gives up the tag band here; the horizontal one has already lost it
        // from the top of the chart.
        for (TRect* r : {&l.AnalogPlot, &l.WholePlot, &l.AxisBand}) r->Right = h - l.TagBand;
        // Without analog channels the discrete rows reach to the right edge, so they too have to
        // make way for the tag band.
        if (l.AnalogPlot.Width() <= 0) l.DiscretePlot.Right = l.AnalogPlot.Right;
        l.TagArea = {h - l.TagBand, l.AnalogPlot.Top, h, l.AnalogPlot.Bottom};
    }
}

void DrawTitleAndLegend(const PageContext& p) {
    const TPrintLayout& l = p.l;
    if (l.Title.Height() > 0) {
        TTitleContext t{p.src.ViewName, p.src.RangeStart, p.src.RangeEnd, p.src.PrintTime, p.page.Index};
        p.c.TextBox(l.Title, FormatTitle(p.s.TitleFmt, t), p.s.TitleFont, tfCenter | tfNoPrefix);
    }
    if (!p.page.Legend || l.LegendWidth == 0) return;
    int top = l.Legend.Top;
    for (const auto& a : p.src.Analog) {
        // With a millimetre of 100 and a line height of 400 the box runs from 200 to 500 and the
        // text starts at 600. LegendWidth is the widest name plus 700, so up to the right gap of
        // 100 that name just fits.
        const TRect box{l.Legend.Left + 2 * l.MmX, top + 2 * l.MmY, l.Legend.Left + 2 * l.MmX + l.LegendLineHeight - l.MmX,
                        top + 2 * l.MmY + l.LegendLineHeight - l.MmY};
        p.c.FillRect(box, a.Color);  // the legend keeps its colours in grey scale
        p.c.FrameRect(box, 0);
        const TRect text{l.Legend.Left + l.MmX + l.LegendLineHeight + l.MmX, top + l.MmY, l.Legend.Right - l.MmX,
                         top + l.MmY + l.LegendLineHeight - 1};
        p.c.TextBox(text, a.Name, p.s.LegendFont, tfLeft | tfNoPrefix);
        top += l.LegendLineHeight;
    }
}

// One value axis over [low edge e, high edge d] across, its line at t on
// the time axis side.
void DrawValueAxis(const PageContext& p, const RegArchive::TAnAxis& a, int e, int d, int axisAt) {
    const double r = a.High - a.Low, total = a.LowerOffset + r + a.UpperOffset;
    // Both are divisors or scale factors below; an axis without extent gets no scale.
    if (r == 0 || total == 0) return;
    const double H = std::abs(d - e);
    const int dir = d < e ? -1 : 1;  // Direction 0: upward is -y
    // Divides the length as ValuePosition does, so that grid and curves agree. For 0 to 100 with
    // offsets of 10, e 1500 and d 300, H is 1200, spanPx 1000, belowPx 100, and the value 0 lies
    // at y0 = 1400.
    const double spanPx = r * H / total, belowPx = H * a.LowerOffset / total;
    const double y0 = e + dir * belowPx;
    const int labelH = std::max(1, p.l.SignalLabelHeight);
    // As many divisions as leave 1.4 label heights for each: 1000 units at a label height of 350
    // give 1000 / 490, so 2.
    const int autoCount = std::max(1, static_cast<int>(spanPx / (labelH * 1.4)));
    int count = 1;
    // Mode 0 takes the automatic count, mode 1 reads GridParam as the number of divisions, mode 2
    // as the length of one in page units.
    switch (a.GridMode) {
        case 0: count = autoCount; break;
        case 1: count = static_cast<int>(a.GridParam); break;
        case 2: count = a.GridParam > 0 ? static_cast<int>(spanPx / a.GridParam) : 1; break;
        default: break;
    }
    // The count is a divisor below and must not be zero.
    count = std::max(1, count);
    // Thins the labels where the ticks are too dense: 10 divisions with room for 4 give a step of
    // 2, so ticks 0, 2, 4 up to 10 are labelled.
    const int labelStep = count > autoCount ? count / autoCount : 1;
    const TRect& plot = p.l.AnalogPlot;
    const int t1 = p.Horizontal() ? plot.Left : plot.Top, t2 = p.Horizontal() ? plot.Right - 1 : plot.Bottom - 1;
    auto at = [&](int k) { return static_cast<int>(std::trunc(y0 + dir * k * spanPx / count)); };
    p.c.SetPen(GridPen());
    // Without an offset the outermost grid line would fall on the edge of the plot, so it is left
    // out; with one it marks Low or High inside the plot.
    for (int k = a.LowerOffset <= 0 ? 1 : 0; k <= (a.UpperOffset <= 0 ? count - 1 : count); ++k) {
        const int y = at(k);
        p.c.Polyline({p.At(t1, y), p.At(t2, y)});
    }
    p.c.SetPen(AxisPen(p.l));
    const int mm = p.Horizontal() ? p.l.MmX : p.l.MmY;
    // Ticks, unlike grid lines, include both ends.
    for (int k = 0; k <= count; ++k) {
        const int y = at(k);
        p.c.Polyline({p.At(axisAt - mm, y), p.At(axisAt, y)});
        if (k % labelStep) continue;
        const std::string text = a.FormatValue(a.Low + k * r / count);
        if (p.Horizontal()) {
            // Centres the label on its tick.
            const int top = static_cast<int>(std::trunc(y - labelH / 2.0 - 1));
            p.c.TextBox({p.l.AxisBand.Left, top, axisAt - mm, top + labelH}, text, p.s.SignalAxisLabelFont,
                        tfRight | tfNoPrefix);
        } else {
            const int w = p.c.TextWidth(p.s.SignalAxisLabelFont, true, text);
            const int x = static_cast<int>(std::trunc(y - labelH / 2.0 - 1));
            p.c.TextUp(x, axisAt - mm, text, p.s.SignalAxisLabelFont, {x, axisAt - mm - w, x + labelH, axisAt - mm});
        }
    }
}

void DrawAxes(const PageContext& p) {
    const TPrintLayout& l = p.l;
    const TRect& band = l.AxisBand;
    const TRect& plot = l.AnalogPlot;
    if (plot.Width() <= 0 || plot.Height() <= 0) return;
    // In the horizontal layout y grows downward, so the low edge e is the plot's bottom.
    const bool hz = p.Horizontal();
    // Value axes stand on the plot's edge and go outward across the band.
    const int e = hz ? plot.Bottom : plot.Left, d = hz ? plot.Top : plot.Right;
    // The first axis stands next to the plot, and later ones move away from it by the width of the
    // one before.
    int at = hz ? band.Right - 1 : band.Bottom - 1;
    p.c.SetPen(AxisPen(l));
    if (p.f.TrendMode == 0) {
        for (std::size_t i = 0; i < p.src.ViewAxes.size(); ++i) {
            const auto& a = p.src.ViewAxes[i];
            // AxisWidths follows the order of ViewAxes, as PrintChannels lists the axes in that
            // order for this mode.
            const int w = i < l.AxisWidths.size() ? l.AxisWidths[i] : 0;
            p.c.SetPen(AxisPen(l));
            p.Line(at, e, at, d);
            if (hz) p.c.TextUp(at - w + 1, band.Bottom - 1, a.Title, p.s.ChannelNameFont, {at - w, band.Top, at, band.Bottom - 1});
            else p.c.TextBox({band.Left, at - w, band.Right, at}, a.Title, p.s.ChannelNameFont, tfCenter | tfNoPrefix);
            DrawValueAxis(p, a, e, d, at);
            at -= w;
        }
        return;
    }
    // In the other mode each analog channel has its own strip of the plot, with its own scale.
    const int n = static_cast<int>(p.src.Analog.size());
    if (n == 0) return;
    p.Line(at, e, at, d);
    const int span = hz ? plot.Height() : plot.Width();
    for (int k = 0; k < n; ++k) {
        const auto& a = p.src.Analog[k];
        // Multiplying before dividing makes neighbouring strips share their border: 1000 units for
        // 3 channels split at 0, 333, 666 and 1000. DrawAnalog uses the same formula, and the two
        // have to stay alike or curves leave their strips.
        const int lo = (hz ? plot.Top : plot.Left) + k * span / n, hi = (hz ? plot.Top : plot.Left) + (k + 1) * span / n;
        if (hz) p.c.TextUp(band.Left + 1, hi, a.Name, p.s.ChannelNameFont, {band.Left, lo, band.Right, hi});
        else p.c.TextBox({lo, band.Top, hi, band.Bottom}, a.Name, p.s.ChannelNameFont, tfCenter | tfNoPrefix);
        p.c.SetPen(AxisPen(l));
        const int t1 = hz ? plot.Left : plot.Top, t2 = hz ? plot.Right : plot.Bottom;
        p.Line(t1, hz ? lo : hi, t2, hz ? lo : hi);
        DrawValueAxis(p, a.Axis, hz ? hi : lo, hz ? lo : hi, at);
    }
}

void DrawDiscreteNames(const PageContext& p) {
    const TPrintLayout& l = p.l;
    if (p.src.Discrete.empty() || l.DiscreteNames.Width() <= 0 || l.DiscreteNames.Height() <= 0) return;
    const TRect& n = l.DiscreteNames;
    p.c.SetPen(AxisPen(l));
    for (std::size_t k = 0; k < p.src.Discrete.size(); ++k) {
        // Rows go by RowHeight after a margin of one millimetre, as in DrawDiscrete, so that names
        // stand beside their lines.
        const int row = static_cast<int>(k) * l.RowHeight;
        const std::string& name = p.src.Discrete[k].Name;
        if (p.Horizontal())
            p.c.TextBox({n.Left, n.Top + l.MmY + row, n.Right - l.MmX, n.Top + l.MmY + row + l.RowHeight}, name,
                        p.s.ChannelNameFont, tfRight | tfNoPrefix);
        else
            p.c.TextUp(n.Left + l.MmX + row, n.Bottom - l.MmY, name, p.s.ChannelNameFont,
                       {n.Left + l.MmX + row, n.Top, n.Left + l.MmX + row + l.RowHeight, n.Bottom});
    }
}

void DrawTimeAxis(const PageContext& p) {
    const TPrintLayout& l = p.l;
    const TRect& tl = l.TimeLabels;
    const bool hz = p.Horizontal();
    const int length = hz ? tl.Width() : tl.Height();
    if (length <= 0 || p.page.SpanSeconds <= 0) return;
    const int labelW = p.c.TextWidth(p.s.TimeAxisLabelFont, false, "00/00/0000");
    const int labelH = p.c.TextHeight(p.s.TimeAxisLabelFont, false, "00/00/0000");
    // Horizontal labels sit side by side and need their width; vertical ones lie under each other
    // and need the height of two lines, time and date.
    const int pitch = hz ? labelW + l.MmX : 2 * labelH + l.MmY;
    if (pitch <= 0) return;
    // Rounded up, so the last mark is still inside the axis: a length of 1000 with a pitch of 300
    // gives 4 marks, at 0, 300, 600 and 900.
    const int n = (length + pitch - 1) / pitch;
    const int edge = hz ? tl.Top : tl.Right;  // the axis line
    const int t0 = hz ? tl.Left : tl.Top;
    const int mm = hz ? l.MmY : l.MmX;
    p.c.SetPen(AxisPen(l));
    p.Line(t0, edge, t0 + length, edge);
    for (int k = 0; k < n; ++k) p.Line(t0 + k * pitch, edge - mm / 2, t0 + k * pitch, edge + mm / 2);
    p.c.SetPen(GridPen());
    // The grid lines cross the analog and the discrete plot in one stroke.
    const int g1 = hz ? l.AnalogPlot.Top : l.DiscretePlot.Left, g2 = hz ? l.DiscretePlot.Bottom : l.AnalogPlot.Right;
    // Starts at 1, since mark 0 lies on the edge of the plot.
    for (int k = 1; k < n; ++k) p.Line(t0 + k * pitch, g1, t0 + k * pitch, g2);
    for (int k = 0; k < n; ++k) {
        // The leading cast keeps the whole product in floating point. With a pitch of 2000, a
        // length of 20000 and a span of 6000 s, mark 1 stands 600000 ms from the page start, later
        // or earlier according to TimeSign.
        const double ms = static_cast<double>(p.page.TimeSign) * k * pitch * p.page.SpanSeconds * 1000.0 / length;
        // AddDaylightSaving affects the printed text alone; the mark keeps its place.
        const std::string text =
            rtl::FormatDateTime("hh:nn:ss\ndd/mm/yyyy", AddDaylightSaving(p.page.Start + ms / 86400000.0));
        const int x = t0 + k * pitch;
        const TRect box = hz ? TRect{x - labelW / 2, tl.Top + l.MmY, x + labelW / 2, tl.Bottom - l.MmY}
                             : TRect{tl.Left + l.MmX, x - labelH, tl.Right - l.MmX, x + labelH};
        p.c.TextBox(box, text, p.s.TimeAxisLabelFont, tfCenter | tfNoPrefix);
    }
}

void DrawTags(const PageContext& p) {
    const TPrintLayout& l = p.l;
    const TRect& w = l.WholePlot;
    if (!p.s.ShowTags || p.src.Tags.empty() || w.Width() <= 1 || w.Height() <= 1) return;
    const TTimeAxis axis = p.Axis();
    // Taken from the full span rather than from DataSeconds, as the time axis is drawn over the
    // full span too.
    const double end = p.page.Start + static_cast<double>(p.page.TimeSign * p.page.SpanSeconds) / 86400.0;
    // Compared as recorder stamps, as the tags are kept.
    const RegArchive::ArchiveTime from(MbTimeStampFromDateTime(p.page.Start)), to(MbTimeStampFromDateTime(end));
    // On a backward page the end is the earlier instant, so the bounds are put in order before
    // comparing.
    const auto lo = std::min(from, to), hi = std::max(from, to);
    const std::int64_t spanMs = p.page.SpanSeconds * 1000;
    if (spanMs <= 0) return;
    const bool hz = p.Horizontal();
    for (const auto& tag : p.src.Tags) {
        // Half-open: a tag on the page's far end belongs to the next page.
        const bool in = p.page.TimeSign > 0 ? (tag.Time >= lo && tag.Time < hi) : (tag.Time > lo && tag.Time <= hi);
        if (!in) continue;
        const double t = RegArchive::ArchiveTimeToDateTime(tag.Time);
        const TColor color = tag.Type == 2 ? p.s.TagColorWarning : tag.Type == 3 ? p.s.TagColorError : p.s.TagColorInfo;
        p.c.SetPen({p.Ink(color), p.s.PreviewTrendWidth, false, false});
        // The same scaling as in SampleSpanOnPage, so a tag lines up with the samples of its
        // instant.
        const int pos = static_cast<int>(axis.Origin + axis.Length * rtl::MilliSecondsBetween(p.page.Start, t) / spanMs);
        p.Line(pos, hz ? w.Top : w.Left, pos, hz ? w.Bottom : w.Right);
        const auto lines = FormatTagText(p.src.TagFormat, tag);
        for (std::size_t k = 0; k < lines.size(); ++k) {
            // The first line of the text is centred on the tag's line and further lines follow
            // along the time axis.
            const int a = pos - l.TagLineHeight / 2 + static_cast<int>(k) * l.TagLineHeight;
            if (hz)
                p.c.TextUp(a, l.TagArea.Bottom - l.MmY - 1, lines[k], p.s.TagsFont,
                           {a, l.TagArea.Top, a + l.TagLineHeight, l.TagArea.Bottom});
            else
                p.c.TextBox({l.TagArea.Left + l.MmX + 1, a, l.TagArea.Right, a + l.TagLineHeight}, lines[k],
                            p.s.TagsFont, tfLeft | tfNoPrefix);
        }
    }
}

// With a batch of 4, a run of 7 points goes out as points 0 to 3 and 3 to 6. The test for at == 0
// lets a run of a single point through, which the first condition alone would drop.
void Batched(TPageCanvas& c, const std::vector<TPagePoint>& run) {
    // Batches share their joint point so that the line stays unbroken.
    for (std::size_t at = 0; at + 1 < run.size() || at == 0; at += PolylineBatch - 1) {
        const std::size_t end = std::min(run.size(), at + PolylineBatch);
        c.Polyline(std::vector<TPagePoint>(run.begin() + static_cast<std::ptrdiff_t>(at),
                                           run.begin() + static_cast<std::ptrdiff_t>(end)));
        if (end == run.size()) break;
    }
}

void DrawAnalog(const PageContext& p) {
    const TRect& plot = p.l.AnalogPlot;
    if (p.src.Analog.empty() || plot.Width() <= 1 || plot.Height() <= 1) return;
    const TTimeAxis axis = p.Axis();
    const bool hz = p.Horizontal();
    const int n = static_cast<int>(p.src.Analog.size());
    const int across = hz ? plot.Height() : plot.Width();
    for (int k = 0; k < n; ++k) {
        const auto& a = p.src.Analog[k];
        int e = hz ? plot.Bottom : plot.Left, d = hz ? plot.Top : plot.Right;
        // The channel's strip, cut exactly as in DrawAxes; in combined mode curves use the full
        // plot.
        if (p.f.TrendMode == 1) {
            const int lo = (hz ? plot.Top : plot.Left) + k * across / n;
            const int hi = (hz ? plot.Top : plot.Left) + (k + 1) * across / n;
            e = hz ? hi : lo;
            d = hz ? lo : hi;
        }
        p.c.SetPen({p.Ink(a.Color), p.s.PreviewTrendWidth, false, true});
        // Pieces are drawn one by one, so no line joins the end of one to the start of the next.
        for (const auto* data : a.Data)
            for (const auto& run : AnalogRuns(*data, axis, a.Axis, e, d, p.f.Direction)) Batched(p.c, run);
    }
}

void DrawDiscrete(const PageContext& p) {
    const TPrintLayout& l = p.l;
    const TRect& plot = l.DiscretePlot;
    if (p.src.Discrete.empty() || plot.Width() <= 1 || plot.Height() <= 1) return;
    const TTimeAxis axis = p.Axis();
    const bool hz = p.Horizontal();
    // Four fifths of the row, so that bars in neighbouring rows stay apart: a row of 400 gives
    // 321.
    const int thick = l.RowHeight * 80 / 100 + 1;
    // The middle of the first row, after the same margin as in DrawDiscreteNames.
    int row = (hz ? plot.Top + l.MmY : plot.Left + l.MmX) + l.RowHeight / 2;
    for (const auto& ch : p.src.Discrete) {
        const TPagePen thin{p.Ink(ch.Color), p.s.PreviewTrendWidth, false, false};
        const TPagePen wide{p.Ink(ch.Color), thick, false, false};
        for (const auto* data : ch.Data)
            for (const auto& seg : DiscreteSegments(*data, axis)) {
                // State on is a thick bar, state off a thin line along the middle of the row.
                p.c.SetPen(seg.On ? wide : thin);
                p.Line(static_cast<int>(seg.From), row, static_cast<int>(seg.To), row);
            }
        row += l.RowHeight;
    }
}

}  // namespace

// The source of the names and end labels that LayoutPrint measures. It must get the mode the page
// is drawn with, or AxisWidths will not match the axes. Modes other than 0 and 1 yield no axes.
TPrintChannels PrintChannels(const TPrintSource& source, int trendMode) {
    TPrintChannels ch;
    for (const auto& a : source.Analog) {
        ch.AnalogNames.push_back(a.Name);
        if (trendMode == 1) ch.Axes.push_back({a.Axis.LowText, a.Axis.HighText});
    }
    if (trendMode == 0)
        for (const auto& a : source.ViewAxes) ch.Axes.push_back({a.LowText, a.HighText});
    for (const auto& d : source.Discrete) ch.DiscreteNames.push_back(d.Name);
    return ch;
}

void RenderPage(TPageCanvas& canvas, const TTrendPrintSettings& s, const TPrintFrame& frame,
                const TPrintLayout& layout, const TPrintSource& source, const TPrintPage& page) {
    PageContext p{canvas, s, frame, layout, source, page};
    // Must come first: the drawing steps read the narrowed regions.
    PageRegions(p);
    DrawTitleAndLegend(p);
    DrawAxes(p);
    DrawDiscreteNames(p);
    DrawTimeAxis(p);
    // Tags come after the grid but before the curves, which thus stay visible on top.
    DrawTags(p);
    DrawAnalog(p);
    DrawDiscrete(p);
}

}  // namespace TrendView
