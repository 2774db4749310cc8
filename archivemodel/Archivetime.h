#pragma once
// The small vocabulary every part of the archive model shares: the archive
// time of the database's 64-bit time columns, the 32-bit minute time of
// totaliser report rows, the channel kinds and the short channel names.

#include <cstdint>
#include <string>
#include <vector>

#include "base/Mbtimestamp.h"

namespace RegArchive {

// The 8 bytes of a TMbTimeStamp read as one little-endian integer, so that
// integer order is time order. 0 is "no time". The database keeps it in a
// signed 64-bit column; compare only through this type (unsigned).
struct ArchiveTime {
    std::uint64_t Value = 0;

    constexpr ArchiveTime() = default;
    constexpr explicit ArchiveTime(std::uint64_t value) : Value(value) {}
    explicit ArchiveTime(const TMbTimeStamp& stamp) : Value(MbTimeStampToUInt64(stamp)) {}

    // The database column's value, bit for bit.
    static constexpr ArchiveTime FromColumn(std::int64_t column) {
        return ArchiveTime(static_cast<std::uint64_t>(column));
    }
    constexpr std::int64_t ColumnValue() const { return static_cast<std::int64_t>(Value); }

    TMbTimeStamp Stamp() const { return MbTimeStampFromUInt64(Value); }
    constexpr bool IsZero() const { return Value == 0; }

    friend constexpr auto operator<=>(ArchiveTime, ArchiveTime) = default;
};

// a - b in tenths of a second (whole days and the time of day apart).
std::int64_t ArchiveTimeDiffTenths(ArchiveTime a, ArchiveTime b);
// Shifted with carry; a negative count borrows.
ArchiveTime ArchiveTimeAddTenths(ArchiveTime t, std::int32_t tenths);
// The date-time of the stamp; invalid fields raise rtl::EConvertError.
double ArchiveTimeToDateTime(ArchiveTime t);

// Texts shifted into summer time first; 0 gives "".
std::string FormatArchiveTime(ArchiveTime t);         // yyyy.mm.dd hh:nn:ss
std::string FormatArchiveTimeTenths(ArchiveTime t);   // ... hh:nn:ss.t (tenths truncated)
std::string FormatArchiveMinutes(ArchiveTime t);      // yyyy.mm.dd hh:nn
std::string FormatArchiveDate(ArchiveTime t);         // yyyy.mm.dd
std::string FormatArchiveYearMonth(ArchiveTime t);    // yyyy.mm

// Minute time: bits 0-5 minute, 6-10 hour, 11-15 day, 16-19 month, 20-31
// year; each field is cut to its width.
using MinuteTime = std::uint32_t;
MinuteTime PackMinuteTime(ArchiveTime t);
// Seconds and hundredths 0.
ArchiveTime UnpackMinuteTime(MinuteTime m);

// Display modes of a minute time; the totaliser reports pass their period
// code (1 hour, 2 day, 3 month).
enum MinuteTimeMode : int { mtmMinutes = 0, mtmHour = 1, mtmDay = 2, mtmMonth = 3 };
// Modes 0 and 1 give minutes, 2 the date, 3 year and month. Any other mode
// leaves text untouched and answers false.
bool FormatMinuteTime(int mode, MinuteTime m, std::string& text);

// The decimal text of index + 1.
std::string OneBasedIndexText(std::int32_t index);
constexpr std::uint32_t MakeVersion4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    return std::uint32_t{a} << 24 | std::uint32_t{b} << 16 | std::uint32_t{c} << 8 | d;
}
constexpr std::uint32_t MakeVersion3(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    return std::uint32_t{a} << 16 | std::uint32_t{b} << 8 | c;
}

// `ch_type` of the chinfo rows. Analog inputs and outputs become analog
// channel items, discrete inputs and outputs discrete ones; the others never
// become channel items.
enum ChannelKind : std::int32_t {
    ckAnalogInput = 0,
    ckAnalogOutput = 1,
    ckDiscreteInput = 2,
    ckDiscreteOutput = 3,
    ckSummator = 4,  // or a totaliser: a recorder has either
    ckCounter = 5,
    ckPowerSupply = 6,
    ckTimer = 7,
};
// `s_type`: the kind of input or output within its kind, compared as a byte.
using ChannelSubKind = std::uint8_t;

constexpr bool IsAnalogKind(std::int32_t chType) { return chType == ckAnalogInput || chType == ckAnalogOutput; }
constexpr bool IsDiscreteKind(std::int32_t chType) {
    return chType == ckDiscreteInput || chType == ckDiscreteOutput;
}

// "АП3", "ДВ5", ...: numbered by s_index + 1 for analog inputs and by
// ch_index + 1 otherwise; an unknown kind or sub-kind (s_type taken as a
// byte) gives "ch_type.ch_index / s_type.s_index".
std::string ChannelShortName(std::int32_t chType, std::int32_t chIndex, std::int32_t sType, std::int32_t sIndex);

// The fields that name a channel, in ChannelShortName's order: what the
// channel columns of a row set read, by these places.
inline const std::vector<std::string> ChannelKeyFields{"ch_type", "ch_index", "s_type", "s_index"};

}  // namespace RegArchive
