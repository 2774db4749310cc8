#pragma once
// Hand assembly of device records and information blocks for tests, from
// the byte layouts alone: it shares no code with the library's writer, so a
// misreading in the library shows as a difference here.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "model/Registratorinfo.h"

namespace forge {

using Bytes = std::vector<std::uint8_t>;

// A zero-filled record whose fields are set at their offsets.
class Rec {
public:
    explicit Rec(std::size_t size) : B(size, 0) {}
    Rec& U8(std::size_t at, unsigned v);
    Rec& U16(std::size_t at, unsigned v);
    Rec& U32(std::size_t at, std::uint32_t v);
    Rec& U32BE(std::size_t at, std::uint32_t v);
    Rec& F32(std::size_t at, float v);
    Rec& Resize(std::size_t size);
    Bytes B;
};

constexpr std::uint32_t Ver(unsigned a, unsigned b, unsigned c, unsigned d = 0) {
    return std::uint32_t(a) << 24 | std::uint32_t(b) << 16 | std::uint32_t(c) << 8 | d;
}

std::uint16_t Crc16Modbus(const std::uint8_t* data, std::size_t n);

// Record table: {id, count, u16 size}, the records, CRC-16 low byte first.
Bytes Table(std::uint8_t id, const std::vector<Rec>& records);
// One table of equal-sized records given as raw bytes.
Bytes Table(std::uint8_t id, std::size_t count, std::size_t size, const Bytes& items);
void Append(Bytes& out, const Bytes& piece);
void AppendWord(Bytes& out, unsigned v);

// ---- Records of a consistent sample device per firmware band ----

// Long general-info record (188 bytes with 9 descriptors, or 207 with 10):
// descriptors 0..20 to 0..100 with one decimal.
Rec LongGeneral(std::size_t size, std::uint32_t measuringFw, unsigned physicalAI, unsigned aiEntries,
                unsigned di, unsigned dos);
// Short general-info record of 1.8 (record sizes 12, 1, 1) or 1.10.
Rec ShortGeneral(bool v18, std::uint32_t measuringFw, unsigned model, unsigned descriptors,
                 unsigned physicalAI, unsigned aiEntries, unsigned di, unsigned dos);
// The 48-byte record of 2.x.
Rec General2x(std::uint32_t measuringFw, unsigned model, unsigned descriptors, unsigned physicalAI,
              unsigned aiEntries, unsigned ao, unsigned di, unsigned dos, unsigned powerSupplies,
              std::initializer_list<unsigned> slots);

// Device-info records: the first 12 bytes and the counts of a small device.
Rec DeviceA(std::uint32_t fw, std::uint32_t options);
Rec DeviceB(std::uint32_t fw, std::uint32_t options);
Rec DeviceC(std::uint32_t fw, std::uint32_t options);  // serial port count set on 1.8 only
Rec DeviceD(std::uint32_t fw, std::uint32_t options, unsigned model);
// Forms E to H by size (28, 32, 44, 64); the fields of larger forms are
// filled only where the record has room; a 64-byte record carries the
// scheme size of the model's screen.
Rec Device2x(std::size_t size, std::uint32_t fw, std::uint32_t options, unsigned model);

// Per-item records.
Rec Descriptor14(unsigned type, unsigned decimals, float top, float rangeMin, float rangeMax);
Rec AIList10(std::initializer_list<unsigned> signals);
Rec AIList12(unsigned kind, unsigned number, std::initializer_list<unsigned> signals);
Rec AIMask(std::size_t size, unsigned kind, unsigned number, std::uint32_t mask);
std::vector<Rec> Repeat(const Rec& record, std::size_t n);

// Every member and derived list of a device as text: two devices are equal
// when their texts are, and a failed comparison shows where they differ.
std::string Describe(const TRegInfo& info);

}  // namespace forge
