#pragma once
// The database writer thread of the archive synchronisation: the single
// consumer that stores the tapes the host threads download, oldest first,
// while they go on downloading, and tells the window thread when a run's
// queue is settled.

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "archive/Tapechannelmap.h"
#include "platform/Sync.h"
#include "records/Regtape.h"
#include "sync/Syncthread.h"

namespace RegSync {
class TRegTapeDataSpl;
}

namespace RegSynchronizer {

struct TSyncDeviceItem;
class TRegSynchronizer;

// One downloaded tape on its way to the database; owns the tape and its
// stream.
struct TRegTapeProc {
    TRegTapeProc(TSyncDeviceItem& ADevice, RegSync::TRegTape&& ATape) : Device(&ADevice), Tape(std::move(ATape)) {}
    TSyncDeviceItem* Device;
    RegSync::TRegTape Tape;
};

class TRegDBThread final : public TSyncThread {
public:
    using TFinishedEvent = std::function<void(TRegDBThread& Sender)>;

    // Starts at once, one priority step below normal, and waits for work.
    explicit TRegDBThread(TRegSynchronizer& Synchronizer);
    // Terminates and joins (after the tape in hand), then drops the queue.
    ~TRegDBThread() override;

    // Fired on the window thread when a finish request has been settled.
    TFinishedEvent OnFinished;

    // Any thread; takes the item over. Wakes the writer when the queue was
    // empty: a busy writer drains until it finds the queue empty.
    void Enqueue(std::unique_ptr<TRegTapeProc> Item);
    void Signal() { FEvent.SetEvent(); }
    // Window thread: settle the run. Without Abort every queued tape is
    // stored first; with it the tape in hand is finished and the rest
    // dropped.
    void Finish(bool Abort);
    void ClearQueue();
    int QueueCount() const;

    // Writer thread: one tape into the database and its line into the host
    // log. True when inserted; false when a copy at least as large was
    // stored already, or after an error, which is counted, shown as the
    // recorder's status and logged with its number. Raises nothing.
    bool StoreTape(TRegTapeProc& Item);

    // Window thread, queued by the writer.
    void NotifyFinished();

protected:
    void Execute() override;
    void TerminatedSet() override { Signal(); }

private:
    enum class TDrain { Empty, Settled, Terminated };
    // Stores the queued tapes, oldest first, until the queue is empty; a
    // cancel that arrives meanwhile settles after the tape in hand.
    TDrain Drain();
    void Settle();
    std::unique_ptr<TRegTapeProc> TakeOldest();

    TRegSynchronizer& FSynchronizer;
    rtl::TEvent FEvent{false, false};
    mutable std::mutex FQueueLock;
    std::deque<std::unique_ptr<TRegTapeProc>> FQueue;  // the newest at the front
    std::atomic<bool> FFinishRequested{false};
    std::atomic<bool> FAbortRequested{false};
    // Reused for every tape; only the writer thread touches them.
    TRegViewTape FTape;
    TRegTapeData FData;
    std::unique_ptr<RegSync::TRegTapeDataSpl> FSplitter;
};

}  // namespace RegSynchronizer
