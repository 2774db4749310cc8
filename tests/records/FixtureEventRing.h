#pragma once
// Event-log rings and headers laid out byte by byte from the record layouts,
// independent of the library's structures.

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/InfoBlockForge.h"
#include "support/RecordBytes.h"

namespace evfix {

using testsupport::Bytes;
using forge::Ver;

using testsupport::Put16;
using testsupport::Put32;
using forge::Append;
using forge::Table;

// Date word: weekday, day, month, year - 2000; time word: hundredths,
// seconds, minutes, hours.
struct Stamp {
    unsigned Day = 1, Month = 1, Year = 20, Hour = 0, Minute = 0, Second = 0, Hundredths = 0, Weekday = 0;
    std::uint32_t Date() const { return Year << 24 | Month << 16 | Day << 8 | Weekday; }
    std::uint32_t Time() const { return Hour << 24 | Minute << 16 | Second << 8 | Hundredths; }
};

// One 30-byte slot; the last six bytes as the caller gives them.
struct Slot {
    std::uint32_t Tape = 0xFFFFFFFF;
    std::uint32_t Gmc = 0xFFFFFFFF;
    Stamp Begin;
    std::uint32_t EndDate = 0, EndTime = 0;
    std::uint8_t Tail[6] = {0, 0, 0, 0, 0, 0};

    Bytes Make() const {
        Bytes b(30, 0);
        Put32(b, 0, Tape);
        Put32(b, 4, Gmc);
        Put32(b, 8, Begin.Date());
        Put32(b, 12, Begin.Time());
        Put32(b, 16, EndDate);
        Put32(b, 20, EndTime);
        std::memcpy(&b[24], Tail, 6);
        return b;
    }
};

// Ring of `capacity` empty slots with the given ones placed.
inline Bytes Ring(std::size_t capacity, const std::vector<std::pair<std::size_t, Slot>>& slots) {
    Bytes ring(capacity * 30, 0);
    for (const auto& [at, slot] : slots) {
        const Bytes b = slot.Make();
        std::memcpy(&ring[at * 30], b.data(), 30);
    }
    return ring;
}

struct HeaderFields {
    std::uint32_t Serial = 1234;
    std::uint8_t Vendor = 1;
    std::uint32_t Version = 0;
    std::uint32_t Capacity = 0, Count = 0, Head = 0, LastId = 0;
    Stamp Time{15, 6, 21, 12, 30, 0, 0, 2};
    std::uint32_t AICount = 8;  // legacy only
};

inline HeaderFields Fields(std::uint32_t version, std::uint32_t capacity, std::uint32_t count, std::uint32_t head,
                           std::uint32_t lastId) {
    HeaderFields h;
    h.Version = version;
    h.Capacity = capacity;
    h.Count = count;
    h.Head = head;
    h.LastId = lastId;
    return h;
}

inline Bytes HeaderV2(const HeaderFields& h) {
    Bytes b(32, 0);
    Put32(b, 0, std::uint32_t(h.Vendor) << 24 | (h.Serial & 0xFFFFFF));
    Put32(b, 4, h.Version);
    Put32(b, 8, h.Capacity);
    Put32(b, 12, h.Count);
    Put32(b, 16, h.Head);
    Put32(b, 20, h.LastId);
    Put32(b, 24, h.Time.Date());
    Put32(b, 28, h.Time.Time());
    return b;
}

// 44 bytes; buffer size and CRC as given (the CRC of the ring by default).
inline Bytes HeaderV15(const HeaderFields& h, const Bytes& ring, long bufferSize = -1) {
    Bytes b(44, 0);
    Put32(b, 0, 48);
    Put32(b, 4, h.Serial);
    Put32(b, 8, h.Version);
    Put32(b, 12, h.AICount);
    Put32(b, 16, h.Capacity);
    Put32(b, 20, h.Count);
    Put32(b, 24, h.Head);
    Put32(b, 28, h.LastId);
    Put32(b, 32, h.Time.Date());
    Put32(b, 36, h.Time.Time());
    Put16(b, 40, bufferSize < 0 ? unsigned(h.Capacity * 30) : unsigned(bufferSize));
    Put16(b, 42, forge::Crc16Modbus(ring.data(), ring.size()));
    return b;
}

// The 52-byte reply of a legacy device: magic, header, one extra word.
inline Bytes LegacyReply(const Bytes& header44, std::uint32_t extra) {
    Bytes b{'R', 'L', 'E', 'U'};
    Append(b, header44);
    b.resize(52);
    Put32(b, 48, extra);
    return b;
}

}  // namespace evfix
