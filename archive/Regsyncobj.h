#pragma once
// The database lock: every block of archive work runs while its thread holds
// one lock object, taken through a scoped holder with a time-out.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/Exception.h"

namespace RegSync {

// Error of the archive database writer.
class ERegSyncError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// Abstract lock, so that a program working on one thread can pass one that
// does nothing.
class TRegSyncObj {
public:
    virtual ~TRegSyncObj() = default;
    // Timeout in milliseconds; rtl::INFINITE (0xFFFFFFFF) waits for ever.
    virtual bool TryLock(std::uint32_t Timeout) = 0;
    virtual bool Lock() = 0;
    virtual void Unlock() = 0;
};

// The lock shared by the threads of a download. Owned per thread and
// recursive: each successful TryLock needs its own Unlock on the same thread.
class TRegSyncObjWin : public TRegSyncObj {
public:
    TRegSyncObjWin();
    TRegSyncObjWin(const TRegSyncObjWin&) = delete;
    TRegSyncObjWin& operator=(const TRegSyncObjWin&) = delete;
    // Gives a holder on another thread up to 10 000 ms to let go first.
    ~TRegSyncObjWin() override;

    bool TryLock(std::uint32_t Timeout) override;
    bool Lock() override;
    void Unlock() override;

private:
    // A recursive timed mutex of our own: the owner and its depth under a
    // plain mutex, so a release by a thread that does not own it is refused
    // instead of corrupting the lock.
    std::mutex FGuard;
    std::condition_variable FReleased;
    std::thread::id FOwner;
    std::uint32_t FDepth = 0;
};

// The console loader's lock: it works on one thread, so nothing ever waits.
class TRegSyncObj0 : public TRegSyncObj {
public:
    bool TryLock(std::uint32_t) override { return true; }
    bool Lock() override { return true; }
    void Unlock() override {}
};

// Holds the lock for one block of database work; raises ERegSyncError
// "Lock timeout" when the lock is not had within the time-out.
class TRegSyncObjLock {
public:
    TRegSyncObjLock(TRegSyncObj& Obj, std::uint32_t Timeout);
    TRegSyncObjLock(const TRegSyncObjLock&) = delete;
    TRegSyncObjLock& operator=(const TRegSyncObjLock&) = delete;
    ~TRegSyncObjLock();

private:
    TRegSyncObj* FObj = nullptr;
};

}  // namespace RegSync
