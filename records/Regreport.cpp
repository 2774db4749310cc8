/*
 * Decodes a recorder's totaliser report into four tables of rows, one for each period, and saves
 * or loads the report as a file that begins with RRP2. The version held in Config.Info picks a
 * band, which fixes the raw block's size, the record size and the totaliser limit, so it must be
 * set before the header, totaliser records or raw block are handed in. BuildTables then combines
 * the raw block, the header and the totaliser configurations, and FormatValues turns the numbers
 * into text. Loading ends in the same BuildTables call, while saving works from the raw data and
 * configurations, not from the tables.
 */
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
constexpr std::uint32_t V2_0 = RegVersion(2, 0, 0, 0);
constexpr std::uint32_t V2_1_25 = RegVersion(2, 1, 25, 0);
constexpr std::uint32_t V2_1_90 = RegVersion(2, 1, 90, 0);

constexpr char Magic[4] = {'R', 'R', 'P', '2'};

bool IsUnsupportedGap(std::uint32_t v) noexcept { return v >= V2_0 && v < V2_1_25; }

}  // namespace

// ---- Packed report time ----

TReportTimeFields UnpackReportTime(std::uint32_t packed) noexcept {
    // The masks only separate the bits. A month of 13 comes out as stored, which is why
    // BuildTables keeps a fallback text for times that do not convert.
    return {packed >> 20, (packed >> 16) & 0x0F, (packed >> 11) & 0x1F, (packed >> 6) & 0x1F, packed & 0x3F};
}

// Masking keeps an oversized field from spilling into its neighbour: a year of 5000 is stored as
// 5000 & 0xFFF = 904.
std::uint32_t PackReportTime(const TReportTimeFields& f) noexcept {
    return (f.Year & 0xFFF) << 20 | (f.Month & 0x0F) << 16 | (f.Day & 0x1F) << 11 | (f.Hour & 0x1F) << 6 |
           (f.Minute & 0x3F);
}

// The year 2024 becomes 24. A year below 2000 wraps in unsigned arithmetic, so 1999 becomes 255.
rdt_stamp ReportTimeToStamp(std::uint32_t packed) noexcept {
    const TReportTimeFields f = UnpackReportTime(packed);
    return {rdt_make_date((f.Year - 2000) & 0xFF, f.Month, f.Day, 0), rdt_make_time(f.Hour, f.Minute, 0, 0)};
}

// The old day has to be cleared first: or-ing day 1 onto day 30 would give 31.
std::uint32_t ReportTimeWithDay(std::uint32_t packed, unsigned day) noexcept {
    return (packed & ~(0x1Fu << 11)) | (day & 0x1F) << 11;
}

// ---- Bands ----

TReportBand GetReportBand(std::uint32_t v) noexcept {
    // RawSize is 4 bytes, 85 records and 4 more bytes: 4 + 85 * 52 + 4 = 4428. RecordSize is the
    // 4-byte time plus 12 bytes a cell: 4 + 4 * 12 = 52. RawSize must also match the length of the
    // band's RawData array, since that many bytes are copied into it.
    if (v >= V1_9 && v < V2_0) return {'A', 4, 4428, 52, 4};
    // This test runs before the one for band C, so a version that IsFirmwareLine22 accepts gets
    // band B even when it is not below 2.1.90.
    if ((v >= V2_1_25 && v < V2_1_90) || IsFirmwareLine22(v)) return {'B', 8, 8508, 100, 8};
    if (v >= V2_1_90 && v <= MaxVersion2x) return {'C', 16, 16668, 196, 16};
    return {};
}

std::size_t TTLRecordSize(std::uint32_t v) noexcept {
    return GetReportBand(v).Name != 0 ? TRegTTLConfig::RecordSize(v) : 0;
}

ERegReportException ERegReportException::Version(std::uint32_t v) {
    return ERegReportException(
        rtl::Format(rtl::LoadStr(92), v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
}

// ---- The report ----

std::uint8_t* TRegistratorReport::RawData() noexcept {
    // Casting const away is sound here because this overload is only called on a non-const report,
    // whose arrays are writable.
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

// Callers may use RawData() without a null test after this returns, because both look up the band
// of the same version.
TReportBand TRegistratorReport::RequireBand() const {
    const TReportBand band = GetReportBand(GetVersion());
    if (band.Name == 0) throw ERegReportException::Version(GetVersion());
    return band;
}

// Header and the raw arrays keep their bytes, but version 0 has no band: RawData() gives null and
// the setters throw until a version is set again.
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
    // The totaliser records are read for the report's version, which the
    // information would otherwise replace with its own.
    const std::uint32_t version = GetVersion();
    Config.Info.Assign(info);
    if (version != 0) SetVersion(version);
    // Has to follow the restored version, so that Config is resized with the version the report
    // keeps.
    Config.ResizeToDeviceInfo();
}

void TRegistratorReport::SetHeader(const void* data, int size) {
    const TReportBand band = RequireBand();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Byte 9 is TTLCount, after two 4-byte words and the vendor byte. The size is tested first, so
    // the byte is not read from a shorter buffer, and both tests come before Header is
    // overwritten.
    if (size != int(sizeof(TReportHeader)) || bytes[9] > band.MaxTTL) throw ERegReportException(91);
    std::memcpy(&Header, bytes, sizeof Header);
    TTLConfigs.resize(Header.TTLCount);
    FTTLRecords.resize(Header.TTLCount);
    BindTTLConfigs();
}

// Must run again whenever TTLConfigs is resized or reassigned, since new elements have no owner
// yet.
void TRegistratorReport::BindTTLConfigs() {
    for (std::size_t i = 0; i < TTLConfigs.size(); ++i) TTLConfigs[i].SetOwner(&Config, std::uint32_t(i));
}

// Needs SetHeader first, which sizes both vectors. The size is not compared with the band's record
// size here; SaveToStream does that before it reuses the raw bytes.
void TRegistratorReport::SetTTLRecord(int index, const void* data, int size) {
    if (index < 0 || std::size_t(index) >= TTLConfigs.size() || index >= int(Header.TTLCount) || size < 0)
        throw ERegReportException(rtl::Format("Report: totaliser %d outside the report's %u", index,
                                              unsigned(Header.TTLCount)));
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    TTLConfigs[index].SetOwner(&Config, std::uint32_t(index));
    // Decoding comes before the raw copy, so an exception from the reader leaves the earlier raw
    // bytes in place.
    TTLConfigs[index].ReadRecord(bytes, std::size_t(size));
    FTTLRecords[index].assign(bytes, bytes + size);
}

void TRegistratorReport::SetReportData(const void* data, int size) {
    const TReportBand band = RequireBand();
    // The negative test comes first because the cast would turn -1 into a huge unsigned size.
    if (size < 0 || std::size_t(size) != band.RawSize) throw ERegReportException(91);
    std::memcpy(RawData(), data, band.RawSize);
}

void TRegistratorReport::BuildTables() {
    const std::uint32_t version = GetVersion();
    // A cleared report has version 0 and ends here with its own message instead of a version
    // error.
    if (version < V1_0) throw ERegReportException(std::string("Report is empty"));
    const TReportBand band = RequireBand();

    ReportStamp = Header.Time;
    Tables.assign(4, {});
    static constexpr unsigned RecordsPerPeriod[4] = {1, 72, 8, 4};
    // The records start after the block's first 4 bytes and lie in period order: 1 current, 72
    // hours, 8 days and 4 months, 85 in all.
    const std::uint8_t* record = RawData() + 4;
    for (unsigned period = 0; period < 4; ++period) {
        for (unsigned i = 0; i < RecordsPerPeriod[period]; ++i, record += band.RecordSize) {
            // Zeroed first because bands A and B fill only the first 4 or 8 of the 16 cells; the
            // rest must read as Count 0.
            TReportRecord raw{};
            std::memcpy(&raw, record, band.RecordSize);
            if (raw.Time == 0) continue;
            TReportItem item;
            item.Time = raw.Time;
            std::copy_n(raw.Cells, band.Cells, item.Cells.begin());
            Tables[period].push_back(std::move(item));
        }
    }

    // A report stamp that does not convert is not fatal: the tables stay usable, the time becomes
    // the present moment and the empty text tells the two cases apart.
    try {
        ReportTime = RegTimeToDateTime(ReportStamp);
        ReportTimeText = rtl::FormatDateTime("hh:nn:ss ddddd", ReportTime);
    } catch (const rtl::EConvertError&) {
        ReportTime = rtl::Now();
        ReportTimeText.clear();
    }

    TTLNames.Clear();
    for (unsigned k = 1; k <= Header.TTLCount; ++k) TTLNames.Add(rtl::Format("СМ%u", k));

    // The smallest of the three limits keeps the loop inside the cells the band delivers and the
    // configurations held. With 6 totalisers in the header, 8 cells and 5 configurations, 5 are
    // computed.
    const unsigned used = std::min<unsigned>({Header.TTLCount, band.Cells, unsigned(TTLConfigs.size())});
    for (unsigned period = 0; period < 4; ++period) {
        for (TReportItem& row : Tables[period]) {
            if (row.Time == 0) continue;
            // Month rows are moved to day 1 before conversion and sorting, so both the text and
            // the order use the changed time.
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
                        // Function 1 gives a mean: a cell with Value 30 and Count 4 yields 7.5.
                        // The Count test above also rules out a division by zero.
                        case 1: value = cell.Value / cell.Count; break;
                        default: break;
                    }
                }
                row.Values[k] = value;
            }
        }
    }
    // Set before the FormatValues call below, which returns at once while Valid is false.
    Valid = true;
    for (auto& table : Tables)
        std::stable_sort(table.begin(), table.end(),
                         [](const TReportItem& a, const TReportItem& b) { return a.Time < b.Time; });
    FormatValues(0, 0);
}

// Can be called again to change the number format; it works from the stored Values and decodes
// nothing anew. A format code above ffCurrency falls back to 0.
void TRegistratorReport::FormatValues(std::uint8_t floatFormat, int digits) {
    if (!Valid || Tables.size() != 4) return;
    const auto format = static_cast<rtl::TFloatFormat>(floatFormat <= rtl::ffCurrency ? floatFormat : 0);
    const unsigned used = std::min<unsigned>(Header.TTLCount, MaxTTL);
    for (auto& table : Tables)
        for (TReportItem& row : table) {
            if (row.Time == 0) continue;
            // A cell without a count gets an empty text, which keeps "no value" distinct from a
            // real 0.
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

// Unlike GetVendor and GetSerialNumber, this answers 0 for a version below 1.9 instead of
// throwing.
std::uint32_t TRegistratorReport::GetTTLCount() const noexcept {
    return GetVersion() >= V1_9 ? Header.TTLCount : 0;
}

int TRegistratorReport::GetRowCount() const noexcept {
    int n = 0;
    for (const auto& table : Tables) n += int(table.size());
    return n;
}

// ---- File ----

void TRegistratorReport::LoadFromStream(rtl::TStream& stream) {
    // The old report is gone even if loading fails. Valid stays false until BuildTables has
    // decoded the new one.
    Clear();
    char magic[4];
    stream.ReadBuffer(magic, 4);
    if (std::memcmp(magic, Magic, 4) != 0) throw ERegReportException(90);

    ReadBlock(stream, 3, 1, sizeof Header, &Header);
    // The header's version has to be in force before the raw block is read, because RawData() and
    // RawSize both depend on it.
    SetVersion(Header.Version);
    const TReportBand band = RequireBand();

    // Read without a fixed size, since the record size differs between versions; the type and
    // count are checked afterwards.
    TRecordTableHead head{};
    TByteVector records;
    ReadAnyBlock(stream, head, records);
    if (head.Type != 44 || head.Count != Header.TTLCount || Header.TTLCount > band.MaxTTL)
        throw ERegReportException(91);

    ReadBlock(stream, 50, 1, std::uint32_t(band.RawSize), RawData());
    Config.Info.LoadFromStream(stream, GetVersion());
    // The records are laid out for the header's version, whatever the
    // stored information says of itself.
    SetVersion(Header.Version);

    if (records.empty()) throw ERegReportException(rtl::Format("Report: internal error %u", 425u));
    TTLConfigs.assign(Header.TTLCount, TRegTTLConfig());
    FTTLRecords.assign(Header.TTLCount, {});
    // The owner is set before ReadRecord below, as the record layout depends on the version in
    // Config.
    BindTTLConfigs();
    if (head.ItemSize != 80 && head.ItemSize != 200 && head.ItemSize != 248)
        throw ERegReportException(rtl::Format("Report: internal error %u", 419u));
    for (unsigned i = 0; i < Header.TTLCount; ++i) {
        const std::uint8_t* r = records.data() + std::size_t(i) * head.ItemSize;
        TTLConfigs[i].ReadRecord(r, head.ItemSize);
        FTTLRecords[i].assign(r, r + head.ItemSize);
    }
    BuildTables();
}

void TRegistratorReport::SaveToStream(rtl::TStream& stream) const {
    const std::uint32_t version = GetVersion();
    // Versions from 2.0 up to 2.1.25 get the version error. Any other version without a band
    // returns below with the stream untouched.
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
        // Raw bytes are reused only if their size fits the current version; otherwise the record
        // is encoded from its fields. The block has one item size, so both ways must give records
        // of equal length.
        const bool haveRaw = i < FTTLRecords.size() && FTTLRecords[i].size() == recordSize;
        if (haveRaw) {
            records.insert(records.end(), FTTLRecords[i].begin(), FTTLRecords[i].end());
            itemSize = recordSize;
        } else {
            itemSize = TTLConfigs[i].WriteRecord(version, records);
        }
    }

    TByteVector file;
    // The block order, 3, 44, 50 and then the information, is the order LoadFromStream reads them
    // in.
    AppendBytes(file, Magic, 4);
    WriteBlock(file, 3, 1, &Header, sizeof Header);
    WriteBlock(file, 44, TTLConfigs.size(), records.empty() ? nullptr : records.data(), itemSize);
    WriteBlock(file, 50, 1, RawData(), band.RawSize);
    Config.Info.SaveToBuffer({Config.Info.FirmwareVersion, Config.Info.MeasuringFirmwareVersion}, file);
    stream.WriteBuffer(file.data(), std::int64_t(file.size()));
}
