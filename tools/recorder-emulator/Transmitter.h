#pragma once
// The temperature transmitter as a device of the line: function 3 only,
// over holding registers 0-3 (id, configuration word, serial number low
// half first), 91-96 (measured value, a spare register, cold-junction
// temperature, status), 98 (output states) and 101-102 (analog output).
// Floats span two registers, the lower address holding the low 16 bits.
// Anything outside answers "illegal data address".

#include <cstdint>
#include <memory>

#include "tools/recorder-emulator/EmulatorDevice.h"

namespace emulator {

struct TransmitterProfile {
    std::uint16_t Id = 0x0302;
    std::uint16_t Config = 0x000F;
    std::uint32_t Serial = 240117;
    float Measured = 21.5f;
    float ColdJunction = 19.25f;
    std::uint16_t Status = 0;
    std::uint16_t Outputs = 0x0005;
    float AnalogOut = 12.0f;
};

class Transmitter {
public:
    Transmitter(Device& device, const TransmitterProfile& profile);

    void SetIdentity(std::uint16_t id, std::uint32_t serial);
    void SetConfig(std::uint16_t config);
    void SetMeasured(float value);
    void SetColdJunction(float value);
    void SetStatus(std::uint16_t status);
    void SetOutputs(std::uint16_t outputs);
    void SetAnalogOut(float value);

    // The reply PDU of function 3; ModbusException on a bad request.
    Bytes ReadHoldingRegisters(const Bytes& pdu) const;

private:
    void PutFloat(std::uint16_t address, float value);

    Device& FDevice;
};

// Installs a transmitter on the device; the device keeps it alive.
std::shared_ptr<Transmitter> InstallTransmitter(Device& device, const TransmitterProfile& profile);

}  // namespace emulator
