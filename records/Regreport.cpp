#include "records/Regreport.h"

#include <algorithm>
#include <cstring>

#include "base/Regexceptions.h"
#include "base/Registratortime.h"
#include "base/Registratorutils.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Stream.h"

namespace {

constexpr std::uint32_t V1_0 = RegVersion(1, 0, 0, 0);
constexpr std::uint32_t V1_9 = RegVersion(1, 9, 0, 0);
constexpr std::uint32_t V1_10_21 = RegVersion(1, 10, 21, 0);
constexpr std::uint32_t V2_0 = RegVersion(2, 0, 0, 0);
constexpr std::uint32_t V2_1_25 = RegVersion(2, 1, 25, 0);
constexpr std::uint32_t V2_1_54 = RegVersion(2, 1, 54, 0);
constexpr std::uint32_t V2_1_90 = RegVersion(2, 1, 90, 0);
constexpr std::uint32_t V2_1_101 = RegVersion(2, 1, 101, 0);
constexpr std::uint32_t V2_1_128_50 = RegVersion(2, 1, 128, 50);
constexpr std::uint32_t V2_1_132 = RegVersion(2, 1, 132, 0);

constexpr char Magic[4] = {'R', 'R', 'P', '2'};

bool IsUnsupportedGap(std::uint32_t v) noexcept { return v >= V2_0 && v < V2_1_25; }

// ---- Totaliser configuration records ----
// The report needs the function, units and description of each totaliser;
// the records themselves travel unchanged, so decoding takes only the
// plain fields and encoding is left for totalisers that came without one.

float LoadFloat(const std::uint8_t* p) noexcept {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}

void StoreFloat(std::uint8_t* p, float f) noexcept { std::memcpy(p, &f, 4); }

std::string RawText(const std::uint8_t* p, std::size_t n) {
    std::size_t len = 0;
    while (len < n && p[len] != 0) ++len;
    return std::string(reinterpret_cast<const char*>(p), len);
}

void StoreRawText(const std::string& text, std::uint8_t* p, std::size_t n) {
    const std::size_t len = std::min(text.size(), n);
    std::memcpy(p, text.data(), len);
    p[len] = 0;
}

enum class TTTLLayout { Legacy80, Short80, Record200, Record248 };

void DecodeTTLRecord(TRegTTLConfig& ttl, std::uint32_t version, const std::uint8_t* r, std::size_t size) {
    TTTLLayout layout;
    if (version >= V1_9 && version < V1_10_21) {
        if (size != 80) throw EMervaneInvalid(10651u);
        layout = TTTLLayout::Legacy80;
    } else if ((version >= V2_1_25 && version < V2_1_54) || IsFirmwareLine22(version)) {
        if (size != 80) throw EMervaneInvalid(10704u);
        layout = TTTLLayout::Short80;
    } else if (version >= V2_1_54 && version <= MaxVersion2x) {
        if (size != 200 && size != 248) throw EMervaneInvalid(10843u);
        layout = size == 200 ? TTTLLayout::Record200 : TTTLLayout::Record248;
    } else if (version > MaxVersion2x) {
        throw EMervaneUnsupportedNewVer(version);
    } else {
        throw EMervaneUnsupportedOldVer(version);
    }

    if (layout == TTTLLayout::Record248) {
        ttl.SourceType = r[0] <= 3 ? r[0] : 0;
        if (ttl.SourceType == 1) ttl.SourceChannel = r[4];
        ttl.WorkMode = r[1] <= 1 ? r[1] : 0;
        ttl.TimeUnits = r[2] <= 3 ? r[2] : 0;
        ttl.Function = r[3] <= 3 ? r[3] : 0;
        ttl.ReportStartHour = r[16] <= 23 ? r[16] : 0;
        ttl.Digits = std::min<std::uint8_t>(r[17], 8);
        ttl.Step = LoadFloat(r + 20);
        FixedCharsToString(r + 24, 7, ttl.Units);
        FixedCharsToString(r + 32, 23, ttl.Label);
        ttl.Expression = RawText(r + 76, 119);
        return;
    }
    ttl.SourceChannel = r[0];
    ttl.SourceType = r[0] != 0 ? 1 : 0;
    const std::uint8_t mode = layout == TTTLLayout::Short80 ? r[1] : (r[1] & 0x0F);
    ttl.WorkMode = mode < 2 ? mode : 0;
    const bool hasTimeUnits =
        layout == TTTLLayout::Legacy80 || (layout == TTTLLayout::Record200 && version >= V2_1_101);
    ttl.TimeUnits = hasTimeUnits && r[1] < 64 ? r[1] >> 4 : 0;
    ttl.Function = (r[2] & 0x04) ? 0 : (r[2] & 0x07);
    ttl.ReportStartHour = r[2] < 192 ? r[2] >> 3 : 0;
    ttl.Digits = std::min<std::uint8_t>(r[3], 8);
    ttl.Step = LoadFloat(r + 4);
    FixedCharsToString(r + 8, 7, ttl.Units);
    FixedCharsToString(r + 16, layout == TTTLLayout::Legacy80 ? 31 : 23, ttl.Label);
    ttl.Expression = layout == TTTLLayout::Record200 ? RawText(r + 80, 119) : std::string();
}

std::size_t EncodeTTLRecord(const TRegTTLConfig& ttl, std::uint32_t version, std::vector<std::uint8_t>& out) {
    const std::size_t size = TTLRecordSize(version);
    if (size == 0) {
        if (version > MaxVersion2x && !IsFirmwareLine22(version))
            throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
        throw EMervaneUnsupportedOldVer(version);
    }
    std::vector<std::uint8_t> r(size, 0);
    const bool legacy = version < V2_0;
    const auto writeEvents = [&](std::size_t offset, unsigned count, std::size_t stride) {
        for (unsigned k = 0; k < count; ++k) {
            std::uint8_t* e = &r[offset + k * stride];
            e[0] = legacy ? (ttl.Events[k].TypeByte & 0x0F) : ttl.Events[k].TypeByte;
            e[1] = ttl.Events[k].Digits;
            StoreFloat(e + 2, ttl.Events[k].Setpoint);
        }
    };
    if (size == 248) {
        if (ttl.SourceType > 4) throw EMervaneInvalid(11022u);
        r[0] = ttl.SourceType;
        r[1] = ttl.WorkMode;
        r[2] = ttl.TimeUnits;
        r[3] = ttl.Function;
        if (ttl.SourceType == 1) r[4] = ttl.SourceChannel;
        if (ttl.SourceType == 3) {
            r[4] = ttl.MbInterface;
            r[5] = static_cast<std::uint8_t>(ttl.MbRegisterType);
            std::memcpy(&r[6], &ttl.MbRegister, 2);
            r[8] = ttl.MbValueType;
            r[9] = ttl.MbProtocol;
            std::memcpy(&r[12], &ttl.MbAddress, 4);
        }
        r[16] = ttl.ReportStartHour;
        r[17] = ttl.Digits;
        StoreFloat(&r[20], ttl.Step);
        StringToFixedChars(ttl.Units, &r[24], 7);
        StringToFixedChars(ttl.Label, &r[32], 23);
        writeEvents(56, 2, 10);
        StoreRawText(ttl.Expression, &r[76], 119);
    } else {
        const bool shortRecord = !legacy && size == 80;
        r[0] = ttl.SourceChannel;
        r[1] = shortRecord ? ttl.WorkMode : static_cast<std::uint8_t>((ttl.WorkMode & 0x0F) | ttl.TimeUnits << 4);
        r[2] = static_cast<std::uint8_t>((ttl.Function & 0x07) | ttl.ReportStartHour << 3);
        r[3] = ttl.Digits;
        StoreFloat(&r[4], ttl.Step);
        StringToFixedChars(ttl.Units, &r[8], 7);
        StringToFixedChars(ttl.Label, &r[16], legacy ? 31 : 23);
        if (legacy)
            writeEvents(48, 4, 8);
        else if (shortRecord)
            writeEvents(40, 4, 10);
        else {
            writeEvents(40, version >= V2_1_128_50 ? 2 : 4, 10);
            StoreRawText(ttl.Expression, &r[80], 119);
        }
    }
    out.insert(out.end(), r.begin(), r.end());
    return size;
}

}  // namespace

// ---- Packed report time ----

TReportTimeFields UnpackReportTime(std::uint32_t packed) noexcept {
    return {packed >> 20, (packed >> 16) & 0x0F, (packed >> 11) & 0x1F, (packed >> 6) & 0x1F, packed & 0x3F};
}

std::uint32_t PackReportTime(const TReportTimeFields& f) noexcept {
    return (f.Year & 0xFFF) << 20 | (f.Month & 0x0F) << 16 | (f.Day & 0x1F) << 11 | (f.Hour & 0x1F) << 6 |
           (f.Minute & 0x3F);
}

rdt_stamp ReportTimeToStamp(std::uint32_t packed) noexcept {
    const TReportTimeFields f = UnpackReportTime(packed);
    return {rdt_make_date((f.Year - 2000) & 0xFF, f.Month, f.Day, 0), rdt_make_time(f.Hour, f.Minute, 0, 0)};
}

std::uint32_t ReportTimeWithDay(std::uint32_t packed, unsigned day) noexcept {
    return (packed & ~(0x1Fu << 11)) | (day & 0x1F) << 11;
}

// ---- Bands ----

TReportBand GetReportBand(std::uint32_t v) noexcept {
    if (v >= V1_9 && v < V2_0) return {'A', 4, 4428, 52, 4};
    if ((v >= V2_1_25 && v < V2_1_90) || IsFirmwareLine22(v)) return {'B', 8, 8508, 100, 8};
    if (v >= V2_1_90 && v <= MaxVersion2x) return {'C', 16, 16668, 196, 16};
    return {};
}

std::size_t TTLRecordSize(std::uint32_t v) noexcept {
    if (v >= V1_9 && v < V2_0) return 80;
    if (IsFirmwareLine22(v) || (v >= V2_1_25 && v < V2_1_54)) return 80;
    if (v >= V2_1_54 && v < V2_1_132) return 200;
    if (v >= V2_1_132 && v <= MaxVersion2x) return 248;
    return 0;
}

ERegReportException ERegReportException::Version(std::uint32_t v) {
    return ERegReportException(
        rtl::Format(rtl::LoadStr(92), v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
}

// ---- The report ----

std::uint8_t* TRegistratorReport::RawData() noexcept {
    return const_cast<std::uint8_t*>(static_cast<const TRegistratorReport*>(this)->RawData());
}

const std::uint8_t* TRegistratorReport::RawData() const noexcept {
    switch (GetReportBand(GetVersion()).Name) {
        case 'A': return RawDataA.data();
        case 'B': return RawDataB.data();
        case 'C': return RawDataC.data();
        default: return nullptr;
    }
}

TReportBand TRegistratorReport::RequireBand() const {
    const TReportBand band = GetReportBand(GetVersion());
    if (band.Name == 0) throw ERegReportException::Version(GetVersion());
    return band;
}

void TRegistratorReport::Clear() {
    TTLConfigs.clear();
    FTTLRecords.clear();
    Valid = false;
    TTLNames.Clear();
    Tables.clear();
    Config.Clear();
    Config.Info.FirmwareVersion = 0;
}

void TRegistratorReport::SetInfo(const TRegInfo& info) {
    Config.Info.Assign(info);
    Config.ResizeToDeviceInfo();
}

void TRegistratorReport::SetHeader(const void* data, int size) {
    const TReportBand band = RequireBand();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (size != int(sizeof(TReportHeader)) || bytes[9] > band.MaxTTL) throw ERegReportException(91);
    std::memcpy(&Header, bytes, sizeof Header);
    TTLConfigs.resize(Header.TTLCount);
    FTTLRecords.resize(Header.TTLCount);
}

void TRegistratorReport::SetTTLRecord(int index, const void* data, int size) {
    if (index < 0 || std::size_t(index) >= TTLConfigs.size() || index >= int(Header.TTLCount) || size < 0)
        throw ERegReportException(rtl::Format("Report: totaliser %d outside the report's %u", index,
                                              unsigned(Header.TTLCount)));
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    DecodeTTLRecord(TTLConfigs[index], GetVersion(), bytes, std::size_t(size));
    FTTLRecords[index].assign(bytes, bytes + size);
}

void TRegistratorReport::SetReportData(const void* data, int size) {
    const TReportBand band = RequireBand();
    if (size < 0 || std::size_t(size) != band.RawSize) throw ERegReportException(91);
    std::memcpy(RawData(), data, band.RawSize);
}

void TRegistratorReport::BuildTables() {
    const std::uint32_t version = GetVersion();
    if (version < V1_0) throw ERegReportException(std::string("Report is empty"));
    const TReportBand band = RequireBand();

    ReportStamp = Header.Time;
    Tables.assign(4, {});
    static constexpr unsigned RecordsPerPeriod[4] = {1, 72, 8, 4};
    const std::uint8_t* record = RawData() + 4;
    for (unsigned period = 0; period < 4; ++period) {
        for (unsigned i = 0; i < RecordsPerPeriod[period]; ++i, record += band.RecordSize) {
            std::uint32_t time;
            std::memcpy(&time, record, 4);
            if (time == 0) continue;
            TReportItem item;
            item.Time = time;
            std::memcpy(item.Cells.data(), record + 4, band.Cells * sizeof(TReportCell));
            Tables[period].push_back(std::move(item));
        }
    }

    try {
        ReportTime = RegTimeToDateTime(ReportStamp);
        ReportTimeText = rtl::FormatDateTime("hh:nn:ss ddddd", ReportTime);
    } catch (const rtl::EConvertError&) {
        ReportTime = rtl::Now();
        ReportTimeText.clear();
    }

    TTLNames.Clear();
    for (unsigned k = 1; k <= Header.TTLCount; ++k) TTLNames.Add(rtl::Format("СМ%u", k));

    const unsigned used = std::min<unsigned>({Header.TTLCount, band.Cells, unsigned(TTLConfigs.size())});
    for (unsigned period = 0; period < 4; ++period) {
        for (TReportItem& row : Tables[period]) {
            if (row.Time == 0) continue;
            if (period == ttlpMonth) row.Time = ReportTimeWithDay(row.Time, 1);
            try {
                row.DateTime = RegTimeToDateTime(ReportTimeToStamp(row.Time));
                row.TimeText = rtl::FormatDateTime("t ddddd", row.DateTime);
            } catch (const rtl::EConvertError&) {
                const TReportTimeFields f = UnpackReportTime(row.Time);
                row.DateTime = 0;
                row.TimeText = rtl::Format("%u.%u.%u %u:%u", f.Day, f.Month, f.Year, f.Hour, f.Minute);
            }
            for (unsigned k = 0; k < used; ++k) {
                const TReportCell& cell = row.Cells[k];
                double value = 0;
                if (cell.Count != 0) {
                    switch (TTLConfigs[k].Function) {
                        case 0:
                        case 2:
                        case 3: value = cell.Value; break;
                        case 1: value = cell.Value / cell.Count; break;
                        default: break;
                    }
                }
                row.Values[k] = value;
            }
        }
    }
    Valid = true;
    for (auto& table : Tables)
        std::stable_sort(table.begin(), table.end(),
                         [](const TReportItem& a, const TReportItem& b) { return a.Time < b.Time; });
    FormatValues(0, 0);
}

void TRegistratorReport::FormatValues(std::uint8_t floatFormat, int digits) {
    if (!Valid || Tables.size() != 4) return;
    const auto format = static_cast<rtl::TFloatFormat>(floatFormat <= rtl::ffCurrency ? floatFormat : 0);
    const unsigned used = std::min<unsigned>(Header.TTLCount, MaxTTL);
    for (auto& table : Tables)
        for (TReportItem& row : table) {
            if (row.Time == 0) continue;
            for (unsigned k = 0; k < used; ++k)
                row.ValueTexts[k] = row.Cells[k].Count != 0 ? rtl::FloatToStrF(row.Values[k], format, 15, digits)
                                                            : std::string();
        }
}

std::uint8_t TRegistratorReport::GetVendor() const {
    if (GetVersion() < V1_9) throw ERegReportException::Version(GetVersion());
    return Header.Vendor;
}

std::uint32_t TRegistratorReport::GetSerialNumber() const {
    if (GetVersion() < V1_9) throw ERegReportException::Version(GetVersion());
    return Header.Serial;
}

std::uint32_t TRegistratorReport::GetTTLCount() const noexcept {
    return GetVersion() >= V1_9 ? Header.TTLCount : 0;
}

int TRegistratorReport::GetItemCount() const noexcept {
    int n = 0;
    for (const auto& table : Tables) n += int(table.size());
    return n;
}

// ---- File ----

void TRegistratorReport::LoadFromStream(rtl::TStream& stream) {
    Clear();
    char magic[4];
    stream.ReadBuffer(magic, 4);
    if (std::memcmp(magic, Magic, 4) != 0) throw ERegReportException(90);

    ReadBlock(stream, 3, 1, sizeof Header, &Header);
    SetVersion(Header.Version);
    const TReportBand band = RequireBand();

    TRecordTableHead head{};
    TByteVector records;
    ReadAnyBlock(stream, head, records);
    if (head.Type != 44 || head.Count != Header.TTLCount || Header.TTLCount > band.MaxTTL)
        throw ERegReportException(91);

    ReadBlock(stream, 50, 1, std::uint32_t(band.RawSize), RawData());
    Config.Info.LoadFromStream(stream, GetVersion());

    if (records.empty()) throw ERegReportException(rtl::Format("Report: internal error %u", 425u));
    TTLConfigs.assign(Header.TTLCount, TRegTTLConfig());
    FTTLRecords.assign(Header.TTLCount, {});
    for (unsigned i = 0; i < Header.TTLCount; ++i) TTLConfigs[i].SetOwner(&Config, i);
    if (head.ItemSize != 80 && head.ItemSize != 200 && head.ItemSize != 248)
        throw ERegReportException(rtl::Format("Report: internal error %u", 419u));
    for (unsigned i = 0; i < Header.TTLCount; ++i) {
        const std::uint8_t* r = records.data() + std::size_t(i) * head.ItemSize;
        DecodeTTLRecord(TTLConfigs[i], GetVersion(), r, head.ItemSize);
        FTTLRecords[i].assign(r, r + head.ItemSize);
    }
    BuildTables();
}

void TRegistratorReport::SaveToStream(rtl::TStream& stream) const {
    const std::uint32_t version = GetVersion();
    if (version < V1_0) throw ERegReportException(std::string("Report is empty"));
    if (IsUnsupportedGap(version)) throw ERegReportException::Version(version);
    const TReportBand band = GetReportBand(version);
    if (band.Name == 0) return;
    if (Config.Info.Empty) throw ERegReportException(std::string("Report: info is empty"));
    // A reader refuses a totaliser block that disagrees with the header.
    if (TTLConfigs.size() != Header.TTLCount || Header.TTLCount > band.MaxTTL) throw ERegReportException(91);

    const std::size_t recordSize = TTLRecordSize(version);
    TByteVector records;
    std::size_t itemSize = 0;
    for (std::size_t i = 0; i < TTLConfigs.size(); ++i) {
        const bool haveRaw = i < FTTLRecords.size() && FTTLRecords[i].size() == recordSize;
        if (haveRaw) {
            records.insert(records.end(), FTTLRecords[i].begin(), FTTLRecords[i].end());
            itemSize = recordSize;
        } else {
            itemSize = EncodeTTLRecord(TTLConfigs[i], version, records);
        }
    }

    TByteVector file;
    AppendBytes(file, Magic, 4);
    WriteBlock(file, 3, 1, &Header, sizeof Header);
    WriteBlock(file, 44, TTLConfigs.size(), records.empty() ? nullptr : records.data(), itemSize);
    WriteBlock(file, 50, 1, RawData(), band.RawSize);
    Config.Info.SaveToBuffer({Config.Info.FirmwareVersion, Config.Info.MeasuringFirmwareVersion}, file);
    stream.WriteBuffer(file.data(), std::int64_t(file.size()));
}
