#pragma once
// The archive time stamp: 8 bytes that, read as a little-endian 64-bit
// number, sort in time order. The archive database keeps it in that form.

#include <cstdint>

#include "base/rdt.h"
#include "platform/DateTime.h"

struct TMbTimeStamp {
    std::uint8_t Hundredths;
    std::uint8_t Seconds;
    std::uint8_t Minutes;
    std::uint8_t Hours;
    std::uint8_t Day;
    std::uint8_t Month;
    std::uint16_t Year;  // full year, 1900-2099 valid
};
static_assert(sizeof(TMbTimeStamp) == 8);

// The 64-bit form the database stores and compares.
std::uint64_t MbTimeStampToUInt64(const TMbTimeStamp& stamp);
TMbTimeStamp MbTimeStampFromUInt64(std::uint64_t value);

// All zero when the packed date word is 0 (a missing recorder date).
TMbTimeStamp MbTimeStampFromRegDate(const rdt_stamp& reg);
// Invalid fields raise rtl::EConvertError.
rtl::TDateTime MbTimeStampToDateTime(const TMbTimeStamp& stamp);
// Milliseconds truncated to hundredths.
TMbTimeStamp MbTimeStampFromDateTime(rtl::TDateTime value);

// 0 = Monday.
int MbTimeStampWeekday(const TMbTimeStamp& stamp);
int MbTimeStampDayOfYear(const TMbTimeStamp& stamp);
std::int32_t MbTimeStampDayNumber(int year, int month, int day);
std::int32_t MbTimeStampDaysBetween(const TMbTimeStamp& a, const TMbTimeStamp& b);

// Shifts with carry (floor division for negative amounts).
void MbTimeStampAddTenths(TMbTimeStamp& stamp, std::int32_t tenths);
// MbTimeStampAddTenths on a copy.
TMbTimeStamp MbTimeStampAddSeconds(const TMbTimeStamp& stamp, std::int32_t tenths);
// Rounded to hundredths as rdt_add_ms does.
void MbTimeStampAddMilliseconds(TMbTimeStamp& stamp, std::int64_t ms);
void MbTimeStampAddSecondsInPlace(TMbTimeStamp& stamp, std::int32_t seconds);
void MbTimeStampAddMinutes(TMbTimeStamp& stamp, std::int32_t minutes);
void MbTimeStampAddHours(TMbTimeStamp& stamp, std::int32_t hours);
void MbTimeStampAddDays(TMbTimeStamp& stamp, std::int32_t days);

// a minus b.
std::int64_t MbTimeStampDiffTenths(const TMbTimeStamp& a, const TMbTimeStamp& b);
std::int64_t MbTimeStampDiffMs(const TMbTimeStamp& a, const TMbTimeStamp& b);
// lower <= stamp < higher, the bounds in either order; false when equal.
bool MbTimeStampInPeriod(const TMbTimeStamp& stamp, const TMbTimeStamp& a, const TMbTimeStamp& b);

// The rule of rdt_is_dst on the full year; every year has switch days.
bool MbTimeStampIsSummerTime(const TMbTimeStamp& stamp);
// A copy moved by rdt_dst_offset hours when it lies in summer time.
TMbTimeStamp MbTimeStampToSummerTime(const TMbTimeStamp& stamp);

bool MbTimeStampIsValid(const TMbTimeStamp& stamp);
bool MbTimeStampDateIsValid(const TMbTimeStamp& stamp);
bool MbTimeStampTimeIsValid(const TMbTimeStamp& stamp);
