#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>

#include "viewer/trend/Qtcolor.h"
#include "viewer/trend/Trendview.h"

namespace TrendView {

namespace {

const QFont& ChartFont() {
    static const QFont font = [] {
        QFont f(QStringLiteral("Arial"), 8);
        f.setStyleHint(QFont::SansSerif);
        return f;
    }();
    return font;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

TQtTrendCanvas::TQtTrendCanvas(QPainter& p) : P(p) { P.setFont(ChartFont()); }

// Both fonts of the chart are the same face and size.
int TQtTrendCanvas::AxisTextWidth(const std::string& t) const { return QFontMetrics(ChartFont()).horizontalAdvance(Q(t)); }
int TQtTrendCanvas::CaptionTextWidth(const std::string& t) const { return AxisTextWidth(t); }
int TQtTrendCanvas::CaptionTextHeight(const std::string&) const { return QFontMetrics(ChartFont()).height(); }

TRect TQtTrendCanvas::ClipRect() const {
    const QRect r = P.hasClipping() ? P.clipBoundingRect().toAlignedRect()
                                    : QRect(0, 0, P.device()->width(), P.device()->height());
    return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

void TQtTrendCanvas::FillRect(const TRect& r, TColor c) {
    if (r.Width() > 0 && r.Height() > 0) P.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), ToQColor(c));
}

void TQtTrendCanvas::FrameRect(const TRect& r, TColor c) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    const QPen old = P.pen();
    P.setPen(QPen(ToQColor(c), 1));
    P.setBrush(Qt::NoBrush);
    P.drawRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1);
    P.setPen(old);
}

void TQtTrendCanvas::SetPen(TColor c, int width, bool dotted) {
    QPen pen(ToQColor(c), std::max(1, width));
    // A wide pen's flat caps draw nothing of a segment shorter than a pixel:
    // the flat columns of a trace would vanish. Square caps keep them as
    // wide as the pen and join a column to its neighbours.
    pen.setCapStyle(width > 1 ? Qt::SquareCap : Qt::FlatCap);
    if (dotted) pen.setDashPattern({1.0, 1.0});
    P.setPen(pen);
}

void TQtTrendCanvas::VSegment(int x, int y1, int y2) {
    if (y1 == y2)
        P.drawPoint(x, y1);
    else
        P.drawLine(x, y1, x, y2 > y1 ? y2 - 1 : y2 + 1);
}

void TQtTrendCanvas::HSegment(int y, int x1, int x2) {
    if (x1 == x2)
        P.drawPoint(x1, y);
    else
        P.drawLine(x1, y, x2 > x1 ? x2 - 1 : x2 + 1, y);
}

void TQtTrendCanvas::Line(int x1, int y1, int x2, int y2) {
    if (x1 == x2 && y1 == y2) return;
    if (y1 == y2)
        HSegment(y1, x1, x2);
    else if (x1 == x2)
        VSegment(x1, y1, y2);
    else
        P.drawLine(x1, y1, x2, y2);
}

void TQtTrendCanvas::TextBox(const TRect& box, const std::string& text, unsigned flags, TrendFont, TColor color,
                             TColor background) {
    if (text.empty() || box.Width() <= 0 || box.Height() <= 0) return;
    int align = (flags & tfRight) ? Qt::AlignRight : (flags & tfCenter) ? Qt::AlignHCenter : Qt::AlignLeft;
    align |= (flags & tfVCenter) ? Qt::AlignVCenter : Qt::AlignTop;
    const QRect r(box.Left, box.Top, box.Width(), box.Height());
    const QString s = Q(text);
    const QPen old = P.pen();
    if (background != clNone)
        P.fillRect(P.boundingRect(r, align, s).intersected(r), ToQColor(background));
    P.setPen(ToQColor(color));
    P.drawText(r, align, s);
    P.setPen(old);
}

void TQtTrendCanvas::TextUp(int x, int y, const std::string& text, const TRect& clip, TrendFont, TColor color) {
    if (text.empty() || clip.Width() <= 0 || clip.Height() <= 0) return;
    P.save();
    P.setClipRect(QRect(clip.Left, clip.Top, clip.Width(), clip.Height()), Qt::IntersectClip);
    P.translate(x, y);
    P.rotate(-90);
    P.setPen(ToQColor(color));
    P.drawText(QRect(0, 0, 10000, QFontMetrics(ChartFont()).height()), Qt::AlignLeft | Qt::AlignTop, Q(text));
    P.restore();
}

}  // namespace TrendView
