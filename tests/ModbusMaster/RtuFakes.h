#pragma once
// A fake clock and a scripted serial port sharing it, so that the RTU
// transport's waits, pauses and retries run in simulated milliseconds.
//
// The port answers each request frame with the next scripted reply: chunks
// of bytes that arrive a given number of ms after the previous one (the
// first after the frame has left the port). Without a script the line is
// silent. Every wait that would pass the scheduled cancel time stops there
// and sets the cancel event, as another thread's Cancel would.

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "platform/Exception.h"
#include "platform/SerialPort.h"

namespace rtu_test {

using TBytes = std::vector<std::uint8_t>;

class TRtuFakeClock final : public ModbusMaster::TMBClock {
public:
    struct TPause {
        std::uint64_t Start;
        std::uint32_t Requested;
    };

    std::uint64_t NowMs() override { return FNow; }

    rtl::TWaitResult WaitEvent(rtl::TEvent& Event, std::uint32_t Timeout) override {
        Pauses.push_back({FNow, Timeout});
        if (FailWaits) {
            errno = EINVAL;
            return rtl::wrError;
        }
        return AdvanceTo(FNow + Timeout, Event) ? rtl::wrTimeout : rtl::wrSignaled;
    }

    // Moves time to Target; false (time at the cancel) when the cancel
    // comes first or is already set.
    bool AdvanceTo(std::uint64_t Target, rtl::TEvent& Cancel) {
        if (Signalled(Cancel)) return false;
        if (FCancelAt && *FCancelAt <= Target) {
            FNow = std::max(FNow, *FCancelAt);
            FCancelAt.reset();
            Cancel.SetEvent();
            return false;
        }
        FNow = std::max(FNow, Target);
        return true;
    }

    void CancelAt(std::uint64_t Time) { FCancelAt = Time; }

    static bool Signalled(rtl::TEvent& e) { return e.WaitFor(0) == rtl::wrSignaled; }

    std::vector<TPause> Pauses;
    bool FailWaits = false;

private:
    std::uint64_t FNow = 0;
    std::optional<std::uint64_t> FCancelAt;
};

struct TRtuChunk {
    std::uint32_t Delay;  // ms after the previous chunk (the first: after the request)
    TBytes Bytes;
    rtl::TSerialLineErrors Errors {};
};
using TRtuReply = std::vector<TRtuChunk>;

class TRtuScriptedPort final : public rtl::TCustomSerialPort {
public:
    struct TFrame {
        std::uint64_t Time;  // when it had left the port
        TBytes Bytes;
    };

    explicit TRtuScriptedPort(TRtuFakeClock& Clock) : FClock(Clock) {}

    void Answer(TRtuReply Reply) { FReplies.push_back(std::move(Reply)); }
    void AnswerTimes(int Times, const TRtuReply& Reply) {
        for (int i = 0; i < Times; ++i) Answer(Reply);
    }
    // Errors the driver counted while no exchange was running.
    void Noise(const rtl::TSerialLineErrors& Errors) { FErrors |= Errors; }

    // --- TCustomSerialPort
    void Open(const std::string& Name, const rtl::TSerialSettings& Settings) override {
        ++Opens;
        OpenedName = Name;
        OpenedSettings = Settings;
        if (OpenErrno != 0) throw rtl::EOSError(OpenErrno, rtl::SysErrorMessage(OpenErrno));
        if (Settings.Parity > rtl::spSpace) throw rtl::EInvalidArgument("Parity");
        FOpen = true;
    }
    void Close() noexcept override {
        if (FOpen) ++Closes;
        FOpen = false;
    }
    bool IsOpen() const noexcept override { return FOpen; }

    rtl::TSerialWait WaitWritable(std::uint32_t Timeout, rtl::TEvent& Cancel) override {
        if (TRtuFakeClock::Signalled(Cancel)) return rtl::TSerialWait::Cancelled;
        if (!WriteBlocked) return rtl::TSerialWait::Ready;
        return FClock.AdvanceTo(FClock.NowMs() + Timeout, Cancel) ? rtl::TSerialWait::Timeout
                                                                   : rtl::TSerialWait::Cancelled;
    }
    std::size_t WriteSome(const void* Data, std::size_t Count) override {
        if (WriteErrno != 0) throw rtl::EOSError(WriteErrno, rtl::SysErrorMessage(WriteErrno));
        const std::size_t n = std::min(Count, BytesPerWrite);
        const auto* p = static_cast<const std::uint8_t*>(Data);
        FOutgoing.insert(FOutgoing.end(), p, p + n);
        ++WriteCalls;
        return n;
    }
    rtl::TSerialWait WaitSent(std::uint32_t Timeout, rtl::TEvent& Cancel) override {
        if (TRtuFakeClock::Signalled(Cancel)) return rtl::TSerialWait::Cancelled;
        if (SendMs > Timeout) {
            return FClock.AdvanceTo(FClock.NowMs() + Timeout, Cancel) ? rtl::TSerialWait::Timeout
                                                                       : rtl::TSerialWait::Cancelled;
        }
        if (!FClock.AdvanceTo(FClock.NowMs() + SendMs, Cancel)) return rtl::TSerialWait::Cancelled;
        Sent.push_back({FClock.NowMs(), FOutgoing});
        FOutgoing.clear();
        ScheduleReply();
        return rtl::TSerialWait::Ready;
    }

    rtl::TSerialWait WaitReadable(std::uint32_t Timeout, rtl::TEvent& Cancel) override {
        ++ReadWaits;
        if (TRtuFakeClock::Signalled(Cancel)) return rtl::TSerialWait::Cancelled;
        const std::uint64_t now = FClock.NowMs();
        if (!FArrivals.empty() && FArrivals.front().Time <= Timeout + now) {
            return FClock.AdvanceTo(FArrivals.front().Time, Cancel) ? rtl::TSerialWait::Ready
                                                                     : rtl::TSerialWait::Cancelled;
        }
        return FClock.AdvanceTo(now + Timeout, Cancel) ? rtl::TSerialWait::Timeout
                                                        : rtl::TSerialWait::Cancelled;
    }
    std::size_t ReadSome(void* Buffer, std::size_t Count) override {
        if (ReadErrno != 0) throw rtl::EOSError(ReadErrno, rtl::SysErrorMessage(ReadErrno));
        auto* out = static_cast<std::uint8_t*>(Buffer);
        std::size_t n = 0;
        while (n < Count && !FArrivals.empty() && FArrivals.front().Time <= FClock.NowMs()) {
            TArrival& a = FArrivals.front();
            FErrors |= a.Errors;
            a.Errors = {};
            const std::size_t take = std::min(Count - n, a.Bytes.size());
            std::copy_n(a.Bytes.begin(), take, out + n);
            a.Bytes.erase(a.Bytes.begin(), a.Bytes.begin() + static_cast<std::ptrdiff_t>(take));
            n += take;
            if (a.Bytes.empty()) FArrivals.pop_front();
        }
        return n;
    }

    void Purge() override {
        Purges.push_back(FClock.NowMs());
        // What has arrived is dropped; what is still on its way will come.
        while (!FArrivals.empty() && FArrivals.front().Time <= FClock.NowMs()) FArrivals.pop_front();
        FOutgoing.clear();
    }
    void PurgeInput() override {
        InputPurges.push_back(FClock.NowMs());
        while (!FArrivals.empty() && FArrivals.front().Time <= FClock.NowMs()) FArrivals.pop_front();
    }
    rtl::TSerialLineErrors TakeLineErrors() override {
        const rtl::TSerialLineErrors e = FErrors;
        FErrors = {};
        return e;
    }

    // --- what the test reads and sets
    std::vector<TFrame> Sent;
    std::vector<std::uint64_t> Purges;       // both queues
    std::vector<std::uint64_t> InputPurges;  // what had arrived only
    int Opens = 0;
    int Closes = 0;
    int WriteCalls = 0;
    int ReadWaits = 0;
    std::string OpenedName;
    rtl::TSerialSettings OpenedSettings {};

    int OpenErrno = 0;
    int WriteErrno = 0;
    int ReadErrno = 0;
    bool WriteBlocked = false;
    std::size_t BytesPerWrite = std::numeric_limits<std::size_t>::max();
    std::uint32_t SendMs = 0;  // time the frame takes to leave the port

private:
    struct TArrival {
        std::uint64_t Time;
        TBytes Bytes;
        rtl::TSerialLineErrors Errors;
    };

    void ScheduleReply() {
        if (FReplies.empty()) return;
        std::uint64_t t = FClock.NowMs();
        for (TRtuChunk& c : FReplies.front()) {
            t += c.Delay;
            TArrival a {t, std::move(c.Bytes), c.Errors};
            // Keep arrival order even when an earlier reply is still coming.
            auto at = std::upper_bound(FArrivals.begin(), FArrivals.end(), t,
                                       [](std::uint64_t v, const TArrival& x) { return v < x.Time; });
            FArrivals.insert(at, std::move(a));
        }
        FReplies.pop_front();
    }

    TRtuFakeClock& FClock;
    bool FOpen = false;
    TBytes FOutgoing;
    std::deque<TRtuReply> FReplies;
    std::deque<TArrival> FArrivals;
    rtl::TSerialLineErrors FErrors {};
};

}  // namespace rtu_test
