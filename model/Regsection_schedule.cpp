// Schedule items and their records of table 42.

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/DateTime.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"
#include "platform/Stream.h"
#include "platform/StringList.h"

namespace {

constexpr std::uint32_t V1_6 = RegVersion(1, 6, 0, 0);
constexpr std::uint32_t V2_0 = RegVersion(2, 0, 0, 0);
constexpr std::size_t OldRecordSize = 11;
constexpr std::size_t NewRecordSize = 13;
constexpr std::uint32_t RecordTooShort = 15101;

// Layout of a record to read for the version; raises where none exists.
std::size_t ReadLayout(std::uint32_t version) {
    if (version < V1_6) throw EMervaneUnsupportedOldVer(version);
    if (version >= V2_0) {
        // Above MaxVersion2x only versions that IsFirmwareLine22 accepts get through.
        if (version > MaxVersion2x && !IsFirmwareLine22(version))
            throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
        return NewRecordSize;
    }
    return OldRecordSize;
}

// Stricter than ReadLayout: a version above MaxVersion1x but below 2.0 is refused here, while
// reading takes it as the 11-byte layout.
std::size_t WriteLayout(std::uint32_t version) {
    if (version < V1_6) throw EMervaneUnsupportedOldVer(version);
    if (version <= MaxVersion1x) return OldRecordSize;
    if (version < V2_0) throw EMervaneUnsupportedNewVer(version, MaxVersion1x);
    if (version > MaxVersion2x && !IsFirmwareLine22(version)) throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
    return NewRecordSize;
}

}  // namespace

// Repeat is compared first, so the switch on this item's kind holds for both. Enabled, the
// durations and the jobs do not count. Two items of kind 3 on day 5 match even if their Month
// differs.
bool TRegScheduleItemConfig::StartEquals(const TRegScheduleItemConfig& o) const noexcept {
    if (Repeat != o.Repeat || StartMinute != o.StartMinute || StartHour != o.StartHour) return false;
    switch (Repeat) {
        case 2: return Weekday == o.Weekday;
        case 3: return Day == o.Day;
        case 4: return Day == o.Day && Month == o.Month;
        default: return true;
    }
}

// Accepts the same versions as WriteLayout, but answers 0 where that raises.
std::size_t TRegScheduleItemConfig::RecordSize(std::uint32_t version) noexcept {
    if (version < V1_6) return 0;
    if (version <= MaxVersion1x) return OldRecordSize;
    if (version >= V2_0 && (version <= MaxVersion2x || IsFirmwareLine22(version))) return NewRecordSize;
    return 0;
}

// The jobs are decoded into locals and the fields set last, so an exception from the version, the
// size or the decoding leaves the item as it was. Bytes past the layout are ignored.
void TRegScheduleItemConfig::ReadRecord(std::uint32_t version, const std::uint8_t* r, std::size_t size) {
    const std::size_t layout = ReadLayout(version);
    if (size < layout) throw EMervaneInvalid(RecordTooShort);
    TRegJob jobs[2];
    if (layout == NewRecordSize) {
        // Low byte first: 0x34 then 0x12 gives 0x1234.
        jobs[0] = static_cast<TRegJob>(r[9] | r[10] << 8);
        jobs[1] = static_cast<TRegJob>(r[11] | r[12] << 8);
    } else {
        // The short layout has one byte per job, whose meaning depends on the version.
        jobs[0] = DecodeEventJob(version, r[9]);
        jobs[1] = DecodeEventJob(version, r[10]);
    }
    // Any nonzero byte becomes 1, so the member-wise operator== does not tell two enabled items
    // apart.
    Enabled = r[0] ? 1 : 0;
    Repeat = r[1];
    StartMinute = r[2];
    StartHour = r[3];
    DurationMinute = r[4];
    DurationHour = r[5];
    Weekday = r[6];
    Day = r[7];
    Month = r[8];
    Jobs = {jobs[0], jobs[1]};
}

// Appends to `out` only after the layout is chosen and the jobs are encoded; a refused version
// leaves the buffer unchanged.
std::size_t TRegScheduleItemConfig::WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const {
    const std::size_t layout = WriteLayout(version);
    std::uint8_t r[NewRecordSize] = {};
    r[0] = Enabled ? 1 : 0;
    r[1] = Repeat;
    // The fields are 32 bits wide but get one byte each, so values must stay within 0 to 255; 256
    // would be stored as 0.
    r[2] = static_cast<std::uint8_t>(StartMinute);
    r[3] = static_cast<std::uint8_t>(StartHour);
    r[4] = static_cast<std::uint8_t>(DurationMinute);
    r[5] = static_cast<std::uint8_t>(DurationHour);
    r[6] = static_cast<std::uint8_t>(Weekday);
    r[7] = static_cast<std::uint8_t>(Day);
    r[8] = static_cast<std::uint8_t>(Month);
    if (layout == NewRecordSize) {
        r[9] = static_cast<std::uint8_t>(Jobs[0]);
        r[10] = static_cast<std::uint8_t>(Jobs[0] >> 8);
        r[11] = static_cast<std::uint8_t>(Jobs[1]);
        r[12] = static_cast<std::uint8_t>(Jobs[1] >> 8);
    } else {
        r[9] = EncodeEventJob(version, Jobs[0]);
        r[10] = EncodeEventJob(version, Jobs[1]);
    }
    // With the short layout only the first 11 of the 13 bytes go out.
    out.insert(out.end(), r, r + layout);
    return layout;
}

// The layout is needed before reading, to know how many bytes to take; an unsupported version
// raises before the stream moves.
void TRegScheduleItemConfig::Load(const TRegInfo& info, rtl::TStream& stream) {
    const std::uint32_t version = info.FirmwareVersion;
    const std::size_t layout = ReadLayout(version);
    std::uint8_t r[NewRecordSize];
    stream.ReadBuffer(r, static_cast<std::int64_t>(layout));
    ReadRecord(version, r, layout);
}

// The version comes from the parameter, not from the device information as in Load. The record is
// complete before the stream is touched.
void TRegScheduleItemConfig::Save(const TRegInfo&, std::uint32_t version, rtl::TStream& stream) const {
    std::vector<std::uint8_t> bytes;
    WriteRecord(version, bytes);
    stream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

std::string TRegScheduleItemConfig::GetStartText() const {
    return rtl::Format("%0.2u:%0.2u", StartHour, StartMinute);
}

std::string TRegScheduleItemConfig::GetEndText() const {
    return rtl::Format("%0.2u:%0.2u", DurationHour, DurationMinute);
}

// Day and Month combined with the current year, or today when they make no date, such as 29
// February outside a leap year.
rtl::TDateTime TRegScheduleItemConfig::GetDateThisYear() const {
    const rtl::TDateTime today = rtl::Date();
    int year = 0, month = 0, day = 0;
    rtl::DecodeDate(today, year, month, day);
    rtl::TDateTime date = 0;
    // The upper limits are tested on the unsigned values first, so the casts to int cannot turn a
    // huge number negative.
    if (Month > 12 || Day > 31 || !rtl::TryEncodeDate(year, static_cast<int>(Month), static_cast<int>(Day), date))
        return today;
    return date;
}

std::string TRegScheduleItemConfig::GetDayName() const {
    // The locale's names start on Sunday, Weekday on Monday.
    if (Weekday > 6) return std::string();
    // Weekday 0 takes index 1, Monday; 6 wraps to index 0, Sunday.
    return rtl::FormatSettings().LongDayNames[(Weekday + 1) % 7];
}

// Uses the same rotation as GetDayName, so a name's position in the list equals its Weekday value.
void TRegScheduleItemConfig::FillDayNames(rtl::TStringList& list) {
    list.Clear();
    for (unsigned d = 0; d < 7; ++d) list.Add(rtl::FormatSettings().LongDayNames[(d + 1) % 7]);
}
