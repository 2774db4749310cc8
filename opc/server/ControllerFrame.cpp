#include "opc/server/ControllerFrame.h"

namespace opcserver {

std::size_t ControllerValueSize(std::uint8_t type) noexcept {
    static constexpr std::uint8_t sizes[8] = {1, 1, 1, 2, 2, 4, 4, 4};
    return type < 8 ? sizes[type] : 0;
}

std::uint8_t CalcCRC8(const std::uint8_t* bytes, std::size_t n) noexcept {
    std::uint8_t crc = 0xFF;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = bytes[i];
        for (int bit = 0; bit < 8; ++bit, b >>= 1) {
            if ((crc ^ b) & 1)
                crc = static_cast<std::uint8_t>(((crc ^ 0x18) >> 1) | 0x80);
            else
                crc >>= 1;
        }
    }
    return crc;
}

void TControllerFrame::BuildRead(std::uint8_t address, std::uint8_t second, std::uint8_t third) noexcept {
    FrameKind = Read;
    RequestBytes[0] = address;
    RequestBytes[1] = second;
    RequestBytes[2] = third;
    RequestBytes[3] = 0;
    RequestBytes[4] = CalcCRC8(RequestBytes, 4);
    RequestLength = 5;
}

void TControllerFrame::BuildWrite(std::uint8_t address, std::uint8_t second, std::uint8_t third,
                                  TControllerValue value) noexcept {
    FrameKind = Write;
    RequestBytes[0] = address;
    RequestBytes[1] = second;
    RequestBytes[2] = third;
    RequestBytes[3] = 1;
    const std::uint8_t type = value.Type & 0x0F;
    RequestBytes[4] = type;
    const std::size_t size = ControllerValueSize(type);
    for (std::size_t i = 0; i < size; ++i) RequestBytes[5 + i] = static_cast<std::uint8_t>(value.Data >> (8 * i));
    RequestBytes[5 + size] = CalcCRC8(RequestBytes, 5 + size);
    RequestLength = static_cast<std::uint32_t>(size + 6);
}

bool TControllerFrame::CheckAnswerCRC(std::size_t n) const noexcept {
    return n >= MinAnswer && n <= AnswerRoom && AnswerBytes[n - 1] == CalcCRC8(AnswerBytes, n - 1);
}

bool TControllerFrame::CheckAnswer() const noexcept {
    if (AnswerLength < MinAnswer || AnswerLength > AnswerRoom) return false;
    bool matched = false;
    for (int i = 0; i < 4; ++i) matched = matched || AnswerBytes[i] == RequestBytes[i];
    if (!matched) return false;
    if (FrameKind == Read) {
        if (AnswerLength < 6) return false;
        const std::uint8_t type = AnswerBytes[4] & 0x0F;
        return type < 8 && AnswerLength - 6 == ControllerValueSize(type);
    }
    if (FrameKind == Write) return AnswerLength == 5;
    return true;
}

TControllerValue TControllerFrame::GetValue() const noexcept {
    TControllerValue value;
    value.Type = AnswerBytes[4] & 0x0F;
    const std::size_t size = ControllerValueSize(value.Type);
    for (std::size_t i = 0; i < size; ++i) value.Data |= std::uint32_t{AnswerBytes[5 + i]} << (8 * i);
    return value;
}

}  // namespace opcserver
