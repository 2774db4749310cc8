#include "sync/Regdbthread.h"

#include "archive/Regsyncobj.h"
#include "archive/Tapedataspl.h"
#include "base/Regexceptions.h"
#include "platform/Exception.h"
#include "sync/Regsynchronizer.h"
#include "sync/Syncstrings.h"

namespace RegSynchronizer {

namespace {

// Error numbers of a tape that failed to store, by the first matching class.
constexpr int ErrStream = 2313;
constexpr int ErrTape = 2320;
constexpr int ErrVersion = 2327;
constexpr int ErrInvalid = 2334;
constexpr int ErrConfig = 2341;
constexpr int ErrDatabase = 2348;
constexpr int ErrOther = 2355;
constexpr int ErrUnknown = 2362;

}  // namespace

TRegDBThread::TRegDBThread(TRegSynchronizer& Synchronizer)
    : FSynchronizer(Synchronizer), FSplitter(std::make_unique<RegSync::TRegTapeDataSpl>()) {
    Start();
}

TRegDBThread::~TRegDBThread() {
    Terminate();
    WaitFor();
    ClearQueue();
}

void TRegDBThread::Enqueue(std::unique_ptr<TRegTapeProc> Item) {
    bool wasEmpty;
    {
        std::lock_guard guard(FQueueLock);
        wasEmpty = FQueue.empty();
        FQueue.push_front(std::move(Item));
    }
    if (wasEmpty) Signal();
}

void TRegDBThread::Finish(bool Abort) {
    FAbortRequested.store(Abort);
    FFinishRequested.store(true);
    Signal();
}

void TRegDBThread::ClearQueue() {
    std::lock_guard guard(FQueueLock);
    FQueue.clear();
}

int TRegDBThread::QueueCount() const {
    std::lock_guard guard(FQueueLock);
    return static_cast<int>(FQueue.size());
}

std::unique_ptr<TRegTapeProc> TRegDBThread::TakeOldest() {
    std::lock_guard guard(FQueueLock);
    if (FQueue.empty()) return nullptr;
    auto item = std::move(FQueue.back());
    FQueue.pop_back();
    return item;
}

void TRegDBThread::NotifyFinished() {
    if (OnFinished) OnFinished(*this);
}

void TRegDBThread::Settle() {
    ClearQueue();
    FFinishRequested.store(false);
    FSynchronizer.Dispatch().Queue(this, [this] { NotifyFinished(); });
}

TRegDBThread::TDrain TRegDBThread::Drain() {
    while (auto item = TakeOldest()) {
        TSyncDeviceItem& device = *item->Device;
        try {
            StoreTape(*item);
        } catch (...) {
            device.Errors.fetch_add(1);
        }
        device.Queued.fetch_sub(1);
        item.reset();
        FSynchronizer.TapeSettled();
        if (Terminated()) return TDrain::Terminated;
        if (FFinishRequested.load() && FAbortRequested.load()) {
            Settle();
            return TDrain::Settled;
        }
    }
    return TDrain::Empty;
}

void TRegDBThread::Execute() {
    LowerPriority();
    while (!Terminated()) {
        FEvent.WaitFor(rtl::INFINITE);
        if (Terminated()) return;
        if (FFinishRequested.load()) {
            // A normal end stores what is still queued; only a cancel drops it.
            if (!FAbortRequested.load()) {
                const TDrain drained = Drain();
                if (drained == TDrain::Terminated) return;
                if (drained == TDrain::Settled) continue;
            }
            Settle();
            continue;
        }
        if (Drain() == TDrain::Terminated) return;
    }
}

bool TRegDBThread::StoreTape(TRegTapeProc& Item) {
    TSyncDeviceItem& device = *Item.Device;
    TRegSyncHostLog* log = device.HostItem ? &device.HostItem->Log : nullptr;
    const std::uint32_t tapeId = Item.Tape.Rec.Tape;
    int number = ErrUnknown;
    std::string message;
    try {
        const bool added = FSynchronizer.DB.AddTape(FSynchronizer.Lock(), FTape, FData, *FSplitter, Item.Tape);
        // A copy at least as large was there already: say so, not "added".
        if (log) log->AddDevResFmt(&device, added ? sSyncTapeAdded : sSyncTapeSkipped, lkProgress, tapeId);
        return added;
    } catch (const rtl::EStreamError& e) {
        number = ErrStream;
        message = e.Message();
    } catch (const ERTapeException& e) {
        number = ErrTape;
        message = e.Message();
    } catch (const EMervaneVersion& e) {
        number = ErrVersion;
        message = e.Message();
    } catch (const EMervaneInvalid& e) {
        number = ErrInvalid;
        message = e.Message();
    } catch (const EMervaneException& e) {
        number = ErrConfig;
        message = e.Message();
    } catch (const RegSync::ERegSyncError& e) {
        number = ErrDatabase;
        message = e.Message();
    } catch (const rtl::Exception& e) {
        number = ErrOther;
        message = e.Message();
    } catch (...) {
    }
    device.Errors.fetch_add(1);
    const std::string text = rtl::Format(rtl::LoadStr(sSyncTapeError), tapeId, number, message);
    device.SetStatus(text);
    if (log) log->AddText(&device, text, lkError);
    return false;
}

}  // namespace RegSynchronizer
