/*
 * Converts between calendar fields and a TDateTime, a double counting days from 1899-12-30, does
 * arithmetic on such values and prints them from picture strings. Decoding goes through Split,
 * which yields a whole day and the milliseconds into it, and then CivilFromDays; encoding checks
 * its fields and uses DaysFromCivil. Before day 0 the fraction still counts forward from midnight
 * although the number is negative, so -1.25 is 06:00 on 1899-12-29. Arithmetic therefore converts
 * to a linear millisecond count and back. Decoding a value outside years 1 to 9999 raises
 * EConvertError.
 */
#include "platform/DateTime.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"

namespace rtl {

namespace {

// Day numbers of 0001-01-01 and 9999-12-31.
constexpr std::int64_t MinDay = -693593;
// A time during 9999-12-31 still passes, because Split compares the truncated value with this
// limit.
constexpr std::int64_t MaxDay = 2958465;
// 1970-01-01 counted from 1899-12-30.
constexpr std::int64_t UnixEpochDay = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    // Years are counted from March, which puts the leap day at the very end: January 1970 becomes
    // month index 10 of year 1969.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // (153 * index + 2) / 5 gives the days before each month counted from March: 31 for April
    // (index 1), 61 for May (index 2).
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years of 146097 days. For 1970-01-01 the era is 4 and doe is 135080, which add
    // up to 719468, so the result is 0.
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil, with the same March-based years and 400-year eras.
void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    // Integer division truncates toward zero; the shift makes it round down for negative day
    // numbers, so doe stays within 0..146096.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes the leap days out before dividing by 365. On the last day of an era, 146096, a plain
    // division would give year 400; the corrected 145999 gives 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// The day number and the milliseconds into that day, or false when the
// value lies outside years 1..9999.
bool Split(TDateTime value, std::int64_t& day, std::int64_t& ms) {
    // NaN and infinities must go before the cast to an integer, which is undefined for them.
    if (!std::isfinite(value)) return false;
    const double whole = std::trunc(value);
    if (whole < static_cast<double>(MinDay) || whole > static_cast<double>(MaxDay)) return false;
    day = static_cast<std::int64_t>(whole);
    // The fraction is a magnitude on both sides of day 0, so its sign is dropped. Rounding to the
    // nearest millisecond absorbs the error of the double; truncating could lose a millisecond.
    ms = static_cast<std::int64_t>(std::nearbyint(std::fabs(value - whole) * MSecsPerDay));
    if (ms >= MSecsPerDay) {
        // 23:59:59.9996 is the next midnight, never hour 24.
        ms -= MSecsPerDay;
        ++day;
    }
    // Checked again because the carry above may have stepped past 9999-12-31. The outputs are
    // already written when this returns false.
    return day <= MaxDay;
}

[[noreturn]] void InvalidValue(TDateTime value) {
    throw EConvertError(Format("'%s' is not a valid date and time", FloatToStr(value)));
}

void SplitOrRaise(TDateTime value, std::int64_t& day, std::int64_t& ms) {
    if (!Split(value, day, ms)) InvalidValue(value);
}

// Milliseconds on a line that runs straight through 1899-12-30.
std::int64_t ToTimeLine(TDateTime value) {
    std::int64_t day, ms;
    SplitOrRaise(value, day, ms);
    return day * MSecsPerDay + ms;
}

// Inverse of ToTimeLine. The result is not range-checked here; a value outside the years is
// refused when it is next decoded.
TDateTime FromTimeLine(std::int64_t t) {
    std::int64_t day = t / MSecsPerDay;
    std::int64_t ms = t % MSecsPerDay;
    // The remainder takes the sign of t, so it is moved into the day before. For -64800000 the
    // quotient is 0 and the remainder -64800000, which become day -1 and 21600000 ms, that is
    // -1.25.
    if (ms < 0) {
        ms += MSecsPerDay;
        --day;
    }
    const double fraction = static_cast<double>(ms) / MSecsPerDay;
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// Returns 0 for a month outside 1..12, so no day of such a month can be valid.
int DaysInAMonth(int year, int month) {
    static constexpr int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : Days[month - 1];
}

int DaysInMonth(TDateTime value) {
    int y, m, d;
    DecodeDate(value, y, m, d);
    return DaysInAMonth(y, m);
}

// Leaves value untouched when it returns false. The result is a whole number, midnight of that
// day.
bool TryEncodeDate(int year, int month, int day, TDateTime& value) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInAMonth(year, month))
        return false;
    value = static_cast<double>(DaysFromCivil(year, month, day) + UnixEpochDay);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime v;
    if (!TryEncodeDate(year, month, day, v)) throw EConvertError("Invalid argument to date encode");
    return v;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& value) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 ||
        msec > 999)
        return false;
    // The largest accepted time is 86399999 ms, so the fraction stays below 1 and cannot reach the
    // next day.
    value = static_cast<double>(((hour * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime v;
    if (!TryEncodeTime(hour, min, sec, msec, v)) throw EConvertError("Invalid argument to time encode");
    return v;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec,
                       TDateTime& value) {
    TDateTime date, time;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, min, sec, msec, time))
        return false;
    // Before day 0 the time is subtracted, since Split reads the fraction as a magnitude. Adding
    // 06:00 to day -1 would give -0.75, which decodes as 18:00 on 1899-12-30.
    value = date >= 0 ? date + time : date - time;
    return true;
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    const TDateTime date = EncodeDate(year, month, day);
    const TDateTime time = EncodeTime(hour, min, sec, msec);
    return date >= 0 ? date + time : date - time;
}

void DecodeDateTime(TDateTime value, int& year, int& month, int& day, int& hour, int& min,
                    int& sec, int& msec) {
    std::int64_t d, ms;
    // Raises before any of the caller's fields is written.
    SplitOrRaise(value, d, ms);
    CivilFromDays(d - UnixEpochDay, year, month, day);
    msec = static_cast<int>(ms % 1000);
    sec = static_cast<int>(ms / 1000 % 60);
    min = static_cast<int>(ms / 60000 % 60);
    hour = static_cast<int>(ms / 3600000);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day) {
    int h, n, s, z;
    DecodeDateTime(value, year, month, day, h, n, s, z);
}

// Goes through the full decode, so a value whose date is out of range raises here too.
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
    int y, m, d;
    DecodeDateTime(value, y, m, d, hour, min, sec, msec);
}

// Returns 1 for Sunday through 7 for Saturday. Day 0 gives 693594 % 7 + 1 = 7, a Saturday.
int DayOfWeek(TDateTime value) {
    std::int64_t day, ms;
    SplitOrRaise(value, day, ms);
    // 0001-01-01, day 1 of the library's time stamps, was a Monday.
    return static_cast<int>((day - MinDay + 1) % 7) + 1;
}

TDateTime LocalDateTime(std::time_t seconds, int milliseconds) {
    tm local{};
    // A time the C library cannot convert yields 0, which reads as midnight of 1899-12-30, not an
    // exception.
    if (!localtime_r(&seconds, &local)) return 0;
    // tm_sec may be 60 in a leap second. TryEncodeTime accepts at most 59, so without the limit
    // EncodeDateTime would throw.
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, std::min(local.tm_sec, 59), milliseconds);
}

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return LocalDateTime(ts.tv_sec, static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
    // Reads the clock once, so the whole part and the fraction belong to the same moment.
    const TDateTime now = Now();
    return now - std::trunc(now);
}

// Adding to the double directly would go wrong before day 0, where a later time of day is a
// smaller number. The result is also rounded to whole milliseconds.
TDateTime IncMilliSecond(TDateTime value, std::int64_t msecs) {
    return FromTimeLine(ToTimeLine(value) + msecs);
}
TDateTime IncSecond(TDateTime value, std::int64_t seconds) {
    return IncMilliSecond(value, seconds * 1000);
}
TDateTime IncMinute(TDateTime value, std::int64_t minutes) {
    return IncMilliSecond(value, minutes * 60000);
}
TDateTime IncHour(TDateTime value, std::int64_t hours) {
    return IncMilliSecond(value, hours * 3600000);
}

// The distance has no sign. Between -1.25 and 0.25 it is 86400000 ms, one day, although the
// doubles differ by 1.5.
std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b) {
    const std::int64_t d = ToTimeLine(a) - ToTimeLine(b);
    return d < 0 ? -d : d;
}

namespace {

// Expands one picture for one value: Append walks the picture, and nested pictures write into the
// same FOut. Run moves that text out, so an object serves a single run.
class DateFormatter {
public:
    DateFormatter(TDateTime value, const TFormatSettings& settings)
        : FValue(value), FSettings(settings) {}

    std::string Run(std::string_view picture) {
        // An empty picture means the general form, the same as "c".
        Append(picture.empty() ? std::string_view("C") : picture, 0);
        return std::move(FOut);
    }

private:
    // Decoded on first use, so a picture of literals formats any value.
    void Decode() {
        if (FDecoded) return;
        DecodeDateTime(FValue, FYear, FMonth, FDay, FHour, FMin, FSec, FMSec);
        FDayOfWeek = DayOfWeek(FValue);
        FDecoded = true;
    }

    // Pads with zeros to at least this many digits and never cuts: 7 with two digits gives "07",
    // 2024 stays "2024".
    void Number(int value, int digits) {
        std::string text = std::to_string(value);
        if (static_cast<int>(text.size()) < digits)
            FOut.append(static_cast<std::size_t>(digits) - text.size(), '0');
        FOut += text;
    }

    // Pictures nest (c holds the short date picture) to two levels, which
    // also stops a picture that names itself.
    void Nested(std::string_view picture, int level) {
        // The outer picture is level 0 and levels 1 and 2 may follow; a deeper one adds nothing to
        // the output.
        if (level < 2) Append(picture, level + 1);
    }

    static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

    // Only s is raised to upper case, so what must be passed in capitals. The position must not
    // exceed the length of s, or the subtraction wraps around.
    static bool StartsWithNoCase(std::string_view s, std::size_t at, std::string_view what) {
        if (s.size() - at < what.size()) return false;
        for (std::size_t i = 0; i < what.size(); ++i)
            if (Upper(s[at + i]) != what[i]) return false;
        return true;
    }

    // An h is 12-hour when an am/pm picture follows before the next h;
    // quoted text is skipped.
    static bool TwelveHour(std::string_view p, std::size_t from) {
        char quote = 0;
        for (std::size_t i = from; i < p.size(); ++i) {
            const char c = p[i];
            if (quote) {
                if (c == quote) quote = 0;
                continue;
            }
            if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == 'a' || c == 'A') {
                // The first unquoted a decides, whether or not it starts an am/pm picture.
                return StartsWithNoCase(p, i, "AM/PM") || StartsWithNoCase(p, i, "A/P") ||
                       StartsWithNoCase(p, i, "AMPM");
            } else if (c == 'h' || c == 'H') {
                return false;
            }
        }
        return false;
    }

    void Append(std::string_view p, int level) {
        // Remembers the last letter token, so that m can mean minutes after h. Each nested picture
        // starts afresh with its own.
        char lastToken = ' ';
        std::size_t i = 0;
        while (i < p.size()) {
            const std::size_t start = i;
            const char starter = p[i++];
            // Consumes the rest of a run of the same character, compared case-sensitively: "dd"
            // counts 2, "dD" is two runs of 1.
            const auto count = [&] {
                int n = 1;
                while (i < p.size() && p[i] == starter) {
                    ++i;
                    ++n;
                }
                return n;
            };
            char token = Upper(starter);
            if (token >= 'A' && token <= 'Z') {
                // In "hh:mm" the colon leaves lastToken at H, so mm prints minutes. The token is
                // then stored as N, so a further m without a new h is the month again.
                if (token == 'M' && lastToken == 'H') token = 'N';
                lastToken = token;
            }
            switch (token) {
                case 'Y': {
                    const int n = count();
                    Decode();
                    // One or two letters print two digits, 2005 as "05"; longer runs print four.
                    if (n <= 2)
                        Number(FYear % 100, 2);
                    else
                        Number(FYear, 4);
                    break;
                }
                case 'E': {
                    const int n = count();
                    Decode();
                    Number(FYear, n <= 1 ? 1 : 2);
                    break;
                }
                case 'G':
                    count();
                    FOut += FSettings.EraName;
                    break;
                case 'M': {
                    const int n = count();
                    Decode();
                    if (n <= 2)
                        Number(FMonth, n);
                    else if (n == 3)
                        FOut += FSettings.ShortMonthNames[FMonth - 1];
                    else
                        FOut += FSettings.LongMonthNames[FMonth - 1];
                    break;
                }
                case 'D': {
                    const int n = count();
                    Decode();
                    // One to four letters print the day or its name; five and more switch to the
                    // short or long date picture.
                    switch (n) {
                        case 1:
                        case 2:
                            Number(FDay, n);
                            break;
                        case 3:
                            // FDayOfWeek is 1 for Sunday, so the name arrays must start with
                            // Sunday.
                            FOut += FSettings.ShortDayNames[FDayOfWeek - 1];
                            break;
                        case 4:
                            FOut += FSettings.LongDayNames[FDayOfWeek - 1];
                            break;
                        case 5:
                            Nested(FSettings.ShortDateFormat, level);
                            break;
                        default:
                            Nested(FSettings.LongDateFormat, level);
                    }
                    break;
                }
                case 'H': {
                    const int n = count();
                    Decode();
                    int hour = FHour;
                    // i already stands behind the h run, so the search covers the rest of this
                    // picture only. Hour 0 becomes 12, 12 stays and 13 becomes 1.
                    if (TwelveHour(p, i)) {
                        if (hour == 0)
                            hour = 12;
                        else if (hour > 12)
                            hour -= 12;
                    }
                    Number(hour, n > 2 ? 2 : n);
                    break;
                }
                case 'N': {
                    const int n = count();
                    Decode();
                    Number(FMin, n > 2 ? 2 : n);
                    break;
                }
                case 'S': {
                    const int n = count();
                    Decode();
                    Number(FSec, n > 2 ? 2 : n);
                    break;
                }
                case 'Z': {
                    const int n = count();
                    Decode();
                    // The count is a minimum width: 5 ms prints as "5" for z and "005" for zzz.
                    Number(FMSec, n > 3 ? 3 : n);
                    break;
                }
                case 'T': {
                    const int n = count();
                    Nested(n == 1 ? FSettings.ShortTimeFormat : FSettings.LongTimeFormat, level);
                    break;
                }
                case 'C': {
                    count();
                    Decode();
                    Nested(FSettings.ShortDateFormat, level);
                    // Midnight prints the date alone, without a separating space.
                    if (FHour != 0 || FMin != 0 || FSec != 0 || FMSec != 0) {
                        FOut += ' ';
                        Nested(FSettings.LongTimeFormat, level);
                    }
                    break;
                }
                case 'A': {
                    if (StartsWithNoCase(p, start, "AM/PM")) {
                        Decode();
                        // Copies the letters from the picture itself, which keeps their case: at
                        // 15:00 "am/pm" gives "pm" and "AM/PM" gives "PM". The separator is
                        // skipped by moving i past all five characters.
                        FOut.append(p.substr(start + (FHour >= 12 ? 3 : 0), 2));
                        i = start + 5;
                    } else if (StartsWithNoCase(p, start, "A/P")) {
                        Decode();
                        FOut += p[start + (FHour >= 12 ? 2 : 0)];
                        i = start + 3;
                    } else if (StartsWithNoCase(p, start, "AMPM")) {
                        Decode();
                        // This form takes its text from the settings instead of the picture.
                        FOut += FHour < 12 ? FSettings.TimeAMString : FSettings.TimePMString;
                        i = start + 4;
                    } else {
                        FOut += starter;
                    }
                    break;
                }
                case '/':
                    // A zero separator means none, and the slash then prints nothing.
                    if (FSettings.DateSeparator != '\0') FOut += FSettings.DateSeparator;
                    break;
                case ':':
                    if (FSettings.TimeSeparator != '\0') FOut += FSettings.TimeSeparator;
                    break;
                case '\'':
                case '"': {
                    const std::size_t close = p.find(starter, i);
                    // Without a closing quote the text runs to the end of the picture.
                    const std::size_t end = close == std::string_view::npos ? p.size() : close;
                    FOut.append(p.substr(i, end - i));
                    i = close == std::string_view::npos ? p.size() : close + 1;
                    break;
                }
                default:
                    // Other characters are copied byte by byte, so multi-byte UTF-8 text passes
                    // through unchanged.
                    FOut += starter;
            }
        }
    }

    TDateTime FValue;
    // Held by reference, so the settings must outlive the formatter; FormatDateTime uses it within
    // one call.
    const TFormatSettings& FSettings;
    std::string FOut;
    bool FDecoded = false;
    int FYear = 0, FMonth = 0, FDay = 0, FHour = 0, FMin = 0, FSec = 0, FMSec = 0;
    int FDayOfWeek = 1;
};

}  // namespace

std::string FormatDateTime(std::string_view picture, TDateTime value,
                           const TFormatSettings& settings) {
    return DateFormatter(value, settings).Run(picture);
}

std::string FormatDateTime(std::string_view picture, TDateTime value) {
    return FormatDateTime(picture, value, FormatSettings());
}

// The date and time pictures behind these three come from FormatSettings(), so their output
// follows those settings.
std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }
std::string DateToStr(TDateTime value) { return FormatDateTime("ddddd", value); }
std::string TimeToStr(TDateTime value) { return FormatDateTime("tt", value); }

}  // namespace rtl
