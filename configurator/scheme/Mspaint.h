#pragma once
// Draws a scheme page the way the recorder's screen shows it: the
// background, every widget with sample contents, the selection handles and
// the grey margins beside a page smaller than the window. Integer
// arithmetic throughout, so a page looks the same pixel for pixel.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QSize>

#include <cstdint>

#include "configurator/core/Mswidgetitems.h"

class QPainter;

namespace Configurator {

class TMSPageDocument;

class TMSPagePainter {
public:
    // `client` is the drawing surface's size; `control` the colour of a
    // surface without a page.
    void PaintTo(QPainter& painter, const TMSPageDocument& doc, QSize client, QColor control);

    // The page background as 32-bit pixels, made again only when it changed.
    const QImage& BackgroundImage(const TMSPageDocument& doc);

private:
    void PaintWidget(QPainter& painter, const TMSPageDocument& doc, const TMSWidgetItem& item, const TMSRect& r);
    void PaintHandles(QPainter& painter, const TMSPageDocument& doc);

    QImage FBackground;
    const TMSPageDocument* FBackgroundOf = nullptr;
    std::uint64_t FBackgroundRevision = 0;
};

// A stored colour (red in the low byte) as Qt's.
QRgb StoredRgb(std::uint32_t colour) noexcept;
// The device palette as a colour table.
QList<QRgb> SchemeColourTable();

// Value, bar and set-point texts, and push-button captions in bold; both
// without anti-aliasing.
const QFont& SchemeTextFont();
const QFont& SchemeButtonFont();

// The colour of the primary selection's handles; the others' are darker.
inline constexpr QRgb PrimaryHandleColour = 0xFFD4D0C8;  // (212, 208, 200)
inline constexpr int OtherHandleLumaDrop = 30;

// A colour's luminance moved on the 0..240 HLS scale, hue and saturation kept.
QColor AdjustLuma(QColor colour, int delta);

// A raised square in `colour`: white top and left, grey bottom and right,
// the inside filled. The rectangle is shifted by (dx, dy).
void DrawHandleSquare(QPainter& painter, int dx, int dy, QColor colour, const TMSRect& rect);
// One-pixel lines that stop short of their end, except that a line whose
// ends coincide is that one pixel.
void DrawVerticalLine(QPainter& painter, int x, int y1, int y2, QColor colour);
void DrawHorizontalLine(QPainter& painter, int y, int x1, int x2, QColor colour);

}  // namespace Configurator
