/*
 * Runs jobs on a long-lived worker thread and carries steps from it to the main thread through a
 * locked queue. Run claims the busy flag and signals the start event; Execute wakes, calls DoWork,
 * signals idle, then blocks in Synchronize until the main thread has run DoneStep, which frees the
 * busy flag and calls OnDone. Since the worker blocks on the main thread, a main thread waiting
 * for it must keep serving the queue, as WaitIdle and WaitServingMainThread do.
 */
#include "base/Workthreadunit.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>

// Error is written before Done is set under Lock, so a caller that sees Done can read Error
// without a race.
struct TMainThreadDispatch::Request {
    std::function<void()> Step;
    const void* Owner = nullptr;
    bool Waited = true;  // a Synchronize caller waits for Done
    std::exception_ptr Error;
    bool Done = false;
    std::mutex Lock;
    std::condition_variable Ran;
};

TMainThreadDispatch::TMainThreadDispatch()
    : FMainThread(std::this_thread::get_id()), FPending(true, false) {}

TMainThreadDispatch::~TMainThreadDispatch() = default;

void TMainThreadDispatch::Synchronize(const std::function<void()>& Step) {
    // Queued from here, the step would wait for the very thread that is blocked on it.
    if (IsMainThread()) {
        Step();
        return;
    }
    auto request = std::make_shared<Request>();
    request->Step = Step;
    {
        std::lock_guard guard(FLock);
        FQueue.push_back(request);
        // Signalled under the lock that also covers the empty check and the reset, so a reset
        // cannot wipe out the signal of a step just added.
        FPending.SetEvent();
    }
    Wake();
    std::unique_lock wait(request->Lock);
    request->Ran.wait(wait, [&] { return request->Done; });
    if (request->Error) std::rethrow_exception(request->Error);
}

void TMainThreadDispatch::Queue(const void* Owner, std::function<void()> Step) {
    auto request = std::make_shared<Request>();
    request->Step = std::move(Step);
    request->Owner = Owner;
    request->Waited = false;
    {
        std::lock_guard guard(FLock);
        FQueue.push_back(std::move(request));
        FPending.SetEvent();
    }
    Wake();
}

void TMainThreadDispatch::RemoveQueued(const void* Owner) {
    std::lock_guard guard(FLock);
    // Waited requests stay: dropping one would leave its Synchronize caller blocked for good.
    std::erase_if(FQueue, [&](const std::shared_ptr<Request>& r) { return !r->Waited && r->Owner == Owner; });
    if (FQueue.empty()) FPending.ResetEvent();
}

bool TMainThreadDispatch::CheckSynchronize() {
    bool ran = false;
    for (;;) {
        std::shared_ptr<Request> request;
        {
            std::lock_guard guard(FLock);
            if (FQueue.empty()) {
                FPending.ResetEvent();
                return ran;
            }
            // Taken out under the lock but run without it, so a step may itself call Queue; what
            // it adds runs in this same loop.
            request = FQueue.front();
            FQueue.pop_front();
        }
        ran = true;
        if (!request->Waited) {
            try {
                request->Step();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
            } catch (...) {
                std::fprintf(stderr, "A queued step failed\n");
            }
            continue;
        }
        try {
            request->Step();
        } catch (...) {
            request->Error = std::current_exception();
        }
        {
            std::lock_guard done(request->Lock);
            request->Done = true;
        }
        // The caller may already have seen Done and left; the local shared pointer keeps the
        // condition variable alive here.
        request->Ran.notify_one();
    }
}

namespace {

std::atomic<TMainThreadDispatch*> gDispatch{nullptr};
std::mutex gHeadlessLock;

}  // namespace

TMainThreadDispatch* MainThreadDispatch() noexcept { return gDispatch.load(); }

void SetMainThreadDispatch(TMainThreadDispatch* Dispatch) noexcept { gDispatch.store(Dispatch); }

void Synchronize(const std::function<void()>& Step) {
    if (auto* dispatch = MainThreadDispatch()) {
        dispatch->Synchronize(Step);
        return;
    }
    std::lock_guard guard(gHeadlessLock);
    Step();
}

TWorkThread::TWorkThread()
    : FStartEvent(std::make_unique<rtl::TEvent>(false, false)),
      // Idle from the start: set by the thread itself, the signal could
      // land after a Run that came first.
      FIdleEvent(std::make_unique<rtl::TEvent>(true, true)) {
    FCancelled.exchange(0);
    FThread = std::thread([this] { Execute(); });
}

TWorkThread::~TWorkThread() { TerminateAndWait(); }

bool TWorkThread::Run() {
    if (FTerminated.load() || FFinished.load()) return false;
    bool expected = false;
    if (!FBusy.compare_exchange_strong(expected, true)) return false;
    FLastError.clear();
    FCancelled.exchange(0);
    // Reset before the start signal: a short job could otherwise finish first and have its idle
    // signal erased.
    FIdleEvent->ResetEvent();
    FStartEvent->SetEvent();
    return true;
}

bool TWorkThread::Cancel() {
    int expected = 0;
    return FCancelled.compare_exchange_strong(expected, 1);
}

bool TWorkThread::IsCancelled() const noexcept {
    return FCancelled.load() != 0 || FTerminated.load();
}

rtl::TWaitResult TWorkThread::WaitIdle(std::uint32_t Timeout) {
    constexpr std::uint32_t Slice = 100;
    // The slice count of a finite time-out; INFINITE would wrap to one slice.
    const bool endless = Timeout == rtl::INFINITE;
    // 250 ms gives 349 / 100 = 3 slices, so a finite wait is rounded up; the 64-bit sum cannot
    // wrap.
    std::uint32_t slices = endless ? 0 : static_cast<std::uint32_t>((std::uint64_t{Timeout} + 99) / 100);
    if (slices == 0) slices = 1;
    for (std::uint32_t i = 0; endless || i < slices; ++i) {
        rtl::TWaitResult result = FIdleEvent->WaitFor(Slice);
        if (result != rtl::wrTimeout) return result;
        if (auto* dispatch = MainThreadDispatch()) {
            dispatch->ProcessMessages();
            if (dispatch->Terminated()) return rtl::wrAbandoned;
        }
    }
    return rtl::wrTimeout;
}

void TWorkThread::Terminate() {
    FTerminated.store(true);
    FStartEvent->SetEvent();
}

void WaitServingMainThread(rtl::TEvent& Finished) {
    auto* dispatch = MainThreadDispatch();
    if (!dispatch || !dispatch->IsMainThread()) {
        Finished.WaitFor(rtl::INFINITE);
        return;
    }
    // Index 0 ends the wait; index 1 means steps are queued, and CheckSynchronize resets that
    // event once the queue is empty, so the loop blocks again.
    rtl::TEvent* events[] = {&Finished, &dispatch->PendingEvent()};
    for (;;) {
        int index = -1;
        const rtl::TWaitResult result = rtl::WaitForEventsAndFds(events, {}, rtl::INFINITE, &index);
        if (result != rtl::wrSignaled || index == 0) break;
        dispatch->CheckSynchronize();
    }
}

void TWorkThread::TerminateAndWait() {
    if (!FThread.joinable()) return;
    Terminate();
    // A bare join on the main thread would deadlock with a worker blocked in Synchronize, so its
    // steps are served until it signals its end.
    WaitServingMainThread(FFinishedEvent);
    FThread.join();
}

void TWorkThread::SetMessage(const std::string& Text) {
    FMessage = Text;
    try {
        Synchronize([this] {
            if (OnMessage) OnMessage(this, FMessage);
        });
    } catch (...) {
        // A failing handler must not break the worker's job.
    }
}

void TWorkThread::DoneStep() {
    // The cycle ends here rather than when the work returns, so a Run in
    // between cannot have its cancel flag taken by this step; a Run from
    // OnDone itself (a retry) is allowed.
    FBusy.store(false);
    if (!OnDone) return;
    int previous = 0;
    // Settles the outcome: a flag still 0 becomes 1, so a later Cancel returns false and OnDone
    // gets false; a flag already 1 fails the exchange, previous becomes 1 and OnDone gets true.
    FCancelled.compare_exchange_strong(previous, 1);
    OnDone(this, previous != 0);
}

void TWorkThread::DoTerminate() {
    FStartEvent->SetEvent();
    FIdleEvent->SetEvent();
}

void TWorkThread::Execute() {
    try {
        while (!FTerminated.load()) {
            FStartEvent->WaitFor(rtl::INFINITE);
            if (FTerminated.load()) break;
            // An rtl::Exception ends just this cycle; anything else reaches the outer catch, which
            // ends the thread without a done step.
            try {
                DoWork();
            } catch (const rtl::Exception& e) {
                FLastError = e.Message();
                SetMessageFmt("ERROR. %s", e.Message());
            }
            // Idle comes before the done step, so WaitIdle can return while Run still gives false,
            // until the main thread has run DoneStep.
            FIdleEvent->SetEvent();
            try {
                Synchronize([this] { DoneStep(); });
            } catch (...) {
            }
        }
    } catch (...) {
        FFatalException = std::current_exception();
    }
    FFinished.store(true);
    FBusy.store(false);
    FIdleEvent->SetEvent();
    DoTerminate();
    // Signalled after DoTerminate, so steps an override hands to the main thread are still served
    // by TerminateAndWait.
    FFinishedEvent.SetEvent();
}
