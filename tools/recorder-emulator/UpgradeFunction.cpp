#include "tools/recorder-emulator/UpgradeFunction.h"

#include <chrono>
#include <thread>

namespace emulator {

void UpgradeStore::RefuseChunk(unsigned k, std::uint8_t result) {
    std::lock_guard lock(FLock);
    FRefusals[k] = result;
}

void UpgradeStore::SetStartResult(std::uint8_t result, unsigned delayMs) {
    std::lock_guard lock(FLock);
    FStartResult = result;
    FStartDelayMs = delayMs;
}

Bytes UpgradeStore::Image() const {
    std::lock_guard lock(FLock);
    return FImage;
}

unsigned UpgradeStore::ChunksStored() const {
    std::lock_guard lock(FLock);
    return FStored;
}

unsigned UpgradeStore::Starts() const {
    std::lock_guard lock(FLock);
    return FStarts;
}

std::optional<std::uint32_t> UpgradeStore::StartedSize() const {
    std::lock_guard lock(FLock);
    return FStartedSize;
}

Bytes UpgradeStore::Serve(const Bytes& request) {
    if (request.size() < 2) throw ModbusException{IllegalDataValue};
    switch (request[1]) {
        case 1: return WriteChunk(request);
        case 2: return Start(request);
        default: throw ModbusException{IllegalDataValue};
    }
}

// function, 1, offset (u32), n, n bytes
Bytes UpgradeStore::WriteChunk(const Bytes& request) {
    if (request.size() < 7) throw ModbusException{IllegalDataValue};
    const std::uint32_t offset = GetDWordLE(request, 2);
    const std::size_t n = request[6];
    if (n > MaxUpgradeChunk || request.size() != 7 + n) throw ModbusException{IllegalDataValue};
    std::lock_guard lock(FLock);
    if (offset == 0) {
        FImage.clear();
        FChunk = 0;
    }
    ++FChunk;
    if (auto it = FRefusals.find(FChunk); it != FRefusals.end()) {
        const std::uint8_t result = it->second;
        FRefusals.erase(it);
        return {UpgradeFunction, result};
    }
    if (offset != FImage.size()) return {UpgradeFunction, UpgradeOutOfOrder};
    FImage.insert(FImage.end(), request.begin() + 7, request.end());
    ++FStored;
    return {UpgradeFunction, 0};
}

// function, 2, size (u32)
Bytes UpgradeStore::Start(const Bytes& request) {
    if (request.size() != 6) throw ModbusException{IllegalDataValue};
    const std::uint32_t size = GetDWordLE(request, 2);
    std::uint8_t result = 0;
    unsigned delay = 0;
    {
        std::lock_guard lock(FLock);
        ++FStarts;
        FStartedSize = size;
        result = size == FImage.size() ? FStartResult : UpgradeSizeMismatch;
        delay = FStartDelayMs;
    }
    // The device checks the image before it answers.
    if (delay) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    return {UpgradeFunction, result};
}

std::shared_ptr<UpgradeStore> InstallUpgrade(Device& device) {
    auto store = std::make_shared<UpgradeStore>();
    device.SetHandler(UpgradeFunction, [store](const Bytes& pdu) { return store->Serve(pdu); });
    return store;
}

}  // namespace emulator
