// The tapes stage: what it takes as stored already (the archive's row
// against the directory entry, by the range read or tape by tape) and the
// progress it shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "support/EmulatorSession.h"
#include "support/TempDir.h"
#include "support/ArchiveRequests.h"
#include "sync/SyncRun.h"
#include "sync/Syncstrings.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/DemoProfile.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace {

using namespace RegSynchronizer;
using emulator::Bytes;
using synctest::SyncRun;
using testsupport::ArchiveSession;
using testsupport::Link;

constexpr std::uint8_t Unit = 3;

// A new recorder with whole tapes of 40 samples, served 100 bytes a reply.
emulator::RecorderProfile PiecedTapes(unsigned tapes) {
    auto profile = emulator::MakeRecorderProfile("2.1.160");
    const auto cfg = emulator::WholeTapeConfig(profile.Firmware);
    profile.Archive.Tapes.clear();
    for (unsigned i = 0; i < tapes; ++i) {
        auto t = emulator::WholeTape(*cfg, profile.Firmware, profile.FactoryNumber, i, 40);
        t.Pieces = {100};
        profile.Archive.Tapes.push_back(std::move(t));
    }
    return profile;
}

// The entry's status at each tape-data request of a run: the request
// comes after the progress of the block before it.
class StatusWatch {
public:
    explicit StatusWatch(ArchiveSession& rec) : FRec(rec) {
        rec.SetOverride([this](const Bytes& request) -> std::optional<Bytes> {
            if (request.size() >= 2 && request[1] == 8)
                if (TSyncDeviceItem* d = FDev.load()) {
                    std::lock_guard guard(FLock);
                    FShown.push_back(d->Status());
                }
            return std::nullopt;
        });
    }
    ~StatusWatch() { FRec.SetOverride({}); }
    // Hands the run's entry to the watch.
    std::function<void(TSyncDeviceItem&)> Entry() {
        return [this](TSyncDeviceItem& d) { FDev = &d; };
    }
    std::vector<std::string> Shown() {
        std::lock_guard guard(FLock);
        return FShown;
    }

private:
    ArchiveSession& FRec;
    std::atomic<TSyncDeviceItem*> FDev{nullptr};
    std::mutex FLock;
    std::vector<std::string> FShown;
};

class TapeStage : public ::testing::Test {
protected:
    void SetUp() override {
        synctest::CreateArchive(Conn, Dir.File("archive.vtq"));
    }
    // One run of the recorder on a synchroniser of its own; its log lines.
    std::vector<std::string> Sync(ArchiveSession& rec, bool data, const std::function<void(TSyncDeviceItem&)>& before = {}) {
        SyncRun run;
        run.Sync->DB.SetConnection(&Conn);
        run.KeepLockWaits();
        TSyncDeviceItem& d = synctest::AddTcpRecorder(run.List, rec.Emulator().TcpPort(), Unit, 300);
        d.Data = data;
        // Without the tapes, the event log keeps the entry in the run.
        d.EventLog = !data;
        d.Report = d.Tags = false;
        if (before) before(d);
        run.List.BuildHosts();
        run.Sync->Start(run.List);
        EXPECT_TRUE(run.RunToEnd());
        LastLines = synctest::LogLines(*run.List.Hosts()[0]);
        std::vector<std::string> lines;
        for (const auto& l : LastLines) lines.push_back(l.second);
        return lines;
    }
    std::int64_t Scalar(const std::string& sql) { return synctest::Scalar(Conn, sql); }
    // Archive requests of the sub-function about the tape, since the log was cleared.
    static int Asked(const ArchiveSession& rec, std::uint8_t sub, std::uint32_t tape) {
        int n = 0;
        for (const auto& p : rec.Pdus())
            n += p.size() >= 6 && p[0] == emulator::ArchiveFunction && p[1] == sub &&
                 (std::uint32_t(p[2]) | std::uint32_t(p[3]) << 8 | std::uint32_t(p[4]) << 16 |
                  std::uint32_t(p[5]) << 24) == tape;
        return n;
    }
    // The offsets of the tape's data requests of the sub-function, in order.
    static std::vector<std::uint32_t> Offsets(const ArchiveSession& rec, std::uint8_t sub, std::uint32_t tape) {
        std::vector<std::uint32_t> out;
        for (const auto& t : testsupport::TapeRequests(rec))
            if (t.Sub == sub && t.Tape == tape) out.push_back(t.Offset);
        return out;
    }
    static int Count(const std::vector<std::string>& lines, const std::string& text) {
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }

    testsupport::TempDir Dir;
    Db::TConnection Conn;
    std::vector<std::pair<int, std::string>> LastLines;  // of the last run, with their kinds
};

// Old firmware: the directory gives the gmc and no size; a stored row of
// the same size whose gmc is below the directory's is not the whole tape.
TEST_F(TapeStage, AStoredTapeWithASmallerGmcIsDownloadedAgain) {
    auto profile = emulator::MakeServedProfile("1.5");
    profile.Archive.Tapes.resize(3);
    auto rec = std::make_unique<ArchiveSession>(profile, Link::Tcp, Unit, "stored");
    Sync(*rec, false);  // the device row
    const std::int64_t device = Scalar("SELECT id FROM device");
    const struct {
        int GmcBelow;  // the stored row's gmc under the directory's
        bool Downloaded;
    } cases[] = {{1, true}, {0, false}, {-5, false}};
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& t = profile.Archive.Tapes[i];
        ASSERT_GT(t.Gmc, 1u);
        Conn.ExecSQL("INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver) VALUES (" +
                     std::to_string(device) + ", " + std::to_string(t.Id) + ", " + std::to_string(t.Data.size()) +
                     ", 0, 0, " + std::to_string(static_cast<std::int64_t>(t.Gmc) - cases[i].GmcBelow) +
                     ", 0, " + std::to_string(profile.Firmware) + ")");
    }
    rec->Dev().ClearLog();
    const auto lines = Sync(*rec, true);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].GmcBelow);
        const std::uint32_t id = profile.Archive.Tapes[i].Id;
        EXPECT_EQ(Count(lines, rtl::Format(rtl::LoadStr(sSyncTapeSkipped), id)), cases[i].Downloaded ? 0 : 1);
        // The size query and the data requests come only for a download.
        EXPECT_EQ(Asked(*rec, 2, id) > 0, cases[i].Downloaded);
        EXPECT_EQ(Asked(*rec, 3, id) > 0, cases[i].Downloaded);
    }
}

// A directory whose ids do not rise cannot be matched against one range
// of stored rows: each entry is looked up on its own, and every tape the
// archive holds is found, the ones outside the first and last id too.
TEST_F(TapeStage, IdsThatDoNotRiseAreLookedUpOneByOne) {
    auto profile = emulator::MakeRecorderProfile("2.1.160");
    const auto cfg = emulator::WholeTapeConfig(profile.Firmware);
    profile.Archive.Tapes.clear();
    for (unsigned i = 0; i < 4; ++i)
        profile.Archive.Tapes.push_back(emulator::WholeTape(*cfg, profile.Firmware, profile.FactoryNumber, i, 30));
    // 1A01, 1A03, 1A00, 1A02: the highest and the lowest lie between the
    // first entry and the last.
    auto& tapes = profile.Archive.Tapes;
    tapes = {tapes[1], tapes[3], tapes[0], tapes[2]};
    auto rec = std::make_unique<ArchiveSession>(profile, Link::Tcp, Unit, "stored");
    Sync(*rec, true);
    ASSERT_EQ(Scalar("SELECT count(*) FROM tape"), 4);
    const std::int64_t samples = Scalar("SELECT count(*) FROM data");

    rec->Dev().ClearLog();
    const auto second = Sync(*rec, true);
    for (const auto& t : tapes) {
        SCOPED_TRACE(t.Id);
        EXPECT_EQ(Count(second, rtl::Format(rtl::LoadStr(sSyncTapeSkipped), t.Id)), 1);
        EXPECT_EQ(Asked(*rec, 8, t.Id), 0);
    }
    EXPECT_EQ(Count(second, rtl::Format(rtl::LoadStr(sSyncTapesSummary), 4u, 0u, 0u)), 1);
    EXPECT_EQ(Scalar("SELECT count(*) FROM tape"), 4);
    EXPECT_EQ(Scalar("SELECT count(*) FROM data"), samples);
}

// A tape longer than the directory said, and one that grows while it is
// read: neither the tape's percentage nor the run's passes 100.
TEST_F(TapeStage, TheProgressNeverPassesAHundred) {
    auto profile = PiecedTapes(3);
    ASSERT_GT(profile.Archive.Tapes[0].Data.size(), 400u);
    auto& grown = profile.Archive.Tapes[1];
    grown.GrowBy = 700;
    grown.GrowAfter = static_cast<unsigned>((profile.Archive.Tapes[0].Data.size() + 99) / 100 + 3);
    auto rec = std::make_unique<ArchiveSession>(profile, Link::Tcp, Unit, "progress");
    // The directory of the third says less than it holds.
    auto content = rec->Archive().Content();
    content.Tapes[2].Data.resize(content.Tapes[2].Data.size() + 250, 0);
    rec->Archive().SetContent(content);

    StatusWatch watch(*rec);
    const auto lines = Sync(*rec, true, watch.Entry());
    EXPECT_EQ(Count(lines, rtl::Format(rtl::LoadStr(sSyncTapesSummary), 3u, 3u, 0u)), 1);
    const auto shown = watch.Shown();

    unsigned progress = 0;
    for (const auto& s : shown) {
        if (s.rfind("загрузка ленты", 0) != 0) continue;
        // Every number before a per cent sign: the tape's, then the run's.
        for (std::size_t at = s.find('%'); at != std::string::npos; at = s.find('%', at + 1)) {
            std::size_t from = at;
            while (from > 0 && std::isdigit(static_cast<unsigned char>(s[from - 1]))) --from;
            ASSERT_LT(from, at) << s;
            ++progress;
            EXPECT_LE(std::stoul(s.substr(from, at - from)), 100u) << s;
        }
    }
    EXPECT_GT(progress, 10u);  // the statuses were seen
    // The grown tape was read past its first end.
    auto le = [](const Bytes& p, std::size_t at) {
        return std::uint32_t(p[at]) | std::uint32_t(p[at + 1]) << 8 | std::uint32_t(p[at + 2]) << 16 |
               std::uint32_t(p[at + 3]) << 24;
    };
    std::uint32_t last = 0;
    for (const auto& p : rec->Pdus())
        if (p.size() >= 10 && p[1] == 8 && le(p, 2) == grown.Id) last = std::max(last, le(p, 6));
    EXPECT_GT(last, grown.Data.size());
}

// A tape whose size is a whole number of blocks: the request past its
// last block finds the end, told by status 8 or by a block of 0 bytes, and
// the tape is stored whole either way.
TEST_F(TapeStage, ATapeOfWholeBlocksEndsOnStatus8AndOnAnEmptyBlockAlike) {
    auto profile = emulator::MakeRecorderProfile("2.1.160");
    const auto cfg = emulator::WholeTapeConfig(profile.Firmware);
    // A tape of samples whose size some block between 64 and 240 bytes divides.
    std::size_t piece = 0;
    for (unsigned samples = 30; samples < 90 && piece == 0; ++samples) {
        profile.Archive.Tapes = {emulator::WholeTape(*cfg, profile.Firmware, profile.FactoryNumber, 0, samples)};
        const std::size_t size = profile.Archive.Tapes[0].Data.size();
        for (std::size_t p = 240; p >= 64 && piece == 0; --p)
            if (size % p == 0 && size / p >= 3) piece = p;
    }
    ASSERT_NE(piece, 0u);
    const Bytes data = profile.Archive.Tapes[0].Data;
    const std::uint32_t id = profile.Archive.Tapes[0].Id;
    for (const bool status8 : {true, false}) {
        SCOPED_TRACE(status8 ? "status 8" : "0 bytes");
        Conn.ExecSQL("DELETE FROM data");
        Conn.ExecSQL("DELETE FROM tape");
        auto rec = std::make_unique<ArchiveSession>(profile, Link::Tcp, Unit, "blocks");
        rec->SetOverride([&](const Bytes& request) -> std::optional<Bytes> {
            if (request.size() < 10 || request[1] != 8) return std::nullopt;
            const std::size_t from = testsupport::AsTapeData(request)->Offset;
            if (from >= data.size() && status8) return Bytes{emulator::ArchiveFunction, 8, 0, 0};
            const std::size_t n = from >= data.size() ? 0 : std::min(piece, data.size() - from);
            Bytes reply{emulator::ArchiveFunction, 0, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
            reply.insert(reply.end(), data.begin() + static_cast<std::ptrdiff_t>(from),
                         data.begin() + static_cast<std::ptrdiff_t>(from + n));
            return reply;
        });
        const auto lines = Sync(*rec, true);
        EXPECT_EQ(Count(lines, rtl::Format(rtl::LoadStr(sSyncTapesSummary), 1u, 1u, 0u)), 1);
        const auto offsets = Offsets(*rec, 8, id);
        ASSERT_FALSE(offsets.empty());
        EXPECT_EQ(offsets.back(), data.size());  // one request past the last block, no more
        EXPECT_EQ(offsets.size(), data.size() / piece + 1);
        EXPECT_EQ(Scalar("SELECT filesize FROM tape"), static_cast<std::int64_t>(data.size()));
        EXPECT_GT(Scalar("SELECT count(*) FROM data"), 0);
    }
}

// Old firmware takes each tape's times from the directory: a tape outside
// the bounds is passed over after its size query, with no data request.
TEST_F(TapeStage, OldFirmwareTapesOutsideTheDateBoundsAreSkippedAfterTheSizeQuery) {
    auto profile = emulator::MakeServedProfile("1.5");
    auto rec = std::make_unique<ArchiveSession>(profile, Link::Tcp, Unit, "bounds");
    Sync(*rec, false);  // the device row
    rec->Dev().ClearLog();
    SyncRun run;
    run.Sync->DB.SetConnection(&Conn);
    run.KeepLockWaits();
    run.Sync->HighTimeBoundEnabled = true;
    run.Sync->HighTimeBound = 1000;  // 1902
    TSyncDeviceItem& d = synctest::AddTcpRecorder(run.List, rec->Emulator().TcpPort(), Unit, 300);
    d.EventLog = d.Report = d.Tags = false;
    run.List.BuildHosts();
    run.Sync->Start(run.List);
    ASSERT_TRUE(run.RunToEnd());
    ASSERT_FALSE(profile.Archive.Tapes.empty());
    for (const auto& t : profile.Archive.Tapes) {
        SCOPED_TRACE(t.Id);
        EXPECT_EQ(synctest::CountLines(*run.List.Hosts()[0], rtl::Format(rtl::LoadStr(sSyncTapeSkipped), t.Id)), 1);
        EXPECT_EQ(Asked(*rec, 2, t.Id), 1);
        EXPECT_EQ(Asked(*rec, 3, t.Id), 0);
    }
    EXPECT_EQ(Scalar("SELECT count(*) FROM tape"), 0);
    EXPECT_EQ(d.Errors.load(), 0);
}

// A tape that grew while it was read goes to the archive under the size
// the directory gave: the next run sees the larger size and reads it again.
TEST_F(TapeStage, AGrownTapeIsDownloadedAgainByTheNextRun) {
    auto profile = PiecedTapes(1);
    auto& tape = profile.Archive.Tapes[0];
    tape.GrowBy = 300;
    tape.GrowAfter = 2;
    const std::uint32_t id = tape.Id;
    const std::size_t first = tape.Data.size();
    auto rec = std::make_unique<ArchiveSession>(profile, Link::Tcp, Unit, "grown");
    Sync(*rec, true);
    ASSERT_EQ(Scalar("SELECT count(*) FROM tape"), 1);
    EXPECT_EQ(Scalar("SELECT filesize FROM tape"), static_cast<std::int64_t>(first));
    EXPECT_GT(Offsets(*rec, 8, id).back(), first);  // it was followed past its first end

    rec->Dev().ClearLog();
    const auto second = Sync(*rec, true);
    EXPECT_EQ(Count(second, rtl::Format(rtl::LoadStr(sSyncTapeSkipped), id)), 0);
    EXPECT_GT(Asked(*rec, 8, id), 1);
    EXPECT_EQ(Count(second, rtl::Format(rtl::LoadStr(sSyncTapesSummary), 1u, 1u, 0u)), 1);
}

// A tape the archive holds in full counts as done in the run's share: the
// first tape downloaded after a stored one starts from the stored one's part.
TEST_F(TapeStage, AStoredTapeCountsInTheOverallPercentage) {
    auto profile = PiecedTapes(2);
    auto rec = std::make_unique<ArchiveSession>(profile, Link::Tcp, Unit, "share");
    auto content = rec->Archive().Content();
    const auto both = content.Tapes;
    // The directory lists the newest first: the stored tape comes first.
    content.Tapes = {both[1]};
    rec->Archive().SetContent(content);
    Sync(*rec, true);  // the first tape stored
    ASSERT_EQ(Scalar("SELECT count(*) FROM tape"), 1);
    content.Tapes = both;
    rec->Archive().SetContent(content);

    StatusWatch watch(*rec);
    const auto lines = Sync(*rec, true, watch.Entry());
    const auto shown = watch.Shown();
    EXPECT_EQ(Count(lines, rtl::Format(rtl::LoadStr(sSyncTapeSkipped), both[1].Id)), 1);
    EXPECT_EQ(Count(lines, rtl::Format(rtl::LoadStr(sSyncTapesSummary), 2u, 1u, 0u)), 1);
    const auto floor = static_cast<unsigned>(both[1].Data.size() * 100 / (both[0].Data.size() + both[1].Data.size()));
    ASSERT_GT(floor, 20u);
    unsigned seen = 0;
    for (const auto& s : shown) {
        unsigned tape = 0, overall = 0;
        const auto at = s.find("): ");
        if (at == std::string::npos || std::sscanf(s.c_str() + at, "): %u%% (%u%%)", &tape, &overall) != 2) continue;
        ++seen;
        EXPECT_EQ(s.rfind(rtl::Format("загрузка ленты %.08X (№2 из 2)", both[0].Id), 0), 0u) << s;
        EXPECT_GE(overall, floor) << s;
        EXPECT_LE(overall, 100u) << s;
    }
    EXPECT_GT(seen, 3u);
}

// An empty directory: no tape request, and a clean summary of nothing.
TEST_F(TapeStage, AnEmptyDirectoryEndsWithASummaryOfNothing) {
    auto profile = emulator::MakeRecorderProfile("2.1.160");
    profile.Archive.Tapes.clear();
    auto rec = std::make_unique<ArchiveSession>(profile, Link::Tcp, Unit, "empty");
    Sync(*rec, true);
    const auto summary = std::make_pair(int{lkSummary}, rtl::Format(rtl::LoadStr(sSyncTapesSummary), 0u, 0u, 0u));
    EXPECT_EQ(std::count(LastLines.begin(), LastLines.end(), summary), 1);
    EXPECT_TRUE(testsupport::TapeRequests(*rec).empty());
    EXPECT_EQ(Scalar("SELECT count(*) FROM tape"), 0);
}

}  // namespace
