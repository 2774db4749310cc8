#pragma once
// The input/output module as a device of the line: basic identification
// (43/14), coils 1-17, discrete inputs 1-24, input registers 0-31 (analog
// inputs) and 64-93 (status, identity, channel counts), holding registers
// 0-15 (analog outputs). Anything outside answers "illegal data address".

#include <cstdint>
#include <memory>
#include <string>

#include "tools/recorder-emulator/CoilFunctions.h"
#include "tools/recorder-emulator/EmulatorDevice.h"

namespace emulator {

struct IoModuleProfile {
    std::string Vendor = "Varnoko";
    std::string Product = "Varnoko-LDN-24";
    std::string Revision = "v1.2.0";
    std::uint32_t FactoryNumber = 5001;
    std::uint32_t SoftwareVersion = 0x01020000;
    std::uint16_t Caps = 0x0003;
    // As the module reports them; a test may claim more than it has.
    std::uint16_t AnalogInputs = 16, AnalogOutputs = 8, DiscreteInputs = 24, DiscreteOutputs = 17;
};

// The one from the other maker's line.
IoModuleProfile OtherMakerModule();

class IoModule {
public:
    IoModule(Device& device, IoModuleProfile profile);

    const IoModuleProfile& Profile() const { return FProfile; }
    CoilStore& Bits() { return *FBits; }
    // Analog input i and output i, counted from 1, as their two registers.
    void SetAnalogInputBits(unsigned i, std::uint32_t bits);
    void SetAnalogInput(unsigned i, float value);
    std::uint32_t AnalogOutputBits(unsigned i) const;
    void SetStatus(std::uint16_t exception, std::uint16_t alarm, std::uint32_t measures, std::uint32_t events);

    // Reply PDUs of the module's functions; ModbusException on a bad request.
    Bytes ReadInputRegisters(const Bytes& pdu) const;
    Bytes ReadHoldingRegisters(const Bytes& pdu) const;
    Bytes WriteHoldingRegisters(const Bytes& pdu);
    Bytes ReadBits(const Bytes& pdu, bool inputs) const;
    Bytes WriteCoil(const Bytes& pdu);

private:
    void PutDWord(std::uint16_t address, std::uint32_t value);

    Device& FDevice;
    IoModuleProfile FProfile;
    std::shared_ptr<CoilStore> FBits;
};

// Installs a module on the device; the device keeps it alive.
std::shared_ptr<IoModule> InstallIoModule(Device& device, IoModuleProfile profile);

}  // namespace emulator
