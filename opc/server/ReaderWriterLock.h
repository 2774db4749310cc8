#pragma once
// Many readers or one writer over the recorder's history state. A writer
// that waits keeps new readers out, so a steady stream of history reads
// cannot starve the refresh. The fast paths are single atomic operations;
// sleepers wait on two counting semaphores and an auto-reset event.

#include <atomic>
#include <cstdint>
#include <functional>
#include <semaphore>

#include "platform/Sync.h"

namespace opcserver {

class ReaderWriterLock {
public:
    static constexpr std::int32_t Free = 0x7FFFFFFF;

    // Raises when the event cannot be created.
    ReaderWriterLock();
    ReaderWriterLock(const ReaderWriterLock&) = delete;
    ReaderWriterLock& operator=(const ReaderWriterLock&) = delete;

    void AcquireShared();
    void ReleaseShared();
    void AcquireExclusive();
    void ReleaseExclusive();
    // For a holder of a shared hold: true when it now holds the lock
    // exclusively (give it back with ReleaseExclusive); false at once while
    // another writer holds or waits for it, the shared hold kept.
    bool TryUpgrade();

    std::int32_t Count() const noexcept { return FCount.load(); }
    std::int32_t Draining() const noexcept { return FDraining.load(); }
    std::int32_t WriterSlots() const noexcept { return FWriterSlots.load(); }
    // Runs in a writer after it took its share of the count and before it
    // adds the readers inside to those it waits for: tests use it to let
    // readers leave right in that gap.
    void SetDrainProbe(std::function<void()> probe) { FDrainProbe = std::move(probe); }

private:
    // Waits until the readers that were inside when the writer came in left.
    void DrainReaders(std::int32_t readersInside);

    std::atomic<std::int32_t> FCount {Free};
    std::atomic<std::int32_t> FDraining {0};
    std::atomic<std::int32_t> FWriterSlots {1};
    std::counting_semaphore<0x7FFFFFFF> FWriterSemaphore {0};
    rtl::TEvent FDrainedEvent {false, false};
    std::counting_semaphore<0x7FFFFFFF> FReaderSemaphore {0};
    std::function<void()> FDrainProbe;
};

// Shared for its scope; given back exclusively when upgraded meanwhile.
class SharedHold {
public:
    explicit SharedHold(ReaderWriterLock& lock) : FLock(lock) { FLock.AcquireShared(); }
    ~SharedHold() {
        if (FUpgraded)
            FLock.ReleaseExclusive();
        else
            FLock.ReleaseShared();
    }
    SharedHold(const SharedHold&) = delete;
    SharedHold& operator=(const SharedHold&) = delete;

    bool TryUpgrade() {
        if (!FUpgraded) FUpgraded = FLock.TryUpgrade();
        return FUpgraded;
    }
    bool Upgraded() const noexcept { return FUpgraded; }

private:
    ReaderWriterLock& FLock;
    bool FUpgraded = false;
};

class ExclusiveHold {
public:
    explicit ExclusiveHold(ReaderWriterLock& lock) : FLock(lock) { FLock.AcquireExclusive(); }
    ~ExclusiveHold() { FLock.ReleaseExclusive(); }
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    ReaderWriterLock& FLock;
};

}  // namespace opcserver
