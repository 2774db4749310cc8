#pragma once
// A synchronisation run driven from the test's thread, which plays the
// window thread and pumps a headless dispatch; the waits are recorded and
// may be shortened.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "base/Workthreadunit.h"
#include "support/EmulatorSession.h"
#include "support/TempDir.h"
#include "sync/Regsynchronizer.h"
#include "sync/Syncdevice.h"
#include "sync/Synclist.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace synctest {

using namespace RegSynchronizer;

struct WaitAsked {
    TSyncWait Kind;
    std::uint32_t Ms;
    bool operator==(const WaitAsked&) const = default;
};
inline void PrintTo(const WaitAsked& w, std::ostream* os) {
    *os << "{kind " << static_cast<int>(w.Kind) << ", " << w.Ms << " ms}";
}

class SyncRun {
public:
    SyncRun() {
        Sync->WaitHook = [this](TSyncWait kind, std::uint32_t ms) {
            std::function<std::uint32_t(TSyncWait, std::uint32_t)> shorten;
            {
                std::lock_guard guard(FLock);
                FWaits.push_back({kind, ms});
                shorten = Shorten;
            }
            return shorten ? shorten(kind, ms) : 0u;
        };
        Sync->OnFinish = [this](TRegSynchronizer& sender) {
            EXPECT_EQ(&sender, Sync.get());
            EXPECT_FALSE(sender.Running());
            ++Finishes;
        };
    }
    ~SyncRun() { Sync.reset(); }  // joins every thread while the list is there

    // Serves the queued steps until the condition holds; false after the
    // time-out (a hung run fails its test instead of blocking the suite).
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        const auto end = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            Dispatch.PendingEvent().WaitFor(20);
            Dispatch.CheckSynchronize();
        }
        return true;
    }
    bool RunToEnd() {
        const int before = Finishes;
        return PumpUntil([&] { return Finishes > before; });
    }
    // Serves whatever is queued for a moment, for checks that nothing more comes.
    void PumpFor(std::chrono::milliseconds time) {
        PumpUntil([] { return false; }, time);
    }

    // From now on each recorder's download returns through the run, which
    // keeps its result.
    void RecordResults() {
        Sync->DeviceStep = [this](TRegSyncHost& host, TSyncDeviceItem& device) {
            const int result = TDeviceSync(host, device).Run();
            std::lock_guard guard(FLock);
            FResults.push_back(result);
            return result;
        };
    }
    std::vector<int> Results() {
        std::lock_guard guard(FLock);
        return FResults;
    }

    std::vector<WaitAsked> Waits() {
        std::lock_guard guard(FLock);
        return FWaits;
    }
    int CountWaits(TSyncWait kind) {
        int n = 0;
        for (const auto& w : Waits()) n += w.Kind == kind;
        return n;
    }
    void SetShorten(std::function<std::uint32_t(TSyncWait, std::uint32_t)> f) {
        std::lock_guard guard(FLock);
        Shorten = std::move(f);
    }
    // Every wait cut to nothing but the database lock's: the writer holds
    // the lock meanwhile.
    void KeepLockWaits() {
        SetShorten([](TSyncWait kind, std::uint32_t ms) { return kind == TSyncWait::DatabaseLock ? ms : 0; });
    }

    TMainThreadDispatch Dispatch;
    TSyncList List;
    std::unique_ptr<TRegSynchronizer> Sync = std::make_unique<TRegSynchronizer>(Dispatch);
    int Finishes = 0;

private:
    std::mutex FLock;
    std::vector<WaitAsked> FWaits;
    std::vector<int> FResults;
    // By default every wait is cut to nothing.
    std::function<std::uint32_t(TSyncWait, std::uint32_t)> Shorten;
};

// The texts of a host log's lines, with their kinds.
inline std::vector<std::pair<int, std::string>> LogLines(const TSyncHostItem& host) {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& line : host.Log.Items()) out.emplace_back(line.Kind, line.Text);
    return out;
}

// A recorder entry reached over loopback Modbus/TCP, added to the list.
inline TSyncDeviceItem& AddTcpRecorder(TSyncList& list, unsigned port, std::uint32_t unit, std::uint32_t timeout) {
    auto d = std::make_unique<TSyncDeviceItem>();
    d->Interface = 1;
    d->Host = "mbtcp://127.0.0.1:" + std::to_string(port);
    d->Address = unit;
    d->Timeout = timeout;
    TSyncDeviceItem& item = *d;
    list.Add(std::move(d));
    return item;
}

// A fresh archive database in the file, the connection open on it.
inline void CreateArchive(Db::TConnection& conn, const std::string& file) {
    conn.SetProviderName("SQLite");
    conn.SetDatabase(file);
    RegArchive::CreateDatabase(conn);
}

// A test of runs into a fresh archive of its own, every wait but the
// database lock's cut to nothing.
class ArchiveRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        CreateArchive(Conn, Dir.File("archive.vtq"));
        Run.Sync->DB.SetConnection(&Conn);
        Run.KeepLockWaits();
    }
    void TearDown() override { Run.Sync.reset(); }

    testsupport::TempDir Dir;
    Db::TConnection Conn;
    SyncRun Run;
};

// The first field of the first row of a query.
inline std::int64_t Scalar(Db::TConnection& conn, const std::string& sql) {
    Db::TQuery q(&conn);
    q.SetSQL(sql);
    q.Open();
    return q.Fields(0).AsLargeInt();
}

inline int CountLines(const TSyncHostItem& host, const std::string& text) {
    int n = 0;
    for (const auto& line : host.Log.Items()) n += line.Text == text;
    return n;
}

// A tag archive of five tags of two fields in the profile, and the records
// of its fields on the recorder that serves it.
inline void AddTags(emulator::RecorderProfile& profile) {
    emulator::MakeTagsContent(profile.Archive, profile.Firmware, 2, 5, 5);
}
inline void AddTagFields(testsupport::ArchiveSession& rec) {
    for (unsigned k = 0; k < 2; ++k)
        rec.Store().SetRecord(101, static_cast<std::uint8_t>(176 + k), emulator::ForgeTagFieldRecord(k));
}

}  // namespace synctest
