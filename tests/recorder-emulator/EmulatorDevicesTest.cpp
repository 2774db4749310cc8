// Several devices on one emulator's links, each at its own unit.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/recorder-emulator/DeviceKinds.h"
#include "tools/recorder-emulator/EmulatorCommandLine.h"
#include "tools/recorder-emulator/RecorderFunctions.h"

namespace {

using emulator::ParseCommandLine;

TEST(EmulatorDevices, DeviceOptionsParse) {
    const auto cl = ParseCommandLine({"--pty", "/tmp/x", "--device", "1:2.1.160", "--device", "2:1.5:4711"});
    ASSERT_EQ(cl.Devices.size(), 2u);
    EXPECT_EQ(cl.Devices[0].Unit, 1);
    EXPECT_EQ(cl.Devices[0].Kind, "2.1.160");
    EXPECT_EQ(cl.Devices[0].Arg, "");
    EXPECT_EQ(cl.Devices[1].Unit, 2);
    EXPECT_EQ(cl.Devices[1].Kind, "1.5");
    EXPECT_EQ(cl.Devices[1].Arg, "4711");
    const std::vector<std::vector<std::string>> bad = {
        {"--tcp", "0", "--device", "2"},          {"--tcp", "0", "--device", "0:1.5"},
        {"--tcp", "0", "--device", "248:1.5"},    {"--tcp", "0", "--device", "2:"},
        {"--tcp", "0", "--device", "x:1.5"},      {"--tcp", "0", "--device", "2:1.5", "--device", "2:1.9"},
    };
    for (const auto& args : bad) EXPECT_THROW(ParseCommandLine(args), std::invalid_argument) << args.back();
}

TEST(EmulatorDevices, KindsInstallByNameAndRefuseWhatTheyDoNotKnow) {
    emulator::Device device(2, 16);
    EXPECT_THROW(emulator::InstallDeviceKind(device, "no-such-kind", "", emulator::MaxReplyPdu), std::invalid_argument);
    EXPECT_THROW(emulator::InstallDeviceKind(device, "2.1.160", "12x", emulator::MaxReplyPdu), std::invalid_argument);
    int called = 0;
    emulator::RegisterDeviceKind("test-kind", [&](emulator::Device& d, const std::string& arg, std::size_t) {
        EXPECT_EQ(&d, &device);
        EXPECT_EQ(arg, "a");
        ++called;
    });
    emulator::InstallDeviceKind(device, "test-kind", "a", emulator::MaxReplyPdu);
    EXPECT_EQ(called, 1);
    const auto names = emulator::DeviceKindNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "1.5"), names.end());
}

}  // namespace
