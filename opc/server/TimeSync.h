#pragma once
// The clock schedule and the clock thread: once a minute the local time is
// matched against a crontab-like schedule, and on a match every network
// sets its devices' clocks, each setting started right after a second begins.

#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "opc/configurator/model/Cronunit.h"
#include "opc/server/Hresult.h"
#include "platform/Sync.h"

namespace opcserver {

struct LocalTime {
    int minute = 0;
    int hour = 0;
    int day = 1;     // of the month
    int month = 1;   // 1..12
    int weekday = 0; // 0 Sunday .. 6 Saturday, as the clock counts
    int millisecond = 0;
};

LocalTime LocalTimeNow();

bool RangeItemContains(const Cron::TCronRangeItem& item, std::int32_t value);

class CronSchedule {
public:
    // Minute, hour, day of month, month, day of week. A field that fails
    // keeps what was read before the fault; the fields after it stay empty.
    bool Parse(const std::string& minute, const std::string& hour, const std::string& dayOfMonth,
               const std::string& month, const std::string& dayOfWeek);
    // Every field must hold the time's value; an empty field matches nothing.
    bool Matches(const LocalTime& time) const;
    // The field Parse stopped at, when it failed.
    std::optional<Cron::TCronField> FailedField() const { return failed_; }

    std::array<std::vector<Cron::TCronRangeItem>, 5> fields;

private:
    std::optional<Cron::TCronField> failed_;
};

// The first whole multiple of periodS seconds after nowNs (ns since the
// epoch); whole minutes since 1970 are whole minutes since 1601 as well.
std::int64_t NextWholeMultipleNs(std::int64_t nowNs, std::uint32_t periodS);

// Stop and pause of the clock thread. A paused thread waits in
// SuspendUntilResumed; a stop reaches it there too.
class ClockSignals {
public:
    // Made paused: the thread waits for the first Resume, as the networks do.
    ClockSignals() : stop_(true, false), suspend_(true, true) {}
    void Pause();
    void Resume();
    void Stop();
    bool Stopped();
    bool SuspendUntilResumed(); // false when a stop came
    rtl::TEvent& StopEvent() { return stop_; }
    rtl::TEvent& SuspendEvent() { return suspend_; }

private:
    rtl::TEvent stop_;
    rtl::TEvent suspend_;
    std::mutex mutex_;
    std::condition_variable resumed_;
    bool paused_ = true;
    bool stopped_ = false;
};

enum class ClockTimer { Minute, Second };
enum class ClockWake { Stop, Suspend, Tick, Timeout, Failed };

// The clock thread's timers and its view of the time; tests script them.
class ClockTimers {
public:
    virtual ~ClockTimers() = default;
    virtual bool Create(ClockTimer timer, int& error) = 0;
    // Ticks every periodS seconds from the next whole multiple of it.
    virtual bool SetPeriodic(ClockTimer timer, std::uint32_t periodS) = 0;
    virtual void Cancel(ClockTimer timer) = 0;
    // Waits on stop, suspend and, when given, the timer (in that order).
    virtual ClockWake Wait(ClockSignals& signals, std::optional<ClockTimer> timer, std::uint32_t ms) = 0;
    virtual LocalTime Now() = 0;
};

// Timers on CLOCK_REALTIME with absolute due times.
class SystemClockTimers : public ClockTimers {
public:
    SystemClockTimers() = default;
    SystemClockTimers(const SystemClockTimers&) = delete;
    SystemClockTimers& operator=(const SystemClockTimers&) = delete;
    ~SystemClockTimers() override;
    bool Create(ClockTimer timer, int& error) override;
    bool SetPeriodic(ClockTimer timer, std::uint32_t periodS) override;
    void Cancel(ClockTimer timer) override;
    ClockWake Wait(ClockSignals& signals, std::optional<ClockTimer> timer, std::uint32_t ms) override;
    LocalTime Now() override { return LocalTimeNow(); }

private:
    int fds_[2] = {-1, -1};
};

// 0: a second has just begun; 1 stop; 2 pause; 3 no tick within 3 s;
// 4 a failed wait; 5 ten ticks came late.
HRESULT WaitForSecondStart(ClockTimers& timers, ClockSignals& signals);

// One network's clock setting, given the wait for a second's start.
using ClockSetting = std::function<HRESULT(const std::function<HRESULT()>& waitForSecond)>;

// The clock thread's body; the exit code 0 or 1.
int TimeSyncThreadProc(ClockTimers& timers, ClockSignals& signals, const CronSchedule& schedule,
                       std::span<const ClockSetting> networks);

} // namespace opcserver
