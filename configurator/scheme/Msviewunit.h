#pragma once
// The editing surface of one scheme page: the recorder's scheme screen at
// one pixel per pixel, scrolled when the window is smaller. Mouse, keys,
// scrolling and resizes go to the page document; the view repaints what
// the document invalidates.

#include <QAbstractScrollArea>
#include <QImage>

#include "configurator/core/Mspagedocument.h"
#include "configurator/scheme/Mspaint.h"

class TRegConfig;

namespace Configurator {

class TMSView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TMSView(QWidget* parent = nullptr);

    // The events and every editing operation are the document's.
    TMSPageDocument& Document() noexcept { return FDoc; }
    const TMSPageDocument& Document() const noexcept { return FDoc; }

    // Warns when the stored picture cannot be shown whole.
    void LoadPage(const TRegConfig& config, const TRegMSConfigPageItem& page);
    void SetShowWidgets(bool show) { FDoc.SetShowWidgets(show); }
    // A picture of any format, drawn at the top-left corner unscaled.
    void SetBackgroundImage(const QImage& image);
    void SetBackgroundColor(QColor colour);
    // The background as an 8-bit picture with the palette as colour table.
    QImage GetBackgroundImage() const;

    // The page as the recorder shows it, at the current scroll position.
    void PaintTo(QPainter& painter);

    // Clipboard: widget blocks under their own type, pictures as images.
    void CopyToClipboard();
    void CutToClipboard();
    bool CanPaste() const;
    // A picture on the clipboard wins over widgets; errors are shown.
    void PasteFromClipboard();
    void PasteBackground();

    void AlignLeftEdges() { FDoc.AlignLeftEdges(); }
    void AlignRightEdges() { FDoc.AlignRightEdges(); }
    void AlignTopEdges() { FDoc.AlignTopEdges(); }
    void AlignBottomEdges() { FDoc.AlignBottomEdges(); }
    void AlignHorizontalCenters() { FDoc.AlignHorizontalCenters(); }
    void AlignVerticalCenters() { FDoc.AlignVerticalCenters(); }
    void BringSelectionToFront() { FDoc.BringSelectionToFront(); }
    void SendSelectionToBack() { FDoc.SendSelectionToBack(); }

    QSize sizeHint() const override { return {400, 200}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollBars();
    void TakeScrollFromDocument();
    void ApplyCursor();
    void InvalidatePageRect(const TMSRect& rect);

    TMSPageDocument FDoc;
    TMSPagePainter FPainter;
    // The exported picture, made again when the background changes.
    mutable QImage FBackground;
    mutable std::uint64_t FBackgroundRevision = 0;
    TMSCursor FShownCursor = TMSCursor::Arrow;
    bool FSettingBars = false;
};

// The clipboard type of widget blocks.
inline constexpr const char* MSWidgetMimeType = "application/x-mervane-mswidget";

// Puts the widgets' block on the clipboard in place of everything there.
void WriteWidgetsToClipboard(const std::vector<TMSWidgetItem*>& widgets);

}  // namespace Configurator
