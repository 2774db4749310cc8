// The folder import's worker with loaders of the test's own, the elapsed
// and remaining time and the bar of its progress display.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive/Regsyncdb.h"
#include "viewer/core/Importfolder.h"

using namespace Viewer;
using namespace std::chrono_literals;

// Hours are neither padded nor wrapped at a day: 90000 s is 25:00:00. 3725 s is 3600 + 2 * 60 + 5,
// hence 1:02:05. A negative time shows as zero, and the last case has an hour count that no longer
// fits in 32 bits.
TEST(FormatElapsedTest, HoursMinutesSeconds) {
    const struct {
        std::int64_t Seconds;
        const char* Text;
    } cases[] = {{0, "0:00:00"},       {59, "0:00:59"},      {60, "0:01:00"},
                 {3725, "1:02:05"},    {90000, "25:00:00"},  {-5, "0:00:00"},
                 {4294967296LL * 3600, "4294967296:00:00"}};
    for (const auto& c : cases) EXPECT_EQ(FormatElapsed(c.Seconds), c.Text) << c.Seconds;
}

TEST(ImportProgressMeterTest, EstimatesOnlyAfterASecondAndGrowth) {
    TImportProgressMeter meter;
    // The steps below are one sequence on this meter. Each estimate becomes the base of the next,
    // so rows can't be reordered or dropped without new expected values.
    meter.Start(1000);
    const struct {
        std::uint32_t Now;
        // -1 in both marks a message without counts.
        std::int64_t Total, Done;
        const char* Remaining;  // null: unchanged
        // The bar runs from 0 to 10000: 10 of 100 gives 1000.
        int Bar;                // -1: unchanged
        const char* Elapsed;
    } steps[] = {
        {1000, -1, -1, nullptr, -1, "0:00:00"},     // the worker's own start line
        {1500, 100, 10, nullptr, 1000, "0:00:00"},  // too early for an estimate
        {2000, 100, 20, "0:00:04", 2000, "0:00:01"},
        {2900, 100, 30, nullptr, 3000, "0:00:01"},  // less than a second since the last
        {3100, 100, 20, nullptr, 2000, "0:00:02"},  // no growth since the last estimate
        {3200, 100, 40, "0:00:03", 4000, "0:00:02"},  // measured from 2000 ms: 16 per second
        {3300, -1, -1, nullptr, -1, "0:00:02"},     // "Готово." leaves the bar
        {3400, 0, 0, nullptr, 0, "0:00:02"},        // an empty run
        {9000, 100, 150, "0:00:00", 10000, "0:00:08"},  // more than announced: a full bar, nothing left
    };
    // At 2000 ms, 20 units took one second, so the 80 left need 4 s. At 3200 ms the base is still
    // the estimate at 2000: 20 more units took 1.2 s, the 60 left need 3.6 s, and the display cuts
    // that to 3. The row with a total of 0 also guards against a division by zero.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Now);
        const TImportProgressView view = meter.Report(s.Now, s.Total, s.Done);
        if (s.Remaining)
            EXPECT_EQ(view.Remaining, std::optional<std::string>(s.Remaining));
        else
            EXPECT_FALSE(view.Remaining);
        if (s.Bar < 0)
            EXPECT_FALSE(view.Bar);
        else
            EXPECT_EQ(view.Bar, std::optional<int>(s.Bar));
        EXPECT_EQ(view.Elapsed, s.Elapsed);
    }
}

TEST(ImportProgressMeterTest, TicksWrapAndLargeTotals) {
    TImportProgressMeter meter;
    // This is 2^32 - 1000, so a report at tick 1000 comes 2000 ms later, provided the difference
    // is taken in unsigned 32-bit arithmetic.
    meter.Start(0xFFFFFFFFu - 999);  // a second before the tick wraps
    // A quarter of it times 10000 is 10^17, far beyond 32 bits but within a signed 64-bit integer.
    const std::int64_t total = 40'000'000'000'000LL;  // the bar's product needs 64 bits
    const TImportProgressView view = meter.Report(1000, total, total / 4);
    EXPECT_EQ(view.Elapsed, "0:00:02");
    EXPECT_EQ(view.Bar, std::optional<int>(2500));
    // A quarter in two seconds: six seconds to go.
    EXPECT_EQ(view.Remaining, std::optional<std::string>("0:00:06"));
}

namespace {

// A worker with a loader the test scripts; the messages it sent.
struct TWorkerRig {
    // Guards the lines, both flags and the values seen by the loader, which the worker and the
    // test share.
    std::mutex Lock;
    // One condition serves three different waits, hence notify_all everywhere and a predicate in
    // each wait.
    std::condition_variable Changed;
    std::vector<std::string> Lines;
    bool Entered = false;
    bool Gate = false;
    // Must be set before Start, since the loader calls it without a check.
    std::function<bool(const bool&, const RegSync::TImportLogEvent&, const RegSync::TImportStopQuery&)> Body;
    RegSync::TRegSyncDB Db;
    std::string SeenFolder;
    RegSync::TImportKinds SeenKinds = 0;
    // Declared last, so it is destroyed before the mutex, the condition and the Body that its
    // loader uses.
    TImportFromDirThread Thread{[this](RegSync::TRegSyncDB& db, const std::string& folder,
                                       const RegSync::TImportKinds& kinds, const bool& deleteFiles,
                                       const RegSync::TImportLogEvent& log, const RegSync::TImportStopQuery& stop) {
        {
            // The lock is released before Body runs. Body may log, which leads to OnProgress and
            // this same mutex, or wait for the gate; holding the lock across it would deadlock.
            std::lock_guard lock(Lock);
            EXPECT_EQ(&db, &Db);
            SeenFolder = folder;
            SeenKinds = kinds;
            Entered = true;
        }
        Changed.notify_all();
        return Body(deleteFiles, log, stop);
    }};

    TWorkerRig() {
        // Keeps the text only; the two counts are ignored.
        Thread.OnProgress = [this](TImportFromDirThread*, const std::string& text, std::int64_t, std::int64_t) {
            {
                std::lock_guard lock(Lock);
                Lines.push_back(text);
            }
            Changed.notify_all();
        };
        Thread.FDB = &Db;
    }
    void Start(const std::string& folder) {
        {
            std::lock_guard lock(Lock);
            // Cleared before the run starts, otherwise AwaitDone would find the "Готово." of the
            // previous run and return at once.
            Lines.clear();
            Entered = false;
            Gate = false;
        }
        Thread.FFolder = folder;
        Thread.StartImport();
    }
    // Loader side: waits until the test opens the gate.
    void AwaitGate() {
        std::unique_lock lock(Lock);
        // Bounded, so a test that leaves early without opening the gate can't hang the loader for
        // good.
        Changed.wait_for(lock, 10s, [this] { return Gate; });
    }
    void OpenGate() {
        {
            std::lock_guard lock(Lock);
            Gate = true;
        }
        Changed.notify_all();
    }
    bool AwaitEntered() {
        std::unique_lock lock(Lock);
        // False after ten seconds without a loader call; tests assert on it before they go on.
        return Changed.wait_for(lock, 10s, [this] { return Entered; });
    }
    std::vector<std::string> AwaitDone() {
        std::unique_lock lock(Lock);
        // On a timeout the lines received so far are returned, and the caller's comparison then
        // shows what is absent.
        Changed.wait_for(lock, 10s, [this] { return !Lines.empty() && Lines.back() == "Готово."; });
        return Lines;
    }
};

// Waits, like the loader, until stop answers true; bounded.
bool PollUntilStopped(const RegSync::TImportStopQuery& stop) {
    // About 1000 * 5 ms = 5 s at the least, after which the loader returns anyway and the test
    // fails on the false result.
    for (int i = 0; i < 1000; ++i) {
        if (stop()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

}  // namespace

TEST(ImportFromDirThreadTest, RunsTheLoaderOncePerStart) {
    TWorkerRig rig;
    int runs = 0;
    rig.Body = [&](const bool&, const RegSync::TImportLogEvent& log, const RegSync::TImportStopQuery& stop) {
        ++runs;
        EXPECT_FALSE(stop());
        log("найдено 2 файла", 0, 10);
        return true;
    };
    // Both runs use one worker, which shows that a finished run leaves it ready for the next
    // start.
    for (const char* folder : {"/media/a", "/media/b"}) {
        rig.Start(folder);
        EXPECT_EQ(rig.AwaitDone(),
                  (std::vector<std::string>{std::string("Импорт данных из \"") + folder + "\"", "найдено 2 файла",
                                            "Готово."}));
        EXPECT_EQ(rig.SeenFolder, folder);
        EXPECT_EQ(rig.SeenKinds, RegSync::ikAll);
        // Checked right after the last line arrived, so the worker must no longer count as busy
        // when it sends that line.
        EXPECT_FALSE(rig.Thread.Busy());
    }
    EXPECT_EQ(runs, 2);
}

TEST(ImportFromDirThreadTest, StopIsTakenWhenTheLoaderReturnsAndDeletesNothing) {
    TWorkerRig rig;
    // Both start at the value the test must not end with, so a loader that never ran can't pass.
    bool sawStop = false, deleteAtEnd = true;
    rig.Body = [&](const bool& deleteFiles, const RegSync::TImportLogEvent&, const RegSync::TImportStopQuery& stop) {
        sawStop = PollUntilStopped(stop);
        // Read after the stop was seen. deleteFiles is a reference, so it shows the option as it
        // is now: set to true before the start, it must have become false through the stop.
        deleteAtEnd = deleteFiles;
        return false;
    };
    rig.Thread.SetDeleteFiles(true);
    rig.Start("/media/a");
    // The loader must be running before the stop is requested; an earlier stop could be
    // acknowledged while idle and the loader would then wait in vain.
    ASSERT_TRUE(rig.AwaitEntered());
    EXPECT_TRUE(rig.Thread.Busy());
    rig.Thread.RequestStop();
    EXPECT_TRUE(rig.Thread.WaitStopped(10000));
    EXPECT_TRUE(sawStop);
    EXPECT_FALSE(deleteAtEnd);
    EXPECT_EQ(rig.AwaitDone().back(), "Готово.");
    EXPECT_FALSE(rig.Thread.Busy());
    // Taken once: a second wait finds nothing to acknowledge.
    EXPECT_FALSE(rig.Thread.WaitStopped(50));
}

TEST(ImportFromDirThreadTest, TheDeleteOptionChangedDuringARunApplies) {
    for (bool finalState : {true, false}) {
        TWorkerRig rig;
        bool deleteAtEnd = !finalState;
        rig.Body = [&](const bool& deleteFiles, const RegSync::TImportLogEvent& log, const RegSync::TImportStopQuery&) {
            // The gate fixes the order: the option is changed after the loader was entered and
            // before it is read. The value read must be the new one, in both directions.
            rig.AwaitGate();
            log("файл", 1, 2);
            deleteAtEnd = deleteFiles;
            return true;
        };
        rig.Thread.SetDeleteFiles(!finalState);
        rig.Start("/media/a");
        ASSERT_TRUE(rig.AwaitEntered());
        rig.Thread.SetDeleteFiles(finalState);
        rig.OpenGate();
        rig.AwaitDone();
        EXPECT_EQ(deleteAtEnd, finalState);
    }
}

TEST(ImportFromDirThreadTest, AThrowingLoaderEndsTheRunAndTheNextStartRuns) {
    TWorkerRig rig;
    int runs = 0;
    rig.Body = [&](const bool&, const RegSync::TImportLogEvent&, const RegSync::TImportStopQuery& stop) -> bool {
        if (++runs == 1) {
            // Waits for the stop first, so the exception leaves the loader while that stop is
            // still unacknowledged.
            PollUntilStopped(stop);
            throw std::runtime_error("диск недоступен");
        }
        return true;
    };
    rig.Start("/media/a");
    ASSERT_TRUE(rig.AwaitEntered());
    rig.Thread.RequestStop();
    // The pending stop is still acknowledged after the exception.
    EXPECT_TRUE(rig.Thread.WaitStopped(10000));
    const auto lines = rig.AwaitDone();
    // The three lines are the start line, the error and "Готово."; the size is asserted before
    // lines[1] is read.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "ERROR. диск недоступен");
    EXPECT_FALSE(rig.Thread.Busy());

    rig.Start("/media/b");
    // Only the start line and "Готово.", as this loader logs nothing. With runs at 2 it shows that
    // neither the exception nor the old stop carries over.
    EXPECT_EQ(rig.AwaitDone().size(), 2u);
    EXPECT_EQ(runs, 2);
}

TEST(ImportFromDirThreadTest, AStopWhileIdleIsAcknowledged) {
    TWorkerRig rig;
    int runs = 0;
    rig.Body = [&](const bool&, const RegSync::TImportLogEvent&, const RegSync::TImportStopQuery&) {
        ++runs;
        return true;
    };
    // A stop while idle is acknowledged at once.
    rig.Thread.RequestStop();
    EXPECT_TRUE(rig.Thread.WaitStopped(10000));
    EXPECT_FALSE(rig.Thread.Busy());
    rig.Start("/media/a");
    rig.AwaitDone();
    // The loader ran, so the acknowledged stop did not linger and cancel the next start.
    EXPECT_EQ(runs, 1);
}

TEST(ImportFromDirThreadTest, DestructionStopsARunningLoader) {
    // Outlives the rig, because the loader writes to it until the worker has ended.
    bool sawStop = false;
    {
        TWorkerRig rig;
        rig.Body = [&](const bool&, const RegSync::TImportLogEvent&, const RegSync::TImportStopQuery& stop) {
            sawStop = PollUntilStopped(stop);
            return false;
        };
        rig.Start("/media/a");
        ASSERT_TRUE(rig.AwaitEntered());
        // No RequestStop is made: termination alone must make the stop query answer true. After
        // the wait the loader has returned and sawStop can be read.
        rig.Thread.TerminateAndWait();
    }
    EXPECT_TRUE(sawStop);
}
