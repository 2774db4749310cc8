#include "base/Mbtimestamp.h"

#include <array>

namespace {

// Floor-division carry of one field of range `range`; returns the carry.
std::int64_t AddToField(std::uint8_t& field, int range, std::int64_t n) {
    const std::int64_t v = field + n;
    if (v >= 0 && v < range) {
        field = static_cast<std::uint8_t>(v);
        return 0;
    }
    if (v >= range) {
        field = static_cast<std::uint8_t>(v % range);
        return v / range;
    }
    field = static_cast<std::uint8_t>(((v + 1) % range) + range - 1);
    return (v - range + 1) / range;
}

// Days before the month in a common year (year 1 is one).
int DaysBeforeCommon(int month) { return rdt_day_of_year(0, month, 1); }

// Days of 65536 consecutive years: the 16-bit year wraps, so such a span
// returns to the same year and is skipped whole.
constexpr std::int64_t kYearCycle = 65536LL * 365 + 16384 - 656 + 164;

void AddDays64(TMbTimeStamp& s, std::int64_t n) {
    std::int64_t year = s.Year;
    std::int64_t d = n + rdt_day_of_year(s.Day, s.Month, s.Year);
    if (d > kYearCycle) d = (d - 1) % kYearCycle + 1;
    if (d <= -kYearCycle) d %= kYearCycle;
    while (d > rdt_days_in_year(static_cast<int>(year))) {
        d -= rdt_days_in_year(static_cast<int>(year));
        year = (year + 1) & 0xFFFF;
    }
    while (d <= 0) {
        year = (year - 1) & 0xFFFF;
        d += rdt_days_in_year(static_cast<int>(year));
    }
    const int y = static_cast<int>(year);
    int month = 12;
    while (month > 1 && rdt_day_of_year(0, month, y) >= d) --month;
    s.Year = static_cast<std::uint16_t>(year);
    s.Month = static_cast<std::uint8_t>(month);
    s.Day = static_cast<std::uint8_t>(d - rdt_day_of_year(0, month, y));
}

void AddHours64(TMbTimeStamp& s, std::int64_t n) {
    if (const std::int64_t c = AddToField(s.Hours, 24, n)) AddDays64(s, c);
}
void AddMinutes64(TMbTimeStamp& s, std::int64_t n) {
    if (const std::int64_t c = AddToField(s.Minutes, 60, n)) AddHours64(s, c);
}
void AddSeconds64(TMbTimeStamp& s, std::int64_t n) {
    if (const std::int64_t c = AddToField(s.Seconds, 60, n)) AddMinutes64(s, c);
}

std::int64_t WholeSeconds(const TMbTimeStamp& s) {
    return (std::int64_t{s.Hours} * 60 + s.Minutes) * 60 + s.Seconds;
}

}  // namespace

std::uint64_t MbTimeStampToUInt64(const TMbTimeStamp& stamp) {
    return std::uint64_t{stamp.Hundredths} | std::uint64_t{stamp.Seconds} << 8 |
           std::uint64_t{stamp.Minutes} << 16 | std::uint64_t{stamp.Hours} << 24 |
           std::uint64_t{stamp.Day} << 32 | std::uint64_t{stamp.Month} << 40 |
           std::uint64_t{stamp.Year} << 48;
}

TMbTimeStamp MbTimeStampFromUInt64(std::uint64_t v) {
    return TMbTimeStamp{static_cast<std::uint8_t>(v),       static_cast<std::uint8_t>(v >> 8),
                        static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24),
                        static_cast<std::uint8_t>(v >> 32), static_cast<std::uint8_t>(v >> 40),
                        static_cast<std::uint16_t>(v >> 48)};
}

TMbTimeStamp MbTimeStampFromRegDate(const rdt_stamp& reg) {
    if (reg.date == 0) return TMbTimeStamp{};
    return TMbTimeStamp{static_cast<std::uint8_t>(rdt_hundredths_of(reg.time)),
                        static_cast<std::uint8_t>(rdt_seconds_of(reg.time)),
                        static_cast<std::uint8_t>(rdt_minutes_of(reg.time)),
                        static_cast<std::uint8_t>(rdt_hours_of(reg.time)),
                        static_cast<std::uint8_t>(rdt_day_of(reg.date)),
                        static_cast<std::uint8_t>(rdt_month_of(reg.date)),
                        static_cast<std::uint16_t>(2000 + rdt_year_of(reg.date))};
}

rtl::TDateTime MbTimeStampToDateTime(const TMbTimeStamp& s) {
    return rtl::EncodeDateTime(s.Year, s.Month, s.Day, s.Hours, s.Minutes, s.Seconds,
                               s.Hundredths * 10);
}

TMbTimeStamp MbTimeStampFromDateTime(rtl::TDateTime value) {
    int year, month, day, hour, min, sec, msec;
    rtl::DecodeDateTime(value, year, month, day, hour, min, sec, msec);
    return TMbTimeStamp{static_cast<std::uint8_t>(msec / 10), static_cast<std::uint8_t>(sec),
                        static_cast<std::uint8_t>(min),       static_cast<std::uint8_t>(hour),
                        static_cast<std::uint8_t>(day),       static_cast<std::uint8_t>(month),
                        static_cast<std::uint16_t>(year)};
}

int MbTimeStampWeekday(const TMbTimeStamp& s) { return rdt_julian_day(s.Day, s.Month, s.Year) % 7; }

int MbTimeStampDayOfYear(const TMbTimeStamp& s) { return rdt_day_of_year(s.Day, s.Month, s.Year); }

std::int32_t MbTimeStampDayNumber(int year, int month, int day) {
    return 365 * year + rdt_leap_days_before(year, month) + day + DaysBeforeCommon(month);
}

std::int32_t MbTimeStampDaysBetween(const TMbTimeStamp& a, const TMbTimeStamp& b) {
    // Stamps of one month, as a listing's rows and their tape's start mostly
    // are, differ by their days alone.
    if (a.Year == b.Year && a.Month == b.Month) return std::int32_t{a.Day} - std::int32_t{b.Day};
    return MbTimeStampDayNumber(a.Year, a.Month, a.Day) -
           MbTimeStampDayNumber(b.Year, b.Month, b.Day);
}

void MbTimeStampAddTenths(TMbTimeStamp& stamp, std::int32_t tenths) {
    if (const std::int64_t c = AddToField(stamp.Hundredths, 100, std::int64_t{tenths} * 10))
        AddSeconds64(stamp, c);
}

TMbTimeStamp MbTimeStampAddSeconds(const TMbTimeStamp& stamp, std::int32_t tenths) {
    TMbTimeStamp copy = stamp;
    MbTimeStampAddTenths(copy, tenths);
    return copy;
}

void MbTimeStampAddMilliseconds(TMbTimeStamp& stamp, std::int64_t ms) {
    unsigned hundredths = stamp.Hundredths;
    const std::int64_t carry = rdt_ms_to_hundredths(hundredths, ms);
    stamp.Hundredths = static_cast<std::uint8_t>(hundredths);
    if (carry != 0) AddSeconds64(stamp, carry);
}

void MbTimeStampAddSecondsInPlace(TMbTimeStamp& stamp, std::int32_t seconds) {
    AddSeconds64(stamp, seconds);
}
void MbTimeStampAddMinutes(TMbTimeStamp& stamp, std::int32_t minutes) {
    AddMinutes64(stamp, minutes);
}
void MbTimeStampAddHours(TMbTimeStamp& stamp, std::int32_t hours) { AddHours64(stamp, hours); }
void MbTimeStampAddDays(TMbTimeStamp& stamp, std::int32_t days) { AddDays64(stamp, days); }

std::int64_t MbTimeStampDiffTenths(const TMbTimeStamp& a, const TMbTimeStamp& b) {
    return std::int64_t{864000} * MbTimeStampDaysBetween(a, b) +
           10 * (WholeSeconds(a) - WholeSeconds(b)) +
           (static_cast<int>(a.Hundredths) - static_cast<int>(b.Hundredths)) / 10;
}

std::int64_t MbTimeStampDiffMs(const TMbTimeStamp& a, const TMbTimeStamp& b) {
    return std::int64_t{86400000} * MbTimeStampDaysBetween(a, b) +
           10 * ((WholeSeconds(a) - WholeSeconds(b)) * 100 +
                 (static_cast<int>(a.Hundredths) - static_cast<int>(b.Hundredths)));
}

bool MbTimeStampInPeriod(const TMbTimeStamp& stamp, const TMbTimeStamp& a, const TMbTimeStamp& b) {
    const std::uint64_t s = MbTimeStampToUInt64(stamp);
    const std::uint64_t va = MbTimeStampToUInt64(a);
    const std::uint64_t vb = MbTimeStampToUInt64(b);
    if (vb <= va) return vb <= s && s < va;
    return va <= s && s < vb;
}

bool MbTimeStampIsSummerTime(const TMbTimeStamp& s) {
    return rdt_is_dst_fields(s.Year, s.Month, s.Day, s.Hours, 0);
}

TMbTimeStamp MbTimeStampToSummerTime(const TMbTimeStamp& stamp) {
    const int offset = rdt_dst_offset.load(std::memory_order_relaxed);
    if (offset == 0) return stamp;
    // Whether a stamp lies in summer time, and where the shift takes it,
    // depend on its hour and date alone; a listing converts many stamps of
    // the same hours, so the shifted hour and date are kept per hour.
    constexpr int HourShift = 24;  // the bits below the hour: minutes, seconds, hundredths
    constexpr std::uint64_t BelowHour = (std::uint64_t{1} << HourShift) - 1;
    struct TShiftedHour {
        std::uint64_t Hour = ~std::uint64_t{0};
        int Offset = 0;
        std::uint64_t Shifted = 0;
    };
    thread_local std::array<TShiftedHour, 64> shifted;
    const std::uint64_t packed = MbTimeStampToUInt64(stamp);
    const std::uint64_t hour = packed >> HourShift;
    TShiftedHour& known = shifted[(hour ^ hour >> 6 ^ hour >> 14) % shifted.size()];
    if (known.Hour != hour || known.Offset != offset) {
        TMbTimeStamp copy = MbTimeStampFromUInt64(hour << HourShift);
        if (MbTimeStampIsSummerTime(copy)) AddHours64(copy, offset);
        known = {hour, offset, MbTimeStampToUInt64(copy) >> HourShift};
    }
    return MbTimeStampFromUInt64(known.Shifted << HourShift | (packed & BelowHour));
}

bool MbTimeStampIsValid(const TMbTimeStamp& s) {
    return MbTimeStampDateIsValid(s) && MbTimeStampTimeIsValid(s);
}

bool MbTimeStampDateIsValid(const TMbTimeStamp& s) {
    return s.Year >= 1900 && s.Year <= 2099 && s.Month >= 1 && s.Month <= 12 && s.Day >= 1 &&
           s.Day <= rdt_days_in_month(s.Month, s.Year);
}

bool MbTimeStampTimeIsValid(const TMbTimeStamp& s) {
    return s.Hours <= 23 && s.Minutes < 60 && s.Seconds < 60 && s.Hundredths < 100;
}
