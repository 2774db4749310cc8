#pragma once
// The archive synchronisation run: one host thread per host of the list,
// each serving the recorders of its serial port or network address over
// one link in repeated passes, and one database writer thread for all of
// them. The window thread starts and cancels runs and learns of their end
// through OnFinish; the threads reach it only through queued steps.

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "archive/Regsyncdb.h"
#include "archive/Regsyncobj.h"
#include "base/Workthreadunit.h"
#include "operations/Regconfigop.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/StringTable.h"
#include "sync/Regdbthread.h"
#include "sync/Synclist.h"
#include "sync/Syncthread.h"

namespace RegSynchronizer {

class ERegSyncException : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// The pauses and waits of a run, each with its own time in ms.
enum class TSyncWait {
    NextDevice,    // 20 between two recorders served in a pass
    Retry,         // 100 after a recorder to be tried again
    NextPass,      // 20 000 between passes
    Connect,       // 3 000 after failed connection attempts 1 to 4
    ConnectLong,   // 20 000 after the later ones
    WriterQueue,   // 1 000 between looks at the tapes still with the writer
    DatabaseLock,  // 10 000 for the database lock
    TapeRetry,     // 1 000 after a failed tape transfer
};
// The time really waited for a wait of that kind; tests record or shorten
// it. An empty hook waits the given time.
using TSyncWaitHook = std::function<std::uint32_t(TSyncWait Kind, std::uint32_t Ms)>;

class TRegSyncHost;

class TRegSynchronizer {
public:
    using TFinishEvent = std::function<void(TRegSynchronizer& Sender)>;
    // The download of one recorder on its host's open link: 0 done, -1
    // stopped because the thread is terminated or the download was
    // cancelled, any other value to be tried again in a later pass. It may
    // raise.
    using TDeviceStep = std::function<int(TRegSyncHost& Host, TSyncDeviceItem& Device)>;

    // Queued steps go through Dispatch, which must outlive the synchroniser.
    explicit TRegSynchronizer(TMainThreadDispatch& Dispatch);
    TRegSynchronizer(const TRegSynchronizer&) = delete;
    TRegSynchronizer& operator=(const TRegSynchronizer&) = delete;
    // Cancels the run and joins every thread; the list may go afterwards.
    ~TRegSynchronizer();

    // From a successful Start until the writer's end notice.
    bool Running() const noexcept { return FRunning; }
    // Fired on the window thread when a run has ended, Running cleared.
    TFinishEvent OnFinish;

    RegSync::TRegSyncDB DB;
    RegSync::TRegSyncObjWin DBLock;
    bool LowTimeBoundEnabled = false;
    bool HighTimeBoundEnabled = false;
    rtl::TDateTime LowTimeBound = 0;
    rtl::TDateTime HighTimeBound = 0;
    // Stands in for the real download when set.
    TDeviceStep DeviceStep;
    TSyncWaitHook WaitHook;

    // Starts a run over the list's hosts; does nothing while one runs.
    // Raises ERegSyncException "No devices in list" when no host gets a
    // thread. The list is neither edited nor freed while Running.
    void Start(TSyncList& List);
    // Ends a running run at once: hosts cancelled and joined, the writer's
    // queue dropped. Running stays set until the writer's end notice.
    void Cancel();
    // Terminates, joins and frees every host thread.
    void Stop();
    void CancelHosts();
    // Window thread, from a host thread's end notice.
    void HostFinished();
    void WriterFinished();
    // Host threads: hands the tape to the writer. The caller has raised the
    // recorder's Queued by one before.
    void EnqueueTape(std::unique_ptr<TRegTapeProc> Item);
    // Writer thread: a tape has left the queue, stored or not, and its
    // recorder's Queued is lowered. Wakes the hosts waiting for their tapes.
    void TapeSettled() { WakeHosts(); }
    // Any thread: wakes every host waiting in WaitSettled.
    void WakeHosts();
    // The count of wake-ups so far; a host reads it before it looks at its
    // tapes, so that no settling between the look and the wait is missed.
    std::uint64_t Settled() const;
    // Host threads: until a wake-up after Seen, or Ms pass.
    void WaitSettled(std::uint64_t Seen, std::uint32_t Ms);

    // DBLock with the wait hook's time: every database step of a run takes
    // it through TRegSyncObjLock.
    RegSync::TRegSyncObj& Lock() noexcept { return FLock; }
    std::uint32_t WaitTime(TSyncWait Kind, std::uint32_t Ms) const { return WaitHook ? WaitHook(Kind, Ms) : Ms; }
    TMainThreadDispatch& Dispatch() noexcept { return FDispatch; }
    TRegDBThread& Writer() noexcept { return *FWriter; }
    int RunningHosts() const noexcept { return FRunningHosts; }
    const std::vector<std::unique_ptr<TRegSyncHost>>& Hosts() const noexcept { return FHosts; }

private:
    // DBLock, its waits passed through the hook.
    class THookedLock : public RegSync::TRegSyncObj {
    public:
        explicit THookedLock(TRegSynchronizer& Owner) : FOwner(Owner) {}
        bool TryLock(std::uint32_t Timeout) override;
        bool Lock() override { return FOwner.DBLock.Lock(); }
        void Unlock() override { FOwner.DBLock.Unlock(); }

    private:
        TRegSynchronizer& FOwner;
    };

    // A link for the host, null for an interface that has none.
    static std::unique_ptr<ModbusMaster::CBaseModbus> MakeLink(const TSyncHostItem& Host);
    static void RefuseHost(TSyncHostItem& Host);

    TMainThreadDispatch& FDispatch;
    THookedLock FLock{*this};
    mutable std::mutex FSettledLock;
    std::condition_variable FSettledChanged;
    std::uint64_t FSettled = 0;
    bool FRunning = false;
    int FRunningHosts = 0;
    std::vector<std::unique_ptr<TRegSyncHost>> FHosts;
    std::unique_ptr<TRegDBThread> FWriter;
};

// The thread of one host: its recorders one after the other over one
// link, in passes until each is done, then the wait for the writer.
class TRegSyncHost final : public TSyncThread {
public:
    // Made suspended; owns the link from here on.
    TRegSyncHost(TRegSynchronizer& Synchronizer, std::unique_ptr<ModbusMaster::CBaseModbus> Link,
                 TSyncHostItem& HostItem);
    ~TRegSyncHost() override;

    TSyncHostItem& HostItem;
    TRegSynchronizer& Synchronizer;
    ModbusMaster::CBaseModbus& Link() noexcept { return *FLink; }
    Registrator::TRegConfigOp& Op() noexcept { return FOp; }
    bool Stopped() const noexcept { return FStopped.load(); }

    // 0 connected; 1 connected, but the thread is terminated; 2 cancelled;
    // 3 given up after 10 000 attempts.
    int Connect(TSyncDeviceItem& Device);
    // Whether the link, open or not, is set up as the recorder needs it.
    bool LinkMatches(const TSyncDeviceItem& Device) const;
    // 0 recorder done; 1 stop the pass; 2 try it again in a later pass.
    int SyncOne(TSyncDeviceItem& Device);
    // The recorder's download (TDeviceSync), or the synchroniser's device
    // step when one is set; see TRegSynchronizer::TDeviceStep.
    int SyncDevice(TSyncDeviceItem& Device);
    // Sleeps (Ms + 99) / 100 slices of 100 ms; false as soon as the thread
    // is found terminated after one.
    bool WaitTerminated(std::uint32_t Ms);
    // Window thread: stop flag set, the exchange in progress cancelled.
    void Cancel();
    // Window thread, queued at the end of a run; nothing once terminated.
    void NotifyFinished();
    // Sleeps the hook's time for a wait of that kind.
    void Pause(TSyncWait Kind, std::uint32_t Ms);
    // The recorder operations' progress callback.
    void CheckCancel(bool& Cancel) const {
        if (Terminated()) Cancel = true;
    }

    // Lines in the host's log: host lines, then lines about a recorder.
    void Log(int Id, int Kind) { HostItem.Log.AddRes(Id, Kind); }
    template <class... A>
    void LogFmt(int Id, int Kind, const A&... Args) {
        HostItem.Log.AddResFmt(Id, Kind, Args...);
    }
    void LogText(TSyncDeviceItem* Device, std::string Text, int Kind) {
        HostItem.Log.AddText(Device, std::move(Text), Kind);
    }
    template <class... A>
    void LogTextFmt(TSyncDeviceItem* Device, int Kind, std::string_view Fmt, const A&... Args) {
        HostItem.Log.AddTextFmt(Device, Kind, Fmt, Args...);
    }
    void LogDev(TSyncDeviceItem* Device, int Id, int Kind) { HostItem.Log.AddDevRes(Device, Id, Kind); }
    template <class... A>
    void LogDevFmt(TSyncDeviceItem* Device, int Id, int Kind, const A&... Args) {
        HostItem.Log.AddDevResFmt(Device, Id, Kind, Args...);
    }

    // A recorder's status; nothing for a null one.
    static void SetStatus(TSyncDeviceItem* Device, std::string Text) {
        if (Device) Device->SetStatus(std::move(Text));
    }
    template <class... A>
    static void SetStatusFmt(TSyncDeviceItem* Device, std::string_view Fmt, const A&... Args) {
        if (Device) Device->SetStatus(rtl::Format(Fmt, Args...));
    }
    static void SetStatusRes(TSyncDeviceItem* Device, int Id) { SetStatus(Device, rtl::LoadStr(Id)); }
    template <class... A>
    static void SetStatusResFmt(TSyncDeviceItem* Device, int Id, const A&... Args) {
        if (Device) Device->SetStatus(rtl::Format(rtl::LoadStr(Id), Args...));
    }

protected:
    void Execute() override;
    // A host waiting for its tapes ends its wait at once.
    void TerminatedSet() override { Synchronizer.WakeHosts(); }

private:
    void RunPasses();
    // Leaves the pass (false) or goes on with the next recorder (true);
    // Served set when the recorder's download ran to a result.
    bool ServeDevice(TSyncDeviceItem& Device, bool& Retry, bool& Served);
    void SetUpLink(const TSyncDeviceItem& Device);
    void CloseLink();
    void WaitForWriter();
    bool Wait(TSyncWait Kind, std::uint32_t Ms) { return WaitTerminated(Synchronizer.WaitTime(Kind, Ms)); }

    std::atomic<bool> FStopped{false};
    std::unique_ptr<ModbusMaster::CBaseModbus> FLink;
    Registrator::TRegConfigOp FOp;
};

}  // namespace RegSynchronizer
