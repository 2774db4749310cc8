// Records of table 33 for the 2.x firmware: bytes assembled from the layout
// tables read into the expected fields and are written back unchanged.

#include <gtest/gtest.h>

#include <functional>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "support/AIConfigForge.h"
#include "support/AIRoundTrips.h"
#include "support/RecordChecks.h"

using testsupport::MakeAIConfig;
using testsupport::RecordBytes;
using testsupport::RunAIRoundTrips;
using testsupport::ThrownText;

namespace {

constexpr std::uint32_t V2_0 = RegVersion(2, 0, 5, 0);
constexpr std::uint32_t V2_1 = RegVersion(2, 1, 140, 0);
constexpr std::uint32_t V2_1_156 = RegVersion(2, 1, 156, 0);
constexpr std::uint32_t V2_1_159 = RegVersion(2, 1, 159, 0);

// Common part of a 2.0 / 2.1 record: label, range 4..20, sample 1, period 3,
// units, scale 0.0..100.0 and four events; the event block E14 with
// set-point 12.5 and hysteresis 0.5 in event 1, zeros (with the decimals
// the reader gives them) elsewhere.
RecordBytes Common2x(bool layout21, std::uint8_t signal, std::uint8_t function) {
    RecordBytes r(248);
    r.Text(0, "TI-101").F32(24, 4.0f).F32(28, 20.0f).U8(32, signal).U8(33, 1).U8(34, 3).U8(35, 3);
    r.U8(46, function).U8(47, layout21 ? 0x01 : 0x11).Text(56, "kPa").F32(184, 0.0f).F32(188, 100.0f);
    for (unsigned k = 0; k < 4; ++k) {
        const std::size_t e = 192 + 14 * k;
        r.U8(e + 6, static_cast<std::uint8_t>(k)).U8(e + 7, 0x11);
    }
    r.F24(192, 12.5f).F24(195, 0.5f).U8(200, 2).U8(201, 3).U16(202, MakeJob(jtDOOn, 1));
    if (layout21) r.U8(198, 0x10 | 0x80);  // type 0, log 1, acknowledgement 2
    return r;
}

}  // namespace

TEST(AIRecord, SizesAndVersionWindows) {
    const struct {
        std::uint32_t version;
        std::size_t size;
    } sizes[] = {{RegVersion(1, 3, 0), 187},  {RegVersion(1, 5, 255, 255), 187}, {RegVersion(1, 6, 0), 246},
                 {RegVersion(1, 7, 255), 246}, {RegVersion(1, 8, 0), 244},      {RegVersion(1, 9, 0), 246},
                 {RegVersion(1, 10, 0), 248},  {RegVersion(1, 10, 21), 248},    {V2_0, 248},
                 {RegVersion(2, 1, 161), 248}};
    for (const auto& s : sizes) EXPECT_EQ(TRegAIConfig::RecordSize(s.version), s.size) << std::hex << s.version;
    EXPECT_THROW(TRegAIConfig::RecordSize(RegVersion(1, 2, 255, 255)), EMervaneUnsupportedOldVer);

    auto config = MakeAIConfig(V2_1);
    const TRegAIConfig& ai = config->AI[0];
    std::vector<std::uint8_t> out;
    EXPECT_THROW(ai.WriteRecord(RegVersion(1, 2, 0), out), EMervaneUnsupportedOldVer);
    try {
        ai.WriteRecord(RegVersion(2, 1, 161), out);
        ADD_FAILURE() << "2.1.161 written";
    } catch (const EMervaneUnsupportedNewVer& e) {
        EXPECT_NE(e.Message().find("2.1.160"), std::string::npos) << e.Message();
    }
    try {
        ai.WriteRecord(RegVersion(1, 10, 21), out);
        ADD_FAILURE() << "1.10.21 written";
    } catch (const EMervaneUnsupportedNewVer& e) {
        EXPECT_NE(e.Message().find("1.10.20"), std::string::npos) << e.Message();
    }
    EXPECT_THROW(ai.WriteRecord(RegVersion(2, 2, 4), out), EMervaneUnsupportedNewVer);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(ai.WriteRecord(RegVersion(2, 2, 3), out), 248u);  // the 2.2 line keeps layout 2.1
}

TEST(AIRecord, RecordsOfWrongSizeAreRefused) {
    const struct {
        std::uint32_t version;
        std::size_t size;
        const char* code;
    } cases[] = {{RegVersion(1, 5, 0), 186, "{720}"},  {RegVersion(1, 7, 0), 245, "{840}"},
                 {RegVersion(1, 9, 0), 245, "{840}"},  {RegVersion(1, 8, 0), 243, "{1008}"},
                 {RegVersion(1, 10, 5), 247, "{1157}"}, {V2_0, 247, "{1327}"},
                 {V2_1, 247, "{1534}"},                 {V2_1, 249, "{1534}"},
                 {RegVersion(2, 2, 1), 249, "{1534}"},  {V2_1_159, 247, "{1882}"},
                 {V2_1_159, 249, "{1882}"}};
    for (const auto& c : cases) {
        auto config = MakeAIConfig(c.version);
        // One byte more than the record claims, so a read past it would show.
        const std::vector<std::uint8_t> bytes(c.size + 1, 0xAB);
        config->AI[0].Label = "kept";
        EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { config->AI[0].ReadRecord(bytes.data(), c.size); }), c.code)
            << std::hex << c.version << " size " << std::dec << c.size;
        EXPECT_EQ(config->AI[0].Label, "kept");
    }
}

TEST(AIRecord, Layout20RecordOf250BytesCountsItsFirst248) {
    auto config = MakeAIConfig(V2_0);
    RecordBytes r = Common2x(false, 1, 0);
    std::vector<std::uint8_t> longer = r.Bytes();
    longer.resize(250, 0xEE);
    config->AI[0].ReadRecord(longer.data(), longer.size());
    std::vector<std::uint8_t> out;
    config->AI[0].WriteRecord(V2_0, out);
    EXPECT_EQ(out, r.Bytes());
}

TEST(AIRecord, Layout20RoundTrips) {
    RunAIRoundTrips(1, {
        {"current", V2_0, [] { return Common2x(false, 1, 1).Text(64, "a1*2"); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.Label, "TI-101");
             EXPECT_EQ(ai.Signal, 1);
             EXPECT_EQ(ai.RangeHigh.Value, 200);
             EXPECT_EQ(ai.ArchiveSample, 1);
             EXPECT_EQ(ai.ArchivePeriod, 3);
             EXPECT_EQ(ai.FilterType, 1);
             EXPECT_EQ(ai.FilterPeriod, 3);
             EXPECT_EQ(ai.Function, 1);
             EXPECT_EQ(ai.Units, "kPa");
             EXPECT_EQ(ai.Digits, 1);
             EXPECT_EQ(ai.Expression, "a1*2");
             EXPECT_EQ(ai.Events[0].Setpoint.Value, 125);
             EXPECT_EQ(ai.Events[0].Hysteresis.Value, 5);
             EXPECT_EQ(ai.Events[0].OnDelay, 2);
             EXPECT_EQ(ai.Events[0].OffDelay, 3);
             EXPECT_EQ(ai.Events[0].Jobs[0], MakeJob(jtDOOn, 1));
             EXPECT_EQ(ai.Events[3].Type, 3);
         }},
        {"resistance", V2_0, [] { return Common2x(false, 4, 0).U8(36, 3); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.Wiring, 3); }},
        {"pyrometer", V2_0, [] { return Common2x(false, 5, 0).U8(37, 2); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.PyrometerType, 2); }},
        {"thermocouple", V2_0, [] { return Common2x(false, 6, 0).U8(38, 12).U8(39, 1).F32(40, 25.0f); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.TCType, 12);
             EXPECT_EQ(ai.CJMode, 1);
             EXPECT_EQ(ai.CJTemperature.Value, 2500);
         }},
        {"resistance thermometer", V2_0, [] { return Common2x(false, 7, 0).U8(36, 2).U8(44, 4).U8(45, 3); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.RTDType, 4);
             EXPECT_EQ(ai.Nominal.Value, 10000) << "100 ohms, the list's fourth";
             EXPECT_EQ(ai.WireResistance.Value, 0);
         }},
        {"serial Modbus", V2_0,
         [] { return Common2x(false, 10, 0).U32(48, 5).U8(52, 1).U8(53, 1 | 6 << 2).U16(54, 1500); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.SerialProtocol, 0);
             EXPECT_EQ(ai.SerialDeviceAddress, 5u);
             EXPECT_EQ(ai.SerialInterface, 1u);
             EXPECT_EQ(ai.ModbusRegisterType, 1u);
             EXPECT_EQ(ai.ModbusValueType, 6);
             EXPECT_EQ(ai.ModbusRegisterAddress, 1500u);
         }},
        {"manual signal carrying RNet", V2_0,
         [] { return Common2x(false, 11, 0).U32(48, 9).U8(52, 1).U8(53, 0x5A).U8(54, 7).U8(55, 0x23); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.GetSignalType(), 10);
             EXPECT_EQ(ai.SerialProtocol, 1);
             EXPECT_EQ(ai.SerialDeviceAddress, 9u);
             EXPECT_EQ(ai.RNetParam, 0x5Au);
             EXPECT_EQ(ai.RNetRegisterAddress, 7u);
             EXPECT_EQ(ai.RNetChannel, 3u);
             EXPECT_EQ(ai.RNetDecimals, 2u);
         }},
        {"flow", V2_0,
         [] {
             // The legacy block at 64: magic, diameters, the gas constants
             // written for other media, dryness, medium.
             return Common2x(false, 9, 0)
                 .U32(64, 0x33221100)
                 .F32(68, 0.1f)
                 .F32(72, 0.2f)
                 .F32(116, 0.05f)
                 .F32(120, 0.01f)
                 .F32(124, 0.694f)
                 .F32(128, 0.9f)
                 .U8(132, 2)
                 .U8(139, 3);
         },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.FlowParams.Medium, 3);
             EXPECT_FLOAT_EQ(ai.FlowParams.Dryness, 0.9f);
             EXPECT_FLOAT_EQ(ai.FlowParams.PipeDiameter, 0.2f);
             EXPECT_EQ(ai.FlowParams.TempChannel, 2);
         }},
    });
}

TEST(AIRecord, Layout21RoundTrips) {
    RunAIRoundTrips(1, {
        {"current with events and modes", V2_1, [] { return Common2x(true, 1, 4).U8(47, 0x23).Text(64, "a1+1"); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.Digits, 3);
             EXPECT_EQ(ai.TimeUnit, 2);
             EXPECT_EQ(ai.Expression, "a1+1");
             EXPECT_EQ(ai.Events[0].LogMode, 1);
             EXPECT_EQ(ai.Events[0].AckMode, 2);
         }},
        {"RTD with raw nominal", V2_1, [] { return Common2x(true, 7, 0).U8(36, 1).U8(44, 2).U16(40, 150).U16(42, 100); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.Nominal.Value, 100);
             EXPECT_EQ(ai.WireResistance.Value, 150);
         }},
        // From 2.1.30 the protocol is the high nibble of the function byte.
        {"Modbus", V2_1, [] { return Common2x(true, 10, 0x00).U32(48, 7).U8(52, 1).U8(53, 2 | 5 << 2).U16(54, 1200); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.SerialProtocol, 0);
             EXPECT_EQ(ai.SerialDeviceAddress, 7u);
             EXPECT_EQ(ai.SerialInterface, 1u);
             EXPECT_EQ(ai.ModbusRegisterType, 2u);
             EXPECT_EQ(ai.ModbusValueType, 5);
             EXPECT_EQ(ai.ModbusRegisterAddress, 1200u);
         }},
        {"RNet", V2_1, [] { return Common2x(true, 10, 0x10).U32(48, 3).U8(53, 0x44).U8(54, 9).U8(55, 0x21); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.GetSignalType(), 10);
             EXPECT_EQ(ai.SerialProtocol, 1);
             EXPECT_EQ(ai.RNetParam, 0x44u);
             EXPECT_EQ(ai.RNetRegisterAddress, 9u);
             EXPECT_EQ(ai.RNetChannel, 1u);
             EXPECT_EQ(ai.RNetDecimals, 2u);
         }},
        {"Owen", V2_1, [] { return Common2x(true, 10, 0x20).U32(48, 4).U8(52, 1).U8(53, 4).U16(54, 0xABCD); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.SerialProtocol, 2);
             EXPECT_EQ(ai.OwenValueType, 4u);
             EXPECT_EQ(ai.OwenHash, static_cast<std::int16_t>(0xABCD));
         }},
        {"Elemer", V2_1, [] { return Common2x(true, 10, 0x30).U8(52, 1).U8(53, 6); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.ElemerChannel, 6u); }},
        {"CAN with type 2 stored as 1", V2_1, [] { return Common2x(true, 12, 0).U8(48, 7).U8(52, 3).U8(53, 1).U16(54, 0xBEEF); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.CANDeviceAddress, 7u);
             EXPECT_EQ(ai.CANChannel, 3u);
             EXPECT_EQ(ai.CANChannelType, 1u);
             EXPECT_EQ(ai.CANParam, 0xBEEF);
         }},
        {"frequency", V2_1, [] { return Common2x(true, 13, 0).U16(52, 50).U16(54, 200); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.MinFrequency.Value, 50);
             EXPECT_EQ(ai.FrequencyFilter.Value, 200);
         }},
        {"pulse", V2_1, [] { return Common2x(true, 14, 0).F32(48, 2.5f).U8(52, 0x31).U8(53, 1).U16(54, 100); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.PulseSync, 1);
             EXPECT_EQ(ai.PulseCountTime, 3);
             EXPECT_EQ(ai.PulseWeight.Value, 25);
             EXPECT_EQ(ai.PulseFilter.Value, 100);
         }},
        {"Ethernet", V2_1, [] { return Common2x(true, 15, 0x10).U32(48, 0x0A000001).U8(53, 1 | 4 << 2).U16(54, 502); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.EthProtocol, 1);
             EXPECT_EQ(ai.EthIPAddress, 0x0A000001u);
             EXPECT_EQ(ai.EthValueType, 4);
             EXPECT_EQ(ai.EthRegisterAddress, 502u);
         }},
        {"manual with control", RegVersion(2, 1, 140, 95), [] { return Common2x(true, 11, 0).U8(52, 2); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.ManualControl, 2); }},
        {"table", V2_1,
         [] {
             RecordBytes r = Common2x(true, 1, 5);
             r.U8(64, 3).U8(65, 2);
             for (unsigned k = 0; k < 3; ++k) r.F32(68 + 8 * k, float(k)).F32(72 + 8 * k, float(10 * k));
             return r;
         },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.TablePointCount, 3);
             EXPECT_EQ(ai.TableChannel, 2);
             EXPECT_FLOAT_EQ(ai.TablePoints[2].Y, 20.0f);
         }},
        {"rate", V2_1, [] { return Common2x(true, 2, 6).U16(64, 77); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.RatePeriod, 77u); }},
        {"flow in the 100-byte form", V2_1_156,
         [] { return Common2x(true, 9, 0).U8(64, 1).U8(81, 5).U16(128, 9000).U16(138, 1000); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.FlowParams.Fractions[5], 1000); }},
    });
}

TEST(AIRecord, Layout21ReadFixesTableAndRejectsCodes) {
    auto config = MakeAIConfig(V2_1);
    TRegAIConfig& ai = config->AI[0];
    RecordBytes r = Common2x(true, 1, 5);
    r.U8(64, 20).U8(65, 4);  // four inputs: channel 4 does not exist
    ai.ReadRecord(r.Data(), r.Size());
    EXPECT_EQ(ai.TablePointCount, 14);
    EXPECT_EQ(ai.TableChannel, 0);

    RecordBytes badFunction = Common2x(true, 1, 7);
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { ai.ReadRecord(badFunction.Data(), badFunction.Size()); }),
              "Конфигурация АВ1: некорректная передаточная функция (7)");
    RecordBytes badProtocol = Common2x(true, 10, 0x40);
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { ai.ReadRecord(badProtocol.Data(), badProtocol.Size()); }),
              "Конфигурация АВ1: некорректный протокол (4)");
    RecordBytes signalBeyond = Common2x(true, 40, 0);
    ai.ReadRecord(signalBeyond.Data(), signalBeyond.Size());
    EXPECT_EQ(ai.Signal, 0);  // the position of "off"

    ai.SerialProtocol = 5;
    ai.Signal = 10;
    std::vector<std::uint8_t> out;
    EXPECT_THROW(ai.WriteRecord(V2_1, out), EMervaneVersion);
}

TEST(AIRecord, RNetOfOldDevicesTravelsAsManualSignal) {
    const std::uint32_t v = RegVersion(2, 1, 20, 0);
    auto config = MakeAIConfig(v);
    TRegAIConfig& ai = config->AI[0];
    ai.Signal = 10;
    ai.SerialProtocol = 1;
    ai.RNetChannel = 3;
    ai.RNetRegisterAddress = 7;
    ai.RNetDecimals = 2;
    ai.SerialInterface = 1;
    ai.SerialDeviceAddress = 5;
    std::vector<std::uint8_t> out;
    ai.WriteRecord(v, out);
    EXPECT_EQ(out[32], 11);
    EXPECT_EQ(out[52], 1);
    EXPECT_EQ(out[48], 5);
    EXPECT_EQ(out[49] | out[50] | out[51], 0);
    EXPECT_EQ(out[54], 7);
    EXPECT_EQ(out[55], 0x23);

    TRegAIConfig& back = config->AI[1];
    back.ReadRecord(out.data(), out.size());
    EXPECT_EQ(back.GetSignalType(), 10);
    EXPECT_EQ(back.SerialProtocol, 1);
    EXPECT_EQ(back.RNetChannel, 3u);
    EXPECT_EQ(back.RNetRegisterAddress, 7u);
    EXPECT_EQ(back.RNetDecimals, 2u);
    EXPECT_EQ(back.SerialInterface, 1u);
    EXPECT_EQ(back.SerialDeviceAddress, 5u);

    // A device without the manual signal cannot carry it.
    config->Info.Signals[11].Type = 19;
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { ai.WriteRecord(v, out); }), "{2940}");
}

TEST(AIRecord, Layout21RoundTripOfColdJunctionInDegrees) {
    auto config = MakeAIConfig(V2_1);
    TRegAIConfig& ai = config->AI[0];
    ai.Signal = 6;
    ai.CJTemperature.Value = 2500;
    std::vector<std::uint8_t> out;
    ai.WriteRecord(V2_1, out);
    EXPECT_FLOAT_EQ(testsupport::FloatAt(out, 40), 25.0f);
    ai.CJTemperature.Value = 0;
    ai.ReadRecord(out.data(), out.size());
    EXPECT_EQ(ai.CJTemperature.Value, 2500);
}

TEST(AIRecord, Event14KeepsTheThreeHighBytesOfTheSingle) {
    auto config = MakeAIConfig(V2_1);
    TRegAIConfig& ai = config->AI[0];
    ai.Events[0].Setpoint = fixed::TFloatPrecEx<int>(125, 1, config->Info.FilterValueRange);
    std::vector<std::uint8_t> out;
    ai.WriteRecord(V2_1, out);
    EXPECT_EQ(out[192], 0x00);
    EXPECT_EQ(out[193], 0x48);
    EXPECT_EQ(out[194], 0x41);
    EXPECT_EQ(out[199] & 0x0F, 1);  // its decimals
    ai.Events[0].Setpoint.Value = 0;
    ai.ReadRecord(out.data(), out.size());
    EXPECT_EQ(ai.Events[0].Setpoint.AsDouble(), 12.5);
    EXPECT_EQ(ai.Events[0].Setpoint.MaxVal, 9999999);  // the device's limits
}

TEST(AIRecord, UnsetEventValuesReadAsTheirResetValue) {
    // FF FF FF in E14 and an all-ones word in E16 are the device's empty slot.
    for (const std::uint32_t v : {V2_0, V2_1, V2_1_159}) {
        SCOPED_TRACE(std::to_string(v));
        auto config = MakeAIConfig(v);
        TRegAIConfig& ai = config->AI[0];
        std::vector<std::uint8_t> out;
        ai.WriteRecord(v, out);
        if (v == V2_1_159) {
            for (unsigned i = 0; i < 4; ++i) out[184 + i] = 0xFF;
        } else {
            for (unsigned i = 0; i < 6; ++i) out[192 + i] = 0xFF;
        }
        ai.Events[0].Setpoint.Value = 77;
        ai.Events[0].Hysteresis.Value = 77;
        ASSERT_NO_THROW(ai.ReadRecord(out.data(), out.size()));
        EXPECT_EQ(ai.Events[0].Setpoint.Value, 0);
        EXPECT_EQ(ai.Events[0].Hysteresis.Value, 0);
        EXPECT_EQ(ai.Events[0].Setpoint.Prec, ai.Events[0].Setpoint.MinPrec);
    }
}

TEST(AIRecord, Layout21159RoundTrips) {
    const auto common = [](std::uint8_t signal, std::uint8_t function) {
        RecordBytes r(248);
        r.Text(0, "FT-7").U8(24, signal).U8(25, 3).U8(26, 1).U8(27, function).U16(28, 50).U8(30, 2).U8(31, 0x25);
        r.U32(32, 0x10000000).U32(36, 0x100003E8).Text(40, "m3/h");
        for (unsigned k = 0; k < 4; ++k) {
            const std::size_t e = 184 + 16 * k;
            r.U32(e, 1u << 25).U8(e + 8, static_cast<std::uint8_t>(k));
        }
        // Event 1: set-point -1.5, hysteresis 0.25, log 2, acknowledgement 1.
        r.U32(184, 0x1FFFFF1u | 1u << 25 | 2u << 28).U16(188, 25).U8(192, 0 | 2 << 4 | 1 << 6);
        r.U8(194, 4).U8(195, 5).U16(196, MakeJob(jtDOOn, 2));
        return r;
    };
    RunAIRoundTrips(1, {
        {"current with ranges", V2_1_159, [&] { return common(1, 1).U32(64, 0x10000028).U32(68, 0x100000C8); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.Label, "FT-7");
             EXPECT_EQ(ai.ArchivePeriod, 3);
             EXPECT_EQ(ai.ArchiveSample, 1);
             EXPECT_EQ(ai.FilterType, 2);
             EXPECT_EQ(ai.FilterPeriod, 50);
             EXPECT_EQ(ai.CANTx, 1);
             EXPECT_EQ(ai.TimeUnit, 2);
             EXPECT_EQ(ai.Digits, 2);
             EXPECT_EQ(ai.ScaleHigh.AsDouble(), 100.0);
             EXPECT_EQ(ai.RangeLow.AsDouble(), 4.0);
             EXPECT_EQ(ai.RangeHigh.AsDouble(), 20.0);
             EXPECT_EQ(ai.Events[0].Setpoint.Value, -15);
             EXPECT_EQ(ai.Events[0].Setpoint.Prec, 1);
             EXPECT_EQ(ai.Events[0].Hysteresis.Value, 25);
             EXPECT_EQ(ai.Events[0].Hysteresis.Prec, 2);
             EXPECT_EQ(ai.Events[0].LogMode, 2);
             EXPECT_EQ(ai.Events[0].AckMode, 1);
             EXPECT_EQ(ai.Events[0].OnDelay, 4);
         }},
        {"thermocouple", V2_1_159, [&] { return common(6, 0).U8(48, 5).U8(49, 1).U16(50, static_cast<std::uint16_t>(-550)); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.CJTemperature.Value, -550); }},
        {"RTD", V2_1_159, [&] { return common(7, 0).U8(48, 2).U8(49, 3).U16(50, 150).U16(52, 200); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.Nominal.Value, 200);
             EXPECT_EQ(ai.WireResistance.Value, 150);
         }},
        {"Modbus", V2_1_159, [&] { return common(10, 0).U8(49, 1).U8(50, 17).U8(51, 1 | 3 << 2).U16(52, 4000); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.SerialDeviceAddress, 17u);
             EXPECT_EQ(ai.ModbusValueType, 3);
             EXPECT_EQ(ai.ModbusRegisterAddress, 4000u);
         }},
        {"Owen", V2_1_159, [&] { return common(10, 0).U8(48, 2).U8(50, 3).U8(51, 6).U16(52, 0x8001); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.SerialProtocol, 2);
             EXPECT_EQ(ai.SerialDeviceAddress, 3u);
             EXPECT_EQ(ai.OwenValueType, 6u);
             EXPECT_EQ(ai.OwenHash, static_cast<std::int16_t>(0x8001));
         }},
        {"Elemer", V2_1_159, [&] { return common(10, 0).U8(48, 3).U8(51, 5); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.ElemerChannel, 5u); }},
        {"manual", V2_1_159, [&] { return common(11, 0).U8(48, 1); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.ManualControl, 1); }},
        {"RNet", V2_1_159, [&] { return common(10, 0).U8(48, 1).U8(51, 9).U8(52, 0x42); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.RNetRegisterAddress, 9u);
             EXPECT_EQ(ai.RNetChannel, 2u);
             EXPECT_EQ(ai.RNetDecimals, 4u);
         }},
        {"CAN", V2_1_159, [&] { return common(12, 0).U8(49, 8).U8(50, 2).U8(51, 1); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.CANDeviceAddress, 8u); }},
        {"pulse", V2_1_159, [&] { return common(14, 0).U8(48, 1).U8(49, 3).U16(50, 100).U32(52, 0x10000019); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.PulseWeight.Value, 25); }},
        {"Ethernet", V2_1_159, [&] { return common(15, 0).U8(48, 0).U8(49, 1 | 5 << 2).U16(50, 600).U32(52, 0xC0A80005); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.EthIPAddress, 0xC0A80005u); }},
        {"frequency 2", V2_1_159, [&] { return common(16, 0).U8(48, 2).U16(50, 30); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.MinFrequencyIndex, 2); }},
        {"pulse 2", V2_1_159, [&] { return common(17, 0).U8(48, 1).U16(50, 40); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.PulseFilter.Value, 40); }},
        {"counter", V2_1_159, [&] { return common(18, 0).U8(49, 3).U16(50, 10); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.CounterType, 3); }},
        {"math expression", V2_1_159, [&] { return common(8, 4).Text(64, "a2-a1"); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.Expression, "a2-a1"); }},
        {"rate", V2_1_159, [&] { return common(3, 6).U16(64, 12); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.RatePeriod, 12u); }},
    });
}

TEST(AIRecord, Layout21159DropsTableAndRangesWithoutScale) {
    auto config = MakeAIConfig(V2_1_159);
    TRegAIConfig& ai = config->AI[0];
    ai.Signal = 1;
    ai.Function = 5;
    ai.TablePointCount = 2;
    std::vector<std::uint8_t> out;
    ai.WriteRecord(V2_1_159, out);
    EXPECT_EQ(out[27], 0);
    ai.ReadRecord(out.data(), out.size());
    EXPECT_EQ(ai.Function, 0);
    EXPECT_EQ(ai.TablePointCount, 0);
    EXPECT_EQ(ai.RangeHigh.Value, 0);  // not carried without a scale function
    EXPECT_EQ(ai.RangeHigh.Prec, 1);

    ai.Events[0].Setpoint = fixed::TFloatPrecEx<int>(-15, 1, config->Info.FilterValueRange);
    out.clear();
    ai.WriteRecord(V2_1_159, out);
    EXPECT_EQ((out[184] | out[185] << 8 | out[186] << 16 | out[187] << 24) & 0x1FFFFFF, 0x1FFFFF1);
    EXPECT_EQ(out[187] >> 1 & 7, 1);

    ai.FilterType = 7;  // not in the device's map
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { ai.WriteRecord(V2_1_159, out); }), "{3200}");
    ai.FilterType = 0;
    // A 2.1.159 recorder with an older measuring part has no lead resistance.
    ai.Signal = 7;
    ai.Nominal.Value = 200;
    ai.WireResistance.Value = 150;
    out.clear();
    ai.WriteRecord(V2_1_159, out);
    config->Info.MeasuringFirmwareVersion = RegVersion(2, 0, 0);
    ai.ReadRecord(out.data(), out.size());
    EXPECT_EQ(ai.Nominal.Value, 200);
    EXPECT_EQ(ai.WireResistance.Value, 0);
}

// A set-point typed as a number, written and read back: the same value with
// the same decimals, whichever decimals it was typed with.
TEST(AIRecord, SetpointKeepsItsDecimalsThroughWriteAndRead) {
    constexpr std::uint32_t V2_1_160 = RegVersion(2, 1, 160, 0);
    auto config = MakeAIConfig(V2_1_160);
    const auto& limits = config->Info.FilterValueRange;
    const struct {
        double typed;
        const char* text;
    } cases[] = {{5.0, "5,0"}, {12.5, "12,5"}, {-3.0, "-3,0"}, {0.25, "0,25"}, {100.0, "100,0"}};
    for (const auto& k : cases) {
        TRegAIConfig& ai = config->AI[0];
        fixed::TFloatPrecEx<int>& setpoint = ai.Events[0].Setpoint;
        setpoint = fixed::TFloatPrecEx<int>(0, 0, limits);
        setpoint.SetDouble(k.typed);
        ASSERT_EQ(ai.Events[0].GetSetpointText(), k.text) << k.typed;
        std::vector<std::uint8_t> out;
        ai.WriteRecord(V2_1_160, out);
        TRegAIConfig& back = config->AI[1];
        back.ReadRecord(out.data(), out.size());
        EXPECT_EQ(back.Events[0].GetSetpointText(), k.text) << k.typed;
        EXPECT_EQ(back.Events[0].Setpoint.Value, setpoint.Value) << k.typed;
        EXPECT_EQ(back.Events[0].Setpoint.Precision(), setpoint.Precision()) << k.typed;
    }
}
