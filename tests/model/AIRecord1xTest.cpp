// Records of table 33 for the 1.x firmware.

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

// The names follow record layouts, not firmware numbers: firmware 1.5.0 uses the 187-byte layout
// 1.3, while 1.7.10 and 1.7.20 share layout 1.6 but store the RTD nominal differently.
constexpr std::uint32_t V1_3 = RegVersion(1, 5, 0, 0);
constexpr std::uint32_t V1_6 = RegVersion(1, 7, 10, 0);   // nominal as a list position
constexpr std::uint32_t V1_6X = RegVersion(1, 7, 20, 0);  // raw nominal
constexpr std::uint32_t V1_8 = RegVersion(1, 8, 3, 0);
constexpr std::uint32_t V1_10 = RegVersion(1, 10, 5, 0);

// Event block E13 at `at`: event 1 set-point 12.5, hysteresis 0.5; the rest
// zero with the decimals the reader gives them.
void Events13(RecordBytes& r, std::size_t at) {
    // An event takes 13 bytes: set-point at +1 with its decimals at +5, hysteresis at +6 with its
    // decimals at +10. One decimal turns 12.5 into the stored value 125. Four events fill 52
    // bytes, so a block at 135 ends exactly at 187.
    for (unsigned k = 0; k < 4; ++k) r.U8(at + 13 * k, static_cast<std::uint8_t>(k)).U8(at + 13 * k + 5, 1).U8(at + 13 * k + 10, 1);
    r.F32(at + 1, 12.5f).F32(at + 6, 0.5f);
}

RecordBytes Record13(std::uint8_t signal) {
    RecordBytes r(187);
    r.Text(0, "Level of tank 4").U8(32, signal).F32(33, 4.0f).F32(37, 20.0f).U8(41, 1).U8(42, 2);
    r.U8(43, 1).U8(44, 4).U8(45, 1).F32(46, 20.0f).U8(50, 2).U8(51, 3).Text(52, "a1*3").U8(116, 1);
    // Bytes 129 and 134 hold the decimals of the two scale ends, so 150.25 with 2 decimals is read
    // as 15025.
    r.Text(117, "m").F32(125, -50.5f).U8(129, 1).F32(130, 150.25f).U8(134, 2);
    Events13(r, 135);
    return r;
}

// Bytes 46 to 49 and the area from 53 are left to the caller because their use varies. A
// thermocouple has a float CJTemperature at 46; an RTD with raw nominal has wire resistance at 46
// and nominal at 48. From 53 comes the expression or, for flow, the legacy flow block with its
// 0x33221100 marker.
RecordBytes Record16(std::uint8_t signal) {
    RecordBytes r(246);
    r.Text(0, "Pressure").U8(32, signal).F32(33, 0.0f).F32(37, 10.0f).U8(41, 0).U8(42, 1);
    r.U8(43, 2).U8(44, 3).U8(45, 0).U8(50, 1).U8(52, 3).U8(174, 3).Text(175, "MPa");
    r.F32(183, 0.0f).U8(187, 1).F32(188, 1.6f).U8(192, 1).U8(193, 4);
    Events13(r, 194);
    return r;
}

RecordBytes Record18(std::uint8_t signal) {
    RecordBytes r(244);
    r.Text(0, "Flow 2").F32(32, 4.0f).F32(36, 20.0f).U8(40, signal).U8(41, 3).U8(42, 0).U8(43, 2);
    r.U8(44, 1).U8(45, 2).U8(46, 5).U8(47, 1).U8(52, 3).U8(54, 2).U8(55, 1).U8(56, 1);
    // Byte 57 packs the interface in bit 0 and the device address 33 in the 7 bits above. The word
    // at 58 packs the register type in 2 bits, the register address 300 in the next 10 and the
    // value type 7 from bit 12.
    r.U8(57, 1 | 33 << 1).U16(58, 1 | 300 << 2 | 7 << 12).Text(60, "t/h").F32(188, 0.0f).F32(192, 50.0f);
    // Events take 12 bytes here, with the floats at +0 and +4, so Events13 does not fit; 196 + 4 *
    // 12 gives the record length of 244.
    for (unsigned k = 0; k < 4; ++k) r.U8(196 + 12 * k + 8, static_cast<std::uint8_t>(k)).U8(196 + 12 * k + 9, 0x11);
    r.F32(196, 12.5f).F32(200, 0.5f);
    return r;
}

RecordBytes Record110(std::uint8_t signal) {
    RecordBytes r(248);
    r.Text(0, "Temperature").F32(32, 0.0f).F32(36, 5.0f).U8(40, signal).U8(41, 2).U8(42, 3).U8(43, 2);
    // Byte 45 packs the register type 1 from bit 1 and the value type 9 from bit 3. The device
    // address 12 and register address 4321 have whole fields of their own, unlike in layout 1.8.
    r.U8(44, 12).U8(45, 1 | 1 << 1 | 9 << 3).U16(46, 4321).U8(48, 3).U8(49, 1).U8(50, 6).U8(51, 1);
    r.U8(56, 4).U8(58, 2).U8(59, 0x21).Text(180, "C").F32(188, -10.5f).F32(192, 99.25f);
    Events13(r, 196);
    return r;
}

}  // namespace

// Signals used in the rows are 1 current, 5 pyrometer, 6 thermocouple, 7 RTD and 9 flow. Layouts
// do not advance in step with versions: 1.9.3 is fed the layout 1.6 record, though 1.8.3 uses
// layout 1.8.
TEST(AIRecord1x, RoundTripsOfEveryLayout) {
    RunAIRoundTrips(0, {
        {"1.3 current", V1_3, [] { return Record13(1); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.Label, "Level of tank 4");
             EXPECT_EQ(ai.RangeLow.Value, 40);
             EXPECT_EQ(ai.Wiring, 1);
             EXPECT_EQ(ai.CJTemperature.Value, 2000);
             EXPECT_EQ(ai.Nominal.Value, 10000);
             EXPECT_EQ(ai.Expression, "a1*3");
             EXPECT_EQ(ai.Units, "m");
             EXPECT_EQ(ai.ScaleHigh.Value, 15025);
             EXPECT_EQ(ai.Digits, 1);
             EXPECT_EQ(ai.Events[0].Setpoint.Value, 125);
         }},
        {"1.3 thermocouple", V1_3, [] { return Record13(6); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.TCType, 4); }},
        {"1.6 thermocouple", V1_6, [] { return Record16(6).F32(46, -5.25f).Text(53, "a2"); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.CJTemperature.Value, -525);
             EXPECT_EQ(ai.PyrometerType, 3);
             EXPECT_EQ(ai.Function, 3);
             EXPECT_EQ(ai.FilterType, 1);
             EXPECT_EQ(ai.FilterPeriod, 4);
             EXPECT_EQ(ai.Expression, "a2");
         }},
        {"1.6 RTD by list position", V1_6, [] { return Record16(7).U8(51, 5).Text(53, "x"); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.Nominal.Value, 50000) << "500 ohms in hundredths"; }},
        {"1.6 RTD with raw nominal", V1_6X, [] { return Record16(7).U16(46, 120).U16(48, 100); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.Nominal.Value, 100);
             EXPECT_EQ(ai.WireResistance.Value, 120);
         }},
        {"1.6 flow", V1_6,
         [] { return Record16(9).U32(53, 0x33221100).F32(57, 0.1f).F32(61, 0.2f).F32(105, 0.05f).F32(109, 0.01f).F32(113, 0.694f).F32(117, 1.0f).U8(128, 2); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.FlowParams.Medium, 2); }},
        {"1.9 pyrometer", RegVersion(1, 9, 3), [] { return Record16(5).Text(53, "y"); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.PyrometerType, 3); }},
        {"1.8 RTD with Modbus bytes", V1_8, [] { return Record18(7).U8(53, 3).Text(68, "a4"); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.Nominal.Value, 10000);
             EXPECT_EQ(ai.FilterPeriod, 2);
             EXPECT_EQ(ai.SerialInterface, 1u);
             EXPECT_EQ(ai.SerialDeviceAddress, 33u);
             EXPECT_EQ(ai.ModbusRegisterType, 1u);
             EXPECT_EQ(ai.ModbusRegisterAddress, 300u);
             EXPECT_EQ(ai.ModbusValueType, 7);
             EXPECT_EQ(ai.Events[0].Hysteresis.Value, 5);
             EXPECT_EQ(ai.Digits, 1);
         }},
        {"1.10 RTD", V1_10, [] { return Record110(7).U16(52, 80).U16(54, 500).Text(60, "a1"); },
         [](const TRegAIConfig& ai) {
             EXPECT_EQ(ai.Nominal.Value, 500);
             EXPECT_EQ(ai.WireResistance.Value, 80);
             EXPECT_EQ(ai.SerialDeviceAddress, 12u);
             EXPECT_EQ(ai.ModbusRegisterType, 1u);
             EXPECT_EQ(ai.ModbusValueType, 9);
             EXPECT_EQ(ai.ModbusRegisterAddress, 4321u);
             EXPECT_EQ(ai.Digits, 1);
             EXPECT_EQ(ai.RTDType, 4);
         }},
        {"1.10 thermocouple", V1_10, [] { return Record110(6).F32(52, 1.5f); },
         [](const TRegAIConfig& ai) { EXPECT_EQ(ai.CJTemperature.Value, 150); }},
    });
}

TEST(AIRecord1x, LongerRecordsAndFunctionLimits) {
    auto config = MakeAIConfig(V1_3);
    RecordBytes r = Record13(1);
    std::vector<std::uint8_t> longer = r.Bytes();
    // The 13 extra bytes of 0x55 must be ignored: the record is accepted, and the write gives back
    // the plain 187 bytes.
    longer.resize(200, 0x55);
    config->AI[0].ReadRecord(longer.data(), longer.size());
    std::vector<std::uint8_t> out;
    config->AI[0].WriteRecord(V1_3, out);
    EXPECT_EQ(out, r.Bytes());

    r.U8(116, 4);
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { config->AI[0].ReadRecord(r.Data(), r.Size()); }),
              "Конфигурация АВ1: некорректная передаточная функция (4)");
    auto c16 = MakeAIConfig(V1_6);
    RecordBytes r16 = Record16(1);
    // Function 4 was refused under layout 1.3 but is valid here, where 5 is the first value
    // refused; the field also moves from 116 to 174.
    r16.U8(174, 4);
    EXPECT_NO_THROW(c16->AI[0].ReadRecord(r16.Data(), r16.Size()));
    EXPECT_EQ(c16->AI[0].Function, 4);
    r16.U8(174, 5);
    EXPECT_THROW(c16->AI[0].ReadRecord(r16.Data(), r16.Size()), EMervaneInvalid);
}

TEST(AIRecord1x, NominalOutsideTheListIsRefused) {
    auto config = MakeAIConfig(V1_3);
    TRegAIConfig& ai = config->AI[0];
    ai.Signal = 1;  // looked up whatever the signal
    // 333 is not a listed nominal, so it has no list position to store.
    ai.Nominal.Value = 333;
    std::vector<std::uint8_t> out;
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { ai.WriteRecord(V1_3, out); }), "{7384}");

    auto c16 = MakeAIConfig(V1_6X, RegVersion(1, 7, 0));  // measuring part without raw nominals
    // Firmware 1.7.20 keeps the raw value at 48, but with measuring part 1.7.0 it must still be in
    // the list.
    RecordBytes r = Record16(7).U16(48, 333);
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { c16->AI[0].ReadRecord(r.Data(), r.Size()); }), "{899}");
}

TEST(AIRecord1x, Layout16WritesNominalByFirmware) {
    for (const std::uint32_t v : {V1_6, V1_6X}) {
        auto config = MakeAIConfig(v);
        TRegAIConfig& ai = config->AI[0];
        ai.Signal = 7;
        ai.Nominal.Value = 10000;
        ai.WireResistance.Value = 35;
        std::vector<std::uint8_t> out;
        ai.WriteRecord(v, out);
        if (v == V1_6X) {
            // Firmware 1.7.20 stores the nominal and wire resistance themselves and leaves the
            // position byte 51 at zero. Firmware 1.7.10 stores position 3 for 10000 and zeros
            // bytes 46 to 49, so the wire resistance is not kept there.
            EXPECT_EQ(out[48] | out[49] << 8, 10000);
            EXPECT_EQ(out[46] | out[47] << 8, 35);
            EXPECT_EQ(out[51], 0);
        } else {
            EXPECT_EQ(out[51], 3);
            EXPECT_EQ(out[46] | out[47] | out[48] | out[49], 0);
        }
    }
}

TEST(AIRecord1x, Layout18TruncatesSerialFields) {
    auto config = MakeAIConfig(V1_8);
    TRegAIConfig& ai = config->AI[0];
    ai.Signal = 1;
    // The device address has 7 bits and the register address 10; the write drops higher bits
    // without an error, so 200 - 128 = 72 and 1500 - 1024 = 476 come back.
    ai.SerialDeviceAddress = 200;
    ai.ModbusRegisterAddress = 1500;
    std::vector<std::uint8_t> out;
    ai.WriteRecord(V1_8, out);
    ai.ReadRecord(out.data(), out.size());
    EXPECT_EQ(ai.SerialDeviceAddress, 72u);
    EXPECT_EQ(ai.ModbusRegisterAddress, 476u);
}

TEST(AIRecord1x, Layout110NeedsRawNominalHardwareForRTD) {
    auto config = MakeAIConfig(V1_10, RegVersion(1, 5, 0));
    config->Info.FirmwareVersion = V1_10;
    RecordBytes rtd = Record110(7).U16(54, 10000);
    // Generation 1: the nominal must be in the list, in hundredths of an ohm.
    EXPECT_NO_THROW(config->AI[0].ReadRecord(rtd.Data(), rtd.Size()));
    // In hundredths, 100 means 1 ohm, which is not in the list; the 10000 accepted above means 100
    // ohms.
    rtd.U16(54, 100);
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { config->AI[0].ReadRecord(rtd.Data(), rtd.Size()); }), "{1212}");
}

TEST(AIRecord1x, ScaleDecimalsGiveTheSmallerDigits) {
    auto config = MakeAIConfig(V1_3);
    RecordBytes r = Record13(1);
    // Reverses the base record, where the low end has 1 decimal and the high end 2. Digits is 1
    // both ways, so the smaller count wins whichever end it belongs to.
    r.U8(129, 3).U8(134, 1);
    config->AI[0].ReadRecord(r.Data(), r.Size());
    EXPECT_EQ(config->AI[0].Digits, 1);
}
