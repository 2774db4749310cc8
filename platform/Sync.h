#pragma once
// Events, ticks, clocks, sleeping and the random source.
//
// An event is an eventfd that is readable while the event is signalled, so
// a wait can watch events and sockets or serial ports in one poll.

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <span>

namespace rtl {

inline constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

class TEvent {
public:
    // A manual-reset event stays signalled until ResetEvent; an auto-reset
    // one releases a single waiter and drops back to non-signalled.
    TEvent(bool ManualReset, bool InitialState);
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;
    ~TEvent();

    void SetEvent();
    void ResetEvent();
    // Timeout in milliseconds, INFINITE for none.
    TWaitResult WaitFor(std::uint32_t Timeout);

    bool ManualReset() const noexcept { return FManualReset; }
    // Readable while signalled; for poll only, never read it directly.
    int Handle() const noexcept { return FHandle; }

    // Takes the signal of an auto-reset event whose descriptor polled
    // readable; true when this caller got it. A manual-reset event only
    // reports whether it is signalled.
    bool TryAcquire();

private:
    int FHandle = -1;
    bool FManualReset;
};

// Waits until one of the events is signalled or one of the descriptors is
// ready, or the timeout (ms, INFINITE for none) passes. On wrSignaled,
// *SignaledIndex (when given) is the index of the first signalled event,
// whose signal an auto-reset event has given up, or -1 when only
// descriptors are ready; the descriptors' revents are filled in either case.
TWaitResult WaitForEventsAndFds(std::span<TEvent* const> Events, std::span<pollfd> Fds,
                                std::uint32_t Timeout, int* SignaledIndex = nullptr);

// Milliseconds since an arbitrary start, wrapping every 49.7 days.
std::uint32_t GetTickCount();
// Milliseconds from Start to End, right across one wrap of the tick.
constexpr std::uint32_t TicksBetween(std::uint32_t Start, std::uint32_t End) noexcept {
    return End - Start;
}

// Milliseconds of a clock that never goes back and does not wrap.
std::uint64_t MonotonicMs();

void Sleep(std::uint32_t Milliseconds);

// Fills the buffer from the system's random source; EOSError on failure.
void RandomBytes(void* Buffer, std::size_t Count);

}  // namespace rtl
