// One paint of a crowded 800 × 480 scheme page (a picture behind 48
// values, 32 bars, 12 trends, 20 dials and 16 buttons, 10 of them
// selected) into an image, against a bare painter loop drawing the same
// picture and filling the same widget rectangles: the price of drawing
// every widget as the recorder does over plain boxes.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <ucl/ucl.h>

#include "Sides.h"
#include "configurator/core/Mspagedocument.h"
#include "configurator/scheme/Mspaint.h"
#include "model/Regconfig.h"
#include "support/SchemePageForge.h"

namespace {

using namespace Configurator;

void BM_SchemePaint(benchmark::State& state) {
    TRegConfig config;
    testsupport::GiveBusySchemeDevice(config.Info);
    TMSPageDocument doc;
    doc.LoadPage(config, testsupport::BusySchemePage());
    for (const int i : testsupport::BusySchemeSelection()) doc.SelectWidget(i);
    if (!doc.HasBackgroundImage() || doc.Widgets().Count() != 128) {
        state.SkipWithError("the busy page did not load whole");
        return;
    }
    QImage image(800, 480, QImage::Format_RGB32);
    TMSPagePainter painter;
    // The reference gets the picture ready made, as the painter keeps it.
    const QImage background = painter.BackgroundImage(doc);
    auto ours = [&] {
        QPainter p(&image);
        painter.PaintTo(p, doc, image.size(), Qt::gray);
    };
    auto bare = [&] {
        QPainter p(&image);
        p.drawImage(0, 0, background);
        for (int i = 0; i < doc.Widgets().Count(); ++i) {
            const TMSRect& r = doc.Widgets().Items(i).BoundsRect;
            p.fillRect(QRect(r.Left, r.Top, r.Width(), r.Height()), QColor::fromRgb(0x40, 0x10 * (i % 16), 0x80));
        }
    };
    benchsides::TSides sides;
    for (auto _ : state) {
        state.SetIterationTime(sides.Round(ours, bare));
        benchmark::DoNotOptimize(image.constBits());
    }
    benchsides::Report(state, "BM_SchemePaint", "scheme page paint / bare picture and boxes",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
}
BENCHMARK(BM_SchemePaint)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (ucl_init() != UCL_E_OK) return 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchsides::PrintLines();
    return 0;
}
