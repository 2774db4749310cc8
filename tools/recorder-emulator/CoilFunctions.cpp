#include "tools/recorder-emulator/CoilFunctions.h"

namespace emulator {

bool CoilStore::Coil(std::uint16_t address) const {
    std::lock_guard lock(FLock);
    return address < FCoils.size() && FCoils[address];
}

void CoilStore::SetCoil(std::uint16_t address, bool on) {
    std::lock_guard lock(FLock);
    if (address < FCoils.size()) FCoils[address] = on;
}

bool CoilStore::Input(std::uint16_t address) const {
    std::lock_guard lock(FLock);
    return address < FInputs.size() && FInputs[address];
}

void CoilStore::SetInput(std::uint16_t address, bool on) {
    std::lock_guard lock(FLock);
    if (address < FInputs.size()) FInputs[address] = on;
}

Bytes CoilStore::ReadBits(const Bytes& pdu, bool inputs) const {
    if (pdu.size() != 5) throw ModbusException{IllegalDataValue};
    const std::size_t address = GetWordBE(pdu, 1);
    const std::size_t count = GetWordBE(pdu, 3);
    if (count < 1 || count > 2000) throw ModbusException{IllegalDataValue};
    std::lock_guard lock(FLock);
    const auto& bits = inputs ? FInputs : FCoils;
    if (address + count > bits.size()) throw ModbusException{IllegalDataAddress};
    Bytes reply{pdu[0], static_cast<std::uint8_t>((count + 7) / 8)};
    reply.resize(2 + (count + 7) / 8);
    // First bit in the least significant place, as the standard packs them.
    for (std::size_t i = 0; i < count; ++i)
        if (bits[address + i]) reply[2 + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
    return reply;
}

Bytes CoilStore::WriteCoil(const Bytes& pdu) {
    if (pdu.size() != 5) throw ModbusException{IllegalDataValue};
    const std::uint16_t address = GetWordBE(pdu, 1);
    const std::uint16_t value = GetWordBE(pdu, 3);
    if (value != 0xFF00 && value != 0x0000) throw ModbusException{IllegalDataValue};
    {
        std::lock_guard lock(FLock);
        if (address >= FCoils.size()) throw ModbusException{IllegalDataAddress};
        FCoils[address] = value == 0xFF00;
    }
    return pdu;
}

void InstallCoils(Device& device, const std::shared_ptr<CoilStore>& store) {
    device.SetHandler(1, [store](const Bytes& pdu) { return store->ReadBits(pdu, false); });
    device.SetHandler(2, [store](const Bytes& pdu) { return store->ReadBits(pdu, true); });
    device.SetHandler(5, [store](const Bytes& pdu) { return store->WriteCoil(pdu); });
}

}  // namespace emulator
