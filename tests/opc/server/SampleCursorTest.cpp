// Walks over a channel's samples and reads that leave the stream's position
// alone, against the recorder's own layout (forged tapes) and the offsets
// worked out channel by channel: across cycle, block and page edges, with
// the mangled discrete periods, blocks that come short and the end of the
// tape.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "opc/server/SampleCursor.h"
#include "support/SectionForge.h"
#include "tests/opc/server/MemoryTape.h"
#include "tests/opc/server/MixedLayouts.h"

using namespace opcserver;
using opctest::Raised;
using forge::Ver;

namespace {

// Inputs of every usual period but the longest, outputs, discrete inputs
// and outputs; the configuration version and discrete period code pick
// the mangled periods (300 as 44, 600 as 88) or not.
forge::SectionShape CursorShape(std::uint32_t version, unsigned discreteCode) {
    forge::SectionShape s;
    s.TapeVersion = s.DeviceVersion = s.ConfigVersion = version;
    s.Descriptors = {{1, 0, 100}};
    for (const unsigned code : {0u, 2u, 8u, 1u, 3u, 4u}) {
        forge::SectionInput in;
        in.PeriodCode = code;
        s.Inputs.push_back(in);
    }
    if (version >= Ver(2, 0, 0)) {
        s.Outputs = {{1}, {0}};
        s.BaseOutputs = 2;
    }
    s.DiscreteInputs = {{0b110, 0}, {0b110, 0}, {0b101, 0}};
    s.DiscreteOutputs = 3;
    s.DiscretePeriodCode = discreteCode;
    return s;
}

ArchiveSection CursorSection(std::shared_ptr<TTapeSectionStream> stream, std::uint32_t version, std::uint32_t ticks) {
    ArchiveSection s;
    s.stream = std::move(stream);
    s.tapeHeader.version = version;
    s.tapeHeader.sampleCount = ticks;
    s.headerOffset = 4 + 1 + 3 + 32 + 2;  // magic and the header block
    s.endTime = FileTime {ticks} * 10'000'000;
    EnsureHeaderParsed(s);
    return s;
}

std::uint32_t ChannelsOf(const ArchiveSection& s, ChannelFamily f) {
    switch (f) {
        case ChannelFamily::AI: return s.aiCount;
        case ChannelFamily::AO: return s.aoCount;
        case ChannelFamily::DI: return s.diCount;
        case ChannelFamily::DO: return s.doCount;
    }
    return 0;
}

// Whether the sample's bytes hold what the forge wrote there.
bool ForgedSample(ChannelFamily f, std::uint32_t ch, std::uint64_t tick, const std::uint8_t* b) {
    switch (f) {
        case ChannelFamily::AI: return (b[0] | b[1] << 8) == forge::PredictedCode(tick, ch);
        case ChannelFamily::AO: return (b[0] | b[1] << 8) == forge::PredictedCode(tick, forge::OutputChannelBase + ch);
        case ChannelFamily::DI:
        case ChannelFamily::DO: return (b[ch / 8] >> (ch % 8) & 1) == forge::PredictedBit(tick, ch);
    }
    return false;
}

}  // namespace

// Every recorded channel walked to the end from its first tick, on a
// stream of its own whose pages are not whole until the walk has read them
// through, and from a tick in the middle, on one read through before; with
// blocks of 250 bytes and of 7 (samples across block and page edges): the
// cursor reads what the recorder wrote, at SampleOffset's position, and
// the tape's end raises.
TEST(SampleCursor, WalksReadWhatTheRecorderWrote) {
    struct Case {
        std::uint32_t version;
        unsigned discreteCode;
        std::uint32_t ticks;  // past one whole cycle of ticks
    };
    const Case cases[] = {
        {Ver(2, 1, 159), 1, 400},    // cycle 50
        {Ver(2, 1, 110), 6, 1200},   // discrete 300 kept as 44: cycle 1100
        {Ver(2, 1, 110), 7, 2300},   // 600 as 88: cycle 2200
    };
    for (const Case& c : cases) {
        const forge::Bytes tape =
            forge::SectionTape(CursorShape(c.version, c.discreteCode), c.ticks, {1, 6, 2024}, {2, 6, 2024});
        for (const std::uint32_t block : {250u, 7u}) {
            SCOPED_TRACE(::testing::Message() << std::hex << c.version << std::dec << " code " << c.discreteCode
                                              << " block " << block);
            const auto fresh = [&] { return opctest::MemoryTapeStream(tape.data(), tape.size(), block); };
            // A stream whose pages are all whole.
            const auto readThrough = [&] {
                auto stream = fresh();
                std::vector<std::uint8_t> all(tape.size());
                stream->Read(all.data(), static_cast<std::uint32_t>(all.size()));
                return stream;
            };
            ArchiveSection s = CursorSection(fresh(), c.version, c.ticks);
            ASSERT_GT(s.sampleLayout.phases, 0u);
            unsigned checked = 0, across = 0;  // samples read, and those across a page edge
            const std::uint64_t span = 256 * block;
            for (const ChannelFamily f : {ChannelFamily::AI, ChannelFamily::AO, ChannelFamily::DI, ChannelFamily::DO})
                for (std::uint32_t ch = 0; ch < ChannelsOf(s, f); ++ch) {
                    if (!IsChannelRecorded(s, f, ch)) continue;
                    const std::uint32_t p = ChannelPeriod(s, f, ch);
                    for (const std::uint64_t from : {std::uint64_t {0}, AlignToPeriod(s, f, ch, c.ticks / 2)}) {
                        s.stream = from == 0 ? fresh() : readThrough();
                        TSampleCursor cursor(s, f, ch, from);
                        std::vector<std::uint8_t> scratch(cursor.SampleBytes());
                        for (; cursor.Tick() <= c.ticks; cursor.Next()) {
                            const std::uint64_t k = cursor.Tick();
                            ASSERT_EQ(cursor.Position(), s.dataOffset + SampleOffset(s, f, ch, k))
                                << static_cast<int>(f) << " " << ch << " tick " << k;
                            ASSERT_TRUE(ForgedSample(f, ch, k, cursor.Bytes(scratch.data())))
                                << static_cast<int>(f) << " " << ch << " tick " << k;
                            ++checked;
                            across += cursor.Position() / span != (cursor.Position() + scratch.size() - 1) / span;
                        }
                        EXPECT_EQ(cursor.Tick(), AlignToPeriod(s, f, ch, c.ticks) + p);
                    }
                }
            EXPECT_GT(checked, 1000u);
            if (block == 7) {
                EXPECT_GT(across, 0u);
            }
            // The samples of the tick after the last lie past the tape's end.
            TSampleCursor past(s, ChannelFamily::DO, 0, AlignToPeriod(s, ChannelFamily::DO, 0, c.ticks));
            past.Next();
            std::vector<std::uint8_t> scratch(past.SampleBytes());
            EXPECT_EQ(Raised([&] { past.Bytes(scratch.data()); }), "data");
        }
    }
}

// The tables hold for every tick, also past 32 bits, where SampleOffset
// works the offsets out channel by channel, and across the longest cycles
// of the mangled discrete periods.
TEST(SampleCursor, StepsAsTheChannelSumGoes) {
    opctest::MixedLayouts layouts(0xD1B54A32D192ED03ull);
    for (int layout = 0; layout < 16; ++layout) {
        SCOPED_TRACE(layout);
        const ArchiveSection s = layouts.Section(layout);
        ASSERT_GT(s.sampleLayout.phases, 0u);
        for (const ChannelFamily f : {ChannelFamily::AI, ChannelFamily::AO, ChannelFamily::DI, ChannelFamily::DO})
            for (std::uint32_t ch = 0; ch < ChannelsOf(s, f); ++ch) {
                if (!IsChannelRecorded(s, f, ch)) continue;
                const std::uint64_t p = ChannelPeriod(s, f, ch), cycle = s.sampleLayout.cycle.Divisor();
                // From tick 0, and across the last cycle edge before 2^32 and 2^32 itself.
                const std::uint64_t edge = (1ull << 32) / cycle * cycle;
                for (const std::uint64_t from :
                     {std::uint64_t {0}, edge - 500 * p, AlignToPeriod(s, f, ch, 1ull << 32) - 500 * p}) {
                    TSampleCursor cursor(s, f, ch, from);
                    for (int step = 0; step < 1000; ++step, cursor.Next())
                        ASSERT_EQ(cursor.Position(), s.dataOffset + SampleOffsetByChannels(s, f, ch, cursor.Tick()))
                            << static_cast<int>(f) << " " << ch << " tick " << cursor.Tick();
                }
            }
    }
}

// Reads at a position against the tape's bytes: before any page is whole,
// inside whole pages, across their edges (two pages, two buffers), at the
// end, and from a device that answers short; none moves the position that
// a seek set and the next read reads from.
TEST(SampleCursor, BytesAtAPositionAsTheTapeHasThem) {
    constexpr std::uint32_t Block = 7, Span = 256 * Block;
    std::vector<std::uint8_t> tape(3 * Span + 100);
    for (std::size_t i = 0; i < tape.size(); ++i) tape[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
    const auto size = static_cast<std::uint32_t>(tape.size());
    auto stream = opctest::MemoryTapeStream(tape.data(), tape.size(), Block);
    // True when the bytes came straight from a whole page.
    const auto expect = [&](std::uint64_t at, std::uint32_t n) {
        std::uint8_t scratch[8] {};
        const std::uint8_t* got = stream->BytesAt(at, n, scratch);
        EXPECT_EQ(std::memcmp(got, tape.data() + at, n), 0) << "at " << at << " n " << n;
        return got != scratch;
    };
    stream->Seek(10, 0);
    EXPECT_FALSE(expect(Span + 3, 4));
    for (std::uint32_t at = 0; at < size; at += 8) expect(at, std::min(8u, size - at));
    EXPECT_TRUE(expect(Span + 3, 4));
    EXPECT_TRUE(expect(size - 2, 2));  // the last page, shorter
    for (const std::uint64_t edge : {std::uint64_t {Span}, std::uint64_t {2} * Span, std::uint64_t {3} * Span})
        for (std::uint32_t n = 1; n <= 4; ++n)
            for (std::uint64_t at = edge - n + 1; at < edge; ++at) EXPECT_FALSE(expect(at, n)) << "across " << edge;
    std::uint64_t start = 0, length = 0;
    ASSERT_NE(stream->Whole().PageOf(3 * Span + 1, start, length), nullptr);
    EXPECT_EQ(start, 3u * Span);
    EXPECT_EQ(length, 100u);
    for (const std::uint64_t at : {std::uint64_t {size} - 1, std::uint64_t {size}, std::uint64_t {1} << 40}) {
        std::uint8_t scratch[2];
        EXPECT_EQ(Raised([&] { stream->BytesAt(at, 2, scratch); }), "data") << at;
    }
    EXPECT_EQ(stream->Position(), 10u);
    std::uint8_t b[3];
    stream->Read(b, 3);
    EXPECT_EQ(std::memcmp(b, tape.data() + 10, 3), 0);

    // A block the device cuts short ends the data inside it; its page is never whole.
    stream = opctest::MemoryTapeStream(tape.data(), tape.size(), Block, 5);
    for (std::uint32_t at = 0; at + 5 <= size; at += Block) EXPECT_FALSE(expect(at + 1, 4));
    std::uint8_t scratch[2];
    EXPECT_EQ(Raised([&] { stream->BytesAt(Block * 300 + 4, 2, scratch); }), "data");
    EXPECT_EQ(stream->Whole().PageOf(Block * 300, start, length), nullptr);
    EXPECT_EQ(stream->Position(), 0u);
}
