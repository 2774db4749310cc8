#include "archive/Tapedataspl.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "archive/Lzoblob.h"
#include "platform/Exception.h"

namespace RegSync {

namespace {
const unsigned StartupProcessorCount = std::max(1u, std::thread::hardware_concurrency());
}

unsigned ProcessorCount() { return StartupProcessorCount; }

// ---- Worker pool ----

TWorkerPool::TWorkerPool(unsigned Workers) : FLimit(std::max(1u, Workers)) {}

void TWorkerPool::Grow(unsigned Wanted) {
    const unsigned target = std::min(std::max(1u, Wanted), FLimit);
    while (FThreads.size() < target) {
        try {
            FThreads.emplace_back([this] { Run(); });
        } catch (...) {
            if (FThreads.empty()) throw;
            return;
        }
    }
}

TWorkerPool::~TWorkerPool() { Stop(); }

void TWorkerPool::Stop() {
    {
        std::lock_guard lock(FLock);
        FStopping = true;
    }
    FWake.notify_all();
    for (std::thread& t : FThreads)
        if (t.joinable()) t.join();
}

void TWorkerPool::Queue(std::function<void()> Job) {
    if (FThreads.empty()) Grow(1);
    {
        std::lock_guard lock(FLock);
        FJobs.push_back(std::move(Job));
    }
    FWake.notify_one();
}

void TWorkerPool::WaitIdle() {
    std::unique_lock lock(FLock);
    FIdle.wait(lock, [this] { return FJobs.empty() && FRunning == 0; });
    if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
}

void TWorkerPool::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(FLock);
            FWake.wait(lock, [this] { return FStopping || !FJobs.empty(); });
            // Stopping drains the queue first.
            if (FJobs.empty()) return;
            job = std::move(FJobs.front());
            FJobs.pop_front();
            ++FRunning;
        }
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        job = nullptr;
        bool idle = false;
        {
            std::lock_guard lock(FLock);
            if (error && !FError) FError = error;
            --FRunning;
            idle = FRunning == 0 && FJobs.empty();
        }
        if (idle) FIdle.notify_all();
    }
}

// ---- Splitter ----

TRegTapeDataSpl::TRegTapeDataSpl() : TRegTapeDataSpl(ProcessorCount()) {}

TRegTapeDataSpl::TRegTapeDataSpl(unsigned Workers) : FPool(Workers) { LzoStartup(); }

TRegTapeDataSpl::~TRegTapeDataSpl() = default;

void TRegTapeDataSpl::Attach(const TRegViewTape& Tape) {
    const TRegInfo& info = Tape.Config.Info;
    const std::array<std::size_t, GroupCount> sizes{info.AIChannels.size(),
                                                    std::size_t(info.AOCount) + info.ExtraAOCount,
                                                    info.DIChannels.size(),
                                                    std::size_t(info.DOCount) + info.ExtraDOCount};
    for (std::size_t g = 0; g < GroupCount; ++g) {
        FPacked[g].resize(sizes[g]);
        for (TBuffer& b : FPacked[g]) b.clear();
    }
}

namespace {
// The samples worth one more worker: below it, starting a thread and
// touching its work area for the first time costs more than the worker
// saves.
constexpr std::size_t BytesPerWorker = 64 * 1024;

// One compressor work area per worker thread, reused for each job it runs:
// the dictionary stays in that processor's cache instead of every channel
// dragging its own cold half-megabyte through memory.
std::vector<std::uint8_t>& WorkArea() {
    thread_local std::vector<std::uint8_t> area;
    return area;
}
}  // namespace

template <class T>
void TRegTapeDataSpl::SplitGroup(std::size_t Group, const std::vector<std::vector<T>>& Channels) {
    TBufferList& packed = FPacked[Group];
    // The list reaches its size before any job can hold a pointer into it.
    packed.resize(Channels.size());
    for (std::size_t i = 0; i < Channels.size(); ++i) {
        const std::vector<T>& samples = Channels[i];
        if (samples.empty()) {
            packed[i].clear();
            continue;
        }
        if (samples.size() > std::numeric_limits<std::uint32_t>::max() / sizeof(T))
            throw rtl::ERangeError("Channel %d of group %d holds more samples than a blob can describe",
                                   static_cast<int>(i), static_cast<int>(Group));
        const auto bytes = static_cast<std::uint32_t>(samples.size() * sizeof(T));
        if (bytes <= LzoStoredLimit)
            LzoStoreBuffer(samples.data(), bytes, packed[i]);
        else
            FJobs.push_back({samples.data(), bytes, &packed[i]});
    }
}

void TRegTapeDataSpl::Split(const TRegViewTape&, const TRegTapeData& Data) {
    FJobs.clear();
    SplitGroup<std::uint16_t>(0, Data.AICodes);
    SplitGroup<std::uint16_t>(1, Data.AOCodes);
    SplitGroup<std::uint32_t>(2, Data.DIBits);
    SplitGroup<std::uint32_t>(3, Data.DOBits);
    // Largest first, so no long job starts last and leaves the other
    // workers idle at the end; each blob depends on its channel alone.
    std::stable_sort(FJobs.begin(), FJobs.end(), [](const TJob& a, const TJob& b) { return a.Bytes > b.Bytes; });
    std::size_t total = 0;
    for (const TJob& job : FJobs) total += job.Bytes;
    const std::size_t workers = std::min<std::size_t>({FJobs.size(), (total + BytesPerWorker - 1) / BytesPerWorker,
                                                        std::size_t(FPool.WorkerCount())});
    if (workers <= 1) {
        // Work for one: the caller does it, since handing it to a worker and
        // waiting for it back costs two thread wake-ups and saves nothing.
        for (const TJob& job : FJobs) LzoPackBuffer(job.Input, job.Bytes, *job.Out, WorkArea());
        return;
    }
    FPool.Grow(static_cast<unsigned>(workers));
    try {
        for (const TJob& job : FJobs)
            FPool.Queue([&job] { LzoPackBuffer(job.Input, job.Bytes, *job.Out, WorkArea()); });
    } catch (...) {
        // Queued jobs still read the caller's samples: they must end before
        // the error unwinds past them.
        try {
            FPool.WaitIdle();
        } catch (...) {
        }
        throw;
    }
    FPool.WaitIdle();
}

}  // namespace RegSync
