/*
 * Holds a recorder's tag archive: a ring of fixed-size records, the configuration of their text
 * fields and the items decoded from them. The header comes first, because it gives the version,
 * the capacity and the number of fields against which the later input is checked. From a device,
 * ReadHeader, ReadFieldRecord and DecodeItems are called in turn; LoadFromStream does the same
 * work from a file beginning with RTAG. Both ways go through SetHeader, SetItems and SortItems.
 * The raw header and ring are kept beside the decoded items, and SaveToStream writes those raw
 * forms.
 */
#include "records/Regtags.h"

#include <algorithm>
#include <cstring>

#include "base/Registratortime.h"
#include "base/Registratorutils.h"
#include "base/cp1251.h"
#include "platform/Format.h"
#include "platform/Stream.h"

namespace {

constexpr std::uint32_t V2_1_53 = RegVersion(2, 1, 53, 0);
constexpr std::uint32_t V2_1_123 = RegVersion(2, 1, 123, 0);
// An inclusive upper limit: with 255 in the last byte, every 2.1.160.x version passes.
constexpr std::uint32_t V2_1_160_255 = RegVersion(2, 1, 160, 255);

constexpr char Magic[4] = {'R', 'T', 'A', 'G'};

// Block types in the file. LoadFromStream and SaveToStream share them, so a changed value makes
// existing files unreadable.
constexpr std::uint8_t TableHeader = 5;
constexpr std::uint8_t TableFields = 45;
constexpr std::uint8_t TableRing = 51;
constexpr std::uint8_t TableGeneral = 32;

constexpr std::size_t TextSize = 24;

// Built from single bytes, so neither the buffer's alignment nor the host's byte order matters:
// bytes 34 12 give 0x1234.
std::uint32_t Get16(const std::uint8_t* p) noexcept { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t Get32(const std::uint8_t* p) noexcept { return Get16(p) | Get16(p + 2) << 16; }

struct TTagTimeFields {
    unsigned Year, Month, Day, Hour, Minute, Second;
};

// The year takes the top 6 bits and counts from 2000, so the range is 2000 to 2063. This differs
// from the packed report time, which stores the full year and no seconds.
TTagTimeFields UnpackTagTime(std::uint32_t t) noexcept {
    return {2000 + (t >> 26), (t >> 22) & 0x0F, (t >> 17) & 0x1F, (t >> 12) & 0x1F, (t >> 6) & 0x3F, t & 0x3F};
}

bool ContainsSemicolon(const std::string& text) { return text.find(';') != std::string::npos; }

}  // namespace

// ---- Packed tag time ----

bool IsValidTagTime(const std::uint32_t* time) {
    const TTagTimeFields f = UnpackTagTime(*time);
    // The month is settled first, so that rdt_days_in_month is asked only about months 1 to 12.
    if (f.Month < 1 || f.Month > 12) return false;
    if (f.Day < 1 || int(f.Day) > rdt_days_in_month(int(f.Month), int(f.Year))) return false;
    return f.Hour <= 23 && f.Minute <= 59 && f.Second <= 59;
}

rtl::TDateTime TagTimeToDateTime(const std::uint32_t* time) {
    const TTagTimeFields f = UnpackTagTime(*time);
    return rtl::EncodeDateTime(int(f.Year), int(f.Month), int(f.Day), int(f.Hour), int(f.Minute), int(f.Second), 0);
}

// A record with some non-zero byte but a zero time still counts as used; only a non-zero time has
// to be a valid date.
bool IsTagRecordUsed(const TRegTagItem_v1& record) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    if (std::all_of(bytes, bytes + sizeof record, [](std::uint8_t b) { return b == 0; })) return false;
    return record.Time == 0 || IsValidTagTime(&record.Time);
}

// ---- Items ----

TRegTags::TRegTagItem::TRegTagItem(const TRegTagItem_v1& record) : Id(record.Id), Time(record.Time) {
    // A zero time means the record has none and is not converted. One that cannot be converted
    // ends as 0 rather than as an exception, so a single bad record does not stop the decoding.
    if (Time != 0) {
        try {
            DateTime = TagTimeToDateTime(&Time);
        } catch (const rtl::EConvertError&) {
            DateTime = 0;
        }
    }
    TimeText = FormatRegDateTime(DateTime);
    Values.reserve(4);
    // One byte of each field is kept for its terminating zero.
    for (const auto& text : record.Texts) Values.push_back(Cp1251ToUnicode(text, int(TextSize - 1)));
}

// ---- The archive ----

void TRegTags::Clear() {
    // A serial of 0 is also what SaveToStream takes as "no header", so a cleared archive refuses
    // to be written.
    Serial = 0;
    Version = 0;
    Records.clear();
    Items.clear();
    Fields.clear();
    Info.Clear();
    Empty = true;
}

void TRegTags::RaiseVersionError(std::uint32_t v) {
    throw ETagsException(rtl::Format(rtl::LoadStr(96), v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF));
}

// The gate for the device's version. ReadHeader later replaces it with the version word of the
// header, which is why the range is tested again when fields and items arrive.
void TRegTags::SetVersion(std::uint32_t version) {
    if (version < V2_1_53 || version > V2_1_160_255) RaiseVersionError(version);
    Version = version;
}

void TRegTags::SetInfo(const TRegInfo* info) {
    if (info != nullptr) Info.Assign(*info);
}

void TRegTags::ReadHeader(const void* data, int size) {
    if (data == nullptr || size != int(TagsHeaderSize)) RaiseVersionError(Version);
    std::uint8_t header[TagsHeaderSize];
    std::memcpy(header, data, TagsHeaderSize);
    SetHeader(header);
    DateTime = RegTimeToDateTime(Time);
}

void TRegTags::SetHeader(const std::uint8_t (&header)[TagsHeaderSize]) {
    // The first word carries the serial in its low 24 bits and the vendor in its top byte: bytes
    // 39 30 00 02 are serial 12345 and vendor 2.
    const std::uint32_t serial = Get32(header) & 0xFFFFFF;
    const std::uint32_t capacity = Get16(header + 18);
    const std::uint32_t count = Get16(header + 20);
    // Tested before the first assignment, so a refused header changes nothing. The count limit
    // also guarantees that Capacity is not 0 when Count is above 0, which the modulo in SetItems
    // relies on.
    if (serial == 0 || count > capacity) RaiseVersionError(Version);

    Serial = serial;
    Vendor = header[3];
    Version = Get32(header + 8);
    Capacity = capacity;
    FieldCount = header[14];
    Count = count;
    Head = Get16(header + 22);
    LastId = Get32(header + 24);
    Time.date = Get32(header + 28);
    Time.time = Get32(header + 32);
    // The header is kept byte for byte, because SaveToStream writes these bytes and not the
    // decoded fields.
    std::memcpy(RawHeader.data(), header, TagsHeaderSize);
    RingSize = Capacity * TagRecordSize;
    // Sizing the vector here is what lets ReadFieldRecord check its index and gives LoadFromStream
    // room to read into.
    Fields.resize(FieldCount, TRegTagsFieldConfig{});
}

void TRegTags::ReadFieldRecord(unsigned index, const void* data, int size) {
    if (Version < V2_1_53 || Version > V2_1_160_255) RaiseVersionError(Version);
    if (data == nullptr || size != int(sizeof(TRegTagsFieldConfig)) || index >= Fields.size()) throw ETagsException(95);
    std::memcpy(&Fields[index], data, sizeof(TRegTagsFieldConfig));
}

void TRegTags::DecodeItems(const void* data, int size) {
    if (Version < V2_1_53) RaiseVersionError(Version);
    // A header of a newer firmware than the device gate accepted: its ring
    // is refused rather than reported as decoded while nothing was.
    if (Version > V2_1_160_255) RaiseVersionError(Version);
    // The ring must be complete, since SetItems copies Capacity records from the pointer. A null
    // pointer passes only with size 0, which means a ring of no capacity.
    if (size < 0 || std::uint32_t(size) != RingSize || (size > 0 && data == nullptr)) throw ETagsException(95);
    SetItems(static_cast<const TRegTagItem_v1*>(data));
    SortItems();
    Empty = false;
}

// Keeps the whole ring in Records, unused slots included, because saving needs all of them; Items
// receives only the used ones.
void TRegTags::SetItems(const TRegTagItem_v1* records) {
    if (Capacity == 0 || records == nullptr)
        Records.clear();
    else
        Records.assign(records, records + Capacity);
    Items.clear();
    if (Count == 0 || Records.size() < Capacity) return;

    // Walks Count slots backwards and wraps below slot 0. With Capacity 8, Head 6 and Count 4 it
    // starts at (6 + 4 - 1) % 8 = 1 and visits 1, 0, 7 and 6.
    std::uint32_t slot = (Head + Count - 1) % Capacity;
    for (std::uint32_t i = 0; i < Count; ++i) {
        const TRegTagItem_v1& record = Records[slot];
        if (IsTagRecordUsed(record)) {
            Items.emplace_back(record);
            // The id comes from the position in the walk and replaces the one read from the
            // record. A skipped slot uses up its number too, so ids can have gaps.
            Items.back().Id = LastId - Count + i;
        }
        slot = slot == 0 ? Capacity - 1 : slot - 1;
    }
}

// Must follow SetItems, as the first and last ids are taken from the two ends of the sorted list;
// both are 0 when there are no items.
void TRegTags::SortItems() {
    std::stable_sort(Items.begin(), Items.end(),
                     [](const TRegTagItem& a, const TRegTagItem& b) { return a.Id < b.Id; });
    FirstItemId = Items.empty() ? 0 : Items.front().Id;
    LastItemId = Items.empty() ? 0 : Items.back().Id;
}

// ---- File ----

void TRegTags::LoadFromStream(rtl::TStream& stream) {
    // Empty is true from here until the last line, so a load that fails midway leaves the archive
    // marked as empty.
    Clear();
    char magic[4];
    stream.ReadBuffer(magic, 4);
    if (std::memcmp(magic, Magic, 4) != 0) throw ETagsException(95);

    std::uint8_t header[TagsHeaderSize];
    ReadBlock(stream, TableHeader, 1, TagsHeaderSize, header);
    // A ring record of a file has a 16-bit size: a larger capacity is a
    // damaged header, refused before anything is taken or allocated.
    if (Get16(header + 18) > MaxTagsCapacity) throw ETagsException(95);
    SetHeader(header);
    ReadBlock(stream, TableFields, FieldCount, sizeof(TRegTagsFieldConfig), Fields.data());

    std::vector<TRegTagItem_v1> ring(Capacity, TRegTagItem_v1{});
    ReadBlock(stream, TableRing, 1, RingSize, ring.data());
    // Files of versions before 2.1.123 have no information block. SaveToStream has to use the same
    // limit, or the general record after it would be read from the wrong place.
    if (Version >= V2_1_123) Info.LoadFromStream(stream, Version);
    ReadBlock(stream, TableGeneral, 1, GeneralRecord.size(), GeneralRecord.data());

    SetItems(ring.data());
    SortItems();
    DateTime = RegTimeToDateTime(Time);
    Empty = false;
}

void TRegTags::SaveToStream(rtl::TStream& stream) const {
    // All checks come before the file is assembled, and the stream gets it in a single write, so a
    // refusal leaves the stream untouched.
    if (Serial == 0) throw ETagsException(std::string("Tags: no header to write"));
    if (Capacity > MaxTagsCapacity)
        throw ETagsException(rtl::Format("Tags: a ring of %u records does not fit the file (at most %u)",
                                         Capacity, MaxTagsCapacity));
    // RingSize follows from Capacity, so this match ensures that the ring block does not read past
    // the end of Records.
    if (Records.size() != Capacity)
        throw ETagsException(rtl::Format("Tags: the ring holds %u records, the header says %u",
                                         std::uint64_t(Records.size()), Capacity));
    if (Fields.size() != FieldCount)
        throw ETagsException(rtl::Format("Tags: %u field records held, the header says %u",
                                         std::uint64_t(Fields.size()), FieldCount));
    if (Version >= V2_1_123 && Info.Empty) throw ETagsException(std::string("Tags: info is empty"));

    TByteVector file;
    AppendBytes(file, Magic, 4);
    WriteBlock(file, TableHeader, 1, RawHeader.data(), RawHeader.size());
    WriteBlock(file, TableFields, Fields.size(), Fields.empty() ? nullptr : Fields.data(),
               sizeof(TRegTagsFieldConfig));
    WriteBlock(file, TableRing, 1, Records.empty() ? nullptr : Records.data(), RingSize);
    // The information is written in the layout the reader will pick from the
    // header's version word.
    if (Version >= V2_1_123) Info.SaveToBuffer({Version, Info.MeasuringFirmwareVersion}, file);
    WriteBlock(file, TableGeneral, 1, GeneralRecord.data(), GeneralRecord.size());
    stream.WriteBuffer(file.data(), std::int64_t(file.size()));
}

// ---- Description ----

std::string TagFieldName(const TRegTagsFieldConfig& field) {
    // A name that fills its whole field has no terminating zero; the search then stops at the end
    // of the array and the full length is used.
    const std::size_t length =
        std::find(std::begin(field.Name), std::end(field.Name), std::uint8_t(0)) - std::begin(field.Name);
    return cp1251_full_to_utf8(std::string_view(reinterpret_cast<const char*>(field.Name), length));
}

// Joins the fields with semicolons and quotes a pair that contains one itself. A field named Batch
// with value 12 and an unnamed second field with value a;b give Batch=12;"[2]=a;b".
std::string FormatTagDescription(const TRegTags& tags, const TRegTags::TRegTagItem& item) {
    static const std::string none;
    std::string text;
    const std::size_t fields = std::min<std::size_t>(tags.FieldCount, tags.Fields.size());
    for (std::size_t i = 0; i < fields; ++i) {
        const TRegTagsFieldConfig& field = tags.Fields[i];
        // Fields of type 0 are left out but still counted, so the number shown for an unnamed
        // field remains its position in the configuration.
        if (field.Type == 0) continue;
        const std::string name = TagFieldName(field);
        // A configured field without a stored value is shown with an empty one.
        const std::string& value = i < item.Values.size() ? item.Values[i] : none;
        if (!text.empty()) text += ';';
        if (!name.empty()) {
            const bool quote = ContainsSemicolon(name) || ContainsSemicolon(value);
            text += rtl::Format(quote ? "\"%s=%s\"" : "%s=%s", name, value);
        } else {
            const bool quote = ContainsSemicolon(value);
            text += rtl::Format(quote ? "\"[%u]=%s\"" : "[%u]=%s", std::uint64_t(i + 1), value);
        }
    }
    return text;
}
