#include "viewer/trend/Trendprintqt.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPolygon>
#include <cmath>
#include "platform/Exception.h"
#include "viewer/trend/Qtcolor.h"

namespace TrendView {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Page units per point: 2540 / 72.
constexpr double UnitsPerPoint = 2540.0 / 72.0;

}  // namespace

QFont ToQFont(const TPrintFont& f) {
    QFont q(Q(f.Name));
    q.setStyleHint(QFont::SansSerif);
    // A negative size is the character cell, a little more than the glyphs.
    const double points = f.Size < 0 ? -f.Size * 0.8 : f.Size;
    q.setPixelSize(std::max(1, static_cast<int>(std::lround(points * UnitsPerPoint))));
    q.setBold(f.Style & fsBold);
    q.setItalic(f.Style & fsItalic);
    q.setUnderline(f.Style & fsUnderline);
    q.setStrikeOut(f.Style & fsStrikeOut);
    return q;
}

void FromQFont(const QFont& q, TPrintFont& f) {
    f.Name = q.family().toStdString();
    if (q.pointSize() > 0) f.Size = q.pointSize();
    unsigned style = 0;
    if (q.bold()) style |= fsBold;
    if (q.italic()) style |= fsItalic;
    if (q.underline()) style |= fsUnderline;
    if (q.strikeOut()) style |= fsStrikeOut;
    f.Style = style;
}

int TQtPageCanvas::TextWidth(const TPrintFont& font, bool, const std::string& text) const {
    const QFontMetrics m(ToQFont(font));
    int w = 0;
    for (const QString& line : Q(text).split('\n')) w = std::max(w, m.horizontalAdvance(line));
    return w;
}

int TQtPageCanvas::TextHeight(const TPrintFont& font, bool, const std::string&) const {
    return QFontMetrics(ToQFont(font)).height();
}

void TQtPageCanvas::SetPen(const TPagePen& pen) {
    QPen q(ToQColor(pen.Color));
    // Widths up to one unit are the device's thinnest line.
    q.setWidth(pen.Width > 1 ? pen.Width : 0);
    q.setStyle(pen.Dotted ? Qt::DotLine : Qt::SolidLine);
    q.setJoinStyle(pen.RoundJoinCap ? Qt::RoundJoin : Qt::BevelJoin);
    q.setCapStyle(pen.RoundJoinCap ? Qt::RoundCap : Qt::FlatCap);
    P.setPen(q);
}

void TQtPageCanvas::Polyline(const std::vector<TPagePoint>& points) {
    if (points.empty()) return;
    QPolygon poly(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) poly.setPoint(static_cast<int>(i), points[i].X, points[i].Y);
    if (points.size() == 1) poly << QPoint(points[0].X + 1, points[0].Y);
    P.drawPolyline(poly);
}

void TQtPageCanvas::FillRect(const TRect& r, TColor color) {
    if (r.Width() > 0 && r.Height() > 0) P.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), ToQColor(color));
}

void TQtPageCanvas::FrameRect(const TRect& r, TColor color) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    P.save();
    P.setPen(QPen(ToQColor(color), 0));
    P.setBrush(Qt::NoBrush);
    P.drawRect(r.Left, r.Top, r.Width(), r.Height());
    P.restore();
}

void TQtPageCanvas::TextBox(const TRect& box, const std::string& text, const TPrintFont& font, unsigned flags) {
    if (box.Width() <= 0 || box.Height() <= 0) return;
    P.save();
    P.setFont(ToQFont(font));
    P.setPen(ToQColor(font.Color));
    int align = Qt::AlignTop;
    align |= (flags & tfCenter) ? Qt::AlignHCenter : (flags & tfRight) ? Qt::AlignRight : Qt::AlignLeft;
    P.setClipRect(QRect(box.Left, box.Top, box.Width(), box.Height()), Qt::IntersectClip);
    P.drawText(QRect(box.Left, box.Top, box.Width(), box.Height()), align, Q(text));
    P.restore();
}

void TQtPageCanvas::TextUp(int x, int y, const std::string& text, const TPrintFont& font, const TRect& clip) {
    if (clip.Width() <= 0 || clip.Height() <= 0) return;
    P.save();
    P.setClipRect(QRect(clip.Left, clip.Top, clip.Width(), clip.Height()), Qt::IntersectClip);
    P.setFont(ToQFont(font));
    P.setPen(ToQColor(font.Color));
    P.translate(x, y);
    P.rotate(-90);
    // The text's top lies on x: its height runs to the right.
    P.drawText(QPointF(0, QFontMetrics(P.font()).ascent()), Q(text));
    P.restore();
}

void SetPageUnits(QPainter& p) {
    const double dpi = p.device()->logicalDpiX();
    p.resetTransform();
    p.scale(dpi / 2540.0, p.device()->logicalDpiY() / 2540.0);
}

void DrawPageNumber(QPainter& p, const TRect& bounds, int number) {
    p.save();
    QFont f(QStringLiteral("Arial"));
    f.setPixelSize(static_cast<int>(8 * UnitsPerPoint));
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(bounds.Left, bounds.Top, bounds.Width(), QFontMetrics(f).height()), Qt::AlignRight | Qt::AlignTop,
               QStringLiteral("Страница %1").arg(number));
    p.restore();
}

namespace {

class PagedTarget final : public TPrintTarget {
public:
    PagedTarget(QPagedPaintDevice& d, QPainter& p, bool annotate) : D(d), P(p), Canvas_(p), Annotate(annotate) {
        const QRectF r = d.pageLayout().paintRect(QPageLayout::Millimeter);
        Bounds = {0, 0, static_cast<int>(r.width() * 100), static_cast<int>(r.height() * 100)};
        StartPage();
    }
    TPageCanvas* Canvas() override { return &Canvas_; }
    TRect PageBounds() const override { return Bounds; }
    void NewPage() override {
        D.newPage();
        StartPage();
    }

private:
    QPagedPaintDevice& D;
    QPainter& P;
    TQtPageCanvas Canvas_;
    bool Annotate;
    TRect Bounds;
    int Pages = 0;

    void StartPage() {
        DrawPageNumber(P, Bounds, ++Pages);
        if (!Annotate) return;
        P.save();
        P.setPen(QPen(QColor(192, 192, 192), 0, Qt::DotLine));
        P.setBrush(Qt::NoBrush);
        P.drawRect(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
        P.restore();
    }
};

}  // namespace

int PrintTrend(TTrendPreviewer& previewer, QPagedPaintDevice& device, bool annotate) {
    const QRectF r = device.pageLayout().paintRect(QPageLayout::Millimeter);
    const TRect bounds{0, 0, static_cast<int>(r.width() * 100), static_cast<int>(r.height() * 100)};
    {
        // Measured on an image so that a refused print leaves no page behind.
        QImage probe(1, 1, QImage::Format_RGB32);
        QPainter pp(&probe);
        TQtPageCanvas metrics(pp);
        previewer.Pages(metrics, bounds);
    }
    QPainter p(&device);
    if (!p.isActive()) throw rtl::Exception("Не удалось начать печать");
    SetPageUnits(p);
    PagedTarget target(device, p, annotate);
    return previewer.Render(target);
}

}  // namespace TrendView
