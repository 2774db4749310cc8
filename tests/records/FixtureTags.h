#pragma once
// Tags headers, ring slots, field records and tags files laid out byte by
// byte from the record layouts, independent of the library's structures.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/InfoBlockForge.h"
#include "support/RecordBytes.h"

namespace tagfix {

using testsupport::Bytes;
using forge::Ver;

using testsupport::Put16;
using testsupport::Put32;
using forge::Append;
using forge::Table;

// Seconds 0-5, minutes 6-11, hours 12-16, day 17-21, month 22-25, year - 2000 26-31.
constexpr std::uint32_t TagTime(unsigned year2, unsigned month, unsigned day, unsigned hour = 0,
                                unsigned minute = 0, unsigned second = 0) {
    return year2 << 26 | month << 22 | day << 17 | hour << 12 | minute << 6 | second;
}

struct Header {
    std::uint32_t Serial = 4321;
    std::uint8_t Vendor = 2;
    std::uint32_t Version = Ver(2, 1, 100);
    unsigned FieldCount = 0;
    unsigned Capacity = 0, Count = 0, Head = 0;
    std::uint32_t LastId = 0;
    // Weekday, day, month, year - 2000; hundredths, seconds, minutes, hours.
    std::uint8_t Stamp[8] = {2, 15, 6, 21, 0, 30, 45, 12};

    Bytes Make() const {
        Bytes b(36, 0);
        Put32(b, 0, std::uint32_t(Vendor) << 24 | (Serial & 0xFFFFFF));
        Put32(b, 4, 0xA5A5A5A5);  // not interpreted, must survive a rewrite
        Put32(b, 8, Version);
        b[12] = 0x11;
        b[14] = std::uint8_t(FieldCount);
        b[15] = 0x22;
        Put16(b, 18, Capacity);
        Put16(b, 20, Count);
        Put16(b, 22, Head);
        Put32(b, 24, LastId);
        std::memcpy(&b[28], Stamp, 8);
        return b;
    }
};

// One 104-byte slot: first word, packed time, four texts given as 1251 bytes.
inline Bytes Slot(std::uint32_t time, std::vector<std::string> texts, std::uint32_t first = 0) {
    Bytes b(104, 0);
    Put32(b, 0, first);
    Put32(b, 4, time);
    for (std::size_t i = 0; i < texts.size() && i < 4; ++i)
        std::memcpy(&b[8 + 24 * i], texts[i].data(), std::min<std::size_t>(texts[i].size(), 24));
    return b;
}

inline Bytes Ring(std::size_t capacity, const std::vector<std::pair<std::size_t, Bytes>>& slots) {
    Bytes ring(capacity * 104, 0);
    for (const auto& [at, slot] : slots) std::memcpy(&ring[at * 104], slot.data(), 104);
    return ring;
}

inline Bytes Field(std::uint8_t type, const std::string& name, const std::string& params = "") {
    Bytes b(248, 0);
    b[0] = type;
    std::memcpy(&b[4], name.data(), std::min<std::size_t>(name.size(), 24));
    std::memcpy(&b[28], params.data(), std::min<std::size_t>(params.size(), 220));
    return b;
}

inline Bytes General() {
    Bytes g(36);
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = std::uint8_t(0x30 + i);
    return g;
}

// A whole tags file; `info` goes between the ring and the general record.
inline Bytes File(const Bytes& header, const std::vector<Bytes>& fields, const Bytes& ring, const Bytes& info = {},
                  const Bytes& general = General()) {
    Bytes f{'R', 'T', 'A', 'G'};
    Append(f, Table(5, 1, 36, header));
    Bytes allFields;
    for (const auto& field : fields) Append(allFields, field);
    Append(f, Table(45, std::uint8_t(fields.size()), 248, allFields));
    Append(f, Table(51, 1, std::uint16_t(ring.size()), ring));
    Append(f, info);
    Append(f, Table(32, 1, 36, general));
    return f;
}

}  // namespace tagfix
