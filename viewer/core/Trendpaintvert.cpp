// The trend chart with the time axis running down the left side.
#include "viewer/core/Trendpaintparts.h"

#include <algorithm>

namespace TrendView {
using namespace detail;

void TTrendPainter::PaintVertical(TTrendCanvas& c) const {
    const TRect& p = G.PlotRect;
    const TRect& ax = G.AxesRect;
    const TRect& dn = G.DnNamesRect;
    const TColor axis = Style.Colors.AxisColor, bg = Style.Colors.BackgroundColor;
    const bool combined = ClampMode(G.TrendMode) == 0;
    const int rows = combined ? static_cast<int>(Period->Axes.size()) : 1;
    for (int i = 0; i < rows; ++i) {
        const int y = ax.Bottom - i * G.AxisRowHeight;
        c.Line(ax.Left, y - 1, ax.Right - 1, y - 1);
        c.Line(ax.Left, y, ax.Right - 1, y);
    }
    if (combined) {
        TRect box{ax.Left, ax.Bottom - G.AxisRowHeight + 1, ax.Right, ax.Bottom};
        for (const RegArchive::TAnAxis* a : Period->Axes) {
            c.TextBox(box, a->Title, tfNoPrefix | tfCenter, TrendFont::Axis, axis, bg);
            box.Top -= G.AxisRowHeight;
            box.Bottom -= G.AxisRowHeight;
        }
    } else {
        const int n = static_cast<int>(Period->TrendAnalog.size());
        int left = ax.Left;
        for (int k = 0; k < n; ++k) {
            const int right = ax.Left + ax.Width() * (k + 1) / n;
            c.TextBox(TRect{left, ax.Bottom - G.AxisRowHeight, right, ax.Bottom},
                      Period->TrendAnalog[static_cast<std::size_t>(k)]->Axis.Title, tfNoPrefix | tfCenter,
                      TrendFont::Axis, axis, bg);
            left = right;
        }
    }
    c.Line(dn.Left, dn.Bottom, dn.Right - 1, dn.Bottom);
    c.Line(dn.Left, dn.Bottom - 1, dn.Right - 1, dn.Bottom - 1);
    TRect box{dn.Left, dn.Top, dn.Left + G.RowHeight, dn.Bottom - 3};
    int x = dn.Left + 1;
    for (const auto& item : Period->TrendDiscrete) {
        c.TextUp(x, dn.Bottom - 3, item->Title, box, TrendFont::Caption, axis);
        box.Left += G.RowHeight;
        box.Right += G.RowHeight;
        x += G.RowHeight;
    }
    c.VSegment(G.TimeAxisRect.Right - 1, G.TimeAxisRect.Top, G.TimeAxisRect.Bottom - 1);
    c.VSegment(p.Left, p.Top, p.Bottom);
    const TRect& ta = G.TimeAxisRect;
    TimeAxis(c, {.Vertical = true,
                 .Origin = p.Top,
                 .Length = p.Height(),
                 .GridFrom = G.DiscreteRect.Left,
                 .GridTo = p.Right - 1,
                 .TickFrom = ta.Right - 3,
                 .TickTo = ta.Right,
                 .BoxOrigin = ta.Top,
                 .BoxBefore = 14,
                 .BoxAfter = 46,
                 .BoxFrom = ta.Left,
                 .BoxTo = ta.Right});
    if (p.Top < p.Bottom && p.Left < p.Right) VerticalValueTicks(c);
    if (Style.ShowTags && !Labels.empty() && G.DiscreteRect.Left < p.Right)
        DrawTags(c, p.Top, false, p.Right - 1, G.DiscreteRect.Left);
    if (p.Left + 1 < p.Right) DrawAnalogTrends(c, p.Left, false, p.Top, p.Right - 1);
    if (G.DiscreteRect.Left < G.DiscreteRect.Right)
        DrawDiscreteTrends(c, G.DiscreteRect.Left, false, G.DiscreteRect.Top);
}

void TTrendPainter::VerticalValueTicks(TTrendCanvas& c) const {
    const TRect& p = G.PlotRect;
    const TRect& ax = G.AxesRect;
    const int e = p.Width();
    const TColor axisColor = Style.Colors.AxisColor, bg = Style.Colors.BackgroundColor;
    const bool grid = Style.Colors.GridColor != clNone;
    TGridOnce gridOnce;
    auto axisTicks = [&](const RegArchive::TAnAxis& a, double pix, double xLow, int boxTop, int boxBottom,
                         int gridBottom, int tickHeight) {
        const AxisSpan s = SpanOf(a);
        const int d = Divisions(a, pix, static_cast<int>(pix / 60));
        if (grid) {
            c.SetPen(Style.Colors.GridColor, 1, true);
            for (int k = a.LowerOffset > 0 ? 0 : 1; k <= (a.UpperOffset > 0 ? d : d - 1); ++k)
                if (const int x = static_cast<int>(xLow + k * pix / d); gridOnce.First(x))
                    c.VSegment(x, p.Top, gridBottom);
        }
        c.SetPen(axisColor, 1, false);
        const double w = pix / d;
        for (int k = 0; k <= d; ++k) {
            const double x = xLow + k * pix / d;
            TRect box{static_cast<int>(x - w / 2), boxTop, 0, boxBottom};
            box.Right = static_cast<int>(box.Left + w);
            c.VSegment(static_cast<int>(x), boxBottom - tickHeight, boxBottom);
            unsigned flags = tfVCenter | tfCenter;
            if (k == 0) {
                box.Left += static_cast<int>(w / 2);
                flags = tfVCenter;
            } else if (k == d) {
                box.Right -= static_cast<int>(w / 2);
                flags = tfVCenter | tfRight;
            }
            c.TextBox(box, a.FormatValue(a.Low + k * s.Span / d), flags, TrendFont::Axis, axisColor, bg);
        }
    };
    if (ClampMode(G.TrendMode) == 0) {
        int top = ax.Bottom - G.RowHeight - 2;
        for (const RegArchive::TAnAxis* a : Period->Axes) {
            const AxisSpan s = SpanOf(*a);
            if (s.Drawn())
                axisTicks(*a, s.Span * e / s.Total, ax.Left + e * a->LowerOffset / s.Total, top, top + G.RowHeight + 1,
                          G.DiscreteRect.Bottom - 1, 2);
            top -= G.AxisRowHeight;
        }
        return;
    }
    const int n = static_cast<int>(Period->TrendAnalog.size());
    const int top = ax.Bottom - G.RowHeight - 1, bottom = ax.Bottom - 1;
    for (int k = 0; k < n; ++k) {
        const RegArchive::TAnAxis& a = Period->TrendAnalog[static_cast<std::size_t>(k)]->Axis;
        const AxisSpan s = SpanOf(a);
        if (!s.Drawn()) continue;
        const double bandW = static_cast<double>(e) / n;
        const double pix = s.Span * bandW / s.Total, lowPx = bandW * a.LowerOffset / s.Total;
        const int bandLeft = k * e / n + p.Left;
        axisTicks(a, pix, lowPx + bandLeft, top, bottom, p.Bottom, 1);
        c.VSegment((k + 1) * e / n + p.Left, p.Top, p.Bottom);
        c.VSegment(ax.Right - 1, bottom - 1, bottom - 1);
    }
}

}  // namespace TrendView
