#include "tools/recorder-emulator/RemoteIndicator.h"

#include <stdexcept>

namespace emulator {

namespace {

// The registers a request of function 3 or 16 names, when it names any.
bool IndicatorRange(const Bytes& pdu, std::uint16_t& first, std::uint16_t& count) {
    if (pdu.size() < 5) return false;
    first = GetWordBE(pdu, 1);
    count = GetWordBE(pdu, 3);
    return true;
}

void CheckIndicatorRange(std::uint16_t first, std::uint16_t count) {
    const unsigned end = unsigned(first) + count;
    if (first < IndicatorFirstRegister || end > IndicatorLastRegister + 1u) throw ModbusException{IllegalDataAddress};
}

// An address or speed code the indicator could not take is refused whole,
// before anything is written.
void CheckIndicatorValues(const Bytes& pdu, std::uint16_t first, std::uint16_t count) {
    for (std::size_t i = 0; i < count && 7 + 2 * i < pdu.size(); ++i) {
        const unsigned r = first + i;
        const std::uint16_t value = GetWordBE(pdu, 6 + 2 * i);
        if ((r == IndicatorAddressRegister && (value < 1 || value > 247)) ||
            (r == IndicatorSpeedRegister && IndicatorBaud(value) == 0))
            throw ModbusException{IllegalDataValue};
    }
}

}  // namespace

unsigned IndicatorBaud(std::uint16_t code) { return code == 0 ? 9600 : code == 1 ? 19200 : 0; }

void InstallIndicator(Device& device, unsigned lineBaud) {
    if (device.RegisterCount() <= IndicatorLastRegister)
        throw std::invalid_argument("the indicator needs --registers 113 or more");
    for (std::uint16_t r = IndicatorFirstRegister; r <= IndicatorLastRegister; ++r) device.SetHoldingRegister(r, 0);
    device.SetHoldingRegister(100, 200);
    device.SetHoldingRegister(101, 3);
    device.SetHoldingRegister(IndicatorAddressRegister, device.Unit());
    device.SetHoldingRegister(IndicatorSpeedRegister, lineBaud == 19200 ? 1 : 0);
    device.RemoveHandler(4);
    device.RemoveHandler(6);
    device.SetHandler(3, [&device](const Bytes& pdu) {
        std::uint16_t first = 0, count = 0;
        if (IndicatorRange(pdu, first, count) && count > 0) CheckIndicatorRange(first, count);
        return device.ReadHoldingRegisters(pdu);
    });
    device.SetHandler(16, [&device](const Bytes& pdu) {
        std::uint16_t first = 0, count = 0;
        if (IndicatorRange(pdu, first, count) && count > 0) {
            CheckIndicatorRange(first, count);
            CheckIndicatorValues(pdu, first, count);
        }
        Bytes reply = device.WriteMultipleRegisters(pdu);
        const auto written = [&](std::uint16_t r) { return r >= first && r < first + count; };
        if (written(IndicatorAddressRegister))
            device.SetUnit(static_cast<std::uint8_t>(device.HoldingRegister(IndicatorAddressRegister)));
        if (written(IndicatorSpeedRegister))
            device.SetLineBaud(IndicatorBaud(device.HoldingRegister(IndicatorSpeedRegister)));
        return reply;
    });
}

}  // namespace emulator
