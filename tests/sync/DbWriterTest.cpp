#include "sync/Regdbthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "archive/Regsyncobj.h"
#include "model/Regconfig.h"
#include "platform/Format.h"
#include "platform/Stream.h"
#include "support/ConfigBuilder.h"
#include "support/TapeForge.h"
#include "support/TempDir.h"
#include "sync/Regsynchronizer.h"
#include "sync/SyncRun.h"
#include "sync/Syncstrings.h"

namespace {

using namespace RegSynchronizer;
using forge::Bytes;

constexpr std::uint32_t Fw = 0x02019D00;  // 2.1.157.0
constexpr std::uint32_t Serial = 4660;

std::unique_ptr<TRegConfig> Config() {
    auto cfg = std::make_unique<TRegConfig>();
    testsupport::ConfigBuilder builder(Fw);
    builder.AI(2).DI(1).Pages(4, 16);
    builder.Device().Signals({0, 1});
    builder.Build(*cfg);
    for (auto& c : cfg->AI) {
        c.ArchivePeriod = 0;
        c.Signal = 1;
    }
    for (auto& c : cfg->DI) c.ModeIndex = 1;
    return cfg;
}

forge::Stamp At(unsigned seconds) {
    forge::Stamp s;
    s.Year = 2024;
    s.Month = 5;
    s.Day = 6;
    s.Hours = 10;
    s.Minutes = seconds / 60;
    s.Seconds = seconds % 60;
    return s;
}

// A writer of a synchroniser bound to a fresh archive, with a recorder row
// and two hosts whose recorders own the tapes.
class DbWriter : public ::testing::Test {
protected:
    void SetUp() override {
        synctest::CreateArchive(Conn, Dir.File("archive.vtq"));
        Run.Sync->DB.SetConnection(&Conn);
        ASSERT_TRUE(Run.Sync->DB.AddDevice(0, Serial, "M", Dev));
        Run.Sync->DB.AddChannels(Cfg->Info, &Map, Dev);
        Map.DeviceId = Dev;
        for (const char* port : {"COM1", "COM2"}) {
            auto d = std::make_unique<TSyncDeviceItem>();
            d->Host = port;
            Run.List.Add(std::move(d));
        }
        Run.List.BuildHosts();
        // The lock waits its real time unless a test shortens it.
        Run.KeepLockWaits();
    }
    void TearDown() override { Run.Sync->DB.SetConnection(nullptr); }

    TRegDBThread& Writer() { return Run.Sync->Writer(); }
    TSyncDeviceItem& Device(int i) { return Run.List.Item(i); }

    Bytes TapeFile(std::uint32_t tapeId) const {
        return forge::WholeTapeV2(*Cfg, Fw, 0, Serial, tapeId, 10, At(0), At(10 * Cfg->Info.TimeStepMs / 1000));
    }
    std::unique_ptr<TRegTapeProc> Tape(TSyncDeviceItem& device, std::uint32_t tapeId, const Bytes& file) const {
        auto stream = new rtl::TMemoryStream;
        stream->Write(file.data(), static_cast<std::int32_t>(file.size()));
        stream->SetPosition(0);
        Registrator::TTapeRec rec;
        rec.Tape = tapeId;
        rec.Size = static_cast<std::uint32_t>(file.size());
        return std::make_unique<TRegTapeProc>(device, RegSync::TRegTape(rec, Map, true, stream, Dev));
    }
    // As a host thread hands a tape over.
    void Enqueue(TSyncDeviceItem& device, std::uint32_t tapeId, const Bytes& file) {
        ++device.Queued;
        Run.Sync->EnqueueTape(Tape(device, tapeId, file));
    }
    void Enqueue(TSyncDeviceItem& device, std::uint32_t tapeId) { Enqueue(device, tapeId, TapeFile(tapeId)); }

    std::vector<std::int64_t> StoredTapes() {
        Db::TQuery q(&Conn);
        q.SetSQL("SELECT tape_id FROM tape ORDER BY id");
        std::vector<std::int64_t> out;
        for (q.Open(); !q.Eof(); q.Next()) out.push_back(q.Fields(0).AsLargeInt());
        return out;
    }
    bool Settled() {
        return Run.PumpUntil([&] { return Device(0).Queued.load() == 0 && Device(1).Queued.load() == 0; });
    }
    std::vector<std::pair<int, std::string>> Lines(int i) { return synctest::LogLines(*Device(i).HostItem); }

    testsupport::TempDir Dir;
    Db::TConnection Conn;
    synctest::SyncRun Run;
    std::unique_ptr<TRegConfig> Cfg = Config();
    std::int64_t Dev = -1;
    RegSync::TChannelMap Map;
};

std::string Added(std::uint32_t id) { return rtl::Format(rtl::LoadStr(sSyncTapeAdded), id); }

TEST_F(DbWriter, StoresTheTapesOfTwoHostThreadsInTheOrderTheyWereHandedOver) {
    std::mutex order;
    std::vector<std::int64_t> handed;
    const auto host = [&](int device, std::uint32_t first) {
        for (std::uint32_t id = first; id < first + 4; ++id) {
            const Bytes file = TapeFile(id);
            std::lock_guard guard(order);
            Enqueue(Device(device), id, file);
            handed.push_back(id);
        }
    };
    std::thread a(host, 0, 0x100), b(host, 1, 0x200);
    a.join();
    b.join();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(StoredTapes(), handed);
    EXPECT_EQ(Lines(0).size(), 4u);
    EXPECT_EQ(Lines(1).size(), 4u);
    EXPECT_EQ(Lines(1)[0], std::make_pair(0, Added(0x200)));
    EXPECT_EQ(Device(0).Errors.load(), 0);
}

TEST_F(DbWriter, TapesHandedOverWhileItStoresAreStoredInTheSameDrain) {
    // Held here, the lock keeps the writer on its first tape while two
    // more arrive, the second into a queue that is not empty.
    Run.Sync->DBLock.Lock();
    Enqueue(Device(0), 1);
    ASSERT_TRUE(Run.PumpUntil([&] { return Writer().QueueCount() == 0; }));
    Enqueue(Device(0), 2);
    Enqueue(Device(0), 3);
    EXPECT_EQ(Writer().QueueCount(), 2);
    Run.Sync->DBLock.Unlock();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(StoredTapes(), (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(DbWriter, AFinishWithoutTapesStillSendsTheEndNotice) {
    Writer().Finish(false);
    ASSERT_TRUE(Run.RunToEnd());
    Run.PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(Run.Finishes, 1);
    EXPECT_TRUE(StoredTapes().empty());
}

TEST_F(DbWriter, ACancelFinishesTheTapeInHandAndDropsTheQueued) {
    Run.Sync->DBLock.Lock();
    for (std::uint32_t id = 1; id <= 6; ++id) Enqueue(Device(0), id);
    ASSERT_TRUE(Run.PumpUntil([&] { return Writer().QueueCount() == 5; }));
    Writer().Finish(true);
    Run.Sync->DBLock.Unlock();
    ASSERT_TRUE(Run.RunToEnd());
    Run.PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(Run.Finishes, 1);
    EXPECT_EQ(StoredTapes(), (std::vector<std::int64_t>{1}));
    EXPECT_EQ(Lines(0), (std::vector<std::pair<int, std::string>>{{0, Added(1)}}));
    EXPECT_EQ(Writer().QueueCount(), 0);
    EXPECT_EQ(Device(0).Queued.load(), 5);  // dropped tapes are not counted down
}

TEST_F(DbWriter, AFinishWithoutAbortStoresWhatIsStillQueuedFirst) {
    Run.Sync->DBLock.Lock();
    for (std::uint32_t id = 1; id <= 3; ++id) Enqueue(Device(1), id);
    ASSERT_TRUE(Run.PumpUntil([&] { return Writer().QueueCount() == 2; }));
    Writer().Finish(false);
    Run.Sync->DBLock.Unlock();
    ASSERT_TRUE(Run.RunToEnd());
    EXPECT_EQ(StoredTapes(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(Device(1).Queued.load(), 0);
}

TEST_F(DbWriter, ATapeStoredAlreadyIsLoggedAsSkipped) {
    Enqueue(Device(0), 7);
    Enqueue(Device(0), 7);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(StoredTapes(), (std::vector<std::int64_t>{7}));
    EXPECT_EQ(Lines(0), (std::vector<std::pair<int, std::string>>{
                            {0, Added(7)}, {0, rtl::Format(rtl::LoadStr(sSyncTapeSkipped), 7u)}}));
    EXPECT_EQ(Device(0).Errors.load(), 0);
}

TEST_F(DbWriter, AFailedTapeIsNumberedShownAndCountedAndTheNextOneStored) {
    // A header of a firmware far beyond any we read, over valid blocks.
    Bytes bad = forge::TapeHeaderV2(0x7F000000, 0, Serial, 0x2A, 0, At(0), At(0));
    forge::Append(bad, forge::ConfigBlocksV2(*Cfg));
    forge::Append(bad, forge::SampleHead());
    Enqueue(Device(0), 0x2A, bad);
    Enqueue(Device(0), 0x2B);
    ASSERT_TRUE(Settled());
    EXPECT_EQ(StoredTapes(), (std::vector<std::int64_t>{0x2B}));
    const auto lines = Lines(0);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].first, lkError);
    const std::string prefix = "лента 0000002A: ОШИБКА[2327] {";
    EXPECT_EQ(lines[0].second.substr(0, prefix.size()), prefix) << lines[0].second;
    EXPECT_EQ(lines[1], std::make_pair(0, Added(0x2B)));
    EXPECT_EQ(Device(0).Status(), lines[0].second);
    EXPECT_EQ(Device(0).Errors.load(), 1);
}

TEST_F(DbWriter, TheLockHeldElsewherePastItsTimeFailsTheTape) {
    std::vector<std::uint32_t> asked;
    Run.SetShorten([&](TSyncWait kind, std::uint32_t ms) -> std::uint32_t {
        if (kind != TSyncWait::DatabaseLock) return 0;
        asked.push_back(ms);
        return 200;
    });
    Run.Sync->DBLock.Lock();
    Enqueue(Device(0), 9);
    ASSERT_TRUE(Settled());
    Run.Sync->DBLock.Unlock();
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{10000}));
    EXPECT_TRUE(StoredTapes().empty());
    const std::string text = "лента 00000009: ОШИБКА[2348] {Lock timeout}";
    EXPECT_EQ(Lines(0), (std::vector<std::pair<int, std::string>>{{lkError, text}}));
    EXPECT_EQ(Device(0).Status(), text);
    EXPECT_EQ(Device(0).Errors.load(), 1);
}

}  // namespace
