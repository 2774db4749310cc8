// The reader-writer lock: who waits for whom, step by step, and a stress
// run of readers, writers and upgraders.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "opc/server/ReaderWriterLock.h"

using namespace opcserver;
using namespace std::chrono_literals;

namespace {

// Polls until the condition holds; false after five seconds.
bool WaitUntil(const std::function<bool()>& condition) {
    // The steady clock keeps the limit right even if the system time is changed during the run.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Records the order in which threads got in and out. Entries returns a copy made under the mutex,
// so a test can look while threads are still adding.
class Journal {
public:
    void Add(std::string s) {
        std::lock_guard lock(FLock);
        FEntries.push_back(std::move(s));
    }
    std::vector<std::string> Entries() const {
        std::lock_guard lock(FLock);
        return FEntries;
    }

private:
    mutable std::mutex FLock;
    std::vector<std::string> FEntries;
};

// The resting state: no reader counted, the one writer slot available and no readers left to
// drain. Each test ends with this check, so a hold that is not given back, or is given back twice,
// shows up there.
void ExpectFree(const ReaderWriterLock& lock) {
    EXPECT_EQ(lock.Count(), ReaderWriterLock::Free);
    EXPECT_EQ(lock.WriterSlots(), 1);
    EXPECT_EQ(lock.Draining(), 0);
}

}  // namespace

TEST(ReaderWriterLock, WaitingWriterQueuesLaterReaders) {
    ReaderWriterLock lock;
    Journal journal;
    lock.AcquireShared();
    lock.AcquireShared();
    std::thread writer([&] {
        lock.AcquireExclusive();
        journal.Add("writer in");
        // Staying inside for a while gives a reader let in too early the chance to put its entry
        // between "writer in" and "writer out".
        std::this_thread::sleep_for(20ms);
        journal.Add("writer out");
        lock.ReleaseExclusive();
    });
    // Once a writer has announced itself the count is negative: -2 stands for the two readers
    // inside. Waiting for it makes sure the writer comes before the third reader.
    ASSERT_TRUE(WaitUntil([&] { return lock.Count() == -2; }));
    std::thread reader([&] {
        lock.AcquireShared();
        journal.Add("third reader in");
        lock.ReleaseShared();
    });
    // The third reader has counted itself as well, taking -2 to -3, but has to queue behind the
    // writer.
    ASSERT_TRUE(WaitUntil([&] { return lock.Count() == -3; }));
    std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(journal.Entries().empty());
    lock.ReleaseShared();
    std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(journal.Entries().empty());  // one reader is still inside
    lock.ReleaseShared();
    writer.join();
    reader.join();
    EXPECT_EQ(journal.Entries(), (std::vector<std::string> {"writer in", "writer out", "third reader in"}));
    ExpectFree(lock);
}

TEST(ReaderWriterLock, WriterWithoutReadersDoesNotWait) {
    ReaderWriterLock lock;
    // A wait for readers would never end here: nothing signals it.
    auto done = std::async(std::launch::async, [&] { lock.AcquireExclusive(); });
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    // 0 means that a writer has announced itself and no reader is counted; the slot count of 0
    // says the only slot is taken.
    EXPECT_EQ(lock.Count(), 0);
    EXPECT_EQ(lock.WriterSlots(), 0);
    EXPECT_EQ(lock.Draining(), 0);
    // Acquired on the async thread and released on this one, so the lock must not bind a hold to
    // its thread.
    lock.ReleaseExclusive();
    ExpectFree(lock);
}

TEST(ReaderWriterLock, ReaderLeavingBeforeTheWriterCountsIt) {
    ReaderWriterLock lock;
    lock.AcquireShared();
    // Starts at a value the probe should not find, so a probe that never ran cannot pass for the
    // expected -1.
    int drainingSeen = 1;
    // The probe runs inside AcquireExclusive, after the writer has announced itself and before it
    // adds the readers it must wait for. The reader leaving here takes Draining from 0 to -1; the
    // writer then adds its 1, arrives at 0 and has nobody to wait for.
    lock.SetDrainProbe([&] {
        lock.ReleaseShared();
        drainingSeen = lock.Draining();
    });
    auto done = std::async(std::launch::async, [&] { lock.AcquireExclusive(); });
    ASSERT_EQ(done.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(drainingSeen, -1);
    EXPECT_EQ(lock.Draining(), 0);
    // The probe would release a shared hold that no longer exists if another writer came.
    lock.SetDrainProbe(nullptr);
    lock.ReleaseExclusive();
    ExpectFree(lock);
}

TEST(ReaderWriterLock, Upgrades) {
    ReaderWriterLock lock;
    {
        // After a successful upgrade the destructor has to give back the exclusive hold, not the
        // shared one; the check after this block would show the difference.
        SharedHold only(lock);
        EXPECT_TRUE(only.TryUpgrade());
        EXPECT_EQ(lock.Count(), 0);
        EXPECT_EQ(lock.WriterSlots(), 0);
    }
    ExpectFree(lock);

    // A waiting writer wins: the upgrade fails at once and the hold stays.
    std::atomic<bool> writerIn {false};
    std::thread writer;
    {
        SharedHold reader(lock);
        writer = std::thread([&] {
            ExclusiveHold hold(lock);
            writerIn = true;
        });
        ASSERT_TRUE(WaitUntil([&] { return lock.Count() == -1; }));
        // Waiting here would be a deadlock: the writer waits for this reader to leave, and the
        // reader would wait for the writer.
        EXPECT_FALSE(reader.TryUpgrade());
        EXPECT_EQ(lock.Count(), -1);
        EXPECT_FALSE(writerIn);
    }
    // Can be joined only after the block, as the writer gets in when the reader's hold ends.
    writer.join();
    EXPECT_TRUE(writerIn);
    ExpectFree(lock);

    // With another reader inside the upgrade waits for it to leave.
    lock.AcquireShared();
    std::atomic<bool> upgraded {false};
    std::thread upgrader([&] {
        SharedHold hold(lock);
        upgraded = hold.TryUpgrade();
    });
    // A slot count of 0 shows that the upgrader has claimed the writer's place and is now waiting
    // for the reader of this thread. Releasing earlier could let it through without a wait.
    ASSERT_TRUE(WaitUntil([&] { return lock.WriterSlots() == 0; }));
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(upgraded);
    lock.ReleaseShared();
    upgrader.join();
    EXPECT_TRUE(upgraded);
    ExpectFree(lock);
}

TEST(ReaderWriterLock, WritersTakeTurns) {
    ReaderWriterLock lock;
    lock.AcquireExclusive();
    std::atomic<bool> secondIn {false};
    std::thread second([&] {
        lock.AcquireExclusive();
        secondIn = true;
        lock.ReleaseExclusive();
    });
    // The slots go from 1 to 0 for the writer inside and to -1 for the one waiting behind it.
    ASSERT_TRUE(WaitUntil([&] { return lock.WriterSlots() == -1; }));
    std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(secondIn);
    lock.ReleaseExclusive();
    second.join();
    EXPECT_TRUE(secondIn);
    ExpectFree(lock);
}

TEST(ReaderWriterLock, StressOfReadersWritersAndUpgraders) {
    ReaderWriterLock lock;
    std::atomic<int> readersInside {0}, writersInside {0};
    std::atomic<int> violations {0};
    // Deliberately not atomic: if two writers overlapped, additions could be lost and the total
    // would fall behind writes.
    long long guarded = 0;  // written only under the exclusive hold
    std::atomic<long long> writes {0};
    std::atomic<long long> seenTotal {0};
    constexpr int Rounds = 10000;

    const auto asWriter = [&] {
        // fetch_add returns the number before the addition, so anything but 0 means another writer
        // is already inside.
        if (writersInside.fetch_add(1) != 0 || readersInside.load() != 0) ++violations;
        ++guarded;
        ++writes;
        writersInside.fetch_sub(1);
    };
    const auto asReader = [&] {
        readersInside.fetch_add(1);
        if (writersInside.load() != 0) ++violations;
        seenTotal += guarded;  // a race here shows under the thread sanitizer
        readersInside.fetch_sub(1);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < Rounds; ++i) {
                SharedHold hold(lock);
                asReader();
            }
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < Rounds / 4; ++i) {
                ExclusiveHold hold(lock);
                asWriter();
            }
        });
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < Rounds / 4; ++i) {
                SharedHold hold(lock);
                asReader();
                // A refused upgrade leaves only the shared hold, under which writing is not
                // allowed, so that round just reads.
                if (hold.TryUpgrade()) asWriter();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(violations.load(), 0);
    EXPECT_EQ(guarded, writes.load());
    // The two plain writers alone make 2 * 2500 = 5000 writes. Upgraders add at most as many
    // again, depending on how many upgrades are refused, so only the lower bound is certain.
    EXPECT_GE(writes.load(), 2 * Rounds / 4);
    ExpectFree(lock);
}
