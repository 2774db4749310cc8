#include "ModbusMaster/MBRegisters.h"

#include "platform/Exception.h"

namespace ModbusMaster {

TModbusCommand16WriteRegisters::TModbusCommand16WriteRegisters(std::uint16_t start,
                                                               const std::vector<std::uint16_t>& values)
    : FStart(start), FCount(static_cast<std::uint16_t>(values.size())) {
    if (values.empty() || values.size() > MaxCount) throw rtl::Exception("Invalid Quantity of Registers");
    SetRequestFunction(16);
    PduSetWordBE(Request(), 0, start);
    PduSetWordBE(Request(), 2, FCount);
    RequestData()[4] = static_cast<std::uint8_t>(2 * FCount);
    for (std::size_t i = 0; i < values.size(); ++i) PduSetWordBE(Request(), 5 + 2 * i, values[i]);
    // Unit, function, start, count, byte count and the values.
    SetRequestLength(static_cast<std::uint16_t>(7 + 2 * FCount));
}

bool TModbusCommand16WriteRegisters::ParseReply() {
    return ReplyLength() == 6 && PduGetWordBE(Reply(), 0) == FStart && PduGetWordBE(Reply(), 2) == FCount;
}

}  // namespace ModbusMaster
