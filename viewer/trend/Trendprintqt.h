#pragma once
// The page canvas on a QPainter in hundredths of a millimetre, and the
// trend print onto a paged device (a printer or a PDF file).
#include <QPainter>
#include <QString>
#include "viewer/core/Trendpreviewer.h"

class QPagedPaintDevice;

namespace TrendView {

QFont ToQFont(const TPrintFont& font);
void FromQFont(const QFont& q, TPrintFont& font);

class TQtPageCanvas final : public TPageCanvas {
public:
    // The painter's transform must already map hundredths of a millimetre.
    explicit TQtPageCanvas(QPainter& p) : P(p) {}
    int TextWidth(const TPrintFont& font, bool rotated, const std::string& text) const override;
    int TextHeight(const TPrintFont& font, bool rotated, const std::string& text) const override;
    void SetPen(const TPagePen& pen) override;
    void Polyline(const std::vector<TPagePoint>& points) override;
    void FillRect(const TRect& r, TColor color) override;
    void FrameRect(const TRect& r, TColor color) override;
    void TextBox(const TRect& box, const std::string& text, const TPrintFont& font, unsigned flags) override;
    void TextUp(int x, int y, const std::string& text, const TPrintFont& font, const TRect& clip) override;

private:
    QPainter& P;
};

// Scales p so that one unit is 0.01 mm on its device.
void SetPageUnits(QPainter& p);
// "Страница %d" at the top right of the printable area.
void DrawPageNumber(QPainter& p, const TRect& bounds, int number);

// The pages of the previewer onto a paged device, each with its number;
// the page count. Raises rtl::Exception, before drawing anything, when
// the range takes more pages than can be printed.
// annotate frames the printable area in dotted silver, for the screen.
int PrintTrend(TTrendPreviewer& previewer, QPagedPaintDevice& device, bool annotate = false);

}  // namespace TrendView
