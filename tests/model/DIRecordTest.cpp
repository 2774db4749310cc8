#include <gtest/gtest.h>

#include <functional>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/RecordBytes.h"
#include "support/RecordChecks.h"

using namespace testsupport;

namespace {

std::unique_ptr<TRegConfig> MakeConfig(std::uint32_t version, std::vector<std::uint8_t> modes = {0, 1, 2, 3, 4, 5, 6, 7}) {
    auto c = ConfigBuilder(version).DI(2).Make();
    for (auto& channel : c->Info.DIChannels) channel.ModeCodes = modes;
    return c;
}

std::string InvalidText(std::uint32_t code) { return EMervaneInvalid(code).Message(); }

struct Layout {
    const char* name;
    std::uint32_t version;
    std::size_t size;
    std::function<void(RecordBytes&, std::uint32_t)> fill;
    std::function<void(const TRegDIConfig&)> check;
};

// Two 3-byte events of the 1.x layouts at `at`, jobs in their one-byte form.
void LegacyEvents(RecordBytes& r, std::size_t at, std::uint32_t v) {
    r.U8(at, 0x03).U8(at + 1, EncodeEventJob(v, MakeJob(jtDOOn, 1)));
    r.U8(at + 4, EncodeEventJob(v, MakeJob(jtDOOff, 0))).U8(at + 3, 0x01);
}

void Events7(RecordBytes& r) {
    for (std::size_t at : {36u, 43u})
        r.U8(at, 0x12).U8(at + 1, 5).U8(at + 2, 6).U16(at + 3, MakeJob(jtDOOn, 2)).U16(at + 5, MakeJob(jtTMROn, 1));
}

TEST(DIRecord, EveryLayoutReadsAndWritesBack) {
    const Layout layouts[] = {
        {"39", RegVersion(1, 7, 3), 39,
         [](RecordBytes& r, std::uint32_t v) {
             r.U8(0, 2).Text(1, "Door contact of the north gate");
             LegacyEvents(r, 33, v);
         },
         [](const TRegDIConfig& di) {
             EXPECT_EQ(di.ModeIndex, 2);
             EXPECT_EQ(di.Label, "Door contact of the north gate");
             EXPECT_EQ(di.Events[0].Flags, 0x03);
             EXPECT_EQ(di.Events[0].Jobs[0], MakeJob(jtDOOn, 1));
             EXPECT_EQ(di.Events[1].Jobs[0], MakeJob(jtDOOff, 0));
             EXPECT_EQ(di.EthIPAddress, 0xC0A80101u);
         }},
        {"39 of 1.9", RegVersion(1, 9, 2), 39,
         [](RecordBytes& r, std::uint32_t v) {
             r.U8(0, 1).Text(1, "Door");
             LegacyEvents(r, 33, v);
         },
         [](const TRegDIConfig& di) { EXPECT_EQ(di.ModeIndex, 1); }},
        {"44", RegVersion(1, 8, 1), 44,
         [](RecordBytes& r, std::uint32_t v) {
             r.Text(0, "Door").U8(32, 2).U8(33, 1 | 5 << 1).U8(34, 2).U16(35, 0x2AB).U8(37, 7);
             LegacyEvents(r, 38, v);
         },
         [](const TRegDIConfig& di) {
             EXPECT_EQ(di.SerialInterface, 1u);
             EXPECT_EQ(di.SerialDeviceAddress, 5u);
             EXPECT_EQ(di.ModbusRegisterType, 2u);
             EXPECT_EQ(di.ModbusRegisterAddress, 0x2ABu);
             EXPECT_EQ(di.ModbusBit, 7u);
         }},
        {"48", RegVersion(1, 10, 20, 255), 48,
         [](RecordBytes& r, std::uint32_t v) {
             r.Text(0, "Door").U8(32, 2).U8(36, 11).U8(37, 1 | 3 << 1 | 9 << 3).U16(38, 513);
             LegacyEvents(r, 40, v);
         },
         [](const TRegDIConfig& di) {
             EXPECT_EQ(di.SerialDeviceAddress, 11u);
             EXPECT_EQ(di.SerialInterface, 1u);
             EXPECT_EQ(di.ModbusRegisterType, 3u);
             EXPECT_EQ(di.ModbusBit, 9u);
             EXPECT_EQ(di.ModbusRegisterAddress, 513u);
         }},
        {"52 RNet", RegVersion(2, 1, 40), 52,
         [](RecordBytes& r, std::uint32_t) {
             r.Text(0, "Door").U8(24, 2).U8(25, 120).U8(26, 1).U32(28, 7);
             r.U8(32, 1).U8(33, 0x42).U8(34, 33).U8(35, 0x35);
             Events7(r);
         },
         [](const TRegDIConfig& di) {
             EXPECT_EQ(di.FilterMs.Value, 120);
             EXPECT_EQ(di.FilterOn.Value, 12);  // 0.12 s
             EXPECT_EQ(di.FilterOff.Value, 12);
             EXPECT_EQ(di.SerialProtocol, 1);
             EXPECT_EQ(di.SerialDeviceAddress, 7u);
             EXPECT_EQ(di.RNetParam, 0x42u);
             EXPECT_EQ(di.RNetRegisterAddress, 33u);
             EXPECT_EQ(di.RNetChannel, 5u);
             EXPECT_EQ(di.RNetBit, 3u);
             EXPECT_EQ(di.Events[1].Jobs[1], MakeJob(jtTMROn, 1));
         }},
        {"52 CAN", RegVersion(2, 0, 3), 52,
         [](RecordBytes& r, std::uint32_t) {
             r.U8(24, 4).U8(28, 5).U8(32, 6).U16(34, 0xBEEF);
             Events7(r);
         },
         [](const TRegDIConfig& di) {
             EXPECT_EQ(di.CANDeviceAddress, 5u);
             EXPECT_EQ(di.CANChannel, 6u);
             EXPECT_EQ(di.CANParam, 0xBEEFu);
         }},
        {"172 Ethernet", RegVersion(2, 1, 159), 172,
         [](RecordBytes& r, std::uint32_t) {
             r.Text(0, "Door").U8(24, 6).U8(25, 10).U8(26, 1).U32(28, 0xC0A8000A).U8(33, 3 | 4 << 2).U16(34, 100);
             Events7(r);
             r.Text(50, "DI1&&DI2");
         },
         [](const TRegDIConfig& di) {
             EXPECT_EQ(di.EthProtocol, 1);
             EXPECT_EQ(di.EthIPAddress, 0xC0A8000Au);
             EXPECT_EQ(di.EthRegisterType, 3u);
             EXPECT_EQ(di.EthBit, 4u);
             EXPECT_EQ(di.EthRegisterAddress, 100u);
             EXPECT_EQ(di.Expression, "DI1&&DI2");
         }},
        {"172 discrete", RegVersion(2, 1, 159), 172,
         [](RecordBytes& r, std::uint32_t) {
             r.U8(24, 1).U8(32, 1).U8(33, 12).U8(34, 25);
             Events7(r);
         },
         [](const TRegDIConfig& di) {
             EXPECT_EQ(di.SensorType, 1);
             EXPECT_EQ(di.FilterOn.Value, 12);
             EXPECT_EQ(di.FilterOff.Value, 25);
         }},
        {"172 CAN", RegVersion(2, 2, 1), 172,
         [](RecordBytes& r, std::uint32_t) {
             r.U8(24, 4).U8(28, 5).U8(32, 6).U8(33, 1).U16(34, 0xBEEF);
             Events7(r);
         },
         [](const TRegDIConfig& di) { EXPECT_EQ(di.CANChannelType, 1u); }},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(l.name);
        auto c = MakeConfig(l.version);
        RecordBytes r(l.size);
        l.fill(r, l.version);
        TRegDIConfig& di = c->DI[0];
        ASSERT_NO_THROW(di.ReadRecord(r.Data(), r.Size()));
        l.check(di);
        EXPECT_EQ(TRegDIConfig::RecordSize(l.version), l.size);
        Bytes out;
        EXPECT_EQ(di.WriteRecord(l.version, out), l.size);
        EXPECT_EQ(out, r.Bytes());
    }
}

TEST(DIRecord, CanChannelKindOutOfRange) {
    for (const auto& [stored, kind] : {std::pair{2, 1u}, std::pair{3, 0u}, std::pair{255, 0u}}) {
        auto c = MakeConfig(RegVersion(2, 1, 140));
        Bytes r(172, 0);
        r[24] = 4;
        r[33] = static_cast<std::uint8_t>(stored);
        c->DI[0].ReadRecord(r.data(), r.size());
        EXPECT_EQ(c->DI[0].CANChannelType, kind) << stored;
    }
}

TEST(DIRecord, ModePositionBeyondTheListFallsBack) {
    struct Case {
        std::vector<std::uint8_t> modes;
        std::uint8_t stored;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, 9, 0},   // mode 0 first: position 0
        {{2, 0, 1}, 7, 2},      // mode 0 at 1, and mode 1 sits at 2
        {{2, 0, 3}, 7, 0},      // mode 0 at 1, but no mode 1
        {{1, 2}, 5, 0},         // no mode 0 at all
        {{0, 1, 2, 3}, 3, 3},   // inside the list: kept
    };
    for (const Case& k : cases) {
        auto c = MakeConfig(RegVersion(2, 1, 140), k.modes);
        Bytes r(172, 0);
        r[24] = k.stored;
        c->DI[0].ReadRecord(r.data(), r.size());
        EXPECT_EQ(c->DI[0].ModeIndex, k.expected) << int(k.stored);
    }
}

TEST(DIRecord, ShortRecordsAreRefused) {
    struct Case {
        std::uint32_t version;
        std::size_t size;
        std::uint32_t code;
    };
    for (const Case& k : {Case{RegVersion(1, 7, 0), 38, 6114}, Case{RegVersion(1, 9, 0), 38, 6114},
                          Case{RegVersion(1, 8, 0), 43, 6193}, Case{RegVersion(1, 10, 0), 47, 6273},
                          Case{RegVersion(2, 0, 0), 51, 6357}, Case{RegVersion(2, 1, 51), 171, 6500},
                          Case{RegVersion(2, 2, 3), 171, 6500}}) {
        auto c = MakeConfig(k.version);
        const Bytes r(k.size, 0);
        EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { c->DI[0].ReadRecord(r.data(), r.size()); }), InvalidText(k.code))
            << k.version;
    }
}

TEST(DIRecord, VersionWindowsAndProtocols) {
    const Bytes r(172, 0);
    for (const std::uint32_t v : {RegVersion(1, 10, 21), RegVersion(1, 200, 0), RegVersion(2, 1, 161)}) {
        auto c = MakeConfig(RegVersion(2, 1, 140));
        c->Info.FirmwareVersion = v;
        EXPECT_THROW(c->DI[0].ReadRecord(r.data(), r.size()), EMervaneUnsupportedNewVer) << v;
    }
    EXPECT_THROW(TRegDIConfig::RecordSize(RegVersion(2, 1, 161)), EMervaneUnsupportedNewVer);
    auto old = MakeConfig(RegVersion(1, 3, 0));
    old->Info.FirmwareVersion = RegVersion(1, 2, 9);
    EXPECT_THROW(old->DI[0].ReadRecord(r.data(), r.size()), EMervaneUnsupportedOldVer);

    // An RS-485 protocol the layout cannot carry, read and written.
    auto c = MakeConfig(RegVersion(2, 1, 140));
    Bytes bad(172, 0);
    bad[24] = 2;
    bad[26] = 3;
    EXPECT_THROW(c->DI[0].ReadRecord(bad.data(), bad.size()), EMervaneVersion);
    c->DI[1].ModeIndex = 2;
    c->DI[1].SerialProtocol = 3;
    Bytes out;
    EXPECT_THROW(c->DI[1].WriteRecord(RegVersion(2, 1, 140), out), EMervaneVersion);
}

TEST(DIRecord, DiscreteModeFiltersAndSensor) {
    for (const auto& [v, filters] : {std::pair{RegVersion(2, 1, 158, 9), false}, std::pair{RegVersion(2, 1, 159), true}}) {
        auto c = MakeConfig(v);
        TRegDIConfig& di = c->DI[0];
        di.ModeIndex = 1;
        di.FilterOn.Value = 30;
        di.FilterOff.Value = 40;
        Bytes out;
        di.WriteRecord(v, out);
        EXPECT_EQ(out[33], filters ? 30 : 0) << v;
        EXPECT_EQ(out[34], filters ? 40 : 0) << v;
        di.SensorType = 2;
        EXPECT_EQ(ThrownText<EMervaneInvalid>([&] { di.WriteRecord(v, out); }), InvalidText(6912));
    }
}

TEST(DIRecord, JobsPassTheExportConversionAfter2_1_80) {
    for (const auto& [v, converted] : {std::pair{RegVersion(2, 1, 80, 0), false}, std::pair{RegVersion(2, 1, 80, 1), true}}) {
        auto c = MakeConfig(v);
        TRegDIConfig& di = c->DI[0];
        di.Events[1].Jobs[1] = MakeJob(jtEvent, 0);
        Bytes out;
        di.WriteRecord(v, out);
        EXPECT_EQ(Get16(out, 48), converted ? 0 : MakeJob(jtEvent, 0)) << v;
        EXPECT_EQ(out[43], converted ? 0x10 : 0x00) << v;
    }
}

}  // namespace
