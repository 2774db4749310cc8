/*
 * Pins the byte layout of one analog output's record: records are built at fixed offsets, read
 * into TRegAOConfig, and checked by field and by the bytes written back. MakeConfig supplies the
 * device whose control type list and output kinds steer the reader, and CommonRecord fills what
 * the 160-byte and 248-byte layouts share. The tests then add the source area, whose meaning
 * depends on the control type. Later tests cover bad sizes, indexes and versions, and a conversion
 * of event jobs that happens on writing.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/Regexceptions.h"
#include "base/pdec.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/RecordBytes.h"
#include "support/RecordChecks.h"

using namespace testsupport;

namespace {

// Bits 6 and 17 offer Ethernet, 7 CAN and 25 regulators. PositionOf needs those types in the
// device's list, so dropping a bit here makes the source area cases fail.
constexpr std::uint32_t AllSources = 1u << 6 | 1u << 17 | 1u << 7 | 1u << 25;

// One current output and one scaled output, every control type offered.
std::unique_ptr<TRegConfig> MakeConfig(std::uint32_t version) {
    ConfigBuilder b(version);
    b.AO(2).Regulators(2);
    b.Device().Options(AllSources);
    auto c = b.Make();
    c->Info.AOChannels[1].Kind = 1;
    return c;
}

// A record stores the position of a control type in the device's list, not its code. A code that
// is not offered fails the test without stopping it, and the list size comes back, which the
// reader refuses as an index.
std::uint8_t PositionOf(const TRegConfig& c, TAOControlType code) {
    const auto& list = c.Info.AOControlTypes;
    const auto it = std::find(list.begin(), list.end(), code);
    EXPECT_NE(it, list.end()) << "control code " << int(code);
    return static_cast<std::uint8_t>(it - list.begin());
}

// Builds the expected text from the exception class itself, so a test can tell by the code which
// check refused the record, not just that one did.
std::string InvalidText(std::uint32_t code) { return EMervaneInvalid(code).Message(); }

// Fields common to both layouts, laid out by the table.
Bytes CommonRecord(std::size_t size, std::uint8_t controlIndex) {
    // Bytes that are not set stay zero. The size must be at least 160, since the last job fills
    // bytes 158 and 159.
    Bytes r(size, 0);
    PutText(r, 0, "Pump valve");
    r[24] = controlIndex;
    r[25] = 3;
    r[26] = 1;
    PutText(r, 32, "AI1*2+0.5");
    r[152] = 0x11;  // event type 1, logging "событие"
    r[153] = 3;
    r[154] = 4;
    r[155] = 0x7E;  // spare, carried
    Put16(r, 156, MakeJob(jtDOOn, 2));
    Put16(r, 158, MakeJob(jtTMROn, 1));
    return r;
}

TEST(AORecord, OldLayoutReadsAndWritesBack) {
    // The layout does not simply follow the version number upwards: 2.2.1 is higher than 2.1.140
    // but has the 160-byte record.
    for (const std::uint32_t v : {RegVersion(2, 1, 100), RegVersion(2, 2, 1), RegVersion(2, 0, 5)}) {
        SCOPED_TRACE(v);
        auto c = MakeConfig(v);
        Bytes r = CommonRecord(160, 1);
        PutF32(r, 28, 2.5f);
        TRegAOConfig& ao = c->AO[0];
        ao.ReadRecord(v, r.data(), r.size());
        EXPECT_EQ(ao.Label, "Pump valve");
        EXPECT_EQ(ao.ControlTypeIndex, 1u);
        EXPECT_EQ(ao.ArchiveSample, 3);
        EXPECT_EQ(ao.ArchivePeriod, 1);
        EXPECT_DOUBLE_EQ(ao.ErrorValue.AsDouble(), 2.5);
        EXPECT_EQ(ao.Expression, "AI1*2+0.5");
        EXPECT_EQ(ao.Event.Flags, 0x11);
        EXPECT_EQ(ao.Event.Spare, 0x7E);
        EXPECT_EQ(ao.Event.Jobs[1], MakeJob(jtTMROn, 1));
        EXPECT_EQ(TRegAOConfig::RecordSize(v), 160u);
        Bytes out;
        EXPECT_EQ(ao.WriteRecord(v, out), 160u);
        // Comparing the whole buffer also covers bytes with no check above, such as the one at 154
        // and the first job.
        EXPECT_EQ(out, r);
    }
}

TEST(AORecord, OldLayoutClearsTheSourceFields) {
    const std::uint32_t v = RegVersion(2, 1, 100);
    auto c = MakeConfig(v);
    TRegAOConfig& ao = c->AO[0];
    // Stale values are planted first, so the checks below prove that reading an old record resets
    // the source fields instead of leaving the previous source in place. The IP address returns to
    // a non-zero default.
    ao.ErrorMode = 1;
    ao.SerialDeviceAddress = 9;
    ao.CANChannel = 4;
    ao.EthIPAddress = 0x0A000001;
    ao.CANTx = true;
    ao.RegulatorIndex = 1;
    const Bytes r = CommonRecord(160, 0);
    ao.ReadRecord(v, r.data(), r.size());
    EXPECT_EQ(ao.ErrorMode, 0);
    EXPECT_EQ(ao.SerialDeviceAddress, 0u);
    EXPECT_EQ(ao.CANChannel, 0u);
    EXPECT_EQ(ao.EthIPAddress, 0xC0A80101u);
    EXPECT_FALSE(ao.CANTx);
    EXPECT_EQ(ao.RegulatorIndex, 1u);  // not part of the old record
}

// A scaled output with an RS-485 Modbus source and an external Ethernet
// target; the error value is a float before 2.1.159 and packed from it.
TEST(AORecord, NewLayoutScaledOutputRoundTrips) {
    // One version on each side of the change: with 7 as its fourth part, the first still sorts
    // below 2.1.159.
    for (const std::uint32_t v : {RegVersion(2, 1, 158, 7), RegVersion(2, 1, 159)}) {
        SCOPED_TRACE(v);
        const bool packed = v >= RegVersion(2, 1, 159);
        auto c = MakeConfig(v);
        Bytes r = CommonRecord(248, PositionOf(*c, aoctRS485));
        r[27] = 1;
        // Both branches put -1.25 into the same four bytes, as raw -125 with 2 decimals or as a
        // float, so one check of the value serves both versions.
        if (packed)
            Put32(r, 28, Packed(-125, 2));
        else
            PutF32(r, 28, -1.25f);
        Put32(r, 160, 7);        // device address - 1
        // The high half is the protocol and the low half the zero-based interface. The next byte
        // is split the same way, register type above value type: 1 << 4 | 5 = 0x15.
        r[164] = 0x01;           // interface 2, Modbus RTU
        r[165] = 0x15;           // holding register, "float 32bit:b"
        Put16(r, 166, 4001);
        r[168] = 1;
        r[169] = 2;
        Put32(r, 184, Packed(-50, 1));
        Put32(r, 188, Packed(1000, 1));
        PutText(r, 192, "bar");
        r[200] = 3;
        // This byte, the one at 204 and the word at 206 have no check of their own; the comparison
        // of the written record covers them.
        r[201] = 9;
        Put16(r, 202, 0x1234);
        r[204] = 1;
        r[205] = 17;
        Put16(r, 206, 600);
        Put32(r, 208, 0xC0A8000A);

        TRegAOConfig& ao = c->AO[1];
        ao.ReadRecord(v, r.data(), r.size());
        EXPECT_EQ(ao.ErrorMode, 1);
        EXPECT_DOUBLE_EQ(ao.ErrorValue.AsDouble(), -1.25);
        EXPECT_EQ(ao.SerialProtocol, 0);
        EXPECT_EQ(ao.SerialInterface, 1u);
        EXPECT_EQ(ao.SerialDeviceAddress, 7u);
        EXPECT_EQ(ao.ModbusRegisterType, 1u);
        EXPECT_EQ(ao.ModbusValueType, 5);
        EXPECT_EQ(ao.ModbusRegisterAddress, 4001u);
        EXPECT_TRUE(ao.CANTx);
        EXPECT_EQ(ao.Digits.Value, 2);
        EXPECT_DOUBLE_EQ(ao.ScaleLow.AsDouble(), -5.0);
        EXPECT_DOUBLE_EQ(ao.ScaleHigh.AsDouble(), 100.0);
        EXPECT_EQ(ao.Units, "bar");
        EXPECT_EQ(ao.ExtInterface, 3);
        EXPECT_EQ(ao.ExtReservedWord, 0x1234);
        EXPECT_EQ(ao.ExtEthDeviceAddress, 17);
        EXPECT_EQ(ao.ExtEthIPAddress, 0xC0A8000Au);
        Bytes out;
        EXPECT_EQ(ao.WriteRecord(v, out), 248u);
        EXPECT_EQ(out, r);
    }
}

// The shared source area of the other control types.
TEST(AORecord, SourceAreaPerControlType) {
    const std::uint32_t v = RegVersion(2, 1, 140);
    // fill writes only the bytes of its own source, and check looks at the fields they must end up
    // in. Offsets recur with another meaning: 160 starts an IP address for Ethernet but holds the
    // device address for CAN.
    struct Case {
        TAOControlType code;
        std::function<void(Bytes&)> fill;
        std::function<void(const TRegAOConfig&)> check;
    };
    const Case cases[] = {
        {aoctEthernet,
         [](Bytes& r) {
             Put32(r, 160, 0xC0A80164);
             r[164] = 1;
             // Packed unlike the serial byte: the register type takes the low two bits and the
             // value type the bits above, so 8 << 2 | 1 = 0x21.
             r[165] = 0x21;  // holding register, "float dah"
             Put16(r, 166, 12);
         },
         [](const TRegAOConfig& ao) {
             EXPECT_EQ(ao.EthIPAddress, 0xC0A80164u);
             EXPECT_EQ(ao.EthProtocol, 1);
             EXPECT_EQ(ao.EthRegisterType, 1u);
             EXPECT_EQ(ao.EthValueType, 8);
             EXPECT_EQ(ao.EthRegisterAddress, 12u);
         }},
        {aoctCAN,
         [](Bytes& r) {
             r[160] = 5;
             r[164] = 6;
             r[165] = 1;
             Put16(r, 166, 0xBEEF);
         },
         [](const TRegAOConfig& ao) {
             EXPECT_EQ(ao.CANDeviceAddress, 5u);
             EXPECT_EQ(ao.CANChannel, 6u);
             EXPECT_EQ(ao.CANChannelType, 1u);
             EXPECT_EQ(ao.CANParam, 0xBEEFu);
         }},
        {aoctRegulator,
         [](Bytes& r) {
             r[164] = 1;
             r[165] = 1;
             // The PID limits are signed tenths of a percent: -500 is stored as 0xFE0C and must
             // come back negative.
             Put16(r, 172, static_cast<std::uint16_t>(-500));
             Put16(r, 174, 750);
             Put32(r, 176, Packed(45, 1));
             Put32(r, 180, Packed(2005, 2));
         },
         [](const TRegAOConfig& ao) {
             EXPECT_EQ(ao.RegulatorIndex, 1u);
             EXPECT_EQ(ao.RegulatorDeviceType, 1);
             EXPECT_EQ(ao.PIDLow.Value, -500);
             EXPECT_EQ(ao.PIDHigh.Value, 750);
             EXPECT_DOUBLE_EQ(ao.OutputLow.AsDouble(), 4.5);
             EXPECT_DOUBLE_EQ(ao.OutputHigh.AsDouble(), 20.05);
         }},
        {aoctRS485,
         [](Bytes& r) {
             r[164] = 0x10;  // RNet on interface 1
             r[165] = 0x42;
             r[166] = 33;
             // Decimals in the high half, channel in the low half: 3 << 4 | 5 = 0x35.
             r[167] = 0x35;
         },
         [](const TRegAOConfig& ao) {
             EXPECT_EQ(ao.SerialProtocol, 1);
             EXPECT_EQ(ao.RNetParam, 0x42u);
             EXPECT_EQ(ao.RNetRegisterAddress, 33u);
             EXPECT_EQ(ao.RNetChannel, 5u);
             EXPECT_EQ(ao.RNetDecimals, 3u);
         }},
        {aoctRS485,
         [](Bytes& r) {
             r[164] = 0x21;  // Owen on interface 2
             r[165] = 6;
             Put16(r, 166, 0xA1B2);
         },
         [](const TRegAOConfig& ao) {
             EXPECT_EQ(ao.SerialProtocol, 2);
             EXPECT_EQ(ao.OwenValueType, 6u);
             EXPECT_EQ(ao.OwenHash, 0xA1B2);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(int(k.code));
        auto c = MakeConfig(v);
        Bytes r = CommonRecord(248, PositionOf(*c, k.code));
        k.fill(r);
        // The current output carries the device's range, whatever is stored.
        const TRegAOCurrentRange range = AOCurrentRange(c->Info);
        // The writer puts the device's digits, range and units into a current output's record, so
        // these bytes must hold them already or the comparison with r would fail.
        r[169] = range.Digits;
        Put32(r, 184, pdec_from_float_decimals(range.Low, range.Digits));
        Put32(r, 188, pdec_from_float_decimals(range.High, range.Digits));
        r[192] = 0xEC;  // "мА" in code page 1251
        r[193] = 0xC0;
        TRegAOConfig& ao = c->AO[0];
        ao.ReadRecord(v, r.data(), r.size());
        k.check(ao);
        Bytes out;
        ao.WriteRecord(v, out);
        EXPECT_EQ(out, r);
    }
}

TEST(AORecord, CurrentOutputTakesTheDeviceRange) {
    const std::uint32_t v = RegVersion(2, 1, 140);
    auto c = MakeConfig(v);
    Bytes r = CommonRecord(248, 0);
    // None of these stored values may survive the read: 4 digits, the range -7 to 99 and the unit
    // V all give way to the device's.
    r[169] = 4;
    Put32(r, 184, Packed(-7, 0));
    Put32(r, 188, Packed(99, 0));
    PutText(r, 192, "V");
    TRegAOConfig& ao = c->AO[0];
    ao.ReadRecord(v, r.data(), r.size());
    const TRegAOCurrentRange range = AOCurrentRange(c->Info);
    EXPECT_FLOAT_EQ(static_cast<float>(ao.ScaleLow.AsDouble()), range.Low);
    EXPECT_FLOAT_EQ(static_cast<float>(ao.ScaleHigh.AsDouble()), range.High);
    EXPECT_EQ(ao.Units, "мА");
    EXPECT_EQ(ao.Digits.Value, range.Digits);
    Bytes out;
    ao.WriteRecord(v, out);
    EXPECT_EQ(out[169], range.Digits);
    EXPECT_EQ(Get32(out, 184), pdec_from_float_decimals(range.Low, range.Digits));
    EXPECT_EQ(Get32(out, 188), pdec_from_float_decimals(range.High, range.Digits));
}

// Starts from fields set by hand rather than from a record, so the written bytes are tied to fixed
// numbers and not to what the reader produced.
TEST(AORecord, ModbusSourceBytes) {
    const std::uint32_t v = RegVersion(2, 1, 140);
    auto c = MakeConfig(v);
    TRegAOConfig& ao = c->AO[0];
    ao.ControlTypeIndex = PositionOf(*c, aoctRS485);
    ao.SerialInterface = 1;
    ao.SerialDeviceAddress = 0;
    ao.ModbusRegisterType = 1;
    ao.ModbusValueType = 5;
    Bytes out;
    ao.WriteRecord(v, out);
    EXPECT_EQ(out[165], 0x15);
    EXPECT_EQ(out[164], 0x01);
    EXPECT_EQ(Get32(out, 160), 0u);
}

TEST(AORecord, BadRecordsAreRefused) {
    struct Case {
        std::uint32_t version;
        std::size_t size;
        // Left empty when the size alone makes the record bad. The record starts as zeros, so a
        // row shows exactly what it spoils.
        std::function<void(Bytes&, const TRegConfig&)> spoil;
        std::uint32_t code;
    };
    const Case cases[] = {
        {RegVersion(2, 1, 100), 159, nullptr, 4914},
        {RegVersion(2, 2, 3), 159, nullptr, 4914},
        {RegVersion(2, 1, 100), 160, [](Bytes& r, const TRegConfig& c) { r[24] = std::uint8_t(c.Info.AOControlTypes.size()); }, 4920},
        {RegVersion(2, 1, 140), 247, nullptr, 4970},
        {RegVersion(2, 1, 140), 248, [](Bytes& r, const TRegConfig& c) { r[24] = std::uint8_t(c.Info.AOControlTypes.size()); }, 4976},
        {RegVersion(2, 1, 140), 248,
         [](Bytes& r, const TRegConfig& c) {
             r[24] = PositionOf(c, aoctRS485);
             r[164] = 0x40;
         },
         5023},
        {RegVersion(2, 1, 140), 248, [](Bytes& r, const TRegConfig&) { r[200] = 5; }, 5104},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        auto c = MakeConfig(k.version);
        // Exactly the given size on the heap, so a read past it is caught.
        Bytes r(k.size, 0);
        if (k.spoil) k.spoil(r, *c);
        TRegAOConfig& ao = c->AO[1];
        EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { ao.ReadRecord(k.version, r.data(), r.size()); }),
                  InvalidText(k.code));
    }
}

TEST(AORecord, VersionWindows) {
    auto c = MakeConfig(RegVersion(2, 1, 140));
    TRegAOConfig& ao = c->AO[0];
    const Bytes r(248, 0);
    EXPECT_THROW(ao.ReadRecord(RegVersion(1, 4, 9), r.data(), r.size()), EMervaneUnsupportedOldVer);
    EXPECT_THROW(ao.ReadRecord(RegVersion(2, 1, 161), r.data(), r.size()), EMervaneUnsupportedNewVer);
    Bytes out;
    // Version 1.5.9 has no record for an output: the size and the written count are 0 and nothing
    // is thrown. A version that is too new throws in both the reader and the writer.
    EXPECT_EQ(ao.WriteRecord(RegVersion(1, 5, 9), out), 0u);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(TRegAOConfig::RecordSize(RegVersion(1, 5, 9)), 0u);
    EXPECT_THROW(ao.WriteRecord(RegVersion(2, 1, 161), out), EMervaneUnsupportedNewVer);
}

TEST(AORecord, WriterRefusesWhatTheReaderRefuses) {
    const std::uint32_t v = RegVersion(2, 1, 140);
    auto c = MakeConfig(v);
    Bytes out;
    TRegAOConfig& scaled = c->AO[1];
    scaled.ExtInterface = 5;
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { scaled.WriteRecord(v, out); }), InvalidText(5321));
    TRegAOConfig& current = c->AO[0];
    current.ControlTypeIndex = static_cast<std::uint32_t>(c->Info.AOControlTypes.size());
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { current.WriteRecord(v, out); }), InvalidText(5330));
    // The index is made valid again, or its own check would answer before the protocol is looked
    // at.
    current.ControlTypeIndex = PositionOf(*c, aoctRS485);
    current.SerialProtocol = 4;
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { current.WriteRecord(v, out); }), InvalidText(5331));
    // The buffer was shared by the three refused writes, so not even a partial record may reach
    // it.
    EXPECT_TRUE(out.empty());
}

TEST(AORecord, JobsPassTheExportConversionAfter2_1_80) {
    for (const auto& [v, converted] : {std::pair{RegVersion(2, 1, 80, 0), false}, std::pair{RegVersion(2, 1, 80, 1), true}}) {
        SCOPED_TRACE(v);
        auto c = MakeConfig(v);
        TRegAOConfig& ao = c->AO[0];
        ao.Event.Flags = 0x01;
        ao.Event.Jobs[0] = MakeJob(jtAlarm, 0);
        Bytes out;
        ao.WriteRecord(v, out);
        // The converted alarm job is written as 0 and shows up as a bit in the flags byte instead:
        // 0x01 | 0x20 = 0x21.
        EXPECT_EQ(Get16(out, 156), converted ? 0 : MakeJob(jtAlarm, 0));
        EXPECT_EQ(out[152], converted ? 0x21 : 0x01);
        EXPECT_EQ(ao.Event.Jobs[0], MakeJob(jtAlarm, 0));  // the channel keeps its job
    }
}

}  // namespace
