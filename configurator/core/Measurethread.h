#pragma once
// The live measurement's poller: a thread of its own that sleeps on a
// periodic timer and a wake event, and on each tick reads the recorder's
// live values as the firmware's poll plan says. Its two events run on the
// main thread while the poller waits, so the window reads the values
// without a lock.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "configurator/core/Measureplan.h"
#include "platform/Sync.h"

class TRegConfig;

namespace ModbusMaster {
class CBaseModbus;
}

namespace Configurator {

class TMeasureThread {
public:
    using TErrorEvent = std::function<void(TMeasureThread* Sender, const std::string& Message)>;
    using TDataEvent = std::function<void(TMeasureThread* Sender)>;

    // Running and idle until Start; raises the system's error when the
    // timer cannot be made.
    TMeasureThread(TErrorEvent OnError, TDataEvent OnData);
    TMeasureThread(const TMeasureThread&) = delete;
    TMeasureThread& operator=(const TMeasureThread&) = delete;
    ~TMeasureThread();

    // Not owned; set while the thread is stopped.
    ModbusMaster::CBaseModbus* Transport = nullptr;
    std::uint8_t Unit = 0;
    const TRegConfig* Config = nullptr;
    // Written by a poll; read in the events or while no poll runs.
    TMeasureValues Values;
    std::string ErrorText;

    // Arms the timer, the first tick at once; a new period restarts it.
    bool Start(std::uint32_t PeriodMs);
    // Disarms the timer and drops a tick not yet taken; the poller then
    // closes the connection. True when the measurement was running.
    bool Stop();
    bool IsStopped() const noexcept { return FStop.load() != 0; }
    // Main thread: returns once no poll is under way, serving the steps a
    // poll hands the main thread meanwhile.
    void WaitForPoll();

    void Terminate();
    void TerminateAndWait();
    bool Terminated() const noexcept { return FTerminated.load(); }

    // Polls begun since construction.
    std::uint64_t PollCount() const noexcept { return FPolls.load(); }

private:
    void Execute();
    // The timer's expirations since the last read, taken as one tick.
    bool TakeTick();
    void DisarmTimer();
    void Tick();
    void Poll();
    void RaiseError(const std::string& Message);

    TErrorEvent FOnError;
    TDataEvent FOnData;
    int FTimer = -1;
    rtl::TEvent FWake{false, false};
    rtl::TEvent FIdle{true, true};
    rtl::TEvent FFinished{true, false};
    // Start, Stop and the poller's taking of a tick or a stop.
    std::mutex FControl;
    std::atomic<int> FStop{0};
    std::atomic<bool> FTerminated{false};
    std::atomic<std::uint64_t> FPolls{0};
    std::thread FThread;
};

}  // namespace Configurator
