/*
 * Checks the two steps that turn the sample area of a tape into data: building the channel table
 * from the configuration, and unpacking the records into codes and bit words. A test switches on
 * the channels it needs in a TapeFixture, then ReadTable or ReadAll forges a file for that
 * firmware and runs the steps on it. The version decides the header form, whether the area has a
 * head, and how discrete blocks are sized and filtered. Expected values come from the forge's
 * prediction functions, so the layout passed to ReadAll has to match the configuration. Streams
 * that end early must raise without storage being sized by the announced count.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/Stream.h"
#include "records/Regtape.h"
#include "support/ConfigBuilder.h"
#include "support/TapeForge.h"

namespace {

using forge::Bytes;
using testsupport::ConfigBuilder;

// Archive-rate positions of the device lists: dividers 1, 5, 10, 25, ..., none.
constexpr std::uint8_t Rate1 = 0, Rate5 = 1, Rate10 = 2, Rate25 = 3, Rate300 = 6, Rate600 = 7, RateNone = 8;

struct ByteStream {
    explicit ByteStream(const Bytes& b) {
        if (!b.empty()) S.Write(b.data(), static_cast<std::int32_t>(b.size()));
        S.SetPosition(0);
    }
    rtl::TMemoryStream S;
};

// A tape as the archive writer reads one: header, then (in place of the
// information and configuration blocks) the configuration set up by the
// test, then the sample area.
class TapeFixture {
public:
    // Starts with all channels off, so that a test records only what it switches on itself.
    TapeFixture(std::uint32_t version, unsigned ai, unsigned ao, unsigned di, unsigned dos) {
        ConfigBuilder(version).AI(ai).AO(ao).DI(di).DO(dos).Build(Tape.Config);
        for (auto& c : Tape.Config.AI) c.ArchivePeriod = RateNone;
        for (auto& c : Tape.Config.AO) c.ArchivePeriod = RateNone;
        Tape.Config.DIOLogSpeed = RateNone;
    }

    // Reads the header of `sampleCount` samples and the channel table from
    // the head of the sample area.
    void ReadTable(std::uint32_t sampleCount, const Bytes& area) {
        // Taken before ReadHeader, which writes this same field. The forged header carries the
        // version, so the configuration ends up with the one the test chose.
        const std::uint32_t v = Tape.Config.Info.FirmwareVersion;
        Bytes file = v >= RegVersion(1, 9, 0) ? forge::TapeHeaderV2(v, 2, 4660, 1, sampleCount, Start, Start)
                                               : forge::TapeHeaderLegacy40(v, 4660, 1, sampleCount, Start, Start);
        // Lets tests count positions from the first byte of the sample area.
        HeaderSize = file.size();
        forge::Append(file, area);
        // The stream outlives this call because ReadSamples goes on from the position left here
        // and the tests inspect it afterwards.
        In = std::make_unique<ByteStream>(file);
        Tape.ReadHeader(In->S);
        Tape.ReadChannelTable(In->S);
    }

    void ReadAll(std::uint32_t sampleCount, const forge::TapeLayout& layout) {
        // From firmware 1.9 the area opens with a head, which ReadChannelTable reads; in older
        // tapes the records start at once.
        Bytes area = Tape.Config.Info.FirmwareVersion >= RegVersion(1, 9, 0) ? forge::SampleHead() : Bytes{};
        forge::Append(area, forge::SampleRecords(layout, sampleCount));
        ReadTable(sampleCount, area);
        Tape.ReadSamples(In->S, Data);
    }

    TRegViewTape Tape;
    TRegTapeData Data;
    std::unique_ptr<ByteStream> In;
    std::size_t HeaderSize = 0;
    // Serves as start and stop alike, which is enough because none of the steps run by the fixture
    // checks the period.
    forge::Stamp Start{1, 2, 2022, 10, 0, 0, 0};
};

// The codes one channel should yield, at ticks 0, d, 2d and so on up to sampleCount inclusive: for
// 10 and 5 these are ticks 0, 5 and 10. d must not be 0, or the loop would never end.
std::vector<std::uint16_t> PredictedCodes(std::uint32_t sampleCount, std::uint32_t d, unsigned ch) {
    std::vector<std::uint16_t> v;
    // The 64-bit t cannot wrap when d is added near the top of the 32-bit range.
    for (std::uint64_t t = 0; t <= sampleCount; t += d) v.push_back(forge::PredictedCode(t, ch));
    return v;
}

// Packs the states of line k with one bit per record, not per tick: record i belongs to tick i * d
// and goes to bit i % 32 of word i / 32. For 103 and 5 there are 21 records in a single word. d
// must not be 0 here either.
std::vector<std::uint32_t> PredictedBits(std::uint32_t sampleCount, std::uint32_t d, unsigned k) {
    const std::size_t n = sampleCount / d + 1;
    std::vector<std::uint32_t> w((n + 31) / 32, 0);
    for (std::size_t i = 0; i < n; ++i)
        if (forge::PredictedBit(i * d, k)) w[i / 32] |= 1u << (i % 32);
    return w;
}

// Codes 1 to 65533 spread evenly from Low to High, so 32767 lies exactly in the middle, at 50 for
// a range of -50 to 150. Codes 0 and 0xFFFE give values just outside the range, and 0xFFFF gives
// NaN.
TEST(TapeCodes, ScaleOverTheLinearSpan) {
    EXPECT_TRUE(std::isnan(ScaleAnalogCode(0xFFFF, -50, 150)));
    const struct {
        std::uint16_t Code;
        float Value;
    } cases[] = {{0xFFFE, 151}, {0, -51}, {1, -50}, {65533, 150}, {32767, -50 + 200.0f * 32766 / 65532}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(ScaleAnalogCode(c.Code, -50, 150), c.Value) << c.Code;
}

// A 0 on either side gives the other number, and numbers without a common factor give 1.
TEST(TapeCodes, Gcd) {
    const struct {
        std::uint32_t A, B, G;
    } cases[] = {{0, 7, 7}, {7, 0, 7}, {12, 18, 6}, {5, 600, 5}, {25, 10, 5}, {17, 13, 1}};
    for (const auto& c : cases) EXPECT_EQ(Gcd(c.A, c.B), c.G) << c.A << ", " << c.B;
}

// Block sizes grow in steps, not byte by byte: at firmware 2.1.100, 16 lines fit into 2 bytes, 17
// need 4 and 64 need 8, while 65 inputs or outputs are refused. Firmware 1.8.2 already takes 4
// bytes for 9 inputs.
TEST(TapeChannelTable, DiscreteBlockSizesFollowTheFirmware) {
    struct Case {
        std::uint32_t Version;
        unsigned DI, DO;
        std::uint32_t DIBytes, DOBytes;  // 0, 0 with DIBytes 99: refused
    };
    const Case cases[] = {
        {RegVersion(1, 8, 2), 9, 4, 4, 2},
        {RegVersion(2, 1, 100), 16, 2, 2, 2},
        {RegVersion(2, 1, 100), 17, 0, 4, 0},
        {RegVersion(2, 1, 100), 64, 64, 8, 8},
        {RegVersion(2, 1, 100), 65, 1, 99, 0},
        {RegVersion(2, 1, 100), 8, 65, 99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Version << std::dec << " DI " << c.DI << " DO " << c.DO);
        TapeFixture f(c.Version, 1, 0, c.DI, c.DO);
        // Without a discrete rate the block size would be 0 whatever the number of lines.
        f.Tape.Config.DIOLogSpeed = Rate1;
        const Bytes head = c.Version >= RegVersion(1, 9, 0) ? forge::SampleHead() : Bytes{};
        if (c.DIBytes == 99) {
            EXPECT_THROW(f.ReadTable(10, head), ERTapeException);
            continue;
        }
        f.ReadTable(10, head);
        EXPECT_EQ(f.Tape.DIBitCount, c.DI);
        EXPECT_EQ(f.Tape.DOBitCount, c.DO);
        EXPECT_EQ(f.Tape.DIBytes, c.DIBytes);
        EXPECT_EQ(f.Tape.DOBytes, c.DOBytes);
    }
}

TEST(TapeChannelTable, DiscreteDividerOfSomeLinesKeepsOneByte) {
    const struct {
        std::uint32_t Version;
        std::uint8_t Rate;
        std::int32_t Divider;
    } cases[] = {
        {RegVersion(2, 1, 110), Rate600, 88},  {RegVersion(2, 1, 110), Rate300, 44},
        {RegVersion(2, 1, 122), Rate600, 600}, {RegVersion(2, 1, 101, 18), Rate600, 88},
        {RegVersion(2, 1, 101, 17), Rate600, 600}, {RegVersion(2, 1, 110), RateNone, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Version);
        TapeFixture f(c.Version, 1, 0, 2, 0);
        f.Tape.Config.DIOLogSpeed = c.Rate;
        f.ReadTable(0, forge::SampleHead());
        EXPECT_EQ(f.Tape.DiscreteDivider, c.Divider);
        // Two inputs take 2 bytes when they are recorded; with divider 0 the records have no input
        // block at all.
        EXPECT_EQ(f.Tape.DIBytes, c.Divider > 0 ? 2u : 0u);
    }
}

TEST(TapeChannelTable, SampleAreaHeadMustBeMarked) {
    TapeFixture f(RegVersion(1, 9, 0), 1, 0, 0, 0);
    EXPECT_THROW(f.ReadTable(0, forge::SampleHead(0x31)), ERTapeException);
    TapeFixture ok(RegVersion(1, 9, 0), 1, 0, 0, 0);
    ok.ReadTable(0, forge::SampleHead());
    // The head takes 6 bytes, and the table step leaves the stream at the first record.
    EXPECT_EQ(ok.In->S.Position(), static_cast<std::int64_t>(ok.HeaderSize + 6));
}

// An input gets a divider only if its signal is on and its rate lies within the list. Otherwise
// the divider is 0, but the entry stays, so indexes still match the device.
TEST(TapeChannelTable, AnalogChannelsOffOrWithoutRateAreNotRecorded) {
    TapeFixture f(RegVersion(2, 1, 140), 4, 2, 0, 0);
    auto& ai = f.Tape.Config.AI;
    ai[0].ArchivePeriod = Rate5;
    ai[1].ArchivePeriod = 0x85;  // a negative setting
    ai[2].ArchivePeriod = Rate10;
    ai[2].Signal = 200;  // outside the input's list: off
    ai[3].ArchivePeriod = 9;  // beyond the list
    f.Tape.Config.AO[1].ArchivePeriod = Rate25;
    f.ReadTable(0, forge::SampleHead());
    ASSERT_EQ(f.Tape.AIData.size(), 4u);
    ASSERT_EQ(f.Tape.AOData.size(), 2u);
    const std::uint32_t expected[] = {5, 0, 0, 0};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(f.Tape.AIData[i].Divider, expected[i]) << i;
    // The signal setting alone switches this input off, since Rate10 by itself would give divider
    // 10.
    EXPECT_EQ(f.Tape.AIData[2].SignalType, 0);
    EXPECT_NE(f.Tape.AIData[0].SignalType, 0);
    EXPECT_LT(f.Tape.AIData[0].Low, f.Tape.AIData[0].High);
    EXPECT_EQ(f.Tape.AOData[0].Divider, 0u);
    EXPECT_EQ(f.Tape.AOData[1].Divider, 25u);
}

// With 5 as the only divider, the area holds something for ticks 0, 5 and 10 and no bytes for the
// ticks between, where the reader must not take any.
TEST(TapeSamples, OnlyTheTicksOfTheRecordedDividers) {
    TapeFixture f(RegVersion(2, 1, 140), 3, 0, 0, 0);
    f.Tape.Config.AI[1].ArchivePeriod = Rate5;
    f.ReadAll(10, {{0, 5, 0}, {}, 0, 0, 0});
    EXPECT_EQ(f.In->S.Position(), f.In->S.Size());
    // After the header come 6 bytes of head and three codes of 2 bytes.
    EXPECT_EQ(f.In->S.Size(), static_cast<std::int64_t>(f.HeaderSize + 6 + 6));
    ASSERT_EQ(f.Data.AICodes.size(), 3u);
    EXPECT_TRUE(f.Data.AICodes[0].empty());
    EXPECT_EQ(f.Data.AICodes[1], PredictedCodes(10, 5, 1));
    EXPECT_TRUE(f.Data.AICodes[2].empty());
}

// The set of channels changes from tick to tick: tick 25 has inputs 0 and 2 and the discrete
// lines, tick 50 has all recorded channels, and ticks 101 to 103 have nothing, as the last
// multiple of 5 is 100.
TEST(TapeSamples, MixedDividersInRecordOrder) {
    TapeFixture f(RegVersion(2, 1, 140), 3, 2, 4, 2);
    auto& cfg = f.Tape.Config;
    cfg.AI[0].ArchivePeriod = Rate5;
    cfg.AI[1].ArchivePeriod = Rate10;
    cfg.AI[2].ArchivePeriod = Rate25;
    cfg.AO[0].ArchivePeriod = Rate10;
    cfg.DIOLogSpeed = Rate5;
    // Gives the inputs a mode that records, as one that is off could be left out at this firmware.
    for (auto& di : cfg.DI) di.ModeIndex = 1;
    const std::uint32_t n = 103;
    f.ReadAll(n, {{5, 10, 25}, {10, 0}, 5, 2, 2});
    EXPECT_EQ(f.In->S.Position(), f.In->S.Size());
    EXPECT_EQ(f.Data.AICodes[0], PredictedCodes(n, 5, 0));
    EXPECT_EQ(f.Data.AICodes[1], PredictedCodes(n, 10, 1));
    EXPECT_EQ(f.Data.AICodes[2], PredictedCodes(n, 25, 2));
    EXPECT_EQ(f.Data.AOCodes[0], PredictedCodes(n, 10, forge::OutputChannelBase));
    EXPECT_TRUE(f.Data.AOCodes[1].empty());
    ASSERT_EQ(f.Data.DIBits.size(), 4u);
    for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(f.Data.DIBits[k], PredictedBits(n, 5, k)) << "DI " << k;
    ASSERT_EQ(f.Data.DOBits.size(), 2u);
    for (unsigned k = 0; k < 2; ++k) EXPECT_EQ(f.Data.DOBits[k], PredictedBits(n, 5, k)) << "DO " << k;
}

TEST(TapeSamples, EveryDiscreteRecordFillsItsBit) {
    TapeFixture f(RegVersion(2, 1, 100), 1, 0, 3, 1);
    f.Tape.Config.DIOLogSpeed = Rate1;
    f.ReadAll(100, {{0}, {}, 1, 2, 2});
    for (const auto& bits : f.Data.DIBits) {
        ASSERT_EQ(bits.size(), 4u);
        // 101 records need 4 words. The last word begins with record 96, so its bits 0 to 4 are in
        // use, and a shift by 5 leaves those that must be 0.
        EXPECT_EQ(bits[3] >> 5, 0u) << "bits 101 to 127 carry no record";
    }
    EXPECT_EQ(f.Data.DIBits[2], PredictedBits(100, 1, 2));
    EXPECT_EQ(f.Data.DOBits[0], PredictedBits(100, 1, 0));
}

TEST(TapeSamples, DiscreteInputsOffAreLeftOutFromTheirFirmware) {
    TapeFixture f(RegVersion(2, 1, 130), 1, 0, 5, 0);
    auto& cfg = f.Tape.Config;
    cfg.DIOLogSpeed = Rate1;
    for (auto& di : cfg.DI) di.ModeIndex = 0;
    cfg.DI[0].ModeIndex = 1;
    cfg.DI[3].ModeIndex = 1;
    // The test rests on mode code 0 meaning off, so it first confirms what positions 0 and 1 of
    // the mode list hold.
    ASSERT_NE(cfg.Info.DIChannels[0].ModeCodes.at(1), 0) << "position 1 is a mode that records";
    ASSERT_EQ(cfg.Info.DIChannels[0].ModeCodes.at(0), 0);
    // The forged blocks set bits 1, 2 and 4 as well; they must change nothing.
    f.ReadAll(40, {{0}, {}, 1, 2, 0});
    // The count reaches up to the last recording input, number 3; it is not the number of
    // recording inputs, which is 2. Bits keep their places, so input 3 is still read from bit 3.
    EXPECT_EQ(f.Tape.DIBitCount, 4u);
    const std::uint32_t d = 1;
    EXPECT_EQ(f.Tape.DIDividers, (std::vector<std::uint32_t>{d, 0, 0, d, 0}));
    EXPECT_EQ(f.Data.DIBits[0], PredictedBits(40, 1, 0));
    EXPECT_TRUE(f.Data.DIBits[1].empty());
    EXPECT_TRUE(f.Data.DIBits[2].empty());
    EXPECT_EQ(f.Data.DIBits[3], PredictedBits(40, 1, 3));
    EXPECT_TRUE(f.Data.DIBits[4].empty());
}

// Nine inputs take 4 bytes at this firmware, which the layout has to state. Input 8 is checked
// because it is the first that does not fit into one byte.
TEST(TapeSamples, LegacyTapeWithoutAreaHead) {
    TapeFixture f(RegVersion(1, 8, 2), 2, 0, 9, 0);
    f.Tape.Config.AI[0].ArchivePeriod = Rate1;
    f.Tape.Config.DIOLogSpeed = Rate1;
    f.ReadAll(20, {{1, 0}, {}, 1, 4, 0});
    EXPECT_EQ(f.In->S.Position(), f.In->S.Size());
    EXPECT_EQ(f.Data.AICodes[0], PredictedCodes(20, 1, 0));
    EXPECT_EQ(f.Data.DIBits[8], PredictedBits(20, 1, 8));
}

// When the stream ends early the step raises, but the records read up to then stay in Data for the
// caller.
TEST(TapeSamples, ShortAreaKeepsWhatWasReadAndRaises) {
    TapeFixture f(RegVersion(2, 1, 140), 2, 0, 0, 0);
    f.Tape.Config.AI[0].ArchivePeriod = Rate1;
    f.Tape.Config.AI[1].ArchivePeriod = Rate5;
    Bytes area = forge::SampleHead();
    const Bytes records = forge::SampleRecords({{1, 5}, {}, 0, 0, 0}, 50);
    // Ticks 0 to 9 whole (10 + 2 codes), then half of tick 10.
    area.insert(area.end(), records.begin(), records.begin() + 2 * (10 + 2) + 2);
    // The header announces 50 samples while the area holds 13 codes, or 26 bytes, behind its head.
    f.ReadTable(50, area);
    EXPECT_THROW(f.Tape.ReadSamples(f.In->S, f.Data), rtl::EReadError);
    const auto want0 = PredictedCodes(9, 1, 0);
    const auto want1 = PredictedCodes(9, 5, 1);
    // The list may have room for the broken tick 10. Its contents are left open, so only the 10
    // and 2 codes of whole ticks are compared.
    ASSERT_GE(f.Data.AICodes[0].size(), want0.size());
    EXPECT_LE(f.Data.AICodes[0].size(), 11u) << "sized by what the stream holds";
    EXPECT_EQ(std::vector<std::uint16_t>(f.Data.AICodes[0].begin(), f.Data.AICodes[0].begin() + 10), want0);
    EXPECT_EQ(std::vector<std::uint16_t>(f.Data.AICodes[1].begin(), f.Data.AICodes[1].begin() + 2), want1);
}

// Here the count arrives through the header. Neither ReadHeader nor ReadChannelTable objects to
// it, so ReadSamples has to raise once the records run out, without first making room for 4
// billion ticks.
TEST(TapeSamples, HugeSampleCountIsRefusedWithoutAllocatingIt) {
    TapeFixture f(RegVersion(2, 1, 100), 2, 0, 2, 1);
    f.Tape.Config.AI[0].ArchivePeriod = Rate1;
    f.Tape.Config.DIOLogSpeed = Rate1;
    Bytes area = forge::SampleHead();
    forge::Append(area, forge::SampleRecords({{1, 0}, {}, 1, 2, 2}, 30));
    f.ReadTable(0xFFFFFFFFu, area);
    EXPECT_THROW(f.Tape.ReadSamples(f.In->S, f.Data), rtl::EReadError);
    // Ticks 0 to 30 are present: 31 codes for the input, and 31 bits for a discrete line, which
    // fit into one word.
    EXPECT_LE(f.Data.AICodes[0].size(), 32u);
    EXPECT_LE(f.Data.DIBits[0].size(), 1u);
    EXPECT_LE(f.Data.DOBits[0].size(), 1u);
}

// ReadSamples has to reset the data it is given even when there is nothing to read. A count of 0
// yields no records, not even for tick 0, whereas a larger count n covers ticks 0 to n.
TEST(TapeSamples, TapeWithoutSamplesKeepsNothingOfTheLastOne) {
    TapeFixture f(RegVersion(2, 1, 140), 2, 0, 2, 1);
    f.Tape.Config.AI[0].ArchivePeriod = Rate1;
    f.Tape.Config.DIOLogSpeed = Rate1;
    f.ReadAll(30, {{1, 0}, {}, 1, 2, 2});
    // Without old contents to clear, the checks at the end would prove nothing.
    ASSERT_FALSE(f.Data.AICodes[0].empty());

    TapeFixture next(RegVersion(2, 1, 140), 2, 0, 2, 1);
    next.Tape.Config.AI[0].ArchivePeriod = Rate1;
    next.Tape.Config.DIOLogSpeed = Rate1;
    // The filled data of the first tape becomes the target of the second read.
    next.Data = std::move(f.Data);
    next.ReadAll(0, {{1, 0}, {}, 1, 2, 2});
    EXPECT_EQ(next.In->S.Position(), next.In->S.Size());
    for (const auto& codes : next.Data.AICodes) EXPECT_TRUE(codes.empty());
    for (const auto& bits : next.Data.DIBits) EXPECT_TRUE(bits.empty());
    for (const auto& bits : next.Data.DOBits) EXPECT_TRUE(bits.empty());
}

}  // namespace
