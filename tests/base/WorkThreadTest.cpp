#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/Workthreadunit.h"
#include "platform/Sync.h"

namespace {

// The test's own thread plays the main thread; it serves the worker's steps
// itself, and counts the message-loop turns WaitIdle asks for.
class HeadlessMainThread : public TMainThreadDispatch {
public:
    HeadlessMainThread() { SetMainThreadDispatch(this); }
    ~HeadlessMainThread() override { SetMainThreadDispatch(nullptr); }

    void ProcessMessages() override {
        ++Turns;
        if (OnTurn) OnTurn(Turns);
        CheckSynchronize();
    }
    bool Terminated() const override { return Quitting; }

    // Serves steps until the condition holds.
    void ServeUntil(const std::function<bool()>& Done) {
        while (!Done()) {
            PendingEvent().WaitFor(rtl::INFINITE);
            CheckSynchronize();
        }
    }

    int Turns = 0;
    std::function<void(int)> OnTurn;
    bool Quitting = false;
};

class JobThread : public TWorkThread {
public:
    explicit JobThread(std::function<void(JobThread&)> Job) : FJob(std::move(Job)) {}
    ~JobThread() override { TerminateAndWait(); }

    using TWorkThread::IsCancelled;
    using TWorkThread::SetMessage;
    using TWorkThread::SetMessageFmt;

    std::atomic<int> Cycles{0};

protected:
    void DoWork() override {
        ++Cycles;
        FJob(*this);
    }

private:
    std::function<void(JobThread&)> FJob;
};

// Records what reaches the main thread.
struct Recorder {
    std::vector<std::string> Lines;
    std::vector<bool> Done;
    bool OffMainThread = false;

    void Attach(TWorkThread& thread, std::thread::id main) {
        thread.OnMessage = [this, main](TWorkThread*, const std::string& text) {
            if (std::this_thread::get_id() != main) OffMainThread = true;
            Lines.push_back(text);
        };
        thread.OnDone = [this, main](TWorkThread*, bool cancelled) {
            if (std::this_thread::get_id() != main) OffMainThread = true;
            Done.push_back(cancelled);
        };
    }
};

class WorkThreadTest : public ::testing::Test {
protected:
    HeadlessMainThread Main;
    Recorder Seen;
    rtl::TEvent Gate{true, false};
    rtl::TEvent Started{true, false};

    std::function<void(JobThread&)> Blocking() {
        return [this](JobThread&) {
            Started.SetEvent();
            Gate.WaitFor(rtl::INFINITE);
        };
    }
    void Attach(TWorkThread& thread) { Seen.Attach(thread, std::this_thread::get_id()); }
    void ServeCycles(std::size_t n) {
        Main.ServeUntil([&] { return Seen.Done.size() >= n; });
    }
};

TEST_F(WorkThreadTest, LibraryExceptionBecomesErrorLineAndThreadStaysUsable) {
    bool fail = true;
    JobThread thread([&](JobThread& self) {
        if (fail) throw rtl::EReadError("x");
        self.SetMessageFmt("%d из %d", 3, 4);
    });
    Attach(thread);

    ASSERT_TRUE(thread.Run());
    ServeCycles(1);
    EXPECT_EQ(Seen.Lines, std::vector<std::string>{"ERROR. x"});
    EXPECT_EQ(Seen.Done, std::vector<bool>{false});
    EXPECT_EQ(thread.LastError(), "x");
    EXPECT_EQ(thread.WaitIdle(rtl::INFINITE), rtl::wrSignaled);

    fail = false;  // the worker is idle: nothing reads it now
    ASSERT_TRUE(thread.Run());
    ServeCycles(2);
    EXPECT_EQ(Seen.Lines, (std::vector<std::string>{"ERROR. x", "3 из 4"}));
    EXPECT_EQ(Seen.Done, (std::vector<bool>{false, false}));
    EXPECT_EQ(thread.LastError(), "");
    EXPECT_FALSE(Seen.OffMainThread);
}

TEST_F(WorkThreadTest, CancelDuringCycleIsReportedOnceAndNotAfterTheEnd) {
    std::atomic<bool> sawCancel{false};
    JobThread thread([&](JobThread& self) {
        Started.SetEvent();
        Gate.WaitFor(rtl::INFINITE);
        sawCancel = self.IsCancelled();
    });
    Attach(thread);

    ASSERT_TRUE(thread.Run());
    Started.WaitFor(rtl::INFINITE);
    EXPECT_TRUE(thread.Cancel());
    EXPECT_FALSE(thread.Cancel());
    Gate.SetEvent();
    ServeCycles(1);
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(Seen.Done, std::vector<bool>{true});

    // An uncancelled cycle: the done step takes the flag, so a late Cancel
    // does nothing until the next Run.
    ASSERT_TRUE(thread.Run());
    ServeCycles(2);
    EXPECT_EQ(Seen.Done, (std::vector<bool>{true, false}));
    EXPECT_FALSE(thread.Cancel());
    ASSERT_TRUE(thread.Run());
    EXPECT_TRUE(thread.Cancel());
    ServeCycles(3);
    EXPECT_EQ(Seen.Done, (std::vector<bool>{true, false, true}));
}

TEST_F(WorkThreadTest, WithoutOnDoneTheCancelFlagKeepsItsValue) {
    JobThread thread([](JobThread&) {});
    ASSERT_TRUE(thread.Run());
    Main.ServeUntil([&] { return thread.WaitIdle(0) == rtl::wrSignaled; });
    // Run is accepted again only after the done step; serve it.
    Main.ServeUntil([&] { return thread.Run(); });
    Main.ServeUntil([&] { return thread.WaitIdle(0) == rtl::wrSignaled; });
    EXPECT_TRUE(thread.Cancel());
    EXPECT_EQ(thread.Cycles, 2);
}

TEST_F(WorkThreadTest, RunWhileRunningIsRefusedButARetryFromOnDoneIsNot) {
    JobThread thread(Blocking());
    Attach(thread);
    bool retried = false;
    auto record = thread.OnDone;
    thread.OnDone = [&](TWorkThread* sender, bool cancelled) {
        record(sender, cancelled);
        if (!retried) {
            retried = true;
            EXPECT_TRUE(sender->Run());
        }
    };

    ASSERT_TRUE(thread.Run());
    Started.WaitFor(rtl::INFINITE);
    EXPECT_FALSE(thread.Run());
    Gate.SetEvent();
    ServeCycles(2);
    EXPECT_EQ(thread.Cycles, 2);
}

TEST_F(WorkThreadTest, HandlerExceptionsNeverReachTheWorker) {
    JobThread thread([](JobThread& self) { self.SetMessage("a"); self.SetMessage("b"); });
    int messages = 0, dones = 0;
    thread.OnMessage = [&](TWorkThread*, const std::string&) {
        ++messages;
        throw rtl::Exception("handler");
    };
    thread.OnDone = [&](TWorkThread*, bool) {
        ++dones;
        throw std::runtime_error("done handler");
    };
    ASSERT_TRUE(thread.Run());
    Main.ServeUntil([&] { return dones == 1; });
    EXPECT_EQ(messages, 2);  // the first throw did not end the work
    EXPECT_EQ(thread.LastError(), "");
    ASSERT_TRUE(thread.Run());
    Main.ServeUntil([&] { return dones == 2; });
    EXPECT_EQ(thread.Cycles, 2);
}

TEST_F(WorkThreadTest, TerminateCancelsARunningJob) {
    std::atomic<bool> sawCancel{false};
    JobThread thread([&](JobThread& self) {
        Started.SetEvent();
        while (!self.IsCancelled()) rtl::Sleep(1);
        sawCancel = true;
        self.SetMessage("stopped");  // served while the owner waits for the end
    });
    Attach(thread);
    ASSERT_TRUE(thread.Run());
    Started.WaitFor(rtl::INFINITE);
    thread.TerminateAndWait();
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(Seen.Lines, std::vector<std::string>{"stopped"});
    EXPECT_FALSE(thread.Run());
}

TEST_F(WorkThreadTest, DestroyingAnIdleThreadRunsNoWork) {
    std::atomic<int> cycles{0};
    {
        JobThread thread([&](JobThread&) { ++cycles; });
        EXPECT_EQ(thread.WaitIdle(rtl::INFINITE), rtl::wrSignaled);
    }
    EXPECT_EQ(cycles, 0);
}

TEST_F(WorkThreadTest, OtherExceptionsEndTheThread) {
    JobThread thread([](JobThread&) { throw std::runtime_error("fatal"); });
    Attach(thread);
    ASSERT_TRUE(thread.Run());
    EXPECT_EQ(thread.WaitIdle(rtl::INFINITE), rtl::wrSignaled);
    thread.TerminateAndWait();
    ASSERT_TRUE(thread.FatalException());
    EXPECT_THROW(std::rethrow_exception(thread.FatalException()), std::runtime_error);
    EXPECT_TRUE(Seen.Done.empty());
    EXPECT_FALSE(thread.Run());
}

TEST_F(WorkThreadTest, WaitIdleCountsSlicesOfABusyThread) {
    JobThread thread(Blocking());
    ASSERT_TRUE(thread.Run());
    Started.WaitFor(rtl::INFINITE);
    struct Case {
        std::uint32_t Timeout;
        int Slices;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{100, 1}, Case{101, 2}, Case{250, 3}}) {
        Main.Turns = 0;
        EXPECT_EQ(thread.WaitIdle(c.Timeout), rtl::wrTimeout) << c.Timeout;
        EXPECT_EQ(Main.Turns, c.Slices) << c.Timeout;
    }
    Gate.SetEvent();
}

TEST_F(WorkThreadTest, WaitIdleWithInfiniteTimeoutWaitsPastOneSlice) {
    JobThread thread(Blocking());
    ASSERT_TRUE(thread.Run());
    Started.WaitFor(rtl::INFINITE);
    Main.OnTurn = [&](int turn) {
        if (turn == 5) Gate.SetEvent();
    };
    EXPECT_EQ(thread.WaitIdle(rtl::INFINITE), rtl::wrSignaled);
    EXPECT_GE(Main.Turns, 5);
}

TEST_F(WorkThreadTest, WaitIdleReturnsAbandonedWhileTheApplicationEnds) {
    JobThread thread(Blocking());
    ASSERT_TRUE(thread.Run());
    Started.WaitFor(rtl::INFINITE);
    Main.Quitting = true;
    EXPECT_EQ(thread.WaitIdle(rtl::INFINITE), rtl::wrAbandoned);
    EXPECT_EQ(Main.Turns, 1);
    Gate.SetEvent();
}

TEST_F(WorkThreadTest, WaitIdleOnAnIdleThreadReturnsAtOnce) {
    JobThread thread([](JobThread&) {});
    EXPECT_EQ(thread.WaitIdle(rtl::INFINITE), rtl::wrSignaled);
    EXPECT_EQ(Main.Turns, 0);
}

TEST(MainThreadDispatchTest, StepErrorsReachTheCaller) {
    HeadlessMainThread main;
    std::atomic<bool> caught{false};
    std::thread worker([&] {
        try {
            Synchronize([] { throw rtl::EWriteError("disk"); });
        } catch (const rtl::EWriteError& e) {
            caught = e.Message() == "disk";
        }
    });
    main.PendingEvent().WaitFor(rtl::INFINITE);
    EXPECT_TRUE(main.CheckSynchronize());
    worker.join();
    EXPECT_TRUE(caught);
}

TEST(MainThreadDispatchTest, QueuedStepsDoNotBlockAndKeepTheOrderWithSynchronize) {
    TMainThreadDispatch dispatch;
    std::vector<std::string> ran;
    int a = 0, b = 0;
    std::atomic<bool> queued{false};
    std::thread worker([&] {
        dispatch.Queue(&a, [&] { ran.push_back("a1"); });
        dispatch.Queue(&b, [&] { ran.push_back("b1"); });
        queued = true;  // reached without anyone serving the queue
        dispatch.Synchronize([&] { ran.push_back("sync"); });
        dispatch.Queue(&a, [&] { ran.push_back("a2"); });
    });
    while (!queued) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(ran.empty());
    while (ran.size() < 4) {
        dispatch.PendingEvent().WaitFor(1000);
        dispatch.CheckSynchronize();
    }
    worker.join();
    EXPECT_EQ(ran, (std::vector<std::string>{"a1", "b1", "sync", "a2"}));
}

TEST(MainThreadDispatchTest, RemoveQueuedWithdrawsOnlyThatOwnersPendingSteps) {
    TMainThreadDispatch dispatch;
    std::vector<std::string> ran;
    int a = 0, b = 0;
    dispatch.Queue(&a, [&] { ran.push_back("a1"); });
    dispatch.Queue(&b, [&] { ran.push_back("b1"); });
    dispatch.Queue(&a, [&] { ran.push_back("a2"); });
    dispatch.RemoveQueued(&a);
    EXPECT_TRUE(dispatch.CheckSynchronize());
    EXPECT_EQ(ran, (std::vector<std::string>{"b1"}));
    dispatch.Queue(&a, [&] { ran.push_back("a3"); });
    dispatch.RemoveQueued(&a);
    // Nothing left: the pending signal is off again.
    EXPECT_EQ(dispatch.PendingEvent().WaitFor(0), rtl::wrTimeout);
    EXPECT_FALSE(dispatch.CheckSynchronize());
}

TEST(MainThreadDispatchTest, AFailingQueuedStepDoesNotStopTheOthers) {
    TMainThreadDispatch dispatch;
    int after = 0;
    dispatch.Queue(nullptr, [] { throw std::runtime_error("queued step"); });
    dispatch.Queue(nullptr, [&] { ++after; });
    EXPECT_TRUE(dispatch.CheckSynchronize());
    EXPECT_EQ(after, 1);
}

}  // namespace
