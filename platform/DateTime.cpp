#include "platform/DateTime.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"

namespace rtl {

namespace {

// Day numbers of 0001-01-01 and 9999-12-31.
constexpr std::int64_t MinDay = -693593;
constexpr std::int64_t MaxDay = 2958465;
// 1970-01-01 counted from 1899-12-30.
constexpr std::int64_t UnixEpochDay = 25569;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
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
    if (!std::isfinite(value)) return false;
    const double whole = std::trunc(value);
    if (whole < static_cast<double>(MinDay) || whole > static_cast<double>(MaxDay)) return false;
    day = static_cast<std::int64_t>(whole);
    ms = static_cast<std::int64_t>(std::nearbyint(std::fabs(value - whole) * MSecsPerDay));
    if (ms >= MSecsPerDay) {
        // 23:59:59.9996 is the next midnight, never hour 24.
        ms -= MSecsPerDay;
        ++day;
    }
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

TDateTime FromTimeLine(std::int64_t t) {
    std::int64_t day = t / MSecsPerDay;
    std::int64_t ms = t % MSecsPerDay;
    if (ms < 0) {
        ms += MSecsPerDay;
        --day;
    }
    const double fraction = static_cast<double>(ms) / MSecsPerDay;
    return day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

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

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec) {
    int y, m, d;
    DecodeDateTime(value, y, m, d, hour, min, sec, msec);
}

int DayOfWeek(TDateTime value) {
    std::int64_t day, ms;
    SplitOrRaise(value, day, ms);
    // 0001-01-01, day 1 of the library's time stamps, was a Monday.
    return static_cast<int>((day - MinDay + 1) % 7) + 1;
}

TDateTime Now() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    return EncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                          local.tm_min, std::min(local.tm_sec, 59),
                          static_cast<int>(ts.tv_nsec / 1000000));
}

TDateTime Date() { return std::trunc(Now()); }

TDateTime Time() {
    const TDateTime now = Now();
    return now - std::trunc(now);
}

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

std::int64_t MilliSecondsBetween(TDateTime a, TDateTime b) {
    const std::int64_t d = ToTimeLine(a) - ToTimeLine(b);
    return d < 0 ? -d : d;
}

namespace {

// A picture read into steps once, then written for any number of values.
// Nested pictures (c, ddddd, t, ...) are read from the settings when the
// picture is; the names, separators and am/pm texts are taken when a value
// is written.
class TDateTimePicture {
public:
    TDateTimePicture(std::string_view picture, const TFormatSettings& settings) : FSettings(&settings) {
        Read(picture.empty() ? std::string_view("C") : picture, 0);
    }

    // True while every regional picture read into the steps still reads the same.
    bool Current() const {
        for (const auto& [setting, value] : FTaken)
            if (*setting != value) return false;
        return true;
    }

    std::string Write(TDateTime value, const TFormatSettings& settings) const {
        TWriter w{value, settings};
        for (std::size_t k = 0; k < FSteps.size(); ++k) {
            const TStep& step = FSteps[k];
            if (step.Op == TOp::IfTime) {
                w.Decode();
                if (w.Hour == 0 && w.Min == 0 && w.Sec == 0 && w.MSec == 0) k += step.A;
                continue;
            }
            Put(w, step);
        }
        return std::move(w.Out);
    }

private:
    enum class TOp : std::uint8_t {
        Text, Decode, Year2, Year4, YearE, Month, MonthShort, MonthLong, Day, DayShort, DayLong, Hour, Hour12,
        Minute, Second, MSec, AmPmPicture, AmPmLetter, AmPmSettings, Era, DateSeparator, TimeSeparator, IfTime
    };
    // A: a text's index (the am text for am/pm), or the steps an IfTime skips;
    // B: the pm text's index.
    struct TStep {
        TOp Op;
        std::uint8_t Digits;
        std::uint32_t A, B;
    };

    // Decoded on first use, so a picture of literals writes any value.
    struct TWriter {
        TDateTime Value;
        const TFormatSettings& Settings;
        std::string Out;
        bool Decoded = false;
        int Year = 0, Month = 0, Day = 0, Hour = 0, Min = 0, Sec = 0, MSec = 0, WeekDay = 1;

        void Decode() {
            if (Decoded) return;
            DecodeDateTime(Value, Year, Month, Day, Hour, Min, Sec, MSec);
            WeekDay = DayOfWeek(Value);
            Decoded = true;
        }
        void Number(int value, int digits) {
            char text[16];
            const char* end = std::to_chars(text, text + sizeof text, value).ptr;
            const auto n = static_cast<int>(end - text);
            if (n < digits) Out.append(static_cast<std::size_t>(digits - n), '0');
            Out.append(text, static_cast<std::size_t>(n));
        }
    };

    void Put(TWriter& w, const TStep& step) const {
        const TFormatSettings& s = w.Settings;
        switch (step.Op) {
            case TOp::Text: w.Out += FTexts[step.A]; return;
            case TOp::Era: w.Out += s.EraName; return;
            case TOp::DateSeparator:
                if (s.DateSeparator != '\0') w.Out += s.DateSeparator;
                return;
            case TOp::TimeSeparator:
                if (s.TimeSeparator != '\0') w.Out += s.TimeSeparator;
                return;
            case TOp::IfTime: return;
            default: break;
        }
        w.Decode();
        switch (step.Op) {
            case TOp::Year2: w.Number(w.Year % 100, 2); break;
            case TOp::Year4: w.Number(w.Year, 4); break;
            case TOp::YearE: w.Number(w.Year, step.Digits); break;
            case TOp::Month: w.Number(w.Month, step.Digits); break;
            case TOp::MonthShort: w.Out += s.ShortMonthNames[w.Month - 1]; break;
            case TOp::MonthLong: w.Out += s.LongMonthNames[w.Month - 1]; break;
            case TOp::Day: w.Number(w.Day, step.Digits); break;
            case TOp::DayShort: w.Out += s.ShortDayNames[w.WeekDay - 1]; break;
            case TOp::DayLong: w.Out += s.LongDayNames[w.WeekDay - 1]; break;
            case TOp::Hour: w.Number(w.Hour, step.Digits); break;
            case TOp::Hour12: w.Number(w.Hour == 0 ? 12 : w.Hour > 12 ? w.Hour - 12 : w.Hour, step.Digits); break;
            case TOp::Minute: w.Number(w.Min, step.Digits); break;
            case TOp::Second: w.Number(w.Sec, step.Digits); break;
            case TOp::MSec: w.Number(w.MSec, step.Digits); break;
            case TOp::AmPmPicture:
            case TOp::AmPmLetter: w.Out += FTexts[w.Hour >= 12 ? step.B : step.A]; break;
            case TOp::AmPmSettings: w.Out += w.Hour < 12 ? s.TimeAMString : s.TimePMString; break;
            default: break;
        }
    }

    void Step(TOp op, int digits = 0) {
        FSteps.push_back({op, static_cast<std::uint8_t>(digits), 0, 0});
    }
    // Literal text; joins the text step before unless a group ended since.
    void Text(std::string_view text) {
        if (text.empty()) return;
        if (FSteps.empty() || FSteps.back().Op != TOp::Text || FSteps.size() == FGroupEnd) {
            FSteps.push_back({TOp::Text, 0, static_cast<std::uint32_t>(FTexts.size()), 0});
            FTexts.emplace_back();
        }
        FTexts[FSteps.back().A].append(text);
    }
    void Choice(TOp op, std::string_view am, std::string_view pm) {
        FSteps.push_back({op, 0, static_cast<std::uint32_t>(FTexts.size()), static_cast<std::uint32_t>(FTexts.size() + 1)});
        FTexts.emplace_back(am);
        FTexts.emplace_back(pm);
    }

    // Pictures nest (c holds the short date picture) to two levels, which
    // also stops a picture that names itself.
    void Nested(const std::string& picture, int level) {
        if (level >= 2) return;
        FTaken.emplace_back(&picture, picture);
        Read(picture, level + 1);
    }

    static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c; }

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
                return StartsWithNoCase(p, i, "AM/PM") || StartsWithNoCase(p, i, "A/P") ||
                       StartsWithNoCase(p, i, "AMPM");
            } else if (c == 'h' || c == 'H') {
                return false;
            }
        }
        return false;
    }

    void Read(std::string_view p, int level);
    void ReadAmPm(std::string_view p, std::size_t start, char starter, std::size_t& i);

    const TFormatSettings* FSettings;
    std::vector<TStep> FSteps;
    std::vector<std::string> FTexts;
    std::vector<std::pair<const std::string*, std::string>> FTaken;
    std::size_t FGroupEnd = std::string::npos;
};

void TDateTimePicture::ReadAmPm(std::string_view p, std::size_t start, char starter, std::size_t& i) {
    if (StartsWithNoCase(p, start, "AM/PM")) {
        Choice(TOp::AmPmPicture, p.substr(start, 2), p.substr(start + 3, 2));
        i = start + 5;
    } else if (StartsWithNoCase(p, start, "A/P")) {
        Choice(TOp::AmPmLetter, p.substr(start, 1), p.substr(start + 2, 1));
        i = start + 3;
    } else if (StartsWithNoCase(p, start, "AMPM")) {
        Step(TOp::AmPmSettings);
        i = start + 4;
    } else {
        Text(std::string_view(&starter, 1));
    }
}

void TDateTimePicture::Read(std::string_view p, int level) {
    const TFormatSettings& settings = *FSettings;
    char lastToken = ' ';
    std::size_t i = 0;
    while (i < p.size()) {
        const std::size_t start = i;
        const char starter = p[i++];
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
            if (token == 'M' && lastToken == 'H') token = 'N';
            lastToken = token;
        }
        switch (token) {
            case 'Y': {
                const int n = count();
                n <= 2 ? Step(TOp::Year2, 2) : Step(TOp::Year4, 4);
                break;
            }
            case 'E': Step(TOp::YearE, count() <= 1 ? 1 : 2); break;
            case 'G':
                count();
                Step(TOp::Era);
                break;
            case 'M': {
                const int n = count();
                n <= 2 ? Step(TOp::Month, n) : Step(n == 3 ? TOp::MonthShort : TOp::MonthLong);
                break;
            }
            case 'D': {
                const int n = count();
                if (n <= 2) {
                    Step(TOp::Day, n);
                } else if (n <= 4) {
                    Step(n == 3 ? TOp::DayShort : TOp::DayLong);
                } else {
                    // The value is decoded, and so checked, even where the
                    // regional picture holds no field.
                    Step(TOp::Decode);
                    Nested(n == 5 ? settings.ShortDateFormat : settings.LongDateFormat, level);
                }
                break;
            }
            case 'H': {
                const int n = count();
                Step(TwelveHour(p, i) ? TOp::Hour12 : TOp::Hour, n > 2 ? 2 : n);
                break;
            }
            case 'N': {
                const int n = count();
                Step(TOp::Minute, n > 2 ? 2 : n);
                break;
            }
            case 'S': {
                const int n = count();
                Step(TOp::Second, n > 2 ? 2 : n);
                break;
            }
            case 'Z': {
                const int n = count();
                Step(TOp::MSec, n > 3 ? 3 : n);
                break;
            }
            case 'T': Nested(count() == 1 ? settings.ShortTimeFormat : settings.LongTimeFormat, level); break;
            case 'C': {
                count();
                Step(TOp::Decode);
                Nested(settings.ShortDateFormat, level);
                // The long time only when the value is not midnight: the
                // steps of the blank and the time are skipped otherwise.
                const std::size_t at = FSteps.size();
                Step(TOp::IfTime);
                FGroupEnd = FSteps.size();
                Text(" ");
                Nested(settings.LongTimeFormat, level);
                FSteps[at].A = static_cast<std::uint32_t>(FSteps.size() - at - 1);
                FGroupEnd = FSteps.size();
                break;
            }
            case 'A': ReadAmPm(p, start, starter, i); break;
            case '/': Step(TOp::DateSeparator); break;
            case ':': Step(TOp::TimeSeparator); break;
            case '\'':
            case '"': {
                const std::size_t close = p.find(starter, i);
                const std::size_t end = close == std::string_view::npos ? p.size() : close;
                Text(p.substr(i, end - i));
                i = close == std::string_view::npos ? p.size() : close + 1;
                break;
            }
            default: Text(std::string_view(&starter, 1));
        }
    }
}

// The pictures of the process-wide settings, read once per thread while
// the regional pictures they took hold: a list or an export writes
// thousands of values in one or two pictures.
const TDateTimePicture& CachedDateTimePicture(std::string_view picture) {
    struct TEntry {
        std::string Picture;
        std::optional<TDateTimePicture> Steps;
    };
    constexpr std::size_t kEntries = 8;
    thread_local std::array<TEntry, kEntries> entries;
    thread_local std::size_t next = 0;
    for (TEntry& e : entries)
        if (e.Steps && e.Picture == picture) {
            if (!e.Steps->Current()) e.Steps.emplace(picture, FormatSettings());
            return *e.Steps;
        }
    TEntry& e = entries[next];
    next = (next + 1) % kEntries;
    e.Picture.assign(picture);
    e.Steps.emplace(picture, FormatSettings());
    return *e.Steps;
}

}  // namespace

std::string FormatDateTime(std::string_view picture, TDateTime value,
                           const TFormatSettings& settings) {
    // Settings of the caller's own may not outlive the call: read for it alone.
    if (&settings != &FormatSettings()) return TDateTimePicture(picture, settings).Write(value, settings);
    return CachedDateTimePicture(picture).Write(value, settings);
}

std::string FormatDateTime(std::string_view picture, TDateTime value) {
    return FormatDateTime(picture, value, FormatSettings());
}

std::string DateTimeToStr(TDateTime value) { return FormatDateTime("c", value); }
std::string DateToStr(TDateTime value) { return FormatDateTime("ddddd", value); }
std::string TimeToStr(TDateTime value) { return FormatDateTime("tt", value); }

}  // namespace rtl
