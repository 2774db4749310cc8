// An old-firmware recorder synchronised into a fresh archive: each tape read
// back as the viewer reads it (its row, information and channel blocks, and
// samples) against the emulator's tape, and the same tape through the
// loader, whose native file carries the head and the CRC-16 trailer.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "archivemodel/Archivetime.h"
#include "archivemodel/Trenddata.h"
#include "model/Regconfig.h"
#include "support/LegacyTapeForge.h"
#include "support/ProgramProcess.h"
#include "support/StoredCodes.h"
#include "support/TapeForge.h"
#include "support/TempDir.h"
#include "sync/SyncRun.h"
#include "tools/recorder-emulator/DemoProfile.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace {

using emulator::Bytes;
using synctest::SyncRun;

std::uint32_t U32At(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<unsigned char>(b.at(at + k));
    return v;
}

std::string AsText(const Bytes& b) { return std::string(b.begin(), b.end()); }

// 1 May 2024 as days since 30 December 1899.
constexpr double May1 = 45413;

TEST(LegacyTapeReadBack, TheArchiveAndTheLoaderKeepTheOldRecordersTapes) {
    const auto profile = emulator::MakeServedProfile("1.5");  // what the program serves
    const auto& tapes = profile.Archive.Tapes;
    testsupport::TempDir dir;
    testsupport::EmulatorProcess program({"--unit", "3", "--profile", "1.5"}, dir.Path.string());
    ASSERT_NE(program.TcpPort(), 0u) << program.Errors();

    Db::TConnection conn;
    conn.SetProviderName("SQLite");
    conn.SetDatabase(dir.File("archive.vtq"));
    RegArchive::CreateDatabase(conn);
    SyncRun run;
    run.Sync->DB.SetConnection(&conn);
    auto& device = synctest::AddTcpRecorder(run.List, program.TcpPort(), 3, 500);
    device.EventLog = device.Report = device.Tags = false;
    run.List.BuildHosts();
    run.Sync->Start(run.List);
    ASSERT_TRUE(run.RunToEnd());
    ASSERT_EQ(device.Errors.load(), 0);

    const std::string native = dir.File("native");
    const pid_t loader = testsupport::StartProgram(
        PORLYNET_PROGRAM, {"-m=tcp", "-a=3", "-dir=" + native, "mbtcp://127.0.0.1:" + std::to_string(program.TcpPort())},
        dir.File("loader.txt"), dir.File("loader-err.txt"));
    int status = 0;
    ::waitpid(loader, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testsupport::ReadFile(dir.File("loader-err.txt"));
    char folder[16];
    std::snprintf(folder, sizeof folder, "%08u", profile.FactoryNumber);

    const forge::LegacyChannels channels{profile.Firmware, profile.AI, profile.DI, profile.DO, profile.Pages};
    const Bytes channelBlock = forge::ChannelBlockV15(channels);
    const auto codes = testsupport::StoredAnalogCodes(conn);
    ASSERT_EQ(synctest::Scalar(conn, "SELECT count(*) FROM tape"), static_cast<std::int64_t>(tapes.size()));
    for (const auto& t : tapes) {
        char name[16];
        std::snprintf(name, sizeof name, "%08X.540", t.Id);
        SCOPED_TRACE(name);
        // The loader's file: the head from the directory entry and the
        // device, the information block, the recorder's bytes, their CRC.
        const std::string file = testsupport::ReadFile(native + "/" + folder + "/" + name);
        ASSERT_GT(file.size(), 40 + t.Data.size() + 2);
        EXPECT_EQ(file.substr(0, 4), "RLTF");
        EXPECT_EQ(U32At(file, 4), 40u);
        EXPECT_EQ(U32At(file, 8), profile.Firmware);
        EXPECT_EQ(U32At(file, 12), profile.FactoryNumber);
        EXPECT_EQ(U32At(file, 16), t.Id);
        EXPECT_EQ(U32At(file, 20), t.Gmc);
        EXPECT_EQ(file.substr(24, 8), AsText(t.Start));
        EXPECT_EQ(file.substr(32, 8), AsText(t.Stop));
        const std::size_t dataAt = file.size() - 2 - t.Data.size();
        EXPECT_EQ(file.substr(dataAt, t.Data.size()), AsText(t.Data));
        const std::uint16_t crc = forge::Crc16Modbus(t.Data.data(), t.Data.size());
        EXPECT_EQ(file.substr(file.size() - 2), std::string({char(crc & 0xFF), char(crc >> 8)}));
        const std::string info = file.substr(40, dataAt - 40);

        // The archive's row and blocks: the same information block byte for
        // byte, the recorder's channel block, and the head's fields.
        Db::TQuery q(&conn);
        q.SetSQL("SELECT tape.id, tape.gmc, tape.swver, tape.filesize, tape.tstart, tape.tstop, tapeinfo.data, tapecfg.data, device.serial "
                 "FROM tape JOIN tapeinfo ON tapeinfo.id = tape.info_id JOIN tapecfg ON tapecfg.id = tape.cfg_id "
                 "JOIN device ON device.id = tape.device_id WHERE tape.tape_id = :id");
        q.ParamByName("id").SetLargeInt(t.Id);
        q.Open();
        ASSERT_FALSE(q.Eof());
        const std::int64_t row = q.Fields(0).AsLargeInt();
        EXPECT_EQ(q.Fields(1).AsLargeInt(), t.Gmc);
        EXPECT_EQ(q.Fields(2).AsLargeInt(), profile.Firmware);
        EXPECT_EQ(q.Fields(3).AsLargeInt(), static_cast<std::int64_t>(t.Data.size()));
        const auto start = RegArchive::ArchiveTime::FromColumn(q.Fields(4).AsLargeInt());
        const auto stop = RegArchive::ArchiveTime::FromColumn(q.Fields(5).AsLargeInt());
        EXPECT_DOUBLE_EQ(RegArchive::ArchiveTimeToDateTime(start), May1 + (t.Id - 0x1A00) + 0.5);
        // One tick is a tenth of a second.
        EXPECT_EQ(RegArchive::ArchiveTimeDiffTenths(stop, start), t.Gmc);
        const auto storedInfo = q.Fields(6).AsBytes();
        EXPECT_EQ(std::string(storedInfo.begin(), storedInfo.end()), info);
        const auto storedChannels = q.Fields(7).AsBytes();
        EXPECT_EQ(Bytes(storedChannels.begin(), storedChannels.end()), channelBlock);
        ASSERT_EQ(Bytes(t.Data.begin(), t.Data.begin() + channelBlock.size()), channelBlock);
        EXPECT_EQ(q.Fields(8).AsLargeInt(), profile.FactoryNumber);
        q.Close();

        // What the viewer makes of the two blocks.
        TRegConfig config;
        TRegTapeRef ref;
        ASSERT_TRUE(RegArchive::LoadTapeConfig(conn, config, ref, row));
        EXPECT_EQ(ref.Number, t.Id);
        EXPECT_EQ(config.Info.FirmwareVersion, profile.Firmware);
        EXPECT_EQ(config.Info.FactoryNumber, profile.FactoryNumber);
        ASSERT_EQ(config.AI.size(), profile.AI);
        for (unsigned i = 0; i < profile.AI; ++i) {
            EXPECT_EQ(config.AI[i].Label, forge::LegacyAILabel(i));
            const auto found = codes.find({t.Id, i});
            ASSERT_NE(found, codes.end()) << "AI" << i;
            ASSERT_EQ(found->second.size(), t.Gmc + 1);
            for (std::uint32_t tick = 0; tick <= t.Gmc; ++tick)
                ASSERT_EQ(found->second[tick], forge::PredictedCode(tick, i)) << "AI" << i << " tick " << tick;
        }
    }
}

}  // namespace
