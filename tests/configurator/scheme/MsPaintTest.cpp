// Scheme pages rendered offscreen and probed pixel by pixel: digit fonts
// and their placement, what each widget kind shows, the selection handles,
// the margins, and the glyph images themselves.

#include <QPainter>
#include <QtTest>

#include <ucl/ucl.h>

#include "configurator/core/Mspagedocument.h"
#include "configurator/scheme/Msdigitfonts.h"
#include "configurator/scheme/Mspaint.h"
#include "model/Regconfig.h"
#include "support/SchemePageForge.h"
#include "support/WindowTests.h"

using namespace Configurator;
using testsupport::SchemeWidget;

namespace {

// Builds widgets from raw payload bytes, paints them without a window and compares single pixels
// with expected values. In most tests Open loads a page into the shared document, Render paints it
// into a fresh image, and the checks read that image back. Expected colours come from the palette
// and expected digits from the font bitmap, so they don't depend on the painter's own drawing. The
// glyph, cell and placeholder tests skip painting and check the font tables and the format
// function directly. Slots ending in _data feed rows to the slot of the same name.
constexpr std::uint8_t PageIndex = 23, Back = 220, Text = 135;

// The palette packs red in the low byte, then green, then blue, the reverse of QRgb. An entry of
// 0x0000FF therefore has to become pure red.
QColor PaletteQColor(std::uint8_t index) {
    const std::uint32_t c = PaletteColor(index);
    return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

// Payload bytes 8 to 11 hold the value kind, the channel index, the text colour and the background
// colour, the last two as palette indexes. Kind 0 shows no digits, which makes a plain coloured
// rectangle for tests about other things.
TRegMSWidgetItem ValueWidget(int left, int top, int width, int height, std::uint8_t kind, std::uint8_t index = 0) {
    TRegMSWidgetItem w = SchemeWidget(mswValue, left, top, width, height);
    w.Payload[8] = kind;
    w.Payload[9] = index;
    w.Payload[10] = Text;
    w.Payload[11] = Back;
    return w;
}

// Byte 16 sets how many value divisions the grid has; the other payload bytes stay as SchemeWidget
// fills them.
TRegMSWidgetItem TrendWidget(int left, int top, int width, int height, std::uint8_t divisions) {
    TRegMSWidgetItem w = SchemeWidget(mswTrend, left, top, width, height);
    w.Payload[16] = divisions;
    return w;
}

// The text as the font's own bitmap spells it: one row of set/clear flags
// per pixel row.
std::vector<std::vector<bool>> GlyphRows(const TGBMPFont& font, const std::string& text) {
    // All rows grow by the same cell width per character, so each ends up as long as the text is
    // wide and can be indexed by a column offset within the text.
    std::vector<std::vector<bool>> rows(static_cast<std::size_t>(font.Height()));
    for (const char c : text) {
        const int k = GlyphIndex(c);
        // Characters without a glyph add no columns, matching TextWidth, which gives them no room
        // either.
        if (k < 0) continue;
        const TGlyphCell& cell = font.Cells()[static_cast<std::size_t>(k)];
        for (int y = 0; y < font.Height(); ++y)
            for (int x = 0; x < cell.Width; ++x)
                rows[static_cast<std::size_t>(y)].push_back(font.Glyphs().pixelIndex(cell.X + x, cell.Y + y) == 1);
    }
    return rows;
}

bool Inside(const QRect& r, int x, int y) { return r.contains(x, y); }

}  // namespace

// Qt Test runs all slots on one object, so the configuration, the document and the painter carry
// over from one test to the next. Open replaces the page, but anything else a test switches, such
// as widget visibility, has to be put back by that test.
class MsPaintTest : public QObject {
    Q_OBJECT

    TRegConfig config;
    TMSPageDocument doc;
    TMSPagePainter painter;

    // Sets the screen size in the configuration first and then loads the page against it. The page
    // size is separate from the client size given to Render, which is how the margin tests get a
    // page smaller than the window.
    void Open(std::vector<TRegMSWidgetItem> widgets, unsigned width = 320, unsigned height = 240) {
        testsupport::GiveSchemeScreen(config.Info, width, height);
        TRegMSConfigPageItem page;
        // Byte 1 is the palette index of the page background, the colour expected wherever no
        // widget, handle or margin covers the page.
        page.Header[1] = PageIndex;
        page.Widgets = std::move(widgets);
        // The widget count is read after the move, from the page's own list, because the parameter
        // has been emptied by then. It is stored in one byte, so a page built here must stay
        // within 255 widgets.
        page.Header[0] = static_cast<std::uint8_t>(page.Widgets.size());
        doc.LoadPage(config, page);
    }
    QImage Render(QSize client = {320, 240}) {
        QImage image(client, QImage::Format_RGB32);
        // Magenta marks pixels the painter never touched, and cyan is the control colour passed
        // in. Neither is an expected page colour, so a gap in the painting shows up as a mismatch.
        image.fill(Qt::magenta);
        QPainter p(&image);
        painter.PaintTo(p, doc, client, QColor(Qt::cyan));
        return image;
    }
    // Every pixel of `area` is `colour`.
    static bool AllOf(const QImage& image, const QRect& area, QColor colour) {
        // QRect's bottom() and right() are the last row and column inside the rectangle, hence the
        // inclusive bounds. An empty area passes, since there is no pixel to disagree.
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) != colour.rgb()) return false;
        return true;
    }

private Q_SLOTS:
    // Qt Test calls this slot before the others and runs none of them if it fails. UCL requires
    // ucl_init to succeed before its other functions are used.
    void initTestCase() { QCOMPARE(ucl_init(), UCL_E_OK); }

    void glyphImagesHaveTheirCellLayout_data() {
        QTest::addColumn<int>("font");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("minusWidth");  // of "-000.00"
        QTest::newRow("0") << 0 << QSize(606, 336) << 587;
        QTest::newRow("1") << 1 << QSize(600, 264) << 596;
        QTest::newRow("2") << 2 << QSize(552, 244) << 552;
        QTest::newRow("3") << 3 << QSize(426, 200) << 427;
        QTest::newRow("4") << 4 << QSize(366, 160) << 397;
        // Font 5 shows how the numbers fit: digits are 45 wide, the minus 24 and the separator 16.
        // Ten digits and both signs in one row take 450 + 24 + 16 = 490, and "-000.00" takes 5 *
        // 45 + 24 + 16 = 265.
        QTest::newRow("5") << 5 << QSize(490, 64) << 265;
        QTest::newRow("6") << 6 << QSize(385, 48) << 210;
        QTest::newRow("7") << 7 << QSize(217, 32) << 117;
        QTest::newRow("8") << 8 << QSize(167, 32) << 92;
        QTest::newRow("9") << 9 << QSize(101, 16) << 56;
    }
    void glyphImagesHaveTheirCellLayout() {
        QFETCH(int, font);
        QFETCH(QSize, size);
        QFETCH(int, minusWidth);
        const TGBMPFont& f = DigitFonts()[static_cast<std::size_t>(font)];
        const QImage& glyphs = f.Glyphs();
        QCOMPARE(glyphs.size(), size);
        QCOMPARE(glyphs.depth(), 1);
        QCOMPARE(f.TextWidth("-000.00"), minusWidth);
        // Every cell holds ink, and nothing lies outside the cells.
        std::vector<bool> covered(static_cast<std::size_t>(glyphs.width() * glyphs.height()));
        // Marks the pixels belonging to cells while counting their ink. With one bit per pixel the
        // colour index is 0 or 1, so adding the indexes counts the set pixels.
        for (const TGlyphCell& cell : f.Cells()) {
            int ink = 0;
            for (int y = cell.Y; y < cell.Y + f.Height(); ++y)
                for (int x = cell.X; x < cell.X + cell.Width; ++x) {
                    ink += glyphs.pixelIndex(x, y);
                    covered[static_cast<std::size_t>(y * glyphs.width() + x)] = true;
                }
            QVERIFY2(ink > 0, qPrintable(QStringLiteral("empty cell at %1").arg(cell.X)));
        }
        // Ink outside the cells would mean that a cell's position or width disagrees with the
        // bitmap, cutting off part of a glyph.
        for (int y = 0; y < glyphs.height(); ++y)
            for (int x = 0; x < glyphs.width(); ++x)
                if (!covered[static_cast<std::size_t>(y * glyphs.width() + x)]) QCOMPARE(glyphs.pixelIndex(x, y), 0);
    }

    void cellsFollowTheRowRule() {
        const auto& cells0 = DigitFonts()[0].Cells();
        // Digits of font 0 are 101 wide, so digit 5 starts at 5 * 101 = 505 and ends at 606, the
        // image width. Digit 6 no longer fits and starts the second row, one font height of 168
        // down.
        QCOMPARE(cells0[5].X, 505);
        QCOMPARE(cells0[5].Y, 0);
        QCOMPARE(cells0[6].X, 0);
        QCOMPARE(cells0[6].Y, 168);
        // Digits 6 to 9 fill 4 * 101 = 404 pixels of the second row, and the minus and the
        // separator follow them there.
        QCOMPARE(cells0[GlyphMinus].X, 404);
        QCOMPARE(cells0[GlyphSeparator].X, 452);
        const auto& cells5 = DigitFonts()[5].Cells();
        // Font 5 keeps all its cells in one row: the minus comes after ten digits, at 10 * 45 =
        // 450.
        QCOMPARE(cells5[GlyphMinus].X, 450);
        QCOMPARE(cells5[GlyphSeparator].X, 474);
        QCOMPARE(cells5[GlyphSeparator].Y, 0);
        // Text without glyphs takes no room; the comma is the separator.
        QCOMPARE(DigitFonts()[5].TextWidth("a1 б,"), 45 + 16);
    }

    void placeholdersFollowTheValueFormat() {
        // The low byte asks for a minus, the next byte gives the digits before the separator and
        // the top byte those after it. Here 1, 3 and 2 give "-", "000" and ".00".
        QCOMPARE(FormatDigitPlaceholder(0x02000301), std::string("-000.00"));
        QCOMPARE(FormatDigitPlaceholder(0x00000200), std::string("00"));
        QCOMPARE(FormatDigitPlaceholder(0x01000101), std::string("-0.0"));
        // With no digits asked for, the result is empty, without even a lone zero or separator.
        QCOMPARE(FormatDigitPlaceholder(0), std::string());
    }

    void digitsUseTheLargestFontThatFits_data() {
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<int>("font");
        QTest::addColumn<int>("textWidth");
        QTest::addColumn<QPoint>("offset");
        // The offset centres the text: (300 - 286) / 2 = 7 across and (200 - 64) / 2 = 68 down,
        // where 286 is six digits of 45 plus a separator of 16.
        QTest::newRow("300x200 takes font 5") << QSize(300, 200) << 5 << 286 << QPoint(7, 68);
        QTest::newRow("100x40 is too narrow for font 7") << QSize(100, 40) << 8 << 98 << QPoint(1, 4);
        // When no font fits, the last one is used and still centred, so the offset turns negative:
        // (40 - 60) / 2 = -10 and (12 - 16) / 2 = -2. The overhang must be cut off at the widget's
        // edges.
        QTest::newRow("40x12 fits none, font 9 clipped") << QSize(40, 12) << 9 << 60 << QPoint(-10, -2);
    }
    void digitsUseTheLargestFontThatFits() {
        QFETCH(QSize, widget);
        QFETCH(int, font);
        QFETCH(int, textWidth);
        QFETCH(QPoint, offset);
        const QPoint at(10, 20);
        Open({ValueWidget(at.x(), at.y(), widget.width(), widget.height(), ckTTL)});
        const auto chosen = ChooseDigitFont(widget.width(), widget.height(), "00000.0", DigitFonts());
        // Compares addresses, so the choice must point into the shared font table and not at a
        // copy.
        QCOMPARE(chosen.Font, &DigitFonts()[static_cast<std::size_t>(font)]);
        QCOMPARE(chosen.TextWidth, textWidth);
        const QImage image = Render();
        const auto rows = GlyphRows(*chosen.Font, "00000.0");
        const QRect box(at, widget);
        // Inside the widget: the glyphs' set pixels in the text colour at
        // the offset, the background elsewhere; outside it: the page.
        for (int y = box.top() - 3; y <= box.bottom() + 3; ++y)
            for (int x = box.left() - 3; x <= box.right() + 3; ++x) {
                QColor want = PaletteQColor(PageIndex);
                if (Inside(box, x, y)) {
                    // Turns the image position into a position within the text. It can be negative
                    // or past the text, so the range tests must come before the lookup in rows.
                    const int gx = x - at.x() - offset.x(), gy = y - at.y() - offset.y();
                    const bool set = gy >= 0 && gy < chosen.Height && gx >= 0 && gx < textWidth &&
                                     rows[static_cast<std::size_t>(gy)][static_cast<std::size_t>(gx)];
                    want = PaletteQColor(set ? Text : Back);
                }
                if (image.pixel(x, y) != want.rgb())
                    QFAIL(qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
    }

    void valuesWithoutDigitsShowOnlyTheirBackground_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("index");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("regulator") << 6 << 0;
        QTest::newRow("kind 7") << 7 << 0;
        // A placeholder value of 0 is shown only if the output can take it; 4..20 mA cannot, while
        // 0..10 can.
        QTest::newRow("AO whose range excludes 0") << int(ckAO) << 0;
        QTest::newRow("AO beyond the channels") << int(ckAO) << 2;
        QTest::newRow("AI beyond the channels") << int(ckAI) << 0;
    }
    void valuesWithoutDigitsShowOnlyTheirBackground() {
        QFETCH(int, kind);
        QFETCH(int, index);
        // Output 0 runs on current (4..20 mA), output 1 on a scale 0..10.
        config.Info.AOChannels = {TRegInfo::TRegAOChannelInfo(0), TRegInfo::TRegAOChannelInfo(1)};
        config.AO.resize(2);
        // Ties each output to this configuration and to its position in the list. The comma joins
        // both assignments into the single statement the loop repeats.
        for (std::uint32_t i = 0; i < 2; ++i) config.AO[i].Owner = &config, config.AO[i].Index = i;
        // The configuration is shared between tests, so the inputs are cleared to make sure that
        // AI index 0 lies beyond the list.
        config.AI.clear();
        Open({ValueWidget(20, 20, 120, 60, static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(index))});
        QVERIFY(AllOf(Render(), QRect(20, 20, 120, 60), PaletteQColor(Back)));
        // The scaled output does show its zero.
        Open({ValueWidget(20, 20, 120, 60, ckAO, 1)});
        // This counter-check matters because a painter that never drew any digits would pass all
        // the rows above.
        QVERIFY(!AllOf(Render(), QRect(20, 20, 120, 60), PaletteQColor(Back)));
    }

    void anOpenDiscreteShowsItsStateOverAShadow() {
        Open({ValueWidget(20, 20, 120, 40, ckDI)});
        const QImage image = Render();
        const QRgb text = PaletteQColor(Text).rgb(), black = qRgb(0, 0, 0);
        QRect drawn;
        int shadow = 0;
        for (int y = 20; y < 60; ++y)
            for (int x = 20; x < 140; ++x) {
                // Uniting one-pixel rectangles grows the bounding box of the text; a null QRect
                // united with another gives that other one, so no first-pixel case is needed.
                if (image.pixel(x, y) == text) drawn |= QRect(x, y, 1, 1);
                // The shadow is the text one pixel right and down, so a
                // black pixel always has text up and left of it.
                if (image.pixel(x, y) != black) continue;
                ++shadow;
                // For x = 20 or y = 20 this looks just outside the widget, where there is no text,
                // so a shadow without its text fails there too.
                QCOMPARE(image.pixel(x - 1, y - 1), text);
            }
        // Without this check a missing shadow would pass, because the comparison in the loop would
        // never run.
        QVERIFY(shadow > 0);
        QVERIFY(drawn.width() > 20);
        // Centred across, from the top.
        QVERIFY(qAbs((drawn.left() - 20) - (139 - drawn.right())) <= 3);
        QVERIFY(drawn.top() < 20 + 10);
    }

    void barGradientsRunFromTheOrigin_data() {
        // Bit 0 of the flags makes the bar vertical and bit 1 starts it from the centre, so 3
        // means both. The probes stay within 1..98 by 1..58, because the outermost pixels belong
        // to the frame.
        QTest::addColumn<int>("flags");
        QTest::addColumn<QPoint>("barEnd");   // where the bar colour is, inside the frame
        QTest::addColumn<QPoint>("backEnd");  // where the background colour is
        QTest::newRow("horizontal from the left") << 0 << QPoint(1, 30) << QPoint(98, 30);
        QTest::newRow("vertical from the bottom") << 1 << QPoint(50, 58) << QPoint(50, 1);
        QTest::newRow("horizontal from the centre") << 2 << QPoint(50, 30) << QPoint(1, 30);
        QTest::newRow("vertical from the centre") << 3 << QPoint(50, 30) << QPoint(50, 58);
    }
    void barGradientsRunFromTheOrigin() {
        QFETCH(int, flags);
        QFETCH(QPoint, barEnd);
        QFETCH(QPoint, backEnd);
        TRegMSWidgetItem bar = SchemeWidget(mswBar, 0, 0, 100, 60);
        bar.Payload[18] = static_cast<std::uint8_t>(flags);
        Open({bar});
        const QImage image = Render();
        // Close to its ends a gradient may already be a few shades away from the pure colour, so
        // the three channel differences together may reach 24. The frame is a flat colour and is
        // compared exactly.
        const auto near = [](QRgb a, QColor b) {
            return qAbs(qRed(a) - b.red()) + qAbs(qGreen(a) - b.green()) + qAbs(qBlue(a) - b.blue()) <= 24;
        };
        const QColor barColour = PaletteQColor(bar.Payload[19]), back = PaletteQColor(bar.Payload[22]);
        QVERIFY(near(image.pixel(barEnd), barColour));
        QVERIFY(near(image.pixel(backEnd), back));
        QCOMPARE(QColor(image.pixel(0, 59)), back);  // the frame
        QCOMPARE(QColor(image.pixel(99, 0)), back);
    }

    void schemesBeyondTheTablesAreDrawnDark() {
        TRegMSWidgetItem trend = TrendWidget(0, 0, 50, 50, 0), dial = SchemeWidget(mswDial, 100, 0, 60, 60);
        // Byte 13 of a trend and byte 21 of a dial select the colour scheme. Both values lie past
        // the last known scheme, and the painter must fall back to dark colours for them.
        trend.Payload[13] = 7;
        dial.Payload[21] = 2;
        Open({trend, dial});
        const QImage image = Render();
        QCOMPARE(image.pixel(1, 1), qRgb(0, 0, 0));
        // The dial covers 100..159 by 0..59, so this point is 20 pixels above its centre.
        QCOMPARE(image.pixel(130, 30 - 20), qRgb(0, 0, 0));  // the face
    }

    void theDialsOuterEllipseKeepsThePageEdge() {
        TRegMSWidgetItem dial = SchemeWidget(mswDial, 0, 0, 100, 60);  // light scheme: black outline
        Open({dial});
        const QImage image = Render();
        // Counts the black outline pixels in one column of the widget, which shows where the
        // ellipse begins and ends horizontally.
        const auto column = [&](int x) {
            int outline = 0;
            for (int y = 0; y < 60; ++y) outline += image.pixel(x, y) == qRgb(0, 0, 0);
            return outline;
        };
        // The outline reaches from column 20 to column 99, the widget's last. The ellipse is thus
        // 80 pixels wide and pushed to the right, leaving 20 columns of plain fill on the left.
        QVERIFY(column(20) > 0);
        QVERIFY(column(99) > 0);
        QCOMPARE(column(19), 0);
        QVERIFY(AllOf(image, QRect(0, 0, 20, 60), QColor(211, 211, 211)));
        // The face inside the inner ring is white where the needle is not.
        QCOMPARE(image.pixel(75, 30), qRgb(255, 255, 255));
    }

    void trendGridLines_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("divisions");
        QTest::addColumn<QList<int>>("timeLines");
        QTest::addColumn<QList<int>>("valueLines");
        // Time lines stand 60 pixels apart, counted from the left edge. Four divisions give six
        // value lines at 3 + 94 * k / 5, rounded down: 3, 21, 40, 59, 78 and 97.
        QTest::newRow("125 wide") << 125 << 100 << 4 << QList<int>{60, 120} << QList<int>{3, 21, 40, 59, 78, 97};
        // At 119 wide the last column is 118, so the time line at 120 falls away.
        QTest::newRow("119 wide") << 119 << 100 << 4 << QList<int>{60} << QList<int>{3, 21, 40, 59, 78, 97};
        // So many divisions in so few rows leave no room between lines, and the value lines are
        // dropped altogether while the time lines remain.
        QTest::newRow("20 high, 20 divisions") << 125 << 20 << 20 << QList<int>{60, 120} << QList<int>{};
    }
    void trendGridLines() {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, divisions);
        QFETCH(QList<int>, timeLines);
        QFETCH(QList<int>, valueLines);
        const QPoint at(30, 40);
        Open({TrendWidget(at.x(), at.y(), width, height, static_cast<std::uint8_t>(divisions))});
        const QImage image = Render();
        const QColor grid(48, 48, 48), background(0, 0, 0);
        for (int dx = 1; dx < width; ++dx) {
            const bool line = timeLines.contains(dx);
            // Value lines cross every column, so finding grid colour somewhere proves nothing; a
            // column counts as a time line only when it has that colour from top to bottom.
            const bool all = AllOf(image, QRect(at.x() + dx, at.y(), 1, height), grid);
            if (line != all) QFAIL(qPrintable(QStringLiteral("column +%1").arg(dx)));
        }
        for (int dy = 0; dy < height; ++dy) {
            const bool line = valueLines.contains(dy);
            // A value line runs the whole width; other rows keep the background between time lines.
            if (line) QVERIFY(AllOf(image, QRect(at.x(), at.y() + dy, width, 1), grid));
            else QCOMPARE(image.pixel(at.x() + 1, at.y() + dy), background.rgb());
        }
        // Nothing past the widget's right edge.
        QVERIFY(AllOf(image, QRect(at.x() + width, at.y(), 1, height), PaletteQColor(PageIndex)));
    }

    void handlesOfThePrimaryAreLighterAndOnTop() {
        // The first widget lies under the second, which covers its bottom-right corner.
        Open({ValueWidget(40, 40, 60, 40, 0), ValueWidget(80, 60, 60, 40, 0), ValueWidget(200, 150, 40, 40, 0)});
        // The widget selected first is the primary one; selecting another afterwards adds to the
        // selection and leaves the primary as it was.
        doc.SelectWidget(0);
        doc.SelectWidget(2);
        const QImage image = Render();
        const QColor primary(212, 208, 200);
        QCOMPARE(QColor(image.pixel(40, 40)), primary);
        // The first widget ends at (100, 80), inside the second, which is painted later. Seeing
        // the handle here shows that handles are drawn after all the widgets.
        QCOMPARE(QColor(image.pixel(100, 80)), primary);  // over the covering widget
        QCOMPARE(QColor(image.pixel(38, 38)), primary);   // the 6 × 6 centre
        QCOMPARE(image.pixel(36, 36), qRgb(255, 255, 255));  // the raised edge
        // A handle reaches from 4 pixels before its corner to 3 after it. For the corner at 40
        // that is 36..43: a light edge, six pixels of centre and a dark edge.
        QCOMPARE(image.pixel(43, 43), qRgb(128, 128, 128));
        const QColor other(image.pixel(200, 150));
        QVERIFY(other.lightness() < primary.lightness());
        // Darkening keeps the hue, but rounding to whole channel values shifts it slightly: (212,
        // 208, 200) has hue 40 and (184, 177, 165) about 38.
        QVERIFY(qAbs(other.hslHue() - primary.hslHue()) <= 3);
        QCOMPARE(other, QColor(184, 177, 165));  // luminance 194 → 164 of 240
        // The widget that is not selected has no handles.
        QCOMPARE(QColor(image.pixel(140, 100)), PaletteQColor(PageIndex));
    }

    void hiddenWidgetsLeaveTheBackgroundAndMargins() {
        Open({ValueWidget(10, 10, 100, 50, ckTTL)}, 300, 200);
        // The widget is selected so that its handles would show if hiding the widgets left them
        // behind.
        doc.SelectWidget(0);
        doc.SetShowWidgets(false);
        const QImage image = Render({320, 240});
        QVERIFY(AllOf(image, QRect(0, 0, 300, 200), PaletteQColor(PageIndex)));
        // The document is shared with the tests that follow, so the flag is put back.
        doc.SetShowWidgets(true);
    }

    void marginsBesideASmallPageAreGrey() {
        Open({}, 300, 200);
        const QImage image = Render({320, 240});
        const QColor grey(128, 128, 128);
        // The right band runs the full window height and takes in the corner; the bottom band is
        // only as wide as the page.
        QVERIFY(AllOf(image, QRect(300, 0, 20, 240), grey));
        QVERIFY(AllOf(image, QRect(0, 200, 300, 40), grey));
        QVERIFY(AllOf(image, QRect(0, 0, 300, 200), PaletteQColor(PageIndex)));
        // A page as tall as the window gets no band below.
        Open({}, 300, 240);
        const QImage tall = Render({320, 240});
        QVERIFY(AllOf(tall, QRect(0, 0, 300, 240), PaletteQColor(PageIndex)));
    }

    void withoutAConfigurationOnlyTheControlColour() {
        TMSPageDocument empty;
        // The image is deliberately not filled: a new QImage holds undefined pixels, so PaintTo
        // has to write all of them even with no page loaded.
        QImage image(50, 40, QImage::Format_RGB32);
        QPainter p(&image);
        painter.PaintTo(p, empty, image.size(), QColor(Qt::cyan));
        p.end();
        QVERIFY(AllOf(image, image.rect(), QColor(Qt::cyan)));
    }

    void aChangedBackgroundIsDrawnAnew() {
        Open({});
        // Picture colours have red in the low byte, like the palette, so 0x0000FF is expected as
        // red at the top left and 0xFFFFFF as white at (1, 1).
        TMSPicture picture{2, 2, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}};
        doc.SetBackgroundImage(picture);
        QImage image = Render();
        QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(image.pixel(1, 1), qRgb(255, 255, 255));
        // The new picture has the same size as the old one, so a kept image that was checked by
        // its size alone would wrongly stay red.
        doc.SetBackgroundImage({2, 2, {0x00FF00, 0x00FF00, 0x00FF00, 0x00FF00}});
        image = Render();
        QCOMPARE(image.pixel(0, 0), qRgb(0, 255, 0));
        // Kept between paints of an unchanged background.
        const uchar* kept = painter.BackgroundImage(doc).constBits();
        Render();
        // constBits() does not detach, so equal pointers mean that the very same pixel buffer was
        // kept and not rebuilt.
        QCOMPARE(painter.BackgroundImage(doc).constBits(), kept);
        doc.Undo();
        // Undo brings back the first picture without going through SetBackgroundImage, and the
        // kept image has to follow that change as well.
        QCOMPARE(Render().pixel(0, 0), qRgb(255, 0, 0));
    }

    void everyKindOnTheBusyPage() {
        TRegConfig busy;
        testsupport::GiveBusySchemeDevice(busy.Info);
        TMSPageDocument page;
        // This page has its own document and configuration but is painted by the shared painter,
        // which must not carry over the background of the earlier document.
        page.LoadPage(busy, testsupport::BusySchemePage());
        for (const int i : testsupport::BusySchemeSelection()) page.SelectWidget(i);
        QImage image(800, 480, QImage::Format_RGB32);
        QPainter p(&image);
        painter.PaintTo(p, page, image.size(), Qt::cyan);
        p.end();
        // A button: black frame, white bevel, silver face.
        const TMSRect button = page.Widgets().Items(121).BoundsRect;
        // The offsets along the top edge keep the probes apart: 20 pixels in hits the frame row,
        // one row down the bevel, and (3, 3) the face inside both.
        QCOMPARE(image.pixel(button.Left + 20, button.Top), qRgb(0, 0, 0));
        QCOMPARE(image.pixel(button.Left + 5, button.Top + 1), qRgb(255, 255, 255));
        QCOMPARE(image.pixel(button.Left + 3, button.Top + 3), qRgb(192, 192, 192));
        // A bar framed in its background colour.
        const TMSRect bar = page.Widgets().Items(50).BoundsRect;
        // Bottom is one past the last row, hence the - 1. Byte 22 is the bar's background colour,
        // as in the gradient test, and it is read from the page so the check follows the sample
        // data.
        QCOMPARE(QColor(image.pixel(bar.Left + 20, bar.Bottom - 1)), PaletteQColor(page.Widgets().Items(50).Widget.Payload[22]));
    }
};

RS_WINDOW_TEST(MsPaintTest);

#include "MsPaintTest.moc"
