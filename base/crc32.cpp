/*
 * Computes one CRC-32 by several routes that agree on the result. crc32_update first tries
 * folding, which reduces a long buffer to 16 bytes and a tail for the table routine; otherwise
 * that routine takes the whole buffer. Passing each result into the next call continues the CRC
 * over data that arrives in pieces.
 */
#include "base/crc32.h"

#include "base/Crcfolding.h"

#include <array>
#include <bit>
#include <cstring>


namespace {

constexpr std::uint32_t kPoly = 0xEDB88320u;

// Sixteen bytes per step.
constexpr int kSlices = 16;

// Entry i is the register i after four single-bit steps: 1 becomes kPoly, then three plain shifts
// give 0x1DB71064.
constexpr std::array<std::uint32_t, 16> MakeNibbleTable() {
    std::array<std::uint32_t, 16> t{};
    for (std::uint32_t i = 0; i < 16; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 4; ++k) c = (c & 1) ? (c >> 1) ^ kPoly : c >> 1;
        t[i] = c;
    }
    return t;
}

constexpr auto kTables = MakeCrcSliceTables<std::uint32_t, kSlices>(kPoly);
constexpr TCrcFolding kCrc32Folding = MakeCrcFolding(0x104C11DB7u, 32);
constexpr auto kNibble = MakeNibbleTable();

inline std::uint32_t LoadLE32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

inline std::uint32_t Byte(std::uint32_t crc, unsigned char b) {
    return (crc >> 8) ^ kTables[0][(crc ^ b) & 0xFF];
}

// The four bytes of w, the first of them `first` bytes before the end of
// the step.
inline std::uint32_t Word(std::uint32_t w, int first) {
    return kTables[first][w & 0xFF] ^ kTables[first - 1][(w >> 8) & 0xFF] ^
           kTables[first - 2][(w >> 16) & 0xFF] ^ kTables[first - 3][w >> 24];
}

}  // namespace

std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t length) {
    auto p = static_cast<const unsigned char*>(data);
    unsigned char rest[16];
    // Folding has already mixed crc into rest, so the table run over rest starts from 0 and then
    // goes on through the tail left in p and length.
    if (CrcFold(kCrc32Folding, crc, p, length, rest))
        return crc32_update_table(crc32_update_table(0, rest, 16), p, length);
    return crc32_update_table(crc, data, length);
}

std::uint32_t crc32_update_table(std::uint32_t crc, const void* data, std::size_t length) {
    auto p = static_cast<const unsigned char*>(data);
    // The register covers four bytes, so it is mixed into the first word only. Table numbers fall
    // from 15 to 0, the count of bytes still to come in the step. A length of 35 takes two steps,
    // then three single bytes.
    for (; length >= kSlices; p += kSlices, length -= kSlices)
        crc = Word(crc ^ LoadLE32(p), 15) ^ Word(LoadLE32(p + 4), 11) ^ Word(LoadLE32(p + 8), 7) ^
              Word(LoadLE32(p + 12), 3);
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
        // The low nibble goes first because the reflected register shifts right; the second line
        // handles the high one.
        crc = (crc >> 4) ^ kNibble[crc & 0x0F];
        crc = (crc >> 4) ^ kNibble[crc & 0x0F];
    }
    return crc;
}
