#pragma once
// A worker thread that lives as long as its owner and runs any number of
// work cycles for the window programs' long device and database jobs.
//
// Progress texts and the end of a cycle are handed to the main thread
// through the process's main-thread dispatch (TMainThreadDispatch), which
// the window programs install; the worker waits until each step has run.

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/Sync.h"

// Carries steps from other threads to the main thread. Synchronize queues a
// step and blocks until the main thread has run it from CheckSynchronize;
// an exception the step raises is raised again in the calling thread.
// Queue hands a step over without waiting for it; steps run in the order
// they were handed over, blocking or not.
class TMainThreadDispatch {
public:
    TMainThreadDispatch();
    TMainThreadDispatch(const TMainThreadDispatch&) = delete;
    TMainThreadDispatch& operator=(const TMainThreadDispatch&) = delete;
    virtual ~TMainThreadDispatch();

    // Called on the main thread itself, the step runs at once.
    void Synchronize(const std::function<void()>& Step);
    // Any thread, the main one too: the step runs at a later
    // CheckSynchronize; Owner tags it for RemoveQueued. An exception it
    // raises there has no caller to go to and is written to standard error.
    void Queue(const void* Owner, std::function<void()> Step);
    // Withdraws Owner's queued steps that have not started yet.
    void RemoveQueued(const void* Owner);
    // Main thread: runs every queued step; true when at least one ran.
    bool CheckSynchronize();
    bool IsMainThread() const noexcept { return std::this_thread::get_id() == FMainThread; }
    // Signalled while steps wait; lets a main thread that blocks on
    // something else serve them.
    rtl::TEvent& PendingEvent() noexcept { return FPending; }

    // Main thread: keeps the user interface alive for a moment (the
    // queued steps included).
    virtual void ProcessMessages() { CheckSynchronize(); }
    // True once the application is shutting down.
    virtual bool Terminated() const { return false; }

protected:
    // Tells the main thread's loop that a step is waiting; any thread.
    virtual void Wake() {}

private:
    struct Request;
    std::thread::id FMainThread;
    std::mutex FLock;
    std::deque<std::shared_ptr<Request>> FQueue;
    rtl::TEvent FPending;
};

// The dispatch the work threads use; null when none is installed, in which
// case steps run on the calling thread, one at a time.
TMainThreadDispatch* MainThreadDispatch() noexcept;
void SetMainThreadDispatch(TMainThreadDispatch* Dispatch) noexcept;
// Runs the step on the main thread through the installed dispatch.
void Synchronize(const std::function<void()>& Step);
// Waits until Finished is signalled; on the main thread the steps that
// workers hand it meanwhile are served, so a worker blocked in one can end.
void WaitServingMainThread(rtl::TEvent& Finished);

class TWorkThread {
public:
    using TDoneEvent = std::function<void(TWorkThread* Sender, bool Cancelled)>;
    using TMessageEvent = std::function<void(TWorkThread* Sender, const std::string& Text)>;

    TWorkThread();
    TWorkThread(const TWorkThread&) = delete;
    TWorkThread& operator=(const TWorkThread&) = delete;
    // Stops and joins the thread. A derived class whose DoWork or
    // DoTerminate touches its own fields calls TerminateAndWait first in
    // its own destructor, while those fields still exist.
    virtual ~TWorkThread();

    TDoneEvent OnDone;
    TMessageEvent OnMessage;

    // Main thread: starts one cycle. False, and nothing happens, while a
    // cycle is running (until its done step has run on the main thread;
    // OnDone may start the next one), after termination or once the thread
    // has ended.
    bool Run();
    // True when this call set the cancel flag.
    bool Cancel();
    // Main thread: waits until the thread is idle in 100 ms slices, keeping
    // the user interface alive between them; INFINITE waits without end.
    rtl::TWaitResult WaitIdle(std::uint32_t Timeout);

    // Ends the loop: an idle thread leaves without running work, a running
    // DoWork sees IsCancelled.
    void Terminate();
    // Terminate, then wait for the thread's end while serving its steps
    // on the main thread; safe to call more than once.
    void TerminateAndWait();
    bool Terminated() const noexcept { return FTerminated.load(); }

    // The message of the exception that ended the last cycle, empty when it
    // ended normally; read it in OnDone.
    const std::string& LastError() const noexcept { return FLastError; }
    // What ended the thread when DoWork raised an exception outside the
    // library's family; null otherwise.
    std::exception_ptr FatalException() const noexcept { return FFatalException; }

protected:
    // The job of one cycle; worker thread.
    virtual void DoWork() = 0;
    // Worker thread, as it ends; overrides free their resources and call
    // this one.
    virtual void DoTerminate();

    // Worker thread: true after Cancel or Terminate.
    bool IsCancelled() const noexcept;
    // Worker thread: hands the text to OnMessage on the main thread.
    void SetMessage(const std::string& Text);
    template <class... A>
    void SetMessageFmt(std::string_view Fmt, const A&... Args) {
        SetMessage(rtl::Format(Fmt, Args...));
    }

private:
    void Execute();
    void DoneStep();

    std::unique_ptr<rtl::TEvent> FStartEvent;
    std::unique_ptr<rtl::TEvent> FIdleEvent;
    rtl::TEvent FFinishedEvent{true, false};
    std::string FMessage;
    std::atomic<int> FCancelled{0};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FBusy{false};
    std::atomic<bool> FFinished{false};
    std::string FLastError;
    std::exception_ptr FFatalException;
    std::thread FThread;
};
