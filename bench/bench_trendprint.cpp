// One day at 0.1 s of four channels drawn as a PDF page through the trend
// print, against a bare drawPolyline of the same points onto the same
// kind of writer. Counters: the PDF sizes in bytes.
#include <QBuffer>
#include <QGuiApplication>
#include <QPdfWriter>
#include <benchmark/benchmark.h>
#include <cmath>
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

void BM_TrendPrintPage(benchmark::State& state) {
    Day& day = TheDay();
    qint64 size = 0;
    for (auto _ : state) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        {
            QPdfWriter pdf(&out);
            Setup(pdf);
            benchmark::DoNotOptimize(PrintTrend(day.P, pdf));
        }
        size = out.size();
    }
    state.counters["pdf_bytes"] = static_cast<double>(size);
}

void BM_BarePolyline(benchmark::State& state) {
    Day& day = TheDay();
    // The same points as the print would lay them out on a 250 x 170 mm plot.
    std::vector<QPolygon> lines(4);
    for (int c = 0; c < 4; ++c) {
        lines[c].resize(Samples);
        for (int i = 0; i < Samples; ++i)
            lines[c][i] = QPoint(2000 + static_cast<int>(25000LL * i / Samples),
                                 19000 - day.Data[c].Codes[i] * 17000 / 65535);
    }
    qint64 size = 0;
    for (auto _ : state) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        {
            QPdfWriter pdf(&out);
            Setup(pdf);
            QPainter p(&pdf);
            SetPageUnits(p);
            for (const auto& l : lines) p.drawPolyline(l);
        }
        size = out.size();
    }
    state.counters["pdf_bytes"] = static_cast<double>(size);
}

BENCHMARK(BM_TrendPrintPage)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BarePolyline)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
