#include "records/Regeventlog.h"

#include <algorithm>
#include <cstring>

#include "base/Crc16.h"
#include "base/Registratortime.h"
#include "base/Registratorutils.h"
#include "base/pdec.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/Stream.h"

namespace {

constexpr std::uint32_t V1_6 = RegVersion(1, 6, 0, 0);
constexpr std::uint32_t V1_9 = RegVersion(1, 9, 0, 0);
constexpr std::uint32_t V2_0 = RegVersion(2, 0, 0, 0);
constexpr std::uint32_t V2_1 = RegVersion(2, 1, 0, 0);
constexpr std::uint32_t V2_1_46 = RegVersion(2, 1, 46, 0);
constexpr std::uint32_t V2_1_48 = RegVersion(2, 1, 48, 0);
constexpr std::uint32_t V2_1_110 = RegVersion(2, 1, 110, 0);

// Versions whose ring the device path and the writer handle.
bool IsSupported2x(std::uint32_t v) noexcept { return v <= MaxVersion2x || IsFirmwareLine22(v); }

const char* const StateTexts[] = {"перегруз+", "перегруз-", "обрыв", "н/д"};

std::uint32_t LoadU32(const std::uint8_t* p) noexcept {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

rtl::TDateTime ConvertOrZero(const rdt_stamp& stamp) {
    try {
        return RegTimeToDateTime(stamp);
    } catch (const rtl::EConvertError&) {
        return 0;
    }
}

std::int32_t Clamp(std::int32_t c, std::int32_t low, std::int32_t high) noexcept {
    return std::min(std::max(c, low), high);
}

enum class TDecoder { V15, V2, V2Ex };

// The precision code as each decoder reads it for the firmware.
std::int32_t DecodePrecision(TDecoder decoder, std::uint32_t version, std::int32_t c) noexcept {
    if (version < V2_0) {
        switch (decoder) {
            case TDecoder::V15: return Clamp(c - 1, 1, 6);
            case TDecoder::V2: return Clamp(c, 0, 6);
            case TDecoder::V2Ex: return Clamp(c, 1, 6);
        }
    }
    if (version < V2_1) return Clamp(c - 1, 1, 6);
    if (version < V2_1_48) return Clamp(c, 1, 6);
    return Clamp(c, 0, 6);
}

template <class Record>
std::vector<Record> RingFromBytes(const void* data, std::size_t slots) {
    std::vector<Record> ring(slots);
    if (slots > 0) std::memcpy(ring.data(), data, slots * EventRecordSize);
    return ring;
}

// The count records of the ring oldest first (the one at head is the
// newest); each valid one goes to f with its place j among the count.
template <class Record, class F>
void ForEachOldestFirst(const std::vector<Record>& ring, std::uint32_t head, std::uint32_t count, F&& f) {
    const auto capacity = static_cast<std::uint32_t>(ring.size());
    std::uint32_t slot = (capacity + head - count + 1) % capacity;
    for (std::uint32_t j = 0; j < count; ++j, slot = slot + 1 == capacity ? 0 : slot + 1)
        if (ring[slot].IsValid()) f(ring[slot], j);
}

}  // namespace

// ---- Records ----

std::uint32_t TEventItemRaw::Tape() const noexcept { return LoadU32(&Bytes[0]); }
std::uint32_t TEventItemRaw::Gmc() const noexcept { return LoadU32(&Bytes[4]); }
rdt_stamp TEventItemRaw::Begin() const noexcept { return {LoadU32(&Bytes[8]), LoadU32(&Bytes[12])}; }
rdt_stamp TEventItemRaw::End() const noexcept { return {LoadU32(&Bytes[16]), LoadU32(&Bytes[20])}; }

bool TEventItemRaw::IsValid() const noexcept {
    if (std::all_of(Bytes.begin(), Bytes.end(), [](std::uint8_t b) { return b == 0; })) return false;
    if (!rdt_stamp_is_valid(Begin())) return false;
    const rdt_stamp end = End();
    return end.date == 0 || rdt_stamp_is_valid(end);
}

// ---- Exceptions ----

EREventLogVersion::EREventLogVersion(std::uint32_t version)
    : EREventLogException(rtl::Format(rtl::LoadStr(1523), version >> 24, (version >> 16) & 0xFF,
                                      (version >> 8) & 0xFF)),
      Version(version) {}

// ---- Value texts ----

int EventValueToText(int decimals, std::string& text, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const int valueClass = ieee_float_class(bits);
    FormatEventValue(valueClass, decimals, text, value);
    return valueClass;
}

void FormatEventValue(int valueClass, int decimals, std::string& text, float value) {
    switch (valueClass) {
        case 0:
            text = decimals < 0 ? rtl::FloatToStrF(value, rtl::ffGeneral, 7, 0)
                                : rtl::FloatToStrF(value, rtl::ffNumber, 7, decimals);
            break;
        case 1:
        case 2:
        case 3:
        case 4: text = StateTexts[valueClass - 1]; break;
        default: break;
    }
}

// ---- Items ----

namespace {

void CopyCommon(const TEventItemRaw& record, TRegEventLog::TRegEventItem& item) {
    item.Tape = record.Tape();
    item.Gmc = record.Gmc();
    item.Begin = record.Begin();
    item.End = record.End();
}

void ConvertTimes(TRegEventLog::TRegEventItem& item) {
    item.BeginDateTime = ConvertOrZero(item.Begin);
    item.EndDateTime = (item.End.date != 0 || item.End.time != 0) ? ConvertOrZero(item.End) : 0;
}

}  // namespace

TRegEventLog::TRegEventItem TRegEventLog::TRegEventItem::FromRecordV15(const TEventItem_v15& record) {
    TRegEventItem item;
    CopyCommon(record, item);
    std::memcpy(&item.Value, &record.Bytes[24], 4);
    const std::uint8_t b28 = record.Bytes[28];
    const std::uint8_t b29 = record.Bytes[29];
    item.Type = static_cast<std::int8_t>(b28 & 0x0F);
    item.Ack = (b28 & 0x10) != 0;
    item.SrcType = static_cast<std::int8_t>(b28 >> 5);
    item.SrcChannel = b29 & 0x0F;
    item.Alarm = (b29 & 0x10) != 0;
    item.AiType = 0;
    item.Prec = b29 >> 5;
    ConvertTimes(item);
    return item;
}

TRegEventLog::TRegEventItem TRegEventLog::TRegEventItem::FromRecordV2(const TEventItem_v2& record) {
    TRegEventItem item;
    CopyCommon(record, item);
    const std::uint8_t* v = &record.Bytes[24];
    // Only the upper 24 bits travel; all three bytes set is the no-data mark.
    const std::uint32_t low = (v[0] == 0xFF && v[1] == 0xFF && v[2] == 0xFF) ? 0xFF : 0;
    const std::uint32_t bits = std::uint32_t(v[2]) << 24 | std::uint32_t(v[1]) << 16 | std::uint32_t(v[0]) << 8 | low;
    std::memcpy(&item.Value, &bits, 4);
    const std::uint8_t b28 = record.Bytes[28];
    const std::uint8_t b29 = record.Bytes[29];
    item.SrcChannel = record.Bytes[27];
    item.Ack = (b28 & 0x01) != 0;
    item.Alarm = (b28 & 0x02) != 0;
    item.SrcType = static_cast<std::int8_t>(b28 >> 2);
    item.Type = static_cast<std::int8_t>(b29 & 0x1F);
    item.AiType = 0;
    item.Prec = b29 >> 5;
    ConvertTimes(item);
    return item;
}

bool TRegEventLog::TRegEventItem::HasValue() const noexcept {
    if (SrcType == 2 || SrcType == 3 || SrcType == 6) return true;
    return SrcType == 0 && Type >= 0 && Type <= 19 && Type != 7 && Type != 13 && Type != 14;
}

bool EventBeginLess(const TRegEventLog::TRegEventItem& a, const TRegEventLog::TRegEventItem& b) noexcept {
    const std::uint32_t da = a.Begin.date & 0xFFFFFF00u;
    const std::uint32_t db = b.Begin.date & 0xFFFFFF00u;
    if (da != db) return da < db;
    return a.Begin.time < b.Begin.time;
}

// ---- The log ----

void TRegEventLog::Clear() {
    Serial = 0;
    Version = 0;
    Items.clear();
    RecordsV15.clear();
    RecordsV2.clear();
    Info.Clear();
    Empty = true;
}

void TRegEventLog::SetVersion(std::uint32_t version) {
    if (version < V1_6) throw EREventLogUnsupportedOldVer(version);
    if (!IsSupported2x(version)) throw EREventLogUnsupportedNewVer(version);
    Version = version;
}

void TRegEventLog::SetInfo(const TRegInfo* info) {
    if (info) Info.Assign(*info);
}

void TRegEventLog::DecodeHeader(const TEventLogHeader_v2& header) {
    // The record area is read at 32-bit byte offsets; a larger ring cannot
    // be sent. A file's smaller limit is its reader's to check.
    if ((header.VendorSerial & 0xFFFFFF) == 0 || header.Count > header.Capacity ||
        std::uint64_t(header.Capacity) * EventRecordSize > 0xFFFFFFFFu)
        throw EREventLogVersion(Version);
    Serial = header.VendorSerial & 0xFFFFFF;
    Vendor = static_cast<std::uint8_t>(header.VendorSerial >> 24);
    Version = header.Version;
    AICount = 0;
    Capacity = header.Capacity;
    Count = header.Count;
    Head = header.Head;
    LastId = header.LastId;
    Time = header.Time;
    Header = header;
    BufferSize = Capacity * EventRecordSize;
}

void TRegEventLog::DecodeLegacyHeader(const TEventLogHeader_v15& header) {
    // In 64 bits, so a huge capacity cannot wrap onto a plausible size.
    if (header.SizeWord != 48 || header.Serial < 1 || header.AICount < 1 || header.Count > header.Capacity ||
        std::uint64_t(header.BufferSize) != std::uint64_t(header.Capacity) * EventRecordSize)
        throw EREventLogVersion(Version);
    Serial = header.Serial;
    Vendor = 2;
    Version = header.Version;
    AICount = header.AICount;
    Capacity = header.Capacity;
    Count = header.Count;
    Head = header.Head;
    LastId = header.LastId;
    Time = header.Time;
    BufferSize = header.BufferSize;
    Crc = header.Crc;
    LegacyHeader = header;
    LegacyExtra = 0;
}

void TRegEventLog::SetHeaderFromDevice(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (size == sizeof(TEventLogHeader_v2)) {
        TEventLogHeader_v2 header;
        std::memcpy(&header, bytes, sizeof header);
        DecodeHeader(header);
    } else if (size == 52 && std::memcmp(bytes, "RLEU", 4) == 0) {
        TEventLogHeader_v15 header;
        std::memcpy(&header, bytes + 4, sizeof header);
        DecodeLegacyHeader(header);
        LegacyExtra = LoadU32(bytes + 48);
    } else {
        throw EREventLogVersion(Version);
    }
    DateTime = RegTimeToDateTime(Time);
}

void TRegEventLog::SetRecordsFromDevice(const void* data, std::size_t size) {
    if (Version < V1_6) throw EREventLogUnsupportedOldVer(Version);
    if (Version < V1_9) {
        if (size != BufferSize || ModbusMaster::CalcCRC16(data, size) != Crc) throw EREventLogException(1526);
        const auto ring = RingFromBytes<TEventItem_v15>(data, Capacity);
        DecodeRecordsV15(ring.data());
    } else if (Version < V2_0) {
        if (size != BufferSize) throw EREventLogException(1526);
        const auto ring = RingFromBytes<TEventItem_v2>(data, Capacity);
        DecodeRecordsV2(ring.data());
        SortItems();
    } else if (IsSupported2x(Version)) {
        if (size != BufferSize) throw EREventLogException(1526);
        const auto ring = RingFromBytes<TEventItem_v2>(data, Capacity);
        DecodeRecordsV2Ex(ring.data());
        SortItems();
    }
    Empty = false;
}

void TRegEventLog::DecodeRecordsV15(const TEventItem_v15* ring) {
    RecordsV15.assign(ring, ring + Capacity);
    Items.clear();
    if (Count == 0) return;
    ForEachOldestFirst(RecordsV15, Head, Count, [&](const TEventItem_v15& record, std::uint32_t j) {
        TRegEventItem item = TRegEventItem::FromRecordV15(record);
        item.EventId = LastId - Count + 1 + j;
        if (item.SrcType == 0) {
            const std::uint32_t index = record.Bytes[29] & 0x0F;
            item.AiType = index < AICount ? 0 : 3;
            item.SrcChannel = index < AICount ? index : index - AICount;
        }
        item.Prec = DecodePrecision(TDecoder::V15, Version, item.Prec);
        Items.push_back(item);
    });
}

void TRegEventLog::DecodeRecordsV2(const TEventItem_v2* ring) {
    RecordsV2.assign(ring, ring + Capacity);
    Items.clear();
    if (Count == 0) return;
    ForEachOldestFirst(RecordsV2, Head, Count, [&](const TEventItem_v2& record, std::uint32_t j) {
        TRegEventItem item = TRegEventItem::FromRecordV2(record);
        item.EventId = LastId - Count + 1 + j;
        if (item.SrcType == 0) {
            const std::uint8_t b27 = record.Bytes[27];
            const bool withCode = Version < V2_0 || Version >= V2_1_46;
            item.AiType = withCode ? static_cast<std::int8_t>(b27 >> 5) : 0;
            item.SrcChannel = b27 & 0x1F;
        }
        item.Prec = DecodePrecision(TDecoder::V2, Version, item.Prec);
        Items.push_back(item);
    });
}

void TRegEventLog::DecodeRecordsV2Ex(const TEventItem_v2* ring) {
    RecordsV2.assign(ring, ring + Capacity);
    Items.clear();
    if (Count == 0) return;
    // 2.x devices number the slot at Head one below LastId.
    const std::uint32_t firstId = Version >= V2_0 ? LastId - Count : LastId - Count + 1;
    std::uint32_t slot = (Head + Count - 1) % Capacity;
    for (std::uint32_t j = 0; j < Count; ++j, slot = slot == 0 ? Capacity - 1 : slot - 1) {
        const TEventItem_v2& record = RecordsV2[slot];
        if (!record.IsValid()) continue;
        TRegEventItem item = TRegEventItem::FromRecordV2(record);
        item.EventId = firstId + j;
        const std::uint8_t b27 = record.Bytes[27];
        const std::uint8_t code = b27 >> 5;
        const std::uint32_t index = b27 & 0x1F;
        if (item.SrcType == 0) {
            item.SrcChannel = index;
            if (Version < V2_0 || (Version >= V2_1_46 && Version < V2_1_110)) {
                item.AiType = static_cast<std::int8_t>(code);
            } else if (Version < V2_1_46) {
                item.AiType = 0;
            } else if (code <= 4) {
                item.AiType = static_cast<std::int8_t>(code);
            } else if (code == 5) {
                item.AiType = 3;
                item.SrcChannel = index + 32;
            } else {
                item.AiType = 0;
            }
        } else if (item.SrcType == 6) {
            item.AiType = code <= 1 ? static_cast<std::int8_t>(code) : 0;
            item.SrcChannel = index;
        }
        item.Prec = DecodePrecision(TDecoder::V2Ex, Version, item.Prec);
        Items.push_back(item);
    }
}

void TRegEventLog::SortItems() { std::stable_sort(Items.begin(), Items.end(), EventBeginLess); }

std::string TRegEventLog::GetEventSourceText(const TRegEventItem& item) const {
    static const char* const AnalogPrefixes[] = {"АВ", "АП", "ЧВ", "МВ", "АВП"};
    const std::uint32_t n = item.SrcChannel + 1;
    switch (item.SrcType) {
        case 0:
            if (item.AiType >= 0 && item.AiType <= 4) return rtl::Format("%s%u", AnalogPrefixes[item.AiType], n);
            return rtl::Format("AI #%u", n);
        case 1: return rtl::Format("ДВ%u", n);
        case 2: return rtl::Format("СМ%u", n);
        case 3: return rtl::Format("СЧ%u", n);
        case 4: return rtl::Format("Расписание №%u", n);
        case 5: return rtl::Format("Т%u", n);
        case 6: return rtl::Format(item.AiType == 1 ? "ВЕ%u" : "АЕ%u", n);
        case 7: return rtl::Format("ИП%u", n);
        case 8: return "Регистратор";
        default: return std::to_string(int(item.SrcType));
    }
}

// ---- Files ----

void TRegEventLog::LoadFromStream(rtl::TStream& stream) {
    Clear();
    char magic[4];
    stream.ReadBuffer(magic, 4);
    if (std::memcmp(magic, "RLEU", 4) == 0) {
        TEventLogHeader_v15 header;
        stream.ReadBuffer(&header, sizeof header);
        DecodeLegacyHeader(header);
        std::vector<TEventItem_v15> ring(Capacity);
        if (Capacity > 0) stream.ReadBuffer(ring.data(), std::int64_t(Capacity) * EventRecordSize);
        if (ModbusMaster::CalcCRC16(ring.data(), std::size_t(Capacity) * EventRecordSize) != Crc)
            throw EREventLogException(1526);
        DecodeRecordsV15(ring.data());
    } else if (std::memcmp(magic, "REV2", 4) == 0) {
        TEventLogHeader_v2 header;
        ReadBlock(stream, 2, 1, sizeof header, &header);
        // The ring block's 16-bit size cannot hold more: the header is damaged.
        if (header.Capacity > MaxEventLogCapacity) throw EREventLogException(1526);
        DecodeHeader(header);
        std::vector<TEventItem_v2> ring(Capacity);
        ReadBlock(stream, 49, 1, Capacity * EventRecordSize, ring.data());
        if (Version >= V1_9 && stream.Position() < stream.Size()) Info.LoadFromStream(stream, Version);
        if (Version < V2_0)
            DecodeRecordsV2(ring.data());
        else
            DecodeRecordsV2Ex(ring.data());
    } else {
        throw EREventLogException(1525);
    }
    SortItems();
    DateTime = RegTimeToDateTime(Time);
    LegacyExtra = 0;
    Empty = false;
}

void TRegEventLog::SaveToStream(rtl::TStream& stream) const {
    TByteVector file;
    if (Version < V1_9) {
        if (RecordsV15.size() > MaxEventLogCapacity)
            throw EREventLogException(rtl::Format("EventLog: %u records do not fit the file (at most %u)",
                                                  std::uint64_t(RecordsV15.size()), MaxEventLogCapacity));
        AppendBytes(file, "RLEU", 4);
        AppendBytes(file, &LegacyHeader, sizeof LegacyHeader);
        if (!RecordsV15.empty()) AppendBytes(file, RecordsV15.data(), RecordsV15.size() * EventRecordSize);
    } else if (Version < V2_0 || IsSupported2x(Version)) {
        if (RecordsV2.size() > MaxEventLogCapacity)
            throw EREventLogException(rtl::Format("EventLog: %u records do not fit the file (at most %u)",
                                                  std::uint64_t(RecordsV2.size()), MaxEventLogCapacity));
        if (Info.Empty) throw EREventLogException(std::string("EventLog: info is empty"));
        AppendBytes(file, "REV2", 4);
        WriteBlock(file, 2, 1, &Header, sizeof Header);
        WriteBlock(file, 49, 1, RecordsV2.empty() ? nullptr : RecordsV2.data(),
                   RecordsV2.size() * EventRecordSize);
        Info.SaveToBuffer({Info.FirmwareVersion, Info.MeasuringFirmwareVersion}, file);
    } else {
        return;
    }
    stream.WriteBuffer(file.data(), std::int64_t(file.size()));
}
