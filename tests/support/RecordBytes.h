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

// A zeroed record filled field by field at the offsets of a layout table.
class RecordBytes {
public:
    explicit RecordBytes(std::size_t size) : FBytes(size, 0) {}

    RecordBytes& U8(std::size_t at, std::uint8_t v) {
        FBytes.at(at) = v;
        return *this;
    }
    RecordBytes& U16(std::size_t at, std::uint16_t v) {
        U8(at, static_cast<std::uint8_t>(v));
        return U8(at + 1, static_cast<std::uint8_t>(v >> 8));
    }
    RecordBytes& U32(std::size_t at, std::uint32_t v) {
        for (int k = 0; k < 4; ++k) U8(at + k, static_cast<std::uint8_t>(v >> (8 * k)));
        return *this;
    }
    RecordBytes& F32(std::size_t at, float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U32(at, bits);
    }
    // Bytes as they stand (ASCII texts, code page 1251 texts given as bytes).
    RecordBytes& Text(std::size_t at, const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) U8(at + i, static_cast<std::uint8_t>(bytes[i]));
        return *this;
    }
    // The three high bytes of a single, as the 14-byte event block keeps it.
    RecordBytes& F24(std::size_t at, float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        U8(at, static_cast<std::uint8_t>(bits >> 8));
        U8(at + 1, static_cast<std::uint8_t>(bits >> 16));
        return U8(at + 2, static_cast<std::uint8_t>(bits >> 24));
    }

    const std::vector<std::uint8_t>& Bytes() const { return FBytes; }
    std::size_t Size() const { return FBytes.size(); }
    const std::uint8_t* Data() const { return FBytes.data(); }

private:
    std::vector<std::uint8_t> FBytes;
};

}  // namespace testsupport
