#include "opc/server/ReaderWriterLock.h"

#include <cstdio>
#include <cstdlib>

namespace opcserver {

namespace {

// The lock's state is beyond repair once a wait or signal failed.
[[noreturn]] void Fatal(const char* what) {
    std::fprintf(stderr, "reader-writer lock: %s failed\n", what);
    std::abort();
}

template <class Semaphore>
void Wait(Semaphore& semaphore, const char* what) {
    try {
        semaphore.acquire();
    } catch (...) {
        Fatal(what);
    }
}

}  // namespace

ReaderWriterLock::ReaderWriterLock() = default;

void ReaderWriterLock::AcquireShared() {
    if (FCount.fetch_sub(1) - 1 < 0) Wait(FReaderSemaphore, "wait for the writer");
}

void ReaderWriterLock::ReleaseShared() {
    if (FCount.fetch_add(1) + 1 <= 0) {
        // A writer waits for the readers inside; the last one wakes it.
        if (FDraining.fetch_sub(1) - 1 == 0) {
            try {
                FDrainedEvent.SetEvent();
            } catch (...) {
                Fatal("signal to the writer");
            }
        }
    }
}

void ReaderWriterLock::DrainReaders(std::int32_t readersInside) {
    if (FDrainProbe) FDrainProbe();
    // Readers that left before this addition already took their units off,
    // so the sum can reach 0 at once.
    if (FDraining.fetch_add(readersInside) + readersInside != 0) {
        if (FDrainedEvent.WaitFor(rtl::INFINITE) != rtl::wrSignaled) Fatal("wait for the readers");
    }
}

void ReaderWriterLock::AcquireExclusive() {
    if (FWriterSlots.fetch_sub(1) - 1 < 0) Wait(FWriterSemaphore, "wait for the other writer");
    const std::int32_t c = FCount.fetch_sub(Free);
    if (c == Free) return;
    DrainReaders(Free - c);
}

void ReaderWriterLock::ReleaseExclusive() {
    const std::int32_t c = FCount.fetch_add(Free);
    if (c < 0) FReaderSemaphore.release(-static_cast<std::ptrdiff_t>(c));
    if (FWriterSlots.fetch_add(1) + 1 < 1) FWriterSemaphore.release(1);
}

bool ReaderWriterLock::TryUpgrade() {
    std::int32_t expected = 1;
    if (!FWriterSlots.compare_exchange_strong(expected, 0)) return false;
    // Take a writer's share and give back the caller's own reader unit.
    const std::int64_t c = FCount.fetch_sub(Free - 1);
    if (c + 1 >= Free) return true;
    DrainReaders(static_cast<std::int32_t>(Free - (c + 1)));
    return true;
}

}  // namespace opcserver
