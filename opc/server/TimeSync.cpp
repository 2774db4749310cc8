#include "opc/server/TimeSync.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <thread>

#include "opc/server/ServerEvents.h"
#include "platform/Format.h"

namespace opcserver {

namespace {

constexpr std::uint32_t FirstWaitMs = 10000;
constexpr std::uint32_t MinuteWaitMs = 120000;
constexpr std::uint32_t SecondWaitMs = 3000;
constexpr int SecondTries = 10;
constexpr int SecondStartMs = 10;

int Index(ClockTimer timer)
{
    return timer == ClockTimer::Minute ? 0 : 1;
}

} // namespace

LocalTime LocalTimeNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    ::localtime_r(&now.tv_sec, &parts);
    return {parts.tm_min, parts.tm_hour, parts.tm_mday, parts.tm_mon + 1, parts.tm_wday,
            static_cast<int>(now.tv_nsec / 1000000)};
}

bool RangeItemContains(const Cron::TCronRangeItem& item, std::int32_t value)
{
    return item.any || (item.from <= value && value <= item.to);
}

bool CronSchedule::Parse(const std::string& minute, const std::string& hour, const std::string& dayOfMonth,
                         const std::string& month, const std::string& dayOfWeek)
{
    for (auto& f : fields)
        f.clear();
    failed_.reset();
    const std::string* texts[] = {&minute, &hour, &dayOfMonth, &month, &dayOfWeek};
    for (int i = 0; i < 5; ++i) {
        const auto field = static_cast<Cron::TCronField>(i);
        if (!Cron::ParseCronText(field, *texts[i], fields[i])) {
            failed_ = field;
            return false;
        }
    }
    return true;
}

bool CronSchedule::Matches(const LocalTime& time) const
{
    const std::int32_t values[] = {time.minute, time.hour, time.day, time.month, time.weekday == 0 ? 7 : time.weekday};
    for (int i = 0; i < 5; ++i) {
        bool hit = false;
        for (const auto& item : fields[i])
            if (RangeItemContains(item, values[i])) {
                hit = true;
                break;
            }
        if (!hit)
            return false;
    }
    return true;
}

std::int64_t NextWholeMultipleNs(std::int64_t nowNs, std::uint32_t periodS)
{
    const std::int64_t period = std::int64_t(periodS) * 1000000000;
    return (nowNs + period) / period * period;
}

void ClockSignals::Pause()
{
    std::lock_guard hold(mutex_);
    paused_ = true;
    suspend_.SetEvent();
}

void ClockSignals::Resume()
{
    std::lock_guard hold(mutex_);
    paused_ = false;
    suspend_.ResetEvent();
    resumed_.notify_all();
}

void ClockSignals::Stop()
{
    std::lock_guard hold(mutex_);
    stopped_ = true;
    stop_.SetEvent();
    resumed_.notify_all();
}

bool ClockSignals::Stopped()
{
    std::lock_guard hold(mutex_);
    return stopped_;
}

bool ClockSignals::SuspendUntilResumed()
{
    std::unique_lock hold(mutex_);
    resumed_.wait(hold, [this] { return !paused_ || stopped_; });
    return !stopped_;
}

SystemClockTimers::~SystemClockTimers()
{
    for (int fd : fds_)
        if (fd >= 0)
            ::close(fd);
}

bool SystemClockTimers::Create(ClockTimer timer, int& error)
{
    int& fd = fds_[Index(timer)];
    if (fd < 0)
        fd = ::timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
    error = fd < 0 ? errno : 0;
    return fd >= 0;
}

bool SystemClockTimers::SetPeriodic(ClockTimer timer, std::uint32_t periodS)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const std::int64_t due = NextWholeMultipleNs(std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec, periodS);
    itimerspec due_at{};
    due_at.it_value.tv_sec = due / 1000000000;
    due_at.it_value.tv_nsec = due % 1000000000;
    due_at.it_interval.tv_sec = periodS;
    return ::timerfd_settime(fds_[Index(timer)], TFD_TIMER_ABSTIME, &due_at, nullptr) == 0;
}

void SystemClockTimers::Cancel(ClockTimer timer)
{
    itimerspec off{};
    ::timerfd_settime(fds_[Index(timer)], 0, &off, nullptr);
    std::uint64_t ticks;
    while (::read(fds_[Index(timer)], &ticks, sizeof ticks) == sizeof ticks) {
    }
}

ClockWake SystemClockTimers::Wait(ClockSignals& signals, std::optional<ClockTimer> timer, std::uint32_t ms)
{
    rtl::TEvent* events[] = {&signals.StopEvent(), &signals.SuspendEvent()};
    pollfd fd{timer ? fds_[Index(*timer)] : -1, POLLIN, 0};
    int index = -1;
    const auto result = rtl::WaitForEventsAndFds(events, std::span(&fd, timer ? 1 : 0), ms, &index);
    if (result == rtl::wrTimeout)
        return ClockWake::Timeout;
    if (result != rtl::wrSignaled)
        return ClockWake::Failed;
    if (index == 0)
        return ClockWake::Stop;
    if (index == 1)
        return ClockWake::Suspend;
    // The timer resets as it is read: a tick that came during a pass stays until then.
    std::uint64_t ticks = 0;
    if (::read(fd.fd, &ticks, sizeof ticks) != sizeof ticks)
        return ClockWake::Failed;
    return ClockWake::Tick;
}

HRESULT WaitForSecondStart(ClockTimers& timers, ClockSignals& signals)
{
    for (int late = 0; late < SecondTries; ++late) {
        switch (timers.Wait(signals, ClockTimer::Second, SecondWaitMs)) {
        case ClockWake::Tick:
            if (timers.Now().millisecond < SecondStartMs)
                return 0;
            break;
        case ClockWake::Stop: return 1;
        case ClockWake::Suspend: return 2;
        case ClockWake::Timeout: return 3;
        case ClockWake::Failed: return 4;
        }
    }
    return 5;
}

namespace {

void RunPass(ClockTimers& timers, ClockSignals& signals, std::span<const ClockSetting> networks)
{
    if (timers.SetPeriodic(ClockTimer::Second, 1)) {
        const auto wait = [&] { return WaitForSecondStart(timers, signals); };
        for (const auto& setTime : networks)
            if (Failed(setTime(wait)))
                break;
    }
    timers.Cancel(ClockTimer::Second);
}

// Without its timers the thread has nothing to do but obey its signals.
int Idle(ClockTimers& timers, ClockSignals& signals)
{
    for (;;) {
        switch (timers.Wait(signals, std::nullopt, rtl::INFINITE)) {
        case ClockWake::Stop:
        case ClockWake::Failed: return 1;
        case ClockWake::Suspend:
            if (!signals.SuspendUntilResumed())
                return 1;
            break;
        default: std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
}

} // namespace

int TimeSyncThreadProc(ClockTimers& timers, ClockSignals& signals, const CronSchedule& schedule,
                       std::span<const ClockSetting> networks)
{
    if (!signals.SuspendUntilResumed())
        return 0;
    bool made = true;
    for (ClockTimer t : {ClockTimer::Minute, ClockTimer::Second}) {
        int error = 0;
        if (!timers.Create(t, error)) {
            LogEvent(rtl::Format("Create timer failed (%d)", error));
            made = false;
        }
    }
    if (!made)
        return Idle(timers, signals);
    // The networks get their first seconds to themselves; a pause meanwhile
    // suspends the thread as any later one does.
    for (bool waiting = true; waiting;) {
        switch (timers.Wait(signals, std::nullopt, FirstWaitMs)) {
        case ClockWake::Timeout: waiting = false; break;
        case ClockWake::Suspend:
            if (!signals.SuspendUntilResumed())
                return 0;
            waiting = false;
            break;
        default: return 0;
        }
    }
    if (!timers.SetPeriodic(ClockTimer::Minute, 60)) {
        LogEvent("set timer failed ");
        return 1;
    }
    for (;;) {
        switch (timers.Wait(signals, ClockTimer::Minute, MinuteWaitMs)) {
        case ClockWake::Stop:
        case ClockWake::Failed: return 0;
        case ClockWake::Suspend:
            if (!signals.SuspendUntilResumed())
                return 0;
            break;
        case ClockWake::Tick:
            if (schedule.Matches(timers.Now()))
                RunPass(timers, signals, networks);
            break;
        case ClockWake::Timeout:
            if (!timers.SetPeriodic(ClockTimer::Minute, 60)) {
                LogEvent("set timer failed ");
                return 1;
            }
            break;
        }
    }
}

} // namespace opcserver
