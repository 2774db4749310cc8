#include "archive/Regsyncobj.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/Sync.h"

namespace {

using namespace RegSync;

// Whether another thread can take the lock at once; gives it back when so.
bool FreeForOtherThread(TRegSyncObj& obj) {
    bool got = false;
    std::thread([&] {
        got = obj.TryLock(0);
        if (got) obj.Unlock();
    }).join();
    return got;
}

TEST(RegSyncObj, SecondThreadTimesOutWhileTheFirstHolds) {
    TRegSyncObjWin obj;
    TRegSyncObjLock held(obj, 10000);

    std::string message;
    bool worked = false;
    std::thread([&] {
        try {
            TRegSyncObjLock second(obj, 50);
            worked = true;
        } catch (const ERegSyncError& e) {
            message = e.Message();
        }
    }).join();

    EXPECT_EQ(message, "Lock timeout");
    EXPECT_FALSE(worked);
}

TEST(RegSyncObj, WaiterGetsTheLockOnceItIsReleased) {
    TRegSyncObjWin obj;
    std::promise<void> taken;
    std::atomic<bool> released{false};
    std::thread holder([&] {
        TRegSyncObjLock lock(obj, 10000);
        taken.set_value();
        rtl::Sleep(30);
        released = true;
    });
    taken.get_future().wait();
    {
        TRegSyncObjLock lock(obj, 10000);
        EXPECT_TRUE(released);
    }
    holder.join();
}

TEST(RegSyncObj, BlockEndingWithAnExceptionReleasesTheLock) {
    TRegSyncObjWin obj;
    try {
        TRegSyncObjLock lock(obj, 10000);
        ASSERT_FALSE(FreeForOtherThread(obj));
        throw std::runtime_error("database failure");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(FreeForOtherThread(obj));
}

TEST(RegSyncObj, RecursiveOnItsOwnerEachTakeNeedsItsRelease) {
    TRegSyncObjWin obj;
    ASSERT_TRUE(obj.TryLock(0));
    ASSERT_TRUE(obj.Lock());
    {
        TRegSyncObjLock nested(obj, 0);
    }
    obj.Unlock();
    EXPECT_FALSE(FreeForOtherThread(obj));
    obj.Unlock();
    EXPECT_TRUE(FreeForOtherThread(obj));
}

TEST(RegSyncObj, ReleaseByAnotherThreadIsRefused) {
    TRegSyncObjWin obj;
    TRegSyncObjLock held(obj, 10000);
    std::thread([&] { obj.Unlock(); }).join();
    EXPECT_FALSE(FreeForOtherThread(obj));
}

TEST(RegSyncObj, DestructorWaitsForTheHolderOnAnotherThread) {
    auto obj = std::make_unique<TRegSyncObjWin>();
    std::promise<void> taken;
    std::atomic<bool> released{false};
    std::thread holder([&] {
        TRegSyncObjLock lock(*obj, 10000);
        taken.set_value();
        rtl::Sleep(50);
        released = true;
    });
    taken.get_future().wait();
    obj.reset();
    EXPECT_TRUE(released);
    holder.join();
}

TEST(RegSyncObj, LoaderLockNeverWaits) {
    TRegSyncObj0 obj;
    TRegSyncObjLock held(obj, 10000);
    EXPECT_TRUE(obj.Lock());
    bool entered = false;
    std::thread([&] {
        TRegSyncObjLock other(obj, 0);
        entered = true;
    }).join();
    EXPECT_TRUE(entered);
    EXPECT_TRUE(FreeForOtherThread(obj));
}

}  // namespace
