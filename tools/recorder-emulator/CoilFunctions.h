#pragma once
// Coils and discrete inputs of a device: functions 1 (read coils), 2 (read
// discrete inputs) and 5 (write one coil), over a bit store of their own.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "tools/recorder-emulator/EmulatorDevice.h"

namespace emulator {

class CoilStore {
public:
    explicit CoilStore(std::size_t count = 0x10000) : FCoils(count), FInputs(count) {}

    bool Coil(std::uint16_t address) const;
    void SetCoil(std::uint16_t address, bool on);
    bool Input(std::uint16_t address) const;
    void SetInput(std::uint16_t address, bool on);

    // Reply PDUs of the three functions; ModbusException on a bad request.
    Bytes ReadBits(const Bytes& pdu, bool inputs) const;
    Bytes WriteCoil(const Bytes& pdu);

private:
    mutable std::mutex FLock;
    std::vector<bool> FCoils, FInputs;
};

// Installs functions 1, 2 and 5 over the store on the device.
void InstallCoils(Device& device, const std::shared_ptr<CoilStore>& store);

}  // namespace emulator
