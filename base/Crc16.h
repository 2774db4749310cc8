#pragma once
// CRC-16 of Modbus RTU (reflected polynomial 0xA001, register from 0xFFFF,
// no final XOR). Record tables and recorder files use the same check word.

#include <cstddef>
#include <cstdint>

namespace ModbusMaster {

// The register after feeding the bytes in; chains across pieces of a frame.
// By carry-less products where the processor has them (128 bytes or more),
// else eight bytes a step through tables.
std::uint16_t UpdateCRC16(std::uint16_t crc, const void* data, std::size_t length) noexcept;

// CRC-16/MODBUS of the bytes: UpdateCRC16(0xFFFF, ...).
std::uint16_t CalcCRC16(const void* data, std::size_t length) noexcept;

// True when the last two bytes are the CRC of the bytes before them, low
// byte first; a frame shorter than two bytes never checks.
bool CheckFrameCRC16(const void* frame, std::size_t length) noexcept;

}  // namespace ModbusMaster
