#include "base/Crc16.h"

#include <array>
#include <bit>
#include <cstring>

#include "base/Crcfolding.h"

namespace ModbusMaster {

namespace {

// Eight bytes per step (one table alone costs a dependent lookup per byte,
// which the record tables of a configuration file feel).
constexpr int kCrc16Slices = 8;

constexpr auto CrcTables = MakeCrcSliceTables<std::uint16_t, kCrc16Slices>(0xA001u);
constexpr TCrcFolding kCrc16Folding = MakeCrcFolding(0x18005u, 16);

inline std::uint16_t Crc16Byte(std::uint16_t crc, std::uint8_t b) {
    return static_cast<std::uint16_t>(CrcTables[0][(crc ^ b) & 0xFFu] ^ (crc >> 8));
}

std::uint16_t TableCRC16(std::uint16_t crc, const std::uint8_t* p, std::size_t length) noexcept {
    for (; length >= kCrc16Slices; p += kCrc16Slices, length -= kCrc16Slices) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
        w ^= crc;
        crc = static_cast<std::uint16_t>(
            CrcTables[7][w & 0xFF] ^ CrcTables[6][(w >> 8) & 0xFF] ^ CrcTables[5][(w >> 16) & 0xFF] ^
            CrcTables[4][(w >> 24) & 0xFF] ^ CrcTables[3][(w >> 32) & 0xFF] ^ CrcTables[2][(w >> 40) & 0xFF] ^
            CrcTables[1][(w >> 48) & 0xFF] ^ CrcTables[0][w >> 56]);
    }
    for (; length > 0; --length) crc = Crc16Byte(crc, *p++);
    return crc;
}

}  // namespace

std::uint16_t UpdateCRC16(std::uint16_t crc, const void* data, std::size_t length) noexcept {
    const auto* p = static_cast<const std::uint8_t*>(data);
    unsigned char rest[16];
    if (CrcFold(kCrc16Folding, crc, p, length, rest)) return TableCRC16(TableCRC16(0, rest, 16), p, length);
    return TableCRC16(crc, p, length);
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
