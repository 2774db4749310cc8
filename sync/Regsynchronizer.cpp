#include "sync/Regsynchronizer.h"

#include <chrono>

#include "ModbusMaster/MBErrors.h"
#include "ModbusMaster/ModbusRTU.h"
#include "base/Regexceptions.h"
#include "platform/Sync.h"
#include "sync/Syncdevice.h"
#include "sync/Syncstrings.h"

namespace RegSynchronizer {

namespace {

constexpr int MaxConnectAttempts = 10000;

// Error numbers of a failed download pass, by the first matching class.
constexpr int ErrLink = 1819;
constexpr int ErrConfig = 1826;
constexpr int ErrDatabase = 1833;
constexpr int ErrOther = 1840;

}  // namespace

// ---- TRegSynchronizer ----

TRegSynchronizer::TRegSynchronizer(TMainThreadDispatch& Dispatch) : FDispatch(Dispatch) {
    FWriter = std::make_unique<TRegDBThread>(*this);
    FWriter->OnFinished = [this](TRegDBThread&) { WriterFinished(); };
}

TRegSynchronizer::~TRegSynchronizer() {
    Cancel();
    Stop();
    FWriter->Terminate();
    FWriter->WaitFor();
    // Its end notice would reach a writer that is gone.
    FDispatch.RemoveQueued(FWriter.get());
    FWriter.reset();
}

bool TRegSynchronizer::THookedLock::TryLock(std::uint32_t Timeout) {
    if (Timeout == rtl::INFINITE) return FOwner.DBLock.TryLock(Timeout);
    return FOwner.DBLock.TryLock(FOwner.WaitTime(TSyncWait::DatabaseLock, Timeout));
}

std::unique_ptr<ModbusMaster::CBaseModbus> TRegSynchronizer::MakeLink(const TSyncHostItem& Host) {
    using namespace ModbusMaster;
    if (Host.Interface == 0)
        return std::make_unique<CModbusRTU>(Host.Host, Host.BaudRate, static_cast<TMBParity>(Host.Parity),
                                            static_cast<TMBStopBits>(Host.Stopbits));
    if (Host.Interface == 1) {
        auto link = std::make_unique<CModbusEth>();
        try {
            link->SetUrl(Host.Host);
        } catch (const EMBError&) {
            // Each connection attempt sets the address again and reports it.
        }
        return link;
    }
    return nullptr;
}

void TRegSynchronizer::RefuseHost(TSyncHostItem& Host) {
    const std::string text = rtl::Format("Интерфейс %d не поддерживается: %s пропущен", Host.Interface, Host.Host);
    for (TSyncDeviceItem* d : Host.Devices) d->SetStatus(text);
    Host.Log.AddText(nullptr, text, lkError);
}

void TRegSynchronizer::Start(TSyncList& List) {
    if (FRunning) return;
    for (const auto& host : List.Hosts()) {
        auto link = MakeLink(*host);
        if (!link) {
            RefuseHost(*host);
            continue;
        }
        FHosts.push_back(std::make_unique<TRegSyncHost>(*this, std::move(link), *host));
    }
    if (FHosts.empty()) throw ERegSyncException("No devices in list");
    FRunningHosts = static_cast<int>(FHosts.size());
    FRunning = true;
    const std::string waiting = rtl::LoadStr(sSyncWaiting);
    for (const auto& host : FHosts) {
        for (TSyncDeviceItem* d : host->HostItem.Devices) {
            d->State.exchange(0);
            d->Passes.exchange(0);
            d->SetStatus(waiting);
            d->Errors.exchange(0);
            d->Queued.exchange(0);
        }
        host->Start();
    }
}

void TRegSynchronizer::Cancel() {
    if (!FRunning) return;
    CancelHosts();
    Stop();
    FWriter->Finish(true);
}

void TRegSynchronizer::CancelHosts() {
    for (const auto& host : FHosts) host->Cancel();
}

void TRegSynchronizer::Stop() {
    for (const auto& host : FHosts) {
        FDispatch.RemoveQueued(host.get());
        host->Terminate();
    }
    for (auto& host : FHosts) {
        host->WaitFor();
        host.reset();
    }
    FHosts.clear();
    FRunningHosts = 0;
}

void TRegSynchronizer::HostFinished() {
    if (--FRunningHosts > 0) return;
    Stop();
    FWriter->Finish(false);
}

void TRegSynchronizer::WriterFinished() {
    FRunning = false;
    if (OnFinish) OnFinish(*this);
}

void TRegSynchronizer::EnqueueTape(std::unique_ptr<TRegTapeProc> Item) { FWriter->Enqueue(std::move(Item)); }

void TRegSynchronizer::WakeHosts() {
    {
        std::lock_guard guard(FSettledLock);
        ++FSettled;
    }
    FSettledChanged.notify_all();
}

std::uint64_t TRegSynchronizer::Settled() const {
    std::lock_guard guard(FSettledLock);
    return FSettled;
}

void TRegSynchronizer::WaitSettled(std::uint64_t Seen, std::uint32_t Ms) {
    std::unique_lock guard(FSettledLock);
    FSettledChanged.wait_for(guard, std::chrono::milliseconds(Ms), [&] { return FSettled != Seen; });
}

// ---- TRegSyncHost ----

TRegSyncHost::TRegSyncHost(TRegSynchronizer& ASynchronizer, std::unique_ptr<ModbusMaster::CBaseModbus> ALink,
                           TSyncHostItem& AHostItem)
    : HostItem(AHostItem), Synchronizer(ASynchronizer), FLink(std::move(ALink)) {}

TRegSyncHost::~TRegSyncHost() {
    Terminate();
    WaitFor();
}

void TRegSyncHost::Cancel() {
    FStopped.store(true);
    FLink->Cancel();
    Synchronizer.WakeHosts();
}

void TRegSyncHost::NotifyFinished() {
    // The last step: HostFinished may free this thread.
    if (!Terminated()) Synchronizer.HostFinished();
}

bool TRegSyncHost::WaitTerminated(std::uint32_t Ms) {
    const std::uint64_t slices = (std::uint64_t{Ms} + 99) / 100;
    for (std::uint64_t i = 0; i < slices; ++i) {
        rtl::Sleep(100);
        if (Terminated()) return false;
    }
    return true;
}

void TRegSyncHost::Pause(TSyncWait Kind, std::uint32_t Ms) {
    if (const std::uint32_t ms = Synchronizer.WaitTime(Kind, Ms)) rtl::Sleep(ms);
}

void TRegSyncHost::Execute() {
    Log(sSyncStart, lkProgress);
    try {
        RunPasses();
    } catch (const std::exception& e) {
        // Only a failure outside the library's family gets here; the host
        // still ends its run, or the window would wait for it for ever.
        LogText(nullptr, e.what(), lkError);
    } catch (...) {
        LogText(nullptr, "неизвестная ошибка", lkError);
    }
    if (FLink->IsOpen()) CloseLink();
    WaitForWriter();
    if (FStopped.load()) Log(sSyncCancel, lkCancelled);
    // A cancel terminates the thread right after stopping it and withdraws
    // its end notice: a stopped thread that has not seen the termination
    // yet must not log a normal end after its "Отмена" either.
    if (Terminated() || FStopped.load()) return;
    Log(sSyncFinished, lkRunEnd);
    Synchronizer.Dispatch().Queue(this, [this] { NotifyFinished(); });
}

void TRegSyncHost::RunPasses() {
    while (!Terminated() && !FStopped.load()) {
        bool retry = false, gap = false;
        for (TSyncDeviceItem* d : HostItem.Devices) {
            if (Terminated() || FStopped.load()) break;
            if (d->State.load() >= 2) continue;
            // The pause parts two recorders served one after the other; a
            // pass's last one is followed by none, so a run does not end late.
            if (gap) {
                Pause(TSyncWait::NextDevice, 20);
                if (Terminated() || FStopped.load()) break;
            }
            if (!ServeDevice(*d, retry, gap)) break;
        }
        if (!retry || Terminated() || FStopped.load()) break;
        if (!Wait(TSyncWait::NextPass, 20000)) break;
    }
}

bool TRegSyncHost::ServeDevice(TSyncDeviceItem& Device, bool& Retry, bool& Served) {
    Served = false;
    // Each pass counts afresh: the failures of an earlier one stay in the
    // log, and a pass that fetches everything ends as done.
    Device.Errors.exchange(0);
    if (FLink->IsOpen() && !LinkMatches(Device)) CloseLink();
    if (!FLink->IsOpen()) {
        switch (Connect(Device)) {
            case 0: break;
            case 1: FStopped.store(true); return false;
            case 3: Retry = true; return true;
            default: return false;
        }
    }
    switch (SyncOne(Device)) {
        case 0:
            if (Device.State.load() < 2) Device.State.store(2);
            break;
        case 2:
            Retry = true;
            Pause(TSyncWait::Retry, 100);
            break;
        default: return false;
    }
    Served = true;
    return true;
}

void TRegSyncHost::CloseLink() {
    FLink->Close();
    LogFmt(sSyncDisconnected, lkProgress, HostItem.Host);
}

void TRegSyncHost::SetUpLink(const TSyncDeviceItem& Device) {
    using namespace ModbusMaster;
    if (Device.Interface == 0) {
        if (auto* rtu = dynamic_cast<CModbusRTU*>(FLink.get()))
            rtu->SetParams(Device.Host, Device.BaudRate, static_cast<TMBParity>(Device.Parity),
                           static_cast<TMBStopBits>(Device.Stopbits));
    } else if (Device.Interface == 1) {
        if (auto* eth = dynamic_cast<CModbusEth*>(FLink.get())) eth->SetUrl(Device.Host);
    }
}

int TRegSyncHost::Connect(TSyncDeviceItem& Device) {
    for (int n = 1; n <= MaxConnectAttempts; ++n) {
        const auto attempt = static_cast<unsigned>(n);
        SetStatusResFmt(&Device, sSyncConnecting, HostItem.Host, attempt);
        std::string failure;
        try {
            SetUpLink(Device);
            FLink->Open();
            const std::string text = rtl::Format(rtl::LoadStr(sSyncConnected), HostItem.Host);
            SetStatus(&Device, text);
            LogText(nullptr, text, lkProgress);
            return Terminated() ? 1 : 0;
        } catch (const ModbusMaster::EMBCancelError&) {
            return 2;
        } catch (const std::exception& e) {
            // A failure outside the master's family is one more failed
            // attempt too: the thread must not end on it.
            failure = e.what();
        } catch (...) {
            failure = "неизвестная ошибка";
        }
        Device.Errors.fetch_add(1);
        const std::string text = rtl::Format(rtl::LoadStr(sSyncConnectError), HostItem.Host, attempt, failure);
        SetStatus(&Device, text);
        LogText(nullptr, text, lkError);
        const bool waited = n <= 4 ? Wait(TSyncWait::Connect, 3000) : Wait(TSyncWait::ConnectLong, 20000);
        if (!waited) return 1;
    }
    return 3;
}

bool TRegSyncHost::LinkMatches(const TSyncDeviceItem& Device) const {
    using namespace ModbusMaster;
    if (HostItem.Interface != Device.Interface || HostItem.Host != Device.Host) return false;
    if (Device.Interface == 0) {
        const auto* rtu = dynamic_cast<const CModbusRTU*>(FLink.get());
        return rtu && rtu->Name() == Device.Host && rtu->BaudRate() == Device.BaudRate &&
               static_cast<int>(rtu->Parity()) == Device.Parity && static_cast<int>(rtu->StopBits()) == Device.Stopbits;
    }
    if (Device.Interface == 1) return FLink->Name() == Device.Host;
    return false;
}

int TRegSyncHost::SyncDevice(TSyncDeviceItem& Device) {
    if (Synchronizer.DeviceStep) return Synchronizer.DeviceStep(*this, Device);
    return TDeviceSync(*this, Device).Run();
}

int TRegSyncHost::SyncOne(TSyncDeviceItem& Device) {
    SetStatusRes(&Device, sSyncLoading);
    int number = ErrOther;
    std::string message;
    try {
        const int result = SyncDevice(Device);
        Device.Passes.fetch_add(1);
        if (result == 0) return 0;
        if (result == -1) {
            SetStatusRes(&Device, sSyncCancel);
            LogDev(&Device, sSyncCancel, lkCancelled);
            return 1;
        }
        return 2;
    } catch (const ModbusMaster::EMBCancelError&) {
        Log(sSyncCancel, lkCancelled);
        return 1;
    } catch (const ModbusMaster::EMBError& e) {
        number = ErrLink;
        message = e.Message();
    } catch (const EMervaneException& e) {
        number = ErrConfig;
        message = e.Message();
    } catch (const RegSync::ERegSyncError& e) {
        number = ErrDatabase;
        message = e.Message();
    } catch (const rtl::Exception& e) {
        message = e.Message();
    }
    const std::uint32_t passes = Device.Passes.fetch_add(1) + 1;
    const std::string text = rtl::Format(rtl::LoadStr(sSyncPassError), number, message, passes);
    SetStatus(&Device, text);
    LogText(&Device, text, lkError);
    return 2;
}

void TRegSyncHost::WaitForWriter() {
    while (!Terminated()) {
        const std::uint64_t seen = Synchronizer.Settled();
        bool pending = false;
        for (TSyncDeviceItem* d : HostItem.Devices) {
            if (d->State.load() != 2) continue;
            const int queued = d->Queued.load();
            if (queued >= 1) {
                pending = true;
                SetStatusFmt(d, "загрузка в БД (осталось %d)", queued);
                continue;
            }
            d->State.store(3);
            const int errors = d->Errors.load();
            if (errors <= 0) SetStatusRes(d, sSyncDone);
            else SetStatusFmt(d, "Завершено с ошибками (%d). Проверьте \"Журнал синхронизации\"", errors);
        }
        if (!pending || Terminated() || FStopped.load()) return;
        // The writer wakes the wait as each tape settles; the time only
        // bounds how long a count shown may be stale.
        Synchronizer.WaitSettled(seen, Synchronizer.WaitTime(TSyncWait::WriterQueue, 1000));
    }
}

}  // namespace RegSynchronizer
