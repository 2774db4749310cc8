#include "tools/recorder-emulator/Transmitter.h"

#include <bit>

namespace emulator {

namespace {

struct Block {
    std::uint16_t First, End;
};
constexpr Block Blocks[] = {{0, 4}, {91, 97}, {98, 99}, {101, 103}};

}  // namespace

Transmitter::Transmitter(Device& device, const TransmitterProfile& profile) : FDevice(device) {
    SetIdentity(profile.Id, profile.Serial);
    SetConfig(profile.Config);
    SetMeasured(profile.Measured);
    SetColdJunction(profile.ColdJunction);
    SetStatus(profile.Status);
    SetOutputs(profile.Outputs);
    SetAnalogOut(profile.AnalogOut);
}

void Transmitter::PutFloat(std::uint16_t address, float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    FDevice.SetHoldingRegister(address, static_cast<std::uint16_t>(bits));
    FDevice.SetHoldingRegister(address + 1, static_cast<std::uint16_t>(bits >> 16));
}

void Transmitter::SetIdentity(std::uint16_t id, std::uint32_t serial) {
    FDevice.SetHoldingRegister(0, id);
    FDevice.SetHoldingRegister(2, static_cast<std::uint16_t>(serial));
    FDevice.SetHoldingRegister(3, static_cast<std::uint16_t>(serial >> 16));
}

void Transmitter::SetConfig(std::uint16_t config) { FDevice.SetHoldingRegister(1, config); }
void Transmitter::SetMeasured(float value) { PutFloat(91, value); }
void Transmitter::SetColdJunction(float value) { PutFloat(94, value); }
void Transmitter::SetStatus(std::uint16_t status) { FDevice.SetHoldingRegister(96, status); }
void Transmitter::SetOutputs(std::uint16_t outputs) { FDevice.SetHoldingRegister(98, outputs); }
void Transmitter::SetAnalogOut(float value) { PutFloat(101, value); }

Bytes Transmitter::ReadHoldingRegisters(const Bytes& pdu) const {
    if (pdu.size() != 5) throw ModbusException{IllegalDataValue};
    const std::uint16_t start = GetWordBE(pdu, 1);
    const std::uint16_t count = GetWordBE(pdu, 3);
    if (count < 1 || count > 125) throw ModbusException{IllegalDataValue};
    bool inside = false;
    for (const Block& b : Blocks) inside = inside || (start >= b.First && start + count <= b.End);
    if (!inside) throw ModbusException{IllegalDataAddress};
    Bytes reply{pdu[0], static_cast<std::uint8_t>(2 * count)};
    for (std::uint16_t i = 0; i < count; ++i) PutWordBE(reply, FDevice.HoldingRegister(start + i));
    return reply;
}

std::shared_ptr<Transmitter> InstallTransmitter(Device& device, const TransmitterProfile& profile) {
    auto transmitter = std::make_shared<Transmitter>(device, profile);
    device.RemoveHandler(4);
    device.RemoveHandler(6);
    device.RemoveHandler(16);
    device.SetHandler(3, [transmitter](const Bytes& pdu) { return transmitter->ReadHoldingRegisters(pdu); });
    return transmitter;
}

}  // namespace emulator
