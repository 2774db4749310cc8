#pragma once
// The recorder's firmware upload, function 104: sub-function 1 stores a
// chunk of the image at its byte offset, sub-function 2 installs the image
// received. Both answer one result byte. A test scripts the results and
// reads what arrived.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "tools/recorder-emulator/EmulatorDevice.h"

namespace emulator {

inline constexpr std::uint8_t UpgradeFunction = 104;
inline constexpr std::size_t MaxUpgradeChunk = 246;
// The result of a chunk whose offset does not follow the bytes received.
inline constexpr std::uint8_t UpgradeOutOfOrder = 2;
// The result of a start whose size is not that of the bytes received.
inline constexpr std::uint8_t UpgradeSizeMismatch = 1;

class UpgradeStore {
public:
    // The chunk k (from 1, counted from the last chunk at offset 0) gets
    // this result once instead of being stored.
    void RefuseChunk(unsigned k, std::uint8_t result);
    // Every start answers this result after the delay.
    void SetStartResult(std::uint8_t result, unsigned delayMs = 0);

    // The bytes received since the last chunk at offset 0.
    Bytes Image() const;
    unsigned ChunksStored() const;
    unsigned Starts() const;
    // The size the last start asked to install.
    std::optional<std::uint32_t> StartedSize() const;

    // Reply PDU of one request; ModbusException for a malformed one.
    Bytes Serve(const Bytes& request);

private:
    Bytes WriteChunk(const Bytes& request);
    Bytes Start(const Bytes& request);

    mutable std::mutex FLock;
    Bytes FImage;
    unsigned FChunk = 0;  // chunks since offset 0
    unsigned FStored = 0;
    unsigned FStarts = 0;
    std::optional<std::uint32_t> FStartedSize;
    std::map<unsigned, std::uint8_t> FRefusals;
    std::uint8_t FStartResult = 0;
    unsigned FStartDelayMs = 0;
};

// Function 104 over a fresh store on the device.
std::shared_ptr<UpgradeStore> InstallUpgrade(Device& device);

}  // namespace emulator
