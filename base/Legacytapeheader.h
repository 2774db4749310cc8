#pragma once
// The head and tail of a tape file of recorders below firmware 1.9.0.0:
// the 40-byte "RLTF" header in front of the information block, the
// device information and the tape's bytes, and the CRC-16/MODBUS of those
// bytes behind them. The loader, the synchroniser and the OPC server's
// archive copy all write these files.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

inline constexpr std::uint32_t LegacyTapeMagic = 0x46544C52;  // "RLTF"
inline constexpr std::uint32_t LegacyTapeHeaderSize = 40;

// The CRC-16/MODBUS of the data bytes that closes a legacy tape file, low
// byte first.
inline std::array<std::uint8_t, 2> LegacyTapeCrcBytes(std::uint16_t crc) {
    return {static_cast<std::uint8_t>(crc), static_cast<std::uint8_t>(crc >> 8)};
}

// Appends the 40-byte header (all numbers little-endian): magic, length,
// the device's firmware word and factory number, the entry's tape id and
// gmc, and its start and stop stamps as stored in the entry.
void AppendLegacyTapeHeader(std::vector<std::uint8_t>& buffer, std::uint32_t firmwareVersion,
                            std::uint32_t factoryNumber, std::uint32_t tapeId, std::uint32_t gmc,
                            std::span<const std::uint8_t, 8> start,
                            std::span<const std::uint8_t, 8> stop);
