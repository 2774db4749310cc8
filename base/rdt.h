#pragma once
// The recorder's packed date and time. A date word holds, from its lowest
// byte up, the weekday (0 = Monday when computed here), the day, the month
// and the year within 2000-2099; a time word the hundredths, seconds,
// minutes and hours. Larger units sit higher, so a date word without its
// weekday byte and a time word compare as plain numbers in calendar order.

#include <array>
#include <atomic>
#include <cstdint>

// The 8-byte stamp of the records: date word at offset 0, time word at 4,
// both little-endian.
struct rdt_stamp {
    std::uint32_t date;
    std::uint32_t time;
};
static_assert(sizeof(rdt_stamp) == 8);

// A period as two 64-bit keys (rdt_stamp_key): start inclusive, end exclusive.
struct rdt_key_period {
    std::uint64_t start;
    std::uint64_t end;
};

// Field access and assembly.
constexpr unsigned rdt_weekday_of(std::uint32_t date) { return date & 0xFF; }
constexpr unsigned rdt_day_of(std::uint32_t date) { return (date >> 8) & 0xFF; }
constexpr unsigned rdt_month_of(std::uint32_t date) { return (date >> 16) & 0xFF; }
constexpr unsigned rdt_year_of(std::uint32_t date) { return date >> 24; }
constexpr std::uint32_t rdt_make_date(unsigned year2, unsigned month, unsigned day,
                                      unsigned weekday = 0) {
    return (year2 & 0xFF) << 24 | (month & 0xFF) << 16 | (day & 0xFF) << 8 | (weekday & 0xFF);
}
constexpr unsigned rdt_hundredths_of(std::uint32_t time) { return time & 0xFF; }
constexpr unsigned rdt_seconds_of(std::uint32_t time) { return (time >> 8) & 0xFF; }
constexpr unsigned rdt_minutes_of(std::uint32_t time) { return (time >> 16) & 0xFF; }
constexpr unsigned rdt_hours_of(std::uint32_t time) { return time >> 24; }
constexpr std::uint32_t rdt_make_time(unsigned hours, unsigned minutes, unsigned seconds = 0,
                                      unsigned hundredths = 0) {
    return (hours & 0xFF) << 24 | (minutes & 0xFF) << 16 | (seconds & 0xFF) << 8 |
           (hundredths & 0xFF);
}
// The date without its weekday byte in the high half, the time in the low.
constexpr std::uint64_t rdt_stamp_key(const rdt_stamp& s) {
    return static_cast<std::uint64_t>(s.date & 0xFFFFFF00u) << 32 | s.time;
}

// Calendar. Years may be full or within the century (0-99 = 2000-2099):
// the leap rule gives the same answer for both.
int rdt_is_leap_year(int year);
int rdt_days_in_year(int year);
// 0 for a month outside 1-12.
int rdt_days_in_month(int month, int year);
int rdt_day_of_year(int day, int month, int year);
int rdt_date_day_of_year(std::uint32_t date);
std::int32_t rdt_julian_day(int day, int month, int year);
std::int32_t rdt_date_julian_day(std::uint32_t date);
// 0 = Monday ... 6 = Sunday.
int rdt_weekday(std::uint32_t date);
// Stores rdt_weekday in the weekday byte; returns the Julian day / 7.
std::int32_t rdt_set_weekday(std::uint32_t& date);
// To Monday 00:00:00.00 of the same week, weekday byte cleared.
void rdt_week_start(rdt_stamp& stamp);
int rdt_leap_days_before(int year, int month);
// A running day count (year within the century); differences are days.
std::int32_t rdt_day_number(int year2, int month, int day);

// Validity; the weekday and hundredths bytes are not looked at.
bool rdt_date_is_valid(std::uint32_t date);
bool rdt_time_is_valid(std::uint32_t time);
bool rdt_stamp_is_valid(const rdt_stamp& stamp);
// Full year 2000-2099.
bool rdt_dmy_is_valid(int day, int month, int year);

// Shifts in place with carry into the larger fields; negative amounts move
// back (floor division). The weekday byte is left as it was.
void rdt_add_ms(rdt_stamp& stamp, std::int64_t ms);
void rdt_add_hundredths(rdt_stamp& stamp, std::int32_t n);
void rdt_add_seconds(rdt_stamp& stamp, std::int32_t n);
void rdt_add_minutes(rdt_stamp& stamp, std::int32_t n);
void rdt_add_hours(rdt_stamp& stamp, std::int32_t n);
void rdt_add_days(rdt_stamp& stamp, std::int32_t n);
// The day stays, even where the new month is shorter.
void rdt_add_months(rdt_stamp& stamp, std::int32_t n);
// 29 February into a common year becomes 1 March.
void rdt_add_years(rdt_stamp& stamp, std::int32_t n);

// Differences, left minus right; weekday bytes never count.
std::int32_t rdt_days_between(std::uint32_t a, std::uint32_t b);
std::int32_t rdt_diff_months(std::uint32_t a, std::uint32_t b);
std::int32_t rdt_diff_weeks(const rdt_stamp& a, const rdt_stamp& b);
// Whole hours of the hour fields; minutes and below do not count.
std::int32_t rdt_diff_hours(const rdt_stamp& a, const rdt_stamp& b);
std::int64_t rdt_diff_hundredths(const rdt_stamp& a, const rdt_stamp& b);
// Truncated toward zero.
std::int64_t rdt_diff_seconds(const rdt_stamp& a, const rdt_stamp& b);
std::int64_t rdt_diff_ms(const rdt_stamp& a, const rdt_stamp& b);

// Comparison and half-open periods.
int rdt_compare(const rdt_stamp& a, const rdt_stamp& b);
bool rdt_date_in_range(std::uint32_t date, std::uint32_t from, std::uint32_t to);
bool rdt_in_period(const rdt_stamp& stamp, const rdt_stamp& start, const rdt_stamp& end);
// When the periods overlap, their intersection replaces start2/end2
// (weekday bytes cleared) and the result is true; otherwise nothing changes.
bool rdt_narrow_period(const rdt_stamp& start1, const rdt_stamp& end1, rdt_stamp& start2,
                       rdt_stamp& end2);
// The same with the second period and the result as 64-bit keys; out is
// written only when the intersection is not empty.
bool rdt_intersect_periods(const rdt_stamp& start1, const rdt_stamp& end1,
                           const rdt_key_period& period2, rdt_key_period& out);

// Summer time. The offset in hours that summer time adds, 0 = no
// adjustment; set by the programs' start-up and settings code.
extern std::atomic<int> rdt_dst_offset;
// Days of the last Sundays of March [0] and October [1] of 2000 + index.
extern const std::array<std::array<std::uint8_t, 100>, 2> rdt_dst_switch_days;
// The same for any full year; the table for 2000-2099, the rule elsewhere.
int rdt_dst_switch_day(int year, int row);

// Standard-time stamp within summer time: from the March switch day 02:00
// to the October switch day 02:00. Only the hour of the time counts.
bool rdt_is_dst(std::uint32_t date, std::uint32_t time);
void rdt_to_dst(rdt_stamp& stamp);
// Summer-time stamp within summer time: the switch at 02:00 + offset hours.
bool rdt_is_dst_summer(std::uint32_t date, std::uint32_t time, int offset);
void rdt_from_dst(rdt_stamp& stamp);

// Shared with the archive time stamp: summer-time rule on a full year,
// month, day and hour, with the switch at 02:00 + extraHours.
bool rdt_is_dst_fields(int year, int month, int day, int hour, int extraHours);
// The hundredths after adding ms with the rounding of rdt_add_ms; returns
// the seconds to carry.
std::int64_t rdt_ms_to_hundredths(unsigned& hundredths, std::int64_t ms);
