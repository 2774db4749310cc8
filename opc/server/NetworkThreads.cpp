#include "opc/server/NetworkThreads.h"

#include <array>
#include <thread>

namespace opcserver {

void NetworkSignals::Resume()
{
    pauseEvent_.ResetEvent();
    std::lock_guard lock(mutex_);
    running_ = true;
    resumed_.notify_all();
}

void NetworkSignals::Stop()
{
    stopEvent_.SetEvent();
    pauseEvent_.ResetEvent();
    std::lock_guard lock(mutex_);
    stopped_ = true;
    resumed_.notify_all();
}

bool NetworkSignals::IsStopOrPauseSignalled()
{
    return Test() != NetSignal::None;
}

NetSignal NetworkSignals::Test()
{
    return Wait(0);
}

NetSignal NetworkSignals::Wait(std::uint32_t ms, rtl::TEvent* extra)
{
    std::array<rtl::TEvent*, 3> events{&stopEvent_, &pauseEvent_, extra};
    int index = -1;
    auto r = rtl::WaitForEventsAndFds(std::span(events.data(), extra ? 3 : 2), {}, ms, &index);
    if (r == rtl::wrTimeout)
        return NetSignal::None;
    if (r != rtl::wrSignaled)
        return NetSignal::Stop; // a failed wait must not spin the thread
    return index == 0 ? NetSignal::Stop : index == 1 ? NetSignal::Pause : NetSignal::Extra;
}

bool NetworkSignals::SuspendUntilResumed()
{
    std::unique_lock lock(mutex_);
    // A pause that reaches the thread takes back the last Resume.
    if (pauseEvent_.TryAcquire())
        running_ = false;
    resumed_.wait(lock, [&] { return running_ || stopped_; });
    return !stopped_;
}

namespace {

enum class Step { End, Again, Go };

// What a thread does on a signal: ends at a stop, suspends at a pause and
// starts its loop again once resumed, goes on otherwise.
Step Obey(NetworkSignals& signals, NetSignal s)
{
    if (s == NetSignal::Stop)
        return Step::End;
    if (s != NetSignal::Pause)
        return Step::Go;
    return signals.SuspendUntilResumed() ? Step::Again : Step::End;
}

} // namespace

void RunDevicePass(NetworkSignals& signals, std::span<const std::function<void()>> devices)
{
    for (const auto& work : devices) {
        work();
        if (signals.Test() != NetSignal::None)
            return;
        std::this_thread::yield();
    }
}

void RunArchiveThread(NetworkSignals& signals, std::uint32_t firstMs, const std::function<std::uint32_t()>& periodMs,
                      std::span<const std::function<void()>> devices)
{
    if (!signals.SuspendUntilResumed())
        return;
    // A pause seen in the first wait is taken at the next one.
    if (signals.Wait(firstMs) == NetSignal::Stop)
        return;
    std::uint32_t wait = 1000;
    for (;;) {
        NetSignal s = signals.Wait(wait);
        // After a pause the full period again.
        if (const Step step = Obey(signals, s); step != Step::Go) {
            if (step == Step::End)
                return;
            continue;
        }
        RunDevicePass(signals, devices);
        wait = periodMs();
    }
}

void RunHistoryThread(NetworkSignals& signals, rtl::TEvent& wake, std::uint32_t firstMs, std::uint32_t periodMs,
                      const std::function<std::int32_t()>& clients, std::span<const std::function<void()>> devices)
{
    if (!signals.SuspendUntilResumed())
        return;
    if (signals.Wait(firstMs) == NetSignal::Stop)
        return;
    if (signals.Test() == NetSignal::None && clients() > 0)
        RunDevicePass(signals, devices);
    for (;;) {
        NetSignal s = signals.Wait(periodMs, &wake);
        if (const Step step = Obey(signals, s); step != Step::Go) {
            if (step == Step::End)
                return;
            continue;
        }
        if (clients() > 0)
            RunDevicePass(signals, devices);
    }
}

void RunPollThread(NetworkSignals& signals, std::uint32_t periodMs, const std::function<std::int32_t()>& clients,
                   std::span<const std::function<void()>> devices)
{
    if (!signals.SuspendUntilResumed())
        return;
    if (signals.Wait(100) == NetSignal::Stop)
        return;
    for (;;) {
        NetSignal s = signals.Test();
        if (const Step step = Obey(signals, s); step != Step::Go) {
            if (step == Step::End)
                return;
            continue;
        }
        const std::uint32_t t0 = rtl::GetTickCount();
        if (clients() > 0) {
            for (const auto& poll : devices) {
                poll();
                if (signals.Test() != NetSignal::None)
                    break;
            }
        }
        const std::uint32_t spent = rtl::TicksBetween(t0, rtl::GetTickCount());
        if (spent >= periodMs) {
            std::this_thread::yield();
            continue;
        }
        // Stop or pause are seen at the top of the loop.
        signals.Wait(periodMs - spent);
    }
}

} // namespace opcserver
