// Raw samples per second through the tape splitter on every processor,
// beside one thread running the level-99 compressor over the same buffers.

#include <benchmark/benchmark.h>
#include <lzo/lzo1b.h>

#include <time.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "archive/Lzoblob.h"
#include "archive/Tapedataspl.h"

namespace {

using namespace RegSync;

// A day of a busy recorder's tape at one second: noisy slow signals on the
// analog channels, discrete states that change now and then.
struct BenchTape {
    static constexpr std::size_t Samples = 86401;
    static constexpr std::size_t AnalogChannels = 48;
    static constexpr std::size_t DiscreteChannels = 16;

    TRegTapeData Data;
    TRegViewTape View;
    std::vector<std::vector<std::uint16_t>>& AI = Data.AICodes;
    std::vector<std::vector<std::uint32_t>>& DI = Data.DIBits;

    BenchTape() {
        View.Config.Info.AIChannels.resize(AnalogChannels);
        View.Config.Info.DIChannels.resize(DiscreteChannels);
        std::mt19937 gen(540);
        std::normal_distribution<double> noise(0.0, 3.0);
        AI.resize(AnalogChannels);
        for (std::size_t ch = 0; ch < AnalogChannels; ++ch) {
            AI[ch].resize(Samples);
            for (std::size_t t = 0; t < Samples; ++t) {
                const double v = 32767 + 20000 * std::sin((t + 997.0 * ch) / 3600.0) + noise(gen);
                AI[ch][t] = static_cast<std::uint16_t>(std::lround(v));
            }
        }
        DI.resize(DiscreteChannels);
        std::bernoulli_distribution flip(0.002);
        for (std::size_t ch = 0; ch < DiscreteChannels; ++ch) {
            DI[ch].assign((Samples + 31) / 32, 0);
            bool on = false;
            for (std::size_t t = 0; t < Samples; ++t) {
                if (flip(gen)) on = !on;
                if (on) DI[ch][t / 32] |= 1u << (t % 32);
            }
        }
    }

    std::int64_t SampleCount() const {
        return static_cast<std::int64_t>(Samples * (AnalogChannels + DiscreteChannels));
    }
};

const BenchTape& Tape() {
    static const BenchTape tape;
    return tape;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Argument 0: one worker per processor, as the archive writer runs it;
// otherwise that many workers, to show how the pool scales. The CPU column
// is that of every thread, so against the one-thread compressor it shows
// what the parallel run costs beyond the compression itself, whatever the
// machine's load; caller_cpu_ms is the serial part: set-up, small blobs,
// queueing and waking.
void BM_Splitter(benchmark::State& state) {
    const BenchTape& tape = Tape();
    const auto workers = static_cast<unsigned>(state.range(0));
    TRegTapeDataSpl spl(workers == 0 ? ProcessorCount() : workers);
    double callerMs = 0;
    for (auto _ : state) {
        const double before = ThreadCpuMs();
        spl.Attach(tape.View);
        spl.Split(tape.View, tape.Data);
        callerMs += ThreadCpuMs() - before;
        benchmark::DoNotOptimize(spl.Packed(0).data());
    }
    state.SetItemsProcessed(state.iterations() * tape.SampleCount());
    state.counters["workers"] = spl.WorkerCount();
    state.counters["caller_cpu_ms"] = callerMs / static_cast<double>(state.iterations());
    std::size_t stored = 0;
    for (std::size_t g = 0; g < TRegTapeDataSpl::GroupCount; ++g)
        for (const auto& b : spl.Packed(g)) stored += b.size();
    state.counters["blob_bytes"] = static_cast<double>(stored);
}

void BM_CompressOneThread(benchmark::State& state) {
    const BenchTape& tape = Tape();
    LzoStartup();
    std::vector<std::uint8_t> work(LZO1B_99_MEM_COMPRESS);
    std::vector<std::uint8_t> out(LzoStreamRoom(BenchTape::Samples * 2));
    std::size_t stored = 0;
    for (auto _ : state) {
        stored = 0;
        const auto run = [&](const void* data, std::size_t bytes) {
            lzo_uint len = 0;
            lzo1b_99_compress(static_cast<const unsigned char*>(data), bytes, out.data(), &len, work.data());
            benchmark::DoNotOptimize(out.data());
            stored += len;
        };
        for (const auto& ch : tape.AI) run(ch.data(), ch.size() * 2);
        for (const auto& ch : tape.DI) run(ch.data(), ch.size() * 4);
    }
    state.SetItemsProcessed(state.iterations() * tape.SampleCount());
    state.counters["stream_bytes"] = static_cast<double>(stored);
}

}  // namespace

BENCHMARK(BM_Splitter)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_CompressOneThread)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

BENCHMARK_MAIN();
