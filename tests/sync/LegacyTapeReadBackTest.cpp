// An old-firmware recorder synchronised into a fresh archive: each tape read
// back as the viewer reads it (its row, information and channel blocks, and
// samples) against the emulator's tape, and the same tape through the
// loader: its native file carries the head and the CRC-16 trailer, and its
// archive holds what the synchroniser's does, byte for byte.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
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
#include "sync/Syncstrings.h"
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

// A tape's row, its two blocks and its sample rows, field by field, as an
// archive stores them: what the synchroniser and the loader must agree on.
std::vector<std::string> StoredTape(Db::TConnection& conn, std::uint32_t tapeId) {
    std::vector<std::string> out;
    auto dump = [&](const std::string& sql) {
        Db::TQuery q(&conn);
        q.SetSQL(sql);
        q.ParamByName("id").SetLargeInt(tapeId);
        q.Open();
        for (; !q.Eof(); q.Next())
            for (std::size_t i = 0; i < q.FieldCount(); ++i) {
                const auto& f = q.Fields(i);
                if (f.DataType() != Db::TFieldType::Blob) {
                    out.push_back(f.IsNull() ? "NULL" : f.AsString());
                    continue;
                }
                const auto bytes = f.AsBytes();
                out.push_back(std::string(bytes.begin(), bytes.end()));
            }
        q.Close();
    };
    dump("SELECT tape.filesize, tape.tstart, tape.tstop, tape.gmc, tape.tstime, tape.swver, tapeinfo.data, "
         "tapecfg.data FROM tape JOIN tapeinfo ON tapeinfo.id = tape.info_id "
         "JOIN tapecfg ON tapecfg.id = tape.cfg_id WHERE tape.tape_id = :id");
    dump("SELECT data.ch_type, data.ch_index, data.s_type, data.s_index, data.vmin, data.v0, data.v100, "
         "data.vmax, data.vfmt, data.mcnt, data.tdata FROM data JOIN tape ON tape.id = data.tape_id "
         "WHERE tape.tape_id = :id ORDER BY data.ch_type, data.ch_index");
    return out;
}

class LegacyTapeReadBack : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(Program.TcpPort(), 0u) << Program.Errors(); }

    Db::TConnection& NewArchive(Db::TConnection& conn, const std::string& name) {
        synctest::CreateArchive(conn, Dir.File(name));
        return conn;
    }
    // The loader program into one target, against the same recorder.
    void RunLoader(const std::string& target) {
        const pid_t loader = testsupport::StartProgram(
            PORLYNET_PROGRAM, {"-m=tcp", "-a=3", target, "mbtcp://127.0.0.1:" + std::to_string(Program.TcpPort())},
            Dir.File("loader.txt"), Dir.File("loader-err.txt"));
        int status = 0;
        ::waitpid(loader, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testsupport::ReadFile(Dir.File("loader-err.txt"));
    }
    // The loader's native file of a tape: the head from the directory entry
    // and the device, the information block, the recorder's bytes and their
    // CRC-16. Gives the information block.
    std::string ExpectNativeFile(const std::string& folder, const emulator::EmulatedTape& t) {
        char name[16];
        std::snprintf(name, sizeof name, "%08X.540", t.Id);
        const std::string file = testsupport::ReadFile(folder + "/" + name);
        EXPECT_GT(file.size(), 40 + t.Data.size() + 2);
        if (file.size() <= 40 + t.Data.size() + 2) return {};
        EXPECT_EQ(file.substr(0, 4), "RLTF");
        EXPECT_EQ(U32At(file, 4), 40u);
        EXPECT_EQ(U32At(file, 8), Profile.Firmware);
        EXPECT_EQ(U32At(file, 12), Profile.FactoryNumber);
        EXPECT_EQ(U32At(file, 16), t.Id);
        EXPECT_EQ(U32At(file, 20), t.Gmc);
        EXPECT_EQ(file.substr(24, 8), AsText(t.Start));
        EXPECT_EQ(file.substr(32, 8), AsText(t.Stop));
        const std::size_t dataAt = file.size() - 2 - t.Data.size();
        EXPECT_EQ(file.substr(dataAt, t.Data.size()), AsText(t.Data));
        const std::uint16_t crc = forge::Crc16Modbus(t.Data.data(), t.Data.size());
        EXPECT_EQ(file.substr(file.size() - 2), std::string({char(crc & 0xFF), char(crc >> 8)}));
        return file.substr(40, dataAt - 40);
    }

    const emulator::RecorderProfile Profile = emulator::MakeServedProfile("1.5");  // what the program serves
    testsupport::TempDir Dir;
    testsupport::EmulatorProcess Program{{"--unit", "3", "--profile", "1.5"}, Dir.Path.string()};
};

TEST_F(LegacyTapeReadBack, TheArchiveAndTheLoaderKeepTheOldRecordersTapes) {
    const auto& tapes = Profile.Archive.Tapes;
    Db::TConnection conn;
    SyncRun run;
    run.Sync->DB.SetConnection(&NewArchive(conn, "archive.vtq"));
    auto& device = synctest::AddTcpRecorder(run.List, Program.TcpPort(), 3, 500);
    device.EventLog = device.Report = device.Tags = false;
    run.List.BuildHosts();
    run.Sync->Start(run.List);
    ASSERT_TRUE(run.RunToEnd());
    ASSERT_EQ(device.Errors.load(), 0);
    ASSERT_EQ(synctest::Scalar(conn, "SELECT count(*) FROM tape"), static_cast<std::int64_t>(tapes.size()));

    const std::string native = Dir.File("native");
    RunLoader("-dir=" + native);
    Db::TConnection loaded;
    NewArchive(loaded, "loader.vtq");
    RunLoader("-vtq=" + Dir.File("loader.vtq"));
    char folder[16];
    std::snprintf(folder, sizeof folder, "%08u", Profile.FactoryNumber);

    const forge::LegacyChannels channels{Profile.Firmware, Profile.AI, Profile.DI, Profile.DO, Profile.Pages};
    const Bytes channelBlock = forge::ChannelBlockV15(channels);
    const auto codes = testsupport::StoredAnalogCodes(conn);
    for (const auto& t : tapes) {
        SCOPED_TRACE(testing::Message() << std::hex << t.Id);
        const std::string info = ExpectNativeFile(native + "/" + folder, t);
        ASSERT_EQ(Bytes(t.Data.begin(), t.Data.begin() + channelBlock.size()), channelBlock);

        // The synchroniser's row: the head's fields, the information block
        // of the loader's file byte for byte, the recorder's channel block.
        Db::TQuery q(&conn);
        q.SetSQL("SELECT tape.id, tape.gmc, tape.swver, tape.filesize, tape.tstart, tape.tstop, tapeinfo.data, "
                 "tapecfg.data, device.serial FROM tape JOIN tapeinfo ON tapeinfo.id = tape.info_id "
                 "JOIN tapecfg ON tapecfg.id = tape.cfg_id JOIN device ON device.id = tape.device_id "
                 "WHERE tape.tape_id = :id");
        q.ParamByName("id").SetLargeInt(t.Id);
        q.Open();
        ASSERT_FALSE(q.Eof());
        const std::int64_t row = q.Fields(0).AsLargeInt();
        EXPECT_EQ(q.Fields(1).AsLargeInt(), t.Gmc);
        EXPECT_EQ(q.Fields(2).AsLargeInt(), Profile.Firmware);
        EXPECT_EQ(q.Fields(3).AsLargeInt(), static_cast<std::int64_t>(t.Data.size()));
        const auto start = RegArchive::ArchiveTime::FromColumn(q.Fields(4).AsLargeInt());
        const auto stop = RegArchive::ArchiveTime::FromColumn(q.Fields(5).AsLargeInt());
        EXPECT_DOUBLE_EQ(RegArchive::ArchiveTimeToDateTime(start), May1 + (t.Id - 0x1A00) + 0.5);
        EXPECT_EQ(RegArchive::ArchiveTimeDiffTenths(stop, start), t.Gmc);  // a tick is a tenth of a second
        const auto storedInfo = q.Fields(6).AsBytes();
        EXPECT_EQ(std::string(storedInfo.begin(), storedInfo.end()), info);
        const auto storedChannels = q.Fields(7).AsBytes();
        EXPECT_EQ(Bytes(storedChannels.begin(), storedChannels.end()), channelBlock);
        EXPECT_EQ(q.Fields(8).AsLargeInt(), Profile.FactoryNumber);
        q.Close();

        // What the viewer makes of the two blocks, and the samples.
        TRegConfig config;
        TRegTapeRef ref;
        ASSERT_TRUE(RegArchive::LoadTapeConfig(conn, config, ref, row));
        EXPECT_EQ(ref.Number, t.Id);
        EXPECT_EQ(config.Info.FirmwareVersion, Profile.Firmware);
        EXPECT_EQ(config.Info.FactoryNumber, Profile.FactoryNumber);
        ASSERT_EQ(config.AI.size(), Profile.AI);
        for (unsigned i = 0; i < Profile.AI; ++i) {
            EXPECT_EQ(config.AI[i].Label, forge::LegacyAILabel(i));
            const auto found = codes.find({t.Id, i});
            ASSERT_NE(found, codes.end()) << "AI" << i;
            ASSERT_EQ(found->second.size(), t.Gmc + 1);
            for (std::uint32_t tick = 0; tick <= t.Gmc; ++tick)
                ASSERT_EQ(found->second[tick], forge::PredictedCode(tick, i)) << "AI" << i << " tick " << tick;
        }

        // The loader's archive holds the same row, blocks and samples.
        const auto synced = StoredTape(conn, t.Id);
        EXPECT_EQ(synced.size(), 8 + 11 * (Profile.AI + Profile.DI + Profile.DO));
        EXPECT_EQ(StoredTape(loaded, t.Id), synced);
    }

    // A second run finds every tape stored by its gmc and size, and adds nothing.
    const auto samples = synctest::Scalar(conn, "SELECT count(*) FROM data");
    auto& host = *run.List.Hosts()[0];
    host.Log.Clear();
    run.Sync->Start(run.List);
    ASSERT_TRUE(run.RunToEnd());
    for (const auto& t : tapes)
        EXPECT_EQ(synctest::CountLines(host, rtl::Format(rtl::LoadStr(RegSynchronizer::sSyncTapeSkipped), t.Id)), 1) << t.Id;
    const auto count = static_cast<unsigned>(tapes.size());
    EXPECT_EQ(synctest::CountLines(host, rtl::Format(rtl::LoadStr(RegSynchronizer::sSyncTapesSummary), count, 0u, 0u)), 1);
    EXPECT_EQ(synctest::Scalar(conn, "SELECT count(*) FROM tape"), static_cast<std::int64_t>(count));
    EXPECT_EQ(synctest::Scalar(conn, "SELECT count(*) FROM data"), samples);
}

}  // namespace
