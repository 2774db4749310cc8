// Section headers of archive tapes: the blocks, the layouts of the channel
// records, the range tables and where each sample lies, checked against
// tapes forged from the byte layouts.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "opc/server/SectionHeader.h"
#include "support/ConfigBuilder.h"
#include "support/SectionForge.h"
#include "tests/opc/server/MemoryTape.h"
#include "tests/opc/server/MixedLayouts.h"
#include "tests/opc/server/TapeDevice.h"

using namespace opcserver;
using opctest::Raised;
using forge::Bytes;
using forge::SectionShape;
using forge::Ver;

namespace {

std::shared_ptr<TTapeSectionStream> MemoryStream(const Bytes& tape) {
    return opctest::MemoryTapeStream(tape.data(), tape.size());
}

// The tape header as the archive refresh reads it, then the section
// header parse; ticks of one second.
ArchiveSection OpenSection(std::shared_ptr<TTapeSectionStream> stream) {
    ArchiveSection s;
    s.stream = std::move(stream);
    // The stream must stand at the start of the tape, since the magic, the type byte and the block
    // are read one after another from its current position; the type is already consumed when
    // ReadBlock16 is told it.
    s.stream->Read(s.magic.data(), 4);
    EXPECT_EQ(std::string(s.magic.begin(), s.magic.end()), "RTF2");
    EXPECT_EQ(s.stream->ReadByte(), 1);
    std::uint8_t count = 0;
    std::uint16_t size = 0;
    std::string bytes;
    s.stream->ReadBlock16(1, count, size, bytes);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(size, 32);
    s.tapeHeader = TTapeHeader::FromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()));
    // Taken only once the header block is read, so it points at the first section block: 4 bytes
    // of magic, 1 of type, 3 of count and size, 32 of header and 2 of CRC give 42.
    s.headerOffset = s.stream->Position();
    // One second is 10,000,000 units of 100 ns, so 60 ticks end at 600,000,000; the tests that
    // expect 1000 ms per tick rest on this.
    s.endTime = FileTime {s.TickCount()} * 10'000'000;
    return s;
}

// Failures of the parse pass through to the caller, which is how the malformed headers are checked
// with Raised around this call.
ArchiveSection Parsed(const Bytes& tape) {
    ArchiveSection s = OpenSection(MemoryStream(tape));
    EnsureHeaderParsed(s);
    return s;
}

const forge::Stamp Start {1, 6, 2024};
const forge::Stamp Stop {1, 6, 2024, 1};

// Puts `before` between the tape header and the section's blocks and `after` behind them, so a
// test can slip in raw blocks. No samples are written, so such tapes serve for header fields, not
// for reading values.
Bytes HeaderOnly(const SectionShape& shape, const Bytes& before = {}, const Bytes& after = {}) {
    Bytes tape = forge::TapeHeaderV2(shape.TapeVersion, 0, 1, 1, 10, Start, Stop);
    forge::Append(tape, before);
    forge::Append(tape, forge::SectionHeaderBlocks(shape));
    forge::Append(tape, after);
    return tape;
}

// Seeks from the start of the stream and so moves its position; the two bytes are joined low byte
// first.
std::uint16_t U16At(TTapeSectionStream& s, std::uint64_t at) {
    std::uint8_t b[2];
    s.Seek(static_cast<std::int64_t>(at), 0);
    s.Read(b, 2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

// SampleOffset gives the start of a discrete family's mask, so the channel's own byte is added
// here, lowest bit first: channel 10 is bit 2 of the second byte.
bool BitAt(TTapeSectionStream& s, std::uint64_t at, unsigned k) {
    s.Seek(static_cast<std::int64_t>(at + k / 8), 0);
    return s.ReadByte() >> (k % 8) & 1;
}

// Every recorded sample of every tick where the forge put it.
void ExpectSamplesWhereForged(ArchiveSection& s, const forge::TapeLayout& layout) {
    TTapeSectionStream& stream = *s.stream;
    unsigned checked = 0;
    // The last tick is included because the recorder writes tick 0 as well: a tape of 60 ticks
    // holds samples for 61 of them.
    for (std::uint64_t k = 0; k <= s.TickCount(); ++k) {
        for (std::uint32_t i = 0; i < s.aiCount; ++i) {
            // The caller's layout needs one divider for each analog input, with 0 for one that is
            // not recorded.
            ASSERT_EQ(IsChannelRecorded(s, ChannelFamily::AI, i), layout.AIDividers[i] != 0) << "AI " << i;
            // AlignToPeriod rounds down, so a tick it changes has no sample of this channel: with
            // period 10, tick 27 becomes 20 and is skipped.
            if (!IsChannelRecorded(s, ChannelFamily::AI, i) || AlignToPeriod(s, ChannelFamily::AI, i, k) != k) continue;
            ASSERT_EQ(U16At(stream, s.dataOffset + SampleOffset(s, ChannelFamily::AI, i, k)), forge::PredictedCode(k, i))
                << "AI " << i << " tick " << k;
            ++checked;
        }
        for (std::uint32_t i = 0; i < s.aoCount; ++i) {
            // The recorded check has to come first, as a channel that is left out can have period
            // 0, and a remainder by 0 is undefined.
            if (!IsChannelRecorded(s, ChannelFamily::AO, i) || k % ChannelPeriod(s, ChannelFamily::AO, i)) continue;
            // Outputs are forged under numbers shifted by OutputChannelBase, so output 0 is
            // compared with a different sequence from input 0.
            ASSERT_EQ(U16At(stream, s.dataOffset + SampleOffset(s, ChannelFamily::AO, i, k)),
                      forge::PredictedCode(k, forge::OutputChannelBase + i))
                << "AO " << i << " tick " << k;
            ++checked;
        }
        for (const ChannelFamily f : {ChannelFamily::DI, ChannelFamily::DO}) {
            const std::uint32_t n = f == ChannelFamily::DI ? s.diCount : s.doCount;
            for (std::uint32_t i = 0; i < n; ++i) {
                if (!IsChannelRecorded(s, f, i) || k % ChannelPeriod(s, f, i)) continue;
                // The bit is chosen by channel number, not by rank among the recorded channels; an
                // unrecorded input in between still takes up its bit.
                ASSERT_EQ(BitAt(stream, s.dataOffset + SampleOffset(s, f, i, k), i), forge::PredictedBit(k, i))
                    << (f == ChannelFamily::DI ? "DI " : "DO ") << i << " tick " << k;
                ++checked;
            }
        }
    }
    // Without this, a layout in which every channel was skipped would pass with nothing compared.
    EXPECT_GT(checked, 0u);
}

// The mask holds the descriptors the input may use and the selector counts through its set bits:
// mask 0b101 with selector 1 means descriptor 2. Selector 1 on the default mask 1 is out of range.
forge::SectionInput Input(unsigned periodCode, std::uint32_t mask = 1, unsigned selector = 0) {
    forge::SectionInput in;
    in.PeriodCode = periodCode;
    in.Mask = mask;
    in.Selector = selector;
    return in;
}

// Four inputs of mixed periods (one not recorded), outputs, discrete
// inputs and outputs, in the forms of that tape version.
SectionShape Mixed(std::uint32_t version) {
    SectionShape s;
    s.TapeVersion = s.DeviceVersion = s.ConfigVersion = version;
    s.Descriptors = {{1, 0, 100}, {0, 0, 0}, {8, -5, 5}};
    // Period codes 0, 1 and 2 stand for 1, 5 and 10 ticks, and code 8 leaves the channel
    // unrecorded, so the third input has a header record but takes no room among the samples.
    s.Inputs = {Input(0), Input(2, 0b101, 1), Input(8), Input(1, 0b11, 1), Input(3, 0b100)};
    if (version >= Ver(2, 0, 0)) {
        s.Outputs = {{1}, {8}};
        // Counts the outputs held in the base part; an output appended below is beyond it and
        // becomes an extra one with a range of its own.
        s.BaseOutputs = 2;
        // Extra outputs come with the longer configuration block.
        if (version >= Ver(2, 1, 100) && !(version >= Ver(2, 2, 0) && version <= Ver(2, 2, 3, 255))) {
            s.Outputs.push_back({2, -1.5f, 7.25f});
            // Together with the 3 base outputs this makes 17, so the last discrete output falls in
            // the third byte of the mask.
            s.ExtraDiscreteOutputs = 14;
        }
    }
    // Each pair is a mask and an index into its set bits. From tape version 2.1.124 an input is
    // recorded when the chosen bit is not bit 0: {0b1010, 1} picks bit 3 and is recorded, {0b11,
    // 0} picks bit 0 and is not.
    s.DiscreteInputs = {{0b110, 0}, {0b101, 0}, {0b1010, 1}, {0b11, 0}};
    s.DiscreteOutputs = 3;
    s.DiscretePeriodCode = 1;
    return s;
}

}  // namespace

TEST(SectionHeader, SamplesWhereTheRecorderWritesThem) {
    for (const std::uint32_t v : {Ver(1, 9, 0), Ver(1, 10, 8), Ver(1, 10, 14), Ver(2, 0, 5), Ver(2, 0, 255, 255),
                                  Ver(2, 1, 50), Ver(2, 1, 60), Ver(2, 1, 105), Ver(2, 1, 124), Ver(2, 1, 140),
                                  Ver(2, 1, 158, 255), Ver(2, 1, 159), Ver(2, 1, 160, 255), Ver(2, 2, 2)}) {
        SCOPED_TRACE(::testing::Message() << std::hex << v);
        const SectionShape shape = Mixed(v);
        ArchiveSection s = Parsed(forge::SectionTape(shape, 60, Start, Stop));
        EXPECT_TRUE(s.headerParsed);
        EXPECT_EQ(s.aiCount, shape.Inputs.size());
        // Mixed gives no outputs before 2.0.0, two for 2.1.60 and three for 2.1.105, so this also
        // checks that the extra output is counted just where the format has it.
        EXPECT_EQ(s.aoCount, shape.Outputs.size());
        EXPECT_EQ(s.diCount, shape.DiscreteInputs.size());
        EXPECT_EQ(s.doCount, shape.DiscreteOutputs + shape.ExtraDiscreteOutputs);
        EXPECT_EQ(s.descriptorCount, shape.Descriptors.size());
        EXPECT_EQ(s.deviceVersion, v);
        EXPECT_EQ(s.configVersion, v);
        EXPECT_EQ(s.msPerTick, 1000.0);
        ExpectSamplesWhereForged(s, forge::SectionSampleLayout(shape));
    }
}

TEST(SectionHeader, WholeTapesOfAConfiguration) {
    for (const std::uint32_t fw : {Ver(2, 1, 157), Ver(2, 1, 160)}) {
        SCOPED_TRACE(::testing::Message() << std::hex << fw);
        TRegConfig cfg;
        testsupport::ConfigBuilder builder(fw);
        builder.AI(3).AO(1).DI(5).DO(2).Pages(4, 16);
        builder.Device().Signals({0, 1, 2});
        builder.Build(cfg);
        for (std::size_t i = 0; i < cfg.AI.size(); ++i) {
            // The index serves as the period code, so the three inputs get codes 0, 1 and 2, which
            // must come back as 1, 5 and 10 ticks.
            cfg.AI[i].ArchivePeriod = static_cast<std::uint8_t>(i);
            cfg.AI[i].Signal = 1;
        }
        for (auto& c : cfg.DI) c.ModeIndex = 1;
        const Bytes tape = forge::WholeTapeV2(cfg, fw, 0, 4242, 0x1A00, 40, Start, Stop);
        ArchiveSection s = OpenSection(MemoryStream(tape));
        ASSERT_EQ(Raised([&] { EnsureHeaderParsed(s); }), "none");
        std::vector<std::uint32_t> periods;
        for (std::uint32_t i = 0; i < s.aiCount; ++i) periods.push_back(ChannelPeriod(s, ChannelFamily::AI, i));
        EXPECT_EQ(periods, (std::vector<std::uint32_t> {1, 5, 10}));
        forge::TapeLayout layout;
        // The dividers are copied from the parsed periods, so the helper's recorded check cannot
        // fail here; the list compared above and the sample values are the independent evidence.
        for (std::uint32_t p : periods) layout.AIDividers.push_back(p);
        ExpectSamplesWhereForged(s, layout);
    }
}

TEST(SectionHeader, ServedByTheDevice) {
    const SectionShape shape = Mixed(Ver(2, 1, 159));
    const Bytes tape = forge::SectionTape(shape, 30, Start, Stop);
    opctest::TapeDevice device({opctest::TapeOf(0x1A00, tape)});
    ArchiveSection s = OpenSection(device.Stream(0x1A00, static_cast<std::uint32_t>(tape.size())));
    // A failed exchange leaves the header unparsed; the next read parses it.
    device.SetTimeout(100);
    // Armed only after OpenSection has read the tape header, so that the unanswered exchange falls
    // into the section header's parse.
    device.Dev().AddFault({emulator::FaultKind::NoReply, 0x67, 1, 1, 0});
    // A new stream is needed because the old one has already fetched the beginning of the tape and
    // could answer from it without an exchange.
    s.stream = device.Stream(0x1A00, static_cast<std::uint32_t>(tape.size()));
    EXPECT_EQ(Raised([&] { EnsureHeaderParsed(s); }), "exchange");
    EXPECT_FALSE(s.headerParsed);
    // Clears the requests made so far, so the offsets counted below belong to the retry and the
    // sample reads.
    device.Dev().ClearLog();
    // The retry works on the same section, so the failed attempt must not leave counts or channel
    // records behind that a second parse would add to.
    EnsureHeaderParsed(s);
    EXPECT_TRUE(s.headerParsed);
    ExpectSamplesWhereForged(s, forge::SectionSampleLayout(shape));
    // Each block came from the device once.
    const auto offsets = device.RequestedOffsets();
    // A set drops duplicates, so equal sizes mean that no block was requested twice.
    EXPECT_EQ(std::set<std::uint32_t>(offsets.begin(), offsets.end()).size(), offsets.size());
    // Rounds up to whole blocks of 250 bytes: a tape of 1000 bytes needs 4 requests, one of 1001
    // needs 5.
    EXPECT_EQ(offsets.size(), (tape.size() + 249) / 250);
}

TEST(SectionHeader, BlockFraming) {
    SectionShape shape = Mixed(Ver(2, 1, 159));
    // A count-0 block has no CRC: the next byte is the next block's type.
    ArchiveSection s = Parsed(HeaderOnly(shape, {0x26, 0, 9, 0}));
    // The inserted block is type 0x26, count 0 and size 9, four bytes in all. Skipping 9 bytes of
    // payload or two of CRC would lose the start of the next block, and the five inputs would not
    // be found.
    EXPECT_EQ(s.aiCount, 5u);
    // A header that ends with the stream is complete.
    shape.EndBlock = false;
    const Bytes bare = HeaderOnly(shape);
    s = Parsed(bare);
    EXPECT_TRUE(s.headerParsed);
    // With no end block the samples would begin where the stream stops, so the data offset equals
    // its length.
    EXPECT_EQ(s.dataOffset, bare.size());
    // The header offset must lie inside the stream.
    ArchiveSection outside = OpenSection(MemoryStream(bare));
    // This is the first offset past the last byte. A header may run up to the end of the stream,
    // but it may not start there.
    outside.headerOffset = static_cast<std::uint32_t>(bare.size());
    EXPECT_EQ(Raised([&] { EnsureHeaderParsed(outside); }), "data");
    EXPECT_FALSE(outside.headerParsed);
}

TEST(SectionHeader, MalformedHeaders) {
    const SectionShape good = Mixed(Ver(2, 1, 159));
    const auto with = [&](const std::function<void(SectionShape&)>& change) {
        // Works on a copy, so each case differs from the good header by its own change alone.
        SectionShape s = good;
        change(s);
        return HeaderOnly(s);
    };
    forge::Rec device(48);
    device.U8(40, 1);  // one input, but no mask block follows
    struct Case {
        const char* name;
        Bytes tape;
        // The number names the block that is blamed, for example 18 for too many descriptors or 19
        // for masks that arrive before the configuration they depend on.
        std::string raised;
    } cases[] = {
        {"block type 0", HeaderOnly(good, {0}), "section 0"},
        {"masks before the configuration", HeaderOnly(good, forge::Table(19, {})), "section 19"},
        {"selector beyond the list", with([](SectionShape& s) { s.Inputs[0].Selector = 1; }), "section 33"},
        {"descriptor 25", with([](SectionShape& s) { s.Inputs[0].Mask = 1u << 25; }), "section 33"},
        {"period code 9", with([](SectionShape& s) { s.Inputs[0].PeriodCode = 9; }), "section 33"},
        {"range index 4 of T5", with([](SectionShape& s) {
             // The type has to change along with the index, since the limit belongs to the range
             // table: index 4 is valid for type 6, as the test of analog ranges shows.
             s.Descriptors[0].Type = 5;
             s.Inputs[0].Index = 4;
         }), "section 33"},
        {"17 descriptors", with([](SectionShape& s) { s.Descriptors.resize(17); }), "section 18"},
        {"discrete period code 9", with([](SectionShape& s) { s.DiscretePeriodCode = 9; }), "section 32"},
        {"device block of tape 1.8", with([](SectionShape& s) { s.TapeVersion = Ver(1, 8, 0); }), "section 16"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Raised([&] { Parsed(c.tape); }), c.raised);
    }
    SectionShape noEnd = good;
    // The forged end block is dropped so that the hand-written one is the one met. Its count of 2
    // is the fault; the same bytes with count 1 get past this check in the case below.
    noEnd.EndBlock = false;
    EXPECT_EQ(Raised([&] { Parsed(HeaderOnly(noEnd, {}, {48, 2, 0, 0, 0, 0})); }), "section 48");
    Bytes missing = forge::TapeHeaderV2(Ver(2, 1, 159), 0, 1, 1, 10, Start, Stop);
    forge::Append(missing, forge::Table(16, {device}));
    forge::Append(missing, {48, 1, 0, 0, 0, 0});
    // The end block itself is accepted here, and the error names the mask block that the device's
    // one input requires but that never came.
    EXPECT_EQ(Raised([&] { Parsed(missing); }), "section 19");
    ArchiveSection s;
    // A descriptor that no header has filled in has no range, and asking for one raises instead of
    // returning a number that looks usable.
    EXPECT_EQ(Raised([&] { s.descriptors[3].RangeMin(); }), "data");
}

TEST(SectionHeader, DiscreteLayout) {
    struct Case {
        std::uint32_t config;
        std::uint32_t di, periodCode;
        // The mangled periods are the low byte of the real ones: 300 - 256 = 44 and 600 - 512 =
        // 88. Twenty inputs fit in 3 bytes, yet the mask takes 4 from version 1.9.0 and 6 before
        // it; with period code 8 nothing is recorded and the mask has no bytes.
        std::uint32_t period, maskBytes;
    } cases[] = {
        {Ver(1, 10, 8), 1, 6, 44, 2},    {Ver(1, 10, 8), 1, 7, 88, 2},   {Ver(1, 10, 14), 1, 6, 300, 2},
        {Ver(2, 1, 101, 18), 1, 6, 44, 2}, {Ver(2, 1, 122), 1, 6, 300, 2}, {Ver(1, 9, 0), 20, 1, 5, 4},
        {Ver(1, 8, 255, 255), 20, 1, 5, 6}, {Ver(1, 9, 0), 16, 8, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.config << std::dec << " code " << c.periodCode);
        ArchiveSection s;
        s.configVersion = c.config;
        s.diCount = c.di;
        s.discretePeriodCode = c.periodCode;
        s.tapeHeader.sampleCount = 10;
        // Works from the fields set by hand above, without a stream or a parse, so they must be
        // filled in before the call.
        ComputeSectionLayout(s);
        EXPECT_EQ(s.discretePeriod, c.period);
        EXPECT_EQ(s.diMaskBytes, c.maskBytes);
        // No recording flags are set here, so the mask spans all the inputs; with flags it ends at
        // the last recorded one, as the next test shows.
        EXPECT_EQ(s.diMaskChannels, c.di);
    }
}

TEST(SectionHeader, DiscreteRecordingByMode) {
    SectionShape shape = Mixed(Ver(2, 1, 124));
    // The set bits chosen are 1, 0 and 2, so the first and third inputs are recorded and the
    // second is not. Index 5 lies beyond a mask of two bits and the last mask is empty; both count
    // as not recorded.
    shape.DiscreteInputs = {{0b110, 0}, {0b101, 0}, {0b101, 1}, {0b11, 5}, {0, 0}};
    ArchiveSection s = Parsed(HeaderOnly(shape));
    EXPECT_EQ(s.diRecorded, (std::vector<std::uint8_t> {1, 0, 1, 0, 0}));
    EXPECT_EQ(s.lastRecordedDi, 2);
    // The mask reaches to the last recorded input, so its length is that index plus one: input 1
    // keeps its place though it is not recorded, while inputs 3 and 4 get none.
    EXPECT_EQ(s.diMaskChannels, 3u);
    // Before 2.1.124.0 every input is recorded.
    shape.TapeVersion = Ver(2, 1, 123, 255);
    // Only the tape version was lowered; the configuration version is still 2.1.124, so it is the
    // tape's version that decides whether modes count.
    s = Parsed(HeaderOnly(shape));
    EXPECT_EQ(s.diRecorded, (std::vector<std::uint8_t>(5, 1)));
    EXPECT_EQ(s.lastRecordedDi, 4);
}

TEST(SectionHeader, SampleOffsetOfTheSecondInput) {
    ArchiveSection s;
    s.aiCount = 2;
    s.aiChannels.resize(2);
    s.aiChannels[0].period = 5;
    s.aiChannels[1].period = 10;
    // Tick 0 holds both inputs (4 bytes), tick 5 only input 0 (2 bytes), and at tick 10 input 0
    // comes first (2 bytes), which puts input 1 at 8.
    EXPECT_EQ(SampleOffset(s, ChannelFamily::AI, 1, 10), 8u);
    EXPECT_EQ(SampleOffset(s, ChannelFamily::AI, 0, 0), 0u);
    EXPECT_EQ(SampleOffset(s, ChannelFamily::AI, 1, 0), 2u);
    EXPECT_EQ(AlignToPeriod(s, ChannelFamily::AI, 1, 27), 20u);
    EXPECT_FALSE(IsChannelRecorded(s, ChannelFamily::AI, 2));
    // A family value outside the four known ones is answered with false, as is a channel past the
    // count above.
    EXPECT_FALSE(IsChannelRecorded(s, static_cast<ChannelFamily>(4), 0));
}

TEST(SectionHeader, RangeVariantsAtTheirBoundaries) {
    using enum RangeVariant;
    struct Case {
        std::uint32_t version;
        // The variants do not simply advance with the version: W starts at 1.10.15, 2.0.0 goes
        // back to N, W returns at 2.1.125 and 2.2.0 drops to N again until 2.2.4. A single "from
        // this version on" test would therefore be wrong.
        RangeVariant t6, t5;
    } cases[] = {
        {Ver(1, 10, 5, 255), N, N}, {Ver(1, 10, 6), X, N},        {Ver(1, 10, 9, 255), X, N},
        {Ver(1, 10, 10), N, N},     {Ver(1, 10, 14, 255), N, N},  {Ver(1, 10, 15), W, W},
        {Ver(1, 255, 255, 255), W, W}, {Ver(2, 0, 0), N, N},      {Ver(2, 1, 101, 19), N, N},
        {Ver(2, 1, 101, 20), X, N}, {Ver(2, 1, 111, 255), X, N},  {Ver(2, 1, 112), N, N},
        {Ver(2, 1, 124, 255), N, N}, {Ver(2, 1, 125), W, W},      {Ver(2, 1, 255, 255), W, W},
        {Ver(2, 2, 0), N, N},       {Ver(2, 2, 3, 255), N, N},    {Ver(2, 2, 4), W, W},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.version);
        EXPECT_EQ(RangeVariantFor(RangeTable::T6, c.version), c.t6);
        EXPECT_EQ(RangeVariantFor(RangeTable::T5, c.version), c.t5);
        // T7 shares the column of T5; X occurs for T6 alone.
        EXPECT_EQ(RangeVariantFor(RangeTable::T7, c.version), c.t5);
    }
    struct Value {
        RangeTable table;
        RangeVariant variant;
        std::uint32_t index;
        float lo, hi;
    } values[] = {
        {RangeTable::T5, W, 0, 380.43002f, 1500.95f},     {RangeTable::T5, N, 3, 1200.0f, 2500.0f},
        {RangeTable::T6, W, 2, -14.900021f, 1830.9001f},  {RangeTable::T6, W, 12, -203.1f, 115.60003f},
        {RangeTable::T6, X, 4, -270.0f, 400.0f},          {RangeTable::T6, N, 1, -50.0f, 1700.0f},
        {RangeTable::T7, W, 4, -63.0f, 191.0f},           {RangeTable::T7, N, 3, -50.0f, 200.0f},
    };
    for (const auto& v : values) {
        float lo = 0, hi = 0;
        ASSERT_TRUE(LookUpRange(v.table, v.variant, v.index, lo, hi));
        // Compared exactly, since the limits are table constants passed through without
        // arithmetic.
        EXPECT_EQ(lo, v.lo);
        EXPECT_EQ(hi, v.hi);
    }
    float lo = 0, hi = 0;
    // Above, T6 takes index 12 and T7 takes index 4; the next index of each must be refused, even
    // when another variant is asked for.
    EXPECT_FALSE(LookUpRange(RangeTable::T6, X, 13, lo, hi));
    EXPECT_FALSE(LookUpRange(RangeTable::T7, N, 5, lo, hi));
}

TEST(SectionHeader, AnalogRangesByLayout) {
    enum { A, B, C };
    struct Case {
        std::uint32_t config;
        int layout;
    } cases[] = {{Ver(2, 0, 255, 255), A}, {Ver(2, 1, 0), B}, {Ver(2, 1, 158, 255), B},
                 {Ver(2, 1, 159), C},      {Ver(2, 2, 1), B}, {Ver(2, 2, 4), C}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.config);
        SectionShape shape;
        shape.TapeVersion = shape.ConfigVersion = c.config;
        // Held fixed while the configuration version varies, which shows that the device version
        // picks the T6 variant: the last input has the same range in every case.
        shape.DeviceVersion = Ver(2, 1, 105);  // variant X of T6
        shape.Descriptors = {{8, 0, 1}, {13, -7, 40}, {16, -1, 1}, {14, 2, 10}, {1, -3, 30}, {6, 0, 0}};
        const auto in = [](unsigned descriptor, bool user, float lo, float hi) {
            // A mask with a single bit leaves one choice, so the default selector 0 picks exactly
            // the wanted descriptor.
            forge::SectionInput i = Input(2, 1u << descriptor);
            i.UserScale = user;
            i.Lo = lo;
            i.Hi = hi;
            i.Factor = 2.5f;
            i.TimeUnit = 2;
            i.Index = 4;
            return i;
        };
        shape.Inputs = {in(0, false, 0, 100), in(0, false, 100, 0), in(1, true, 0, 50), in(2, true, 80, 20),
                       in(3, true, 0, 4),    in(4, false, 9, 9),   in(3, false, 0, 0), in(5, false, 0, 0)};
        shape.Outputs = {{1}, {8}};
        shape.BaseOutputs = 2;
        const ArchiveSection s = Parsed(HeaderOnly(shape));
        ASSERT_EQ(s.aiChannels.size(), 8u);
        const auto range = [&s](std::size_t i) { return std::pair {s.aiChannels[i].rangeMin, s.aiChannels[i].rangeMax}; };
        EXPECT_EQ(s.rangeMargin, 0.15f);
        for (std::size_t i : {0, 1}) {
            // The margin is a share of the span: 0.15 * 100 = 15 is added on both sides of 0 to
            // 100. The second input has its limits swapped and must give the same, so they are put
            // in order first.
            EXPECT_FLOAT_EQ(range(i).first, -15.0f);
            EXPECT_FLOAT_EQ(range(i).second, 115.0f);
        }
        // The range left at zero where that layout does not supply one for the input.
        const std::pair<float, float> kept {0.0f, 0.0f};
        // The lower limit comes from the descriptor and the upper from the user scale with its
        // margin, 50 * 1.15 = 57.5.
        EXPECT_EQ(range(2), c.layout == A ? kept : std::pair(-7.0f, 50.0f * 1.15f));
        // The user limits 80 and 20 are put in order but get no margin.
        EXPECT_EQ(range(3), c.layout == C ? std::pair(20.0f, 80.0f) : kept);
        // The scale end 4 times the factor 2.5 gives 10, the time unit multiplies it by 60 to 600,
        // and the margin makes it 690.
        EXPECT_EQ(range(4), c.layout == A ? kept : std::pair(2.0f, 4.0f * 2.5f * 60.0f * 1.15f));
        EXPECT_EQ(range(5), std::pair(-3.0f, 30.0f));
        // Without a user scale the descriptor's upper limit 10 is only multiplied by the factor
        // 2.5; neither time unit nor margin applies.
        EXPECT_EQ(range(6), c.layout == A ? kept : std::pair(2.0f, 25.0f));
        EXPECT_EQ(range(7), std::pair(-270.0f, 400.0f));
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(s.aiChannels[i].period, 10u);
        ASSERT_EQ(s.aoChannels.size(), 2u);
        EXPECT_EQ(s.aoChannels[0].period, 5u);
        EXPECT_EQ(s.aoChannels[0].rangeMax, 20.0f);
        // Period code 8 again: an output that is not recorded keeps both its period and its range
        // at zero.
        EXPECT_EQ(s.aoChannels[1].period, 0u);
        EXPECT_EQ(s.aoChannels[1].rangeMax, 0.0f);
    }
}

TEST(SectionHeader, ExtraOutputsAndMarginOfOldConfigurations) {
    SectionShape shape = Mixed(Ver(2, 1, 159));
    ArchiveSection s = Parsed(HeaderOnly(shape));
    ASSERT_EQ(s.aoChannels.size(), 3u);
    EXPECT_EQ(s.aoBaseCount, 2u);
    EXPECT_EQ(s.aoExtraCount, 1u);
    // An extra output brings its limits in its own record, whereas the recorded base output below
    // has the fixed upper limit of 20.
    EXPECT_EQ(s.aoChannels[2].rangeMin, -1.5f);
    EXPECT_EQ(s.aoChannels[2].rangeMax, 7.25f);
    EXPECT_EQ(s.aoChannels[0].rangeMax, 20.0f);
    // The configuration block ahead of the device block adds the same.
    shape.ConfigFirst = true;
    ArchiveSection first = Parsed(HeaderOnly(shape));
    EXPECT_EQ(first.aoCount, 3u);
    EXPECT_EQ(s.doCount, 3u + 14u);
    // The base and extra counts come from different blocks and must add up in either order;
    // assigning instead of adding would lose one of them.
    EXPECT_EQ(first.doCount, s.doCount);
    EXPECT_EQ(first.aoChannels[2].rangeMax, 7.25f);
    // Selectable lists are the set bits of the masks.
    EXPECT_EQ(s.aiChannels[1].selectable, (std::vector<std::uint8_t> {0, 2}));
    shape = Mixed(Ver(1, 5, 2, 6));
    shape.TapeVersion = Ver(1, 10, 0);
    s = Parsed(HeaderOnly(shape));
    EXPECT_EQ(s.rangeMargin, 0.1f);
    EXPECT_TRUE(s.aoChannels.empty());
}


// The offsets worked out once per section are those of the channel-by-channel
// sum, for every place of a tick over layouts of mixed periods, also with the
// discrete periods a few releases mangled.
TEST(SectionHeader, PrecomputedOffsetsMatchTheChannelSum) {
    opctest::MixedLayouts layouts(0x9E3779B97F4A7C15ull);
    const auto next = [&] { return layouts.Next(); };
    for (int layout = 0; layout < 40; ++layout) {
        SCOPED_TRACE(layout);
        const ArchiveSection s = layouts.Section(layout);
        // Both conditions must hold first, for without a table the two sides compared below would
        // be worked out the same way.
        ASSERT_TRUE(s.sampleLayout.ready);
        ASSERT_GT(s.sampleLayout.phases, 0u) << "the cycle of " << s.discretePeriod << " was not tabulated";
        ArchiveSection plain = s;
        // Clearing the table makes SampleOffset sum channel by channel, while the rest of the
        // section stays identical.
        plain.sampleLayout = {};
        for (int i = 0; i < 2000; ++i) {
            const auto family = static_cast<ChannelFamily>(next() % 4);
            const std::uint32_t n = family == ChannelFamily::AI ? s.aiCount
                                  : family == ChannelFamily::AO ? s.aoCount
                                  : family == ChannelFamily::DI ? s.diCount
                                                                : s.doCount;
            if (n == 0) continue;
            const auto c = static_cast<std::uint32_t>(next() % n);
            if (!IsChannelRecorded(s, family, c)) continue;
            // Offsets are compared at ticks where the channel has a sample, hence the alignment.
            // The draws stay below 4,000,000,000 and so within 32 bits.
            const std::uint64_t tick = AlignToPeriod(s, family, c, next() % 4000000000ull);
            ASSERT_EQ(SampleOffset(s, family, c, tick), SampleOffset(plain, family, c, tick))
                << static_cast<int>(family) << " " << c << " tick " << tick;
        }
    }
}
