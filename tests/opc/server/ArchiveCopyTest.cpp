// The copy of a recorder's tapes into the archive folder against the
// emulator: which tapes are written, in what order, byte for byte, and
// which are left alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "ModbusMaster/ModbusMaster.h"
#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "archive/Regfolderimport.h"
#include "archive/Regsyncdb.h"
#include "RecorderBench.h"
#include "base/Crc16.h"
#include "model/Registratorinfo.h"
#include "operations/Regconfigop.h"
#include "operations/Tapefile.h"
#include "platform/Stream.h"
#include "records/Regtape.h"
#include "support/FolderForge.h"
#include "support/TapeForge.h"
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

// A tape with the directory fields an old recorder lists for it.
emulator::EmulatedTape LegacyTape(std::uint32_t id, std::size_t size)
{
    emulator::EmulatedTape t = Tape(id, size);
    t.Gmc = 17 * id + 5;
    forge::Stamp start{1 + id % 28, 6, 2024, 10};
    forge::Stamp stop = start;
    stop.Hours = 11;
    stop.Minutes = id % 60;
    t.Start = start.B();
    t.Stop = stop.B();
    return t;
}

void Put16(Bytes& out, std::uint32_t v)
{
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& out, std::uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// The legacy tape file the profile's records and the tape make, laid out
// here from the file format alone.
Bytes ExpectedLegacyFile(const emulator::RecorderProfile& p, const emulator::EmulatedTape& t)
{
    const bool v18 = p.Firmware >= emulator::Version(1, 8, 0);
    const auto& records = p.InfoRecords;
    Bytes block;
    if (v18)
        Put16(block, 0);
    block.insert(block.end(), records.at(0).begin(), records.at(0).end());
    for (unsigned i = 0; i < p.AI; ++i) {
        const Bytes& r = records.at(static_cast<std::uint8_t>(16 + i));
        block.insert(block.end(), r.begin(), r.begin() + (v18 ? 12 : 10));
    }
    for (unsigned i = 0; i < p.DI; ++i)
        block.push_back(records.at(static_cast<std::uint8_t>(48 + i)).at(0));
    for (unsigned i = 0; i < p.DO; ++i)
        block.push_back(records.at(static_cast<std::uint8_t>(80 + i)).at(0));
    if (!v18)
        Put16(block, 0x2E1A);

    Bytes file{'R', 'L', 'T', 'F'};
    Put32(file, 40);
    Put32(file, p.Firmware);
    Put32(file, p.FactoryNumber);
    Put32(file, t.Id);
    Put32(file, t.Gmc);
    file.insert(file.end(), t.Start.begin(), t.Start.end());
    file.insert(file.end(), t.Stop.begin(), t.Stop.end());
    Put16(file, static_cast<std::uint32_t>(block.size() + 2));
    file.insert(file.end(), block.begin(), block.end());
    file.insert(file.end(), records.at(1).begin(), records.at(1).end());
    file.insert(file.end(), t.Data.begin(), t.Data.end());
    Put16(file, ModbusMaster::CalcCRC16(t.Data.data(), t.Data.size()));
    return file;
}

std::uint16_t Word(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b.at(at) | b.at(at + 1) << 8); }

// The tape reader takes the file's information as the recorder's, and
// finds the tape's bytes right behind the device information.
void ExpectReadable(const Bytes& file, const emulator::RecorderProfile& p, const emulator::EmulatedTape& t)
{
    TRegViewTape view;
    rtl::TMemoryStream stream;
    stream.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
    stream.SetPosition(0);
    view.ReadHeader(stream);
    view.Config.LoadInfoBlock(stream, view.Config.Info.FirmwareVersion);
    EXPECT_EQ(view.TapeId, t.Id);
    EXPECT_EQ(view.SampleCount, t.Gmc);
    EXPECT_EQ(view.Config.Info.FactoryNumber, p.FactoryNumber);
    EXPECT_EQ(view.Config.Info.Signals.size(), p.Signals);
    EXPECT_EQ(view.Config.Info.AIChannels.size(), p.AI);
    EXPECT_EQ(view.Config.Info.DIChannels.size(), p.DI);
    EXPECT_EQ(stream.Position(), 40 + Word(file, 40) + static_cast<std::int64_t>(p.InfoRecords.at(1).size()));
}

Bytes FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct CopyRecorder {
    explicit CopyRecorder(std::vector<emulator::EmulatedTape> tapes, const std::string& profile = "2.1.160")
        : CopyRecorder(std::move(tapes), emulator::MakeRecorderProfile(profile))
    {
    }
    CopyRecorder(std::vector<emulator::EmulatedTape> tapes, emulator::RecorderProfile profile)
        : bench(Link::Tcp), p(std::move(profile))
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
            if (r.Pdu.size() >= 10 && r.Pdu[0] == emulator::ArchiveFunction &&
                (r.Pdu[1] == 3 || r.Pdu[1] == 7 || r.Pdu[1] == 8)) {
                const std::uint32_t id = r.Pdu[2] | r.Pdu[3] << 8 | r.Pdu[4] << 16 | std::uint32_t(r.Pdu[5]) << 24;
                if (out.empty() || out.back() != id)
                    out.push_back(id);
            }
        return out;
    }
    // The start entries of the directory pages asked for, of sub-function 1 or 6.
    std::vector<unsigned> DirectoryStarts(std::uint8_t sub)
    {
        std::vector<unsigned> out;
        for (const auto& r : bench.emu.GetDevice().Requests())
            if (r.Pdu.size() >= 4 && r.Pdu[0] == emulator::ArchiveFunction && r.Pdu[1] == sub)
                out.push_back(r.Pdu[2] | r.Pdu[3] << 8);
        return out;
    }
    // Requests of function 100 that asked for record `number`.
    std::size_t InfoRequests(std::uint8_t number)
    {
        std::size_t n = 0;
        for (const auto& r : bench.emu.GetDevice().Requests())
            if (!r.Pdu.empty() && r.Pdu[0] == 100 && std::find(r.Pdu.begin() + 1, r.Pdu.end(), number) != r.Pdu.end())
                ++n;
        return n;
    }
    // Archive requests of the sub-function.
    std::size_t ArchiveRequests(std::uint8_t sub)
    {
        std::size_t n = 0;
        for (const auto& q : bench.emu.GetDevice().Requests())
            n += q.Pdu.size() > 1 && q.Pdu[0] == emulator::ArchiveFunction && q.Pdu[1] == sub;
        return n;
    }
    // Runs `act` just before the nth 16-bit-count data request for the tape
    // (by the low byte of its id) is served.
    void BeforeDataRequest(std::uint8_t tape, std::size_t nth, std::function<void()> act)
    {
        auto seen = std::make_shared<std::size_t>(0);
        bench.emu.GetDevice().SetHandler(emulator::ArchiveFunction, [=, store = store](const Bytes& q) {
            if (q.size() > 5 && q[1] == 8 && q[2] == tape && ++*seen == nth)
                act();
            return store->Serve(q);
        });
    }
    // Whatever the folder of the device holds but tape files.
    std::vector<std::string> Strays() const
    {
        std::vector<std::string> out;
        const auto folder = File(0).parent_path();
        if (std::filesystem::exists(folder))
            for (const auto& e : std::filesystem::directory_iterator(folder))
                if (e.path().extension() != ".540")
                    out.push_back(e.path().filename().string());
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

// What the loader's tape download hands its file routine for an entry.
struct LoaderEntry {
    struct Stamp {
        std::uint32_t Words[2];
    };
    std::uint32_t Tape = 0, gmc = 0, Size = 0;
    Stamp Start{}, Stop{};
};

// The file the loader writes for the tape: its header routine with the
// device information its own conversation reads from the same recorder.
Bytes LoaderLegacyFile(CopyRecorder& r, const emulator::EmulatedTape& t)
{
    ModbusMaster::CModbusEth link("mbtcp://127.0.0.1:" + std::to_string(r.bench.emu.TcpPort()));
    link.Open();
    ::Registrator::TRegConfigOp op;
    op.FirmwareVersion = r.p.Firmware;
    TRegInfo info;
    EXPECT_TRUE(op.ReadDeviceInfo(link, 1, {}, &info));
    LoaderEntry entry;
    entry.Tape = t.Id;
    entry.gmc = t.Gmc;
    std::memcpy(entry.Start.Words, t.Start.data(), 8);
    std::memcpy(entry.Stop.Words, t.Stop.data(), 8);
    Bytes file;
    EXPECT_EQ(WriteLegacyTapeHeader(op, link, 1, file, entry, info), 0);
    file.insert(file.end(), t.Data.begin(), t.Data.end());
    const auto crc = LegacyTapeCrcBytes(ModbusMaster::CalcCRC16(t.Data.data(), t.Data.size()));
    file.insert(file.end(), crc.begin(), crc.end());
    link.Close();
    return file;
}

// 1.6.x with 8 analog inputs, 16 discrete inputs and 8 outputs: S = 315.
emulator::RecorderProfile Line16()
{
    auto p = emulator::MakeRecorderProfile("1.6");
    p.Signals = 10, p.DI = 16;
    emulator::BuildProfileRecords(p);
    return p;
}

TEST(ArchiveCopy, OldFirmwareFilesCarryTheInformationRecords)
{
    const auto t1 = LegacyTape(0x21, 900), t2 = LegacyTape(0x22, 4000);
    CopyRecorder r({t1, t2}, Line16());
    ASSERT_EQ(r.Device().IdentifyForArchiveCopy(), 0);
    EXPECT_EQ(r.Device().infoAiCount, 8u);
    EXPECT_EQ(r.Device().infoDiCount, 16u);
    EXPECT_EQ(r.Device().infoDoCount, 8u);
    // Identified once: the records are not read again.
    r.bench.emu.GetDevice().ClearLog();
    ASSERT_EQ(r.Device().IdentifyForArchiveCopy(), 0);
    EXPECT_EQ(r.bench.RequestCount(1), 0u);

    EXPECT_EQ(r.Device().CopyArchiveTapes(), 0);
    // Listed ten at a time in directory order, and the data asked for with
    // sub-function 3.
    EXPECT_EQ(r.DirectoryStarts(1), (std::vector<unsigned>{0}));
    EXPECT_EQ(r.DataRequests(), (std::vector<std::uint32_t>{0x21, 0x22}));
    for (const auto& t : {t1, t2}) {
        SCOPED_TRACE(t.Id);
        const Bytes got = FileBytes(r.File(t.Id));
        ASSERT_GT(got.size(), 399u);
        EXPECT_EQ(Word(got, 40), 315);
        EXPECT_TRUE(std::equal(t.Data.begin(), t.Data.begin() + 32, got.begin() + 40 + 315 + 44));
        EXPECT_EQ(got, ExpectedLegacyFile(r.p, t));
        EXPECT_EQ(got, LoaderLegacyFile(r, t));
        ExpectReadable(got, r.p, t);
    }

    // A legacy file is written once: even a grown tape is left alone.
    r.SetTapes({LegacyTape(0x21, 1200), t2});
    r.bench.emu.GetDevice().ClearLog();
    EXPECT_EQ(r.Device().CopyArchiveTapes(), 0);
    EXPECT_TRUE(r.DataRequests().empty());
    EXPECT_EQ(FileBytes(r.File(0x21)), ExpectedLegacyFile(r.p, t1));
}

TEST(ArchiveCopy, ChannelNamesOfTheEighteenLine)
{
    // A record of more than twelve names does not fit the recorder's
    // replies; one announcing seventeen is refused.
    const struct {
        unsigned Names;
        int Identified;
    } cases[] = {{3, 0}, {12, 0}, {17, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Names);
        auto p = emulator::MakeRecorderProfile("1.8");
        p.Signals = std::min(c.Names, 12u);
        emulator::BuildProfileRecords(p);
        p.InfoRecords[0][11] = static_cast<std::uint8_t>(c.Names);
        const auto t = LegacyTape(0x31, 700);
        CopyRecorder r({t}, p);
        ASSERT_EQ(r.Device().IdentifyForArchiveCopy(), c.Identified);
        if (c.Identified != 0) {
            // Refused at the general record: nothing else is read or copied.
            EXPECT_EQ(r.InfoRequests(1), 0u);
            r.Device().SyncArchive();
            EXPECT_FALSE(std::filesystem::exists(r.File(t.Id)));
            continue;
        }
        EXPECT_EQ(r.Device().generalInfo.size(), 28 + 14 * c.Names);
        EXPECT_EQ(r.Device().aiInfo18.size(), 8u);
        EXPECT_TRUE(r.Device().aiInfo.empty());
        EXPECT_EQ(r.Device().CopyArchiveTapes(), 0);
        const Bytes got = FileBytes(r.File(t.Id));
        EXPECT_EQ(got, ExpectedLegacyFile(r.p, t));
        // S = 32 + 14 names + 12 AI + DI + DO, the names followed at once by
        // the first analog-input record.
        ASSERT_GT(got.size(), 100u);
        EXPECT_EQ(Word(got, 40), 32 + 14 * c.Names + 12 * 8 + 16 + 8);
        EXPECT_EQ(Word(got, 42), 0);
        const Bytes& ai0 = r.p.InfoRecords.at(16);
        EXPECT_TRUE(std::equal(ai0.begin(), ai0.begin() + 12, got.begin() + 44 + 28 + 14 * c.Names));
        ExpectReadable(got, r.p, t);
    }
}

TEST(ArchiveCopy, FaultyTapeRepliesEndTheAttempt)
{
    enum Fault { Empty, Overlong };
    const struct {
        const char* Profile;
        Fault Kind;
        std::size_t At;
    } cases[] = {
        // Blocks of 1447 bytes with the 16-bit count, of 255 with the 8-bit one;
        // only the last block of a tape can be longer than its rest.
        {"2.1.160", Empty, 0}, {"2.1.160", Empty, 1447}, {"2.1.160", Overlong, 1447},
        {"1.9", Empty, 255}, {"1.9", Overlong, 1785}, {"1.6", Empty, 0}, {"1.6", Overlong, 1785},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Profile) + (c.Kind == Empty ? " empty at " : " overlong at ") + std::to_string(c.At));
        auto t = Tape(0x51, 2000);
        (c.Kind == Empty ? t.EmptyReplyAt : t.OverlongReplyAt) = c.At;
        const auto good = Tape(0x52, 600);
        // The faulty tape is copied second: old lines copy in directory
        // order, newer ones from the last entry.
        const bool legacy = std::string(c.Profile) == "1.6";
        CopyRecorder r(legacy ? std::vector{good, t} : std::vector{t, good}, c.Profile);
        ASSERT_EQ(r.Device().IdentifyForArchiveCopy(), 0);
        // Bounded: one attempt ends on the faulty reply with the device error.
        EXPECT_EQ(r.Device().CopyArchiveTapes(), 4);
        EXPECT_FALSE(std::filesystem::exists(r.File(t.Id)));
        EXPECT_TRUE(std::filesystem::exists(r.File(good.Id)));
        EXPECT_TRUE(r.Strays().empty());
    }
}

TEST(ArchiveCopy, NoPageAfterTenThousandTwoHundredFortyEntries)
{
    const auto t1 = Tape(0x61, 300), t2 = Tape(0x62, 500), t3 = Tape(0x63, 700);
    CopyRecorder r({t1, t2, t3});
    auto content = r.store->Content();
    content.EndlessDirectory = true;
    content.DirectoryBatch = 100;
    r.store->SetContent(content);
    ASSERT_EQ(r.Device().IdentifyForArchiveCopy(), 0);
    r.bench.emu.GetDevice().ClearLog();
    EXPECT_EQ(r.Device().CopyArchiveTapes(), 0);
    const auto starts = r.DirectoryStarts(6);
    ASSERT_EQ(starts.size(), 103u);  // 102 full pages of 100 reach 10 200, the 103rd passes 10 240
    for (std::size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(starts[i], 100 * i);
    // Each tape is copied once, however often the list repeats it; the
    // last entry, 10 299 = 3 × 3433, is the first tape.
    EXPECT_EQ(r.DataRequests(), (std::vector<std::uint32_t>{0x61, 0x63, 0x62}));
    for (const auto& t : {t1, t2, t3})
        EXPECT_EQ(FileBytes(r.File(t.Id)), t.Data);
}

TEST(ArchiveCopy, FirmwareWithoutACopy)
{
    for (const std::string revision : {"v1.10.21", "v1.4.9", "v1.255.3"}) {
        SCOPED_TRACE(revision);
        auto p = emulator::MakeRecorderProfile("1.10");
        p.Revision = revision;
        CopyRecorder r({Tape(1, 500)}, p);
        EXPECT_EQ(r.Device().IdentifyForArchiveCopy(), 2);
        r.bench.emu.GetDevice().ClearLog();
        r.Device().SyncArchive();
        EXPECT_TRUE(r.DirectoryStarts(6).empty());
        EXPECT_FALSE(std::filesystem::exists(r.dir.Path / "Line"));
    }
}

TEST(ArchiveCopy, AFailedTapeIsCopiedAgainOnTheNextAttempt)
{
    const auto t1 = Tape(0x71, 3000), t2 = Tape(0x72, 5000);
    CopyRecorder r({t1, t2});
    ASSERT_EQ(r.Device().IdentifyForArchiveCopy(), 0);
    r.bench.emu.GetDevice().ClearLog();
    // The second tape copied (the first entry) loses its third data reply.
    r.BeforeDataRequest(0x71, 3, [] { throw emulator::ModbusException{emulator::ServerFailure}; });
    r.Device().SyncArchive();
    // Two attempts: the first wrote the last entry's file and failed in the
    // other; the second copied only what was missing.
    EXPECT_EQ(r.ArchiveRequests(0), 2u);
    EXPECT_EQ(r.DataRequests(), (std::vector<std::uint32_t>{0x72, 0x71}));
    EXPECT_EQ(FileBytes(r.File(t1.Id)), t1.Data);
    EXPECT_EQ(FileBytes(r.File(t2.Id)), t2.Data);
    EXPECT_TRUE(r.Strays().empty());
}

TEST(ArchiveCopy, APauseDuringACopyEndsItAtTheNextBlock)
{
    const auto t1 = Tape(0x81, 3000), t2 = Tape(0x82, 8000);
    CopyRecorder r({t1, t2});
    ASSERT_EQ(r.Device().IdentifyForArchiveCopy(), 0);
    r.bench.emu.GetDevice().ClearLog();
    auto& net = r.bench.plant.Net("Line");
    r.BeforeDataRequest(0x82, 2, [&net] { net.Pause(); });
    r.Device().SyncArchive();
    // No further block and no further attempt; no file and no stray left.
    EXPECT_EQ(r.ArchiveRequests(8), 2u);
    EXPECT_EQ(r.DataRequests(), (std::vector<std::uint32_t>{0x82}));
    EXPECT_FALSE(std::filesystem::exists(r.File(t2.Id)));
    EXPECT_TRUE(r.Strays().empty());
}

TEST(ArchiveCopy, TheCopiedFolderImportsIntoANewArchive)
{
    std::vector<emulator::EmulatedTape> tapes;
    for (std::uint32_t id : {0x91u, 0x92u, 0x93u}) {
        emulator::EmulatedTape t;
        t.Id = id;
        t.Data = folderforge::TapeFile(0, folderforge::SerialA, id, 40 + id % 4);
        tapes.push_back(std::move(t));
    }
    CopyRecorder r(tapes);
    ASSERT_EQ(r.Device().IdentifyForArchiveCopy(), 0);
    ASSERT_EQ(r.Device().CopyArchiveTapes(), 0);

    Db::TConnection conn;
    conn.SetProviderName("SQLite");
    conn.SetDatabase((r.dir.Path / "copies.vtq").string());
    RegArchive::CreateDatabase(conn);
    RegSync::TRegSyncDB db;
    db.SetConnection(&conn);
    std::vector<std::string> log;
    const bool done = RegSync::ImportArchiveDirectory(
        db, (r.dir.Path / "Line" / "R1").string() + "/", RegSync::ikTapes, false,
        [&](const std::string& text, std::int64_t, std::int64_t) { log.push_back(text); }, [] { return false; });
    EXPECT_TRUE(done);
    Db::TQuery q(&conn);
    q.SetSQL("SELECT tape_id, filesize, gmc FROM tape ORDER BY tape_id");
    std::vector<std::vector<std::int64_t>> rows;
    for (q.Open(); !q.Eof(); q.Next())
        rows.push_back({q.Fields(0).AsLargeInt(), q.Fields(1).AsLargeInt(), q.Fields(2).AsLargeInt()});
    q.Close();
    std::vector<std::vector<std::int64_t>> expected;
    for (const auto& t : tapes)
        expected.push_back({t.Id, static_cast<std::int64_t>(t.Data.size()), 40 + t.Id % 4});
    EXPECT_EQ(rows, expected);
    for (const std::string& line : log)
        EXPECT_EQ(line.find("ОШИБКА"), std::string::npos) << line;
    db.SetConnection(nullptr);
    conn.Disconnect();
}

} // namespace
