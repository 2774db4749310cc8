// Sample reads of a 4 MB tape held in memory: through the section layout
// (SampleOffset) and the block-cached tape stream, beside a bare loop over
// precomputed offsets of the same bytes. The difference is what the
// layout arithmetic and the cache lookups cost per sample.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "opc/server/SectionHeader.h"
#include "support/SectionForge.h"
#include "tests/opc/server/MemoryTape.h"

using namespace opcserver;

namespace {

constexpr std::size_t Reads = 1'000'000;

struct Fixture {
    forge::Bytes tape;
    ArchiveSection section;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> picks;  // channel, tick
    std::vector<std::uint64_t> offsets;

    Fixture() {
        forge::SectionShape shape;
        shape.Descriptors = {{1, 0, 100}};
        const unsigned codes[] = {0, 0, 1, 0, 2, 0, 3, 0};
        for (const unsigned code : codes) {
            forge::SectionInput in;
            in.PeriodCode = code;
            shape.Inputs.push_back(in);
        }
        shape.DiscreteInputs = {{0b110, 0}, {0b110, 0}};
        shape.DiscreteOutputs = 2;
        const forge::Stamp start {1, 1, 2024};
        const forge::Stamp stop {2, 1, 2024};
        // About 11.5 bytes a tick: some 4.6 MB.
        tape = forge::SectionTape(shape, 400'000, start, stop);
        section.stream = opctest::MemoryTapeStream(tape.data(), tape.size());
        section.tapeHeader.version = shape.TapeVersion;
        section.tapeHeader.sampleCount = 400'000;
        section.headerOffset = 4 + 1 + 3 + 32 + 2;  // magic and the header block
        section.endTime = 1;
        EnsureHeaderParsed(section);

        std::uint64_t x = 88172645463325252ull;
        for (std::size_t i = 0; i < Reads; ++i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            const auto ch = static_cast<std::uint32_t>(x % shape.Inputs.size());
            const std::uint64_t tick =
                AlignToPeriod(section, ChannelFamily::AI, ch, (x >> 8) % section.TickCount());
            picks.emplace_back(ch, tick);
            offsets.push_back(section.dataOffset + SampleOffset(section, ChannelFamily::AI, ch, tick));
        }
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

void SampleOffsetAndStream(benchmark::State& state) {
    Fixture& f = Shared();
    TTapeSectionStream& stream = *f.section.stream;
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const auto& [ch, tick] : f.picks) {
            stream.Seek(static_cast<std::int64_t>(f.section.dataOffset +
                                                  SampleOffset(f.section, ChannelFamily::AI, ch, tick)),
                        0);
            std::uint8_t b[2];
            stream.Read(b, 2);
            sum += b[0] | b[1] << 8;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Reads));
    state.counters["tape_bytes"] = static_cast<double>(f.tape.size());
}

void BareOffsets(benchmark::State& state) {
    Fixture& f = Shared();
    const std::uint8_t* bytes = f.tape.data();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const std::uint64_t at : f.offsets) sum += bytes[at] | bytes[at + 1] << 8;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Reads));
}

}  // namespace

BENCHMARK(SampleOffsetAndStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BareOffsets)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
