#include "configurator/scheme/Msdigitfonts.h"

#include <QPainter>

namespace Configurator {

QString DigitFontResourcePath(int resource) {
    return QStringLiteral(":/digitfonts/%1.png").arg(resource);
}

TGBMPFont::TGBMPFont(const TDigitFontMetrics& metrics) : FMetrics(metrics), FCells(DigitFontCells(metrics)) {}

int TGBMPFont::TextWidth(std::string_view text) const noexcept {
    int width = 0;
    for (const char c : text)
        if (const int k = GlyphIndex(c); k >= 0) width += FCells[static_cast<std::size_t>(k)].Width;
    return width;
}

const QImage& TGBMPFont::Glyphs() const {
    if (FGlyphs.isNull())
        FGlyphs = QImage(DigitFontResourcePath(FMetrics.Resource)).convertToFormat(QImage::Format_Mono);
    return FGlyphs;
}

const QImage& TGBMPFont::Coloured(QColor colour) const {
    const QRgb key = colour.rgb();
    if (const auto it = FColoured.find(key); it != FColoured.end()) return it->second;
    if (FColoured.size() >= 32) FColoured.clear();
    // Clear where the glyph is clear, so that painting over leaves the
    // canvas as it was there.
    QImage image = Glyphs();
    image.setColorTable({qRgba(0, 0, 0, 0), key});
    return FColoured.emplace(key, image.convertToFormat(QImage::Format_ARGB32_Premultiplied)).first->second;
}

void TGBMPFont::DrawText(QPainter& painter, int x, int y, std::string_view text, QColor colour) const {
    const QImage& glyphs = Coloured(colour);
    const QPainter::CompositionMode mode = painter.compositionMode();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (const char c : text) {
        const int k = GlyphIndex(c);
        if (k < 0) continue;
        const TGlyphCell& cell = FCells[static_cast<std::size_t>(k)];
        painter.drawImage(QPoint(x, y), glyphs, QRect(cell.X, cell.Y, cell.Width, FMetrics.Height));
        x += cell.Width;
    }
    painter.setCompositionMode(mode);
}

const std::array<TGBMPFont, 10>& DigitFonts() {
    static const std::array<TGBMPFont, 10> fonts{
        TGBMPFont(DigitFontMetrics[0]), TGBMPFont(DigitFontMetrics[1]), TGBMPFont(DigitFontMetrics[2]),
        TGBMPFont(DigitFontMetrics[3]), TGBMPFont(DigitFontMetrics[4]), TGBMPFont(DigitFontMetrics[5]),
        TGBMPFont(DigitFontMetrics[6]), TGBMPFont(DigitFontMetrics[7]), TGBMPFont(DigitFontMetrics[8]),
        TGBMPFont(DigitFontMetrics[9])};
    return fonts;
}

TChosenDigitFont ChooseDigitFont(int width, int height, std::string_view text,
                                 const std::array<TGBMPFont, 10>& fonts) {
    TChosenDigitFont chosen;
    for (const TGBMPFont& font : fonts) {
        chosen = {&font, font.TextWidth(text), font.Height()};
        if (chosen.Height <= height && chosen.TextWidth <= width) break;
    }
    return chosen;
}

std::string FormatDigitPlaceholder(std::uint32_t format) {
    const unsigned sign = format & 0xFF, digits = (format >> 8) & 0xFF, decimals = (format >> 24) & 0xFF;
    std::string text;
    if (sign) text += '-';
    text.append(digits, '0');
    if (decimals > 0) {
        text += '.';
        text.append(decimals, '0');
    }
    return text;
}

}  // namespace Configurator
