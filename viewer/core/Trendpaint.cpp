#include "viewer/core/Trendpaint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Mbtimestamp.h"
#include "viewer/core/Trendpaintparts.h"

namespace TrendView {
using namespace detail;

using RegArchive::ArchiveTime;

TColor LabelColor(std::int32_t type) {
    switch (type) {
    case 0: return clLime;
    case 1: return clAqua;
    case 2: return clYellow;
    default: return clRed;
    }
}

std::string FormatTimeLabel(ArchiveTime t) {
    if (t.IsZero()) return {};
    const TMbTimeStamp s = MbTimeStampToSummerTime(t.Stamp());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.02u:%.02u:%.02u\n%.02u.%.02u.%.02u", unsigned{s.Hours}, unsigned{s.Minutes},
                  unsigned{s.Seconds}, unsigned{s.Day}, unsigned{s.Month}, unsigned{s.Year} % 100u);
    return buf;
}

TLayoutChannels LayoutChannels(const RegArchive::TRegPeriod& period) {
    TLayoutChannels ch;
    for (const RegArchive::TAnAxis* a : period.Axes) ch.SharedAxes.push_back({a->LowText, a->HighText});
    for (const auto& item : period.TrendAnalog) ch.ChannelAxes.push_back({item->Axis.LowText, item->Axis.HighText});
    for (const auto& item : period.TrendDiscrete) ch.DiscreteCaptions.push_back(item->Title);
    return ch;
}

bool HasTrendData(const RegArchive::TRegPeriod* period) {
    return period && !period->IsUnset() && period->HasChannels();
}

bool TTrendPainter::ShowsColumn(std::size_t length) const {
    return length >= static_cast<std::size_t>(G.ScrollPos) + static_cast<std::size_t>(G.VisibleCount());
}

std::size_t TTrendPainter::ColumnIndex(std::size_t length, std::int32_t i) const {
    const std::size_t k = static_cast<std::size_t>(G.ScrollPos) + static_cast<std::size_t>(i);
    return ClampMode(G.TimeDirection) == 0 ? k : length - 1 - k;
}

void TTrendPainter::PaintTo(TTrendCanvas& c) const {
    if (!HasTrendData(Period)) {
        c.FillRect(c.ClipRect(), Style.Colors.Color);
        return;
    }
    FillAreas(c);
    c.FrameRect(G.CursorRect, Style.Colors.AxisColor);
    c.SetPen(Style.Colors.AxisColor, 1, false);
    if (ClampMode(G.Direction) == 0)
        PaintHorizontal(c);
    else
        PaintVertical(c);
    if (G.ShowCursor) DrawCursor(c);
}

void TTrendPainter::FillAreas(TTrendCanvas& c) const {
    const TTrendColors& col = Style.Colors;
    c.FillRect(G.HeaderRect, col.BackgroundColor);
    TRect data = G.CursorRect;
    if (G.ScrollMax < G.PageSize) {
        // Beyond the last column the plot shows the inactive colour.
        TRect rest = data;
        if (ClampMode(G.Direction) == 0)
            data.Right = rest.Left = std::min(data.Right, data.Left + G.ColumnCount);
        else
            data.Bottom = rest.Top = std::min(data.Bottom, data.Top + G.ColumnCount);
        c.FillRect(rest, col.InactiveAreaColor);
    }
    c.FillRect(data, col.BackgroundColor);
    c.FillRect(G.AxesBandRect, col.BackgroundColor);
    c.FillRect(G.DnNamesRect, col.BackgroundColor);
    c.FillRect(G.TimeBandRect, col.BackgroundColor);
}

void TTrendPainter::PaintHorizontal(TTrendCanvas& c) const {
    const TRect& p = G.PlotRect;
    const TRect& ax = G.AxesRect;
    const TColor axis = Style.Colors.AxisColor, bg = Style.Colors.BackgroundColor;
    if (ax.Height() > 0) {
        if (ClampMode(G.TrendMode) == 0) {
            int x = ax.Right;
            TRect box{x - 1, ax.Top, x - 1, ax.Bottom - 1};
            for (std::size_t i = 0; i < Period->Axes.size() && i < G.ColumnWidths.size(); ++i) {
                c.Line(x - 1, ax.Top, x - 1, ax.Bottom);
                c.Line(x, ax.Top, x, ax.Bottom);
                box.Left -= G.ColumnWidths[i];
                c.TextUp(box.Left, ax.Bottom - 1, Period->Axes[i]->Title, box, TrendFont::Axis, axis);
                box.Right -= G.ColumnWidths[i];
                x -= G.ColumnWidths[i];
            }
        } else {
            c.Line(ax.Right - 1, ax.Top, ax.Right - 1, ax.Bottom);
            c.Line(ax.Right, ax.Top, ax.Right, ax.Bottom);
            const double n = static_cast<double>(Period->TrendAnalog.size()), h = ax.Height();
            for (std::size_t k = 0; k < Period->TrendAnalog.size(); ++k) {
                const int top = static_cast<int>(ax.Top + k * h / n), bottom = static_cast<int>(ax.Top + (k + 1) * h / n);
                c.TextUp(ax.Left + 1, bottom, Period->TrendAnalog[k]->Axis.Title, TRect{ax.Left, top, ax.Right, bottom},
                         TrendFont::Axis, axis);
            }
        }
    }
    if (!Period->TrendDiscrete.empty()) {
        const TRect& dn = G.DnNamesRect;
        c.Line(ax.Right, dn.Top, ax.Right, dn.Bottom - 1);
        c.Line(ax.Right - 1, dn.Top, ax.Right - 1, dn.Bottom - 1);
        int top = dn.Top + 3;
        for (const auto& item : Period->TrendDiscrete) {
            c.TextBox(TRect{dn.Left, top, dn.Right - 3, top + G.RowHeight}, item->Title, tfVCenter | tfRight,
                      TrendFont::Axis, axis, bg);
            top += G.RowHeight;
        }
        c.Line(G.TimeAxisRect.Left - 1, G.TimeAxisRect.Top, G.TimeAxisRect.Right - 1, G.TimeAxisRect.Top);
        c.Line(p.Left, p.Bottom, p.Right - 1, p.Bottom);
    }
    const TRect& ta = G.TimeAxisRect;
    TimeAxis(c, {.Vertical = false,
                 .Origin = p.Left,
                 .Length = p.Width(),
                 .GridFrom = p.Top,
                 .GridTo = G.DiscreteRect.Bottom - 1,
                 .TickFrom = ta.Top,
                 .TickTo = ta.Top + 3,
                 .BoxOrigin = p.Left,
                 .BoxBefore = 30,
                 .BoxAfter = 30,
                 .BoxFrom = ta.Top + 3,
                 .BoxTo = ta.Bottom});
    if (p.Top < p.Bottom && p.Left < p.Right) HorizontalValueTicks(c);
    if (Style.ShowTags && !Labels.empty() && p.Top < G.DiscreteRect.Bottom)
        DrawTags(c, p.Left, true, G.DiscreteRect.Bottom - 1, p.Top);
    if (p.Top + 1 < p.Bottom) DrawAnalogTrends(c, p.Bottom - 1, true, p.Left, p.Top);
    if (G.DiscreteRect.Top < G.DiscreteRect.Bottom) DrawDiscreteTrends(c, G.DiscreteRect.Top, true, G.DiscreteRect.Left);
}

void TTrendPainter::TimeAxis(TTrendCanvas& c, const TimeAxisPlace& at) const {
    // Labels every 60 columns from the first whole minute of columns; the
    // grid crosses the plot at the same places, the first one excepted.
    TimeTicks t = FirstTick(G, *Period);
    const int n = (at.Length + t.R) / 60 + 1;
    const bool across = !at.Vertical;
    if (Style.Colors.GridColor != clNone) {
        c.SetPen(Style.Colors.GridColor, 1, true);
        for (int j = 1; j < n; ++j) Segment(c, across, at.Origin + 60 * j - t.R, at.GridFrom, at.GridTo);
    }
    c.SetPen(Style.Colors.AxisColor, 1, false);
    for (int j = 0; j < n; ++j) {
        const int pos = at.Origin + t.First + 60 * j, boxPos = at.BoxOrigin + t.First + 60 * j;
        Segment(c, across, pos, at.TickFrom, at.TickTo);
        const TRect box = across ? TRect{boxPos - at.BoxBefore, at.BoxFrom, boxPos + at.BoxAfter, at.BoxTo}
                                 : TRect{at.BoxFrom, boxPos - at.BoxBefore, at.BoxTo, boxPos + at.BoxAfter};
        c.TextBox(box, FormatTimeLabel(t.T), tfVCenter | tfCenter, TrendFont::Axis, Style.Colors.AxisColor,
                  Style.Colors.BackgroundColor);
        t.T = AddTenths64(t.T, t.IntervalTenths);
    }
}

void TTrendPainter::HorizontalValueTicks(TTrendCanvas& c) const {
    const TRect& p = G.PlotRect;
    const int e = p.Height();
    const TColor axisColor = Style.Colors.AxisColor, bg = Style.Colors.BackgroundColor;
    const bool grid = Style.Colors.GridColor != clNone;
    TGridOnce gridOnce;
    // Ticks, labels and grid of one axis between yLow and yLow - P.
    auto axisTicks = [&](const RegArchive::TAnAxis& a, double pix, double yLow, int boxLeft, int boxRight) {
        const AxisSpan s = SpanOf(a);
        const int autoDiv = std::max(1, static_cast<int>(pix / (G.RowHeight * 1.4)));
        const int d = Divisions(a, pix, autoDiv);
        const int every = d > autoDiv ? d / autoDiv : 1;
        if (grid) {
            c.SetPen(Style.Colors.GridColor, 1, true);
            for (int k = a.LowerOffset > 0 ? 0 : 1; k <= (a.UpperOffset > 0 ? d : d - 1); ++k) {
                const int y = static_cast<int>(yLow - k * pix / d);
                if (gridOnce.First(y)) c.Line(p.Left, y, p.Right - 1, y);
            }
        }
        c.SetPen(axisColor, 1, false);
        for (int k = 0; k <= d; ++k) {
            const double y = yLow - k * pix / d;
            const int top = static_cast<int>(y - G.RowHeight / 2.0 - 1);
            c.Line(boxRight, static_cast<int>(y), boxRight + 4, static_cast<int>(y));
            if (k % every == 0)
                c.TextBox(TRect{boxLeft, top, boxRight, top + G.RowHeight}, a.FormatValue(a.Low + k * s.Span / d),
                          tfVCenter | tfRight, TrendFont::Axis, axisColor, bg);
        }
    };
    if (ClampMode(G.TrendMode) == 0) {
        int left = G.AxesRect.Right + 2, right = G.AxesRect.Right - 2;
        for (std::size_t i = 0; i < Period->Axes.size() && i < G.ColumnWidths.size(); ++i) {
            left -= G.ColumnWidths[i];
            const RegArchive::TAnAxis& a = *Period->Axes[i];
            const AxisSpan s = SpanOf(a);
            if (s.Drawn()) {
                const double pix = s.Span * e / s.Total, lowPx = e * a.LowerOffset / s.Total;
                axisTicks(a, pix, p.Top + e - lowPx, left, right);
            }
            right -= G.ColumnWidths[i];
        }
        return;
    }
    const int n = static_cast<int>(Period->TrendAnalog.size());
    const int left = G.AxesRect.Left, right = G.AxesRect.Right - 2;
    for (int k = 0; k < n; ++k) {
        const RegArchive::TAnAxis& a = Period->TrendAnalog[static_cast<std::size_t>(k)]->Axis;
        const AxisSpan s = SpanOf(a);
        if (!s.Drawn()) continue;
        const double bandH = static_cast<double>(e) / n;
        const double pix = s.Span * bandH / s.Total, lowPx = bandH * a.LowerOffset / s.Total;
        const int bandBottom = p.Top + (k + 1) * e / n;
        axisTicks(a, pix, bandBottom - lowPx, left, right);
        const int upper = p.Top + k * e / n;
        c.Line(p.Left, upper, p.Right - 1, upper);
        c.Line(right, G.AxesRect.Top, right + 4, G.AxesRect.Top);
    }
}

void TTrendPainter::DrawAnalogTrends(TTrendCanvas& c, int low, bool vertical, int start, int high) const {
    const TRect clip = c.ClipRect();
    if (clip.Width() <= 0 || clip.Height() <= 0 || high == low) return;
    const std::int32_t count = G.VisibleCount();
    const auto& items = Period->TrendAnalog;
    std::vector<TSegment> trace;
    trace.reserve(static_cast<std::size_t>(count));
    if (ClampMode(G.TrendMode) == 0) {
        const std::int64_t ext = high - low;
        for (const auto& item : items) {
            const auto& cols = item->Columns;
            if (!ShowsColumn(cols.size())) continue;
            c.SetPen(item->Color, Style.TrendLineWidth, false);
            trace.clear();
            for (std::int32_t i = 0; i < count; ++i) {
                const std::uint32_t w = cols[ColumnIndex(cols.size(), i)];
                if (w == 0 || w == 0xFFFFFFFFu) continue;
                if (w == 0x0000FFFFu)
                    trace.push_back({start + i, low, low + 1});
                else if (w == 0xFFFF0000u)
                    trace.push_back({start + i, high - 1, high});
                else
                    trace.push_back({start + i, static_cast<int>(low + ((w & 0xFFFF) - 1) * ext / 0xFFFE),
                                     static_cast<int>(low + (static_cast<std::int64_t>(w >> 16) - 1) * ext / 0xFFFE)});
            }
            Segments(c, vertical, trace);
        }
        c.SetPen(Style.Colors.AxisColor, 1, false);
        return;
    }
    const double n = static_cast<double>(items.size());
    const double extent = std::abs(static_cast<double>(low - high));
    if (2 * n > extent) return;
    const double base = std::min(low, high);
    for (std::size_t k = 0; k < items.size(); ++k) {
        const double bLow = vertical ? base + (k + 1) * extent / n : base + k * extent / n;
        const double bHigh = vertical ? base + k * extent / n : base + (k + 1) * extent / n;
        const double bandExt = bHigh - bLow;
        const auto& cols = items[k]->Columns;
        if (bandExt == 0 || !ShowsColumn(cols.size())) continue;
        c.SetPen(items[k]->Color, Style.TrendLineWidth, false);
        trace.clear();
        for (std::int32_t i = 0; i < count; ++i) {
            const std::uint32_t w = cols[ColumnIndex(cols.size(), i)];
            if (w == 0 || w == 0xFFFFFFFFu) continue;
            if (w == 0x0000FFFFu)
                trace.push_back({start + i, static_cast<int>(bLow), static_cast<int>(bLow + 1)});
            else if (w == 0xFFFF0000u)
                trace.push_back({start + i, static_cast<int>(bHigh - 1), static_cast<int>(bHigh)});
            else
                trace.push_back({start + i, static_cast<int>(bLow + ((w & 0xFFFF) - 1.0) * bandExt / 65534),
                                 static_cast<int>(bLow + ((w >> 16) - 1.0) * bandExt / 65534)});
        }
        Segments(c, vertical, trace);
        c.SetPen(Style.Colors.AxisColor, 1, false);
    }
}

void TTrendPainter::DrawDiscreteTrends(TTrendCanvas& c, int rowStart, bool vertical, int start) const {
    const std::int32_t count = G.VisibleCount();
    const int rh = G.RowHeight;
    int base = rowStart;
    std::vector<TSegment> row;
    row.reserve(static_cast<std::size_t>(count));
    for (const auto& item : Period->TrendDiscrete) {
        const int barFrom = base + 2 * rh / 10 + 3, barTo = base + 8 * rh / 10 + 4;
        const int lineFrom = base + rh / 2 + 3, lineTo = base + rh / 2 + 4;
        const auto& valid = item->ColumnHasData;
        const auto& state = item->ColumnValue;
        if (ShowsColumn(valid.size())) {
            c.SetPen(item->Color, 1, false);
            row.clear();
            for (std::int32_t i = 0; i < count; ++i) {
                if (!valid[ColumnIndex(valid.size(), i)]) continue;
                const bool on = ShowsColumn(state.size()) && state[ColumnIndex(state.size(), i)];
                if (on)
                    row.push_back({start + i, barFrom, barTo});
                else
                    row.push_back({start + i, lineFrom, lineTo});
            }
            Segments(c, vertical, row);
        }
        base += rh;
    }
    c.SetPen(Style.Colors.AxisColor, 1, false);
}

void TTrendPainter::DrawTags(TTrendCanvas& c, int origin, bool vertical, int crossEnd, int crossStart) const {
    const std::int64_t s = G.Step();
    ArchiveTime from, to;
    if (ClampMode(G.TimeDirection) == 0) {
        from = AddTenths64(Period->Start, G.ScrollPos * s);
        to = AddTenths64(from, G.PageSize * s);
    } else {
        to = AddTenths64(Period->Stop, -G.ScrollPos * s);
        from = AddTenths64(to, -G.PageSize * s);
    }
    for (const TTrendLabel& label : Labels) {
        if (label.Time < from || !(label.Time < to)) continue;
        c.SetPen(LabelColor(label.Type), 1, false);
        const std::int64_t offset = ClampMode(G.TimeDirection) == 0
                                        ? RegArchive::ArchiveTimeDiffTenths(label.Time, from) / s
                                        : RegArchive::ArchiveTimeDiffTenths(to, label.Time) / s;
        // Marks cross the time axis: a vertical plot gets horizontal marks.
        Segment(c, vertical, origin + static_cast<int>(offset), crossStart, crossEnd);
    }
    c.SetPen(Style.Colors.AxisColor, 1, false);
}

void TTrendPainter::DrawCursor(TTrendCanvas& c) const {
    // The widget draws the cursor in XOR over its cached image; a plain
    // canvas gets the two white dotted lines.
    c.SetPen(clWhite, 1, true);
    c.Line(G.CursorX, G.CursorRect.Top, G.CursorX, G.CursorRect.Bottom);
    c.Line(G.CursorRect.Left, G.CursorY, G.CursorRect.Right, G.CursorY);
    c.SetPen(Style.Colors.AxisColor, 1, false);
}

}  // namespace TrendView
