// The program's switches for a recorder profile and a paced terminal.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/recorder-emulator/EmulatorCommandLine.h"
#include "tools/recorder-emulator/EmulatorDevice.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace {

using emulator::ParseCommandLine;

TEST(EmulatorProfileOption, ProfileAndBaud) {
    const auto cl = ParseCommandLine({"--pty", "/tmp/x", "--baud", "115200", "--profile", "demo"});
    EXPECT_EQ(cl.Options.PtyBaud, 115200u);
    EXPECT_EQ(cl.Profile, "demo");
    EXPECT_EQ(ParseCommandLine({"--tcp", "0", "--profile", "2.1.160"}).Profile, "2.1.160");
    EXPECT_EQ(ParseCommandLine({"--tcp", "0"}).Options.PtyBaud, 0u);
    EXPECT_EQ(ParseCommandLine({"--tcp", "0", "--profile", "plant"}).Days, 1u);
    EXPECT_EQ(ParseCommandLine({"--tcp", "0", "--days", "30", "--profile", "plant"}).Days, 30u);

    const std::vector<std::vector<std::string>> bad = {
        {"--tcp", "0", "--profile", "3.0"},
        {"--tcp", "0", "--profile", ""},
        {"--tcp", "0", "--profile"},
        {"--pty", "/tmp/x", "--baud", "0"},
        {"--pty", "/tmp/x", "--baud", "299"},
        {"--pty", "/tmp/x", "--baud", "fast"},
        {"--tcp", "0", "--profile", "plant", "--days", "0"},
        {"--tcp", "0", "--profile", "plant", "--days", "93"},
        {"--tcp", "0", "--profile", "demo", "--days", "2"},
        {"--tcp", "0", "--days", "2"},
    };
    for (const auto& args : bad) EXPECT_THROW(ParseCommandLine(args), std::invalid_argument) << args.back();
}

// The usage names what the parser takes, so it cannot fall behind it.
TEST(EmulatorProfileOption, UsageNamesEveryProfileAndFault) {
    const std::string usage = emulator::Usage;
    for (const auto& name : emulator::RecorderProfileNames())
        EXPECT_NE(usage.find(" " + name), std::string::npos) << name;
    for (auto kind = static_cast<int>(emulator::FaultKind::NoReply);
         kind <= static_cast<int>(emulator::FaultKind::CloseConnection); ++kind) {
        const std::string name = emulator::FaultKindName(static_cast<emulator::FaultKind>(kind));
        EXPECT_NE(usage.find("                      " + name), std::string::npos) << name;
    }
    EXPECT_NE(usage.find("PORT 0 picks a free port"), std::string::npos);
    EXPECT_NE(usage.find("serial links only"), std::string::npos);
    // The help's list of what each profile plays has a line for every one.
    const std::string list = emulator::ProfileList();
    std::vector<std::string> profiles = emulator::RecorderProfileNames();
    profiles.insert(profiles.end(), {"demo", "plant", "indicator"});
    for (const auto& name : profiles) EXPECT_NE(list.find("\n  " + name + " "), std::string::npos) << name;
    EXPECT_NE(list.find("firmware 2.1.160.4"), std::string::npos);
}

}  // namespace
