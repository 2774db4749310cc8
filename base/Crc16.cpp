#include "base/Crc16.h"

#include <array>

namespace ModbusMaster {

namespace {

constexpr std::array<std::uint16_t, 256> MakeTable() {
    std::array<std::uint16_t, 256> table {};
    for (unsigned i = 0; i < 256; ++i) {
        std::uint16_t c = static_cast<std::uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit) c = (c & 1u) ? static_cast<std::uint16_t>((c >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> CrcTable = MakeTable();

}  // namespace

std::uint16_t UpdateCRC16(std::uint16_t crc, const void* data, std::size_t length) noexcept {
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < length; ++i)
        crc = static_cast<std::uint16_t>(CrcTable[(crc ^ p[i]) & 0xFFu] ^ (crc >> 8));
    return crc;
}

std::uint16_t CalcCRC16(const void* data, std::size_t length) noexcept {
    return UpdateCRC16(0xFFFF, data, length);
}

bool CheckFrameCRC16(const void* frame, std::size_t length) noexcept {
    if (length < 2) return false;
    const auto* p = static_cast<const std::uint8_t*>(frame);
    const std::uint16_t c = CalcCRC16(p, length - 2);
    return p[length - 2] == (c & 0xFFu) && p[length - 1] == (c >> 8);
}

}  // namespace ModbusMaster
