#include "tools/recorder-emulator/ControlRecords.h"

#include "tools/recorder-emulator/RecorderLive.h"

namespace emulator {

namespace {

constexpr std::uint8_t ControlFunction = 102;

bool LengthFits(std::uint8_t number, std::size_t length) {
    switch (number) {
        case 1: return length == 2;
        case 2: return length == 8;
        case 3: return length == 1 || length == 2;
        default: return false;
    }
}

}  // namespace

std::optional<Bytes> ControlRecordLog::Serve(const Bytes& request) {
    if (request.size() < 3 || request[0] != ControlFunction || request[1] < 1 || request[1] > 3)
        return std::nullopt;
    const std::uint8_t number = request[1];
    const std::size_t length = request[2];
    if (request.size() != 3 + length || !LengthFits(number, length)) throw ModbusException{IllegalDataValue};
    std::function<void(const Bytes&)> onClock;
    {
        std::lock_guard lock(FLock);
        FRecords.push_back({number, Bytes(request.begin() + 3, request.end())});
        if (number == 2) onClock = FOnClock;
    }
    if (onClock) onClock(Bytes(request.begin() + 3, request.end()));
    return Bytes{ControlFunction, number, 0};
}

void ControlRecordLog::OnClock(std::function<void(const Bytes& stamp)> handler) {
    std::lock_guard lock(FLock);
    FOnClock = std::move(handler);
}

std::array<std::uint16_t, 6> ClockOfStamp(const Bytes& stamp) {
    if (stamp.size() != 8) throw ModbusException{IllegalDataValue};
    // Bytes 1..3 day, month, year; 5..7 seconds, minutes, hours.
    return {stamp[7], stamp[6], stamp[5], stamp[1], stamp[2], stamp[3]};
}

void FollowClockRecords(ControlRecordLog& log, const std::shared_ptr<RecorderLive>& live) {
    std::weak_ptr<RecorderLive> weak = live;
    log.OnClock([weak](const Bytes& stamp) {
        if (auto l = weak.lock()) l->SetClock(ClockOfStamp(stamp));
    });
}

std::vector<ControlRecord> ControlRecordLog::Records() const {
    std::lock_guard lock(FLock);
    return FRecords;
}

void ControlRecordLog::Clear() {
    std::lock_guard lock(FLock);
    FRecords.clear();
}

std::shared_ptr<ControlRecordLog> InstallControlRecords(Device& device, const std::shared_ptr<RecorderStore>& store) {
    auto log = std::make_shared<ControlRecordLog>();
    device.SetHandler(ControlFunction, [log, store](const Bytes& request) {
        if (auto reply = log->Serve(request)) return *reply;
        return store->Serve(request);
    });
    return log;
}

}  // namespace emulator
