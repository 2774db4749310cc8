#pragma once
// Test-side assembly of records: little-endian fields and plain texts put
// at their offsets, so a record is built from its layout table and not
// from the writer under test.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

inline void Put16(Bytes& r, std::size_t at, std::uint32_t v) {
    r.at(at) = static_cast<std::uint8_t>(v);
    r.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(Bytes& r, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) r.at(at + i) = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void PutF32(Bytes& r, std::size_t at, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(r, at, bits);
}
// ASCII text; the bytes after it stay as they are (zero in a fresh record).
inline void PutText(Bytes& r, std::size_t at, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) r.at(at + i) = static_cast<std::uint8_t>(text[i]);
}
inline std::uint16_t Get16(const Bytes& r, std::size_t at) {
    return static_cast<std::uint16_t>(r.at(at) | r.at(at + 1) << 8);
}
inline std::uint32_t Get32(const Bytes& r, std::size_t at) {
    return static_cast<std::uint32_t>(Get16(r, at)) | static_cast<std::uint32_t>(Get16(r, at + 2)) << 16;
}
// Packed decimal word: raw value in bits 0-27, decimals in bits 28-30.
inline std::uint32_t Packed(std::int32_t raw, unsigned decimals) {
    return (static_cast<std::uint32_t>(raw) & 0x0FFFFFFFu) | decimals << 28;
}

}  // namespace testsupport
