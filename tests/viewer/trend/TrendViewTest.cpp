/*
 * Drives a real TTrendView window through simulated keys, mouse and resizing and checks its
 * geometry, pixels and saved settings. Most tests start with Make, which builds a Period and shows
 * a 640 by 360 view on it, then read View->Geometry() by reference, so the values follow each
 * event. Pixels come from Render, with fixed colours and no cursor, or from a grab of the widget
 * as shown. The test owns the archive, and a change to it or to the labels is followed by Rebuild.
 * Golden pictures are compared with a small tolerance.
 */
#include <QPainter>
#include <QScrollBar>
#include <QtTest>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/IniFile.h"
#include "support/ScreenshotFolder.h"
#include "support/WindowTests.h"
#include "viewer/trend/Trendview.h"

using namespace TrendView;
using RegArchive::ArchiveTime;

namespace {

ArchiveTime Stamp(int h, int m) {
    return ArchiveTime(TMbTimeStamp{0, 0, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(h), 5, 3, 2024});
}

// One-minute columns (1000 unless told) with three analog and two discrete
// channels.
struct Period {
    RegArchive::TRegPeriod P;
    // Stop lies columns minutes after midnight, 16:40 for 1000, so a column is one minute. The
    // hour is a time of day, which keeps columns below 1440.
    explicit Period(int columns = 1000) {
        P.Start = Stamp(0, 0);
        P.Stop = Stamp(columns / 60, columns % 60);
        // The first is red, the second green, the third blue, with red in the lowest byte; tests
        // below search pictures for these very values.
        const TColor colors[] = {0x000000C0, 0x00008000, 0x00C00000};
        for (int i = 0; i < 3; ++i) {
            auto item = std::make_shared<RegArchive::TRegAnChannelItem>();
            item->Axis.Low = i == 2 ? -50 : 0;
            item->Axis.High = 100 * (i + 1);
            item->Axis.Prec = 1;
            item->Axis.Title = "АП" + std::to_string(i + 1) + ", °C";
            item->Axis.UpdateTexts();
            item->Color = colors[i];
            for (int c = 0; c < columns; ++c) {
                // Bands that never touch: at most 20000 to 29899, 35000 to 44899 and 50000 to
                // 59899 with the 900 added. A trace can thus be told by its height, and no half of
                // a word reaches 0xFFFF. For i = 1 and c = 10, lo is 35000 + 740 = 35740.
                const int lo = 20000 + 15000 * i + (c * 37 * (i + 1)) % 9000;
                item->Columns.push_back(static_cast<std::uint32_t>(lo | (lo + 900) << 16));
            }
            P.TrendAnalog.push_back(item);
        }
        P.Axes = {&P.TrendAnalog[0]->Axis, &P.TrendAnalog[1]->Axis, &P.TrendAnalog[2]->Axis};
        for (int i = 0; i < 2; ++i) {
            auto item = std::make_shared<RegArchive::TRegDnChannelItem>();
            item->Title = "ДВ" + std::to_string(i + 1);
            item->Color = i == 0 ? 0x00008080 : 0x00800080;
            for (int c = 0; c < columns; ++c) {
                // The last 50 of every 300 columns have no data; the state flips every 40 columns
                // in the first channel and every 60 in the second.
                item->ColumnHasData.push_back(c % 300 < 250);
                item->ColumnValue.push_back((c / (40 + 20 * i)) % 2 == 0);
            }
            P.TrendDiscrete.push_back(item);
        }
    }
};

QColor Rgb(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

// Pixels whose channels differ by more than antialiasing does.
int DifferentPixels(const QImage& a, const QImage& b) {
    // One more than all pixels, so Matches fails for any size.
    if (a.size() != b.size()) return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        // The cast reads 32 bits per pixel, so both images must be in a 32-bit format such as
        // RGB32, to which Render and goldenPictures convert theirs.
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            n += std::abs(qRed(pa[x]) - qRed(pb[x])) > 40 || std::abs(qGreen(pa[x]) - qGreen(pb[x])) > 40 ||
                 std::abs(qBlue(pa[x]) - qBlue(pb[x])) > 40;
    }
    return n;
}

// A picture matches its reference when at most one pixel in a thousand
// differs: glyph rasterisation may move a few, a misplaced trace, label or
// line moves far more.
bool Matches(const QImage& a, const QImage& b) { return DifferentPixels(a, b) * 1000 <= a.width() * a.height(); }

// The regions the widget repaints.
class PaintSpy final : public QObject {
public:
    // Grows by the region of each paint event and is never cleared, so a spy serves one
    // measurement.
    QRegion Painted;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(e)->region();
        // False passes the event on, so the widget still paints.
        return false;
    }
};

int CountInColumn(const QImage& img, int x, int top, int bottom, QColor want) {
    int n = 0;
    for (int y = top; y < bottom; ++y) n += img.pixelColor(x, y) == want;
    return n;
}

}  // namespace

class TrendViewTest : public QObject {
    Q_OBJECT
private:
    // View points at Data's period. Members die in reverse order, so with Data declared first the
    // view goes before the data it reads.
    std::unique_ptr<Period> Data;
    std::unique_ptr<TTrendView> View;
    void Make(int direction = 0) {
        Data = std::make_unique<Period>();
        View = std::make_unique<TTrendView>();
        View->resize(640, 360);
        View->Archive = &Data->P;
        // Types 0 and 3 at minutes 90 and 180, which are columns 90 and 180.
        View->Labels = {{0, Stamp(1, 30)}, {3, Stamp(3, 0)}};
        View->SetModes(direction, 0, 0);
        View->show();
        QVERIFY(QTest::qWaitForWindowExposed(View.get()));
        // Comes last, when archive, labels, modes and size are all in place.
        View->Rebuild();
    }
    QScrollBar* TimeBar() const {
        return View->Geometry().Direction == 0 ? View->horizontalScrollBar() : View->verticalScrollBar();
    }
    QWidget* Port() const { return View->viewport(); }
    // The chart as the widget paints it, without the cursor, in fixed colours.
    QImage Render() const {
        // Fixed colours make the picture independent of the desktop's palette. They stay in the
        // view's style after the call.
        View->Style.Colors = {0x00D0D0D0, 0x00FFFFFF, 0x00A0A0A0, 0x00000000, 0x00909090};
        QImage img(Port()->size(), QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        View->PaintTo(p);
        return img.convertToFormat(QImage::Format_RGB32);
    }

private Q_SLOTS:
    void keysScrollAlongTheTimeAxis() {
        for (int direction : {0, 1}) {
            Make(direction);
            const auto& g = View->Geometry();
            const int limit = g.ScrollLimit();
            // With nothing to scroll, End and Home would both stay at 0 and prove nothing.
            QVERIFY(limit > 0);
            QTest::keyClick(View.get(), Qt::Key_End);
            QCOMPARE(g.ScrollPos, limit);
            QCOMPARE(TimeBar()->value(), limit);
            QTest::keyClick(View.get(), Qt::Key_Home);
            QCOMPARE(g.ScrollPos, 0);
            QTest::keyClick(View.get(), Qt::Key_PageDown);
            // PageDown lands exactly on PageSize only when ScrollLimit is no smaller, so the view
            // must stay small beside the 1000 columns.
            QCOMPARE(g.ScrollPos, g.PageSize);
            QTest::keyClick(View.get(), Qt::Key_PageUp);
            QCOMPARE(g.ScrollPos, 0);
            // The arrow key across the time axis must leave the position alone; the one along it
            // moves one column.
            const int along = direction == 0 ? Qt::Key_Right : Qt::Key_Down;
            const int across = direction == 0 ? Qt::Key_Down : Qt::Key_Right;
            QTest::keyClick(View.get(), static_cast<Qt::Key>(across));
            QCOMPARE(g.ScrollPos, 0);
            QTest::keyClick(View.get(), static_cast<Qt::Key>(along));
            QCOMPARE(g.ScrollPos, 1);
        }
    }

    void cursorPlacementKeysAndResize() {
        Make();
        const auto& g = View->Geometry();
        QTest::keyClick(View.get(), Qt::Key_Left, Qt::ShiftModifier);  // hidden: neither moves nor scrolls
        QCOMPARE(g.CursorX, -1);
        QCOMPARE(g.ScrollPos, 0);
        std::vector<ArchiveTime> seen;
        // One call is expected when the cursor appears and one more for the key press.
        View->OnCursorChange = [&](TCustomTrendView&, ArchiveTime t) { seen.push_back(t); };
        View->SetShowCursor(true);
        QCOMPARE(g.CursorX, (g.CursorRect.Left + g.CursorRect.Right) / 2);
        QCOMPARE(g.CursorY, (g.CursorRect.Top + g.CursorRect.Bottom) / 2);
        QCOMPARE(seen.size(), size_t{1});
        const int x = g.CursorX;
        QTest::keyClick(View.get(), Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(g.CursorX, x + 1);
        QCOMPARE(g.ScrollPos, 0);
        QCOMPARE(seen.size(), size_t{2});
        // At scroll position 0 a pixel is a column, and a column is 60 s or 600 tenths: 100 pixels
        // right of the plot's edge means 60000 tenths, 100 minutes after the start.
        QCOMPARE(RegArchive::ArchiveTimeDiffTenths(seen.back(), Data->P.Start),
                 std::int64_t{g.CursorX - g.PlotRect.Left} * 600);
        View->resize(300, 200);
        // The new layout may come with a later event, so this waits. The cursor, placed for the
        // wider view, must then be back inside.
        QTRY_VERIFY(g.CursorRect.Right <= 300);
        QVERIFY(g.CursorX < g.CursorRect.Right);
        QVERIFY(g.CursorY < g.CursorRect.Bottom);
    }

    void cursorIsDrawnInXorOverTheChart() {
        Make();
        const auto& g = View->Geometry();
        const QImage plain = Port()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        View->SetShowCursor(true);
        const int x = g.CursorX, y = g.CursorY;
        // Each pixel of a line is the chart's or its inverse, dotted: about
        // every other one inverted; beside the lines the chart is untouched.
        auto check = [&](const QImage& shot, bool vertical, int at) {
            const int from = vertical ? g.CursorRect.Top : g.CursorRect.Left;
            const int to = vertical ? g.CursorRect.Bottom : g.CursorRect.Right;
            int inverted = 0;
            for (int k = from; k < to; ++k) {
                const QPoint pt = vertical ? QPoint(at, k) : QPoint(k, at);
                // The mask drops alpha. The inverse of 0x204060 is 0xDFBF9F; where the two lines
                // cross, a pixel inverted twice equals the chart again and passes as well.
                const QRgb a = shot.pixel(pt) & 0xFFFFFF, b = plain.pixel(pt) & 0xFFFFFF;
                QVERIFY2(a == b || a == (b ^ 0xFFFFFF), qPrintable(QString("%1,%2").arg(pt.x()).arg(pt.y())));
                inverted += a != b;
            }
            // In whole numbers, 40 to 60 per cent: a line of 500 pixels needs 200 to 300 inverted.
            QVERIFY2(inverted * 10 >= (to - from) * 4 && inverted * 10 <= (to - from) * 6,
                     qPrintable(QString::number(inverted)));
        };
        auto untouchedBeside = [&](const QImage& shot, int col, int row) {
            // The row of the horizontal line is left out, as it crosses this column.
            for (int k = g.CursorRect.Top; k < g.CursorRect.Bottom; ++k)
                if (k != row) QCOMPARE(shot.pixel(col, k), plain.pixel(col, k));
        };
        QImage shot = Port()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        check(shot, true, x);
        check(shot, false, y);
        untouchedBeside(shot, x + 1, y);
        untouchedBeside(shot, x - 1, y);
        // A move repaints the old and the new strips only, the old one from
        // the cached chart.
        PaintSpy spy;
        // Pending paints are delivered first, so that the spy sees only those the key causes.
        QCoreApplication::processEvents();
        Port()->installEventFilter(&spy);
        QTest::keyClick(View.get(), Qt::Key_Right, Qt::ShiftModifier);
        QTRY_VERIFY(!spy.Painted.isEmpty());
        Port()->removeEventFilter(&spy);
        const TRect& r = g.CursorRect;
        // Two columns wide, for the line at x and then at x + 1, plus the one row of the
        // horizontal line.
        const QRegion strips = QRegion(x, r.Top, 2, r.Height()) + QRegion(r.Left, y, r.Width(), 1);
        QVERIFY(spy.Painted.subtracted(strips).isEmpty());
        QVERIFY(spy.Painted.contains(QRect(x, r.Top, 2, r.Height())));
        shot = Port()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        check(shot, true, x + 1);
        untouchedBeside(shot, x, y);
        View->SetShowCursor(false);
        QCOMPARE(Port()->grab().toImage().convertToFormat(QImage::Format_RGB32), plain);
    }

    void draggingOneLineOrBoth() {
        Make();
        const auto& g = View->Geometry();
        View->SetShowCursor(true);
        const int x0 = g.CursorX, y0 = g.CursorY;
        // Grab the vertical line away from the horizontal one and drag it.
        QTest::mousePress(Port(), Qt::LeftButton, {}, QPoint(x0 + 2, g.CursorRect.Top + 5));
        // Pressing 2 pixels off the line still grabs it, and the line then goes to the pointer
        // itself: x0 + 40, not x0 + 38. The 25 rows moved downwards leave the horizontal line
        // alone.
        QTest::mouseMove(Port(), QPoint(x0 + 40, g.CursorRect.Top + 30));
        QTest::mouseRelease(Port(), Qt::LeftButton, {}, QPoint(x0 + 40, g.CursorRect.Top + 30));
        QCOMPARE(g.CursorX, x0 + 40);
        QCOMPARE(g.CursorY, y0);
        // A click away from both lines moves both.
        QTest::mouseClick(Port(), Qt::LeftButton, {}, QPoint(g.CursorRect.Left + 10, g.CursorRect.Top + 10));
        QCOMPARE(g.CursorX, g.CursorRect.Left + 10);
        QCOMPARE(g.CursorY, g.CursorRect.Top + 10);
    }

    void rightButtonPanning() {
        Make();
        const auto& g = View->Geometry();
        const int y = g.PlotRect.Top + 20;
        QTest::mousePress(Port(), Qt::RightButton, {}, QPoint(g.PlotRect.Right - 5, y));
        // The product is taken before the remainder, so the offsets are 150, 300, 50 and 200: the
        // pointer swings back and forth.
        for (int i = 0; i < 4; ++i) QTest::mouseMove(Port(), QPoint(g.PlotRect.Right - 5 - 150 * (i + 1) % 400, y));
        // Ending at the plot's left edge leaves a net pull to the left, which scrolls to later
        // columns.
        QTest::mouseMove(Port(), QPoint(g.PlotRect.Left, y));
        QTest::mouseRelease(Port(), Qt::RightButton, {}, QPoint(g.PlotRect.Left, y));
        QVERIFY(g.ScrollPos > 0);
        // Keep panning until the limit.
        for (int i = 0; i < 5 && g.ScrollPos < g.ScrollLimit(); ++i) {
            // Each round is a separate drag over nearly the whole plot; five are the most allowed
            // to reach the end.
            QTest::mousePress(Port(), Qt::RightButton, {}, QPoint(g.PlotRect.Right - 2, y));
            QTest::mouseMove(Port(), QPoint(g.PlotRect.Left, y));
            QTest::mouseRelease(Port(), Qt::RightButton, {}, QPoint(g.PlotRect.Left, y));
        }
        QCOMPARE(g.ScrollPos, g.ScrollMax - g.PageSize + 1);
        // The newest column stays in view after a rebuild.
        View->Rebuild();
        QCOMPARE(g.ScrollPos, g.ColumnCount - g.PageSize);
    }

    void noDataShowsOnlyColor() {
        Make();
        View->Archive = nullptr;
        View->Rebuild();
        View->SetShowCursor(true);
        const int x = View->Geometry().CursorX, y = View->Geometry().CursorY;
        QTest::mouseClick(Port(), Qt::LeftButton, {}, QPoint(x - 50, y - 30));
        QCOMPARE(View->Geometry().CursorX, x);
        QCOMPARE(View->Geometry().CursorY, y);
        QCOMPARE(View->horizontalScrollBar()->maximum(), 0);
        // Hiding may take an event or two, hence the wait; the second bar is checked once it is
        // over.
        QTRY_VERIFY(!View->horizontalScrollBar()->isVisible());
        QVERIFY(!View->verticalScrollBar()->isVisible());
        const QImage shot = Port()->grab().toImage();
        const TColor c = View->Style.Colors.Color;
        QCOMPARE(shot.pixelColor(10, 10), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }

    void settingsRoundTrip() {
        Make();
        View->SetModes(1, 1, 1);
        View->Style.Colors.GridColor = clNone;
        View->Style.TrendLineWidth = 2;
        View->SetShowTags(false);
        rtl::TIniDocument ini;
        View->SaveSettings(ini, "TrendView");
        TTrendView other;
        other.LoadSettings(ini, "TrendView");
        QCOMPARE(other.Geometry().Direction, 1);
        QCOMPARE(other.Geometry().TimeDirection, 1);
        QCOMPARE(other.Geometry().TrendMode, 1);
        // clNone has to come back as itself, not as a palette colour.
        QCOMPARE(other.Style.Colors.GridColor, clNone);
        QCOMPARE(other.Style.TrendLineWidth, 2);
        QCOMPARE(other.Style.ShowTags, false);
        // Stored modes out of range are clamped.
        ini.WriteInteger("TrendView", "Direction", 7);
        other.LoadSettings(ini, "TrendView");
        QCOMPARE(other.Geometry().Direction, 1);
    }

    void goldenPictures() {
        const QString dir = QString::fromLocal8Bit(qgetenv("RS_SOURCE_DIR")) + "/tests/viewer/trend/golden/";
        for (int direction : {0, 1})
            for (int mode : {0, 1}) {
                Make(direction);
                View->SetTrendMode(mode);
                const QImage shot = Render();
                const QString name = QString("trend-%1-%2.png").arg(direction ? "vertical" : "horizontal",
                                                                   mode ? "individual" : "combined");
                if (qEnvironmentVariableIsSet("RS_WRITE_GOLDEN")) QVERIFY(shot.save(dir + name));
                const QImage golden = QImage(dir + name).convertToFormat(QImage::Format_RGB32);
                QVERIFY2(!golden.isNull(), qPrintable(dir + name));
                if (!Matches(shot, golden)) {
                    shot.save(QString::fromLocal8Bit(qgetenv("RS_BINARY_DIR")) + "/" + name);
                    QFAIL(qPrintable(QString("%1: %2 pixels differ").arg(name).arg(DifferentPixels(shot, golden))));
                }
                // The tolerance still sees a fault of one column, one colour
                // or one missing label mark.
                QTest::keyClick(View.get(), direction == 0 ? Qt::Key_Right : Qt::Key_Down);
                QVERIFY(!Matches(Render(), golden));
                // Scrolling back must bring the match back, which shows that only the one column
                // made the difference.
                QTest::keyClick(View.get(), direction == 0 ? Qt::Key_Left : Qt::Key_Up);
                QVERIFY(Matches(Render(), golden));
                auto& item = *Data->P.TrendAnalog[1];
                item.Color = 0x00800000;
                View->Rebuild();
                QVERIFY(!Matches(Render(), golden));
                // Restored first, so that the label alone accounts for the next mismatch. The
                // removed one is the last, of type 3 at column 180, which must lie within the
                // first page to be missed.
                item.Color = 0x00008000;
                View->Labels.pop_back();
                View->Rebuild();
                QVERIFY(!Matches(Render(), golden));
            }
    }

    void storedColoursAndLabelMarks() {
        Make();
        View->SetShowTags(true);
        const QImage img = Render();
        const TRect& plot = View->Geometry().PlotRect;
        // 0x00BBGGRR: the background 0x00FFFFFF is white, the first trace 0x000000C0 red.
        QCOMPARE(img.pixelColor(plot.Left + 3, plot.Top + 3), QColor(Qt::white));
        // Its words lie in the lower half of the plot, those of the third
        // (0x00C00000, blue) in the upper half: swapped channels would show.
        const int middle = (plot.Top + plot.Bottom) / 2;
        const QColor red(0xC0, 0, 0), blue(0, 0, 0xC0);
        // In column 5 the first trace has codes 20185 to 21085 and the third 50555 to 51455, below
        // and above half of the 16-bit range.
        QVERIFY(CountInColumn(img, plot.Left + 5, middle, plot.Bottom, red) > 0);
        QCOMPARE(CountInColumn(img, plot.Left + 5, plot.Top, middle, red), 0);
        QVERIFY(CountInColumn(img, plot.Left + 5, plot.Top, middle, blue) > 0);
        QCOMPARE(CountInColumn(img, plot.Left + 5, middle, plot.Bottom, blue), 0);
        // Label marks 90 and 180 columns in, in the colours of their types.
        const TRect& dn = View->Geometry().DiscreteRect;
        // Minutes 90 and 180 as set in Make, at scroll position 0. The columns on either side must
        // be free of the colour, so a mark is one pixel wide and in its exact place. The red of
        // 0xFF also differs from the first trace's 0xC0.
        for (auto [column, color] : {std::pair{90, QColor(0, 0xFF, 0)}, std::pair{180, QColor(0xFF, 0, 0)}}) {
            QVERIFY(CountInColumn(img, plot.Left + column, plot.Top, dn.Bottom, color) > 0);
            QCOMPARE(CountInColumn(img, plot.Left + column + 1, plot.Top, dn.Bottom, color), 0);
            QCOMPARE(CountInColumn(img, plot.Left + column - 1, plot.Top, dn.Bottom, color), 0);
        }
        View->SetShowTags(false);
        QCOMPARE(CountInColumn(Render(), plot.Left + 90, plot.Top, dn.Bottom, QColor(0, 0xFF, 0)), 0);
        // Beyond the last column the plot takes InactiveAreaColor.
        Data = std::make_unique<Period>(100);
        // The earlier period has just been destroyed, so the view must get the new one and be
        // rebuilt before it paints.
        View->Archive = &Data->P;
        View->Rebuild();
        const QImage few = Render();
        const TRect& p = View->Geometry().PlotRect;
        QCOMPARE(few.pixelColor(p.Left + 100 + 5, p.Top + 3), Rgb(0x00A0A0A0));
        QCOMPARE(few.pixelColor(p.Left + 100 - 5, p.Top + 3), QColor(Qt::white));
    }

    void paletteGivesTheDefaultColours() {
        TTrendView v;
        QPalette pal = v.palette();
        pal.setColor(QPalette::Base, QColor(0x10, 0x20, 0x30));
        pal.setColor(QPalette::Text, QColor(0x01, 0x02, 0x03));
        pal.setColor(QPalette::Dark, QColor(0x40, 0x50, 0x60));
        v.setPalette(pal);
        const TTrendColors d = v.DefaultColors();
        // Red 0x10 ends up in the low byte and blue 0x30 in the third: 0x00302010.
        QCOMPARE(d.BackgroundColor, 0x00302010);
        QCOMPARE(d.AxisColor, 0x00030201);
        QCOMPARE(d.Color, 0x00605040);
        // Colours missing from the settings take the palette's.
        rtl::TIniDocument ini;
        // The only colour stored, so the others must come from the palette, while clNone counts as
        // a stored value and is kept.
        ini.WriteInteger("TrendView", "GridColor", clNone);
        v.LoadSettings(ini, "TrendView");
        QCOMPARE(v.Style.Colors.BackgroundColor, 0x00302010);
        QCOMPARE(v.Style.Colors.AxisColor, 0x00030201);
        QCOMPARE(v.Style.Colors.GridColor, clNone);
    }

    void pointerFollowsTheCursorLines() {
        Make();
        const auto& g = View->Geometry();
        View->SetShowCursor(true);
        const int x = g.CursorX, y = g.CursorY;
        // A line is caught up to 3 pixels away and no longer at 4. Near both lines the pointer
        // shows both moves, near one its own direction, elsewhere the arrow.
        const struct {
            QPoint At;
            Qt::CursorShape Shape;
        } cases[] = {
            {{x, y}, Qt::SizeAllCursor},         {{x + 3, y - 3}, Qt::SizeAllCursor},
            {{x + 2, y + 40}, Qt::SplitHCursor}, {{x - 60, y - 3}, Qt::SplitVCursor},
            {{x + 4, y + 40}, Qt::ArrowCursor},  {{x + 60, y + 4}, Qt::ArrowCursor},
        };
        for (const auto& c : cases) {
            QTest::mouseMove(Port(), c.At);
            QCOMPARE(Port()->cursor().shape(), c.Shape);
        }
        // Panning shows the hand until the button is let go.
        QTest::mousePress(Port(), Qt::RightButton, {}, QPoint(x + 60, y + 40));
        QCOMPARE(Port()->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseMove(Port(), QPoint(x, y));
        QCOMPARE(Port()->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseRelease(Port(), Qt::RightButton, {}, QPoint(x, y));
        // The pointer still lies on the crossing, but the release gives the arrow; the next move
        // brings the lines' shape.
        QCOMPARE(Port()->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(Port(), QPoint(x + 1, y + 1));
        QCOMPARE(Port()->cursor().shape(), Qt::SizeAllCursor);
        // A hidden cursor changes no pointer.
        View->SetShowCursor(false);
        // Takes effect at once, with no mouse move.
        QCOMPARE(Port()->cursor().shape(), Qt::ArrowCursor);
        QTest::mouseMove(Port(), QPoint(g.CursorX, g.CursorY));
        QCOMPARE(Port()->cursor().shape(), Qt::ArrowCursor);
    }

    // A step channel's flat stretches are columns whose least and greatest
    // values meet: at every width they keep a line of that width, in either
    // direction, beside the risers.
    void aStepChannelStaysWholeAtEveryLineWidth() {
        for (int direction : {0, 1})
            for (int width = 1; width <= 5; ++width) {
                Make(direction);
                auto& step = *Data->P.TrendAnalog[0];
                // A flat column's codes meet (the first stretches) or lie a
                // pixel or two apart, as the recorder's noise falls; the
                // column of each step spans the rise.
                for (std::size_t c = 0; c < step.Columns.size(); ++c) {
                    // Levels alternate every 100 columns between 20000 and 50000. From column 200
                    // on the level shifts by 0, 50 or 100 and the column spans 300: column 250
                    // gets 20050 to 20350.
                    const std::uint32_t v = ((c / 100) % 2 ? 50000 : 20000) + (c < 200 ? 0 : (c % 3) * 50);
                    const std::uint32_t noise = c < 200 ? 0 : 300;
                    // Columns 100, 200 and so on reach from one level to the other, which joins
                    // the flat stretches.
                    step.Columns[c] = c % 100 == 0 && c > 0 ? 20000 | 50000 << 16 : v | (v + noise) << 16;
                }
                // Empty words and no discrete channels leave the step as the one trace, so no
                // other covers its pixels.
                for (std::size_t k = 1; k < Data->P.TrendAnalog.size(); ++k)
                    std::fill(Data->P.TrendAnalog[k]->Columns.begin(), Data->P.TrendAnalog[k]->Columns.end(), 0u);
                Data->P.TrendDiscrete.clear();
                View->Style.TrendLineWidth = width;
                View->Rebuild();
                const QImage shot = Port()->grab().toImage();
                if (width == 3) shot.save(testsupport::ScreenshotFolder() + QString("/trendview-step-width-3-%1.png").arg(direction));
                const TRect& plot = View->Geometry().PlotRect;
                const bool across = direction == 0;
                // from and to follow the time axis, lo and hi the values, so one loop measures
                // both directions.
                const int from = across ? plot.Left : plot.Top, to = across ? plot.Right : plot.Bottom;
                const int lo = across ? plot.Top : plot.Left, hi = across ? plot.Bottom : plot.Right;
                // Along the time axis: how many of the step's pixels each line across it holds.
                std::vector<int> thickness;
                for (int t = from; t < to; ++t) {
                    int n = 0;
                    for (int a = lo; a < hi; ++a)
                        n += (across ? shot.pixelColor(t, a) : shot.pixelColor(a, t)) == Rgb(step.Color);
                    // Lines before the trace's first pixel are skipped and empty ones after its
                    // last are removed below, while a gap in the middle stays as 0 and fails the
                    // checks.
                    if (n > 0 || !thickness.empty()) thickness.push_back(n);
                }
                while (!thickness.empty() && thickness.back() == 0) thickness.pop_back();
                const QString where = QString("direction %1, width %2").arg(direction).arg(width);
                // Over 200 lines take in the rise at column 100 and the second stretch, and make
                // the vector long enough for the ranges read below.
                QVERIFY2(thickness.size() > 200, qPrintable(where));
                const auto drawn = std::count_if(thickness.begin(), thickness.end(), [](int n) { return n > 0; });
                QVERIFY2(drawn == static_cast<std::ptrdiff_t>(thickness.size()),
                         qPrintable(where + QString(": %1 of %2 lines").arg(drawn).arg(thickness.size())));
                // The noise thickens a line; an exact flat stretch is the pen's width.
                const int thinnest = *std::min_element(thickness.begin(), thickness.end());
                QVERIFY2(thinnest >= width, qPrintable(where + QString(": thinnest %1").arg(thinnest)));
                const auto flat = std::count(thickness.begin() + 10, thickness.begin() + 90, width);
                QVERIFY2(flat == 80, qPrintable(where + QString(": %1 of 80 flat lines").arg(flat)));
            }
    }

    void screenshots() {
        const char* names[2][2] = {{"trendview.png", "trendview-individual.png"},
                                   {"trendview-vertical.png", "trendview-vertical-individual.png"}};
        for (int direction : {0, 1})
            for (int mode : {0, 1}) {
                Make(direction);
                View->SetTrendMode(mode);
                View->SetShowCursor(true);
                const QImage shot = View->grab().toImage();
                // Every trace and the label mark reach the picture, inside the plot.
                const TRect& plot = View->Geometry().PlotRect;
                // The three traces and the green of label type 0. The cursor inverts some pixels,
                // so one pixel of each colour is enough.
                for (QColor want : {QColor(0xC0, 0, 0), QColor(0, 0x80, 0), QColor(0, 0, 0xC0), QColor(Qt::green)}) {
                    int found = 0;
                    for (int y = plot.Top; y < plot.Bottom; ++y)
                        for (int x = plot.Left; x < plot.Right; ++x) found += shot.pixelColor(x, y) == want;
                    QVERIFY2(found > 0, qPrintable(want.name()));
                }
                const QString dir = QString::fromLocal8Bit(qgetenv("RS_SOURCE_DIR")) + "/docs/screenshots/";
                // Written only on request, and after the checks, so a picture lacking a trace is
                // not saved.
                if (qEnvironmentVariableIsSet("RS_WRITE_SCREENSHOTS")) shot.save(dir + names[direction][mode]);
            }
    }
};

RS_WINDOW_TEST(TrendViewTest);
#include "TrendViewTest.moc"
