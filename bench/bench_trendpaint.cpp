// One paint of the trend chart with a 1,600-px plot, eight analog and eight
// discrete channels into an image, against a bare painter that takes the
// same columns, maps them to the same pixels and draws each channel as one
// polyline through its points: the price of the chart's axes, texts and
// routing over the traces themselves.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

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
constexpr int kColumns = 2 * kPlot;

struct TFixture {
    RegArchive::TRegPeriod Period;
    TTrendGeometry Geometry;
    std::vector<TTrendLabel> Labels;
    TTrendStyle Style;
    int Width = 0;

    TFixture() {
        Period.Start = ArchiveTime(TMbTimeStamp{0, 0, 0, 0, 5, 3, 2024});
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
                const int lo = 1000 + (c * 53 * (i + 1)) % 60000;
                an->Columns.push_back(static_cast<std::uint32_t>(lo | (lo + 2000) << 16));
            }
            Period.TrendAnalog.push_back(an);
            auto dn = std::make_shared<RegArchive::TRegDnChannelItem>();
            dn->Title = "D" + std::to_string(i + 1);
            dn->Color = 0x00008000 + 0x10 * i;
            for (int c = 0; c < kColumns; ++c) {
                dn->ColumnHasData.push_back(true);
                dn->ColumnValue.push_back((c / (30 + 7 * i)) % 2 == 0);
            }
            Period.TrendDiscrete.push_back(dn);
        }
        for (const auto& an : Period.TrendAnalog) Period.Axes.push_back(&an->Axis);
        for (int m = 0; m < kColumns; m += 97)
            Labels.push_back({m % 4, AddTenths64(Period.Start, std::int64_t{600} * m)});
    }

    // The client width that gives the plot kPlot pixels.
    void Lay(const TTextMetrics& metrics) {
        const auto span = RegArchive::ArchiveTimeDiffTenths(Period.Stop, Period.Start);
        Width = kPlot + 400;
        Geometry.CalcLayout(Width, kHeight, span, LayoutChannels(Period), metrics);
        Width += kPlot - Geometry.PlotRect.Width();
        Geometry.CalcLayout(Width, kHeight, span, LayoutChannels(Period), metrics);
        Geometry.UpdateScroll();
    }
};

void BM_TrendPaint(benchmark::State& state) {
    TFixture f;
    QImage image(1, 1, QImage::Format_RGB32);
    {
        QPainter p(&image);
        TQtTrendCanvas metrics(p);
        f.Lay(metrics);
    }
    if (f.Geometry.PlotRect.Width() != kPlot || f.Geometry.VisibleCount() != kPlot) {
        state.SkipWithError("the layout did not give the plot its width");
        return;
    }
    image = QImage(f.Width, kHeight, QImage::Format_RGB32);
    auto ours = [&] {
        QPainter p(&image);
        TQtTrendCanvas canvas(p);
        TTrendPainter(f.Geometry, &f.Period, f.Labels, f.Style).PaintTo(canvas);
    };
    // Two points a column, at the low and the high edge of its mark, with
    // the chart's own mapping of a column's packed minimum and maximum.
    const TRect plot = f.Geometry.PlotRect;
    const std::size_t from = static_cast<std::size_t>(f.Geometry.ScrollPos);
    QPolygon points(2 * kPlot);
    auto bare = [&] {
        QPainter p(&image);
        p.fillRect(image.rect(), Qt::white);
        const int low = plot.Bottom - 1, high = plot.Top;
        const std::int64_t ext = high - low;
        for (const auto& an : f.Period.TrendAnalog) {
            p.setPen(QPen(ToQColor(an->Color), 1));
            for (int x = 0; x < kPlot; ++x) {
                const std::uint32_t w = an->Columns[from + static_cast<std::size_t>(x)];
                points.setPoint(2 * x, plot.Left + x, static_cast<int>(low + ((w & 0xFFFF) - 1) * ext / 0xFFFE));
                points.setPoint(2 * x + 1, plot.Left + x,
                                static_cast<int>(low + (static_cast<std::int64_t>(w >> 16) - 1) * ext / 0xFFFE));
            }
            p.drawPolyline(points);
        }
        const int rh = f.Geometry.RowHeight;
        int base = f.Geometry.DiscreteRect.Top;
        for (const auto& dn : f.Period.TrendDiscrete) {
            p.setPen(QPen(ToQColor(dn->Color), 1));
            for (int x = 0; x < kPlot; ++x) {
                const bool on = dn->ColumnValue[from + static_cast<std::size_t>(x)];
                points.setPoint(2 * x, plot.Left + x, on ? base + 2 * rh / 10 + 3 : base + rh / 2 + 3);
                points.setPoint(2 * x + 1, plot.Left + x, on ? base + 8 * rh / 10 + 3 : base + rh / 2 + 3);
            }
            p.drawPolyline(points);
            base += rh;
        }
    };
    benchsides::TSides sides;
    for (auto _ : state) {
        state.SetIterationTime(sides.Round(ours, bare));
        benchmark::DoNotOptimize(image.constBits());
    }
    benchsides::Report(state, "BM_TrendPaint", "chart paint / bare polylines",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["points"] = static_cast<double>(2 * kChannels * points.size());
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
}
BENCHMARK(BM_TrendPaint)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchsides::RunAll(argc, argv);
}
