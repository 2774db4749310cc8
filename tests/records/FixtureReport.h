#pragma once
// Totaliser report blocks laid out byte by byte from the record layouts:
// raw report blocks, report headers and totaliser configuration records.

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "support/InfoBlockForge.h"

namespace rpfix {

using forge::Append;
using forge::Bytes;
using forge::Table;
using forge::Ver;

// Full year in the top twelve bits.
constexpr std::uint32_t Packed(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute) {
    return year << 20 | month << 16 | day << 11 | hour << 6 | minute;
}

struct Band {
    std::size_t RawSize, RecordSize;
    unsigned Cells;
};
inline constexpr Band BandA{4428, 52, 4};
inline constexpr Band BandB{8508, 100, 8};
inline constexpr Band BandC{16668, 196, 16};

// One recorder line of each layout: the totaliser record it uses and how
// many totalisers a file of it holds.
struct BandCase {
    const char* Name;
    std::uint32_t Version;
    rpfix::Band Band;
    std::size_t RecordSize;  // totaliser record
    bool Legacy;
    unsigned TTL;
};

inline const BandCase Bands[] = {
    {"A 1.9.5", Ver(1, 9, 5), BandA, 80, true, 4},
    {"B 2.1.60", Ver(2, 1, 60), BandB, 200, false, 8},
    {"B 2.2.1", Ver(2, 2, 1), BandB, 80, false, 5},
    {"C 2.1.140", Ver(2, 1, 140), BandC, 248, false, 16},
};

struct Cell {
    std::uint32_t Count;
    double Value;
};

// Record `index` (0 current, 1-72 hours, 73-80 days, 81-84 months).
struct RawRecord {
    std::size_t Index;
    std::uint32_t Time;
    std::vector<Cell> Cells;
};

inline Bytes Raw(const Band& band, const std::vector<RawRecord>& records) {
    Bytes raw(band.RawSize, 0);
    // The uninterpreted words at both ends carry something, so a decoder
    // that reads them shows.
    std::memset(raw.data(), 0xA5, 4);
    std::memset(raw.data() + raw.size() - 4, 0x5A, 4);
    for (const RawRecord& r : records) {
        std::uint8_t* p = raw.data() + 4 + r.Index * band.RecordSize;
        std::memcpy(p, &r.Time, 4);
        for (std::size_t k = 0; k < r.Cells.size() && k < band.Cells; ++k) {
            std::memcpy(p + 4 + 12 * k, &r.Cells[k].Count, 4);
            std::memcpy(p + 8 + 12 * k, &r.Cells[k].Value, 8);
        }
    }
    return raw;
}

struct HeaderStamp {
    unsigned Day = 14, Month = 3, Year2 = 12, Hour = 9, Minute = 30, Second = 15;
};

inline Bytes Header(std::uint32_t version, std::uint32_t serial, std::uint8_t vendor, std::uint8_t ttlCount,
                    HeaderStamp t = {}) {
    Bytes b(20, 0);
    std::memcpy(&b[0], &version, 4);
    std::memcpy(&b[4], &serial, 4);
    b[8] = vendor;
    b[9] = ttlCount;
    b[10] = 0x77;  // reserved, carried as it is
    b[11] = 0x88;
    const std::uint32_t date = t.Year2 << 24 | t.Month << 16 | t.Day << 8;
    const std::uint32_t time = t.Hour << 24 | t.Minute << 16 | t.Second << 8;
    std::memcpy(&b[12], &date, 4);
    std::memcpy(&b[16], &time, 4);
    return b;
}

// A totaliser record of `size` bytes (80 legacy or short, 200, 248) with its
// function, units and description; texts are code page 1251 bytes.
inline Bytes TTLRecord(std::size_t size, bool legacy, unsigned function, const std::string& units,
                       const std::string& label) {
    Bytes r(size, 0);
    const auto text = [&](std::size_t at, const std::string& s) { std::memcpy(&r[at], s.data(), s.size()); };
    const float step = 0.5f;
    if (size == 248) {
        r[0] = 1;  // channel source
        r[3] = std::uint8_t(function);
        r[4] = 2;
        r[17] = 3;
        std::memcpy(&r[20], &step, 4);
        text(24, units);
        text(32, label);
        r[56] = 0x11;  // an event that the record carries
    } else {
        r[0] = 2;
        r[2] = std::uint8_t(function | 5 << 3);
        r[3] = 3;
        std::memcpy(&r[4], &step, 4);
        text(8, units);
        text(16, label);
        r[legacy ? 48 : 40] = 0x01;
    }
    return r;
}

}  // namespace rpfix
