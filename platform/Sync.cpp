/*
 * Waits on events and plain descriptors through one poll loop: SetEvent makes an eventfd counter
 * non-zero, poll wakes the waiters, and TryAcquire then settles which of them owns the signal.
 * TEvent::WaitFor is the one-event case of WaitForEventsAndFds. Deadlines and ticks share the
 * monotonic clock, so setting the wall clock does not disturb them.
 */
#include "platform/Sync.h"

#include <sys/eventfd.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/Exception.h"

namespace rtl {

namespace {

std::uint64_t NowMs() {
    timespec ts {};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// Milliseconds left until Deadline, for poll: -1 for no deadline.
int Remaining(bool Infinite, std::uint64_t Deadline) {
    if (Infinite) return -1;
    const std::uint64_t now = NowMs();
    // Tested before subtracting: the values are unsigned, so a deadline already passed would wrap
    // to a huge remainder.
    if (now >= Deadline) return 0;
    const std::uint64_t left = Deadline - now;
    return left > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(left);
}

// Polls with a zero timeout, which only looks: the counter is not read, so a manual-reset event
// stays signalled for other waiters.
bool IsSignalled(int fd) {
    pollfd p {fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, 0);
    } while (rc < 0 && errno == EINTR);
    return rc > 0 && (p.revents & POLLIN) != 0;
}

}  // namespace

TEvent::TEvent(bool ManualReset, bool InitialState) : FManualReset(ManualReset) {
    // Non-blocking, because ResetEvent and TryAcquire read a counter that may be zero and must get
    // EAGAIN back instead of hanging.
    FHandle = ::eventfd(InitialState ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FHandle < 0) RaiseLastOSError();
}

TEvent::~TEvent() {
    if (FHandle >= 0) ::close(FHandle);
}

void TEvent::SetEvent() {
    // Setting a signalled event changes nothing: the counter only has to be
    // non-zero, and a full counter (EAGAIN) is signalled all the same.
    const std::uint64_t one = 1;
    ssize_t n;
    do {
        n = ::write(FHandle, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
}

// One read zeroes the counter however many times SetEvent ran; on a non-signalled event it fails
// with EAGAIN, which is ignored.
void TEvent::ResetEvent() {
    std::uint64_t value;
    ssize_t n;
    do {
        n = ::read(FHandle, &value, sizeof value);
    } while (n < 0 && errno == EINTR);
}

bool TEvent::TryAcquire() {
    if (FManualReset) return IsSignalled(FHandle);
    // Reading empties the counter: of several waiters woken together only
    // the one whose read succeeds owns the signal.
    std::uint64_t value;
    ssize_t n;
    do {
        n = ::read(FHandle, &value, sizeof value);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(sizeof value);
}

TWaitResult TEvent::WaitFor(std::uint32_t Timeout) {
    TEvent* self = this;
    return WaitForEventsAndFds(std::span<TEvent* const>(&self, 1), {}, Timeout);
}

TWaitResult WaitForEventsAndFds(std::span<TEvent* const> Events, std::span<pollfd> Fds,
                                std::uint32_t Timeout, int* SignaledIndex) {
    if (SignaledIndex != nullptr) *SignaledIndex = -1;
    const bool infinite = Timeout == INFINITE;
    // Fixed once before the loop, so rounds repeated after EINTR or a lost signal do not lengthen
    // the wait.
    const std::uint64_t deadline = NowMs() + Timeout;
    std::vector<pollfd> polls(Events.size() + Fds.size());
    for (;;) {
        // Events fill the front of the array and descriptors follow from Events.size(); the loops
        // after poll rely on that layout.
        for (std::size_t i = 0; i < Events.size(); ++i) polls[i] = {Events[i]->Handle(), POLLIN, 0};
        for (std::size_t i = 0; i < Fds.size(); ++i) {
            polls[Events.size() + i] = {Fds[i].fd, Fds[i].events, 0};
            Fds[i].revents = 0;
        }
        const int rc = ::poll(polls.data(), polls.size(), Remaining(infinite, deadline));
        if (rc < 0) {
            if (errno == EINTR) continue;
            return wrError;
        }
        if (rc == 0) return wrTimeout;
        bool fdReady = false;
        for (std::size_t i = 0; i < Fds.size(); ++i) {
            // Copied before any event is tried, so callers see descriptor state even when an event
            // ends the wait. Errors and hang-ups that poll reports unasked count as ready too.
            Fds[i].revents = polls[Events.size() + i].revents;
            fdReady = fdReady || Fds[i].revents != 0;
        }
        for (std::size_t i = 0; i < Events.size(); ++i) {
            // The lowest index wins, and returning at once leaves the signals of later events
            // untouched.
            if ((polls[i].revents & POLLIN) != 0 && Events[i]->TryAcquire()) {
                if (SignaledIndex != nullptr) *SignaledIndex = static_cast<int>(i);
                return wrSignaled;
            }
        }
        if (fdReady) return wrSignaled;
        // Another waiter took an auto-reset signal first: wait on.
    }
}

std::uint32_t GetTickCount() { return static_cast<std::uint32_t>(NowMs()); }

std::uint64_t MonotonicMs() { return NowMs(); }

void Sleep(std::uint32_t Milliseconds) {
    timespec ts {static_cast<time_t>(Milliseconds / 1000), static_cast<long>(Milliseconds % 1000) * 1000000L};
    // nanosleep writes the unslept time back into ts, so an interrupted sleep resumes with the
    // remainder.
    while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

void RandomBytes(void* Buffer, std::size_t Count) {
    auto* p = static_cast<unsigned char*>(Buffer);
    while (Count > 0) {
        const ssize_t n = ::getrandom(p, Count, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            RaiseLastOSError();
        }
        // getrandom may deliver fewer bytes than asked, so the loop goes on behind those already
        // filled.
        p += n;
        Count -= static_cast<std::size_t>(n);
    }
}

}  // namespace rtl
