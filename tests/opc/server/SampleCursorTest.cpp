// Walks over a channel's samples and reads that leave the stream's position
// alone, against the recorder's own layout (forged tapes) and the offsets
// worked out channel by channel: across cycle, block and page edges, with
// the mangled discrete periods, blocks that come short and the end of the
// tape.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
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

// Bytes that differ from their neighbours and from those a page away.
std::vector<std::uint8_t> PatternTape(std::size_t n) {
    std::vector<std::uint8_t> tape(n);
    for (std::size_t i = 0; i < n; ++i) tape[i] = static_cast<std::uint8_t>(i * 131 + i / 251);
    return tape;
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
    const std::vector<std::uint8_t> tape = PatternTape(3 * Span + 100);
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

// The runs of whole pages: none about a page not whole or past the end;
// one page, then its neighbours as they become whole, up to the shorter
// last page; and their bytes lie together, as the tape has them.
TEST(SampleCursor, RunsOfWholePages) {
    constexpr std::uint32_t Block = 7, Span = 256 * Block;
    const std::vector<std::uint8_t> tape = PatternTape(4 * Span + 100);
    const auto size = static_cast<std::uint32_t>(tape.size());
    auto stream = opctest::MemoryTapeStream(tape.data(), tape.size(), Block);
    using Run = std::pair<std::uint64_t, std::uint64_t>;
    const auto run = [&](std::uint64_t at) {
        const TTapeStream::WholeRun r = stream->RunAround(at);
        return Run {r.start, r.length};
    };
    // The page's first `blocks` blocks.
    const auto readPage = [&](std::uint32_t page, std::uint32_t blocks = 256) {
        std::uint8_t scratch[Block];
        for (std::uint32_t b = 0; b < blocks && page * Span + b * Block < size; ++b)
            stream->BytesAt(page * Span + b * Block, std::min(Block, size - (page * Span + b * Block)), scratch);
    };
    EXPECT_EQ(run(0), Run(0, 0));
    readPage(1, 255);
    EXPECT_EQ(run(Span), Run(0, 0));
    readPage(1);
    EXPECT_EQ(run(Span), Run(Span, Span));
    EXPECT_EQ(run(2 * Span - 1), Run(Span, Span));
    EXPECT_EQ(run(2 * Span), Run(0, 0));
    readPage(2);
    readPage(4);  // the last, of 100 bytes
    EXPECT_EQ(run(4 * Span + 99), Run(4 * Span, 100));
    EXPECT_EQ(run(2 * Span + 5), Run(Span, 2 * Span));
    readPage(3);
    readPage(0);
    EXPECT_EQ(run(0), Run(0, size));
    for (const std::uint64_t at : {std::uint64_t {size}, std::uint64_t {1} << 40}) EXPECT_EQ(run(at), Run(0, 0));
    EXPECT_EQ(std::memcmp(stream->Base(), tape.data(), size), 0);
}

namespace {

// The bytes a read gives, or what it raised.
std::string ReadOrRaised(const std::function<const std::uint8_t*(std::uint8_t*)>& read, std::size_t n) {
    std::string got;
    const std::string raised = Raised([&] {
        std::vector<std::uint8_t> scratch(n);
        const std::uint8_t* b = read(scratch.data());
        got.assign(reinterpret_cast<const char*>(b), n);
    });
    return raised == "none" ? got : raised;
}

}  // namespace

// Reads at random channels and ticks of every family, on a stream read
// through before and on a fresh one, with blocks of 250 bytes and of 7:
// the reader reads what the recorder wrote, across page edges too, and the
// tick after the last raises.
TEST(SampleReader, ReadsWhatTheRecorderWrote) {
    struct Case {
        std::uint32_t version;
        unsigned discreteCode;
        std::uint32_t ticks;
    };
    const Case cases[] = {{Ver(2, 1, 159), 1, 400}, {Ver(2, 1, 110), 6, 1200}, {Ver(2, 1, 110), 7, 2300}};
    std::uint64_t x = 0x2545F4914F6CDD1Dull;
    for (const Case& c : cases) {
        const forge::Bytes tape =
            forge::SectionTape(CursorShape(c.version, c.discreteCode), c.ticks, {1, 6, 2024}, {2, 6, 2024});
        for (const std::uint32_t block : {250u, 7u})
            for (const bool readThrough : {false, true}) {
                SCOPED_TRACE(::testing::Message() << std::hex << c.version << std::dec << " block " << block
                                                  << (readThrough ? " read through" : " fresh"));
                auto stream = opctest::MemoryTapeStream(tape.data(), tape.size(), block);
                ArchiveSection s = CursorSection(stream, c.version, c.ticks);
                ASSERT_FALSE(s.sampleLayout.jumps.empty());
                if (readThrough) {
                    std::vector<std::uint8_t> all(tape.size());
                    stream->Seek(0, 0);
                    stream->Read(all.data(), static_cast<std::uint32_t>(all.size()));
                }
                unsigned checked = 0;
                for (const ChannelFamily f :
                     {ChannelFamily::AI, ChannelFamily::AO, ChannelFamily::DI, ChannelFamily::DO}) {
                    std::vector<std::uint32_t> recorded;
                    for (std::uint32_t ch = 0; ch < ChannelsOf(s, f); ++ch)
                        if (IsChannelRecorded(s, f, ch)) recorded.push_back(ch);
                    if (recorded.empty()) continue;
                    TSampleReader reader(s, f);
                    std::vector<std::uint8_t> scratch(reader.SampleBytes());
                    for (int i = 0; i < 3000; ++i) {
                        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
                        const std::uint32_t ch = recorded[x % recorded.size()];
                        const std::uint64_t k = AlignToPeriod(s, f, ch, (x >> 20) % (c.ticks + 1));
                        ASSERT_TRUE(ForgedSample(f, ch, k, reader.Bytes(ch, k, scratch.data())))
                            << static_cast<int>(f) << " " << ch << " tick " << k;
                        ++checked;
                    }
                    const std::uint32_t ch = recorded.back();
                    const std::uint64_t past = AlignToPeriod(s, f, ch, c.ticks) + ChannelPeriod(s, f, ch);
                    EXPECT_EQ(Raised([&] { reader.Bytes(ch, past, scratch.data()); }), "data") << static_cast<int>(f);
                }
                EXPECT_GT(checked, 9000u);
            }
    }
}

namespace {

// A stream over the first `size` bytes of the tape, read through if asked.
std::shared_ptr<TTapeSectionStream> PatternStream(const std::vector<std::uint8_t>& tape, std::size_t size,
                                                  std::uint32_t block, std::size_t limit, bool readThrough) {
    auto stream = opctest::MemoryTapeStream(tape.data(), size, block, limit);
    if (readThrough) {
        std::vector<std::uint8_t> all(size);
        stream->Read(all.data(), static_cast<std::uint32_t>(size));
    }
    return stream;
}

}  // namespace

// Any channel and tick, also past a family's channels and past 32 bits,
// of sections with and without the table of jumps (the longest cycles),
// read as SampleOffset and the stream read them, on a fresh stream, one
// read through and one whose blocks come short: the same bytes, or the
// same failure. A sample that ends the tape is read, one a byte longer
// raises, also once the run of whole pages is known.
TEST(SampleReader, ReadsAsSampleOffsetAndTheStream) {
    const std::vector<std::uint8_t> tape = PatternTape(100'000);
    opctest::MixedLayouts layouts(0x9E3779B97F4A7C15ull);
    unsigned tabled = 0, untabled = 0, raised = 0, read = 0;
    const auto bytesOf = [](TSampleReader& reader, std::uint32_t ch, std::uint64_t k) {
        return ReadOrRaised([&](std::uint8_t* b) { return reader.Bytes(ch, k, b); }, reader.SampleBytes());
    };
    for (int layout = 0; layout < 16; ++layout) {
        ArchiveSection s = layouts.Section(layout);
        s.dataOffset = 37;
        (s.sampleLayout.jumps.empty() ? untabled : tabled)++;
        for (const int variant : {0, 1, 2}) {
            SCOPED_TRACE(::testing::Message() << "layout " << layout << " variant " << variant);
            const std::uint32_t block = variant == 2 ? 7 : 250;
            const std::size_t limit = variant == 2 ? 5 : SIZE_MAX;
            s.stream = PatternStream(tape, tape.size(), block, limit, variant == 1);
            // Another stream over the same tape, so that neither read fetches for the other.
            const auto plain = PatternStream(tape, tape.size(), block, limit, false);
            for (const ChannelFamily f :
                 {ChannelFamily::AI, ChannelFamily::AO, ChannelFamily::DI, ChannelFamily::DO}) {
                TSampleReader reader(s, f);
                const std::size_t n = reader.SampleBytes();
                if (n == 0) continue;
                for (int i = 0; i < 600; ++i) {
                    const std::uint64_t r = layouts.Next();
                    const auto ch = static_cast<std::uint32_t>(r % (ChannelsOf(s, f) + 2));
                    const std::uint64_t ticks[] = {r >> 16 & 0xFFF, UINT32_MAX - (r >> 16 & 0xFF),
                                                   (1ull << 32) + (r >> 16 & 0xFF), r >> 16};
                    const std::uint64_t k = ticks[r >> 8 & 3];
                    const std::string want = ReadOrRaised(
                        [&](std::uint8_t* b) { return plain->BytesAt(s.dataOffset + SampleOffset(s, f, ch, k), n, b); }, n);
                    ASSERT_EQ(bytesOf(reader, ch, k), want) << static_cast<int>(f) << " " << ch << " tick " << k;
                    (want == "data" ? raised : read)++;
                }
                if (variant != 1 || SampleOffset(s, f, 0, 0) >= SampleOffset(s, f, 0, 1000)) continue;
                const std::uint64_t end = s.dataOffset + SampleOffset(s, f, 0, 1000) + n;
                if (end > tape.size()) continue;
                for (const std::uint64_t size : {end, end - 1}) {
                    s.stream = PatternStream(tape, size, block, limit, true);
                    TSampleReader ending(s, f);
                    ASSERT_NE(bytesOf(ending, 0, 0), "data");  // finds the run
                    const std::string want =
                        size == end ? std::string(reinterpret_cast<const char*>(tape.data()) + end - n, n) : "data";
                    EXPECT_EQ(bytesOf(ending, 0, 1000), want) << static_cast<int>(f) << " size " << size;
                    EXPECT_EQ(bytesOf(ending, 0, 1000), want) << static_cast<int>(f) << " size " << size;
                }
                s.stream = PatternStream(tape, tape.size(), block, limit, true);
            }
        }
    }
    EXPECT_GT(tabled, 0u);
    EXPECT_GT(untabled, 0u);
    EXPECT_GT(raised, 1000u);
    EXPECT_GT(read, 1000u);
}
