#include "platform/Sync.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace rtl;

bool Readable(int fd) {
    pollfd p {fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

TEST(Event, ManualResetStaysSignalledUntilReset) {
    TEvent e(true, false);
    EXPECT_EQ(e.WaitFor(0), wrTimeout);
    EXPECT_FALSE(Readable(e.Handle()));
    e.SetEvent();
    e.SetEvent();
    EXPECT_EQ(e.WaitFor(0), wrSignaled);
    EXPECT_EQ(e.WaitFor(10), wrSignaled);
    EXPECT_TRUE(Readable(e.Handle()));
    e.ResetEvent();
    EXPECT_EQ(e.WaitFor(0), wrTimeout);
    e.ResetEvent();  // resetting a clear event changes nothing
    EXPECT_EQ(e.WaitFor(0), wrTimeout);

    TEvent initially(true, true);
    EXPECT_EQ(initially.WaitFor(0), wrSignaled);
    EXPECT_TRUE(initially.ManualReset());
}

TEST(Event, AutoResetReleasesOneWaitPerSignal) {
    TEvent e(false, true);
    EXPECT_FALSE(e.ManualReset());
    EXPECT_EQ(e.WaitFor(0), wrSignaled);
    EXPECT_EQ(e.WaitFor(0), wrTimeout);
    e.SetEvent();
    e.SetEvent();  // setting a signalled event does not count twice
    EXPECT_EQ(e.WaitFor(INFINITE), wrSignaled);
    EXPECT_EQ(e.WaitFor(5), wrTimeout);
}

TEST(Event, SetFromAnotherThreadWakesAnInfiniteWait) {
    TEvent e(false, false);
    std::thread setter([&] {
        Sleep(20);
        e.SetEvent();
    });
    EXPECT_EQ(e.WaitFor(INFINITE), wrSignaled);
    setter.join();
}

TEST(Event, OneSignalOfAnAutoResetEventWakesExactlyOneOfTwoWaiters) {
    TEvent e(false, false);
    std::atomic<int> signalled{0}, timedOut{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 2; ++i) {
        waiters.emplace_back([&] {
            if (e.WaitFor(300) == wrSignaled) ++signalled;
            else ++timedOut;
        });
    }
    e.SetEvent();
    for (auto& t : waiters) t.join();
    EXPECT_EQ(signalled.load(), 1);
    EXPECT_EQ(timedOut.load(), 1);
}

class EventsAndFds : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::pipe(pipe_), 0); }
    void TearDown() override {
        ::close(pipe_[0]);
        ::close(pipe_[1]);
    }
    int pipe_[2];
};

TEST_F(EventsAndFds, ReportsWhichEventOrThatADescriptorIsReady) {
    TEvent cancel(true, false);
    TEvent work(false, false);
    TEvent* events[] = {&cancel, &work};
    pollfd fds[] = {{pipe_[0], POLLIN, 0}};
    int index = 99;

    EXPECT_EQ(WaitForEventsAndFds(events, fds, 10, &index), wrTimeout);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(fds[0].revents, 0);

    ASSERT_EQ(::write(pipe_[1], "x", 1), 1);
    EXPECT_EQ(WaitForEventsAndFds(events, fds, INFINITE, &index), wrSignaled);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(fds[0].revents & POLLIN);

    // With data still waiting, a signalled event is reported as well.
    work.SetEvent();
    EXPECT_EQ(WaitForEventsAndFds(events, fds, 0, &index), wrSignaled);
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(fds[0].revents & POLLIN);
    EXPECT_EQ(work.WaitFor(0), wrTimeout);  // the wait took the auto-reset signal

    cancel.SetEvent();
    work.SetEvent();
    EXPECT_EQ(WaitForEventsAndFds(events, fds, 0, &index), wrSignaled);
    EXPECT_EQ(index, 0);                      // the first signalled one
    EXPECT_EQ(work.WaitFor(0), wrSignaled);   // untouched by that wait
    EXPECT_EQ(cancel.WaitFor(0), wrSignaled);  // manual reset stays set
}

TEST_F(EventsAndFds, ADescriptorClosedAtTheOtherEndCountsAsReady) {
    TEvent e(true, false);
    TEvent* events[] = {&e};
    pollfd fds[] = {{pipe_[0], POLLIN, 0}};
    ::close(pipe_[1]);
    pipe_[1] = -1;
    int index = 99;
    EXPECT_EQ(WaitForEventsAndFds(events, fds, INFINITE, &index), wrSignaled);
    EXPECT_EQ(index, -1);
    EXPECT_TRUE(fds[0].revents & POLLHUP);
}

TEST_F(EventsAndFds, EventSetFromAnotherThreadEndsAWaitOnIdleDescriptors) {
    TEvent cancel(true, false);
    TEvent* events[] = {&cancel};
    pollfd fds[] = {{pipe_[0], POLLIN, 0}};
    std::thread canceller([&] {
        Sleep(20);
        cancel.SetEvent();
    });
    int index = 99;
    EXPECT_EQ(WaitForEventsAndFds(events, fds, INFINITE, &index), wrSignaled);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(fds[0].revents, 0);
    canceller.join();
}

TEST(Ticks, DifferencesSurviveTheWrap) {
    struct Case {
        std::uint32_t start, end, ticks;
    } cases[] = {
        {10, 20, 10},
        {5, 5, 0},
        {0xFFFFFFF0u, 0x10u, 0x20u},
        {0xFFFFFFFFu, 0u, 1u},
        {0u, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    for (const auto& c : cases) EXPECT_EQ(TicksBetween(c.start, c.end), c.ticks) << c.start << " " << c.end;
    static_assert(TicksBetween(0xFFFFFFFEu, 1u) == 3u);
}

TEST(Ticks, ClocksNeverGoBack) {
    std::uint64_t last = MonotonicMs();
    std::uint32_t tick = GetTickCount();
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t now = MonotonicMs();
        ASSERT_GE(now, last);
        last = now;
        // The tick is the same clock cut to 32 bits, so it moves forward too
        // (by well under one wrap in this loop).
        const std::uint32_t t = GetTickCount();
        ASSERT_LT(TicksBetween(tick, t), 0x80000000u);
        tick = t;
    }
}

TEST(Random, FillsWholeBuffers) {
    unsigned char a[256] = {}, b[256] = {};
    RandomBytes(a, sizeof a);
    RandomBytes(b, sizeof b);
    // 2^-2048 for equal buffers; a fill that skipped a part would leave
    // zeroes there that two draws share.
    EXPECT_NE(std::memcmp(a, b, sizeof a), 0);
    int sharedZeroRun = 0;
    for (std::size_t i = 0; i < sizeof a; ++i)
        sharedZeroRun = (a[i] == 0 && b[i] == 0) ? sharedZeroRun + 1 : 0;
    EXPECT_LT(sharedZeroRun, 4);
    RandomBytes(a, 0);
}

}  // namespace
