#pragma once
// Control records of record function 102: 1 the old reset (two zero
// bytes), 2 the clock (an 8-byte recorder time stamp), 3 the reset mask
// (one byte or a word, low byte first). They change nothing of the
// configuration; the recorder keeps each in a log so tests can read
// what was sent.

#include <cstdint>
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

private:
    mutable std::mutex FLock;
    std::vector<ControlRecord> FRecords;
};

// Function 102 on the device: control records to a new log, every other
// record to the store.
std::shared_ptr<ControlRecordLog> InstallControlRecords(Device& device, const std::shared_ptr<RecorderStore>& store);

}  // namespace emulator
