/*
 * Checks totalisers from their stored records up to the text that describes them. WriteRecord is
 * told the version, while ReadRecord takes it from the firmware version of the owning
 * configuration, so most tests build a configuration first. The version selects an 80, 200 or
 * 248-byte layout, the number of events read, the meaning of the source fields and whether jobs
 * are converted to flags. The later tests cover the choice between channel and expression, the
 * description lines and the expression check, which depend on that version too.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/RecordChecks.h"
#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/StringList.h"
#include "support/ConfigBuilder.h"
#include "support/SectionRecordChecks.h"
#include "support/StringListLines.h"

using testsupport::ConfigBuilder;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr std::uint32_t V1_9_3 = RegVersion(1, 9, 3);
constexpr std::uint32_t V1_10_16 = RegVersion(1, 10, 16);
constexpr std::uint32_t V1_10_18 = RegVersion(1, 10, 18);
constexpr std::uint32_t V2_1_30 = RegVersion(2, 1, 30);
constexpr std::uint32_t V2_2_1 = RegVersion(2, 2, 1);
constexpr std::uint32_t V2_1_60 = RegVersion(2, 1, 60);
constexpr std::uint32_t V2_1_80_0 = RegVersion(2, 1, 80, 0);
constexpr std::uint32_t V2_1_80_1 = RegVersion(2, 1, 80, 1);
constexpr std::uint32_t V2_1_90 = RegVersion(2, 1, 90);
constexpr std::uint32_t V2_1_110 = RegVersion(2, 1, 110);
constexpr std::uint32_t V2_1_128_49 = RegVersion(2, 1, 128, 49);
constexpr std::uint32_t V2_1_128_50 = RegVersion(2, 1, 128, 50);
constexpr std::uint32_t V2_1_140 = RegVersion(2, 1, 140);

std::unique_ptr<TRegConfig> MakeConfig(std::uint32_t version) {
    // Two totalisers let a test write from TTL[0] and read into TTL[1] under the same firmware
    // version. The four AI channels give the source channel numbers used below something to refer
    // to.
    return ConfigBuilder(version).AI(4).Totalisers(2).Make();
}

std::string InvalidText(std::uint32_t code) { return EMervaneInvalid(code).Message(); }

using testsupport::FloatAt;
using testsupport::ThrownText;

std::uint16_t U16At(const Bytes& r, std::size_t offset) {
    // The low byte comes first. Both bytes are promoted to int before the shift, so the high byte
    // is not lost and the cast merely narrows the result.
    return static_cast<std::uint16_t>(r[offset] | r[offset + 1] << 8);
}

// A totaliser with every field away from its default; jobs are of a type
// the export conversion leaves alone.
void Fill(TRegTTLConfig& t, std::uint8_t sourceType) {
    t.SourceType = sourceType;
    // 3 is a valid AI channel under either way of counting: the fourth of four from zero, or the
    // third from one.
    t.SourceChannel = 3;
    t.WorkMode = 1;
    t.TimeUnits = 2;
    t.Function = 3;
    t.ReportStartHour = 7;
    t.Digits = 2;
    t.Step = 0.25f;
    t.Units = "м3";
    t.Label = "расход пара";
    for (unsigned k = 0; k < TRegTTLConfig::EventCount; ++k) {
        // The type byte is 0 or 1 with no flag bits set. Layouts that drop the flags can then
        // still give back an equal event.
        t.Events[k].TypeByte = static_cast<std::uint8_t>(k & 1);
        t.Events[k].Digits = static_cast<std::uint8_t>(k + 1);
        // This gives 10.5, 21, 31.5 and 42, which a float holds exactly. The tests can therefore
        // compare setpoints with EXPECT_EQ and no tolerance.
        t.Events[k].Setpoint = 10.5f * float(k + 1);
        t.Events[k].Jobs = {MakeJob(jtDOOn, static_cast<std::uint8_t>(k)), MakeJob(jtDOOff, 1)};
    }
    t.Expression = "A1+A2*2";
    t.MbInterface = 1;
    t.MbRegisterType = 1;
    t.MbRegister = 0x1234;
    t.MbAddress = 16;
}

}  // namespace

TEST(TotaliserTest, RecordSizeByVersion) {
    const struct {
        std::uint32_t version;
        std::size_t size;
    } cases[] = {
        {RegVersion(1, 8, 255, 255), 0}, {RegVersion(1, 9, 0), 80},      {RegVersion(1, 10, 25), 80},
        {RegVersion(2, 0, 5), 0},        {RegVersion(2, 1, 24, 255), 0}, {RegVersion(2, 1, 25), 80},
        {RegVersion(2, 1, 53, 255), 80}, {RegVersion(2, 1, 54), 200},    {RegVersion(2, 1, 131, 255), 200},
        {RegVersion(2, 1, 132), 248},    {V2_2_1, 80},                   {RegVersion(2, 1, 160, 255), 248},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRegTTLConfig::RecordSize(c.version), c.size) << VersionToText(c.version);
}

// Written, read back into a fresh totaliser and written again, every band
// gives the same bytes; the decoded fields match what the layout carries.
TEST(TotaliserTest, RecordsRoundTripOverBands) {
    const struct {
        std::uint32_t version;
        std::uint8_t sourceType;
        std::size_t size;
        // The number of events expected back from the read, which for a 200-byte record depends on
        // the version and not on the size.
        unsigned events;
    } cases[] = {
        {V1_9_3, 1, 80, 4},      {V1_10_16, 1, 80, 4},    {V2_1_30, 1, 80, 4},      {V2_2_1, 1, 80, 4},
        {V2_1_60, 1, 200, 4},    {V2_1_110, 1, 200, 4},   {V2_1_128_49, 1, 200, 4}, {V2_1_128_50, 1, 200, 2},
        {V2_1_140, 0, 248, 2},   {V2_1_140, 1, 248, 2},   {V2_1_140, 2, 248, 2},    {V2_1_140, 3, 248, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(VersionToText(c.version) + " source " + std::to_string(c.sourceType));
        auto config = MakeConfig(c.version);
        TRegTTLConfig& t = config->TTL[0];
        Fill(t, c.sourceType);
        Bytes first;
        ASSERT_EQ(t.WriteRecord(c.version, first), c.size);
        ASSERT_EQ(first.size(), c.size);

        TRegTTLConfig& back = config->TTL[1];
        back.ReadRecord(first.data(), first.size());
        Bytes second;
        back.WriteRecord(c.version, second);
        // The second write can only repeat bytes that the read has recovered, so this also catches
        // a lost field that has no check of its own below.
        EXPECT_EQ(second, first);

        EXPECT_EQ(back.WorkMode, 1);
        EXPECT_EQ(back.Function, 3);
        EXPECT_EQ(back.ReportStartHour, 7);
        EXPECT_EQ(back.Digits, 2);
        EXPECT_EQ(back.Step, 0.25f);
        EXPECT_EQ(back.Units, "м3");
        EXPECT_EQ(back.Label, "расход пара");
        for (unsigned k = 0; k < c.events; ++k) {
            EXPECT_EQ(back.Events[k].TypeByte, t.Events[k].TypeByte) << k;
            EXPECT_EQ(back.Events[k].Digits, t.Events[k].Digits) << k;
            EXPECT_EQ(back.Events[k].Setpoint, t.Events[k].Setpoint) << k;
            EXPECT_EQ(back.Events[k].Jobs, t.Events[k].Jobs) << k;
        }
        // The target was fresh, so events beyond the count must still equal a default one. Fill
        // gave the source four events, and a reader taking too many would show here.
        for (unsigned k = c.events; k < TRegTTLConfig::EventCount; ++k)
            EXPECT_EQ(back.Events[k], TRegTTLEvent()) << "unused event " << k;
        if (c.size == 248) {
            EXPECT_EQ(back.SourceType, c.sourceType);
            EXPECT_EQ(back.TimeUnits, 2);
            // The long record stores the fields of the chosen source alone: a channel for type 1,
            // Modbus values for type 3. The others come back as the defaults of the fresh target,
            // though Fill had set them. The expression is kept for every source type tried.
            EXPECT_EQ(back.SourceChannel, c.sourceType == 1 ? 3 : 0);
            EXPECT_EQ(back.Expression, "A1+A2*2");
            EXPECT_EQ(back.MbRegister, c.sourceType == 3 ? 0x1234 : 0);
            EXPECT_EQ(back.MbAddress, c.sourceType == 3 ? 16u : 0u);
        } else {
            EXPECT_EQ(back.SourceChannel, 3);
            // The shorter layouts have no source type, so the reader derives it: a channel in the
            // record means type 1.
            EXPECT_EQ(back.SourceType, 1);
        }
    }
}

TEST(TotaliserTest, LegacyRecordLayout) {
    auto config = MakeConfig(V1_9_3);
    TRegTTLConfig& t = config->TTL[0];
    Fill(t, 1);
    t.Events[0].TypeByte = 0xA1;  // flags are not part of this layout
    Bytes r;
    t.WriteRecord(V1_9_3, r);
    // The source channel is the first byte here, whereas in the 248-byte record the source type
    // takes that place.
    EXPECT_EQ(r[0], 3);
    EXPECT_EQ(r[1], 0x21);        // work mode 1, time units 2
    EXPECT_EQ(r[2], 7 << 3 | 3);  // report hour 7, function 3
    EXPECT_EQ(r[3], 2);
    EXPECT_EQ(FloatAt(r, 4), 0.25f);
    // 0xA1 is cut to its low half, so the event type 1 survives and the flags above it do not.
    EXPECT_EQ(r[48], 0x01);
    EXPECT_EQ(r[49], 1);
    EXPECT_EQ(FloatAt(r, 50), 10.5f);
    // Jobs take one coded byte in this layout, the first of them six bytes into the event.
    EXPECT_EQ(r[54], EncodeEventJob(V1_9_3, MakeJob(jtDOOn, 0)));
    // Events are 8 bytes long from byte 48, so the fourth starts at 48 + 3 * 8 = 72, and its
    // setpoint follows the type and digits bytes.
    EXPECT_EQ(FloatAt(r, 74), 42.0f);  // fourth event from byte 72
}

// Byte 1 of the older layouts: work mode below, time units above, each
// replaced when out of range.
TEST(TotaliserTest, WorkModeAndTimeUnitsByte) {
    // What byte 1 means differs by version. 0x21 under 2.1.30 is one work mode of 33, out of range
    // and read as 0. Under 2.1.60 the low half alone counts and gives 1 with no time units. Under
    // 2.1.110 it gives work mode 1 and time units 2. Each half is replaced on its own: 0x3F there
    // keeps time units 3 and resets the work mode.
    const struct {
        std::uint32_t version;
        std::size_t size;
        std::uint8_t byte1;
        std::uint8_t workMode;
        std::uint8_t timeUnits;
    } cases[] = {
        {V1_9_3, 80, 0x25, 0, 2},   {V1_9_3, 80, 0x45, 0, 0},   {V1_9_3, 80, 0x31, 1, 3},
        {V2_1_30, 80, 0x21, 0, 0},  {V2_1_30, 80, 0x01, 1, 0},  {V2_1_60, 200, 0x21, 1, 0},
        {V2_1_110, 200, 0x21, 1, 2}, {V2_1_110, 200, 0x3F, 0, 3},
    };
    for (const auto& c : cases) {
        auto config = MakeConfig(c.version);
        TRegTTLConfig& t = config->TTL[0];
        Bytes r(c.size, 0);
        r[1] = c.byte1;
        t.ReadRecord(r.data(), r.size());
        EXPECT_EQ(t.WorkMode, c.workMode) << VersionToText(c.version) << " byte " << int(c.byte1);
        EXPECT_EQ(t.TimeUnits, c.timeUnits) << VersionToText(c.version) << " byte " << int(c.byte1);
    }
}

TEST(TotaliserTest, FunctionAndReportHourByte) {
    // The low three bits are the function and the upper five the hour. 0x1C is 3 << 3 | 4: hour 3
    // stays and function 4 becomes 0. 0xC1 is 24 << 3 | 1: function 1 stays and hour 24 becomes 0.
    const struct {
        std::uint8_t byte2;
        std::uint8_t function;
        std::uint8_t hour;
    } cases[] = {{0x1B, 3, 3}, {0x1C, 0, 3}, {0xBF, 0, 23}, {0xC1, 1, 0}, {0x04, 0, 0}};
    for (const auto& c : cases) {
        auto config = MakeConfig(V2_1_60);
        Bytes r(200, 0);
        r[2] = c.byte2;
        r[3] = 12;
        config->TTL[0].ReadRecord(r.data(), r.size());
        EXPECT_EQ(config->TTL[0].Function, c.function) << int(c.byte2);
        EXPECT_EQ(config->TTL[0].ReportStartHour, c.hour) << int(c.byte2);
        // The 12 in byte 3 is brought down to 8, not reset to 0 as the function and hour are.
        EXPECT_EQ(config->TTL[0].Digits, 8);
    }
}

TEST(TotaliserTest, LongRecordReplacesOutOfRangeValues) {
    auto config = MakeConfig(V2_1_140);
    TRegTTLConfig& t = config->TTL[0];
    Bytes r(248, 0);
    r[0] = 3;
    // Work mode 2, time units 4 and function 4 are each one above the highest value that other
    // tests here read back unchanged.
    r[1] = 2;
    r[2] = 4;
    r[3] = 4;
    r[4] = 1;
    r[5] = 2;   // register type
    r[8] = 1;   // value type
    r[9] = 5;   // protocol
    r[12] = 9;  // address
    r[16] = 24;
    r[17] = 200;
    // These start at non-zero values so that the zeros expected below prove the reader replaced
    // them, instead of merely leaving them alone.
    t.MbRegisterType = 1;
    t.MbValueType = 3;
    t.ReadRecord(r.data(), r.size());
    EXPECT_EQ(t.SourceType, 3);
    EXPECT_EQ(t.WorkMode, 0);
    EXPECT_EQ(t.TimeUnits, 0);
    EXPECT_EQ(t.Function, 0);
    EXPECT_EQ(t.ReportStartHour, 0);
    EXPECT_EQ(t.Digits, 8);
    EXPECT_EQ(t.MbInterface, 1);
    EXPECT_EQ(t.MbRegisterType, 0u);
    EXPECT_EQ(t.MbValueType, 0);
    EXPECT_EQ(t.MbProtocol, 0);
    EXPECT_EQ(t.MbAddress, 9u);

    r[0] = 4;  // unknown source type reads as the counter; the channel stays
    t.SourceChannel = 6;
    // Byte 4 belongs to the source fields. With an unknown source type its value must not end up
    // in the source channel, which is why 6 is expected to survive.
    r[4] = 2;
    t.ReadRecord(r.data(), r.size());
    EXPECT_EQ(t.SourceType, 0);
    EXPECT_EQ(t.SourceChannel, 6);
}

TEST(TotaliserTest, ExpressionSourceInLongRecord) {
    auto config = MakeConfig(V2_1_140);
    TRegTTLConfig& t = config->TTL[0];
    Fill(t, 2);
    Bytes r;
    t.WriteRecord(V2_1_140, r);
    // Fill set a channel and Modbus values, but for an expression source the source fields in
    // bytes 4 to 15 are written as zeros.
    EXPECT_EQ(Bytes(r.begin() + 4, r.begin() + 16), Bytes(12, 0));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&r[76])), "A1+A2*2");
    EXPECT_EQ(r[195], 0);

    // Source type 4 is written without source fields.
    t.SourceType = 4;
    // Emptying the buffer keeps bytes of the first record from satisfying the checks on the
    // second.
    r.clear();
    t.WriteRecord(V2_1_140, r);
    EXPECT_EQ(r[0], 4);
    EXPECT_EQ(Bytes(r.begin() + 4, r.begin() + 16), Bytes(12, 0));
}

TEST(TotaliserTest, ExpressionIsCutToItsField) {
    auto config = MakeConfig(V2_1_60);
    TRegTTLConfig& t = config->TTL[0];
    t.Expression = std::string(150, 'x');
    Bytes r;
    t.WriteRecord(V2_1_60, r);
    // The expression field runs from byte 80 to 199, which is 120 bytes. The 119th character is at
    // 80 + 118 = 198, and the last byte is kept for the terminator, so 150 characters come back as
    // 119.
    EXPECT_EQ(r[80 + 118], 'x');
    EXPECT_EQ(r[199], 0);
    config->TTL[1].ReadRecord(r.data(), r.size());
    EXPECT_EQ(config->TTL[1].Expression, std::string(119, 'x'));
}

TEST(TotaliserTest, LabelLengthByLayout) {
    // MakeConfig is handed over as a function because each version needs a configuration of its
    // own, and the member pointer tells the helper which section to test.
    testsupport::ExpectLabelKeptByLayout(&TRegConfig::TTL, MakeConfig,
                                         {{V1_9_3, 30}, {V2_1_30, 23}, {V2_1_140, 23}});
}

// Up to 2.1.128.49 the 200-byte record holds four events, from .50 two; the
// reader of .50 leaves the other two as they were.
TEST(TotaliserTest, EventCountBoundaryOf200ByteRecord) {
    auto config = MakeConfig(V2_1_128_49);
    TRegTTLConfig& t = config->TTL[0];
    Fill(t, 1);
    Bytes four;
    t.WriteRecord(V2_1_128_49, four);
    // Events are 10 bytes long from byte 40 here, so the fourth starts at 40 + 3 * 10 = 70. Its
    // setpoint is at 72 and its first job, now a word, at 76.
    EXPECT_EQ(FloatAt(four, 72), 42.0f);  // fourth event from byte 70
    EXPECT_EQ(U16At(four, 76), MakeJob(jtDOOn, 3));

    auto later = MakeConfig(V2_1_128_50);
    Fill(later->TTL[0], 1);
    Bytes two;
    later->TTL[0].WriteRecord(V2_1_128_50, two);
    EXPECT_EQ(FloatAt(two, 52), 21.0f);
    // Bytes 60 to 79 are where the third and fourth events used to be. They are written as zeros
    // although Fill gave those events values.
    EXPECT_EQ(Bytes(two.begin() + 60, two.begin() + 80), Bytes(20, 0));

    TRegTTLConfig& reader = later->TTL[1];
    reader.Events[2].Setpoint = 99.0f;
    reader.Events[3].Digits = 7;
    // The record holding four events is read under 2.1.128.50. Its size is 200 either way, so the
    // firmware version of the owner decides that two are taken.
    reader.ReadRecord(four.data(), four.size());
    EXPECT_EQ(reader.Events[1].Setpoint, 21.0f);
    EXPECT_EQ(reader.Events[2].Setpoint, 99.0f);
    EXPECT_EQ(reader.Events[3].Digits, 7);

    EXPECT_EQ(TTLRecordEventCount(V2_1_128_49, 200), 4u);
    EXPECT_EQ(TTLRecordEventCount(V2_1_128_50, 200), 2u);
}

TEST(TotaliserTest, LaterLegacyBuildsReadTwoEvents) {
    auto config = MakeConfig(V1_10_18);
    Fill(config->TTL[0], 1);
    Bytes r;
    config->TTL[0].WriteRecord(V1_10_18, r);
    EXPECT_EQ(FloatAt(r, 74), 42.0f);  // the writer fills all four
    TRegTTLConfig& back = config->TTL[1];
    back.ReadRecord(r.data(), r.size());
    // Reading stops after the second event in this build, while 1.10.16 reads all four in the
    // round trip above. The other two keep the zero setpoints of a fresh totaliser.
    EXPECT_EQ(back.Events[1].Setpoint, 21.0f);
    EXPECT_EQ(back.Events[2].Setpoint, 0.0f);
    EXPECT_EQ(back.Events[3].Setpoint, 0.0f);
}

// Jobs the older firmware cannot take become flags of the event's type byte
// above 2.1.80.0, outside the 2.2 line.
TEST(TotaliserTest, JobExportConversion) {
    // In the type byte the event type is in the low half, the log flag in bits 4 and 5, and the
    // acknowledge flag above them. An alarm job turns 0x01 into 0x21. An event job turns 0xA0 into
    // 0x90: log 2 becomes 1 and acknowledge 2 is kept. An activate job becomes the plain on job
    // and sets 0x40.
    const struct {
        std::uint32_t version;
        TRegJob job;
        std::uint8_t typeByte;  // in memory
        TRegJob storedJob;
        std::uint8_t storedType;
    } cases[] = {
        {V2_1_80_0, MakeJob(jtAlarm, 0), 0x01, MakeJob(jtAlarm, 0), 0x01},
        {V2_1_80_1, MakeJob(jtAlarm, 0), 0x01, 0, 0x21},
        {V2_1_90, MakeJob(jtAlarm, 0), 0x01, 0, 0x21},
        {V2_1_90, MakeJob(jtEvent, 0), 0x00, 0, 0x10},
        {V2_1_90, MakeJob(jtEvent, 0), 0xA0, 0, 0x90},  // the job's log flag wins, ack stays
        {V2_1_90, MakeJob(jtDOActivate, 2), 0x00, MakeJob(jtDOOn, 2), 0x40},
        {V2_1_90, MakeJob(jtTTLActivate, 1), 0x10, MakeJob(jtTTLOn, 1), 0x50},
        {V2_1_90, MakeJob(jtAckAll, 5), 0x00, MakeJob(jtAckAll, 0), 0x00},
        {V2_1_90, MakeJob(jtCTPlus, 1), 0x20, MakeJob(jtCTPlus, 1), 0x20},
        {V2_1_140, MakeJob(jtAlarm, 0), 0x00, 0, 0x20},
        {V2_2_1, MakeJob(jtAlarm, 0), 0x00, MakeJob(jtAlarm, 0), 0x00},
    };
    for (const auto& c : cases) {
        auto config = MakeConfig(c.version);
        TRegTTLConfig& t = config->TTL[0];
        t.SourceType = 1;
        t.Events[0].TypeByte = c.typeByte;
        t.Events[0].Jobs = {c.job, 0};
        Bytes r;
        const std::size_t size = t.WriteRecord(c.version, r);
        // The first event starts at byte 56 in the 248-byte record and at byte 40 in the shorter
        // 2.x ones. Its first job word is six bytes further in both.
        const std::size_t event = size == 248 ? 56 : 40;
        SCOPED_TRACE(VersionToText(c.version) + " job " + std::to_string(c.job));
        EXPECT_EQ(U16At(r, event + 6), c.storedJob);
        EXPECT_EQ(r[event], c.storedType);
        EXPECT_EQ(t.Events[0].Jobs[0], c.job);  // the totaliser itself is untouched
    }
}

TEST(TotaliserTest, ReaderRejectsWrongSizesAndVersions) {
    // The size must match exactly, so a record that is too long is refused just like a short one.
    // The error code goes with the layout that the version calls for: 10651, 10704 or 10843.
    const struct {
        std::uint32_t version;
        std::size_t size;
        std::uint32_t code;
    } sizes[] = {
        {V1_9_3, 79, 10651},   {V1_9_3, 200, 10651},  {V2_1_30, 200, 10704}, {V2_2_1, 248, 10704},
        {V2_1_60, 80, 10843},  {V2_1_140, 247, 10843}, {V2_1_140, 0, 10843},
    };
    for (const auto& c : sizes) {
        auto config = MakeConfig(c.version);
        // At least one byte is allocated so that data() points to something even when the size
        // passed to the reader is 0.
        const Bytes r(std::max<std::size_t>(c.size, 1), 0);
        EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { config->TTL[0].ReadRecord(r.data(), c.size); }),
                  InvalidText(c.code))
            << VersionToText(c.version) << " size " << c.size;
    }

    const Bytes r(248, 0);
    for (const std::uint32_t v : {RegVersion(1, 8, 9), RegVersion(1, 10, 21), RegVersion(2, 1, 24, 255)}) {
        auto config = MakeConfig(V2_1_140);
        // The configuration is built for a supported version and then relabelled, so that the
        // exception arises in the read and not while building.
        config->Info.FirmwareVersion = v;
        EXPECT_EQ(ThrownText<EMervaneUnsupportedOldVer>([&] { config->TTL[0].ReadRecord(r.data(), 80); }),
                  EMervaneUnsupportedOldVer(v).Message())
            << VersionToText(v);
    }
    auto config = MakeConfig(V2_1_140);
    config->Info.FirmwareVersion = RegVersion(2, 1, 161);
    EXPECT_EQ(ThrownText<EMervaneUnsupportedNewVer>([&] { config->TTL[0].ReadRecord(r.data(), 248); }),
              EMervaneUnsupportedNewVer(RegVersion(2, 1, 161), MaxVersion2x).Message());

    TRegTTLConfig unowned;
    // Without an owning configuration there is no firmware version to choose a layout by, and the
    // reader reports this as a version that is too old.
    EXPECT_THROW(unowned.ReadRecord(r.data(), 80), EMervaneUnsupportedOldVer);
}

TEST(TotaliserTest, WriterRejectsVersionsAndUnknownSource) {
    // No configuration is needed here, because the writer gets the version as an argument.
    TRegTTLConfig t;
    Bytes out;
    for (const std::uint32_t v : {RegVersion(1, 8, 9), RegVersion(2, 0, 1), RegVersion(2, 1, 24, 255)})
        EXPECT_THROW(t.WriteRecord(v, out), EMervaneUnsupportedOldVer) << VersionToText(v);
    EXPECT_EQ(ThrownText<EMervaneUnsupportedNewVer>([&] { t.WriteRecord(RegVersion(2, 1, 161), out); }),
              EMervaneUnsupportedNewVer(RegVersion(2, 1, 161), MaxVersion2x).Message());
    t.SourceType = 5;
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { t.WriteRecord(V2_1_140, out); }), InvalidText(11022));
    // The source type is checked before anything is put into the buffer, so the failed write
    // leaves it empty.
    EXPECT_TRUE(out.empty());
    // Layouts without a source type do not look at it.
    EXPECT_EQ(t.WriteRecord(V2_1_60, out), 200u);
}

TEST(TotaliserTest, SourceBeforeSourceTypes) {
    auto config = MakeConfig(V2_1_110);
    TRegTTLConfig& t = config->TTL[0];
    t.SourceChannel = 0;
    t.SourceType = 7;  // not looked at on this device
    // Before source types existed, channel 0 meant that there was no channel and the expression
    // applied.
    EXPECT_TRUE(t.UsesExpression());
    t.SourceChannel = 2;
    EXPECT_FALSE(t.UsesExpression());
    // The stored number counts channels from one, so 2 is the AI channel with index 1. The raw
    // form returns the stored number unchanged.
    EXPECT_EQ(t.GetSourceChannel(), (TRegChannelRef{ckAI, 1}));
    EXPECT_EQ(t.GetSourceChannelRaw(), (TRegChannelRef{ckAI, 2}));

    t.SetSourceChannel({ckAI, 3});
    EXPECT_EQ(t.SourceChannel, 4);
    // A channel that is not an AI is ignored and the earlier one stays, while the empty reference
    // further down does clear the channel to 0.
    t.SetSourceChannel({ckDI, 0});
    EXPECT_EQ(t.SourceChannel, 4);
    t.SetSourceChannelRaw({ckAI, 3});
    EXPECT_EQ(t.SourceChannel, 3);
    t.SetSourceChannel({});
    EXPECT_EQ(t.SourceChannel, 0);
    EXPECT_EQ(t.GetSourceChannel(), TRegChannelRef{});

    // Read from a record without a channel, the source type is 0 and the
    // comparison no longer sees the expression.
    Bytes r(200, 0);
    // The two characters are copied without a terminator. The zeros around them in the record end
    // the text.
    std::memcpy(&r[80], "A1", 2);
    t.ReadRecord(r.data(), r.size());
    EXPECT_EQ(t.SourceType, 0);
    EXPECT_TRUE(t.UsesExpression());
    TRegTTLConfig other = t;
    other.Expression = "A2";
    EXPECT_TRUE(other == t);
}

TEST(TotaliserTest, SourceWithSourceTypes) {
    auto config = MakeConfig(V2_1_140);
    TRegTTLConfig& t = config->TTL[0];
    const std::pair<std::uint8_t, bool> cases[] = {{0, false}, {1, false}, {2, true}, {3, false}};
    for (const auto& [type, uses] : cases) {
        t.SourceType = type;
        // With source types the channel number no longer decides. It is 0 throughout, and still
        // only type 2 uses the expression.
        t.SourceChannel = 0;
        EXPECT_EQ(t.UsesExpression(), uses) << int(type);
    }
    t.SourceType = 4;
    // Type 4 can be written to a record, but asking whether it uses the expression raises an error
    // instead of returning an answer.
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { (void)t.UsesExpression(); }), InvalidText(11162));
}

TEST(TotaliserTest, TextsAndName) {
    auto config = MakeConfig(V2_1_140);
    TRegTTLConfig& t = config->TTL[1];
    t.Digits = 3;
    t.Step = 1.5f;
    t.Events[2].Digits = 0;
    t.Events[2].Setpoint = 12.0f;
    EXPECT_EQ(t.GetStepText(), FormatFloatPrec(3, 1.5));
    // Searching for the digits after the separator shows that the text is padded to three places,
    // whichever decimal separator is in use.
    EXPECT_NE(t.GetStepText().find("500"), std::string::npos);
    EXPECT_EQ(t.GetEventSetpointText(2), "12");
    EXPECT_EQ(t.NameText(), config->Info.TotaliserNames.Strings(1));
    EXPECT_FALSE(t.NameText().empty());
}

using testsupport::Lines;

TEST(TotaliserTest, DescriptionOfModbusSource) {
    auto config = MakeConfig(V2_1_140);
    TRegTTLConfig& t = config->TTL[0];
    t.SourceType = 3;
    t.MbInterface = 1;
    // The address is stored from zero and shown from one, so 16 appears as 17, and interface 1
    // likewise as number 2. The register number is shown as it is.
    t.MbAddress = 16;
    t.MbRegisterType = 1;
    t.MbRegister = 300;
    t.WorkMode = 1;
    t.Function = 2;
    t.Digits = 0;
    t.Step = 2.0f;
    // The apostrophe tests the quoting: it is doubled inside the quoted unit text.
    t.Units = "т'ч";
    t.TimeUnits = 3;
    rtl::TStringList lines;
    EXPECT_TRUE(DescribeTTL(*config, 0, lines));
    const std::vector<std::string> expected = {
        "источник: RS-485",        "интерфейс: RS-485 №2",   "протокол: Modbus RTU",
        "адрес: 17",               "тип регистра: Holding register", "адрес регистра: 300",
        "тип значения: Kremix sum", "работа: постоянно",     "функция: минимальное",
        "шаг: 2",                  "ед.изм.: 'т''ч'",        "ед.изм.вр.: '/час'",
    };
    EXPECT_EQ(Lines(lines), expected);
}

TEST(TotaliserTest, DescriptionOfChannelAndExpressionSources) {
    auto typed = MakeConfig(V2_1_140);
    typed->TTL[0].SourceType = 1;
    typed->TTL[0].SourceChannel = 2;
    typed->TTL[1].SourceType = 2;
    typed->TTL[1].Expression = "A1'";
    rtl::TStringList lines;
    DescribeTTLSource(*typed, 0, lines);
    DescribeTTLSource(*typed, 1, lines);
    EXPECT_EQ(Lines(lines), (std::vector<std::string>{
                                "источник: канал", "канал: " + typed->Info.GetOperandName({ckAI, 2}),
                                "источник: мат. выражение", "выражение: 'A1'''"}));
    // With source types the channel is an index from zero, so 2 names the third AI. On the older
    // device below, SourceChannel 1 names the first.
    EXPECT_EQ(typed->Info.GetOperandName({ckAI, 2}), typed->Info.AINames.Strings(2));

    auto older = MakeConfig(V2_1_110);
    // A missing channel is still listed as such, followed by the expression line. The second
    // totaliser has a channel and gets no expression line.
    older->TTL[0].SourceChannel = 0;
    older->TTL[0].Expression = "A2";
    older->TTL[1].SourceChannel = 1;
    rtl::TStringList plain;
    DescribeTTLSource(*older, 0, plain);
    DescribeTTLSource(*older, 1, plain);
    EXPECT_EQ(Lines(plain), (std::vector<std::string>{"канал: нет", "выражение: 'A2'",
                                                      "канал: " + older->Info.AINames.Strings(0)}));

    // Without expressions in the device only the channel line remains, and
    // without time units the last line goes.
    auto short80 = MakeConfig(V2_1_30);
    rtl::TStringList oldest;
    DescribeTTL(*short80, 0, oldest);
    EXPECT_EQ(Lines(oldest), (std::vector<std::string>{"канал: нет", "работа: по событию", "функция: сумма",
                                                       "шаг: " + FormatFloatPrec(1, 1.0), "ед.изм.: ''"}));
}

TEST(TotaliserTest, RegulatorModeLine) {
    // Before 2.1.150 the device lists no regulator modes: the number stands.
    const std::pair<std::uint32_t, const char*> cases[] = {{RegVersion(2, 1, 155), "режим: ПИД (ШИМ/ЦАП)"},
                                                           {V2_1_140, "режим: 1"}};
    for (const auto& [version, text] : cases) {
        auto config = ConfigBuilder(version).AI(4).Regulators(2).Make();
        config->Ctl[1].Mode = 1;
        rtl::TStringList lines;
        EXPECT_TRUE(DescribeCTL(*config, 1, lines, false));
        // With the last argument false the call succeeds but adds nothing for this regulator. The
        // mode line appears only when it is asked for.
        EXPECT_EQ(lines.Count(), 0);
        EXPECT_TRUE(DescribeCTL(*config, 1, lines, true));
        EXPECT_EQ(Lines(lines), (std::vector<std::string>{text})) << VersionToText(version);
    }
}

TEST(TotaliserTest, ExpressionCheck) {
    const struct {
        std::uint32_t version;
        std::uint8_t sourceType;
        std::uint8_t sourceChannel;
        const char* text;
        bool ok;
        std::int32_t type;
    } cases[] = {
        {V2_1_140, 2, 0, "(1 + 2) * 3", true, ExprOk},
        {V2_1_140, 2, 0, "", true, ExprErrEmpty},
        {V2_1_140, 2, 0, "a1 + foo", false, ExprErrUnknownIdent},
        {V2_1_140, 1, 1, "a1 + foo", true, ExprOk},    // the channel is the source
        {V2_1_110, 0, 0, "1 + ", false, ExprErrSyntax},  // no channel: the expression counts
        {V2_1_110, 0, 2, "1 + ", true, ExprOk},
    };
    for (const auto& c : cases) {
        auto config = MakeConfig(c.version);
        config->Info.MaxExpressionLength = 40;  // the test device leaves no room for code
        TRegTTLConfig& t = config->TTL[0];
        t.SourceType = c.sourceType;
        t.SourceChannel = c.sourceChannel;
        t.Expression = c.text;
        TRegInfo::TRegExprCheckResult result;
        EXPECT_EQ(t.CheckExpression(result), c.ok) << c.text;
        EXPECT_EQ(result.Type, c.type) << c.text;
    }
}
