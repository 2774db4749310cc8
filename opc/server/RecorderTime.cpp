/*
 * Converts between the recorder's time stamps, Windows-style file times and single-precision
 * decimals, and repairs the times in tape headers. Arithmetic and comparison on a TRecorderTime go
 * through a packed rdt stamp, so field carries are left to the rdt functions. A recorder time
 * becomes an instant in steps: RecorderTimeToSystemTime widens the fields, SystemTimeToFileTime
 * checks them and counts ticks, and LocalFileTimeToUtc removes the zone's offset.
 * AdjustTapeHeaderTimes works on a header already decoded by TTapeHeader::FromBytes. No state is
 * kept between calls; only the zone offset comes from outside, through the C library.
 */
#include "opc/server/RecorderTime.h"

#include <chrono>
#include <ctime>

#include "base/pdec.h"
#include "base/rdt.h"
#include "opc/server/ModbusMessage.h"

namespace opcserver {

namespace {

// The year goes in as its offset from 2000, and the weekday is packed with the date so that
// FromStamp has one to give back.
rdt_stamp ToStamp(const TRecorderTime& t) noexcept {
    return {rdt_make_date(t.year, t.month, t.day, t.weekday), rdt_make_time(t.hours, t.minutes, t.seconds, t.hundredths)};
}

void FromStamp(TRecorderTime& t, const rdt_stamp& s) noexcept {
    t.weekday = static_cast<std::uint8_t>(rdt_weekday_of(s.date));
    t.day = static_cast<std::uint8_t>(rdt_day_of(s.date));
    t.month = static_cast<std::uint8_t>(rdt_month_of(s.date));
    t.year = static_cast<std::uint8_t>(rdt_year_of(s.date));
    t.hundredths = static_cast<std::uint8_t>(rdt_hundredths_of(s.time));
    t.seconds = static_cast<std::uint8_t>(rdt_seconds_of(s.time));
    t.minutes = static_cast<std::uint8_t>(rdt_minutes_of(s.time));
    t.hours = static_cast<std::uint8_t>(rdt_hours_of(s.time));
}

template <class Add>
void AddThroughStamp(TRecorderTime& t, std::int32_t n, Add add) noexcept {
    rdt_stamp s = ToStamp(t);
    add(s, n);
    FromStamp(t, s);
}

constexpr std::int64_t TicksPerSecond = 10'000'000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t FileTimeEpochShift = 11'644'473'600;

// The zone's offset east of UTC at that instant.
long OffsetAt(std::int64_t unixSeconds) noexcept {
    const auto t = static_cast<std::time_t>(unixSeconds);
    std::tm tm {};
    // If the C library cannot convert the instant, local time is taken as UTC.
    if (!localtime_r(&t, &tm)) return 0;
    return tm.tm_gmtoff;
}

}  // namespace

// The initialisers follow the declaration order of the fields, so reordering TRecorderTime would
// change the stored format. ToBytes must list them in the same order.
TRecorderTime TRecorderTime::FromBytes(const std::uint8_t* p) noexcept {
    return {p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]};
}

void TRecorderTime::ToBytes(std::uint8_t* p) const noexcept {
    const std::uint8_t b[8] = {weekday, day, month, year, hundredths, seconds, minutes, hours};
    for (int i = 0; i < 8; ++i) p[i] = b[i];
}

SystemTime RecorderTimeToSystemTime(const TRecorderTime& t) noexcept {
    SystemTime s;
    s.year = static_cast<std::uint16_t>(t.year + 2000);
    s.month = t.month;
    s.dayOfWeek = t.weekday;
    s.day = t.day;
    s.hour = t.hours;
    s.minute = t.minutes;
    s.second = t.seconds;
    // Hundredths become milliseconds: 99 gives 990. A byte of 100 or more gives at least 1000,
    // which SystemTimeToFileTime refuses.
    s.milliseconds = static_cast<std::uint16_t>(t.hundredths * 10);
    return s;
}

int CompareRecorderTime(const TRecorderTime& a, const TRecorderTime& b) noexcept {
    return rdt_compare(ToStamp(a), ToStamp(b));
}

// The word carries no weekday, seconds or hundredths, so these stay zero. For 2024 the stored year
// byte is 232, and 232 + 48 = 280 wraps to 24.
TRecorderTime ReportTimeWordToRecorderTime(std::uint32_t word) noexcept {
    TRecorderTime t;
    t.year = static_cast<std::uint8_t>(TimeWordYear2(word));
    t.month = static_cast<std::uint8_t>(TimeWordMonth(word));
    t.day = static_cast<std::uint8_t>(TimeWordDay(word));
    t.hours = static_cast<std::uint8_t>(TimeWordHour(word));
    t.minutes = static_cast<std::uint8_t>(TimeWordMinute(word));
    return t;
}

void RecorderTimeAddHundredths(TRecorderTime& t, std::int32_t n) noexcept { AddThroughStamp(t, n, rdt_add_hundredths); }
void RecorderTimeAddSeconds(TRecorderTime& t, std::int32_t n) noexcept { AddThroughStamp(t, n, rdt_add_seconds); }
void RecorderTimeAddMinutes(TRecorderTime& t, std::int32_t n) noexcept { AddThroughStamp(t, n, rdt_add_minutes); }
void RecorderTimeAddHours(TRecorderTime& t, std::int32_t n) noexcept { AddThroughStamp(t, n, rdt_add_hours); }
void RecorderTimeAddDays(TRecorderTime& t, std::int32_t n) noexcept { AddThroughStamp(t, n, rdt_add_days); }

bool IsLeapYear(int year) noexcept { return rdt_is_leap_year(year) != 0; }
int DaysInYear(int year) noexcept { return rdt_days_in_year(year); }
int DayOfYear(const TRecorderTime& t) noexcept { return rdt_day_of_year(t.day, t.month, 2000 + t.year); }

TTapeHeader TTapeHeader::FromBytes(const std::uint8_t* p) noexcept {
    TTapeHeader h;
    h.version = GetDWordLE(p);
    h.factory = GetDWordLE(p + 4);
    h.reserved = GetDWordLE(p + 8);
    h.sampleCount = GetDWordLE(p + 12);
    h.startTime = TRecorderTime::FromBytes(p + 16);
    h.endTime = TRecorderTime::FromBytes(p + 24);
    return h;
}

std::array<std::uint8_t, TTapeHeader::Size> TTapeHeader::ToBytes() const noexcept {
    std::array<std::uint8_t, Size> b {};
    PutDWordLE(b.data(), version);
    PutDWordLE(b.data() + 4, factory);
    PutDWordLE(b.data() + 8, reserved);
    PutDWordLE(b.data() + 12, sampleCount);
    startTime.ToBytes(b.data() + 16);
    endTime.ToBytes(b.data() + 24);
    return b;
}

void AdjustTapeHeaderTimes(TTapeHeader& h) noexcept {
    const std::uint32_t v = h.version;
    if (VersionIn(v, RecorderVersion(2, 1, 110, 10), RecorderVersion(2, 1, 116, 255)) ||
        VersionIn(v, RecorderVersion(1, 10, 6), RecorderVersion(1, 10, 10, 255))) {
        // These releases wrote the start time as the end, 64 years early.
        if (!(h.endTime == h.startTime) || h.startTime.year < 208 || h.startTime.year > 223) return;
        // The sum wraps in the byte: the years 208 to 223 let through above become 16 to 31, that
        // is 2016 to 2031.
        h.startTime.year = static_cast<std::uint8_t>(h.startTime.year + 64);
        h.endTime = h.startTime;
        // Milliseconds per sample, chosen by the major version; dividing by 10 gives hundredths.
        // With 100 ms, 36000 samples make 360000 hundredths, so the end falls one hour after the
        // start.
        const std::uint32_t perTick = (v >> 24) == 1 ? 200 : 100;
        const std::uint32_t hundredths = h.sampleCount * perTick / 10;
        RecorderTimeAddHundredths(h.endTime, static_cast<std::int32_t>(hundredths));
        return;
    }
    if (VersionIn(v, RecorderVersion(2, 1, 117), RecorderVersion(2, 1, 199, 255)) ||
        VersionIn(v, RecorderVersion(1, 10, 11), RecorderVersion(1, 10, 255, 255))) {
        const std::uint32_t number = h.factory & 0xFFFFFF;
        const std::uint32_t model = h.factory >> 24;
        // The version alone does not decide: the factory number must also lie in the range
        // belonging to its model code, otherwise the header stays as read.
        const bool affected = (VersionIn(number, 5787, 6172) && (model == 0 || model == 2)) ||
                              (VersionIn(number, 4115, 4209) && model == 1);
        if (!affected) return;
        // The shift is tried on copies. Years 60 to 63 become 12 to 15, each end judged by itself,
        // and the pair is stored only if the start does not come after the end.
        TRecorderTime start = h.startTime, end = h.endTime;
        for (TRecorderTime* t : {&start, &end})
            if (t->year >= 60 && t->year <= 63) t->year = static_cast<std::uint8_t>(t->year - 48);
        if (CompareRecorderTime(start, end) <= 0) {
            h.startTime = start;
            h.endTime = end;
        }
    }
}

// The mask keeps the number of decimals within 0 to 7.
float pdec_pow10(unsigned decimals) noexcept { return ::pdec_pow10(static_cast<int>(decimals & 7)); }

float pdec_divide(std::int32_t mantissa, unsigned decimals) noexcept {
    return static_cast<float>(mantissa) / pdec_pow10(decimals);
}

float pdec_to_float(std::uint32_t word) noexcept {
    // Sign-extend the 28-bit mantissa.
    const auto mantissa = static_cast<std::int32_t>((word & 0x0FFFFFFFu) << 4) >> 4;
    // Bit 31 is ignored. The word 0x200004D2 has mantissa 1234 and 2 decimals and gives 12.34; a
    // mantissa of 0x0FFFFFFF is -1.
    return pdec_divide(mantissa, (word >> 28) & 7);
}

std::optional<FileTime> SystemTimeToFileTime(const SystemTime& t) noexcept {
    using namespace std::chrono;
    const year_month_day ymd {year(t.year), month(t.month), day(t.day)};
    // File times count from 1601, so earlier years are refused. ok() catches dates such as 30
    // February; the day of the week is not looked at.
    if (t.year < 1601 || !ymd.ok() || t.hour > 23 || t.minute > 59 || t.second > 59 || t.milliseconds > 999)
        return std::nullopt;
    const std::int64_t days = sys_days(ymd).time_since_epoch().count();
    // 1 January 1970 at midnight has zero days and gives exactly FileTimeEpochShift seconds.
    const std::int64_t seconds = ((days * 24 + t.hour) * 60 + t.minute) * 60 + t.second + FileTimeEpochShift;
    return static_cast<FileTime>(seconds * TicksPerSecond + std::int64_t {t.milliseconds} * 10'000);
}

FileTime LocalFileTimeToUtc(FileTime local) noexcept {
    const auto ticks = static_cast<std::int64_t>(local);
    const std::int64_t wall = ticks / TicksPerSecond - FileTimeEpochShift;
    // The part below a second is set aside, since zone offsets work in whole seconds, and added
    // back unchanged at the end.
    const std::int64_t fraction = ticks % TicksPerSecond;
    // The offsets a day either side bound the candidates: at most one
    // change of the zone's offset falls between them.
    const long before = OffsetAt(wall - 86400);
    const long after = OffsetAt(wall + 86400);
    std::optional<std::int64_t> chosen;
    // An offset counts only if the zone really has it at the instant it leads to. With a change
    // from +2 to +1 hours, 02:30 in the repeated hour fits as 00:30 and as 01:30 UTC, and the
    // smaller wins. With a change from +1 to +2, a skipped 02:30 fits neither; the earlier offset
    // gives 01:30 UTC, which the clock shows as 03:30.
    for (const long o : {before, after}) {
        const std::int64_t u = wall - o;
        if (OffsetAt(u) == o && (!chosen || u < *chosen)) chosen = u;
    }
    // In a skipped hour no offset fits; the earlier one moves the time forward.
    const std::int64_t utc = chosen ? *chosen : wall - before;
    return static_cast<FileTime>((utc + FileTimeEpochShift) * TicksPerSecond + fraction);
}

}  // namespace opcserver
