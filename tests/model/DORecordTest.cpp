/*
 * Checks how a discrete output is read from and written to its binary record, whose layout of 36,
 * 148 or 220 bytes depends on the firmware version. Records are assembled byte by byte, read into
 * an output of a freshly built configuration, compared field by field and written back for an
 * exact match. The configuration matters to the result: the longer layouts store the control type
 * as a position in the device's list, and the output's kind decides whether the interface bytes
 * count. Further tests cover values that are replaced on reading and input that is refused with a
 * numbered error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/RecordBytes.h"
#include "support/RecordChecks.h"

using namespace testsupport;

namespace {

constexpr std::uint32_t V2_1_151 = RegVersion(2, 1, 151);

// Output 0 is a relay, output 1 is driven over an interface.
std::unique_ptr<TRegConfig> MakeConfig(std::uint32_t version) {
    auto c = ConfigBuilder(version).DO(2).Regulators(2).Make();
    // Kind 2 makes the reader and writer take the interface bytes from 154 on into account. Two
    // regulators make 0 and 1 the valid regulator indexes.
    c->Info.DOChannels[1].Kind = 2;
    return c;
}

// Turns a control code into the position that records store. A missing code fails the test and
// yields the list size, which is one past the last valid position.
std::uint8_t PositionOf(const TRegConfig& c, TDOControlType code) {
    const auto& list = c.Info.DOControlTypes;
    const auto it = std::find(list.begin(), list.end(), code);
    // EXPECT is needed here because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_NE(it, list.end()) << "control code " << int(code);
    return static_cast<std::uint8_t>(it - list.begin());
}

// Builds the expected text from the same exception class, so tests name an error code and do not
// depend on the wording.
std::string InvalidText(std::uint32_t code) { return EMervaneInvalid(code).Message(); }

// The label, expression and control position of the 148 and 220 layouts.
RecordBytes HeaterRelay(std::size_t size, std::uint8_t controlIndex) {
    // The label starts at byte 0, the expression at 24, and byte 144 holds the control position.
    // Callers chain further bytes onto the result.
    return RecordBytes(size).Text(0, "Heater relay").Text(24, "AI1>50").U8(144, controlIndex);
}

RecordBytes Record220(std::uint8_t controlIndex) { return HeaterRelay(220, controlIndex); }

// Each record goes through reading, a field check, the size query and writing. The final byte
// comparison also catches a field that is read correctly but lost or misplaced by the writer.
TEST(DORecord, EveryLayoutReadsAndWritesBack) {
    struct Case {
        const char* name;
        std::uint32_t version;
        unsigned output;
        std::function<RecordBytes(const TRegConfig&)> record;
        std::function<void(const TRegDOConfig&, const TRegConfig&)> check;
    };
    const Case cases[] = {
        {"36", RegVersion(1, 10, 6), 0,
         [](const TRegConfig&) { return RecordBytes(36).Text(0, "Relay of the first heater pump").U8(32, 1); },
         [](const TRegDOConfig& d, const TRegConfig& c) {
             EXPECT_EQ(d.Label, "Relay of the first heater pump");
             EXPECT_EQ(d.ControlCode(), doctExternal);
             // The index has to be a place in this device's own list, whatever the short record
             // stores.
             EXPECT_EQ(d.ControlTypeIndex, PositionOf(c, doctExternal));
         }},
        {"148", RegVersion(2, 1, 54), 0,
         [](const TRegConfig& c) { return HeaterRelay(148, PositionOf(c, doctMath)); },
         [](const TRegDOConfig& d, const TRegConfig&) {
             EXPECT_EQ(d.Expression, "AI1>50");
             EXPECT_EQ(d.ControlCode(), doctMath);
         }},
        {"148 of 2.2", RegVersion(2, 2, 1), 0,
         [](const TRegConfig&) { return RecordBytes(148).Text(0, "Relay"); },
         [](const TRegDOConfig& d, const TRegConfig&) { EXPECT_EQ(d.Label, "Relay"); }},
        {"220 pulse width", V2_1_151, 0,
         [](const TRegConfig& c) {
             // In pulse modes byte 147 holds the failure duty plus one: 51 means a duty of 50 that
             // is switched on. Byte 149 is then the device type.
             return Record220(PositionOf(c, doctMath))
                 .U8(145, 1).U8(146, 1).U8(147, 51).U8(149, 1).U16(150, 250).U16(152, 5);
         },
         [](const TRegDOConfig& d, const TRegConfig&) {
             EXPECT_EQ(d.Polarity, 1);
             EXPECT_EQ(d.Mode, 1);
             EXPECT_EQ(d.AlarmDutyOn, 1);
             EXPECT_EQ(d.AlarmDuty.Value, 50);
             EXPECT_EQ(d.PWMDeviceType, 1);
             EXPECT_EQ(d.Period, 250);
             EXPECT_EQ(d.MinPulse, 5);
         }},
        {"220 keeps its duty", V2_1_151, 0,
         [](const TRegConfig& c) { return Record220(PositionOf(c, doctMath)).U8(146, 3).U16(150, 10).U16(152, 1); },
         [](const TRegDOConfig& d, const TRegConfig&) {
             // Zero in byte 147 means no failure duty, which is why the stored value is shifted by
             // one: a duty of 0 % remains expressible as 1.
             EXPECT_EQ(d.AlarmDutyOn, 0);
             EXPECT_EQ(d.AlarmDuty.Value, 0);
         }},
        {"220 actuator, regulator", V2_1_151, 0,
         [](const TRegConfig& c) {
             // For an actuator, mode 4, the same bytes mean something else: 147 is the failure
             // state itself, with no shift, and 149 is the direction. Byte 148 selects the
             // regulator.
             return Record220(PositionOf(c, doctRegulator)).U8(146, 4).U8(147, 2).U8(148, 1).U8(149, 1);
         },
         [](const TRegDOConfig& d, const TRegConfig&) {
             EXPECT_EQ(d.ActuatorDirection, 1);
             EXPECT_EQ(d.AlarmState, 2);
             EXPECT_EQ(d.RegulatorIndex, 1u);
         }},
        {"220 external RS-485", V2_1_151, 1,
         [](const TRegConfig& c) {
             // With interface 2 the device address is at 157 and the register address at 158. The
             // reserved byte and word have no function here but must survive the round trip.
             return Record220(PositionOf(c, doctExternal))
                 .U8(154, 2).U8(155, 0x5A).U8(156, 0).U8(157, 17).U16(158, 4001).U16(164, 0xCAFE);
         },
         [](const TRegDOConfig& d, const TRegConfig&) {
             EXPECT_EQ(d.ExtInterface, 2);
             EXPECT_EQ(d.ExtReservedByte, 0x5A);
             EXPECT_EQ(d.ExtReservedWord, 0xCAFE);
             EXPECT_EQ(d.ExtSerialDeviceAddress, 17);
             EXPECT_EQ(d.ExtSerialRegisterAddress, 4001);
         }},
        {"220 external Ethernet", V2_1_151, 1,
         [](const TRegConfig& c) {
             // Interface 3 keeps the register at 158 and adds the IP address at 160, first octet
             // in the top byte: 0xC0A8000A is 192.168.0.10.
             return Record220(PositionOf(c, doctExternal)).U8(154, 3).U8(156, 1).U16(158, 12).U32(160, 0xC0A8000A);
         },
         [](const TRegDOConfig& d, const TRegConfig&) {
             EXPECT_EQ(d.ExtEthProtocol, 1);
             EXPECT_EQ(d.ExtEthRegisterAddress, 12);
             EXPECT_EQ(d.ExtEthIPAddress, 0xC0A8000Au);
         }},
        {"220 external CAN", V2_1_151, 1,
         [](const TRegConfig& c) {
             // Interface 4 reuses 157 and 158 for CAN, the channel taking a single byte where the
             // other targets store a 16-bit register.
             return Record220(PositionOf(c, doctExternal)).U8(154, 4).U8(156, 1).U8(157, 9).U8(158, 3);
         },
         [](const TRegDOConfig& d, const TRegConfig&) {
             EXPECT_EQ(d.ExtCANProtocol, 1);
             EXPECT_EQ(d.ExtCANDeviceAddress, 9);
             EXPECT_EQ(d.ExtCANChannel, 3);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto c = MakeConfig(k.version);
        const RecordBytes r = k.record(*c);
        TRegDOConfig& d = c->DO[k.output];
        // A failed read stops the test here, since the checks below would look at an output that
        // was not filled.
        ASSERT_NO_THROW(d.ReadRecord(k.version, r.Data(), r.Size()));
        k.check(d, *c);
        EXPECT_EQ(TRegDOConfig::RecordSize(k.version), r.Size());
        Bytes out;
        EXPECT_EQ(d.WriteRecord(k.version, out), r.Size());
        EXPECT_EQ(out, r.Bytes());
    }
}

TEST(DORecord, StoredBytesAreLimited) {
    auto c = MakeConfig(V2_1_151);
    TRegDOConfig& d = c->DO[0];
    // Regulator 2 where the device has regulators 0 and 1.
    RecordBytes r =
        Record220(PositionOf(*c, doctRegulator)).U8(146, 1).U8(149, 2).U16(150, 0).U16(152, 12000).U8(148, 2);
    d.ReadRecord(V2_1_151, r.Data(), r.Size());
    // Out-of-range values are replaced, not refused: period 0 rises to 1, pulse 12000 drops to
    // 9999, and the unknown device type 2 and regulator 2 fall back to 0.
    EXPECT_EQ(d.Period, 1);
    EXPECT_EQ(d.MinPulse, 9999);
    EXPECT_EQ(d.PWMDeviceType, 0);
    EXPECT_EQ(d.RegulatorIndex, 0u);

    r.U8(146, 200).U8(147, 3);  // mode: the whole byte counts
    d.ReadRecord(V2_1_151, r.Data(), r.Size());
    EXPECT_EQ(d.Mode, 0);
    // Once the mode has fallen back to 0, byte 147 is read as a failure state and not as a duty.
    // State 3 lies outside 0 to 2 and becomes 0.
    EXPECT_EQ(d.AlarmState, 0);
}

// Every refusal has its own code, so matching the message shows which check fired. Lengths must be
// exact: both 219 and 221 fail for the 220-byte layout.
TEST(DORecord, BadRecordsAreRefused) {
    struct Case {
        std::uint32_t version;
        std::size_t size;
        std::function<void(Bytes&, TRegConfig&)> spoil;
        std::uint32_t code;
    };
    const Case cases[] = {
        {RegVersion(1, 10, 6), 35, nullptr, 7470},
        {RegVersion(2, 1, 54), 147, nullptr, 7497},
        {RegVersion(2, 1, 54), 150, nullptr, 7497},
        {RegVersion(2, 1, 54), 148, [](Bytes& r, TRegConfig& c) { r[144] = std::uint8_t(c.Info.DOControlTypes.size()); }, 7503},
        {V2_1_151, 219, nullptr, 7511},
        {V2_1_151, 221, nullptr, 7511},
        {V2_1_151, 220, [](Bytes& r, TRegConfig& c) { r[144] = std::uint8_t(c.Info.DOControlTypes.size()); }, 7517},
        {V2_1_151, 220,
         [](Bytes& r, TRegConfig& c) {
             // The list now holds a code the reader does not know. Its position is valid, so the
             // read passes the range check, 7517, and fails on the code itself with 7588.
             c.Info.DOControlTypes.push_back(static_cast<TDOControlType>(5));
             r[144] = std::uint8_t(c.Info.DOControlTypes.size() - 1);
         },
         7588},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        auto c = MakeConfig(k.version);
        Bytes r(k.size, 0);
        // An empty function marks the cases where the size alone is wrong; calling it would throw
        // a different exception.
        if (k.spoil) k.spoil(r, *c);
        EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { c->DO[0].ReadRecord(k.version, r.data(), r.size()); }),
                  InvalidText(k.code));
    }
    auto c = MakeConfig(V2_1_151);
    // Interface 5 is one past the CAN target. Output 1 is needed, because a relay ignores this
    // byte.
    const RecordBytes r = Record220(PositionOf(*c, doctExternal)).U8(154, 5);
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { c->DO[1].ReadRecord(V2_1_151, r.Data(), r.Size()); }),
              InvalidText(7618));
}

TEST(DORecord, WriterRefusals) {
    auto c = MakeConfig(V2_1_151);
    Bytes out;
    TRegDOConfig& relay = c->DO[0];
    relay.Mode = 7;
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { relay.WriteRecord(V2_1_151, out); }), InvalidText(7729));
    // The mode is made valid again, otherwise it would be refused before the control type is
    // reached.
    relay.Mode = 0;
    relay.ControlTypeIndex = static_cast<std::uint32_t>(c->Info.DOControlTypes.size());
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { relay.WriteRecord(V2_1_151, out); }), InvalidText(7801));
    // The appended entry makes the same index valid, so the error moves from the range check,
    // 7801, to the unknown code, 7760.
    c->Info.DOControlTypes.push_back(static_cast<TDOControlType>(5));
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { relay.WriteRecord(V2_1_151, out); }), InvalidText(7760));
    TRegDOConfig& external = c->DO[1];
    external.ExtInterface = 5;
    EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { external.WriteRecord(V2_1_151, out); }), InvalidText(7790));
    // None of the four refused writes may leave a partial record behind.
    EXPECT_TRUE(out.empty());
    // These versions sit just below 1.10.6 and 2.1.54. The second is refused although the lower
    // 1.10.6 is supported, so the supported versions do not form one range.
    for (const std::uint32_t v : {RegVersion(1, 10, 5, 255), RegVersion(2, 1, 53, 255)}) {
        EXPECT_THROW(relay.WriteRecord(v, out), EMervaneUnsupportedOldVer) << v;
        // The buffer is empty despite the stated 220 bytes, so the version has to be rejected
        // before a byte is read.
        EXPECT_THROW(relay.ReadRecord(v, out.data(), 220), EMervaneUnsupportedOldVer) << v;
        EXPECT_EQ(TRegDOConfig::RecordSize(v), 0u);
    }
}

// A relay drops the interface bytes on reading and writes zeros in their place, so this record
// deliberately does not come back unchanged.
TEST(DORecord, OnlyExternalOutputsCarryTheTarget) {
    auto c = MakeConfig(V2_1_151);
    const RecordBytes r = Record220(PositionOf(*c, doctExternal)).U8(154, 3).U32(160, 0x01020304);
    TRegDOConfig& relay = c->DO[0];
    relay.ReadRecord(V2_1_151, r.Data(), r.Size());
    EXPECT_EQ(relay.ExtInterface, 0);
    Bytes out;
    relay.WriteRecord(V2_1_151, out);
    EXPECT_EQ(out[154], 0);
    EXPECT_EQ(Get32(out, 160), 0u);
}

}  // namespace
