#pragma once
// The recorder's digit fonts: bitmaps of the digits, the minus sign and the
// decimal separator in ten heights. A value is drawn in the largest of them
// that fits its widget, exactly as the recorder's screen draws it.

#include <QColor>
#include <QImage>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

class QPainter;

namespace Configurator {

// Where one glyph lies in its font's bitmap.
struct TGlyphCell {
    int Width = 0;
    int X = 0;
    int Y = 0;
};

struct TDigitFontMetrics {
    int Resource;   // the bitmap's name among the glyph images
    int Height;     // of every glyph
    int Digit;      // cell widths
    int Minus;
    int Separator;
    int Rows;       // two rows: digits 0..5 above, the rest below
};

// Largest first: the order in which a font is chosen.
inline constexpr std::array<TDigitFontMetrics, 10> DigitFontMetrics{{
    {1, 168, 101, 48, 34, 2},
    {2, 132, 100, 48, 48, 2},
    {3, 122, 92, 46, 46, 2},
    {4, 100, 71, 40, 32, 2},
    {5, 80, 61, 61, 31, 2},
    {6, 64, 45, 24, 16, 1},
    {7, 48, 35, 21, 14, 1},
    {8, 32, 20, 10, 7, 1},
    {9, 32, 15, 9, 8, 1},
    {10, 16, 9, 5, 6, 1},
}};

inline constexpr int GlyphMinus = 10;
inline constexpr int GlyphSeparator = 11;

// Cells 0..9 the digits, then the minus sign and the separator, side by
// side from x = 0; a two-row font starts again at x = 0 with the digit 6.
constexpr std::array<TGlyphCell, 12> DigitFontCells(const TDigitFontMetrics& m) {
    std::array<TGlyphCell, 12> cells{};
    int x = 0, y = 0;
    for (int k = 0; k < 12; ++k) {
        if (m.Rows == 2 && k == 6) x = 0, y = m.Height;
        const int w = k < 10 ? m.Digit : k == GlyphMinus ? m.Minus : m.Separator;
        cells[static_cast<std::size_t>(k)] = {w, x, y};
        x += w;
    }
    return cells;
}

// The bitmap's size: the longer row by the rows' height.
constexpr int DigitFontImageWidth(const TDigitFontMetrics& m) {
    const auto cells = DigitFontCells(m);
    int width = 0;
    for (const TGlyphCell& c : cells) width = c.X + c.Width > width ? c.X + c.Width : width;
    return width;
}
constexpr int DigitFontImageHeight(const TDigitFontMetrics& m) { return m.Height * m.Rows; }

// The cell of a character: digits, '-', and both '.' and ',' as the
// separator; −1 for anything else.
constexpr int GlyphIndex(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c == '-') return GlyphMinus;
    if (c == '.' || c == ',') return GlyphSeparator;
    return -1;
}

// The glyph images' resource path by name.
QString DigitFontResourcePath(int resource);

class TGBMPFont {
public:
    explicit TGBMPFont(const TDigitFontMetrics& metrics);

    int Height() const noexcept { return FMetrics.Height; }
    const TDigitFontMetrics& Metrics() const noexcept { return FMetrics; }
    const std::array<TGlyphCell, 12>& Cells() const noexcept { return FCells; }
    // Characters without a glyph take no room.
    int TextWidth(std::string_view text) const noexcept;
    // The glyphs' set pixels take the colour; everything else stays.
    void DrawText(QPainter& painter, int x, int y, std::string_view text, QColor colour) const;
    // 1-bit, loaded on first use.
    const QImage& Glyphs() const;

private:
    const QImage& Coloured(QColor colour) const;

    TDigitFontMetrics FMetrics;
    std::array<TGlyphCell, 12> FCells;
    mutable QImage FGlyphs;
    // Pages use few text colours: each is made once, white on clear.
    mutable std::map<QRgb, QImage> FColoured;
};

// The ten fonts in choice order.
const std::array<TGBMPFont, 10>& DigitFonts();

struct TChosenDigitFont {
    const TGBMPFont* Font = nullptr;
    int TextWidth = 0;
    int Height = 0;
};

// The first font whose text fits width × height, else the last one.
TChosenDigitFont ChooseDigitFont(int width, int height, std::string_view text,
                                 const std::array<TGBMPFont, 10>& fonts);

// Zeros in an analog input's display format: byte 0 the sign flag, byte 1
// the integer digits, byte 3 the decimals.
std::string FormatDigitPlaceholder(std::uint32_t format);

}  // namespace Configurator
