#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "opc/server/ServerEvents.h"
#include "opc/server/TimeSync.h"
#include "ServerPlant.h"

using namespace opcserver;
using serverplant::Eventually;

namespace {

LocalTime At(int hour, int minute, int weekday = 1, int day = 15, int month = 6, int ms = 0)
{
    return {minute, hour, day, month, weekday, ms};
}

// Timers whose wakes and clock readings follow a script. A scripted
// Suspend is a pause arriving right then; past the script the wait obeys
// the real signals only.
class ScriptedTimers : public ClockTimers {
public:
    struct Step {
        ClockWake wake;
        LocalTime now{};
    };
    explicit ScriptedTimers(std::deque<Step> steps) : steps_(std::move(steps)) {}

    bool Create(ClockTimer, int& error) override
    {
        error = createError;
        return createError == 0;
    }
    bool SetPeriodic(ClockTimer timer, std::uint32_t periodS) override
    {
        std::lock_guard hold(lock_);
        armed.push_back({timer, periodS});
        return true;
    }
    void Cancel(ClockTimer timer) override
    {
        std::lock_guard hold(lock_);
        cancelled.push_back(timer);
    }
    ClockWake Wait(ClockSignals& signals, std::optional<ClockTimer> timer, std::uint32_t ms) override
    {
        {
            std::lock_guard hold(lock_);
            waits.push_back({timer, ms});
            if (!signals.Stopped() && !steps_.empty()) {
                const Step step = steps_.front();
                steps_.pop_front();
                now_ = step.now;
                if (step.wake == ClockWake::Suspend)
                    signals.Pause();
                return step.wake;
            }
        }
        rtl::TEvent* events[] = {&signals.StopEvent(), &signals.SuspendEvent()};
        int index = -1;
        const auto r = rtl::WaitForEventsAndFds(events, {}, ms, &index);
        if (r == rtl::wrTimeout)
            return ClockWake::Timeout;
        return index == 1 ? ClockWake::Suspend : ClockWake::Stop;
    }
    LocalTime Now() override
    {
        std::lock_guard hold(lock_);
        return now_;
    }
    std::size_t Left()
    {
        std::lock_guard hold(lock_);
        return steps_.size();
    }

    int createError = 0;
    std::vector<std::pair<ClockTimer, std::uint32_t>> armed;
    std::vector<ClockTimer> cancelled;
    std::vector<std::pair<std::optional<ClockTimer>, std::uint32_t>> waits;

private:
    std::mutex lock_;
    std::deque<Step> steps_;
    LocalTime now_{};
};

} // namespace

TEST(CronSchedule, MatchesEveryFieldOfTheLocalTime)
{
    struct Case {
        const char* fields[5];
        LocalTime time;
        bool parsed;
        bool matches;
    };
    const Case cases[] = {
        {{"0", "3", "*", "*", "*"}, At(3, 0), true, true},
        {{"0", "3", "*", "*", "*"}, At(3, 1), true, false},
        {{"0", "3", "*", "*", "*"}, At(15, 0), true, false},
        {{"*", "*", "*", "*", "7"}, At(10, 0, 0), true, true},           // Sunday is 7
        {{"*", "*", "*", "*", "вс"}, At(10, 0, 0), true, true},
        {{"*", "*", "*", "*", "7"}, At(10, 0, 6), true, false},
        {{"*", "*", "*", "*", "1-5"}, At(10, 0, 1), true, true},
        {{"*", "*", "*", "*", "1-5"}, At(10, 0, 5), true, true},
        {{"*", "*", "*", "*", "1-5"}, At(10, 0, 6), true, false},
        {{"*", "*", "*", "*", "1-5"}, At(10, 0, 0), true, false},
        {{"*", "*", "1", "*", "1"}, At(10, 0, 1, 1), true, true},        // both day fields are required
        {{"*", "*", "1", "*", "1"}, At(10, 0, 2, 1), true, false},
        {{"*", "*", "1", "*", "1"}, At(10, 0, 1, 8), true, false},
        {{"*", "*", "*", "июн", "*"}, At(10, 0, 1, 8, 6), true, true},
        {{"*", "*", "*", "июн", "*"}, At(10, 0, 1, 8, 7), true, false},
        {{"30-10", "*", "*", "*", "*"}, At(10, 35), true, false},        // a reversed range covers nothing
        {{"*", "*", "*", "*", "1,2,x"}, At(10, 0, 1), false, true},      // what was read before the fault stands
        {{"*", "*", "*", "*", "1,2,x"}, At(10, 0, 2), false, true},
        {{"*", "*", "*", "*", "1,2,x"}, At(10, 0, 3), false, false},
        {{"*", "*", "x", "*", "*"}, At(10, 0, 3), false, false},         // later fields stay empty
    };
    for (const Case& c : cases) {
        CronSchedule s;
        EXPECT_EQ(s.Parse(c.fields[0], c.fields[1], c.fields[2], c.fields[3], c.fields[4]), c.parsed)
            << c.fields[2] << " " << c.fields[4];
        EXPECT_EQ(s.Matches(c.time), c.matches)
            << c.fields[0] << " " << c.fields[1] << " " << c.fields[2] << " " << c.fields[3] << " " << c.fields[4]
            << " at " << c.time.hour << ":" << c.time.minute << " wd " << c.time.weekday;
    }
}

TEST(CronSchedule, AFailedParseNamesItsFieldAndEmptiesTheRest)
{
    CronSchedule s;
    EXPECT_FALSE(s.Parse("*", "*", "x", "*", "*"));
    ASSERT_TRUE(s.FailedField());
    EXPECT_EQ(*s.FailedField(), Cron::cfDayOfMonth);
    EXPECT_TRUE(s.fields[Cron::cfMonth].empty());
    EXPECT_TRUE(s.fields[Cron::cfDayOfWeek].empty());
    EXPECT_TRUE(s.Parse("*", "*", "*", "*", "*"));
    EXPECT_FALSE(s.FailedField());
}

TEST(ClockTimer, DueTimeIsTheNextWholeMultiple)
{
    constexpr std::int64_t s = 1000000000;
    struct Case {
        std::int64_t now;
        std::uint32_t period;
        std::int64_t due;
    };
    const Case cases[] = {
        {0, 60, 60 * s},
        {59 * s + 999999999, 60, 60 * s},
        {60 * s, 60, 120 * s}, // exactly on a minute: the next one
        {1790000000 * s + 123, 1, 1790000001 * s},
        {1790000000 * s + 123, 60, (1790000000 / 60 + 1) * 60 * s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextWholeMultipleNs(c.now, c.period), c.due) << c.now;
}

TEST(ClockTimer, SystemTimerTicksOnAWholeSecond)
{
    SystemClockTimers timers;
    ClockSignals signals;
    signals.Resume();
    int error = -1;
    ASSERT_TRUE(timers.Create(ClockTimer::Second, error));
    EXPECT_EQ(error, 0);
    ASSERT_TRUE(timers.SetPeriodic(ClockTimer::Second, 1));
    ASSERT_EQ(timers.Wait(signals, ClockTimer::Second, 3000), ClockWake::Tick);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // Woken right after the second began (a loaded machine may lag a little).
    EXPECT_LT(now.tv_nsec, 500000000);
    timers.Cancel(ClockTimer::Second);
    EXPECT_EQ(timers.Wait(signals, ClockTimer::Second, 1200), ClockWake::Timeout);
    signals.Stop();
    EXPECT_EQ(timers.Wait(signals, ClockTimer::Second, 1000), ClockWake::Stop);
}

TEST(WaitForSecondStart, AnswersByWhatEndedTheWait)
{
    using Steps = std::deque<ScriptedTimers::Step>;
    const auto tick = [](int ms) { return ScriptedTimers::Step{ClockWake::Tick, At(1, 1, 1, 1, 1, ms)}; };
    Steps late;
    for (int i = 0; i < 10; ++i)
        late.push_back(tick(10));
    Steps nineLate(late.begin(), late.begin() + 9);
    nineLate.push_back(tick(9));
    struct Case {
        const char* name;
        Steps steps;
        HRESULT answer;
        std::size_t waits;
    };
    const Case cases[] = {
        {"on time", {tick(0)}, 0, 1},
        {"late then on time", {tick(500), tick(9)}, 0, 2},
        {"nine late, then on time", nineLate, 0, 10},
        {"ten late", late, 5, 10},
        {"stop", {{ClockWake::Stop}}, 1, 1},
        {"pause", {tick(30), {ClockWake::Suspend}}, 2, 2},
        {"no tick", {{ClockWake::Timeout}}, 3, 1},
        {"failed wait", {{ClockWake::Failed}}, 4, 1},
    };
    for (const Case& c : cases) {
        ScriptedTimers timers(c.steps);
        ClockSignals signals;
        signals.Resume();
        EXPECT_EQ(WaitForSecondStart(timers, signals), c.answer) << c.name;
        ASSERT_EQ(timers.waits.size(), c.waits) << c.name;
        EXPECT_EQ(timers.waits.front().first, ClockTimer::Second);
        EXPECT_EQ(timers.waits.front().second, 3000u);
    }
}

namespace {

struct ClockThreadFixture : ::testing::Test {
    // Three networks: the middle one's clock setting fails.
    std::atomic<int> calls[3] = {0, 0, 0};
    std::atomic<bool> failMiddle{true};
    std::vector<ClockSetting> networks{
        [this](const std::function<HRESULT()>&) { ++calls[0]; return S_FALSE; },
        [this](const std::function<HRESULT()>& wait) {
            ++calls[1];
            if (failMiddle)
                return E_FAIL;
            return wait() == 0 ? S_OK : E_FAIL;
        },
        [this](const std::function<HRESULT()>&) { ++calls[2]; return S_OK; },
    };
    CronSchedule schedule;
    ClockSignals signals;
    std::thread thread;
    int exitCode = -1;

    void SetUp() override { ASSERT_TRUE(schedule.Parse("0", "3", "*", "*", "*")); }
    void Start(ScriptedTimers& timers)
    {
        thread = std::thread([&] { exitCode = TimeSyncThreadProc(timers, signals, schedule, networks); });
    }
    void TearDown() override
    {
        signals.Stop();
        if (thread.joinable())
            thread.join();
    }
    int Stop()
    {
        signals.Stop();
        thread.join();
        return exitCode;
    }
};

} // namespace

TEST_F(ClockThreadFixture, WaitsForTheFirstResumeThenRunsMatchingMinutes)
{
    ScriptedTimers timers({{ClockWake::Timeout},                  // the first 10 s
                           {ClockWake::Tick, At(2, 59)},
                           {ClockWake::Tick, At(3, 0)},
                           {ClockWake::Tick, At(3, 1)}});
    Start(timers);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(timers.Left(), 4u) << "ran before it was resumed";
    signals.Resume();
    ASSERT_TRUE(Eventually([&] { return timers.Left() == 0; }));
    EXPECT_EQ(Stop(), 0);
    // One pass: the first network answers S_FALSE, the second fails and ends it.
    EXPECT_EQ(calls[0], 1);
    EXPECT_EQ(calls[1], 1);
    EXPECT_EQ(calls[2], 0);
    ASSERT_EQ(timers.waits.front().second, 10000u);
    EXPECT_FALSE(timers.waits.front().first);
    EXPECT_EQ(timers.waits[1].first, ClockTimer::Minute);
    EXPECT_EQ(timers.waits[1].second, 120000u);
    const std::vector<std::pair<ClockTimer, std::uint32_t>> armed{{ClockTimer::Minute, 60}, {ClockTimer::Second, 1}};
    EXPECT_EQ(timers.armed, armed);
    EXPECT_EQ(timers.cancelled, std::vector<ClockTimer>{ClockTimer::Second});
}

TEST_F(ClockThreadFixture, APassGoesThroughEveryNetworkWhoseSecondsCome)
{
    failMiddle = false;
    ScriptedTimers timers({{ClockWake::Timeout},
                           {ClockWake::Tick, At(3, 0)},
                           {ClockWake::Tick, At(3, 0, 1, 15, 6, 2)}, // the second network's second
                           {ClockWake::Timeout},                    // two minutes without a tick: re-armed
                           {ClockWake::Tick, At(3, 0)},
                           {ClockWake::Tick, At(3, 0, 1, 15, 6, 40)}}); // late, then the script's end
    Start(timers);
    signals.Resume();
    ASSERT_TRUE(Eventually([&] { return timers.Left() == 0; }));
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(calls[0], 2);
    EXPECT_EQ(calls[1], 2);
    // The second pass's wait was ended by the stop: the third network was skipped.
    EXPECT_EQ(calls[2], 1);
    EXPECT_EQ(std::count(timers.armed.begin(), timers.armed.end(), std::pair{ClockTimer::Minute, 60u}), 2);
}

TEST_F(ClockThreadFixture, APauseInTheFirstSecondsSuspendsButDoesNotEndIt)
{
    failMiddle = false;
    ScriptedTimers timers({{ClockWake::Suspend},
                           {ClockWake::Tick, At(3, 0)},
                           {ClockWake::Tick, At(3, 0, 1, 15, 6, 1)}});
    Start(timers);
    signals.Resume();
    ASSERT_TRUE(Eventually([&] { return timers.Left() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(timers.Left(), 2u) << "went on while paused";
    signals.Resume();
    ASSERT_TRUE(Eventually([&] { return calls[2] == 1; }));
    EXPECT_EQ(Stop(), 0);
    EXPECT_EQ(calls[0], 1);
}

TEST_F(ClockThreadFixture, AStopDuringAPauseEndsIt)
{
    ScriptedTimers timers({{ClockWake::Timeout}, {ClockWake::Suspend}});
    Start(timers);
    signals.Resume();
    ASSERT_TRUE(Eventually([&] { return timers.Left() == 0; }));
    EXPECT_EQ(Stop(), 0);
}

TEST_F(ClockThreadFixture, WithoutTimersItOnlyObeysItsSignals)
{
    std::vector<std::string> events;
    std::mutex lock;
    const EventSink old = SetEventSink([&](const std::string& t) {
        std::lock_guard hold(lock);
        events.push_back(t);
    });
    ScriptedTimers timers({{ClockWake::Timeout}, {ClockWake::Tick, At(3, 0)}});
    timers.createError = 24;
    Start(timers);
    signals.Resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(Stop(), 1);
    SetEventSink(old);
    EXPECT_EQ(calls[0], 0);
    EXPECT_EQ(events, (std::vector<std::string>{"Create timer failed (24)", "Create timer failed (24)"}));
}
