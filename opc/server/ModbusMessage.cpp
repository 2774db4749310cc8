#include "opc/server/ModbusMessage.h"

#include <algorithm>
#include <bit>

namespace opcserver {

std::size_t TModbusFrame::DataCount() const noexcept {
    const std::size_t length = Length();
    return length < 2 ? 0 : std::min(length - 2, MessageDataSize);
}

std::uint16_t GetWordBE(const std::uint8_t* p) noexcept { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

void PutWordBE(std::uint8_t* p, std::uint16_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}

std::uint16_t GetWordLE(const std::uint8_t* p) noexcept { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

std::uint32_t GetDWordLE(const std::uint8_t* p) noexcept {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

void PutWordLE(std::uint8_t* p, std::uint16_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutDWordLE(std::uint8_t* p, std::uint32_t v) noexcept {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

int TBaseModbusMessage::GetExceptionCode() const noexcept {
    if (Reply.Function() != (Request.Function() | 0x80)) return NoExceptionReply;
    return Reply.Length() == 3 ? Reply.Data()[0] : MalformedExceptionReply;
}

void TBaseModbusMessage::SetRequestData(std::uint8_t function, std::size_t dataCount) noexcept {
    Request.SetFunction(function);
    Request.SetLength(static_cast<std::uint16_t>(std::min(dataCount, MessageDataSize) + 2));
}

TModbusCommandReadDiscreteRegisters::TModbusCommandReadDiscreteRegisters(std::uint8_t function, std::uint16_t start,
                                                                         std::uint16_t count)
    : FCount(count) {
    SetRequestData(function, 4);
    PutWordBE(Request.Data(), start);
    PutWordBE(Request.Data() + 2, count);
}

bool TModbusCommandReadDiscreteRegisters::ParseReply() {
    const int bytes = (FCount + 7) / 8;
    return Reply.Length() - 3 == bytes && Reply.Data()[0] == bytes;
}

TModbusCommandReadRegisters::TModbusCommandReadRegisters(std::uint8_t function, std::uint16_t start,
                                                         std::uint16_t count)
    : FCount(count) {
    SetRequestData(function, 4);
    PutWordBE(Request.Data(), start);
    PutWordBE(Request.Data() + 2, count);
}

bool TModbusCommandReadRegisters::ParseReply() {
    const std::int64_t bytes = 2 * std::int64_t{FCount};
    return Reply.Length() - 3 == bytes && Reply.Data()[0] == bytes;
}

std::uint16_t TModbusCommandReadRegisters::GetWord(std::size_t i) const noexcept {
    if (i >= (MessageDataSize - 1) / 2) return 0;
    return GetWordBE(Reply.Data() + 1 + 2 * i);
}

std::uint32_t TModbusCommandReadRegisters::GetDWord(std::size_t i) const noexcept {
    return std::uint32_t{GetWord(i)} | std::uint32_t{GetWord(i + 1)} << 16;
}

float TModbusCommandReadRegisters::GetFloat(std::size_t i) const noexcept {
    return std::bit_cast<float>(GetDWord(i));
}

TModbusCommand5WriteCoil::TModbusCommand5WriteCoil(std::uint16_t address) : FAddress(address) {
    SetRequestData(5, 4);
    PutWordBE(Request.Data(), address);
    PutWordBE(Request.Data() + 2, 0);
}

bool TModbusCommand5WriteCoil::ParseReply() {
    return Reply.Length() == 6 && GetWordBE(Reply.Data()) == FAddress;
}

TModbusCommand16WriteRegisters::TModbusCommand16WriteRegisters(std::uint16_t start, std::uint16_t count) {
    Request.SetFunction(16);
    PutWordBE(Request.Data(), start);
    SetCount(count);
}

void TModbusCommand16WriteRegisters::SetCount(std::uint16_t count) noexcept {
    // The data area holds 5 bytes of fields and at most 722 registers.
    count = std::min<std::uint16_t>(count, (MessageDataSize - 5) / 2);
    PutWordBE(Request.Data() + 2, count);
    Request.Data()[4] = static_cast<std::uint8_t>(2 * count);
    Request.SetLength(static_cast<std::uint16_t>(2 * count + 7));
}

void TModbusCommand16WriteRegisters::SetRegister(std::size_t i, std::uint16_t value) noexcept {
    if (i < (MessageDataSize - 5) / 2) PutWordBE(Request.Data() + 5 + 2 * i, value);
}

bool TModbusCommand16WriteRegisters::ParseReply() {
    return Reply.Length() == 6 && GetWordBE(Reply.Data()) == GetWordBE(Request.Data()) &&
           GetWordBE(Reply.Data() + 2) == GetWordBE(Request.Data() + 2);
}

TModbusCommand43ReadDeviceID::TModbusCommand43ReadDeviceID() {
    SetRequestData(43, 3);
    Request.Data()[0] = 14;  // MEI type: device identification
    Request.Data()[1] = 1;   // basic identification
    Request.Data()[2] = 0;   // from the first object
}

bool TModbusCommand43ReadDeviceID::ParseReply() { return Reply.Length() >= 8; }

std::string TModbusCommand43ReadDeviceID::GetObjectText(std::uint8_t id) const {
    const std::uint8_t* data = Reply.Data();
    const std::size_t end = Reply.DataCount();
    if (end < 6) return {};
    std::size_t at = 6;
    for (unsigned n = data[5]; n > 0 && at + 2 <= end; --n) {
        const std::uint8_t objectId = data[at];
        const std::size_t length = data[at + 1];
        at += 2;
        if (at + length > end) return {};
        if (objectId == id) return std::string(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return {};
}

}  // namespace opcserver
