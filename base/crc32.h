#pragma once
// The system's CRC-32: reflected polynomial 0xEDB88320, the register passed
// in and returned as it is (no inversion at either end). Every caller starts
// at 0, so the check value of "123456789" is 0x2DFD2D88, not the 0xCBF43926
// of the common variant.

#include <cstddef>
#include <cstdint>

// By carry-less products where the processor has them (128 bytes or more,
// base/Crcfolding.h), otherwise crc32_update_table; at any alignment.
std::uint32_t crc32_update(std::uint32_t crc, const void* data, std::size_t length);
// Table-driven, sixteen bytes per step.
std::uint32_t crc32_update_table(std::uint32_t crc, const void* data, std::size_t length);
// crc32_update from 0.
std::uint32_t crc32_of(const void* data, std::size_t length);

// The same function without tables, and with a 16-entry table; they exist
// for small builds and as cross-checks of the fast one.
std::uint32_t crc32_update_bitwise(std::uint32_t crc, const void* data, std::size_t length);
std::uint32_t crc32_update_nibble(std::uint32_t crc, const void* data, std::size_t length);
