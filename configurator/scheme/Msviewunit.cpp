#include "configurator/scheme/Msviewunit.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cstring>

#include "configurator/core/Msclipboard.h"
#include "configurator/core/Mstexts.h"
#include "model/Regconfig.h"
#include "platform/Format.h"
#include "ui/Messageboxes.h"

namespace Configurator {

namespace {

std::uint32_t FromQRgb(QRgb rgb) {
    return static_cast<std::uint32_t>(qRed(rgb)) | static_cast<std::uint32_t>(qGreen(rgb)) << 8 |
           static_cast<std::uint32_t>(qBlue(rgb)) << 16;
}

Qt::CursorShape ShapeOf(TMSCursor cursor) {
    switch (cursor) {
        case TMSCursor::SizeNWSE: return Qt::SizeFDiagCursor;
        case TMSCursor::SizeNESW: return Qt::SizeBDiagCursor;
        case TMSCursor::SizeNS: return Qt::SizeVerCursor;
        case TMSCursor::SizeWE: return Qt::SizeHorCursor;
        case TMSCursor::Arrow: break;
    }
    return Qt::ArrowCursor;
}

TMSModifiers ModifiersOf(Qt::KeyboardModifiers m) {
    return {m.testFlag(Qt::ShiftModifier), m.testFlag(Qt::ControlModifier)};
}

}  // namespace

TMSView::TMSView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FDoc.SetDragDistance(QApplication::startDragDistance());
    FDoc.OnInvalidate = [this](const TMSRect& r) { InvalidatePageRect(r); };
    FDoc.OnInvalidateAll = [this] { viewport()->update(); };
    FDoc.OnScrollChange = [this] { TakeScrollFromDocument(); };
}

void TMSView::LoadPage(const TRegConfig& config, const TRegMSConfigPageItem& page) {
    FDoc.LoadPage(config, page);
    UpdateScrollBars();
    if (!FDoc.LoadWarning().empty())
        MessageBox(this, FDoc.LoadWarning(), std::string(), TMsgButtons::Ok, TMsgIcon::Warning);
}

void TMSView::SetBackgroundImage(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    TMSPicture picture{rgb.width(), rgb.height(), {}};
    picture.Colours.reserve(static_cast<std::size_t>(rgb.width()) * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) picture.Colours.push_back(FromQRgb(row[x]));
    }
    FDoc.SetBackgroundImage(picture);
}

void TMSView::SetBackgroundColor(QColor colour) {
    FDoc.SetBackgroundColor(FromQRgb(colour.rgb()));
}

QImage TMSView::GetBackgroundImage() const {
    if (FBackgroundRevision == FDoc.BackgroundRevision() && !FBackground.isNull()) return FBackground;
    const TMSBackground& bg = FDoc.Background();
    QImage image(bg.Width(), bg.Height(), QImage::Format_Indexed8);
    image.setColorTable(SchemeColourTable());
    // Rows of the picture are padded to 4 bytes; the page's are not.
    for (int y = 0; y < bg.Height(); ++y)
        std::memcpy(image.scanLine(y), bg.Pixels().data() + static_cast<std::size_t>(y) * bg.Width(),
                    static_cast<std::size_t>(bg.Width()));
    FBackground = image;
    FBackgroundRevision = FDoc.BackgroundRevision();
    return FBackground;
}

void TMSView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    PaintTo(painter);
}

void TMSView::PaintTo(QPainter& painter) {
    FPainter.PaintTo(painter, FDoc, viewport()->size(), palette().color(QPalette::Window));
}

// ---- Clipboard ----

void WriteWidgetsToClipboard(const std::vector<TMSWidgetItem*>& widgets) {
    const std::vector<std::uint8_t> block = WriteWidgetBlock(widgets);
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(MSWidgetMimeType),
                  QByteArray(reinterpret_cast<const char*>(block.data()), static_cast<qsizetype>(block.size())));
    QGuiApplication::clipboard()->setMimeData(data);
}

void TMSView::CopyToClipboard() { WriteWidgetsToClipboard(FDoc.Selection()); }

void TMSView::CutToClipboard() {
    CopyToClipboard();
    FDoc.DeleteSelection();
}

bool TMSView::CanPaste() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && (data->hasImage() || data->hasFormat(QString::fromLatin1(MSWidgetMimeType)));
}

void TMSView::PasteBackground() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    const QImage image = data ? qvariant_cast<QImage>(data->imageData()) : QImage();
    if (image.isNull()) {
        MessageBox(this, NoClipboardPictureText, std::string(), TMsgButtons::Ok, TMsgIcon::Error);
        return;
    }
    SetBackgroundImage(image);
}

void TMSView::PasteFromClipboard() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data) return;
    if (data->hasImage()) return PasteBackground();
    const QString type = QString::fromLatin1(MSWidgetMimeType);
    if (!data->hasFormat(type)) return;
    const QByteArray bytes = data->data(type);
    try {
        FDoc.PasteWidgets(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    } catch (const std::exception& error) {
        MessageBox(this, rtl::Format(BrokenWidgetBlockText, std::string(error.what())), std::string(), TMsgButtons::Ok,
                   TMsgIcon::Error);
    }
}

void TMSView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    const QPoint p = event->position().toPoint();
    FDoc.MouseDown(p.x(), p.y(), ModifiersOf(event->modifiers()));
    ApplyCursor();
    event->accept();
}

void TMSView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The window opens the widget's properties; no drag begins here.
    QAbstractScrollArea::mouseDoubleClickEvent(event);
}

void TMSView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    FDoc.MouseMove(p.x(), p.y(), event->buttons().testFlag(Qt::LeftButton));
    ApplyCursor();
    event->accept();
}

void TMSView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mouseReleaseEvent(event);
    const QPoint p = event->position().toPoint();
    FDoc.MouseUp(p.x(), p.y());
    ApplyCursor();
    event->accept();
}

void TMSView::keyPressEvent(QKeyEvent* event) {
    TMSKey key;
    switch (event->key()) {
        case Qt::Key_Left: key = TMSKey::Left; break;
        case Qt::Key_Right: key = TMSKey::Right; break;
        case Qt::Key_Up: key = TMSKey::Up; break;
        case Qt::Key_Down: key = TMSKey::Down; break;
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    FDoc.KeyDown(key, ModifiersOf(event->modifiers()));
    event->accept();
}

void TMSView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void TMSView::scrollContentsBy(int, int) {
    if (FSettingBars) return;
    FDoc.SetScrollPos(horizontalScrollBar()->value(), verticalScrollBar()->value());
    viewport()->update();
}

void TMSView::UpdateScrollBars() {
    const bool loaded = FDoc.Config() != nullptr;
    const QSize client = viewport()->size();
    const int w = loaded ? FDoc.PageWidth() : 0, h = loaded ? FDoc.PageHeight() : 0;
    FSettingBars = true;
    horizontalScrollBar()->setPageStep(client.width());
    horizontalScrollBar()->setRange(0, std::max(0, w - client.width()));
    verticalScrollBar()->setPageStep(client.height());
    verticalScrollBar()->setRange(0, std::max(0, h - client.height()));
    FSettingBars = false;
    FDoc.SetScrollPos(horizontalScrollBar()->value(), verticalScrollBar()->value());
    viewport()->update();
}

void TMSView::TakeScrollFromDocument() {
    FSettingBars = true;
    horizontalScrollBar()->setValue(FDoc.HorzPos());
    verticalScrollBar()->setValue(FDoc.VertPos());
    FSettingBars = false;
    // The bars may have refused a position beyond their range.
    FDoc.SetScrollPos(horizontalScrollBar()->value(), verticalScrollBar()->value());
    viewport()->update();
}

void TMSView::ApplyCursor() {
    if (FDoc.Cursor() == FShownCursor) return;
    FShownCursor = FDoc.Cursor();
    viewport()->setCursor(ShapeOf(FShownCursor));
}

void TMSView::InvalidatePageRect(const TMSRect& r) {
    viewport()->update(QRect(r.Left - FDoc.HorzPos(), r.Top - FDoc.VertPos(), r.Width(), r.Height()));
}

}  // namespace Configurator
