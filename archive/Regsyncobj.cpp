#include "archive/Regsyncobj.h"

#include <chrono>

#include "platform/Sync.h"

namespace RegSync {

namespace {
constexpr std::uint32_t CloseWaitMs = 10000;
}

TRegSyncObjWin::TRegSyncObjWin() = default;

TRegSyncObjWin::~TRegSyncObjWin() {
    if (TryLock(CloseWaitMs)) Unlock();
}

bool TRegSyncObjWin::TryLock(std::uint32_t Timeout) {
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock lock(FGuard);
    if (FDepth > 0 && FOwner == me) {
        if (FDepth == UINT32_MAX) return false;
        ++FDepth;
        return true;
    }
    const auto free = [this] { return FDepth == 0; };
    if (Timeout == rtl::INFINITE)
        FReleased.wait(lock, free);
    else if (!FReleased.wait_for(lock, std::chrono::milliseconds(Timeout), free))
        return false;
    FOwner = me;
    FDepth = 1;
    return true;
}

bool TRegSyncObjWin::Lock() { return TryLock(rtl::INFINITE); }

void TRegSyncObjWin::Unlock() {
    std::lock_guard lock(FGuard);
    if (FDepth == 0 || FOwner != std::this_thread::get_id()) return;
    if (--FDepth > 0) return;
    FOwner = {};
    // Under the guard: a waiter that wakes early must not be able to
    // destroy the lock while this thread is still signalling.
    FReleased.notify_one();
}

TRegSyncObjLock::TRegSyncObjLock(TRegSyncObj& Obj, std::uint32_t Timeout) {
    if (!Obj.TryLock(Timeout)) throw ERegSyncError("Lock timeout");
    FObj = &Obj;
}

TRegSyncObjLock::~TRegSyncObjLock() {
    if (FObj != nullptr) {
        FObj->Unlock();
        FObj = nullptr;
    }
}

}  // namespace RegSync
