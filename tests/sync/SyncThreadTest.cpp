#include "sync/Syncthread.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/Sync.h"

namespace {

using RegSynchronizer::TSyncThread;

class Probe final : public TSyncThread {
public:
    ~Probe() override { WaitFor(); }

    std::atomic<int> Runs{0};
    std::atomic<bool> SawTerminated{false};
    std::atomic<int> TerminatedSets{0};
    int NiceBefore = 0, NiceAfter = 0;
    rtl::TEvent Release{true, false};

protected:
    void Execute() override {
        ++Runs;
        const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
        NiceBefore = ::getpriority(PRIO_PROCESS, tid);
        LowerPriority();
        NiceAfter = ::getpriority(PRIO_PROCESS, tid);
        Release.WaitFor(rtl::INFINITE);
        SawTerminated = Terminated();
    }
    void TerminatedSet() override {
        ++TerminatedSets;
        Release.SetEvent();
    }
};

TEST(SyncThread, IsMadeSuspendedAndEndsThroughItsTerminateFlag) {
    Probe t;
    EXPECT_TRUE(t.Suspended());
    rtl::Sleep(20);
    EXPECT_EQ(t.Runs.load(), 0);
    t.Start();
    t.Start();  // once only
    EXPECT_FALSE(t.Suspended());
    t.Terminate();
    t.WaitFor();
    EXPECT_EQ(t.Runs.load(), 1);
    EXPECT_TRUE(t.SawTerminated.load());
    EXPECT_EQ(t.TerminatedSets.load(), 1);
    // One nice step below where it ran, unless it stood at the bottom.
    if (t.NiceBefore < 19) {
        EXPECT_EQ(t.NiceAfter, t.NiceBefore + 1);
    }
}

TEST(SyncThread, WaitingForAThreadNeverStartedRunsItToItsEnd) {
    Probe t;
    t.Terminate();
    t.WaitFor();
    EXPECT_EQ(t.Runs.load(), 1);
    EXPECT_TRUE(t.SawTerminated.load());
}

}  // namespace
