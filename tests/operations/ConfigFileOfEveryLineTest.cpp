// The files a configurator makes for a connected recorder of every
// emulated firmware line: the device information read over the wire, the
// default configuration and the test setup, each saved, opened again and
// saved once more to the very same bytes, every byte of the file read.

#include <gtest/gtest.h>

#include <string>

#include "model/Regconfig.h"
#include "model/Registratorinfo.h"
#include "model/Regtestconfig.h"
#include "base/Regexceptions.h"
#include "operations/Regconfigop.h"
#include "platform/Stream.h"
#include "support/ConfigFileBytes.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace {

using testsupport::FileBytes;
using testsupport::SaveConfigBytes;

constexpr std::uint8_t LineFileUnit = 5;

// Loads the file and tells how many of its bytes the reader left over.
std::int64_t LoadLeavingOver(TRegConfig& config, const FileBytes& file) {
    rtl::TMemoryStream s;
    s.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
    s.SetPosition(0);
    config.LoadFromStream(s);
    return s.Size() - s.Position();
}

// Saves, opens and saves again: the two files are one and the reader
// takes every byte.
void ExpectFileRoundTrip(const TRegConfig& made, TRegConfig& opened) {
    FileBytes first;
    ASSERT_NO_THROW(first = SaveConfigBytes(made));
    std::int64_t left = -1;
    ASSERT_NO_THROW(left = LoadLeavingOver(opened, first));
    EXPECT_EQ(left, 0) << "bytes the reader did not take";
    FileBytes second;
    ASSERT_NO_THROW(second = SaveConfigBytes(opened));
    EXPECT_TRUE(second == first) << "second save " << second.size() << " bytes, first " << first.size();
}

TEST(ConfigFileOfEveryLine, DefaultAndTestSetupSaveAndOpenToTheSameBytes) {
    for (const std::string& line : emulator::RecorderProfileNames()) {
        SCOPED_TRACE(line);
        testsupport::EmulatorSession session(testsupport::Link::Tcp, LineFileUnit);
        session.InstallProfile(emulator::MakeRecorderProfile(line));
        ModbusMaster::CBaseModbus& link = session.Connect(testsupport::Link::Tcp);
        Registrator::TRegConfigOp op;
        op.Identify(link, LineFileUnit);
        TRegInfo device;
        ASSERT_TRUE(op.ReadDeviceInfo(link, LineFileUnit, {}, &device));

        TRegConfig defaults;
        defaults.Info.Assign(device);
        defaults.ResizeToDeviceInfo();
        defaults.SetDefaults();
        defaults.Empty = 0;
        TRegConfig opened;
        ExpectFileRoundTrip(defaults, opened);

        // The test setup wants the page slots a configuration read from the
        // device has: the opened file has them.
        TRegConfig training;
        training = opened;
        try {
            training.MakeTestConfig();
        } catch (const EMervaneException& e) {
            ADD_FAILURE() << "no test setup: " << e.Message();
            continue;
        }
        TRegConfig trainingOpened;
        ExpectFileRoundTrip(training, trainingOpened);
    }
}

}  // namespace
