#include "base/rdt.h"

#include <algorithm>

std::atomic<int> rdt_dst_offset{0};

namespace {

constexpr int kDaysInMonth[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};
constexpr int kDaysBefore[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

constexpr bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Month fields come from devices and files: a month outside 1-12 counts
// no days before it instead of reading past the table.
constexpr int DaysBefore(int month, bool leap) {
    return (month >= 1 && month <= 12) ? kDaysBefore[leap][month - 1] : 0;
}

constexpr std::int64_t JulianDay(std::int64_t day, std::int64_t month, std::int64_t year) {
    const std::int64_t a = (14 - month) / 12;
    const std::int64_t y = year + 4800 - a;
    const std::int64_t m = month + 12 * a - 3;
    return day + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400 - 32045;
}

constexpr int LastSunday(int month, int year) {
    const int weekday = static_cast<int>(JulianDay(31, month, year) % 7);  // 6 = Sunday
    return 31 - (weekday + 1) % 7;
}

constexpr std::array<std::array<std::uint8_t, 100>, 2> MakeSwitchDays() {
    std::array<std::array<std::uint8_t, 100>, 2> t{};
    for (int y = 0; y < 100; ++y) {
        t[0][y] = static_cast<std::uint8_t>(LastSunday(3, 2000 + y));
        t[1][y] = static_cast<std::uint8_t>(LastSunday(10, 2000 + y));
    }
    return t;
}

// Floor-division carry of one field of range `range`; returns the carry.
std::int64_t AddToField(std::uint32_t& word, int shift, int range, std::int64_t n) {
    const std::int64_t v = static_cast<std::int64_t>((word >> shift) & 0xFF) + n;
    std::int64_t field;
    std::int64_t carry;
    if (v >= 0 && v < range) {
        field = v;
        carry = 0;
    } else if (v >= range) {
        field = v % range;
        carry = v / range;
    } else {
        field = ((v + 1) % range) + range - 1;
        carry = (v - range + 1) / range;
    }
    word = (word & ~(0xFFu << shift)) | static_cast<std::uint32_t>(field) << shift;
    return carry;
}

void SetDateFields(std::uint32_t& date, std::int64_t year, int month, int day) {
    date = (date & 0xFFu) | rdt_make_date(static_cast<unsigned>(year & 0xFF),
                                          static_cast<unsigned>(month), static_cast<unsigned>(day));
}

// Days in 256 consecutive year bytes; the byte wraps, so such a span
// returns to the same year and can be skipped whole.
constexpr std::int64_t kYearByteCycle = 256 * 365 + 62;

void AddDays64(rdt_stamp& s, std::int64_t n) {
    std::int64_t year = rdt_year_of(s.date);
    std::int64_t d = n + rdt_date_day_of_year(s.date);
    if (d > kYearByteCycle) d = (d - 1) % kYearByteCycle + 1;
    if (d <= -kYearByteCycle) d %= kYearByteCycle;
    while (d > rdt_days_in_year(static_cast<int>(year))) {
        d -= rdt_days_in_year(static_cast<int>(year));
        year = (year + 1) & 0xFF;
    }
    while (d <= 0) {
        year = (year - 1) & 0xFF;
        d += rdt_days_in_year(static_cast<int>(year));
    }
    const bool leap = IsLeap(year);
    int month = 12;
    while (month > 1 && DaysBefore(month, leap) >= d) --month;
    SetDateFields(s.date, year, month, static_cast<int>(d - DaysBefore(month, leap)));
}

void AddHours64(rdt_stamp& s, std::int64_t n) {
    if (const std::int64_t c = AddToField(s.time, 24, 24, n)) AddDays64(s, c);
}
void AddMinutes64(rdt_stamp& s, std::int64_t n) {
    if (const std::int64_t c = AddToField(s.time, 16, 60, n)) AddHours64(s, c);
}
void AddSeconds64(rdt_stamp& s, std::int64_t n) {
    if (const std::int64_t c = AddToField(s.time, 8, 60, n)) AddMinutes64(s, c);
}

std::int64_t TimeDiffHundredths(std::uint32_t a, std::uint32_t b) {
    const std::int64_t dh = std::int64_t(rdt_hours_of(a)) - rdt_hours_of(b);
    const std::int64_t dm = std::int64_t(rdt_minutes_of(a)) - rdt_minutes_of(b);
    const std::int64_t ds = std::int64_t(rdt_seconds_of(a)) - rdt_seconds_of(b);
    const std::int64_t dc = std::int64_t(rdt_hundredths_of(a)) - rdt_hundredths_of(b);
    return ((dh * 60 + dm) * 60 + ds) * 100 + dc;
}

rdt_stamp FromKey(std::uint64_t key) {
    return rdt_stamp{static_cast<std::uint32_t>(key >> 32), static_cast<std::uint32_t>(key)};
}

}  // namespace

constinit const std::array<std::array<std::uint8_t, 100>, 2> rdt_dst_switch_days = MakeSwitchDays();

int rdt_is_leap_year(int year) { return IsLeap(year) ? 1 : 0; }

int rdt_days_in_year(int year) { return IsLeap(year) ? 366 : 365; }

int rdt_days_in_month(int month, int year) {
    return (month >= 1 && month <= 12) ? kDaysInMonth[IsLeap(year)][month - 1] : 0;
}

int rdt_day_of_year(int day, int month, int year) { return day + DaysBefore(month, IsLeap(year)); }

int rdt_date_day_of_year(std::uint32_t date) {
    return rdt_day_of_year(static_cast<int>(rdt_day_of(date)), static_cast<int>(rdt_month_of(date)),
                           2000 + static_cast<int>(rdt_year_of(date)));
}

std::int32_t rdt_julian_day(int day, int month, int year) {
    return static_cast<std::int32_t>(JulianDay(day, month, year));
}

std::int32_t rdt_date_julian_day(std::uint32_t date) {
    return rdt_julian_day(static_cast<int>(rdt_day_of(date)), static_cast<int>(rdt_month_of(date)),
                          2000 + static_cast<int>(rdt_year_of(date)));
}

int rdt_weekday(std::uint32_t date) { return rdt_date_julian_day(date) % 7; }

std::int32_t rdt_set_weekday(std::uint32_t& date) {
    const std::int32_t jd = rdt_date_julian_day(date);
    date = (date & 0xFFFFFF00u) | static_cast<std::uint32_t>(jd % 7);
    return jd / 7;
}

void rdt_week_start(rdt_stamp& stamp) {
    // Computed, not taken from the weekday byte: stamps set from a
    // date-time carry 0 = Sunday there.
    AddDays64(stamp, -rdt_weekday(stamp.date));
    stamp.date &= 0xFFFFFF00u;
    stamp.time = 0;
}

int rdt_leap_days_before(int year, int month) {
    const int y = month < 3 ? year - 1 : year;
    return y / 4 + y / 400 - y / 100;
}

std::int32_t rdt_day_number(int year2, int month, int day) {
    return 365 * year2 + rdt_leap_days_before(2000 + year2, month) + day +
           DaysBefore(month, false) + 730000;
}

bool rdt_date_is_valid(std::uint32_t date) {
    const unsigned year = rdt_year_of(date);
    const unsigned month = rdt_month_of(date);
    const unsigned day = rdt_day_of(date);
    return year < 100 && month >= 1 && month <= 12 && day >= 1 &&
           day <= static_cast<unsigned>(
                      rdt_days_in_month(static_cast<int>(month), static_cast<int>(year)));
}

bool rdt_time_is_valid(std::uint32_t time) {
    return rdt_hours_of(time) < 24 && rdt_minutes_of(time) < 60 && rdt_seconds_of(time) < 60;
}

bool rdt_stamp_is_valid(const rdt_stamp& stamp) {
    return rdt_date_is_valid(stamp.date) && rdt_time_is_valid(stamp.time);
}

bool rdt_dmy_is_valid(int day, int month, int year) {
    return year >= 2000 && year <= 2099 && month >= 1 && month <= 12 && day >= 1 &&
           day <= rdt_days_in_month(month, year);
}

std::int64_t rdt_ms_to_hundredths(unsigned& hundredths, std::int64_t ms) {
    // 128 bits: the rounding looks at the whole total, and ms may come
    // close to the 64-bit limits.
    const __int128 t = static_cast<__int128>(hundredths) * 10 + ms;
    __int128 h;
    __int128 carry;
    if (t >= 0 && t < 1000) {
        h = t / 10;
        carry = 0;
    } else if (t >= 1000) {
        const __int128 u = t + 5;
        h = (u % 1000) / 10;
        carry = u / 1000;
    } else {
        const __int128 u = t + 6;
        if (u <= 0) {
            h = ((u % 1000) + 999) / 10;
            carry = (u - 1000) / 1000;
        } else {
            h = 0;
            carry = 0;
        }
    }
    hundredths = static_cast<unsigned>(h);
    return static_cast<std::int64_t>(carry);
}

void rdt_add_ms(rdt_stamp& stamp, std::int64_t ms) {
    unsigned hundredths = rdt_hundredths_of(stamp.time);
    const std::int64_t carry = rdt_ms_to_hundredths(hundredths, ms);
    stamp.time = (stamp.time & 0xFFFFFF00u) | hundredths;
    if (carry != 0) AddSeconds64(stamp, carry);
}

void rdt_add_hundredths(rdt_stamp& stamp, std::int32_t n) {
    if (const std::int64_t c = AddToField(stamp.time, 0, 100, n)) AddSeconds64(stamp, c);
}
void rdt_add_seconds(rdt_stamp& stamp, std::int32_t n) { AddSeconds64(stamp, n); }
void rdt_add_minutes(rdt_stamp& stamp, std::int32_t n) { AddMinutes64(stamp, n); }
void rdt_add_hours(rdt_stamp& stamp, std::int32_t n) { AddHours64(stamp, n); }
void rdt_add_days(rdt_stamp& stamp, std::int32_t n) { AddDays64(stamp, n); }

void rdt_add_months(rdt_stamp& stamp, std::int32_t n) {
    const std::int64_t v = static_cast<std::int64_t>(rdt_month_of(stamp.date)) + n;
    std::int64_t month;
    std::int64_t years = 0;
    if (v - 1 >= 12) {
        month = (v - 1) % 12 + 1;
        years = (v - 1) / 12;
    } else if (v >= 1) {
        month = v;
    } else {
        month = v % 12 + 12;
        years = (v - 12) / 12;
    }
    SetDateFields(stamp.date, rdt_year_of(stamp.date) + years, static_cast<int>(month),
                  static_cast<int>(rdt_day_of(stamp.date)));
}

void rdt_add_years(rdt_stamp& stamp, std::int32_t n) {
    const std::int64_t year = rdt_year_of(stamp.date);
    const std::int64_t target = (year + n) & 0xFF;
    int month = static_cast<int>(rdt_month_of(stamp.date));
    int day = static_cast<int>(rdt_day_of(stamp.date));
    if (month == 2 && day == 29 && IsLeap(year) && !IsLeap(target)) {
        month = 3;
        day = 1;
    }
    SetDateFields(stamp.date, target, month, day);
}

std::int32_t rdt_days_between(std::uint32_t a, std::uint32_t b) {
    return rdt_day_number(static_cast<int>(rdt_year_of(a)), static_cast<int>(rdt_month_of(a)),
                          static_cast<int>(rdt_day_of(a))) -
           rdt_day_number(static_cast<int>(rdt_year_of(b)), static_cast<int>(rdt_month_of(b)),
                          static_cast<int>(rdt_day_of(b)));
}

std::int32_t rdt_diff_months(std::uint32_t a, std::uint32_t b) {
    return 12 * (static_cast<int>(rdt_year_of(a)) - static_cast<int>(rdt_year_of(b))) +
           (static_cast<int>(rdt_month_of(a)) - static_cast<int>(rdt_month_of(b)));
}

std::int32_t rdt_diff_weeks(const rdt_stamp& a, const rdt_stamp& b) {
    rdt_stamp wa = a;
    rdt_stamp wb = b;
    rdt_week_start(wa);
    rdt_week_start(wb);
    return rdt_days_between(wa.date, wb.date) / 7;
}

std::int32_t rdt_diff_hours(const rdt_stamp& a, const rdt_stamp& b) {
    return 24 * rdt_days_between(a.date, b.date) +
           (static_cast<int>(rdt_hours_of(a.time)) - static_cast<int>(rdt_hours_of(b.time)));
}

std::int64_t rdt_diff_hundredths(const rdt_stamp& a, const rdt_stamp& b) {
    return std::int64_t{8640000} * rdt_days_between(a.date, b.date) +
           TimeDiffHundredths(a.time, b.time);
}

std::int64_t rdt_diff_seconds(const rdt_stamp& a, const rdt_stamp& b) {
    return rdt_diff_hundredths(a, b) / 100;
}

std::int64_t rdt_diff_ms(const rdt_stamp& a, const rdt_stamp& b) {
    return std::int64_t{86400000} * rdt_days_between(a.date, b.date) +
           10 * TimeDiffHundredths(a.time, b.time);
}

int rdt_compare(const rdt_stamp& a, const rdt_stamp& b) {
    const std::uint64_t ka = rdt_stamp_key(a);
    const std::uint64_t kb = rdt_stamp_key(b);
    return ka > kb ? 1 : (ka < kb ? -1 : 0);
}

bool rdt_date_in_range(std::uint32_t date, std::uint32_t from, std::uint32_t to) {
    const std::uint32_t d = date & 0xFFFFFF00u;
    return (from & 0xFFFFFF00u) <= d && d < (to & 0xFFFFFF00u);
}

bool rdt_in_period(const rdt_stamp& stamp, const rdt_stamp& start, const rdt_stamp& end) {
    const std::uint64_t k = rdt_stamp_key(stamp);
    return rdt_stamp_key(start) <= k && k < rdt_stamp_key(end);
}

bool rdt_narrow_period(const rdt_stamp& start1, const rdt_stamp& end1, rdt_stamp& start2,
                       rdt_stamp& end2) {
    const std::uint64_t s = std::max(rdt_stamp_key(start1), rdt_stamp_key(start2));
    const std::uint64_t e = std::min(rdt_stamp_key(end1), rdt_stamp_key(end2));
    if (s >= e) return false;
    start2 = FromKey(s);
    end2 = FromKey(e);
    return true;
}

bool rdt_intersect_periods(const rdt_stamp& start1, const rdt_stamp& end1,
                           const rdt_key_period& period2, rdt_key_period& out) {
    const std::uint64_t s = std::max(rdt_stamp_key(start1), period2.start);
    const std::uint64_t e = std::min(rdt_stamp_key(end1), period2.end);
    if (s >= e) return false;
    out = rdt_key_period{s, e};
    return true;
}

int rdt_dst_switch_day(int year, int row) {
    const int r = row == 0 ? 0 : 1;
    if (year >= 2000 && year <= 2099) return rdt_dst_switch_days[r][year - 2000];
    return LastSunday(r == 0 ? 3 : 10, year);
}

bool rdt_is_dst_fields(int year, int month, int day, int hour, int extraHours) {
    // Compared in hours from the start of the month, so a switch hour past
    // midnight still orders correctly.
    const int at = day * 24 + hour;
    const int switchHour = 2 + extraHours;
    if (month == 3) return at >= rdt_dst_switch_day(year, 0) * 24 + switchHour;
    if (month >= 4 && month <= 9) return true;
    if (month == 10) return at < rdt_dst_switch_day(year, 1) * 24 + switchHour;
    return false;
}

bool rdt_is_dst(std::uint32_t date, std::uint32_t time) { return rdt_is_dst_summer(date, time, 0); }

bool rdt_is_dst_summer(std::uint32_t date, std::uint32_t time, int offset) {
    return rdt_is_dst_fields(
        2000 + static_cast<int>(rdt_year_of(date)), static_cast<int>(rdt_month_of(date)),
        static_cast<int>(rdt_day_of(date)), static_cast<int>(rdt_hours_of(time)), offset);
}

void rdt_to_dst(rdt_stamp& stamp) {
    const int offset = rdt_dst_offset.load(std::memory_order_relaxed);
    if (offset != 0 && rdt_is_dst(stamp.date, stamp.time)) rdt_add_hours(stamp, offset);
}

void rdt_from_dst(rdt_stamp& stamp) {
    const int offset = rdt_dst_offset.load(std::memory_order_relaxed);
    if (offset != 0 && rdt_is_dst_summer(stamp.date, stamp.time, offset))
        rdt_add_hours(stamp, -offset);
}
