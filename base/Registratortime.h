#pragma once
// The recorder's packed stamp as a date-time value, summer time for times
// shown to users, and the texts of recorder dates and times.

#include <cstdint>
#include <string>

#include "base/rdt.h"
#include "platform/DateTime.h"

// Weekday ignored; an impossible date or time raises rtl::EConvertError.
rtl::TDateTime RegTimeToDateTime(const rdt_stamp& stamp);
// Milliseconds dropped; weekday byte 0 = Sunday ... 6 = Saturday, as the
// recorder clock expects it.
rdt_stamp DateTimeToRegTime(rtl::TDateTime value);

// rdt_dst_offset from the local time zone: the difference of its January
// and July offsets of this year in whole hours, 0 without summer time.
void SetSystemDaylightSaving();

bool IsSummerTime(rtl::TDateTime value);
// Plus / minus rdt_dst_offset hours when the value lies in summer time.
rtl::TDateTime AddDaylightSaving(rtl::TDateTime value);
rtl::TDateTime RemoveDaylightSaving(rtl::TDateTime value);

// "dd.mm.yyyy hh:nn:ss" with the current settings' separators.
std::string FormatRegDateTime(rtl::TDateTime value);
// A packed date word as day, month and four-digit year (2000 + the year
// byte) joined by the settings' date separator; the fields as they stand,
// valid or not.
std::string RegDateWordToText(std::uint32_t date);
// A packed time word as hours, minutes and seconds joined by the time
// separator, then the decimal separator and the hundredths.
std::string RegTimeWordToText(std::uint32_t time);
// The date word as "dd.mm.yyyy".
std::string FormatRegDate(const rdt_stamp& stamp);
// The time word as "hh:nn:ss,cc".
std::string FormatRegTime(const rdt_stamp& stamp);
