// The copy of a recorder's tapes into the archive folder against the
// emulator: which tapes are written, in what order, byte for byte, and
// which are left alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "RecorderBench.h"
#include "support/TempDir.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"

using namespace recorderbench;
using Bytes = decltype(emulator::EmulatedTape::Data);
using testsupport::Link;

namespace {

emulator::EmulatedTape Tape(std::uint32_t id, std::size_t size)
{
    emulator::EmulatedTape t;
    t.Id = id;
    t.Data = emulator::ForgeTapeBytes(id, size);
    return t;
}

Bytes FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CopyRecorder {
    explicit CopyRecorder(std::vector<emulator::EmulatedTape> tapes, const std::string& profile = "2.1.160")
        : bench(Link::Tcp), p(emulator::MakeRecorderProfile(profile))
    {
        bench.Add(1, p).SetCounts(emulator::ProfileCounts(p));
        emulator::ArchiveContent content;
        content.Tapes = std::move(tapes);
        content.DirectoryBatch = 2; // several directory pages
        store = std::make_shared<emulator::ArchiveStore>(std::move(content), emulator::MaxNetworkPdu);
        emulator::InstallArchive(bench.emu.GetDevice(), store);
        bench.Start();
        bench.plant.Net("Line").syncDir = dir.Path.string();
        Device().sync = true;
        Device().copyRetryDelay = 10;
    }
    CDeviceRegistrator& Device() { return bench.Device(); }
    std::filesystem::path File(std::uint32_t tape) const
    {
        char name[16];
        std::snprintf(name, sizeof name, "%.8X.540", tape);
        return dir.Path / "Line" / "R1" / "00000000" / name;
    }
    // Tape ids of the tape-data requests, in the order sent.
    std::vector<std::uint32_t> DataRequests()
    {
        std::vector<std::uint32_t> out;
        for (const auto& r : bench.emu.GetDevice().Requests())
            if (r.Pdu.size() >= 10 && r.Pdu[0] == emulator::ArchiveFunction && (r.Pdu[1] == 7 || r.Pdu[1] == 8)) {
                const std::uint32_t id = r.Pdu[2] | r.Pdu[3] << 8 | r.Pdu[4] << 16 | std::uint32_t(r.Pdu[5]) << 24;
                if (out.empty() || out.back() != id)
                    out.push_back(id);
            }
        return out;
    }
    void SetTapes(std::vector<emulator::EmulatedTape> tapes)
    {
        auto content = store->Content();
        content.Tapes = std::move(tapes);
        store->SetContent(std::move(content));
    }
    testsupport::TempDir dir;
    RecorderBench bench;
    emulator::RecorderProfile p;
    std::shared_ptr<emulator::ArchiveStore> store;
};

TEST(ArchiveCopy, NewTapesLastFirstThenOnlyWhatGrew)
{
    const auto t1 = Tape(0x1A, 1000), t2 = Tape(0x2B, 3000), t3 = Tape(0x3C, 700);
    CopyRecorder r({t1, t2, t3});
    ASSERT_EQ(r.Device().IdentifyForArchiveCopy(), 0);
    r.bench.emu.GetDevice().ClearLog();
    EXPECT_EQ(r.Device().CopyArchiveTapes(), 0);
    // This firmware takes the tape data with the 16-bit count.
    const auto requests = r.bench.emu.GetDevice().Requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const auto& q) {
        return q.Pdu.size() > 1 && q.Pdu[0] == emulator::ArchiveFunction && q.Pdu[1] == 8;
    }));
    EXPECT_FALSE(std::any_of(requests.begin(), requests.end(), [](const auto& q) {
        return q.Pdu.size() > 1 && q.Pdu[0] == emulator::ArchiveFunction && q.Pdu[1] == 7;
    }));
    EXPECT_EQ(r.DataRequests(), (std::vector<std::uint32_t>{0x3C, 0x2B, 0x1A}));
    for (const auto& t : {t1, t2, t3})
        EXPECT_EQ(FileBytes(r.File(t.Id)), t.Data) << t.Id;

    // Up to date: no data asked for. The first tape grows to 1500 bytes.
    r.bench.emu.GetDevice().ClearLog();
    EXPECT_EQ(r.Device().CopyArchiveTapes(), 0);
    EXPECT_TRUE(r.DataRequests().empty());
    const auto grown = Tape(0x1A, 1500);
    r.SetTapes({grown, t2, t3});
    r.bench.emu.GetDevice().ClearLog();
    EXPECT_EQ(r.Device().CopyArchiveTapes(), 0);
    EXPECT_EQ(r.DataRequests(), (std::vector<std::uint32_t>{0x1A}));
    EXPECT_EQ(FileBytes(r.File(0x1A)), grown.Data);
    // Nothing but the tape files is left in the folder.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(r.File(0x1A).parent_path()))
        ++entries;
    EXPECT_EQ(entries, 3u);
}

TEST(ArchiveCopy, SyncOffOrNoUsableFolderWritesNothing)
{
    CopyRecorder r({Tape(1, 500)});
    r.Device().sync = false;
    r.bench.emu.GetDevice().ClearLog();
    r.Device().SyncArchive();
    EXPECT_EQ(r.bench.RequestCount(1), 0u);
    ASSERT_EQ(r.Device().IdentifyForArchiveCopy(), 0);
    for (const std::string folder : {"", "relative/archive", "\\"}) {
        SCOPED_TRACE(folder);
        r.bench.plant.Net("Line").syncDir = folder;
        EXPECT_EQ(r.Device().CopyArchiveTapes(), 3);
    }
    EXPECT_FALSE(std::filesystem::exists(r.dir.Path / "Line"));
}

} // namespace
