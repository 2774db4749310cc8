/*
 * Polls a Modbus device from a thread of its own and hands the results to the main thread. Execute
 * sleeps in poll() on the wake event and the timer; a tick leads through Tick and Poll to
 * Transport, then to StoreMeasureValues and the data event, or to the error event. Start and Stop
 * act through the timer and FStop under FControl, while the poller's own thread opens and closes
 * the connection. Terminate ends the loop, and FFinished reports that it has ended.
 */
#include "configurator/core/Measurethread.h"

#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>

#include "ModbusMaster/ModbusMaster.h"
#include "base/Workthreadunit.h"
#include "model/Regconfig.h"
#include "operations/Regconfigop.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"

namespace Configurator {

TMeasureThread::TMeasureThread(TErrorEvent OnError, TDataEvent OnData)
    : FOnError(std::move(OnError)), FOnData(std::move(OnData)) {
    // Non-blocking, so TakeTick returns false at once when no tick is waiting.
    FTimer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (FTimer < 0) rtl::RaiseLastOSError();
    FThread = std::thread([this] { Execute(); });
}

TMeasureThread::~TMeasureThread() {
    // The poller sleeps on FTimer, so it must have ended before the descriptor is closed.
    TerminateAndWait();
    ::close(FTimer);
}

void TMeasureThread::Terminate() {
    FTerminated = true;
    FWake.SetEvent();
}

void TMeasureThread::TerminateAndWait() {
    Terminate();
    if (!FThread.joinable()) return;
    // A bare join could deadlock: the poller may itself be waiting in Synchronize for the main
    // thread.
    WaitServingMainThread(FFinished);
    FThread.join();
}

bool TMeasureThread::Start(std::uint32_t PeriodMs) {
    std::lock_guard lock(FControl);
    itimerspec period{};
    // A zero due time would disarm the timer: the first tick comes after 1 ns.
    period.it_value.tv_nsec = 1;
    // 1500 ms gives 1 s and 500000000 ns. A period of 0 leaves the interval at zero, so the timer
    // fires just once.
    period.it_interval.tv_sec = PeriodMs / 1000;
    period.it_interval.tv_nsec = static_cast<long>(PeriodMs % 1000) * 1000000L;
    if (::timerfd_settime(FTimer, 0, &period, nullptr) != 0) rtl::RaiseLastOSError();
    // Also withdraws a stop the poller has not taken yet; the connection then stays open.
    FStop = 0;
    return true;
}

void TMeasureThread::DisarmTimer() {
    const itimerspec off{};
    ::timerfd_settime(FTimer, 0, &off, nullptr);
    TakeTick();
}

bool TMeasureThread::Stop() {
    std::lock_guard lock(FControl);
    DisarmTimer();
    int expected = 0;
    const bool wasRunning = FStop.compare_exchange_strong(expected, 1);
    FWake.SetEvent();
    return wasRunning;
}

bool TMeasureThread::TakeTick() {
    // The counter covers all expirations since the last read, so three periods missed during a
    // long poll make one tick.
    std::uint64_t expirations = 0;
    return ::read(FTimer, &expirations, sizeof expirations) == static_cast<ssize_t>(sizeof expirations);
}

void TMeasureThread::WaitForPoll() { WaitServingMainThread(FIdle); }

void TMeasureThread::Execute() {
    while (!FTerminated) {
        pollfd fds[2] = {{FWake.Handle(), POLLIN, 0}, {FTimer, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents & POLLIN) FWake.TryAcquire();
        bool polling = false;
        if ((fds[1].revents & POLLIN) && !FTerminated) {
            std::lock_guard lock(FControl);
            // A tick is taken only while running, so a stopped measurement
            // starts no poll that its next start would have to wait for.
            if (TakeTick() && Transport && Config && FStop.load() == 0) {
                polling = true;
                // Reset under FControl together with taking the tick: once Stop has returned,
                // WaitForPoll finds either this poll or none.
                FIdle.ResetEvent();
            }
        }
        if (polling) {
            // Runs without FControl; otherwise a Stop on the main thread would block while the
            // poll waits for that same thread.
            Tick();
            FIdle.SetEvent();
        }
        bool close = false;
        {
            std::lock_guard lock(FControl);
            if (FStop.exchange(0) != 0) {
                DisarmTimer();
                close = true;
            }
        }
        if (close && Transport) {
            try {
                Transport->Close();
            } catch (const std::exception&) {
                // A connection that cannot even be closed is gone anyway.
            }
        }
    }
    FFinished.SetEvent();
}

void TMeasureThread::Tick() {
    try {
        if (!Transport->IsOpen()) Transport->Open();
    } catch (const std::exception& e) {
        RaiseError(e.what());
        return;
    }
    // Opening can take long, so a stop given meanwhile is honoured before a request is sent.
    if (FTerminated || FStop.load() != 0) return;
    ++FPolls;
    try {
        Poll();
    } catch (const std::exception& e) {
        RaiseError(e.what());
        return;
    }
    if (FOnData) Synchronize([this] { FOnData(this); });
}

void TMeasureThread::RaiseError(const std::string& Message) {
    ErrorText = Message;
    if (FOnError) Synchronize([this] { FOnError(this, ErrorText); });
}

void TMeasureThread::Poll() {
    const TMeasurePlan plan = MakeMeasurePlan(Config->Info.FirmwareVersion, MeasureCounts(Config->Info));
    std::vector<TMeasureWords> replies;
    std::vector<double> times;
    for (const TMeasureRead& read : plan.Reads) {
        // A count beyond 16 bits is refused by the message as any count over its limit.
        const auto count = static_cast<std::uint16_t>(std::min<std::uint32_t>(read.Count, 0xFFFF));
        TMeasureWords words(count);
        if (read.Function <= 2) {
            ModbusMaster::TModbusCommandReadDiscreteRegisters message(read.Function, read.Start, count);
            Transport->Transact(Unit, message);
            for (std::uint16_t i = 0; i < count; ++i) words[i] = message.Bit(i);
        } else {
            ModbusMaster::TModbusCommandReadRegisters message(read.Function, read.Start, count);
            Transport->Transact(Unit, message);
            for (std::uint16_t i = 0; i < count; ++i) words[i] = message.Value(i);
        }
        replies.push_back(std::move(words));
        times.push_back(rtl::Now());
    }
    // Reached only when each read has succeeded, so a failed read leaves the stored values
    // untouched. Entry i of replies and times belongs to plan.Reads[i].
    StoreMeasureValues(plan, replies, times, Values);
}

}  // namespace Configurator
