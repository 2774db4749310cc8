#pragma once
// The lock classes that guard every device and every Modbus transport, and
// a scoped guard over them.

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

namespace opcserver::syncobj {

class CSyncObject {
public:
    CSyncObject() = default;
    CSyncObject(const CSyncObject&) = delete;
    CSyncObject& operator=(const CSyncObject&) = delete;
    virtual ~CSyncObject() = default;

    // No kernel object stands behind the base on this system, so there is
    // nothing to wait for: false, as a failed wait.
    virtual bool Lock(std::uint32_t timeoutMs);
    virtual bool Unlock(long count, long* previous);
    virtual bool Unlock() = 0;
};

// Re-entrant: the thread that holds it may take it again.
class CCriticalSection : public CSyncObject {
public:
    // The standard mutex cannot fail to be made; kept for the owners that
    // call it before use.
    bool Init() noexcept { return true; }

    // Waits without limit; the time-out is ignored.
    bool Lock(std::uint32_t timeoutMs = 0xFFFFFFFFu) override;
    using CSyncObject::Unlock;
    bool Unlock() override;

private:
    std::recursive_mutex FMutex;
};

class bad_arg : public std::exception {
public:
    bad_arg() = default;
    explicit bad_arg(std::string message) : FMessage(std::move(message)) {}
    const char* what() const noexcept override {
        return FMessage.empty() ? "Unknown exception" : FMessage.c_str();
    }

private:
    std::string FMessage;
};

class SingleLock {
public:
    // Locks at once; no lock object raises bad_arg.
    explicit SingleLock(CCriticalSection* lock);
    SingleLock(const SingleLock&) = delete;
    SingleLock& operator=(const SingleLock&) = delete;
    ~SingleLock();

    void Unlock();
    bool IsLocked() const noexcept { return FLocked; }

private:
    CCriticalSection* FLock;
    bool FLocked = false;
};

}  // namespace opcserver::syncobj
