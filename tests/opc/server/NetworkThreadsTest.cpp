/*
 * Runs the poll, archive and history loops on real threads, with counters in place of devices. The
 * fixtures share a NetworkSignals object, a client count and those counters with the loop under
 * test. A loop stays suspended until Resume, holds at Pause and ends at Stop, so a test changes a
 * signal or the client count and then watches whether the counters move. Progress is awaited with
 * a generous limit, while standstill is checked by sleeping for a fixed time. TearDown stops and
 * joins whatever thread is left.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "opc/server/NetworkThreads.h"

using namespace opcserver;

namespace {

// Waits (bounded) until pred holds.
template <typename P>
bool Eventually(P pred)
{
    // 500 rounds of 10 ms make about five seconds. The call after the loop takes one last look
    // after the final sleep.
    for (int i = 0; i < 500; ++i) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

struct PollThreadFixture : ::testing::Test {
    NetworkSignals signals;
    std::atomic<std::int32_t> clients{0};
    std::atomic<int> polls{0};
    // Both devices raise the same counter, so a full pass adds 2.
    std::function<void()> devices[2] = {[this] { ++polls; }, [this] { ++polls; }};
    std::thread thread;

    void Start()
    {
        thread = std::thread([this] { RunPollThread(signals, 20, [this] { return clients.load(); }, devices); });
    }
    // Stop comes first because the loop ends on nothing else and join would wait forever. A test
    // that has already joined leaves the thread unjoinable, hence the check; destroying a joinable
    // thread would end the process.
    void TearDown() override
    {
        signals.Stop();
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

TEST_F(PollThreadFixture, StartsSuspendedAndPollsOnlyWithClients) {
    // A client is present from the start, so only the missing Resume can explain the zero below.
    // The count then drops to 0 before Resume, which leaves the missing client as the only reason.
    clients = 1;
    Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(polls.load(), 0); // not resumed yet
    clients = 0;
    signals.Resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(polls.load(), 0);
    clients = 1;
    EXPECT_TRUE(Eventually([&] { return polls.load() >= 4; }));
    EXPECT_EQ(polls.load() % 2, 0) << "a pass polls every device";
}

TEST_F(PollThreadFixture, PauseHoldsAndResumeContinues) {
    clients = 1;
    Start();
    signals.Resume();
    ASSERT_TRUE(Eventually([&] { return polls.load() >= 2; }));
    signals.Pause();
    EXPECT_TRUE(signals.IsStopOrPauseSignalled());
    std::this_thread::sleep_for(std::chrono::milliseconds(60)); // let the pass in flight end
    // Taken after the pass in flight had time to end; otherwise its remaining device would look
    // like polling during the pause.
    const int held = polls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(polls.load(), held);
    signals.Resume();
    EXPECT_FALSE(signals.IsStopOrPauseSignalled());
    EXPECT_TRUE(Eventually([&] { return polls.load() > held; }));
}

TEST_F(PollThreadFixture, StopDuringPauseOrBeforeStartJoins) {
    Start();
    signals.Stop(); // never resumed
    thread.join();

    // A second set of signals, since those of the fixture are already stopped.
    NetworkSignals paused;
    std::atomic<int> count{0};
    std::function<void()> one[] = {[&] { ++count; }};
    std::thread t([&] { RunPollThread(paused, 20, [] { return 1; }, one); });
    paused.Resume();
    ASSERT_TRUE(Eventually([&] { return count.load() >= 1; }));
    paused.Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    // The thread is waiting out the pause here, so Stop has to wake it or the join below would
    // hang.
    paused.Stop();
    t.join();
    EXPECT_TRUE(paused.IsStopOrPauseSignalled());
}

TEST(NetworkSignals, WaitReportsWhichSignal) {
    NetworkSignals s;
    rtl::TEvent extra(false, false);
    // Fresh signals report None although Resume was never called: the initial suspension is not
    // reported as a pause.
    EXPECT_EQ(s.Wait(0), NetSignal::None);
    extra.SetEvent();
    EXPECT_EQ(s.Wait(1000, &extra), NetSignal::Extra);
    s.Pause();
    EXPECT_EQ(s.Test(), NetSignal::Pause);
    s.Stop();
    EXPECT_EQ(s.Test(), NetSignal::Stop); // a stop clears the pause
}

namespace {

struct CyclicThreadFixture : ::testing::Test {
    NetworkSignals signals;
    rtl::TEvent wake{false, false};
    std::atomic<std::int32_t> clients{0};
    std::atomic<int> passes{0};
    std::atomic<int> secondDevice{0};
    // Separate counters, unlike in the poll fixture, so that a pass broken off between the two
    // devices can be seen.
    std::function<void()> devices[2] = {[this] { ++passes; }, [this] { ++secondDevice; }};
    std::thread thread;

    void TearDown() override
    {
        signals.Stop();
        if (thread.joinable())
            thread.join();
    }
};

} // namespace

TEST_F(CyclicThreadFixture, ArchivePassesFollowTheFirstWaitThenThePeriod) {
    std::atomic<int> periodAsks{0};
    thread = std::thread([this, &periodAsks] {
        // The first wait is 50 ms. The callback counts its calls and returns a period of 40 ms.
        RunArchiveThread(signals, 50, [&] { return ++periodAsks, 40u; }, devices);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(passes.load(), 0) << "not resumed";
    signals.Resume();
    // The first pass comes after the first wait and one second more.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // The first pass is due about 1050 ms after Resume, 50 ms plus the extra second, so at 700 ms
    // there must be none.
    EXPECT_EQ(passes.load(), 0);
    ASSERT_TRUE(Eventually([&] { return passes.load() >= 4; }));

    signals.Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int held = passes.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(passes.load(), held);
    // Equal counts also mean that the period is not asked for before the first pass: four passes,
    // four questions.
    EXPECT_EQ(periodAsks.load(), held) << "the period is read anew after each pass";
    // A pass that met the pause after the first device ended there.
    EXPECT_GE(secondDevice.load(), held - 1);
    signals.Resume();
    EXPECT_TRUE(Eventually([&] { return passes.load() > held; }));
}

TEST_F(CyclicThreadFixture, HistoryPassesOnlyWithClientsAndAtOnceOnWake) {
    thread = std::thread([this] {
        RunHistoryThread(signals, wake, 20, 60000, [this] { return clients.load(); }, devices);
    });
    signals.Resume();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(passes.load(), 0) << "no client";
    // This wake-up is used up without a client and must not be made good later.
    wake.SetEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(passes.load(), 0) << "woken without a client";
    clients = 1;
    // Far short of the 60-s period: only the wake-up starts a pass.
    wake.SetEvent();
    // Waiting for the second device too makes sure the pass has gone through both before the next
    // wake-up is sent.
    ASSERT_TRUE(Eventually([&] { return passes.load() == 1 && secondDevice.load() == 1; }));
    wake.SetEvent();
    ASSERT_TRUE(Eventually([&] { return passes.load() == 2; }));

    // A pass stops at the pause; stop during the pause ends the thread.
    signals.Pause();
    wake.SetEvent();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(passes.load(), 2);
    signals.Stop();
    thread.join();
}

// With a client there from the beginning, the first pass follows the 20 ms wait without any
// wake-up. The count then stays at 1 because the next pass is 60 seconds away.
TEST_F(CyclicThreadFixture, HistoryFirstPassWithAClientAlready) {
    clients = 1;
    thread = std::thread([this] {
        RunHistoryThread(signals, wake, 20, 60000, [this] { return clients.load(); }, devices);
    });
    signals.Resume();
    EXPECT_TRUE(Eventually([&] { return passes.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(passes.load(), 1);
}
