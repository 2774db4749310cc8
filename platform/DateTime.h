#pragma once
// The date-time value: days since 1899-12-30 00:00 in the integer part, the
// time of day in the fraction. Before that day the integer part is negative
// and the fraction still counts forward from midnight: -1.25 is 1899-12-29
// 06:00. Invalid fields raise EConvertError.

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace rtl {

struct TFormatSettings;

using TDateTime = double;

inline constexpr double HoursPerDay = 24;
inline constexpr double MinsPerDay = 24 * 60;
inline constexpr double SecsPerDay = 24 * 60 * 60;
inline constexpr std::int64_t MSecsPerDay = 24 * 60 * 60 * 1000;

bool IsLeapYear(int year);
// 0 for a month outside 1..12.
int DaysInAMonth(int year, int month);
int DaysInMonth(TDateTime value);

// Years 1..9999.
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& value);
// Hours 0..23, minutes and seconds 0..59, milliseconds 0..999.
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);
bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec,
                       TDateTime& value);

// The time is rounded to the millisecond; a value that rounds up to
// midnight belongs to the next day. A value outside years 1..9999 (or NaN)
// raises EConvertError.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);
void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min,
                    int& sec, int& msec);

// 1 = Sunday .. 7 = Saturday.
int DayOfWeek(TDateTime value);

// Local time.
TDateTime Now();
// The local date-time of a moment in seconds since 1970 (a file's change,
// the clock); 0 where the zone cannot place it.
TDateTime LocalDateTime(std::time_t seconds, int milliseconds = 0);
TDateTime Date();
TDateTime Time();

// Move along the time line, so crossing 1899-12-30 works both ways; the
// result is whole milliseconds.
TDateTime IncHour(TDateTime value, std::int64_t hours = 1);
TDateTime IncMinute(TDateTime value, std::int64_t minutes = 1);
TDateTime IncSecond(TDateTime value, std::int64_t seconds = 1);
TDateTime IncMilliSecond(TDateTime value, std::int64_t msecs = 1);

// The distance in whole milliseconds, never negative; each value is first
// rounded to the millisecond.
std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b);

// Picture letters, case-insensitive: c (short date, and the long time when
// not midnight), d dd, ddd dddd (day names), ddddd dddddd (short, long
// date), e ee (year), g gg (era), m mm mmm mmmm (month; minutes right after
// h or hh), yy yyyy, h hh (12-hour when am/pm, a/p or ampm follows), n nn,
// s ss, z zzz, t tt (short, long time), am/pm a/p ampm, / and : (the
// settings' separators), 'text' and "text". Anything else is copied. An
// empty picture is c.
std::string FormatDateTime(std::string_view picture, TDateTime value);
std::string FormatDateTime(std::string_view picture, TDateTime value,
                           const TFormatSettings& settings);
std::string DateTimeToStr(TDateTime value);
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value);

}  // namespace rtl
