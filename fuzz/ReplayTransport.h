#pragma once
// A Modbus link whose replies are the fuzz input: per exchange a flag byte
// (bit 0: an exception reply), a u16 length and the reply data after the
// unit and function bytes, checked as a transport checks a framed reply.

#include <cstring>
#include <string>

#include "ModbusMaster/MBStrings.h"
#include "ModbusMaster/ModbusMaster.h"
#include "fuzz/FuzzInput.h"

namespace fuzz {

class TReplayTransport : public ModbusMaster::CBaseModbus {
public:
    explicit TReplayTransport(TCursor& in) : FIn(in) {}
    bool IsOpen() const override { return true; }
    std::string GetName() const override { return "replay"; }
    std::string GetDescription(std::uint8_t unit) const override { return "unit " + std::to_string(unit); }
    bool GetHostAddress(const std::string&, std::uint32_t& address) override {
        address = 0;
        return false;
    }
    void Transact(std::uint8_t unit, ModbusMaster::TBaseModbusMessage& message) override {
        using namespace ModbusMaster;
        // A bounded conversation: a reader that keeps asking is cut off.
        if (FIn.Size() < 3 || ++FExchanges > 4096) throw EMBCommError(GetDescription(unit), sMBReplyTimeout);
        const std::uint8_t flags = FIn.Byte();
        std::size_t length = FIn.Byte();
        length |= std::size_t(FIn.Byte()) << 8;
        length %= MB_DATA_SIZE + 1;
        if (length > FIn.Size()) length = FIn.Size();
        message.SetRequestUnit(unit);
        std::uint8_t* reply = message.Reply();
        reply[0] = unit;
        reply[1] = message.RequestFunction() | ((flags & 1) ? 0x80 : 0);
        std::memcpy(reply + 2, FIn.Data(), length);
        FIn.Text(length);
        message.SetReplyLength(static_cast<std::uint16_t>(length + 2));
        if (!CheckReply(message)) throw EMBCommError(GetDescription(unit), sMBIncorrectReply);
    }

private:
    TCursor& FIn;
    unsigned FExchanges = 0;
};

}  // namespace fuzz
