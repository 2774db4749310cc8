// One day of an analog channel at 10 Hz (864 000 codes) reduced to 1 440
// trend columns by the channel item, beside the bare reduction of the same
// codes (Barecolumns.h): the samples of each column found from its time,
// their lowest and highest code mapped to the axis. Both sides' columns
// are compared first; the ratio is ours over the bare time, in
// alternating rounds (Sides.h).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Barecolumns.h"
#include "Sides.h"
#include "archivemodel/Channelitems.h"

namespace {

using namespace RegArchive;

constexpr std::uint32_t Samples = 864000;
constexpr std::int32_t Columns = 1440;
constexpr std::int32_t MsPerColumn = 60000;  // a minute per column

std::shared_ptr<TRegAnChannelData> DayPiece() {
    auto p = std::make_shared<TRegAnChannelData>();
    p->TStart = ArchiveTime(TMbTimeStamp{0, 0, 0, 0, 5, 3, 2024});
    p->TStop = ArchiveTime(TMbTimeStamp{0, 0, 0, 0, 6, 3, 2024});
    p->Gmc = Samples;
    p->Mcnt = 1;
    p->VMin = 0;
    p->VMax = 100;
    p->Prepare();
    std::mt19937 gen(540);
    std::normal_distribution<double> noise(0.0, 30.0);
    p->Codes.resize(Samples);
    for (std::uint32_t t = 0; t < Samples; ++t) {
        const double v = 32767 + 20000 * std::sin(t / 36000.0) + noise(gen);
        p->Codes[t] = static_cast<std::uint16_t>(std::clamp(std::lround(v), 1L, 0xFFFDL));
    }
    p->Loaded = true;
    return p;
}

void BM_RenderColumns(benchmark::State& state) {
    TRegAnChannelItem item;
    item.Axis.Low = 0;
    item.Axis.High = 100;
    auto piece = DayPiece();
    item.Pieces = {piece};
    benchbare::TBareTape tape;
    tape.Bottom = item.Axis.Low;
    tape.Top = item.Axis.High;
    tape.VMin = piece->VMin;
    tape.VMax = piece->VMax;
    tape.Gmc = piece->Gmc;
    tape.Mcnt = piece->Mcnt;
    std::vector<std::uint32_t> bare(Columns);
    const auto ours = [&] { item.RenderColumns(piece->StartTime, piece->StopTime, Columns, MsPerColumn); };
    const auto reference = [&] {
        std::fill(bare.begin(), bare.end(), 0u);
        benchbare::BareReduce(tape, piece->Codes.data(), piece->Codes.size(), MsPerColumn, bare);
    };
    ours();
    reference();
    if (item.Columns != bare) {
        state.SkipWithError("the channel item and the bare reduction made different columns");
        return;
    }
    benchsides::TSides sides;
    for (auto _ : state) {
        state.SetIterationTime(sides.Round(ours, reference));
        benchmark::DoNotOptimize(item.Columns.data());
        benchmark::DoNotOptimize(bare.data());
    }
    state.SetItemsProcessed(state.iterations() * Samples);
    benchsides::Report(state, "BM_RenderColumns", "item columns / bare reduction",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["bare us"] = benchsides::MedianOf(sides.B()) * 1e6;
}
BENCHMARK(BM_RenderColumns)->Iterations(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

RS_BENCH_MAIN()
