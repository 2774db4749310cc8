#pragma once
// The signals a network's threads obey and the poll thread's loop. A thread
// pauses itself: it waits until Resume, nothing suspends it from outside,
// and a stop always reaches it, paused or waiting.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

#include "platform/Sync.h"

namespace opcserver {

enum class NetSignal { None, Stop, Pause, Extra };

class NetworkSignals {
public:
    NetworkSignals() : stopEvent_(true, false), pauseEvent_(true, false) {}

    // Control side.
    void Pause() { pauseEvent_.SetEvent(); }
    void Resume();
    void Stop();
    bool IsStopOrPauseSignalled();
    // The transport's exchanges watch it, so a stop ends a wait on a silent device.
    rtl::TEvent& StopEvent() { return stopEvent_; }

    // Thread side. Wait watches stop and pause, and extra when given.
    NetSignal Test();
    NetSignal Wait(std::uint32_t ms, rtl::TEvent* extra = nullptr);
    // Blocks while paused and not resumed; false when a stop came.
    bool SuspendUntilResumed();

private:
    rtl::TEvent stopEvent_;
    rtl::TEvent pauseEvent_;
    std::mutex mutex_;
    std::condition_variable resumed_;
    bool running_ = false; // set by Resume, cleared by a thread that suspends
    bool stopped_ = false;
};

// The poll thread: one pass every period ms, start to start, while clients()
// is above zero; a device at a time, giving up at a stop or pause. Starts
// suspended, as the network's threads do, until the first Resume.
void RunPollThread(NetworkSignals& signals, std::uint32_t periodMs, const std::function<std::int32_t()>& clients,
                   std::span<const std::function<void()>> devices);

// Runs the devices' work in order, giving up at a stop or pause and
// yielding the processor between devices.
void RunDevicePass(NetworkSignals& signals, std::span<const std::function<void()>> devices);

// The archive thread: the first pass firstMs + 1000 ms after the start,
// then every periodMs() after the previous pass ended.
void RunArchiveThread(NetworkSignals& signals, std::uint32_t firstMs, const std::function<std::uint32_t()>& periodMs,
                      std::span<const std::function<void()>> devices);

// The history thread: a pass firstMs after the start, then every periodMs
// or at once when wake is set, each only while clients() is above zero.
void RunHistoryThread(NetworkSignals& signals, rtl::TEvent& wake, std::uint32_t firstMs, std::uint32_t periodMs,
                      const std::function<std::int32_t()>& clients, std::span<const std::function<void()>> devices);

} // namespace opcserver
