/*
 * Answers the Modbus requests of an input/output module from the registers of a Device and the
 * bits of a CoilStore. InstallIoModule creates the module and sets a handler per function code on
 * the device, so a request goes from the device through a handler to the module's method. The
 * register and bit reads test the request's shape first and its address range second, and throw
 * ModbusException when either fails. Values of 32 bits take two registers, low word first, while
 * each register travels high byte first.
 */
#include "tools/recorder-emulator/IoModule.h"

#include <bit>

namespace emulator {

namespace {

// Two registers for each of 16 inputs. The End constants below are exclusive, as the register
// counts are.
constexpr std::uint16_t AnalogInputRegisters = 32;
constexpr std::uint16_t StatusFirst = 64;
constexpr std::uint16_t StatusEnd = 94;
constexpr std::uint16_t AnalogOutputRegisters = 16;
// Bits are addressed from 1, so an exclusive end of 18 leaves coils 1 to 17, and 25 leaves inputs
// 1 to 24.
constexpr std::uint16_t CoilEnd = 18;
constexpr std::uint16_t InputEnd = 25;

// The sum is formed in size_t, so it cannot wrap at 16 bits: start 65535 with count 2 ends at
// 65537 and is refused.
bool Inside(std::size_t start, std::size_t count, std::size_t first, std::size_t end) {
    return start >= first && start + count <= end;
}

// Start and count of a read request; the standard's bounds on the count.
std::pair<std::uint16_t, std::uint16_t> ReadSpan(const Bytes& pdu, std::uint16_t maxCount) {
    // One function byte, two of start and two of count; the fixed size also guards the reads
    // below.
    if (pdu.size() != 5) throw ModbusException{IllegalDataValue};
    const std::uint16_t count = GetWordBE(pdu, 3);
    if (count < 1 || count > maxCount) throw ModbusException{IllegalDataValue};
    return {GetWordBE(pdu, 1), count};
}

}  // namespace

IoModuleProfile OtherMakerModule() {
    IoModuleProfile p;
    p.Vendor = "Dorvel";
    p.Product = "Dorvel-570-8";
    p.Revision = "v1.0.3";
    return p;
}

IoModule::IoModule(Device& device, IoModuleProfile profile)
    : FDevice(device), FProfile(std::move(profile)), FBits(std::make_shared<CoilStore>(CoilEnd + InputEnd)) {
    PutDWord(80, FProfile.FactoryNumber);
    PutDWord(82, FProfile.SoftwareVersion);
    FDevice.SetInputRegister(84, FProfile.Caps);
    FDevice.SetInputRegister(85, FProfile.AnalogInputs);
    FDevice.SetInputRegister(86, FProfile.AnalogOutputs);
    FDevice.SetInputRegister(87, FProfile.DiscreteInputs);
    FDevice.SetInputRegister(88, FProfile.DiscreteOutputs);
}

// With the default profile, version 0x01020000 puts 0x0000 into register 82 and 0x0102 into 83.
void IoModule::PutDWord(std::uint16_t address, std::uint32_t value) {
    FDevice.SetInputRegister(address, static_cast<std::uint16_t>(value));
    FDevice.SetInputRegister(address + 1, static_cast<std::uint16_t>(value >> 16));
}

// Input 1 takes registers 0 and 1, input 16 takes 30 and 31. The caller keeps i within the
// module's channels, since nothing is tested here.
void IoModule::SetAnalogInputBits(unsigned i, std::uint32_t bits) {
    PutDWord(static_cast<std::uint16_t>(2 * i - 2), bits);
}

// The float's bit pattern is stored unchanged: 1.0 is 0x3F800000, so the first register gets
// 0x0000 and the second 0x3F80.
void IoModule::SetAnalogInput(unsigned i, float value) { SetAnalogInputBits(i, std::bit_cast<std::uint32_t>(value)); }

std::uint32_t IoModule::AnalogOutputBits(unsigned i) const {
    const auto at = static_cast<std::uint16_t>(2 * i - 2);
    return FDevice.HoldingRegister(at) | std::uint32_t{FDevice.HoldingRegister(at + 1)} << 16;
}

void IoModule::SetStatus(std::uint16_t exception, std::uint16_t alarm, std::uint32_t measures, std::uint32_t events) {
    FDevice.SetInputRegister(64, exception);
    FDevice.SetInputRegister(65, alarm);
    PutDWord(66, measures);
    PutDWord(68, events);
}

Bytes IoModule::ReadInputRegisters(const Bytes& pdu) const {
    const auto [start, count] = ReadSpan(pdu, 125);
    // The span must lie wholly inside one of the two windows; 30 with count 4 is refused though it
    // begins on valid registers.
    if (!Inside(start, count, 0, AnalogInputRegisters) && !Inside(start, count, StatusFirst, StatusEnd))
        throw ModbusException{IllegalDataAddress};
    // The bound of 125 registers keeps the byte count at 250 or less, so it fits its single byte.
    Bytes reply{pdu[0], static_cast<std::uint8_t>(2 * count)};
    for (std::uint16_t i = 0; i < count; ++i) PutWordBE(reply, FDevice.InputRegister(start + i));
    return reply;
}

Bytes IoModule::ReadHoldingRegisters(const Bytes& pdu) const {
    const auto [start, count] = ReadSpan(pdu, 125);
    if (!Inside(start, count, 0, AnalogOutputRegisters)) throw ModbusException{IllegalDataAddress};
    Bytes reply{pdu[0], static_cast<std::uint8_t>(2 * count)};
    for (std::uint16_t i = 0; i < count; ++i) PutWordBE(reply, FDevice.HoldingRegister(start + i));
    return reply;
}

Bytes IoModule::WriteHoldingRegisters(const Bytes& pdu) {
    if (pdu.size() < 6) throw ModbusException{IllegalDataValue};
    const std::uint16_t start = GetWordBE(pdu, 1);
    const std::uint16_t count = GetWordBE(pdu, 3);
    // Two registers need a byte count of 4 and a PDU of 10 bytes. Everything is tested before the
    // first register is written, so a refused request changes nothing.
    if (count < 1 || count > 123 || pdu[5] != 2 * count || pdu.size() != 6u + 2 * count)
        throw ModbusException{IllegalDataValue};
    if (!Inside(start, count, 0, AnalogOutputRegisters)) throw ModbusException{IllegalDataAddress};
    for (std::uint16_t i = 0; i < count; ++i)
        FDevice.SetHoldingRegister(start + i, GetWordBE(pdu, 6 + 2 * i));
    // The reply repeats function, start and count, without the data.
    return Bytes(pdu.begin(), pdu.begin() + 5);
}

Bytes IoModule::ReadBits(const Bytes& pdu, bool inputs) const {
    const auto [start, count] = ReadSpan(pdu, 2000);
    if (!Inside(start, count, 1, inputs ? InputEnd : CoilEnd)) throw ModbusException{IllegalDataAddress};
    return FBits->ReadBits(pdu, inputs);
}

Bytes IoModule::WriteCoil(const Bytes& pdu) {
    // Only a request of the right size has an address to judge here; one of another size goes to
    // the store as it came.
    if (pdu.size() == 5) {
        const std::uint16_t address = GetWordBE(pdu, 1);
        if (address < 1 || address >= CoilEnd) throw ModbusException{IllegalDataAddress};
    }
    return FBits->WriteCoil(pdu);
}

std::shared_ptr<IoModule> InstallIoModule(Device& device, IoModuleProfile profile) {
    auto module = std::make_shared<IoModule>(device, std::move(profile));
    // The identification strings are copied now, so function 43 needs no module. The other
    // handlers share ownership of the module, which itself holds only a reference to the device.
    const std::vector<std::pair<std::uint8_t, std::string>> objects{
        {0, module->Profile().Vendor}, {1, module->Profile().Product}, {2, module->Profile().Revision}};
    device.SetHandler(43, [objects](const Bytes& pdu) { return DeviceIdentificationReply(pdu, objects); });
    device.SetHandler(1, [module](const Bytes& pdu) { return module->ReadBits(pdu, false); });
    device.SetHandler(2, [module](const Bytes& pdu) { return module->ReadBits(pdu, true); });
    device.SetHandler(5, [module](const Bytes& pdu) { return module->WriteCoil(pdu); });
    device.SetHandler(3, [module](const Bytes& pdu) { return module->ReadHoldingRegisters(pdu); });
    device.SetHandler(4, [module](const Bytes& pdu) { return module->ReadInputRegisters(pdu); });
    device.SetHandler(16, [module](const Bytes& pdu) { return module->WriteHoldingRegisters(pdu); });
    return module;
}

}  // namespace emulator
