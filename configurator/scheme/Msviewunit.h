#pragma once
// The editing surface of one scheme page: the recorder's scheme screen at
// one pixel per pixel, scrolled when the window is smaller. Mouse, keys,
// scrolling and resizes go to the page document; the view repaints what
// the document invalidates.

#include <QAbstractScrollArea>
#include <QImage>

#include "configurator/core/Mspagedocument.h"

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
    // Rebuilt from the document's pixels when the whole page changes.
    mutable QImage FBackground;
    mutable bool FBackgroundDirty = true;
    TMSCursor FShownCursor = TMSCursor::Arrow;
    bool FSettingBars = false;
};

// The device palette as a colour table.
QList<QRgb> SchemeColourTable();

}  // namespace Configurator
