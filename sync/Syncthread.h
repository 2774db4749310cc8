#pragma once
// A thread made suspended, started once, asked to end through a terminate
// flag and joined by its owner. A derived class joins in its own
// destructor (WaitFor), while the members its Execute uses still exist.

#include <atomic>
#include <thread>

namespace RegSynchronizer {

class TSyncThread {
public:
    TSyncThread() = default;
    TSyncThread(const TSyncThread&) = delete;
    TSyncThread& operator=(const TSyncThread&) = delete;
    virtual ~TSyncThread();

    // Starts the body; a second call does nothing.
    void Start();
    bool Suspended() const noexcept { return !FStarted; }
    // Sets the flag, then TerminatedSet; any thread.
    void Terminate();
    bool Terminated() const noexcept { return FTerminated.load(); }
    // Waits for the end of the body; a thread never started is started
    // first, so that it runs to its end. Not from the thread itself.
    void WaitFor();

protected:
    virtual void Execute() = 0;
    // Called by Terminate, on the terminating thread.
    virtual void TerminatedSet() {}
    // The calling thread one nice step below where it runs; failure ignored.
    static void LowerPriority() noexcept;

private:
    std::atomic<bool> FTerminated{false};
    bool FStarted = false;
    std::thread FThread;
};

}  // namespace RegSynchronizer
