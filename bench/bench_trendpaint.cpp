// One paint of the trend chart with a 1,600-px plot, eight analog and eight
// discrete channels into an image, against a bare painter that draws the
// same picture straight on QPainter: the same areas, axis columns, titles,
// value and time grids with their ticks and labels, marks, traces and
// discrete rows, each batch of lines of one pen in one call, its own texts
// made by Qt. Before its rounds both sides paint a white image and must
// give the same pixels, or the run stops with the first one that differs.
// The price of the chart's canvas, layout rules and text routing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Sides.h"
#include "viewer/trend/Qtcolor.h"
#include "viewer/trend/Trendview.h"

namespace {

using namespace TrendView;
using RegArchive::ArchiveTime;

constexpr int kChannels = 8;
constexpr int kPlot = 1600;
constexpr int kHeight = 700;
// Twice the plot's width, so the data run past the visible page: 3,200 columns against 1,600
// drawn.
constexpr int kColumns = 2 * kPlot;

// Geometry and Width mean nothing until Lay has run; it needs text metrics and so cannot be part
// of the constructor.
struct TFixture {
    RegArchive::TRegPeriod Period;
    TTrendGeometry Geometry;
    std::vector<TTrendLabel> Labels;
    TTrendStyle Style;
    int Width = 0;

    TFixture() {
        Period.Start = ArchiveTime(TMbTimeStamp{0, 0, 0, 0, 5, 3, 2024});
        // A column is one minute: 3,200 of them are 2 days, 5 hours and 20 minutes, so the stop
        // falls on 7 March at 05:20. The labels below count on the same 600 tenths a column.
        Period.Stop = ArchiveTime(TMbTimeStamp{0, 0, kColumns % 60, kColumns / 60 % 24, 5 + kColumns / 1440, 3, 2024});
        for (int i = 0; i < kChannels; ++i) {
            auto an = std::make_shared<RegArchive::TRegAnChannelItem>();
            an->Axis.Low = 0;
            an->Axis.High = 100 * (i + 1);
            an->Axis.Prec = 1;
            an->Axis.Title = "A" + std::to_string(i + 1);
            an->Axis.UpdateTexts();
            an->Color = 0x00200000 * (i + 1) | 0x40;
            for (int c = 0; c < kColumns; ++c) {
                // The low edge stays within 1000..60999 and the high edge is 2,000 codes above it,
                // so both fit 16 bits. The low edge goes into the lower half of the word and the
                // high edge into the upper, as Traces unpacks them. Channel 0, column 100: 6300
                // and 8300.
                const int lo = 1000 + (c * 53 * (i + 1)) % 60000;
                an->Columns.push_back(static_cast<std::uint32_t>(lo | (lo + 2000) << 16));
            }
            Period.TrendAnalog.push_back(an);
            auto dn = std::make_shared<RegArchive::TRegDnChannelItem>();
            dn->Title = "D" + std::to_string(i + 1);
            dn->Color = 0x00008000 + 0x10 * i;
            for (int c = 0; c < kColumns; ++c) {
                dn->ColumnHasData.push_back(true);
                // Each row starts on and flips at its own pace: the first every 30 columns, the
                // last every 79.
                dn->ColumnValue.push_back((c / (30 + 7 * i)) % 2 == 0);
            }
            Period.TrendDiscrete.push_back(dn);
        }
        // The axes are pointers into the channel items, which TrendAnalog keeps alive.
        for (const auto& an : Period.TrendAnalog) Period.Axes.push_back(&an->Axis);
        // 97 leaves 1 when divided by 4, so successive marks run through types 0, 1, 2, 3 in turn.
        for (int m = 0; m < kColumns; m += 97)
            Labels.push_back({m % 4, AddTenths64(Period.Start, std::int64_t{600} * m)});
    }

    // The client width that gives the plot kPlot pixels.
    void Lay(const TTextMetrics& metrics) {
        const auto span = RegArchive::ArchiveTimeDiffTenths(Period.Stop, Period.Start);
        // A first guess at the margins; the second layout corrects it by the error of the first. A
        // plot that came out 1,720 wide takes 120 off the width. This holds as long as the margins
        // do not change with the width, which the benchmark checks afterwards.
        Width = kPlot + 400;
        Geometry.CalcLayout(Width, kHeight, span, LayoutChannels(Period), metrics);
        Width += kPlot - Geometry.PlotRect.Width();
        Geometry.CalcLayout(Width, kHeight, span, LayoutChannels(Period), metrics);
        Geometry.UpdateScroll();
    }
};

// The chart drawn by hand from the layout's rectangles, for this fixture's
// modes: shared axes, time left to right, no cursor.
class TBarePainter {
public:
    // Only references are kept, so the fixture must outlive the painter and be laid out before
    // Paint.
    explicit TBarePainter(const TFixture& f) : F(f), G(f.Geometry) {
        Font.setStyleHint(QFont::SansSerif);
    }

    void Paint(QImage& image) {
        QPainter p(&image);
        p.setFont(Font);
        p.fillRect(image.rect(), Qt::white);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1));
        const TRect& c = G.CursorRect;
        // QPainter's outline with a 1-px pen covers one pixel more than the given width and
        // height, hence the less one.
        p.drawRect(c.Left, c.Top, c.Width() - 1, c.Height() - 1);
        // AxisColumns draws with this pen and sets none itself. The steps below also run in
        // painting order: grids first, then marks, then traces over them.
        p.setPen(Pen(Qt::black, false));
        AxisColumns(p);
        TimeAxis(p);
        ValueTicks(p);
        Marks(p);
        Traces(p);
    }

private:
    const TFixture& F;
    const TTrendGeometry& G;
    QFont Font{QStringLiteral("Arial"), 8};
    // Scratch shared by the steps; each clears what it fills, or the lines of the step before
    // would be drawn again in its pen.
    QVector<QLine> Lines, Grid;
    QVector<QPoint> Points;

    static QPen Pen(const QColor& c, bool dotted) {
        QPen pen(c, 1);
        // With Qt's default square cap each one-pixel dash would reach into the gaps and the
        // dotted line would close up.
        pen.setCapStyle(Qt::FlatCap);
        if (dotted) pen.setDashPattern({1.0, 1.0});
        return pen;
    }
    // A line without its end pixel, as the chart's segments are.
    void Add(QVector<QLine>& to, int x1, int y1, int x2, int y2) {
        // QPainter draws both ends of a line, so the end moves one pixel back towards the start in
        // whichever direction it runs: 10 to 20 becomes 10 to 19, and 20 to 10 becomes 20 to 11.
        to.append(QLine(x1, y1, x2 - (x2 > x1) + (x2 < x1), y2 - (y2 > y1) + (y2 < y1)));
    }

    void AxisColumns(QPainter& p) {
        const TRect& ax = G.AxesRect;
        const TRect& dn = G.DnNamesRect;
        const int h = QFontMetrics(Font).height();
        Lines.clear();
        int x = ax.Right;
        for (std::size_t i = 0; i < F.Period.Axes.size(); ++i) {
            Add(Lines, x - 1, ax.Top, x - 1, ax.Bottom);
            Add(Lines, x, ax.Top, x, ax.Bottom);
            x -= G.ColumnWidths[i];
            p.save();
            // Set before the rotation, while coordinates are still the image's, so a long title is
            // cut at its own column.
            p.setClipRect(QRect(x - 1, ax.Top, G.ColumnWidths[i], ax.Height() - 1), Qt::IntersectClip);
            // The origin goes to the foot of the column and the turn makes text run upwards from
            // there. The 10,000 is only room for the text; restore drops both turn and clip before
            // the next axis.
            p.translate(x - 1, ax.Bottom - 1);
            p.rotate(-90);
            p.drawText(QRect(0, 0, 10000, h), Qt::AlignLeft | Qt::AlignTop,
                       QString::fromStdString(F.Period.Axes[i]->Title));
            p.restore();
        }
        Add(Lines, ax.Right, dn.Top, ax.Right, dn.Bottom - 1);
        Add(Lines, ax.Right - 1, dn.Top, ax.Right - 1, dn.Bottom - 1);
        const TRect& ta = G.TimeAxisRect;
        Add(Lines, ta.Left - 1, ta.Top, ta.Right - 1, ta.Top);
        Add(Lines, G.PlotRect.Left, G.PlotRect.Bottom, G.PlotRect.Right - 1, G.PlotRect.Bottom);
        p.drawLines(Lines);
        // Traces adds the same 3 pixels to its rows.
        int top = dn.Top + 3;
        for (const auto& item : F.Period.TrendDiscrete) {
            p.drawText(QRect(dn.Left, top, dn.Width() - 3, G.RowHeight), Qt::AlignRight | Qt::AlignVCenter,
                       QString::fromStdString(item->Title));
            top += G.RowHeight;
        }
    }

    // A label every hour of columns, a dotted line across the plot at each
    // but the first.
    void TimeAxis(QPainter& p) {
        const TRect& plot = G.PlotRect;
        const TRect& ta = G.TimeAxisRect;
        const int n = plot.Width() / 60 + 1;
        // Repeats the fixture's start by hand and must change with it. UTC keeps daylight saving
        // out of the labels.
        const QDateTime start(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC);
        // Step is in tenths of a second: at 600 a column is 60 s and label j = 2 reads 02:00:00.
        const int secondsPerColumn = G.Step() / 10;
        Lines.clear();
        Grid.clear();
        for (int j = 0; j < n; ++j) {
            const int x = plot.Left + 60 * j;
            if (j > 0) Add(Grid, x, plot.Top, x, G.DiscreteRect.Bottom - 1);
            Add(Lines, x, ta.Top, x, ta.Top + 3);
        }
        p.setPen(Pen(QColor(128, 128, 128), true));
        p.drawLines(Grid);
        p.setPen(Pen(Qt::black, false));
        p.drawLines(Lines);
        for (int j = 0; j < n; ++j) {
            const int x = plot.Left + 60 * j;
            const QString text = start.addSecs(std::int64_t{60} * j * secondsPerColumn)
                                     .toString(QStringLiteral("hh:mm:ss\ndd.MM.yy"));
            // As wide as the distance between ticks, so neighbouring labels meet but do not share
            // pixels.
            p.drawText(QRect(x - 30, ta.Top + 3, 60, ta.Bottom - ta.Top - 3), Qt::AlignCenter, text);
        }
    }

    // Each axis's divisions a row and a half apart, the labels in its column.
    void ValueTicks(QPainter& p) {
        const TRect& plot = G.PlotRect;
        const double e = plot.Height();
        // At least one division, since d is a divisor below. A height of 500 with rows of 14 gives
        // 500 / 19.6, so 25 divisions 20 pixels apart.
        const int d = std::max(1, static_cast<int>(e / (G.RowHeight * 1.4)));
        Lines.clear();
        Grid.clear();
        // The grid leaves out both ends, which are the plot's own edges; the ticks below include
        // them.
        for (int k = 1; k < d; ++k) {
            const int y = static_cast<int>(plot.Bottom - k * e / d);
            Add(Grid, plot.Left, y, plot.Right - 1, y);
        }
        int right = G.AxesRect.Right - 2;
        for (std::size_t i = 0; i < F.Period.Axes.size(); ++i) {
            for (int k = 0; k <= d; ++k) {
                const int y = static_cast<int>(plot.Bottom - k * e / d);
                // Four pixels, Right - 2 to Right + 1 for the first axis: its double line and one
                // pixel on either side.
                Add(Lines, right, y, right + 4, y);
            }
            right -= G.ColumnWidths[i];
        }
        p.setPen(Pen(QColor(128, 128, 128), true));
        p.drawLines(Grid);
        p.setPen(Pen(Qt::black, false));
        p.drawLines(Lines);
        // Left is moved before a column's labels and right after them, which keeps the text 2
        // pixels clear of the lines at both sides.
        int left = G.AxesRect.Right + 2;
        right = G.AxesRect.Right - 2;
        for (std::size_t i = 0; i < F.Period.Axes.size(); ++i) {
            left -= G.ColumnWidths[i];
            const RegArchive::TAnAxis& a = *F.Period.Axes[i];
            for (int k = 0; k <= d; ++k) {
                // Not truncated yet, unlike the tick's y: with rows of 15, 100.6 gives a top of
                // 92, but 100 would give 91 and shift the text by a pixel.
                const double y = plot.Bottom - k * e / d;
                const int top = static_cast<int>(y - G.RowHeight / 2.0 - 1);
                QString text = QString::number(a.Low + k * (a.High - a.Low) / d, 'f', a.Prec);
                // QString::number writes a point in any locale, while the labels carry a decimal
                // comma.
                text.replace(QLatin1Char('.'), QLatin1Char(','));
                p.drawText(QRect(left, top, right - left, G.RowHeight), Qt::AlignRight | Qt::AlignVCenter, text);
            }
            right -= G.ColumnWidths[i];
        }
    }

    void Marks(QPainter& p) {
        const TRect& plot = G.PlotRect;
        for (const TTrendLabel& label : F.Labels) {
            const auto column = RegArchive::ArchiveTimeDiffTenths(label.Time, F.Period.Start) / G.Step();
            if (column >= G.PageSize) continue;
            p.setPen(Pen(ToQColor(LabelColor(label.Type)), false));
            // Drawn without Add, so the end pixel counts: Bottom - 2 is also the last pixel of the
            // time grid's lines.
            p.drawLine(plot.Left + static_cast<int>(column), plot.Top, plot.Left + static_cast<int>(column),
                       G.DiscreteRect.Bottom - 2);
        }
    }

    // A vertical line a column from the low to the high edge of its mark;
    // a discrete row's column is a bar when on, a dot when off.
    void Traces(QPainter& p) {
        const TRect& plot = G.PlotRect;
        const int low = plot.Bottom - 1, high = plot.Top;
        // Negative, as y grows downwards. It must be a signed 64-bit value: multiplied by the
        // unsigned code, a 32-bit one would wrap. Code 1 lands on low and 0xFFFF on high; with low
        // 500 and high 0, code 32768 gives 250.
        const std::int64_t ext = high - low;
        for (const auto& an : F.Period.TrendAnalog) {
            Lines.clear();
            Points.clear();
            for (int x = 0; x < kPlot; ++x) {
                const std::uint32_t w = an->Columns[static_cast<std::size_t>(x)];
                const int y1 = static_cast<int>(low + ((w & 0xFFFF) - 1) * ext / 0xFFFE);
                const int y2 = static_cast<int>(low + (static_cast<std::int64_t>(w >> 16) - 1) * ext / 0xFFFE);
                // Add would leave a line of no length here, so a mark whose edges fall on one
                // pixel goes out as a point.
                if (y1 == y2)
                    Points.append(QPoint(plot.Left + x, y1));
                else
                    Add(Lines, plot.Left + x, y1, plot.Left + x, y2);
            }
            p.setPen(Pen(ToQColor(an->Color), false));
            p.drawLines(Lines);
            p.drawPoints(Points);
        }
        const int rh = G.RowHeight;
        int base = G.DiscreteRect.Top;
        for (const auto& dn : F.Period.TrendDiscrete) {
            Lines.clear();
            for (int x = 0; x < kPlot; ++x) {
                // With rows of 14, on covers pixels 5 to 14 below base and off the single pixel
                // 10. ColumnHasData is not consulted, as the fixture sets it for every column.
                if (dn->ColumnValue[static_cast<std::size_t>(x)])
                    Add(Lines, plot.Left + x, base + 2 * rh / 10 + 3, plot.Left + x, base + 8 * rh / 10 + 4);
                else
                    Add(Lines, plot.Left + x, base + rh / 2 + 3, plot.Left + x, base + rh / 2 + 4);
            }
            p.setPen(Pen(ToQColor(dn->Color), false));
            p.drawLines(Lines);
            base += rh;
        }
    }
};

// The first pixel where two pictures differ, "" when none does.
std::string FirstDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return "the sizes differ";
    // Row by row from the top, so the pixel reported is the topmost, then leftmost; the chart's
    // colour comes first in the text.
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d): %08x against %08x", x, y, a.pixel(x, y),
                              b.pixel(x, y));
                return text;
            }
    return {};
}

void BM_TrendPaint(benchmark::State& state) {
    TFixture f;
    // One pixel is enough to measure text on; the real width is known only after Lay. The inner
    // block ends the painter before the image under it is replaced.
    QImage image(1, 1, QImage::Format_RGB32);
    {
        QPainter p(&image);
        TQtTrendCanvas metrics(p);
        f.Lay(metrics);
    }
    // Traces and the comparison both rely on exactly kPlot columns being shown.
    if (f.Geometry.PlotRect.Width() != kPlot || f.Geometry.VisibleCount() != kPlot) {
        state.SkipWithError("the layout did not give the plot its width");
        return;
    }
    image = QImage(f.Width, kHeight, QImage::Format_RGB32);
    // The canvas and the chart's painter are built anew in each call, so their construction is
    // part of the measured time.
    auto ours = [&] {
        QPainter p(&image);
        TQtTrendCanvas canvas(p);
        TTrendPainter(f.Geometry, &f.Period, f.Labels, f.Style).PaintTo(canvas);
    };
    TBarePainter painter(f);
    auto bare = [&] { painter.Paint(image); };
    image.fill(Qt::white);
    ours();
    // Both sides share one image, so the chart's picture has to be copied before the bare painter
    // covers it.
    const QImage chart = image.copy();
    image.fill(Qt::white);
    bare();
    if (const std::string diff = FirstDifference(chart, image); !diff.empty()) {
        // The variable holds a path prefix; both pictures are saved there only when they differ.
        if (const char* dump = std::getenv("RS_TRENDPAINT_DUMP")) {
            chart.save(QString::fromUtf8(dump) + QStringLiteral("-ours.png"));
            image.save(QString::fromUtf8(dump) + QStringLiteral("-bare.png"));
        }
        state.SkipWithError(("the bare painter drew another picture: " + diff).c_str());
        return;
    }
    benchsides::TSides sides;
    for (auto _ : state) {
        state.SetIterationTime(sides.Round(ours, bare));
        benchmark::DoNotOptimize(image.constBits());
    }
    benchsides::Report(state, "BM_TrendPaint", "chart paint / bare painter",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
}
// Manual time makes the benchmark report what SetIterationTime was given, not the length of the
// whole loop, which runs both sides.
BENCHMARK(BM_TrendPaint)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must be set before the application object, which picks its platform plugin when built;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchsides::RunAll(argc, argv);
}
