#include "base/Registratortime.h"

#include <cstdlib>
#include <ctime>

#include "platform/Format.h"
#include "platform/FormatSettings.h"

rtl::TDateTime RegTimeToDateTime(const rdt_stamp& s) {
    return rtl::EncodeDateTime(
        2000 + static_cast<int>(rdt_year_of(s.date)), static_cast<int>(rdt_month_of(s.date)),
        static_cast<int>(rdt_day_of(s.date)), static_cast<int>(rdt_hours_of(s.time)),
        static_cast<int>(rdt_minutes_of(s.time)), static_cast<int>(rdt_seconds_of(s.time)),
        static_cast<int>(rdt_hundredths_of(s.time)) * 10);
}

rdt_stamp DateTimeToRegTime(rtl::TDateTime value) {
    int year, month, day, hour, min, sec, msec;
    rtl::DecodeDateTime(value, year, month, day, hour, min, sec, msec);
    // From the decoded date, so a value that rounds into the next day gets
    // that day's weekday.
    const int weekday = rtl::DayOfWeek(rtl::EncodeDate(year, month, day)) - 1;
    return rdt_stamp{
        rdt_make_date(static_cast<unsigned>((year - 2000) & 0xFF), static_cast<unsigned>(month),
                      static_cast<unsigned>(day), static_cast<unsigned>(weekday)),
        rdt_make_time(static_cast<unsigned>(hour), static_cast<unsigned>(min),
                      static_cast<unsigned>(sec), 0)};
}

namespace {

long UtcOffsetAt(int year, int month) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = 1;
    when.tm_hour = 12;
    const std::time_t t = timegm(&when);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

}  // namespace

void SetSystemDaylightSaving() {
    tzset();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    int offset = 0;
    if (localtime_r(&now, &local) != nullptr) {
        const int year = local.tm_year + 1900;
        // Whichever half of the year is summer there, the hours it adds.
        const long diff = std::labs(UtcOffsetAt(year, 7) - UtcOffsetAt(year, 1));
        offset = static_cast<int>(diff / 3600);
    }
    rdt_dst_offset = offset;
}

bool IsSummerTime(rtl::TDateTime value) {
    int year, month, day, hour, min, sec, msec;
    rtl::DecodeDateTime(value, year, month, day, hour, min, sec, msec);
    return rdt_is_dst_fields(year, month, day, hour, 0);
}

rtl::TDateTime AddDaylightSaving(rtl::TDateTime value) {
    const int offset = rdt_dst_offset.load(std::memory_order_relaxed);
    if (offset != 0 && IsSummerTime(value)) return rtl::IncHour(value, offset);
    return value;
}

rtl::TDateTime RemoveDaylightSaving(rtl::TDateTime value) {
    const int offset = rdt_dst_offset.load(std::memory_order_relaxed);
    if (offset != 0 && IsSummerTime(value)) return rtl::IncHour(value, -offset);
    return value;
}

std::string FormatRegDateTime(rtl::TDateTime value) {
    int year, month, day, hour, min, sec, msec;
    rtl::DecodeDateTime(value, year, month, day, hour, min, sec, msec);
    const rtl::TFormatSettings& fs = rtl::FormatSettings();
    return rtl::Format("%.2d%s%.2d%s%.4d %.2d%s%.2d%s%.2d", day, fs.DateSeparator, month,
                       fs.DateSeparator, year, hour, fs.TimeSeparator, min, fs.TimeSeparator, sec);
}

std::string RegDateWordToText(std::uint32_t date) {
    return rtl::Format("%1:.2d%0:s%2:.2d%0:s%3:.4d", rtl::FormatSettings().DateSeparator, rdt_day_of(date),
                       rdt_month_of(date), 2000 + rdt_year_of(date));
}

std::string RegTimeWordToText(std::uint32_t time) {
    const rtl::TFormatSettings& fs = rtl::FormatSettings();
    return rtl::Format("%2:.2d%0:s%3:.2d%0:s%4:.2d%1:s%5:.2d", fs.TimeSeparator, fs.DecimalSeparator,
                       rdt_hours_of(time), rdt_minutes_of(time), rdt_seconds_of(time), rdt_hundredths_of(time));
}

std::string FormatRegDate(const rdt_stamp& s) { return RegDateWordToText(s.date); }

std::string FormatRegTime(const rdt_stamp& s) { return RegTimeWordToText(s.time); }
