// Sample reads of a 4 MB tape held in memory. Random samples: through the
// section layout and the block-cached tape stream (TSampleReader), beside
// two bare loops reading the same samples in the same order from the
// tape's bytes: one that works each offset out from the channel and tick,
// as a reader of its own would (the channels' periods grouped once per
// section, a division a period for each sample), and one over offsets
// computed before the timing, which shows the memory reads alone. Every
// channel's samples in tick order, as a history read walks them: through
// the sample cursor, beside the loop over the same offsets computed
// before. Each side's sum of the samples must be the bare loop's.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Sides.h"
#include "opc/server/SampleCursor.h"
#include "support/SectionForge.h"
#include "tests/opc/server/MemoryTape.h"

using namespace opcserver;

namespace {

constexpr std::size_t Reads = 1'000'000;

// The samples at offsets computed before: the memory reads alone.
std::uint64_t BareSum(const std::uint8_t* bytes, const std::vector<std::uint64_t>& offsets) {
    std::uint64_t sum = 0;
    for (const std::uint64_t at : offsets) sum += bytes[at] | bytes[at + 1] << 8;
    return sum;
}

struct Fixture {
    forge::Bytes tape;
    ArchiveSection section;
    std::vector<std::pair<std::uint32_t, std::uint64_t>> picks;  // channel, tick
    std::vector<std::uint64_t> offsets;
    std::uint64_t sum = 0;  // of the samples at the offsets, which every side must read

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
        sum = BareSum(tape.data(), offsets);
    }
};

// The offsets a reader of its own works out: the tick's order of places
// (the analog channels, then the DI and DO masks), grouped by period; for
// a sample of tick k, each group's records of the ticks before k and those
// of tick k ahead of the place.
struct BareLayout {
    struct Group {
        std::uint32_t period = 0, bytes = 0;
    };
    std::vector<Group> groups;
    std::vector<std::vector<std::uint32_t>> before;  // by place, by group

    explicit BareLayout(const ArchiveSection& s) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> places;  // period, bytes
        for (const auto& ch : s.aiChannels) places.emplace_back(ch.period, 2);
        for (const auto& ch : s.aoChannels) places.emplace_back(ch.period, 2);
        places.emplace_back(s.discretePeriod, s.diMaskBytes);
        places.emplace_back(s.discretePeriod, s.doMaskBytes);
        for (const auto& [period, bytes] : places) {
            std::vector<std::uint32_t> sums;
            for (const Group& g : groups) sums.push_back(g.bytes);
            if (period == 0) {
                before.push_back(sums);
                continue;
            }
            std::size_t g = 0;
            while (g < groups.size() && groups[g].period != period) ++g;
            if (g == groups.size()) groups.push_back({period, 0}), sums.push_back(0);
            before.push_back(sums);
            groups[g].bytes += bytes;
        }
        for (auto& b : before) b.resize(groups.size(), 0);
    }
    std::uint64_t Offset(std::uint32_t place, std::uint32_t k) const {
        std::uint64_t sum = 0;
        const std::vector<std::uint32_t>& ahead = before[place];
        for (std::size_t g = 0; g < groups.size(); ++g) {
            const std::uint32_t p = groups[g].period, q = k / p;
            const bool on = q * p == k;
            sum += std::uint64_t {groups[g].bytes} * (on ? q : q + 1) + (on ? ahead[g] : 0);
        }
        return sum;
    }
};

Fixture& Shared() {
    static Fixture f;
    return f;
}

// Our reads of the picks, by the section layout and the stream's cache.
std::uint64_t SampleSum(const ArchiveSection& s, const std::vector<std::pair<std::uint32_t, std::uint64_t>>& picks) {
    TSampleReader reader(s, ChannelFamily::AI);
    std::uint64_t sum = 0;
    for (const auto& [ch, tick] : picks) {
        std::uint8_t scratch[2];
        const std::uint8_t* b = reader.Bytes(ch, tick, scratch);
        sum += b[0] | b[1] << 8;
    }
    return sum;
}

void SampleOffsetAndStream(benchmark::State& state) {
    Fixture& f = Shared();
    if (SampleSum(f.section, f.picks) != f.sum) {
        state.SkipWithError("the samples differ from the bare reads'");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(SampleSum(f.section, f.picks));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Reads));
    state.counters["tape_bytes"] = static_cast<double>(f.tape.size());
}

// The picks read by a bare reader that works each offset out itself.
std::uint64_t WorkedOutSum(const Fixture& f, const BareLayout& layout, const std::uint8_t* bytes) {
    std::uint64_t sum = 0;
    for (const auto& [ch, tick] : f.picks) {
        const std::uint64_t at = f.section.dataOffset + layout.Offset(ch, static_cast<std::uint32_t>(tick));
        sum += bytes[at] | bytes[at + 1] << 8;
    }
    return sum;
}

void BareOffsetsWorkedOut(benchmark::State& state) {
    Fixture& f = Shared();
    const BareLayout layout(f.section);
    const std::uint8_t* bytes = f.tape.data();
    // The same bytes as the other sides read, or the figure means nothing.
    for (std::size_t i = 0; i < Reads; ++i)
        if (f.section.dataOffset + layout.Offset(f.picks[i].first, static_cast<std::uint32_t>(f.picks[i].second)) !=
            f.offsets[i]) {
            state.SkipWithError("the bare offsets differ from the section's");
            return;
        }
    for (auto _ : state) benchmark::DoNotOptimize(WorkedOutSum(f, layout, bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Reads));
}

void BareOffsets(benchmark::State& state) {
    Fixture& f = Shared();
    for (auto _ : state) benchmark::DoNotOptimize(BareSum(f.tape.data(), f.offsets));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * Reads));
}

// Every AI channel's samples in tick order, as a history read walks them:
// through the cursor, and over the same offsets computed before.
struct WalkFixture {
    std::vector<std::uint64_t> offsets;
    std::uint64_t sum = 0;

    explicit WalkFixture(const Fixture& f) {
        const ArchiveSection& s = f.section;
        for (std::uint32_t ch = 0; ch < s.aiChannels.size(); ++ch)
            for (std::uint64_t k = 0; k < s.TickCount(); k += ChannelPeriod(s, ChannelFamily::AI, ch))
                offsets.push_back(s.dataOffset + SampleOffset(s, ChannelFamily::AI, ch, k));
        sum = BareSum(f.tape.data(), offsets);
    }
};

WalkFixture& SharedWalk() {
    static WalkFixture w(Shared());
    return w;
}

std::uint64_t WalkSum(const ArchiveSection& s) {
    std::uint64_t sum = 0;
    for (std::uint32_t ch = 0; ch < s.aiChannels.size(); ++ch)
        for (TSampleCursor c(s, ChannelFamily::AI, ch, 0); c.Tick() < s.TickCount(); c.Next()) {
            std::uint8_t scratch[2];
            const std::uint8_t* b = c.Bytes(scratch);
            sum += b[0] | b[1] << 8;
        }
    return sum;
}

void ChannelWalkCursor(benchmark::State& state) {
    Fixture& f = Shared();
    WalkFixture& w = SharedWalk();
    if (WalkSum(f.section) != w.sum) {
        state.SkipWithError("the samples differ from the bare reads'");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(WalkSum(f.section));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * w.offsets.size()));
}

void ChannelWalkBareOffsets(benchmark::State& state) {
    Fixture& f = Shared();
    WalkFixture& w = SharedWalk();
    for (auto _ : state) benchmark::DoNotOptimize(BareSum(f.tape.data(), w.offsets));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * w.offsets.size()));
}

// The sides above in alternating rounds, for the ratios: ours over the
// precomputed offsets (the goal's reference) and over the reader that
// works its offsets out; the walk over its precomputed offsets.
void Ratios(benchmark::State& state) {
    Fixture& f = Shared();
    WalkFixture& w = SharedWalk();
    const BareLayout layout(f.section);
    const std::uint8_t* bytes = f.tape.data();
    if (SampleSum(f.section, f.picks) != f.sum || WorkedOutSum(f, layout, bytes) != f.sum ||
        WalkSum(f.section) != w.sum) {
        state.SkipWithError("the samples differ from the bare reads'");
        return;
    }
    benchsides::TSides picks, walk;
    for (auto _ : state) {
        state.SetIterationTime(picks.Round([&] { benchmark::DoNotOptimize(SampleSum(f.section, f.picks)); },
                                           [&] { benchmark::DoNotOptimize(BareSum(bytes, f.offsets)); },
                                           [&] { benchmark::DoNotOptimize(WorkedOutSum(f, layout, bytes)); }));
        walk.Round([&] { benchmark::DoNotOptimize(WalkSum(f.section)); },
                   [&] { benchmark::DoNotOptimize(BareSum(bytes, w.offsets)); });
    }
    benchsides::Report(state, "Ratios", "random picks / precomputed offsets",
                       benchsides::PerBlock(picks.A(), picks.B(), 3));
    benchsides::Report(state, "Ratios", "random picks / offsets worked out",
                       benchsides::PerBlock(picks.A(), picks.Times(2), 3));
    benchsides::Report(state, "Ratios", "channel walk / precomputed offsets",
                       benchsides::PerBlock(walk.A(), walk.B(), 2));
}

}  // namespace

BENCHMARK(SampleOffsetAndStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BareOffsetsWorkedOut)->Unit(benchmark::kMillisecond);
BENCHMARK(BareOffsets)->Unit(benchmark::kMillisecond);
BENCHMARK(ChannelWalkCursor)->Unit(benchmark::kMillisecond);
BENCHMARK(ChannelWalkBareOffsets)->Unit(benchmark::kMillisecond);
BENCHMARK(Ratios)->Iterations(150)->UseManualTime()->Unit(benchmark::kMillisecond);
RS_BENCH_MAIN()
