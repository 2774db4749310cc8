/*
 * Forges complete tape files in memory and checks that TRegViewTape turns them back into the
 * values that were put in. A device function builds the configuration, and the file is joined from
 * header, configuration blocks and sample records in the order the reader takes them. The forge
 * computes each code and bit from tick and channel, so a test can predict a sample without stored
 * reference data. The configuration and the layout given to the forge describe the same channels
 * and have to be changed together. Some tests load in one call, others run the reading steps one
 * by one to reach raw data or alter a field in between.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "model/Regconfig.h"
#include "platform/DateTime.h"
#include "platform/Stream.h"
#include "records/Regtape.h"
#include "support/ConfigBuilder.h"
#include "support/TapeForge.h"

namespace {

using forge::Bytes;
using forge::Stamp;
using testsupport::ConfigBuilder;

// Positions in the device's list of archive rates, not the dividers themselves: position 1 records
// every 5th tick, and position 8 stands for a channel that is not recorded.
constexpr std::uint8_t Rate1 = 0, Rate5 = 1, Rate10 = 2, RateNone = 8;

struct ByteStream {
    explicit ByteStream(const Bytes& b) {
        S.Write(b.data(), static_cast<std::int32_t>(b.size()));
        // Writing leaves the position at the end, where the reader would find no bytes left.
        S.SetPosition(0);
    }
    rtl::TMemoryStream S;
};

// A device of the newest layout with every kind of recorded channel.
std::unique_ptr<TRegConfig> RecordingDevice(std::uint32_t timeStep = 100) {
    ConfigBuilder b(RegVersion(2, 1, 158));
    // Pages of 16 trends, as this firmware's page records need.
    b.AI(3).AO(1).DI(4).DO(2).Device().TimeStep(timeStep).Display(4, 16);
    auto cfg = b.Make();
    cfg->AI[0].ArchivePeriod = Rate1;
    cfg->AI[1].ArchivePeriod = Rate5;
    cfg->AI[2].ArchivePeriod = RateNone;
    cfg->AO[0].ArchivePeriod = Rate10;
    // One setting covers the discrete inputs and outputs alike.
    cfg->DIOLogSpeed = Rate1;
    // Position 1 is a mode that records. An input whose mode is off would lose the bits the forge
    // writes for it.
    for (auto& di : cfg->DI) di.ModeIndex = 1;
    return cfg;
}

// The dividers of RecordingDevice in the forge's terms: analog inputs at 1, 5 and not recorded,
// the analog output at 10, discrete lines at every tick with 2 bytes for inputs and 2 for outputs.
const forge::TapeLayout RecordingLayout{{1, 5, 0}, {10}, 1, 2, 2};

// The sample count goes into both header and records, so the two agree. The stop stamp is not
// derived from it: the caller has to choose one that fits the device's time step if the period is
// to pass.
Bytes TapeFile(const TRegConfig& cfg, std::uint32_t sampleCount, const Stamp& start, const Stamp& stop) {
    Bytes file = forge::TapeHeaderV2(cfg.Info.FirmwareVersion, 2, 4660, 5, sampleCount, start, stop);
    forge::Append(file, forge::ConfigBlocksV2(cfg));
    forge::Append(file, forge::SampleHead());
    forge::Append(file, forge::SampleRecords(RecordingLayout, sampleCount));
    return file;
}

const Stamp Ten{3, 4, 2023, 10, 0, 0, 0};

TEST(TapeFile, WholeTapeDecodesToThePredictedSamples) {
    const auto cfg = RecordingDevice();
    const std::uint32_t n = 40;
    // 40 ticks of 100 ms make 4 seconds, hence the stop at 10:00:04.00.
    ByteStream in(TapeFile(*cfg, n, Ten, {3, 4, 2023, 10, 0, 4, 0}));
    TRegViewTape tape;
    tape.LoadFromStream(in.S);
    EXPECT_TRUE(tape.Loaded);
    // Reading must end exactly at the last byte; a wrong block size or divider would leave bytes
    // over or run short.
    EXPECT_EQ(in.S.Position(), in.S.Size());
    EXPECT_DOUBLE_EQ(tape.Period, 100.0);
    EXPECT_EQ(tape.Config.Info.AIChannels.size(), 3u);
    ASSERT_EQ(tape.AIData.size(), 3u);
    EXPECT_EQ(tape.AIData[1].Divider, 5u);
    // Divider 0 marks a channel without records. It keeps its place in the list, so indexes still
    // match the configuration.
    EXPECT_EQ(tape.AIData[2].Divider, 0u);
    // Ticks run from 0 to n inclusive, so 40 samples mean 41 ticks.
    for (std::uint32_t t = 0; t <= n; ++t) {
        SCOPED_TRACE(t);
        const auto& a0 = tape.AIData[0];
        EXPECT_EQ(tape.AIValue(0, t), ScaleAnalogCode(forge::PredictedCode(t, 0), a0.Low, a0.High));
        const auto& a1 = tape.AIData[1];
        // Between its records a channel holds the last one: for t = 7 the integer division makes t
        // / 5 * 5 = 5, so the code of tick 5 is expected.
        EXPECT_EQ(tape.AIValue(1, t), ScaleAnalogCode(forge::PredictedCode(t / 5 * 5, 1), a1.Low, a1.High));
        const auto& o0 = tape.AOData[0];
        EXPECT_EQ(tape.AOValue(0, t),
                  ScaleAnalogCode(forge::PredictedCode(t / 10 * 10, forge::OutputChannelBase), o0.Low, o0.High));
        for (unsigned k = 0; k < 4; ++k) EXPECT_EQ(tape.DIState(k, t), forge::PredictedBit(t, k) ? 1 : 0);
        for (unsigned k = 0; k < 2; ++k) EXPECT_EQ(tape.DOState(k, t), forge::PredictedBit(t, k) ? 1 : 0);
    }
    EXPECT_EQ(rtl::MilliSecondsBetween(tape.SampleTime(10), tape.StartTimeDst), 1000);
}

// Runs the steps by hand to see the unscaled codes and packed bits. Each step starts where the one
// before left the stream, so the order is fixed. ReadEventItems must take nothing here, as the
// file has no event block.
TEST(TapeFile, RawSamplesAlongTheStoringRoad) {
    const auto cfg = RecordingDevice();
    const std::uint32_t n = 25;
    ByteStream in(TapeFile(*cfg, n, Ten, {3, 4, 2023, 10, 0, 2, 50}));
    TRegViewTape tape;
    tape.ReadHeader(in.S);
    tape.Config.LoadInfoBlock(in.S, tape.Config.Info.FirmwareVersion);
    tape.Config.LoadChannelBlock(in.S);
    tape.ReadEventItems(in.S);
    tape.ReadChannelTable(in.S);
    TRegTapeData data;
    tape.ReadSamples(in.S, data);
    EXPECT_EQ(in.S.Position(), in.S.Size());
    ASSERT_EQ(data.AICodes.size(), 3u);
    // Ticks 0, 5, 10, 15, 20 and 25 give 25 / 5 + 1 = 6 codes, stored without gaps, so index i
    // belongs to tick 5 * i.
    ASSERT_EQ(data.AICodes[1].size(), n / 5 + 1);
    for (std::size_t i = 0; i < data.AICodes[1].size(); ++i)
        EXPECT_EQ(data.AICodes[1][i], forge::PredictedCode(5 * i, 1));
    ASSERT_EQ(data.DOBits.size(), 2u);
    // States are packed 32 to a word, lowest bit first: tick 25 is bit 25 of word 0.
    for (std::uint32_t t = 0; t <= n; ++t) EXPECT_EQ((data.DOBits[1][t / 32] >> (t % 32)) & 1, forge::PredictedBit(t, 1));
}

// The time between the stamps is held against sample count times base period. The limit itself
// still passes: 3150 and 2850 ms are accepted, 3160 and 2840 ms refused. With 0 or 2 samples a
// stop five minutes later is let through, with 3 it is refused.
TEST(TapeFile, SamplePeriodWithinFivePercentOfTheBase) {
    struct Case {
        std::uint32_t SampleCount;
        Stamp Stop;
        bool Passes;
    };
    // 30 ticks of 100 ms: 3000 ms; 5 % is 150 ms either way.
    const Case cases[] = {
        {30, {3, 4, 2023, 10, 0, 3, 15}, true},   {30, {3, 4, 2023, 10, 0, 3, 16}, false},
        {30, {3, 4, 2023, 10, 0, 2, 85}, true},   {30, {3, 4, 2023, 10, 0, 2, 84}, false},
        {2, {3, 4, 2023, 10, 5, 0, 0}, true},     {3, {3, 4, 2023, 10, 5, 0, 0}, false},
        {0, {3, 4, 2023, 10, 5, 0, 0}, true},
    };
    const auto cfg = RecordingDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.SampleCount << " samples, stop " << c.Stop.Seconds << "." << c.Stop.Hundredths);
        // The whole file is forged although only LoadHeader runs, because the base period comes
        // from the configuration blocks behind the header.
        ByteStream in(TapeFile(*cfg, c.SampleCount, Ten, c.Stop));
        TRegViewTape tape;
        if (c.Passes) {
            EXPECT_NO_THROW(tape.LoadHeader(in.S));
        } else {
            EXPECT_THROW(tape.LoadHeader(in.S), ERTapeException);
        }
    }
}

// A device of firmware 1.4, a model its information block can name: four
// inputs, eight outputs, nine signal descriptors.
std::unique_ptr<TRegConfig> OldDevice(std::uint32_t timeStep = 100) {
    ConfigBuilder b(RegVersion(1, 4, 0));
    b.AI(4).DI(3).DO(8).RTDNominals(1).Device().Signals({1, 2, 3, 4, 6, 7, 8, 9, 10}).TimeStep(timeStep);
    auto cfg = b.Make();
    cfg->AI[0].ArchivePeriod = Rate1;
    // The rate alone is not enough: an input whose signal is off gets divider 0 whatever its rate.
    cfg->AI[0].Signal = 1;
    for (std::size_t i = 1; i < cfg->AI.size(); ++i) cfg->AI[i].ArchivePeriod = RateNone;
    cfg->DIOLogSpeed = Rate1;
    return cfg;
}

// Ticks without a length: the information block reader refuses the device
// already, and the period check would not divide by it either.
TEST(TapeFile, BasePeriodOfZeroIsRefused) {
    const auto cfg = OldDevice(0);
    // Makes sure the builder passed the zero on; otherwise the exception below could have another
    // cause.
    ASSERT_EQ(cfg->Info.TimeStepMs, 0u);
    Bytes file = forge::TapeHeaderLegacy40(RegVersion(1, 4, 0), 4660, 8, 10, Ten, {3, 4, 2023, 10, 0, 1, 0});
    forge::Append(file, forge::ConfigBlocksV13(*cfg));
    ByteStream in(file);
    TRegViewTape tape;
    EXPECT_THROW(tape.LoadHeader(in.S), rtl::Exception);
}

TEST(TapeFile, HugeSampleCountIsRefusedCleanly) {
    const auto cfg = RecordingDevice();
    Bytes file = TapeFile(*cfg, 20, Ten, {3, 4, 2023, 10, 0, 2, 0});
    ByteStream in(file);
    TRegViewTape tape;
    tape.ReadHeader(in.S);
    tape.Config.LoadInfoBlock(in.S, tape.Config.Info.FirmwareVersion);
    tape.Config.LoadChannelBlock(in.S);
    tape.ReadEventItems(in.S);
    tape.ReadChannelTable(in.S);
    // Set after the other steps, so that only ReadSamples meets the huge count. It is the largest
    // 32-bit value, for which count + 1 would wrap to 0 in 32 bits.
    tape.SampleCount = 0xFFFFFFFFu;
    TRegTapeData data;
    EXPECT_THROW(tape.ReadSamples(in.S, data), rtl::EReadError);
    // The file holds ticks 0 to 20, so the storage has to follow the bytes present and not the
    // announced count.
    EXPECT_LE(data.AICodes[0].size(), 21u);
}

// The old layout from end to end: an event block stands between configuration and samples, and the
// records follow without a head of their own.
TEST(TapeFile, LegacyTapeWithEventBlock) {
    const auto cfg = OldDevice();
    const std::uint32_t n = 30;
    Bytes file = forge::TapeHeaderLegacy40(RegVersion(1, 4, 0), 4660, 8, n, Ten, {3, 4, 2023, 10, 0, 3, 0});
    forge::Append(file, forge::ConfigBlocksV13(*cfg));
    forge::Append(file, forge::EventBlock(2));
    forge::Append(file, forge::SampleRecords({{1, 0, 0, 0}, {}, 1, 2, 2}, n));
    ByteStream in(file);
    TRegViewTape tape;
    tape.LoadFromStream(in.S);
    EXPECT_TRUE(tape.Loaded);
    EXPECT_EQ(in.S.Position(), in.S.Size());
    EXPECT_EQ(tape.Vendor, 2);
    EXPECT_EQ(tape.SerialNumber, 4660u);
    // Stops here if the first input came out as not recorded, and prints the settings that decide
    // it.
    ASSERT_EQ(tape.AIData.at(0).Divider, 1u) << "signal " << int(tape.AIData[0].SignalType) << " rate "
                                               << int(tape.Config.AI[0].ArchivePeriod) << " sig pos "
                                               << int(tape.Config.AI[0].Signal);
    ASSERT_EQ(tape.DiscreteDivider, 1);
    for (std::uint32_t t = 0; t <= n; ++t) {
        EXPECT_EQ(tape.AIValue(0, t), ScaleAnalogCode(forge::PredictedCode(t, 0), tape.AIData[0].Low, tape.AIData[0].High));
        for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(tape.DIState(k, t), forge::PredictedBit(t, k) ? 1 : 0);
        for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(tape.DOState(k, t), forge::PredictedBit(t, k) ? 1 : 0);
    }
}

}  // namespace
