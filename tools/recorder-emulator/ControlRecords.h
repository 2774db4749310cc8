#pragma once
// Control records of record function 102: 1 the old reset (two zero
// bytes), 2 the clock (an 8-byte recorder time stamp), 3 the reset mask
// (one byte or a word, low byte first). They change nothing of the
// configuration; the recorder keeps each in a log so tests can read
// what was sent. A clock record also sets the live side's clock when
// FollowClockRecords asked for it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "tools/recorder-emulator/EmulatorDevice.h"
#include "tools/recorder-emulator/RecorderFunctions.h"

namespace emulator {

struct ControlRecord {
    std::uint8_t Number = 0;
    Bytes Data;
};

class ControlRecordLog {
public:
    // The answer to a function 102 request that carries one control
    // record; nothing for any other request.
    std::optional<Bytes> Serve(const Bytes& request);

    std::vector<ControlRecord> Records() const;
    void Clear();
    // Called with the 8 bytes of each clock record, after it is logged.
    void OnClock(std::function<void(const Bytes& stamp)> handler);

private:
    mutable std::mutex FLock;
    std::vector<ControlRecord> FRecords;
    std::function<void(const Bytes&)> FOnClock;
};

class RecorderLive;

// Hour, minute, second, day, month and year - 2000 of a clock record: the
// date word (weekday, day, month, year in the century) then the time word
// (hundredths, seconds, minutes, hours), each low byte first.
std::array<std::uint16_t, 6> ClockOfStamp(const Bytes& stamp);
// Each clock record from now on sets the live side's clock.
void FollowClockRecords(ControlRecordLog& log, const std::shared_ptr<RecorderLive>& live);

// Function 102 on the device: control records to a new log, every other
// record to the store.
std::shared_ptr<ControlRecordLog> InstallControlRecords(Device& device, const std::shared_ptr<RecorderStore>& store);

}  // namespace emulator
