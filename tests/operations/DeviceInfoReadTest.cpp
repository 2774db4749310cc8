// Identification, gate and the device-information read against an
// emulated recorder of every firmware line, over TCP, UDP and a
// pseudo-terminal; the device's request log shows what went on the wire.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "model/Registratorinfo.h"
#include "operations/Regconfigop.h"
#include "support/DeviceBuilder.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/RecorderEmulator.h"
#include "tools/recorder-emulator/RecorderFunctions.h"

using namespace Registrator;
using emulator::Bytes;
using emulator::Version;

namespace {

constexpr std::uint8_t Unit = 3;

using testsupport::Link;
using testsupport::LinkName;

// A recorder of the profile with the master's link to it open.
class Recorder : public testsupport::EmulatorSession {
public:
    Recorder(const emulator::RecorderProfile& profile, Link link) : EmulatorSession(link, Unit, "devinfo") {
        InstallProfile(profile);
        Connect(link);
    }
};

// The requests of a list read: consecutive numbers, `perRequest` at a time.
void AppendList(std::vector<Bytes>& out, unsigned first, unsigned count, unsigned perRequest) {
    for (unsigned offset = 0; offset < count; offset += perRequest) {
        Bytes pdu{100};
        for (unsigned i = offset; i < std::min(count, offset + perRequest); ++i)
            pdu.push_back(static_cast<std::uint8_t>(first + i));
        out.push_back(pdu);
    }
}

class Scenario : public ::testing::TestWithParam<std::tuple<std::string, Link>> {};

TEST_P(Scenario, IdentifyGateAndReadDeviceInfo) {
    const auto& [name, link] = GetParam();
    const emulator::RecorderProfile profile = emulator::MakeRecorderProfile(name);
    Recorder rec(profile, link);
    TRegConfigOp op;

    op.Identify(rec.Transport(), Unit);
    EXPECT_EQ(op.VendorName, profile.Vendor);
    EXPECT_EQ(op.ProductCode, profile.ProductCode);
    EXPECT_EQ(op.Revision, profile.Revision);
    op.CheckVersion(rec.Transport(), Unit, nullptr);
    EXPECT_EQ(op.Brand, profile.Brand);
    EXPECT_EQ(op.FactoryNumber, profile.FactoryNumber);
    EXPECT_EQ(op.FirmwareVersion, profile.Firmware);

    rec.Dev().ClearLog();
    TRegInfo info;
    std::vector<std::int32_t> positions;
    auto progress = [&](std::int32_t position, std::int32_t, bool&) { positions.push_back(position); };
    ASSERT_TRUE(op.ReadDeviceInfo(rec.Transport(), Unit, progress, &info));

    EXPECT_EQ(info.FirmwareVersion, profile.Firmware);
    EXPECT_EQ(info.FactoryNumber, profile.FactoryNumber);
    EXPECT_EQ(info.AIChannels.size(), profile.AI);
    EXPECT_EQ(info.DIChannels.size(), profile.DI);
    EXPECT_EQ(info.DOCount, profile.DO);
    EXPECT_EQ(info.ExtraDOCount, profile.ExtraDO);
    EXPECT_EQ(info.Signals.size(), profile.Signals);
    EXPECT_EQ(info.DisplayPageCount, profile.Pages);
    EXPECT_FALSE(info.Empty);
    for (std::size_t i = 0; i < info.DIChannels.size(); ++i)
        EXPECT_EQ(info.DIChannels[i].RawModeByte, 0x03) << "DI " << i;

    // The wire: the gate's record, the general record, then the lists packed
    // by their record sizes (14-byte descriptors 15 a request, 1-byte records 84).
    const bool v2 = profile.Firmware >= Version(2, 0, 0);
    std::vector<Bytes> expected{{100, 1}, {100, 0}};
    unsigned records = 0;
    if (profile.Firmware >= Version(1, 10, 0)) {
        AppendList(expected, 208, profile.Signals, 15);
        records += profile.Signals;
    }
    const std::size_t aiSize = profile.InfoRecords.at(profile.AIBase()).size();
    AppendList(expected, 16, profile.AI, static_cast<unsigned>(252 / (aiSize + 2)));
    AppendList(expected, v2 ? 80 : 48, std::min(profile.DI, 32u), 84);
    if (profile.DI > 32) AppendList(expected, 176, profile.DI - 32, 84);
    AppendList(expected, v2 ? 112 : 80, profile.DO + profile.ExtraDO, 84);
    records += profile.AI + profile.DI + profile.DO + profile.ExtraDO;
    EXPECT_EQ(rec.Pdus(), expected);

    EXPECT_EQ(op.ProgressPosition, static_cast<std::int32_t>(3 + records));
    ASSERT_GE(positions.size(), 3u);
    EXPECT_EQ(std::vector<std::int32_t>(positions.begin(), positions.begin() + 3), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(positions.size(), 3 + expected.size() - 2) << "one call per list request";
    EXPECT_EQ(positions.back(), op.ProgressPosition);
    EXPECT_EQ(op.ProgressMaximum, TRegConfigOp::DeviceInfoProgressMaximum(info));
    EXPECT_GT(op.ProgressMaximum, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryProfileAndLink, Scenario,
                         ::testing::Combine(::testing::ValuesIn(emulator::RecorderProfileNames()),
                                            ::testing::Values(Link::Tcp, Link::Udp, Link::Pty)),
                         [](const auto& info) {
                             std::string n = std::get<0>(info.param) + "_" + LinkName(std::get<1>(info.param));
                             for (char& c : n)
                                 if (c == '.') c = '_';
                             return n;
                         });

TEST(DeviceInfoRead, WithoutInformationNothingIsSent) {
    Recorder rec(emulator::MakeRecorderProfile("2.0"), Link::Tcp);
    TRegConfigOp op;
    EXPECT_FALSE(op.ReadDeviceInfo(rec.Transport(), Unit, {}, nullptr));
    EXPECT_EQ(rec.Dev().RequestCount(), 0u);
}

TEST(DeviceInfoRead, CancelAtTheFirstStep) {
    Recorder rec(emulator::MakeRecorderProfile("2.1.100"), Link::Tcp);
    TRegConfigOp op;
    TRegInfo info;
    auto stop = [](std::int32_t, std::int32_t, bool& cancel) { cancel = true; };
    EXPECT_FALSE(op.ReadDeviceInfo(rec.Transport(), Unit, stop, &info));
    EXPECT_EQ(rec.Pdus(), (std::vector<Bytes>{{100, 1}}));
}

TEST(DeviceInfoRead, FirmwareOneEightPassesTheGateButNotTheRead) {
    emulator::RecorderProfile p = emulator::MakeRecorderProfile("1.10");
    p.Firmware = Version(1, 8, 0);
    Bytes device = emulator::BuildDeviceInfoRecord(p);
    Bytes general = p.InfoRecords.at(0);
    general[8] = 6;    // model of the 1.8 line
    general[22] = 10;  // fixed-layout record sizes
    general[24] = 1;
    general[26] = 1;
    Recorder rec(p, Link::Tcp);
    rec.Store().SetRecord(100, 1, device);
    rec.Store().SetRecord(100, 0, general);
    TRegConfigOp op;
    TRegInfo info;
    try {
        op.ReadDeviceInfo(rec.Transport(), Unit, {}, &info);
        ADD_FAILURE() << "read";
    } catch (const EMBUnsupportedVersion& e) {
        EXPECT_EQ(e.Message(), rec.Transport().GetDescription(Unit) + ": Неподдерживаемая версия 1.8.0.0");
    }
    EXPECT_EQ(rec.Pdus(), (std::vector<Bytes>{{100, 1}, {100, 0}}));
}

TEST(DeviceInfoRead, MoreThanSixtyFourDiscreteInputsAreRefusedAfterTheFirst32) {
    emulator::RecorderProfile p = emulator::MakeRecorderProfile("2.1.140");
    Recorder rec(p, Link::Tcp);
    Bytes general = p.InfoRecords.at(0);
    general[39] = 65;
    general[44] = 65;
    rec.Store().SetRecord(100, 0, general);
    for (unsigned i = 32; i < 65; ++i) rec.Store().SetRecord(100, static_cast<std::uint8_t>(80 + i), {0x03});
    TRegConfigOp op;
    TRegInfo info;
    try {
        op.ReadDeviceInfo(rec.Transport(), Unit, {}, &info);
        ADD_FAILURE() << "read";
    } catch (const ERegConfigOp&) {
        ADD_FAILURE() << "wrong class";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "Unsupported DI channel count (65)");
    }
    const auto pdus = rec.Pdus();
    ASSERT_FALSE(pdus.empty());
    EXPECT_EQ(pdus.back().size(), 33u) << "the first 32 DI records were the last request";
    EXPECT_EQ(pdus.back()[1], 80);
}

TEST(DeviceInfoProgress, MaximumByFirmware) {
    // The example of a 1.9 device: 8 AI, 16 DI, 8 DO, 4 pages, SM 4, CT 2,
    // TTL 8, TMR 4 and a remote text panel.
    auto v19 = testsupport::DeviceBuilder(Version(1, 9, 2))
                   .AI(8).DI(16).DO(8).Display(4, 6).Blocks(4, 2, 8, 4, 0).Options(1u << 10).Make();
    EXPECT_EQ(TRegConfigOp::DeviceInfoProgressMaximum(*v19), 84);
    auto v19NoPanel = testsupport::DeviceBuilder(Version(1, 9, 2))
                          .AI(8).DI(16).DO(8).Display(4, 6).Blocks(4, 2, 8, 4, 0).Make();
    EXPECT_EQ(TRegConfigOp::DeviceInfoProgressMaximum(*v19NoPanel), 83);

    // 2.0 counts neither the DO records nor D, and DI once.
    auto v20 = [](unsigned outputs) {
        return testsupport::DeviceBuilder(Version(2, 0, 5)).AI(8).DI(16).DO(outputs).Display(6, 6).Blocks(4, 4, 0, 4, 0).Make();
    };
    EXPECT_EQ(TRegConfigOp::DeviceInfoProgressMaximum(*v20(8)), 2 * 8 + 16 + 6 + 4 + 4 + 4 + 7);
    EXPECT_EQ(TRegConfigOp::DeviceInfoProgressMaximum(*v20(16)), TRegConfigOp::DeviceInfoProgressMaximum(*v20(8)));

    // 1.10 from build 6 counts the DO records once more (power supplies).
    auto v110 = [](std::uint32_t firmware) {
        return testsupport::DeviceBuilder(firmware).Signals({1, 2, 3}).AI(4).DI(8).DO(8).Display(4, 6).Blocks(4, 4, 4, 8, 0).Make();
    };
    EXPECT_EQ(TRegConfigOp::DeviceInfoProgressMaximum(*v110(Version(1, 10, 6))) -
                  TRegConfigOp::DeviceInfoProgressMaximum(*v110(Version(1, 10, 5))),
              8);
}

}  // namespace
