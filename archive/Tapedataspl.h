#pragma once
// The tape splitter: cuts a tape's decoded samples into one payload per
// channel and turns each into an archive sample blob, compressing the
// larger ones in parallel on a pool of worker threads.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "records/Regtape.h"

namespace RegSync {

// Logical processors as the system reported them when the program started
// (at least 1).
unsigned ProcessorCount();

// Up to a fixed number of workers taking jobs from one first-in first-out
// queue. Workers start when first needed: each one that starts costs its
// thread and, in the splitter, a compressor work area touched for the first
// time, which outweighs compressing a small tape.
class TWorkerPool {
public:
    explicit TWorkerPool(unsigned Workers);
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;
    // Runs every queued job, then stops the workers and waits for them.
    ~TWorkerPool();

    // Starts workers until Wanted of them run (at most WorkerCount); when
    // the system refuses a thread, those already started go on alone.
    void Grow(unsigned Wanted);
    // Starts the first worker when none runs yet.
    void Queue(std::function<void()> Job);
    // Returns when no job is queued or running; then raises the first
    // exception a job let out since the last wait, if any.
    void WaitIdle();
    unsigned WorkerCount() const noexcept { return FLimit; }
    unsigned StartedCount() const noexcept { return static_cast<unsigned>(FThreads.size()); }

private:
    void Run();
    void Stop();

    std::mutex FLock;
    std::condition_variable FWake;
    std::condition_variable FIdle;
    std::deque<std::function<void()>> FJobs;
    unsigned FRunning = 0;
    bool FStopping = false;
    std::exception_ptr FError;
    unsigned FLimit;
    // Started and joined by the owner's thread alone.
    std::vector<std::thread> FThreads;
};

class TRegTapeDataSpl {
public:
    using TBuffer = std::vector<std::uint8_t>;
    using TBufferList = std::vector<TBuffer>;
    // Group numbers equal the channels' ch_type.
    static constexpr std::size_t GroupCount = 4;

    // One worker per logical processor.
    TRegTapeDataSpl();
    explicit TRegTapeDataSpl(unsigned Workers);
    TRegTapeDataSpl(const TRegTapeDataSpl&) = delete;
    TRegTapeDataSpl& operator=(const TRegTapeDataSpl&) = delete;
    ~TRegTapeDataSpl();

    // A new tape whose header, device information and configuration have
    // been read: every group's packed list sized to the device's channel
    // count and every packed buffer empty. The work areas stay for reuse.
    void Attach(const TRegViewTape& Tape);
    // Builds the blob of every recorded channel of the tape's decoded
    // samples; returns when all are complete. The samples must not change
    // until then. Samples too few to be worth a second worker are
    // compressed on the calling thread, so a pool of one never starts its
    // worker.
    void Split(const TRegViewTape& Tape, const TRegTapeData& Data);
    // In place of Split for a tape without sample data: the packed buffers
    // stay as Attach left them, so no channel gets a blob.
    void Clear() {}

    // Channel i of group g: empty, or one complete blob.
    const TBufferList& Packed(std::size_t Group) const { return FPacked.at(Group); }
    unsigned WorkerCount() const noexcept { return FPool.WorkerCount(); }
    unsigned StartedCount() const noexcept { return FPool.StartedCount(); }

private:
    // One channel to compress: its payload and the buffer its blob goes to.
    struct TJob {
        const void* Input;
        std::uint32_t Bytes;
        TBuffer* Out;
    };

    template <class T>
    void SplitGroup(std::size_t Group, const std::vector<std::vector<T>>& Channels);

    std::array<TBufferList, GroupCount> FPacked;
    // Kept between tapes so a split allocates nothing once warm.
    std::vector<TJob> FJobs;
    // Declared last so it is gone, every job run, before the lists it writes.
    TWorkerPool FPool;
};

}  // namespace RegSync
