#pragma once
// Standard register requests built as plain messages, for the link tests.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"

namespace testsupport {

using ModbusMaster::PduGetWordBE;
using ModbusMaster::PduSetWordBE;
using ModbusMaster::TBaseModbusMessage;

// Register reads and writes as the recorder operations build them: plain
// messages with big-endian data.
class TReadRegisters : public TBaseModbusMessage {
public:
    TReadRegisters(std::uint8_t function, std::uint16_t address, std::uint16_t count) : FCount(count) {
        SetRequestFunction(function);
        PduSetWordBE(Request(), 0, address);
        PduSetWordBE(Request(), 2, count);
        SetRequestLength(6);
    }
    bool ParseReply() override {
        return ReplyDataLength() == 1u + 2u * FCount && ReplyData()[0] == 2 * FCount;
    }
    std::uint32_t ExpectedReplyLength() const override { return 3u + 2u * FCount; }
    std::vector<std::uint16_t> Values() const {
        std::vector<std::uint16_t> v;
        for (std::uint16_t i = 0; i < FCount; ++i) v.push_back(PduGetWordBE(Reply(), 1 + 2u * i));
        return v;
    }

private:
    std::uint16_t FCount;
};

class TWriteRegister : public TBaseModbusMessage {
public:
    TWriteRegister(std::uint16_t address, std::uint16_t value) {
        SetRequestFunction(6);
        PduSetWordBE(Request(), 0, address);
        PduSetWordBE(Request(), 2, value);
        SetRequestLength(6);
    }
    bool ParseReply() override {
        return ReplyDataLength() == 4 && std::equal(ReplyData(), ReplyData() + 4, RequestData());
    }
    std::uint32_t ExpectedReplyLength() const override { return 6; }
};

class TWriteRegisters : public TBaseModbusMessage {
public:
    TWriteRegisters(std::uint16_t address, const std::vector<std::uint16_t>& values) {
        SetRequestFunction(16);
        PduSetWordBE(Request(), 0, address);
        PduSetWordBE(Request(), 2, static_cast<std::uint16_t>(values.size()));
        RequestData()[4] = static_cast<std::uint8_t>(2 * values.size());
        for (std::size_t i = 0; i < values.size(); ++i) PduSetWordBE(Request(), 5 + 2 * i, values[i]);
        SetRequestLength(static_cast<std::uint16_t>(7 + 2 * values.size()));
    }
    bool ParseReply() override {
        return ReplyDataLength() == 4 && std::equal(ReplyData(), ReplyData() + 4, RequestData());
    }
    std::uint32_t ExpectedReplyLength() const override { return 6; }
};

}  // namespace testsupport
