#pragma once
// The standard register write of function 16 (write multiple registers);
// its data are big-endian, as the register functions of every device are.

#include <cstdint>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"

namespace ModbusMaster {

class TModbusCommand16WriteRegisters : public TBaseModbusMessage {
public:
    // The most registers one request may carry.
    static constexpr std::size_t MaxCount = 123;

    // rtl::Exception "Invalid Quantity of Registers" for no value or more than MaxCount.
    TModbusCommand16WriteRegisters(std::uint16_t start, const std::vector<std::uint16_t>& values);
    // The reply echoes the start register and the count, nothing else.
    bool ParseReply() override;
    std::uint32_t ExpectedReplyLength() const override { return 6; }

    std::uint16_t Start() const noexcept { return FStart; }
    std::uint16_t Count() const noexcept { return FCount; }

private:
    std::uint16_t FStart;
    std::uint16_t FCount;
};

}  // namespace ModbusMaster
