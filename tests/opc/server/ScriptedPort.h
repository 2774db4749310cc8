#pragma once
// A serial port whose device answers each written frame with scripted
// chunks of bytes, one chunk per read; a read with nothing left sees the
// port's time-out run out at once.

#include <algorithm>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/SerialPort.h"

namespace opctest {

class ScriptedPort : public rtl::TCustomSerialPort {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Answer = std::vector<Bytes>;

    std::deque<Answer> Answers;  // one per written frame; none: silence
    std::vector<Bytes> Written;
    std::deque<Bytes> Pending;   // chunks of the current answer not yet read
    int Opens = 0, Purges = 0, InputPurges = 0;
    bool FailOpen = false;
    // Set when a read finds nothing left: a stop that comes right after the reply.
    rtl::TEvent* StopWhenDrained = nullptr;

    std::optional<rtl::TSerialSettings> Opened;  // the settings of the last open
    void Open(const std::string&, const rtl::TSerialSettings& settings) override {
        if (FailOpen) throw std::runtime_error("no such port");
        ++Opens;
        Opened = settings;
        FOpen = true;
    }
    void Close() noexcept override { FOpen = false; }
    bool IsOpen() const noexcept override { return FOpen; }
    rtl::TSerialWait WaitWritable(std::uint32_t, rtl::TEvent&) override { return rtl::TSerialWait::Ready; }
    std::size_t WriteSome(const void* data, std::size_t count) override {
        const auto* p = static_cast<const std::uint8_t*>(data);
        Written.emplace_back(p, p + count);
        Pending.clear();
        if (!Answers.empty()) {
            Pending.assign(Answers.front().begin(), Answers.front().end());
            Answers.pop_front();
        }
        return count;
    }
    rtl::TSerialWait WaitSent(std::uint32_t, rtl::TEvent&) override { return rtl::TSerialWait::Ready; }
    rtl::TSerialWait WaitReadable(std::uint32_t, rtl::TEvent& cancel) override {
        if (cancel.WaitFor(0) == rtl::wrSignaled) return rtl::TSerialWait::Cancelled;
        if (!Pending.empty()) return rtl::TSerialWait::Ready;
        if (StopWhenDrained) StopWhenDrained->SetEvent();
        return rtl::TSerialWait::Timeout;
    }
    std::size_t ReadSome(void* buffer, std::size_t count) override {
        Bytes chunk = Pending.front();
        Pending.pop_front();
        if (chunk.size() > count) {
            Pending.emplace_front(chunk.begin() + static_cast<long>(count), chunk.end());
            chunk.resize(count);
        }
        std::copy(chunk.begin(), chunk.end(), static_cast<std::uint8_t*>(buffer));
        return chunk.size();
    }
    void Purge() override {
        ++Purges;
        Pending.clear();
    }
    void PurgeInput() override {
        ++InputPurges;
        Pending.clear();
    }
    rtl::TSerialLineErrors TakeLineErrors() override { return {}; }

private:
    bool FOpen = false;
};

}  // namespace opctest
