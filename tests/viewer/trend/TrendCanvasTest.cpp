/*
 * Checks that the screen canvas, which draws a run of segments in one call, gives exactly the
 * pixels of its segments drawn singly. The first test compares bare runs under different painter
 * setups and pens. The second paints a whole chart twice, straight to the canvas and through
 * OneAtATime, which wraps that same canvas so that only the handling of runs differs. The third
 * looks at the pixels of the axis line. CanvasPeriod supplies the chart data, and FirstDifference
 * compares with no tolerance.
 */
#include <QPainter>
#include <QtTest>
#include <memory>

#include "support/WindowTests.h"
#include "viewer/core/Trendpaint.h"
#include "viewer/trend/Qtcolor.h"
#include "viewer/trend/Trendview.h"

using namespace TrendView;

namespace {

// Hands every primitive to the screen canvas one at a time: the runs of
// segments go through the base class, a VSegment or HSegment each, as
// every canvas drew them before runs were drawn in one call.
class OneAtATime final : public TTrendCanvas {
public:
    explicit OneAtATime(TQtTrendCanvas& to) : To(to) {}
    int AxisTextWidth(const std::string& t) const override { return To.AxisTextWidth(t); }
    int CaptionTextWidth(const std::string& t) const override { return To.CaptionTextWidth(t); }
    int CaptionTextHeight(const std::string& t) const override { return To.CaptionTextHeight(t); }
    TRect ClipRect() const override { return To.ClipRect(); }
    void FillRect(const TRect& r, TColor c) override { To.FillRect(r, c); }
    void FrameRect(const TRect& r, TColor c) override { To.FrameRect(r, c); }
    void SetPen(TColor c, int width, bool dotted) override { To.SetPen(c, width, dotted); }
    void VSegment(int x, int y1, int y2) override { To.VSegment(x, y1, y2); }
    void HSegment(int y, int x1, int x2) override { To.HSegment(y, x1, x2); }
    void Line(int x1, int y1, int x2, int y2) override { To.Line(x1, y1, x2, y2); }
    void TextBox(const TRect& box, const std::string& text, unsigned flags, TrendFont font, TColor color,
                 TColor background) override {
        To.TextBox(box, text, flags, font, color, background);
    }
    void TextUp(int x, int y, const std::string& text, const TRect& clip, TrendFont font, TColor color) override {
        To.TextUp(x, y, text, clip, font, color);
    }

private:
    // Not owned: the wrapped canvas has to outlive this object.
    TQtTrendCanvas& To;
};

// "" when the pictures are the same pixel for pixel, else where they differ.
QString FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return QStringLiteral("sizes differ");
    int n = 0;
    // n++ runs only for a differing pixel, so n counts them all while first is set once, at the
    // leftmost difference of the topmost differing row.
    QString first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && n++ == 0)
                first = QString("(%1, %2): %3 against %4")
                            .arg(x)
                            .arg(y)
                            .arg(a.pixel(x, y), 8, 16)
                            .arg(b.pixel(x, y), 8, 16);
    return n ? QString("%1 pixels, the first at %2").arg(n).arg(first) : QString();
}

// Compares the whole 32-bit value, alpha included, so the colour must be opaque, as qRgb() and
// QColor::rgb() give it.
int CountOf(const QImage& img, QRgb color) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == color;
    return n;
}

// How a test sets up the painter before the canvas draws.
struct PainterSetup {
    const char* Name;
    bool Clip;
    QTransform Transform;
    bool Smooth;
};

// Each row after the first changes one thing, so the name in a failure tells which painter
// property broke the match. A scale of 1.5 puts edges between pixels: position 3 lands on 4.5.
const PainterSetup Setups[] = {
    {"plain", false, QTransform(), false},
    {"clipped", true, QTransform(), false},
    {"moved", false, QTransform::fromTranslate(3, 2), false},
    {"scaled", false, QTransform::fromScale(1.5, 1.5), false},
    {"smooth", false, QTransform(), true},
};

// Three analog channels and two discrete over 400 one-minute columns, with
// the packed words a column can hold: empty, break, both overloads, a flat
// mark, a mark one unit high, a wide one.
std::unique_ptr<RegArchive::TRegPeriod> CanvasPeriod() {
    auto p = std::make_unique<RegArchive::TRegPeriod>();
    // 00:00 to 06:40 is 400 minutes, one for each column pushed below.
    p->Start = RegArchive::ArchiveTime(TMbTimeStamp{0, 0, 0, 0, 5, 3, 2024});
    p->Stop = RegArchive::ArchiveTime(TMbTimeStamp{0, 0, 40, 6, 5, 3, 2024});
    // The low 16 bits hold a column's least value and the high 16 its greatest, as in mark below;
    // the shift binds tighter than the bitwise or.
    const std::uint32_t special[] = {0, 0xFFFFFFFFu, 0x0000FFFFu, 0xFFFF0000u, 30000 | 30000u << 16,
                                     30000 | 30001u << 16, 1 | 0xFFFEu << 16};
    for (int i = 0; i < 3; ++i) {
        auto item = std::make_shared<RegArchive::TRegAnChannelItem>();
        item->Axis.Low = 0;
        item->Axis.High = 100 * (i + 1);
        item->Axis.Prec = 1;
        item->Axis.Title = "A" + std::to_string(i + 1);
        item->Axis.UpdateTexts();
        item->Color = 0x000000C0 << (8 * i);
        for (int c = 0; c < 400; ++c) {
            // The lows of the three channels stay in separate bands, 5000 to 13999, 22000 to 30999
            // and 39000 to 47999. A top can be at most 47999 + 2800 = 50799, so no ordinary mark
            // turns into one of the words with 0xFFFF in it.
            const int lo = 5000 + 17000 * i + (c * 41 * (i + 1)) % 9000;
            // For i = 0 and c = 8, lo is 5000 + 328 = 5328 and the top 5328 + 700 * 3 = 7428.
            // Where c is a multiple of 5 the two halves are equal.
            const auto mark = static_cast<std::uint32_t>(lo | (lo + 700 * (c % 5)) << 16);
            // Columns 0 to 6 of each 23 take the special words in turn, so breaks and overloads
            // fall between ordinary marks all along the chart.
            item->Columns.push_back(c % 23 < 7 ? special[c % 23] : mark);
        }
        p->TrendAnalog.push_back(item);
    }
    // These point into the items just pushed, so the axes live as long as the period keeps its
    // channels.
    p->Axes = {&p->TrendAnalog[0]->Axis, &p->TrendAnalog[1]->Axis, &p->TrendAnalog[2]->Axis};
    for (int i = 0; i < 2; ++i) {
        auto item = std::make_shared<RegArchive::TRegDnChannelItem>();
        item->Title = "D" + std::to_string(i + 1);
        item->Color = i == 0 ? 0x00008080 : 0x00800080;
        for (int c = 0; c < 400; ++c) {
            // The last 20 of every 90 columns have no data; the value flips every 11 columns for
            // D1 and every 17 for D2.
            item->ColumnHasData.push_back(c % 90 < 70);
            item->ColumnValue.push_back((c / (11 + 6 * i)) % 2 == 0);
        }
        p->TrendDiscrete.push_back(item);
    }
    return p;
}

}  // namespace

class TrendCanvasTest : public QObject {
    Q_OBJECT
private:
    // Returns a fresh 120 by 90 white picture with draw's output on it. It is no slot, so Qt Test
    // doesn't run it as a test.
    template <class Draw>
    static QImage Picture(const PainterSetup& s, Draw&& draw) {
        QImage img(120, 90, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        if (s.Clip) p.setClipRect(QRect(10, 12, 70, 50));
        p.setTransform(s.Transform);
        p.setRenderHint(QPainter::Antialiasing, s.Smooth);
        TQtTrendCanvas canvas(p);
        draw(canvas);
        return img;
    }

private Q_SLOTS:
    // Runs of segments give the pixels of their segments drawn singly: every
    // length and direction, runs crossing the picture's and the clip's edges,
    // the pens the chart uses and painters the fast fill must leave alone.
    void runsOfSegmentsDrawTheirSegmentsPixels() {
        // 7 starts by 15 ends give 105 segments at positions 3 to 107. Some have no length, such
        // as 7 to 7, and some run backwards, such as 30 to 0. The picture is 90 high, so as
        // horizontal lines those from position 90 on lie below it.
        std::vector<TSegment> run;
        for (int from : {-4, 0, 7, 30, 44, 88, 95})
            for (int to : {-4, -1, 0, 1, 6, 7, 8, 9, 29, 31, 45, 87, 89, 94, 200})
                run.push_back({3 + static_cast<int>(run.size()), from, to});
        struct PenCase {
            int Width;
            bool Dotted;
        };
        for (const PainterSetup& s : Setups)
            for (PenCase pen : {PenCase{1, false}, PenCase{1, true}, PenCase{2, false}, PenCase{3, false}})
                for (bool vertical : {true, false}) {
                    // Draws the run in one call or segment by segment, with the same pen and
                    // painter. With together set the loop still walks the run but draws nothing.
                    auto draw = [&](bool together) {
                        return Picture(s, [&](TQtTrendCanvas& c) {
                            c.SetPen(0x00204060, pen.Width, pen.Dotted);
                            if (together && vertical) c.VSegments(run);
                            if (together && !vertical) c.HSegments(run);
                            for (const TSegment& g : run)
                                if (!together && vertical) c.VSegment(g.Pos, g.From, g.To);
                                else if (!together) c.HSegment(g.Pos, g.From, g.To);
                        });
                    };
                    const QImage singly = draw(false), together = draw(true);
                    // Two blank pictures would also be equal, so over 200 of the 10800 pixels must
                    // have been drawn on.
                    QVERIFY2(singly.width() * singly.height() - CountOf(singly, qRgb(255, 255, 255)) > 200, s.Name);
                    const QString diff = FirstDifference(together, singly);
                    QVERIFY2(diff.isEmpty(), qPrintable(QString("%1, width %2%3, %4: %5")
                                                            .arg(s.Name).arg(pen.Width)
                                                            .arg(pen.Dotted ? " dotted" : "")
                                                            .arg(vertical ? "vertical" : "horizontal", diff)));
                }
    }

    // The whole chart through the screen canvas is the chart drawn a
    // primitive at a time, in both layouts and modes, both time directions
    // and the wide pens.
    void chartIsTheSameAsWhenDrawnAPrimitiveAtATime() {
        const auto period = CanvasPeriod();
        const std::vector<TTrendLabel> labels = {{0, RegArchive::ArchiveTime(TMbTimeStamp{0, 0, 30, 1, 5, 3, 2024})},
                                                 {3, RegArchive::ArchiveTime(TMbTimeStamp{0, 0, 0, 3, 5, 3, 2024})}};
        for (int direction : {0, 1})
            for (int mode : {0, 1})
                for (int timeDirection : {0, 1})
                    for (int width : {1, 3}) {
                        TTrendStyle style;
                        style.TrendLineWidth = width;
                        TTrendGeometry g;
                        g.Direction = direction;
                        g.TrendMode = mode;
                        g.TimeDirection = timeDirection;
                        g.Scale = 4;
                        // g is shared by both calls, so each one computes the layout and sets the
                        // scroll position anew, in the same order.
                        auto paint = [&](bool singly) {
                            QImage img(460, 380, QImage::Format_RGB32);
                            img.fill(Qt::black);
                            QPainter p(&img);
                            TQtTrendCanvas canvas(p);
                            g.CalcLayout(img.width(), img.height(),
                                         RegArchive::ArchiveTimeDiffTenths(period->Stop, period->Start),
                                         LayoutChannels(*period), canvas);
                            g.UpdateScroll();
                            g.ScrollTo(30);
                            // Wraps the same canvas the direct path paints to; the layout above
                            // measured its text there too.
                            OneAtATime one(canvas);
                            if (singly)
                                TTrendPainter(g, period.get(), labels, style).PaintTo(one);
                            else
                                TTrendPainter(g, period.get(), labels, style).PaintTo(canvas);
                            return img;
                        };
                        const QImage together = paint(false), singly = paint(true);
                        // Only one picture needs counting, since the comparison below ties the
                        // other to it.
                        for (const auto& item : period->TrendAnalog)
                            QVERIFY(CountOf(singly, ToQColor(item->Color).rgb()) > 300);
                        const QString diff = FirstDifference(together, singly);
                        QVERIFY2(diff.isEmpty(), qPrintable(QString("direction %1, mode %2, time %3, width %4: %5")
                                                                .arg(direction).arg(mode).arg(timeDirection)
                                                                .arg(width).arg(diff)));
                    }
    }

    // The double line between the axes and the plot stays whole at every
    // grid line: another shared axis's copy of a grid line no longer dots
    // it with the grid's colour, with one axis or three alike.
    void axisLineStaysWholeBesideSharedAxes() {
        for (std::size_t axes : {1u, 3u}) {
            const auto period = CanvasPeriod();
            // Drops shared axes only; all three traces are still in the period.
            period->Axes.resize(axes);
            TTrendStyle style;
            TTrendGeometry g;
            QImage img(460, 380, QImage::Format_RGB32);
            img.fill(Qt::white);
            QPainter p(&img);
            TQtTrendCanvas canvas(p);
            g.CalcLayout(img.width(), img.height(), RegArchive::ArchiveTimeDiffTenths(period->Stop, period->Start),
                         LayoutChannels(*period), canvas);
            g.UpdateScroll();
            TTrendPainter(g, period.get(), {}, style).PaintTo(canvas);
            // Drawing has to be finished before the pixels are read; canvas draws through p and
            // isn't used after this.
            p.end();
            const QRgb axis = ToQColor(style.Colors.AxisColor).rgb(), grid = ToQColor(style.Colors.GridColor).rgb();
            int gridRows = 0;
            for (int y = g.PlotRect.Top + 1; y < g.PlotRect.Bottom - 1; ++y) {
                // Two columns inside the plot, clear of the double line, a grid line shows its own
                // colour. Counting those rows proves that the axis line was tested beside grid
                // lines.
                gridRows += img.pixel(g.PlotRect.Left + 2, y) == grid;
                for (int x : {g.PlotRect.Left - 1, g.PlotRect.Left})
                    QVERIFY2(img.pixel(x, y) == axis, qPrintable(QString("%1 axes: (%2, %3)").arg(axes).arg(x).arg(y)));
            }
            QVERIFY2(gridRows > 5, qPrintable(QString::number(gridRows)));
        }
    }
};

RS_WINDOW_TEST(TrendCanvasTest);
#include "TrendCanvasTest.moc"
