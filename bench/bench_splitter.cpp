// The tape splitter compressing a day of a busy recorder's tape on every
// processor, beside the same channels compressed by plain threads and by
// one thread in the same run.

#include <benchmark/benchmark.h>
#include <lzo/lzo1b.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "Sides.h"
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
        // A process value of 0..1000 read to a tenth, as an instrument gives
        // it: a slow swing with a little noise, so neighbouring samples are
        // often equal and otherwise a few steps apart; then the scale's code.
        std::normal_distribution<double> noise(0.0, 0.08);
        AI.resize(AnalogChannels);
        for (std::size_t ch = 0; ch < AnalogChannels; ++ch) {
            AI[ch].resize(Samples);
            for (std::size_t t = 0; t < Samples; ++t) {
                const double swing = 500 + 300 * std::sin((t + 997.0 * ch) / 3600.0) + 20 * std::sin(t / 317.0 + ch);
                const double reading = std::round((swing + noise(gen)) * 10) / 10;
                AI[ch][t] = static_cast<std::uint16_t>(1 + std::lround(reading * 65532 / 1000));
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

// The channels the splitter compresses (payloads above the stored limit),
// compressed with the level-99 compressor by threads of our own and nothing
// else: a job counter, a work area and an output buffer per thread.
class PlainCompression {
public:
    PlainCompression(const BenchTape& tape, unsigned threads) : FWork(threads), FOut(threads) {
        LzoStartup();
        for (const auto& ch : tape.AI) Add(ch.data(), ch.size() * 2);
        for (const auto& ch : tape.DI) Add(ch.data(), ch.size() * 4);
        std::size_t largest = 0;
        for (const Job& j : FJobs) largest = std::max(largest, j.Bytes);
        for (unsigned t = 0; t < threads; ++t) {
            FWork[t].resize(LZO1B_99_MEM_COMPRESS);
            FOut[t].resize(LzoStreamRoom(largest));
        }
    }

    // Every job once, on the given number of threads (1: the calling one).
    void Run() {
        std::atomic<std::size_t> next{0};
        const auto worker = [&](unsigned t) {
            for (std::size_t i; (i = next.fetch_add(1)) < FJobs.size();) {
                lzo_uint len = 0;
                lzo1b_99_compress(static_cast<const unsigned char*>(FJobs[i].Data), FJobs[i].Bytes, FOut[t].data(),
                                  &len, FWork[t].data());
                benchmark::DoNotOptimize(FOut[t].data());
            }
        };
        if (FWork.size() == 1) return worker(0);
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < FWork.size(); ++t) threads.emplace_back(worker, t);
        for (auto& th : threads) th.join();
    }

private:
    struct Job {
        const void* Data;
        std::size_t Bytes;
    };
    void Add(const void* data, std::size_t bytes) {
        if (bytes > LzoStoredLimit) FJobs.push_back({data, bytes});
    }
    std::vector<Job> FJobs;
    std::vector<std::vector<std::uint8_t>> FWork, FOut;
};

// The splitter on one worker per processor, beside plain threads as many as
// its workers and beside one thread, in the same rounds. Ratios are speeds:
// the plain threads' time over the splitter's, and one thread's time over
// the splitter's times the workers (what a perfect spread over the workers
// would give).
void BM_Splitter(benchmark::State& state) {
    const BenchTape& tape = Tape();
    TRegTapeDataSpl spl(ProcessorCount());
    const unsigned workers = spl.WorkerCount();
    PlainCompression plain(tape, workers), one(tape, 1);
    benchsides::TSides sides;
    for (auto _ : state) {
        state.SetIterationTime(sides.Round(
            [&] {
                spl.Attach(tape.View);
                spl.Split(tape.View, tape.Data);
            },
            [&] { plain.Run(); }, [&] { one.Run(); }));
    }
    state.SetItemsProcessed(state.iterations() * tape.SampleCount());
    state.counters["workers"] = workers;
    std::size_t stored = 0;
    for (std::size_t g = 0; g < TRegTapeDataSpl::GroupCount; ++g)
        for (const auto& b : spl.Packed(g)) stored += b.size();
    state.counters["blob bytes"] = static_cast<double>(stored);
    state.counters["one thread ms"] = benchsides::MedianOf(sides.Times(2)) * 1e3;
    benchsides::Report(state, "BM_Splitter", "splitter / plain threads", benchsides::PerBlock(sides.B(), sides.A(), 3));
    benchsides::Report(state, "BM_Splitter", "splitter / (workers x one thread)",
                       benchsides::PerBlock(sides.Times(2), sides.A(), 3, 1.0 / workers));
}

}  // namespace

BENCHMARK(BM_Splitter)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

RS_BENCH_MAIN();
