// One day of an analog channel at 10 Hz (864 000 codes) reduced to 1 440
// trend columns by the channel item, beside a bare loop that takes the
// lowest and highest code of each column of the same buffer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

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
    for (auto _ : state) {
        item.RenderColumns(piece->StartTime, piece->StopTime, Columns, MsPerColumn);
        benchmark::DoNotOptimize(item.Columns.data());
    }
    state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_RenderColumns)->Unit(benchmark::kMicrosecond);

void BM_BareMinMaxLoop(benchmark::State& state) {
    const auto piece = DayPiece();
    const std::uint16_t* codes = piece->Codes.data();
    std::vector<std::uint32_t> out(Columns);
    constexpr std::uint32_t PerColumn = Samples / Columns;
    for (auto _ : state) {
        for (std::int32_t a = 0; a < Columns; ++a) {
            const std::uint16_t* c = codes + a * PerColumn;
            std::uint16_t lo = c[0], hi = c[0];
            for (std::uint32_t k = 1; k < PerColumn; ++k) {
                lo = std::min(lo, c[k]);
                hi = std::max(hi, c[k]);
            }
            out[static_cast<std::size_t>(a)] = lo | std::uint32_t{hi} << 16;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * Samples);
}
BENCHMARK(BM_BareMinMaxLoop)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
