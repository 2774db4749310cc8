// Draws the glyph images of the scheme editor's digit fonts from a bold
// sans-serif font: one 1-bit PNG per font, named by its resource number,
// each glyph scaled into its cell. Run once; its output is committed.
//
//   digitfonts OUTPUT-FOLDER

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "configurator/scheme/Msdigitfonts.h"

using namespace Configurator;

namespace {

constexpr const char* GlyphChars = "0123456789-.";

QPainterPath GlyphPath(const QFont& font, int k) {
    QPainterPath path;
    path.addText(0, 0, font, QString(QChar::fromLatin1(GlyphChars[k])));
    return path;
}

int Pad(int size, double share) { return std::max(1, static_cast<int>(std::lround(size * share))); }

// Grey coverage of the glyph at `transform`, thresholded into the cell.
void PutGlyph(QImage& out, const TGlyphCell& cell, int height, const QPainterPath& path,
              const QTransform& transform) {
    QImage grey(cell.Width, height, QImage::Format_Grayscale8);
    grey.fill(0);
    QPainter p(&grey);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(transform.map(path), Qt::white);
    p.end();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < cell.Width; ++x)
            if (qGray(grey.pixel(x, y)) >= 128) out.setPixel(cell.X + x, cell.Y + y, 1);
}

QImage DrawFont(const TDigitFontMetrics& m, const QFont& font) {
    QImage out(DigitFontImageWidth(m), DigitFontImageHeight(m), QImage::Format_Mono);
    out.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    out.fill(0);
    // Every glyph shares the digits' vertical scale, so the minus sits at
    // their middle and the separator on their baseline.
    QRectF digits;
    double widest = 0;
    for (int k = 0; k < 10; ++k) {
        const QRectF b = GlyphPath(font, k).boundingRect();
        digits = digits.united(b);
        widest = std::max(widest, b.width());
    }
    const int padY = Pad(m.Height, 0.08);
    const double sy = (m.Height - 2 * padY) / digits.height();
    const double sx = (m.Digit - 2 * Pad(m.Digit, 0.08)) / widest;
    const auto cells = DigitFontCells(m);
    for (int k = 0; k < 12; ++k) {
        const TGlyphCell& cell = cells[static_cast<std::size_t>(k)];
        const QPainterPath path = GlyphPath(font, k);
        const QRectF b = path.boundingRect();
        double scaleX = sx;
        if (k == GlyphMinus) scaleX = (cell.Width - 2 * Pad(cell.Width, 0.12)) / b.width();
        if (k == GlyphSeparator) scaleX = std::min(sy, (cell.Width - 2.0) / b.width());
        const double dx = (cell.Width - b.width() * scaleX) / 2 - b.left() * scaleX;
        const double dy = padY - digits.top() * sy;
        PutGlyph(out, cell, m.Height, path, QTransform(scaleX, 0, 0, sy, dx, dy));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: digitfonts OUTPUT-FOLDER\n");
        return 2;
    }
    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(400);
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    for (const TDigitFontMetrics& m : DigitFontMetrics) {
        const QString file = dir.filePath(QString::number(m.Resource) + ".png");
        if (!DrawFont(m, font).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
