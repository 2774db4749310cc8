#include "base/Legacytapeheader.h"

namespace {

void AppendU32(std::vector<std::uint8_t>& buffer, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        buffer.push_back(static_cast<std::uint8_t>(value >> shift));
}

}  // namespace

void AppendLegacyTapeHeader(std::vector<std::uint8_t>& buffer, std::uint32_t firmwareVersion,
                            std::uint32_t factoryNumber, std::uint32_t tapeId, std::uint32_t gmc,
                            std::span<const std::uint8_t, 8> start,
                            std::span<const std::uint8_t, 8> stop) {
    buffer.reserve(buffer.size() + LegacyTapeHeaderSize);
    AppendU32(buffer, LegacyTapeMagic);
    AppendU32(buffer, LegacyTapeHeaderSize);
    AppendU32(buffer, firmwareVersion);
    AppendU32(buffer, factoryNumber);
    AppendU32(buffer, tapeId);
    AppendU32(buffer, gmc);
    buffer.insert(buffer.end(), start.begin(), start.end());
    buffer.insert(buffer.end(), stop.begin(), stop.end());
}
