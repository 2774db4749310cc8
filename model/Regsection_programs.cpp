/*
 * Puts numbers together from single bytes by shifting, lowest byte first, so the stored form does
 * not depend on the host's byte order. The write functions split a value the same way and pass it
 * to the stream as one buffer.
 */
#include "model/Regsection_programs.h"

#include "platform/Stream.h"

namespace RegProgramsIO {

std::uint8_t ReadU8(rtl::TStream& stream) {
    std::uint8_t b;
    stream.ReadBuffer(&b, 1);
    return b;
}

std::uint16_t ReadU16(rtl::TStream& stream) {
    std::uint8_t b[2];
    stream.ReadBuffer(b, 2);
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::uint32_t ReadU32(rtl::TStream& stream) {
    std::uint8_t b[4];
    stream.ReadBuffer(b, 4);
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void WriteU8(rtl::TStream& stream, std::uint8_t value) { stream.WriteBuffer(&value, 1); }

void WriteU16(rtl::TStream& stream, std::uint16_t value) {
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
    stream.WriteBuffer(b, 2);
}

void WriteU32(rtl::TStream& stream, std::uint32_t value) {
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                               static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    stream.WriteBuffer(b, 4);
}

}  // namespace RegProgramsIO
