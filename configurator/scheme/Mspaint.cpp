/*
 * Paints one scheme page onto a QPainter in whole pixels: background or page colour first, then
 * the grey margins beside a small page, then the widgets, and last the selection handles. The page
 * painter turns page coordinates into view coordinates by subtracting the scroll position, and
 * hands each widget's raw payload bytes to the painter for its type, which picks kind, index,
 * colours and flags out by fixed offsets. Rectangles exclude their right and bottom edges, and the
 * line helpers exclude their end point, so neighbouring shapes meet without gaps. The page painter
 * keeps the converted background image between calls; the widget painters hold no state and set
 * the pens, brushes and fonts they use.
 */
#include "configurator/scheme/Mspaint.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/cp1251.h"
#include "configurator/core/Mspagedocument.h"
#include "configurator/scheme/Msdigitfonts.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"

namespace Configurator {

namespace {

constexpr QRgb MarginGrey = 0xFF808080;

// Grid is read only for trends, Face and Outline only for dials, so the zeros in the two tables
// are fillers that never reach the screen.
struct TSchemeColours {
    QRgb Background, Grid, Face, Outline;
};

// By ColorScheme, dark then light; a scheme beyond both is drawn dark.
constexpr TSchemeColours TrendColorSchemes[2] = {{0xFF000000, 0xFF303030, 0, 0}, {0xFFD3D3D3, 0xFF808080, 0, 0}};
constexpr TSchemeColours DialColorSchemes[2] = {{0xFF000000, 0, 0xFF000000, 0xFF808080},
                                                {0xFFD3D3D3, 0, 0xFFFFFFFF, 0xFF000000}};

const TSchemeColours& SchemeRow(const TSchemeColours (&table)[2], std::uint8_t scheme) {
    return table[scheme == 1 ? 1 : 0];
}

// All colours that come from the payload or the palette pass through here, because their byte
// order differs from QRgb.
QColor StoredColour(std::uint32_t colour) { return QColor(StoredRgb(colour)); }

QColor Palette(std::uint8_t index) { return StoredColour(PaletteColor(index)); }

// Empty and inverted rectangles are skipped, so callers may pass the result of Shrunk without
// checking it.
void Fill(QPainter& p, const TMSRect& r, QColor colour) {
    if (r.Right > r.Left && r.Bottom > r.Top) p.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), colour);
}

// The result can be inverted: a width of 1 shrunk by 1 becomes -1.
TMSRect Shrunk(const TMSRect& r, int by) { return {r.Left + by, r.Top + by, r.Right - by, r.Bottom - by}; }

TMSRect Shifted(const TMSRect& r, int dx, int dy) { return {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy}; }

QRect ToQRect(const TMSRect& r) { return QRect(r.Left, r.Top, r.Width(), r.Height()); }

// The strips lie inside r, so content drawn afterwards must be shrunk by one pixel to leave the
// frame visible.
void FrameRect(QPainter& p, const TMSRect& r, QColor colour) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    Fill(p, {r.Left, r.Top, r.Right, r.Top + 1}, colour);
    Fill(p, {r.Left, r.Bottom - 1, r.Right, r.Bottom}, colour);
    Fill(p, {r.Left, r.Top, r.Left + 1, r.Bottom}, colour);
    Fill(p, {r.Right - 1, r.Top, r.Right, r.Bottom}, colour);
}

// White top and left, grey right and bottom, each line without its end point.
void Bevel(QPainter& p, const TMSRect& r) {
    // The argument order decides which end is left out. For {0, 0, 10, 10} the top covers x 1 to
    // 8, the left and right sides y 0 to 8, and the bottom x 0 to 9, so every border pixel is
    // painted exactly once.
    const int l = r.Left, t = r.Top, rt = r.Right, b = r.Bottom;
    DrawHorizontalLine(p, t, rt - 2, l, Qt::white);
    DrawVerticalLine(p, l, t, b - 1, Qt::white);
    DrawVerticalLine(p, rt - 1, t, b - 1, QColor(MarginGrey));
    DrawHorizontalLine(p, b - 1, rt - 1, l - 1, QColor(MarginGrey));
}

// A shadow in black, then the text one pixel up and left.
void ShadowedText(QPainter& p, const TMSRect& r, int flags, const QString& text, QColor colour) {
    p.setFont(SchemeTextFont());
    // The inset leaves room for the second copy: moved by one pixel up and left, its box still
    // starts at r.Left + 1 and r.Top, inside the widget.
    const TMSRect box{r.Left + 2, r.Top + 1, r.Right - 2, r.Bottom - 1};
    p.setPen(Qt::black);
    p.drawText(ToQRect(box), flags, text);
    p.setPen(colour);
    p.drawText(ToQRect(Shifted(box, -1, -1)), flags, text);
}

// Gives the sample text for an analogue or TTL channel, since the editor has no live reading to
// show. The flag drawn turns false for other kinds and for an AI or AO index beyond the
// configuration, which keeps "nothing to draw" apart from the text itself.
std::string ValueDigits(const TRegConfig& config, const std::uint8_t* w, bool& drawn) {
    const std::uint8_t index = w[9];
    drawn = true;
    switch (w[8]) {
        case ckAI:
            if (index < config.AI.size()) return FormatDigitPlaceholder(config.GetAIValueFormat(index));
            break;
        case ckAO:
            if (index < config.AO.size()) return config.AO[index].FormatValue(0.0f, " обрыв", " перегруз");
            break;
        case ckTTL: return "00000.0";
        default: break;
    }
    drawn = false;
    return {};
}

void PaintValue(QPainter& p, const TRegConfig& config, const std::uint8_t* w, const TMSRect& r) {
    Fill(p, r, Palette(w[11]));
    const std::uint8_t kind = w[8];
    // Discrete channels have no digits, so they get a fixed word in the ordinary text font and
    // skip the digit font choice.
    if (kind == ckDI || kind == ckDO) {
        ShadowedText(p, r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, QStringLiteral("разомк"),
                     Palette(w[10]));
        return;
    }
    bool drawn = false;
    const std::string text = ValueDigits(config, w, drawn);
    // The fill is already done, so a widget whose channel is not configured still shows as a plain
    // rectangle.
    if (!drawn) return;
    const auto chosen = ChooseDigitFont(r.Width(), r.Height(), text, DigitFonts());
    p.save();
    // Text larger than the widget gives a negative centring offset: width 40 with text 50 starts
    // at -5. The clip cuts the overhang on both sides, and save and restore keep it from affecting
    // the next widget.
    p.setClipRect(ToQRect(r));
    chosen.Font->DrawText(p, r.Left + (r.Width() - chosen.TextWidth) / 2, r.Top + (r.Height() - chosen.Height) / 2,
                          text, Palette(w[10]));
    p.restore();
}

void GradientFill(QPainter& p, const TMSRect& r, QColor from, QColor to, bool vertical) {
    if (r.Width() <= 0 || r.Height() <= 0) return;
    QLinearGradient g(r.Left, r.Top, vertical ? r.Left : r.Right, vertical ? r.Bottom : r.Top);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(ToQRect(r), g);
}

void PaintBar(QPainter& p, const TRegConfig& config, const std::uint8_t* w, const TMSRect& outer) {
    const QColor bar = Palette(w[19]), back = Palette(w[22]);
    FrameRect(p, outer, back);
    const TMSRect r = Shrunk(outer, 1);
    // Bit 0 of byte 18 selects a vertical bar, bit 1 a centred one. A plain bar has its full
    // colour at the bottom or the left; a centred one has it in the middle and fades to the back
    // colour at both ends.
    const bool vertical = w[18] & 1, centred = w[18] & 2;
    if (!centred) {
        if (vertical)
            GradientFill(p, r, back, bar, true);
        else
            GradientFill(p, r, bar, back, false);
    } else if (vertical) {
        // Both halves share mid, excluded by the first and included by the second. With Top 1 and
        // Bottom 20, mid is 10 and the rows are 1 to 9 and 10 to 19.
        const int mid = (r.Top + r.Bottom) / 2;
        GradientFill(p, {r.Left, r.Top, r.Right, mid}, back, bar, true);
        GradientFill(p, {r.Left, mid, r.Right, r.Bottom}, bar, back, true);
    } else {
        const int mid = (r.Left + r.Right) / 2;
        GradientFill(p, {r.Left, r.Top, mid, r.Bottom}, back, bar, false);
        GradientFill(p, {mid, r.Top, r.Right, r.Bottom}, bar, back, false);
    }
    const std::string name = config.GetChannelFullNameOf(w[8], w[9]);
    if (!name.empty())
        ShadowedText(p, r, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(name), Qt::white);
}

void PaintTrend(QPainter& p, const std::uint8_t* w, const TMSRect& r) {
    const TSchemeColours& s = SchemeRow(TrendColorSchemes, w[13]);
    Fill(p, r, QColor(s.Background));
    const QColor grid(s.Grid);
    const bool horizontal = w[15] == 0;
    // Three pixels are kept free at each end of the value axis. With a height of 106 and byte 16
    // equal to 4, u is 100 and n is 5, so lines fall at 3, 23, 43, 63, 83 and 103 from the top.
    const int u = (horizontal ? r.Height() : r.Width()) - 6;
    const int n = w[16] + 1;
    // A widget too small to keep the lines apart gets none. n is at least 1, so the division is
    // always defined.
    if (u > n)
        for (int i = 0; i <= n; ++i) {
            if (horizontal)
                DrawHorizontalLine(p, r.Top + 3 + i * u / n, r.Left, r.Right, grid);
            else
                DrawVerticalLine(p, r.Left + 3 + i * u / n, r.Top, r.Bottom, grid);
        }
    // The lines across the other axis have a fixed 60-pixel step: a width of 200 gives three, at
    // 60, 120 and 180.
    const int lines = (horizontal ? r.Width() : r.Height()) / 60;
    for (int i = 1; i <= lines; ++i) {
        if (horizontal)
            DrawVerticalLine(p, r.Left + 60 * i, r.Top, r.Bottom, grid);
        else
            DrawHorizontalLine(p, r.Top + 60 * i, r.Left, r.Right, grid);
    }
}

void PaintSetpoint(QPainter& p, const TRegConfig& config, const std::uint8_t* w, const TMSRect& r) {
    Fill(p, r, Palette(w[12]));
    const std::string text = config.GetEventText(w[8], w[9], w[10]) + "/" + config.GetObjectShortName(w[8], w[9]);
    p.setFont(SchemeTextFont());
    p.setPen(Palette(w[11]));
    p.drawText(ToQRect(Shrunk(r, 1)), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
               QString::fromStdString(text));
}

// The ellipse touching every side of {l, t, r, b}, right and bottom exclusive.
void Ellipse(QPainter& p, const TMSRect& r, QColor pen, QColor brush) {
    p.setPen(pen);
    p.setBrush(brush);
    // An outline drawn without smoothing reaches one pixel beyond the QRect's size, hence the -1:
    // for {0, 0, 10, 10} it covers pixels 0 to 9.
    p.drawEllipse(QRect(r.Left, r.Top, r.Width() - 1, r.Height() - 1));
}

void PaintDial(QPainter& p, const std::uint8_t* w, const TMSRect& r) {
    const TSchemeColours& s = SchemeRow(DialColorSchemes, w[21]);
    Fill(p, r, QColor(s.Background));
    TMSRect c = r;
    const int cw = c.Width(), ch = c.Height();
    if (cw > ch) {
        c.Left += (cw - ch) / 2;
        c.Right = c.Left + (cw + ch) / 2;
    } else {
        c.Top += (ch - cw) / 2;
        c.Bottom = c.Top + (ch + cw) / 2;
    }
    // The face fills the outer ellipse, where the recorder flood-fills it.
    const QColor face(s.Face), outline(s.Outline);
    Ellipse(p, c, outline, face);
    Ellipse(p, {c.Left + 8, c.Top + 8, c.Right - 8, c.Bottom - 8}, outline, face);

    const int cx = (c.Left + c.Right) / 2, cy = (c.Top + c.Bottom) / 2;
    const int radius = (c.Width() - 40) / 2 - 1;
    // The two cases meet at a width of 200, where a fifth is also 40.
    const int base = c.Width() > 200 ? 40 : c.Width() / 5;
    // The needle stands at a fixed angle, as no reading is used. Theta is about 105 degrees, which
    // points down and slightly left because y grows downwards; phi is 150 degrees and places the
    // two rear corners on either side of the tail.
    const double theta = static_cast<double>(1.8325957f), phi = 2.6179937739617682;
    const auto at = [&](double angle, int length) {
        return QPoint(static_cast<int>(cx + std::cos(angle) * length), static_cast<int>(cy + std::sin(angle) * length));
    };
    const QPolygon needle({at(theta, radius - 3), at(theta + phi, base), at(theta - phi, base)});
    const QColor scale = Palette(w[20]);
    p.setPen(scale);
    p.setBrush(scale);
    p.drawPolygon(needle);
}

// Works inwards one pixel at a time: black frame, bevel, face, then the caption box. Each Shrunk
// must follow the drawing of its ring, or the next layer would cover it.
void PaintPushButton(QPainter& p, const std::uint8_t* w, const TMSRect& outer) {
    FrameRect(p, outer, Qt::black);
    TMSRect r = Shrunk(outer, 1);
    Bevel(p, r);
    r = Shrunk(r, 1);
    Fill(p, r, StoredColour(LoadU32(w + 18)));
    r = Shrunk(r, 1);
    const char* text = reinterpret_cast<const char*>(w + 26);
    // A caption that fills all 32 bytes has no terminator, so the length is bounded before the
    // bytes are converted from CP1251.
    const std::string caption = cp1251_full_to_utf8(std::string_view(text, strnlen(text, 32)));
    p.setFont(SchemeButtonFont());
    p.setPen(StoredColour(LoadU32(w + 10)));
    p.drawText(ToQRect(r), Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(caption));
}

// The classic integer HLS conversion on the 0..240 scale.
constexpr int HlsMax = 240, RgbMax = 255;

// All three values run from 0 to 240. Greys have S equal to 0, and their H is then only a
// placeholder.
struct THls {
    int H, L, S;
};

// Pure red (255, 0, 0) gives L 120, S 240 and H 0; the added halves round the integer divisions.
THls ToHls(int r, int g, int b) {
    const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
    THls hls{HlsMax * 2 / 3, ((hi + lo) * HlsMax + RgbMax) / (2 * RgbMax), 0};
    // Greys must leave here, since span would be 0 and is a divisor below.
    if (hi == lo) return hls;
    const int span = hi - lo, sum = hi + lo;
    hls.S = hls.L <= HlsMax / 2 ? (span * HlsMax + sum / 2) / sum
                                : (span * HlsMax + (2 * RgbMax - sum) / 2) / (2 * RgbMax - sum);
    const auto delta = [&](int c) { return ((hi - c) * (HlsMax / 6) + span / 2) / span; };
    if (r == hi)
        hls.H = delta(b) - delta(g);
    else if (g == hi)
        hls.H = HlsMax / 3 + delta(r) - delta(b);
    else
        hls.H = 2 * HlsMax / 3 + delta(g) - delta(r);
    // Hue is a circle, so a negative result wraps: (255, 0, 128) gives 20 - 40 = -20, which
    // becomes 220.
    if (hls.H < 0) hls.H += HlsMax;
    if (hls.H > HlsMax) hls.H -= HlsMax;
    return hls;
}

// Follows one channel round the hue circle: it rises from n1 to n2 over 0 to 40, stays at n2 until
// 120, falls back by 160 and then rests at n1. Callers shift the hue by at most 80, so a single
// wrap is enough.
int HueToRgb(int n1, int n2, int hue) {
    if (hue < 0) hue += HlsMax;
    if (hue > HlsMax) hue -= HlsMax;
    if (hue < HlsMax / 6) return n1 + ((n2 - n1) * hue + HlsMax / 12) / (HlsMax / 6);
    if (hue < HlsMax / 2) return n2;
    if (hue < HlsMax * 2 / 3) return n1 + ((n2 - n1) * (HlsMax * 2 / 3 - hue) + HlsMax / 12) / (HlsMax / 6);
    return n1;
}

QColor FromHls(const THls& c) {
    if (c.S == 0) {
        const int v = c.L * RgbMax / HlsMax;
        return QColor(v, v, v);
    }
    const int m2 = c.L <= HlsMax / 2 ? (c.L * (HlsMax + c.S) + HlsMax / 2) / HlsMax
                                     : c.L + c.S - (c.L * c.S + HlsMax / 2) / HlsMax;
    const int m1 = 2 * c.L - m2;
    // The three channels read the same curve a third of a circle apart. For H 0, L 120, S 240, m1
    // is 0 and m2 is 240, which yields (255, 0, 0) again.
    const auto channel = [&](int hue) {
        return std::clamp((HueToRgb(m1, m2, hue) * RgbMax + HlsMax / 2) / HlsMax, 0, 255);
    };
    return QColor(channel(c.H + HlsMax / 3), channel(c.H), channel(c.H - HlsMax / 3));
}

}  // namespace

// Red sits in the lowest byte: 0x00FF8000 becomes red 0, green 0x80, blue 0xFF. The top byte is
// ignored and the result is opaque.
QRgb StoredRgb(std::uint32_t colour) noexcept {
    return qRgb(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Has an entry for every possible byte, so a background pixel can index it without a range check.
QList<QRgb> SchemeColourTable() {
    QList<QRgb> table;
    table.reserve(256);
    for (unsigned i = 0; i < 256; ++i) table.push_back(StoredRgb(PaletteColor(i)));
    return table;
}

// Built on first use and shared afterwards; like any QFont it needs the QGuiApplication to exist
// by then.
const QFont& SchemeTextFont() {
    static const QFont font = [] {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSize(8);
        // The recorder's screen has no smoothed text either.
        f.setStyleStrategy(QFont::NoAntialias);
        return f;
    }();
    return font;
}

const QFont& SchemeButtonFont() {
    static const QFont font = [] {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPointSize(11);
        f.setBold(true);
        f.setStyleStrategy(QFont::NoAntialias);
        return f;
    }();
    return font;
}

// Moves only the lightness, by delta on the 0 to 240 scale, and stops at black or white instead of
// wrapping. Red with -40 goes from L 120 to 80 and comes out as (170, 0, 0).
QColor AdjustLuma(QColor colour, int delta) {
    THls hls = ToHls(colour.red(), colour.green(), colour.blue());
    hls.L = std::clamp(hls.L + delta, 0, HlsMax);
    return FromHls(hls);
}

// Includes y1 and excludes y2 in either direction: 2 to 5 paints 2, 3, 4, while 5 to 2 paints 5,
// 4, 3. Equal ends still paint one pixel. Bevel depends on this, so swapping the arguments shifts
// the line.
void DrawVerticalLine(QPainter& p, int x, int y1, int y2, QColor colour) {
    const int top = y1 < y2 ? y1 : y1 > y2 ? y2 + 1 : y1;
    const int bottom = y1 < y2 ? y2 : y1 + 1;
    p.fillRect(QRect(x, top, 1, bottom - top), colour);
}

// The same end rule as the vertical line: x1 is painted, x2 is not.
void DrawHorizontalLine(QPainter& p, int y, int x1, int x2, QColor colour) {
    const int left = x1 < x2 ? x1 : x1 > x2 ? x2 + 1 : x1;
    const int right = x1 < x2 ? x2 : x1 + 1;
    p.fillRect(QRect(left, y, right - left, 1), colour);
}

// Takes the square in page coordinates; dx and dy carry it into the view.
void DrawHandleSquare(QPainter& p, int dx, int dy, QColor colour, const TMSRect& rect) {
    const TMSRect r = Shifted(rect, dx, dy);
    Bevel(p, r);
    Fill(p, Shrunk(r, 1), colour);
}

// Converts the palette pixels once and reuses the image while both the document and its background
// revision stay the same, so a change to the pixels shows only if the revision changes too. The
// reference stays good until the next call that rebuilds the image.
const QImage& TMSPagePainter::BackgroundImage(const TMSPageDocument& doc) {
    if (FBackgroundOf == &doc && FBackgroundRevision == doc.BackgroundRevision() && !FBackground.isNull())
        return FBackground;
    const TMSBackground& bg = doc.Background();
    const QList<QRgb> table = SchemeColourTable();
    FBackground = QImage(bg.Width(), bg.Height(), QImage::Format_ARGB32_Premultiplied);
    const std::uint8_t* pixels = bg.Pixels().data();
    for (int y = 0; y < bg.Height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(FBackground.scanLine(y));
        // Pixels are read as one run, row after row without padding, while scanLine supplies each
        // target row's own start. Table colours are opaque, so they are already valid
        // premultiplied values.
        for (int x = 0; x < bg.Width(); ++x) row[x] = table[*pixels++];
    }
    FBackgroundOf = &doc;
    FBackgroundRevision = doc.BackgroundRevision();
    return FBackground;
}

void TMSPagePainter::PaintTo(QPainter& p, const TMSPageDocument& doc, QSize client, QColor control) {
    p.save();
    // A caller's smoothing would blur the one-pixel lines and bevels; the outer save and restore
    // gives its settings back.
    p.setRenderHint(QPainter::Antialiasing, false);
    // Without a configuration the widget painters would dereference a null pointer, so only the
    // control colour is drawn.
    if (!doc.Config()) {
        p.fillRect(QRect(QPoint(0, 0), client), control);
        p.restore();
        return;
    }
    // With a horizontal position of 100, page column 250 lands on view column 150.
    const int h = doc.HorzPos(), v = doc.VertPos();
    const TMSRect page{-h, -v, doc.PageWidth() - h, doc.PageHeight() - v};
    if (doc.HasBackgroundImage())
        p.drawImage(QPoint(-h, -v), BackgroundImage(doc));
    else
        Fill(p, page, Palette(doc.PageColor()));
    // The right strip takes the full height and the lower one stops at the page width, so they do
    // not overlap. Neither subtracts the scroll position, which relies on it being 0 in a
    // direction where the page is smaller than the view.
    if (doc.PageWidth() < client.width())
        Fill(p, {doc.PageWidth(), 0, client.width(), client.height()}, QColor(MarginGrey));
    if (doc.PageHeight() < client.height())
        Fill(p, {0, doc.PageHeight(), doc.PageWidth(), client.height()}, QColor(MarginGrey));
    // Hiding the widgets hides the selection handles as well.
    if (doc.ShowWidgets()) {
        const TMSWidgetCollection& widgets = doc.Widgets();
        // Collection order is the stacking order: later widgets cover earlier ones.
        for (int i = 0; i < widgets.Count(); ++i) {
            const TMSWidgetItem& item = widgets.Items(i);
            PaintWidget(p, doc, item, Shifted(item.BoundsRect, -h, -v));
        }
        PaintHandles(p, doc);
    }
    p.restore();
}

// Expects r already in view coordinates and a document with a configuration. A type without a case
// here draws nothing.
void TMSPagePainter::PaintWidget(QPainter& p, const TMSPageDocument& doc, const TMSWidgetItem& item,
                                 const TMSRect& r) {
    const std::uint8_t* w = item.Widget.Payload.data();
    switch (item.Type()) {
        case mswValue: PaintValue(p, *doc.Config(), w, r); break;
        case mswBar: PaintBar(p, *doc.Config(), w, r); break;
        case mswTrend: PaintTrend(p, w, r); break;
        case mswSetpoint: PaintSetpoint(p, *doc.Config(), w, r); break;
        case mswDial: PaintDial(p, w, r); break;
        case mswPushButton: PaintPushButton(p, w, r); break;
        default: break;
    }
}

// Runs after all widgets so that no widget covers a handle. Only the document's SelectedWidget
// gets the primary colour; the rest of the selection gets a darker shade of it, and just the four
// corners are drawn.
void TMSPagePainter::PaintHandles(QPainter& p, const TMSPageDocument& doc) {
    const QColor primary(PrimaryHandleColour), other = AdjustLuma(primary, -OtherHandleLumaDrop);
    const int h = doc.HorzPos(), v = doc.VertPos();
    for (const TMSWidgetItem* item : doc.Selection()) {
        const QColor colour = item == doc.SelectedWidget() ? primary : other;
        for (const TMSHandle corner : {hTopLeft, hTopRight, hBottomLeft, hBottomRight})
            DrawHandleSquare(p, -h, -v, colour, item->HandleRects[corner]);
    }
}

}  // namespace Configurator
