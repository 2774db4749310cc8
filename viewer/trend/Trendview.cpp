#include "viewer/trend/Trendview.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

namespace TrendView {

namespace {
TColor FromQColor(const QColor& c) { return c.red() | c.green() << 8 | c.blue() << 16; }

// The layout's text metrics without a device to paint on.
class MetricsOnly final {
public:
    MetricsOnly() : Painter(&Image), Canvas(Painter) {}
    QImage Image{1, 1, QImage::Format_RGB32};
    QPainter Painter;
    TQtTrendCanvas Canvas;
};

ScrollCode BarCode(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return ScrollCode::LineUp;
    case QAbstractSlider::SliderSingleStepAdd: return ScrollCode::LineDown;
    case QAbstractSlider::SliderPageStepSub: return ScrollCode::PageUp;
    case QAbstractSlider::SliderPageStepAdd: return ScrollCode::PageDown;
    case QAbstractSlider::SliderToMinimum: return ScrollCode::Top;
    case QAbstractSlider::SliderToMaximum: return ScrollCode::Bottom;
    case QAbstractSlider::SliderMove: return ScrollCode::ThumbTrack;
    default: return ScrollCode::Other;
    }
}

TrendKey KeyOf(int key) {
    switch (key) {
    case Qt::Key_PageUp: return TrendKey::PageUp;
    case Qt::Key_PageDown: return TrendKey::PageDown;
    case Qt::Key_Home: return TrendKey::Home;
    case Qt::Key_End: return TrendKey::End;
    case Qt::Key_Left: return TrendKey::Left;
    case Qt::Key_Right: return TrendKey::Right;
    case Qt::Key_Up: return TrendKey::Up;
    case Qt::Key_Down: return TrendKey::Down;
    default: return TrendKey::Other;
    }
}
}  // namespace

TCustomTrendView::TCustomTrendView(QWidget* parent) : QAbstractScrollArea(parent) {
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    Style.Colors = DefaultColors();
    Style.TrendLineWidth = 0;
    resize(400, 200);
    for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
        bar->setRange(0, 0);
        // Every bar action goes through the chart's own scroll rules.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
            if (Syncing) return;
            // The slider position already holds the action's target.
            ScrollBy(BarCode(action), bar->sliderPosition());
        });
    }
}

TTrendColors TCustomTrendView::DefaultColors() const {
    TTrendColors c;
    c.Color = FromQColor(palette().color(QPalette::Dark));
    c.BackgroundColor = FromQColor(palette().color(QPalette::Base));
    c.InactiveAreaColor = 0x00808080;
    c.AxisColor = FromQColor(palette().color(QPalette::Text));
    c.GridColor = 0x00808080;
    return c;
}

void TCustomTrendView::SetModes(int direction, int timeDirection, int trendMode) {
    G.Direction = ClampMode(direction);
    G.TimeDirection = ClampMode(timeDirection);
    G.TrendMode = ClampMode(trendMode);
}

void TCustomTrendView::SetDirection(int v) { G.Direction = ClampMode(v); Relayout(); }
void TCustomTrendView::SetTimeDirection(int v) { G.TimeDirection = ClampMode(v); Relayout(); }
void TCustomTrendView::SetTrendMode(int v) { G.TrendMode = ClampMode(v); Relayout(); }
void TCustomTrendView::SetScale(int v) { G.Scale = ClampScale(v); Relayout(); }

void TCustomTrendView::Relayout() {
    if (HasData()) {
        static const MetricsOnly metrics;
        G.CalcLayout(viewport()->width(), viewport()->height(),
                     RegArchive::ArchiveTimeDiffTenths(Archive->Stop, Archive->Start), LayoutChannels(*Archive),
                     metrics.Canvas);
    }
    UpdateScrollBars();
    InvalidateAll();
    DoCursorChange();
}

void TCustomTrendView::Rebuild() {
    Relayout();
}

void TCustomTrendView::UpdateScrollBars() {
    Syncing = true;
    QScrollBar* time = G.Direction == 0 ? horizontalScrollBar() : verticalScrollBar();
    QScrollBar* other = G.Direction == 0 ? verticalScrollBar() : horizontalScrollBar();
    other->setRange(0, 0);
    if (!HasData()) {
        time->setRange(0, 0);
    } else {
        G.UpdateScroll();
        time->setRange(0, G.ScrollLimit());
        time->setPageStep(std::max(1, G.PageSize));
        time->setSingleStep(1);
        time->setValue(G.ScrollPos);
    }
    Syncing = false;
}

void TCustomTrendView::ScrollBy(ScrollCode code, int track) {
    const bool changed = HasData() && G.ScrollBy(code, track);
    Syncing = true;
    (G.Direction == 0 ? horizontalScrollBar() : verticalScrollBar())->setValue(G.ScrollPos);
    Syncing = false;
    if (!changed) return;
    DoCursorChange();
    InvalidateAll();
}

void TCustomTrendView::SetShowCursor(bool on) {
    if (on == G.ShowCursor) return;
    if (on) {
        G.ShowCursor = true;
        InvalidateCursor();
        G.PlaceCursor();
        InvalidateCursor();
        DoCursorChange();
    } else {
        viewport()->unsetCursor();
        InvalidateCursor();
        G.ShowCursor = false;
    }
}

void TCustomTrendView::SetShowTags(bool on) {
    if (on == Style.ShowTags) return;
    Style.ShowTags = on;
    InvalidateAll();
}

RegArchive::ArchiveTime TCustomTrendView::GetCursorTime() const {
    return Archive ? G.CursorTime(Archive->Start, Archive->Stop) : RegArchive::ArchiveTime();
}

void TCustomTrendView::LoadSettings(const rtl::TCustomIniFile& ini, const std::string& section) {
    LoadTrendSettings(ini, section, G, Style, DefaultColors());
}

void TCustomTrendView::SaveSettings(rtl::TCustomIniFile& ini, const std::string& section) const {
    SaveTrendSettings(ini, section, G, Style);
}

void TCustomTrendView::PaintTo(QPainter& p) const {
    TQtTrendCanvas canvas(p);
    TTrendPainter(G, Archive, Labels, Style).PaintTo(canvas);
}

void TCustomTrendView::paintEvent(QPaintEvent* e) {
    if (!CacheValid || Cache.size() != viewport()->size()) {
        Cache = QImage(viewport()->size(), QImage::Format_RGB32);
        QPainter cp(&Cache);
        TTrendGeometry plain = G;
        plain.ShowCursor = false;
        TQtTrendCanvas canvas(cp);
        TTrendPainter(plain, Archive, Labels, Style).PaintTo(canvas);
        CacheValid = true;
    }
    QPainter p(viewport());
    const QRect r = e->rect();
    p.drawImage(r, Cache, r);
    if (G.ShowCursor && HasData()) {
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        QPen pen(Qt::white, 1);
        pen.setDashPattern({1.0, 1.0});
        p.setPen(pen);
        const TRect& c = G.CursorRect;
        p.drawLine(G.CursorX, c.Top, G.CursorX, c.Bottom - 1);
        p.drawLine(c.Left, G.CursorY, c.Right - 1, G.CursorY);
    }
}

void TCustomTrendView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    Relayout();
}

void TCustomTrendView::InvalidateAll() {
    CacheValid = false;
    viewport()->update();
}

void TCustomTrendView::InvalidateCursor() {
    if (!G.CursorPlaced()) return;
    const TRect& c = G.CursorRect;
    viewport()->update(QRect(G.CursorX, c.Top, 1, c.Height()));
    viewport()->update(QRect(c.Left, G.CursorY, c.Width(), 1));
}

void TCustomTrendView::DoCursorChange() {
    if (G.ShowCursor && OnCursorChange && HasData()) OnCursorChange(*this, GetCursorTime());
}

void TCustomTrendView::SetPointerFor(int x, int y) {
    const bool v = G.NearVertical(x, y), h = G.NearHorizontal(x, y);
    if (v && h)
        viewport()->setCursor(Qt::SizeAllCursor);
    else if (v)
        viewport()->setCursor(Qt::SplitHCursor);
    else if (h)
        viewport()->setCursor(Qt::SplitVCursor);
    else
        viewport()->unsetCursor();
}

void TCustomTrendView::keyPressEvent(QKeyEvent* e) {
    const TrendKey key = KeyOf(e->key());
    if (e->modifiers() & Qt::ShiftModifier) {
        if (G.ShowCursor && HasData()) {
            InvalidateCursor();  // the old strips
            if (G.MoveCursorByKey(key)) {
                InvalidateCursor();
                DoCursorChange();
            }
        }
        return;
    }
    const ScrollCode code = G.KeyScrollCode(key);
    if (code != ScrollCode::Other) ScrollBy(code);
}

void TCustomTrendView::mousePressEvent(QMouseEvent* e) {
    const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
    if (!HasData() || !G.CursorRect.Contains(x, y)) return QAbstractScrollArea::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && G.ShowCursor) {
        InvalidateCursor();
        G.PressCursor(x, y);
        InvalidateCursor();
        DoCursorChange();
        SetPointerFor(x, y);
    } else if (e->button() == Qt::RightButton) {
        PanLast = G.Direction == 0 ? x : y;
        Panning = true;
        viewport()->setCursor(Qt::PointingHandCursor);
    }
}

void TCustomTrendView::mouseMoveEvent(QMouseEvent* e) {
    if (!HasData()) return QAbstractScrollArea::mouseMoveEvent(e);
    const int x = e->position().toPoint().x(), y = e->position().toPoint().y();
    if (G.ShowCursor && (G.DragVert || G.DragHorz)) {
        if (G.CursorRect.Contains(x, y)) {
            InvalidateCursor();
            G.DragCursor(x, y);
            InvalidateCursor();
        }
        DoCursorChange();
    }
    if (G.ShowCursor && G.CursorPlaced() && !Panning) SetPointerFor(x, y);
    if (Panning) {
        const int cur = G.Direction == 0 ? x : y;
        ScrollBy(ScrollCode::ThumbTrack, G.ScrollPos + (PanLast - cur));
        PanLast = cur;
    }
}

void TCustomTrendView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) G.DragVert = G.DragHorz = false;
    if (e->button() == Qt::RightButton && Panning) {
        Panning = false;
        viewport()->unsetCursor();
    }
    QAbstractScrollArea::mouseReleaseEvent(e);
}

void TCustomTrendView::leaveEvent(QEvent* e) {
    if (Panning) {
        Panning = false;
        viewport()->unsetCursor();
    }
    QAbstractScrollArea::leaveEvent(e);
}

}  // namespace TrendView
