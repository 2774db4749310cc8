#pragma once
// The recorder's 8-byte time stamp and the packed time word of its reports,
// with the calendar arithmetic the history readers need; the tape header
// record and the repair of times that faulty firmware wrote into it; the
// packed decimals of the section headers; and local time to UTC by the
// time-zone rules of the stamp's own date.

#include <array>
#include <cstdint>
#include <optional>

#include "opc/server/ItemSpace.h"

namespace opcserver {

// major.minor.build.sub, one byte each, major on top.
constexpr std::uint32_t RecorderVersion(unsigned major, unsigned minor, unsigned build, unsigned sub = 0) {
    return (major & 0xFF) << 24 | (minor & 0xFF) << 16 | (build & 0xFF) << 8 | (sub & 0xFF);
}
constexpr bool VersionIn(std::uint32_t v, std::uint32_t from, std::uint32_t to) { return v >= from && v <= to; }

// Bytes as the recorder stores them.
struct TRecorderTime {
    std::uint8_t weekday = 0;  // copied, never computed
    std::uint8_t day = 0;
    std::uint8_t month = 0;
    std::uint8_t year = 0;     // year - 2000
    std::uint8_t hundredths = 0;
    std::uint8_t seconds = 0;
    std::uint8_t minutes = 0;
    std::uint8_t hours = 0;

    static TRecorderTime FromBytes(const std::uint8_t* p) noexcept;
    void ToBytes(std::uint8_t* p) const noexcept;
    bool operator==(const TRecorderTime&) const = default;
};
static_assert(sizeof(TRecorderTime) == 8);

// The fields of the platform's SYSTEMTIME.
struct SystemTime {
    std::uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0;
    std::uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
    bool operator==(const SystemTime&) const = default;
};

SystemTime RecorderTimeToSystemTime(const TRecorderTime& t) noexcept;
// Year, month and day first, then the time down to hundredths; the weekday
// does not count.
int CompareRecorderTime(const TRecorderTime& a, const TRecorderTime& b) noexcept;

// Packed report time word: bits 0-5 minutes, 6-10 hours, 11-15 day, 16-19
// month, 20-27 the low byte of the full year.
constexpr unsigned TimeWordMinute(std::uint32_t w) { return w & 0x3F; }
constexpr unsigned TimeWordHour(std::uint32_t w) { return (w >> 6) & 0x1F; }
constexpr unsigned TimeWordDay(std::uint32_t w) { return (w >> 11) & 0x1F; }
constexpr unsigned TimeWordMonth(std::uint32_t w) { return (w >> 16) & 0x0F; }
// Year - 2000: the low byte of 2000 is 0xD0, hence the 48.
constexpr unsigned TimeWordYear2(std::uint32_t w) { return (((w >> 20) & 0xFF) + 48) & 0xFF; }
constexpr std::uint32_t TimeWordWithDay(std::uint32_t w, unsigned day) {
    return (w & ~(0x1Fu << 11)) | (day & 0x1F) << 11;
}
TRecorderTime ReportTimeWordToRecorderTime(std::uint32_t word) noexcept;

// Signed amounts carried into the larger fields, negative ones borrowed
// with floor division; the weekday byte stays.
void RecorderTimeAddHundredths(TRecorderTime& t, std::int32_t n) noexcept;
void RecorderTimeAddSeconds(TRecorderTime& t, std::int32_t n) noexcept;
void RecorderTimeAddMinutes(TRecorderTime& t, std::int32_t n) noexcept;
void RecorderTimeAddHours(TRecorderTime& t, std::int32_t n) noexcept;
void RecorderTimeAddDays(TRecorderTime& t, std::int32_t n) noexcept;
bool IsLeapYear(int year) noexcept;
int DaysInYear(int year) noexcept;
// 1 for 1 January.
int DayOfYear(const TRecorderTime& t) noexcept;

// The one 32-byte record of a tape's header block.
struct TTapeHeader {
    std::uint32_t version = 0;
    std::uint32_t factory = 0;  // bits 0-23 factory number, 24-31 model code
    std::uint32_t reserved = 0;
    std::uint32_t sampleCount = 0;
    TRecorderTime startTime;
    TRecorderTime endTime;

    static constexpr std::size_t Size = 32;
    static TTapeHeader FromBytes(const std::uint8_t* p) noexcept;
    std::array<std::uint8_t, Size> ToBytes() const noexcept;
};

// Repairs in place the start and end times that some firmware releases
// wrote wrongly.
void AdjustTapeHeaderTimes(TTapeHeader& header) noexcept;

// Packed decimal: 28-bit signed mantissa, decimals in bits 28-30, all in
// single precision.
float pdec_pow10(unsigned decimals) noexcept;
float pdec_divide(std::int32_t mantissa, unsigned decimals) noexcept;
float pdec_to_float(std::uint32_t word) noexcept;

// Wall-clock fields (milliseconds included) to an instant: nullopt for a
// date that does not exist.
std::optional<FileTime> SystemTimeToFileTime(const SystemTime& t) noexcept;
// A local file time to UTC by the computer's time-zone rules for that very
// date: in the repeated hour of a change to winter time the earlier
// instant, and a time in the hour skipped by a change to summer time moves
// forward by the skip.
FileTime LocalFileTimeToUtc(FileTime local) noexcept;

}  // namespace opcserver
