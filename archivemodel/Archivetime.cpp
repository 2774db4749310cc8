/*
 * Turns archive times into display text, packs them into the 32-bit minute time and back, and
 * builds the short channel names. The time texts share one builder that stops after the last field
 * its form asks for, and a minute time is unpacked to a full archive time so that it can take the
 * same path. Display text is shifted into summer time, while packing works on the stamp as stored,
 * so a shown hour can differ from the packed one.
 */
#include "archivemodel/Archivetime.h"

#include <cstdio>
#include <cstring>

#include "platform/Numbers.h"

namespace RegArchive {

namespace {

// Text tests these by name, not by order, so a new form has to be checked against each of its
// conditions.
enum class TextForm { Seconds, Tenths, Minutes, Date, YearMonth };

// yyyy.mm.dd hh:nn:ss.t cut after its form's last field, the digits put
// straight into the text.
std::string Text(ArchiveTime t, TextForm form) {
    if (t.IsZero()) return {};
    const TMbTimeStamp s = MbTimeStampToSummerTime(t.Stamp());
    // The longest usual text, such as 2024.03.05 14:07:09.3, takes 21 characters. No terminator is
    // needed, since the string is built from two pointers.
    char buf[40];
    char* p = rtl::PutDecimal(buf, s.Year, 4);
    *p++ = '.';
    p = rtl::PutDecimal(p, s.Month, 2);
    if (form != TextForm::YearMonth) {
        *p++ = '.';
        p = rtl::PutDecimal(p, s.Day, 2);
    }
    if (form != TextForm::YearMonth && form != TextForm::Date) {
        *p++ = ' ';
        p = rtl::PutDecimal(p, s.Hours, 2);
        *p++ = ':';
        p = rtl::PutDecimal(p, s.Minutes, 2);
    }
    if (form == TextForm::Seconds || form == TextForm::Tenths) {
        *p++ = ':';
        p = rtl::PutDecimal(p, s.Seconds, 2);
    }
    if (form == TextForm::Tenths) {
        *p++ = '.';
        p = rtl::PutDecimal(p, s.Hundredths / 10u, 1);
    }
    return std::string(buf, p);
}

}  // namespace

std::int64_t ArchiveTimeDiffTenths(ArchiveTime a, ArchiveTime b) { return MbTimeStampDiffTenths(a.Stamp(), b.Stamp()); }

// Goes through the separate fields because adding to the packed integer would not carry from one
// field to the next.
ArchiveTime ArchiveTimeAddTenths(ArchiveTime t, std::int32_t tenths) {
    TMbTimeStamp s = t.Stamp();
    MbTimeStampAddTenths(s, tenths);
    return ArchiveTime(s);
}

double ArchiveTimeToDateTime(ArchiveTime t) { return MbTimeStampToDateTime(t.Stamp()); }

std::string FormatArchiveTime(ArchiveTime t) { return Text(t, TextForm::Seconds); }
std::string FormatArchiveTimeTenths(ArchiveTime t) { return Text(t, TextForm::Tenths); }
std::string FormatArchiveMinutes(ArchiveTime t) { return Text(t, TextForm::Minutes); }
std::string FormatArchiveDate(ArchiveTime t) { return Text(t, TextForm::Date); }
std::string FormatArchiveYearMonth(ArchiveTime t) { return Text(t, TextForm::YearMonth); }

// The masks keep an oversized field from spilling into its neighbour. 2024.03.05 14:07 packs as
// 2024 << 20 | 3 << 16 | 5 << 11 | 14 << 6 | 7 = 2122525575; seconds are dropped, so all times
// within one minute pack alike.
MinuteTime PackMinuteTime(ArchiveTime t) {
    const TMbTimeStamp s = t.Stamp();
    return (s.Minutes & 0x3Fu) | (s.Hours & 0x1Fu) << 6 | (s.Day & 0x1Fu) << 11 | (s.Month & 0xFu) << 16 |
           (s.Year & 0xFFFu) << 20;
}

ArchiveTime UnpackMinuteTime(MinuteTime m) {
    TMbTimeStamp s{};
    s.Minutes = static_cast<std::uint8_t>(m & 0x3F);
    s.Hours = static_cast<std::uint8_t>(m >> 6 & 0x1F);
    s.Day = static_cast<std::uint8_t>(m >> 11 & 0x1F);
    s.Month = static_cast<std::uint8_t>(m >> 16 & 0xF);
    // No mask here: the shift leaves just the year's 12 bits.
    s.Year = static_cast<std::uint16_t>(m >> 20);
    return ArchiveTime(s);
}

bool FormatMinuteTime(int mode, MinuteTime m, std::string& text) {
    const ArchiveTime t = UnpackMinuteTime(m);
    switch (mode) {
        case mtmMinutes:
        case mtmHour: text = FormatArchiveMinutes(t); return true;
        case mtmDay: text = FormatArchiveDate(t); return true;
        case mtmMonth: text = FormatArchiveYearMonth(t); return true;
        default: return false;
    }
}

// Widened before adding, so 2147483647 gives "2147483648" instead of overflowing.
std::string OneBasedIndexText(std::int32_t index) { return std::to_string(std::int64_t{index} + 1); }

std::string ChannelShortName(std::int32_t chType, std::int32_t chIndex, std::int32_t sType, std::int32_t sIndex) {
    static const char* const AnalogInputs[] = {"АВ", "АП", "ЧВ", "МВ", "АВП"};
    static const char* const AnalogOutputs[] = {"АЕ", "ВЕ"};
    static const char* const DiscreteOutputs[] = {"Р", "С", "РВ", "РС", "РП", "РТ"};
    // Only the low byte counts: 257 selects entry 1, and -1 becomes 255, past the end of each
    // table.
    const unsigned sub = static_cast<std::uint8_t>(sType);
    const char* prefix = nullptr;
    std::int64_t number = std::int64_t{chIndex} + 1;
    switch (chType) {
        case ckAnalogInput:
            // A sub-kind outside the table leaves prefix null, which selects the numeric form
            // below: 1, 0, 2, 5 gives "1.0 / 2.5".
            if (sub < std::size(AnalogInputs)) prefix = AnalogInputs[sub];
            number = std::int64_t{sIndex} + 1;
            break;
        case ckAnalogOutput:
            if (sub < std::size(AnalogOutputs)) prefix = AnalogOutputs[sub];
            break;
        case ckDiscreteInput: prefix = "ДВ"; break;
        case ckDiscreteOutput:
            if (sub < std::size(DiscreteOutputs)) prefix = DiscreteOutputs[sub];
            break;
        case ckSummator: prefix = "СМ"; break;
        case ckCounter: prefix = "СЧ"; break;
        case ckPowerSupply: prefix = "ИП"; break;
        case ckTimer: prefix = "Т"; break;
        default: break;
    }
    // Four numbers of up to 11 characters, 5 separators and the terminator need 50 at most.
    char buf[64];
    if (!prefix) {
        std::snprintf(buf, sizeof buf, "%d.%d / %d.%d", chType, chIndex, sType, sIndex);
        return buf;
    }
    // Put straight into the text: event listings name a channel per row.
    const std::size_t length = std::strlen(prefix);
    std::memcpy(buf, prefix, length);
    return std::string(buf, rtl::PutDecimal(buf + length, static_cast<std::uint32_t>(number), 1));
}

}  // namespace RegArchive
