#include "base/crc32.h"

#include <array>

namespace {

constexpr std::uint32_t kPoly = 0xEDB88320u;

using Table = std::array<std::uint32_t, 256>;

constexpr std::array<Table, 8> MakeTables() {
    std::array<Table, 8> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ kPoly : c >> 1;
        t[0][i] = c;
    }
    // Table k is table k-1 followed by one more zero byte.
    for (int k = 1; k < 8; ++k)
        for (std::uint32_t i = 0; i < 256; ++i)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

constexpr std::array<std::uint32_t, 16> MakeNibbleTable() {
    std::array<std::uint32_t, 16> t{};
    for (std::uint32_t i = 0; i < 16; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 4; ++k) c = (c & 1) ? (c >> 1) ^ kPoly : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr auto kTables = MakeTables();
constexpr auto kNibble = MakeNibbleTable();

inline std::uint32_t LoadLE32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint32_t Byte(std::uint32_t crc, unsigned char b) {
    return (crc >> 8) ^ kTables[0][(crc ^ b) & 0xFF];
}

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t length) {
    auto p = static_cast<const unsigned char*>(data);
    while (length > 0 && (reinterpret_cast<std::uintptr_t>(p) & 3) != 0) {
        crc = Byte(crc, *p++);
        --length;
    }
    while (length >= 8) {
        const std::uint32_t lo = crc ^ LoadLE32(p);
        const std::uint32_t hi = LoadLE32(p + 4);
        crc = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
              kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
              kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
        p += 8;
        length -= 8;
    }
    while (length-- > 0) crc = Byte(crc, *p++);
    return crc;
}

std::uint32_t crc32_of(const void* data, std::size_t length) {
    return crc32_update(0, data, length);
}

std::uint32_t crc32_update_bitwise(std::uint32_t crc, const void* data, std::size_t length) {
    auto p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ kPoly : crc >> 1;
    }
    return crc;
}

std::uint32_t crc32_update_nibble(std::uint32_t crc, const void* data, std::size_t length) {
    auto p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= p[i];
        crc = (crc >> 4) ^ kNibble[crc & 0x0F];
        crc = (crc >> 4) ^ kNibble[crc & 0x0F];
    }
    return crc;
}
