// One day at 0.1 s of four channels drawn as a PDF page through the trend
// print, against a bare writer that keeps of each page-unit column the
// first, lowest, highest and last point (all a printer can show of it) and
// draws them as one drawPolyline a channel onto the same kind of writer.
// Counters: the PDF sizes in bytes.
#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <benchmark/benchmark.h>
#include <cmath>
#include "Sides.h"
#include "platform/DateTime.h"
#include "viewer/trend/Trendprintqt.h"

using namespace TrendView;

namespace {

constexpr int Samples = 864000;
const double Start = rtl::EncodeDate(2024, 3, 5);

struct Day {
    RegArchive::TRegAnChannelData Data[4];
    TTrendPreviewer P;
    Day() {
        for (int c = 0; c < 4; ++c) {
            auto& d = Data[c];
            d.StartTime = Start;
            d.StopTime = Start + 1;
            d.SpanMs = 86400000;
            d.Gmc = Samples;
            d.Mcnt = 1;
            d.VMax = 100;
            d.Codes.resize(Samples);
            for (int i = 0; i < Samples; ++i)
                d.Codes[i] = static_cast<std::uint16_t>(32767 + 30000 * std::sin(i / (3000.0 + 700 * c)) +
                                                        500 * std::sin(i * 0.37 * (c + 1)));
            RegArchive::TAnAxis a;
            a.High = 100;
            a.UpdateTexts();
            P.Source.Analog.push_back({"Канал " + std::to_string(c + 1), 0x0000C0 << c, a, {&d}});
            if (c == 0) P.Source.ViewAxes.push_back(a);
        }
        P.Source.RangeStart = Start;
        P.Source.RangeEnd = Start + 1;
    }
};

Day& TheDay() {
    static Day d;
    return d;
}

void Setup(QPdfWriter& pdf) {
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageOrientation(QPageLayout::Landscape);
    pdf.setResolution(600);
}

// The points of one channel on a 250 x 170 mm plot, reduced to four a
// page-unit column, in the order they occur.
QPolygon ReducedLine(const RegArchive::TSampleCodes& codes) {
    QPolygon line;
    const auto add = [&line](int x, int y) {
        if (line.isEmpty() || line.last() != QPoint(x, y)) line << QPoint(x, y);
    };
    std::size_t i = 0;
    while (i < codes.size()) {
        const int x = 2000 + static_cast<int>(25000LL * static_cast<long long>(i) / Samples);
        const int first = 19000 - codes[i] * 17000 / 65535;
        int lo = first, hi = first, last = first;
        bool lowFirst = true;
        for (++i; i < codes.size() && 2000 + static_cast<int>(25000LL * static_cast<long long>(i) / Samples) == x;
             ++i) {
            last = 19000 - codes[i] * 17000 / 65535;
            if (last < lo) lo = last, lowFirst = false;
            if (last > hi) hi = last, lowFirst = true;
        }
        add(x, first);
        add(x, lowFirst ? lo : hi);
        add(x, lowFirst ? hi : lo);
        add(x, last);
    }
    return line;
}

// PrintTrend beside the bare reduced polylines. Ratio: times.
void BM_TrendPrintPage(benchmark::State& state) {
    Day& day = TheDay();
    qint64 ours = 0, bare = 0;
    benchsides::TSides sides;
    for (auto _ : state)
        state.SetIterationTime(sides.Round(
            [&] {
                QBuffer out;
                out.open(QIODevice::WriteOnly);
                {
                    QPdfWriter pdf(&out);
                    Setup(pdf);
                    benchmark::DoNotOptimize(PrintTrend(day.P, pdf));
                }
                ours = out.size();
            },
            [&] {
                QBuffer out;
                out.open(QIODevice::WriteOnly);
                {
                    QPdfWriter pdf(&out);
                    Setup(pdf);
                    QPainter p(&pdf);
                    SetPageUnits(p);
                    // The device's thinnest line, as the print's trend pen.
                    p.setPen(QPen(Qt::black, 0));
                    for (const auto& d : day.Data) p.drawPolyline(ReducedLine(d.Codes));
                }
                bare = out.size();
            }));
    state.counters["pdf_bytes"] = static_cast<double>(ours);
    state.counters["bare pdf_bytes"] = static_cast<double>(bare);
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
    benchsides::Report(state, "BM_TrendPrintPage", "print page / bare reduced polylines",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
}

BENCHMARK(BM_TrendPrintPage)->Unit(benchmark::kMillisecond)->Iterations(6)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return benchsides::RunAll(argc, argv);
}
