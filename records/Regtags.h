#pragma once
// The recorder's tags archive: a ring of tag records (a packed time and four
// short texts) with the tag-field records that name the texts. The raw
// header, field records and ring are kept byte for byte so that a tags file
// can be written again from them; the ring is decoded into items sorted by
// tag number.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/rdt.h"
#include "model/Registratorinfo.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/StringTable.h"

namespace rtl {
class TStream;
}

inline const rtl::StringTable RegTagsTexts{{
    {95, "Данные повреждены"},
    {96, "Формат (версия %u.%u.%u.%u) не поддерживается приложением"},
}};

class ETagsException : public rtl::Exception {
public:
    explicit ETagsException(int messageNumber) : rtl::Exception(rtl::ResString{messageNumber}) {}
    explicit ETagsException(std::string text) : rtl::Exception(std::move(text)) {}
};

// ---- Recorder layouts (little-endian, no padding) ----

#pragma pack(push, 1)

struct TRegTagItem_v1 {
    std::uint32_t Id;
    std::uint32_t Time;  // packed tag time, 0 = none
    std::uint8_t Texts[4][24];
};

struct TRegTagsFieldConfig {
    std::uint8_t Type;  // 0 = field not used
    std::uint8_t Reserved[3];
    std::uint8_t Name[24];
    std::uint8_t Params[220];
};

#pragma pack(pop)

static_assert(sizeof(TRegTagItem_v1) == 104);
static_assert(sizeof(TRegTagsFieldConfig) == 248);

inline constexpr std::size_t TagsHeaderSize = 36;
inline constexpr std::uint32_t TagRecordSize = 104;
// The ring travels in a tags file as one record of a 16-bit size.
inline constexpr std::uint32_t MaxTagsCapacity = 0xFFFF / TagRecordSize;  // 630

// ---- Packed tag time ----
// Bits 0-5 seconds, 6-11 minutes, 12-16 hours, 17-21 day, 22-25 month,
// 26-31 year - 2000. Not the packed time of reports.

bool IsValidTagTime(const std::uint32_t* time);
// Milliseconds 0; an invalid time raises rtl::EConvertError.
rtl::TDateTime TagTimeToDateTime(const std::uint32_t* time);
// Some byte set, and a packed time that is 0 or valid.
bool IsTagRecordUsed(const TRegTagItem_v1& record);

// ---- The archive ----

class TRegTags {
public:
    struct TRegTagItem {
        std::uint32_t Id = 0;
        std::uint32_t Time = 0;
        rtl::TDateTime DateTime = 0;
        std::string TimeText;
        std::vector<std::string> Values;

        TRegTagItem() = default;
        explicit TRegTagItem(const TRegTagItem_v1& record);
    };

    std::uint8_t Vendor = 0;
    std::uint32_t Serial = 0;
    std::uint32_t Version = 0;
    std::uint32_t Capacity = 0;
    std::uint32_t FieldCount = 0;
    std::uint32_t Count = 0;
    std::uint32_t Head = 0;
    std::uint32_t LastId = 0;
    rdt_stamp Time{};
    rtl::TDateTime DateTime = 0;
    std::uint32_t RingSize = 0;
    std::uint32_t FirstItemId = 0;
    std::uint32_t LastItemId = 0;
    bool Empty = true;
    TRegInfo Info;
    std::array<std::uint8_t, TagsHeaderSize> RawHeader{};
    std::array<std::uint8_t, 36> GeneralRecord{};
    std::vector<TRegTagItem_v1> Records;
    std::vector<TRegTagsFieldConfig> Fields;
    std::vector<TRegTagItem> Items;

    TRegTags() = default;
    ~TRegTags() = default;
    TRegTags(const TRegTags&) = delete;
    TRegTags& operator=(const TRegTags&) = delete;

    void Clear();
    void SetVersion(std::uint32_t version);
    void SetInfo(const TRegInfo* info);
    void ReadHeader(const void* data, int size);
    // Refused headers leave every member as it was.
    void SetHeader(const std::uint8_t (&header)[TagsHeaderSize]);
    void ReadFieldRecord(unsigned index, const void* data, int size);
    void DecodeItems(const void* data, int size);
    // Capacity consecutive records.
    void SetItems(const TRegTagItem_v1* records);

    void LoadFromStream(rtl::TStream& stream);
    // The whole file is checked and assembled before the first byte is
    // written, so a refusal leaves the stream untouched.
    void SaveToStream(rtl::TStream& stream) const;

    [[noreturn]] static void RaiseVersionError(std::uint32_t version);

private:
    void SortItems();
};

// The field's name up to its first zero byte, as UTF-8.
std::string TagFieldName(const TRegTagsFieldConfig& field);

// Field names and values joined as "name=value" pairs by ";"; fields beyond
// an item's values count as empty.
std::string FormatTagDescription(const TRegTags& tags, const TRegTags::TRegTagItem& item);
