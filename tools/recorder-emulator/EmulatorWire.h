#pragma once
// Frame arithmetic of the device side: CRC-16 of serial frames, the
// seven-byte head of TCP and UDP frames, and the length a serial request of
// a standard function must have.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace emulator {

using Bytes = std::vector<std::uint8_t>;

// Largest PDU (function and data) the head of a network frame may announce:
// the recorder's own functions carry up to 1451 bytes behind the unit.
inline constexpr std::size_t MaxNetworkPdu = 1451;
inline constexpr std::size_t NetworkHeadSize = 7;  // transaction, protocol, length, unit
// A serial frame is unit, PDU and two CRC bytes, 256 bytes at most.
inline constexpr std::size_t MaxSerialFrame = 256;

// CRC-16 with the reflected polynomial 0xA001, register starting at 0xFFFF,
// no final inversion.
std::uint16_t Crc16(std::span<const std::uint8_t> data);

// Unit, PDU, CRC low byte, CRC high byte.
Bytes BuildSerialFrame(std::uint8_t unit, std::span<const std::uint8_t> pdu);
// At least unit, function and CRC, and the last two bytes are the CRC of
// the others, low byte first.
bool SerialFrameValid(std::span<const std::uint8_t> frame);

// Total length of a serial request (CRC included) for the functions whose
// request length follows from their first bytes; for function 15 or 16 the
// answer may grow once the byte count has arrived, so callers ask again
// with more bytes. Nothing for functions the device cannot size.
std::optional<std::size_t> SerialRequestLength(std::span<const std::uint8_t> received);

// The time `bytes` take on a serial line of `baud`: ten bits a byte
// (start, eight data, stop), the figure a declared baud is judged by.
inline std::chrono::microseconds LineTime(std::size_t bytes, unsigned baud) {
    return std::chrono::microseconds(baud ? bytes * 10 * 1000000 / baud : 0);
}

struct NetworkHead {
    std::uint16_t Transaction = 0;
    std::uint16_t Protocol = 0;
    std::uint16_t Length = 0;  // unit and PDU
    std::uint8_t Unit = 0;
};

// Reads the seven head bytes; the caller guarantees there are seven.
NetworkHead ParseNetworkHead(std::span<const std::uint8_t> bytes);
Bytes BuildNetworkFrame(std::uint16_t transaction, std::uint8_t unit,
                        std::span<const std::uint8_t> pdu);

inline std::uint16_t GetWordBE(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
inline void PutWordBE(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    bytes.push_back(static_cast<std::uint8_t>(value));
}

// The recorder's own functions carry their fields low byte first.
inline std::uint16_t GetWordLE(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
inline std::uint32_t GetDWordLE(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{GetWordLE(bytes, at)} | std::uint32_t{GetWordLE(bytes, at + 2)} << 16;
}
inline void PutWordLE(Bytes& bytes, std::uint16_t value) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void PutDWordLE(Bytes& bytes, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace emulator
