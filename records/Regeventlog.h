#pragma once
// The recorder's event log: a ring of fixed-size records as the device or an
// event-log file delivers it, kept byte for byte, and the decoded events that
// every viewer, exporter and the archive merge work with.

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

inline const rtl::StringTable RegEventLogTexts{{
    {1525, "Формат файла не поддерживается (возможно файл поврежден)"},
    {1526, "Файл поврежден"},
}};

// ---- Device and file layouts (little-endian, no padding) ----

#pragma pack(push, 1)

// Recorders of firmware 1.9 and 2.x.
struct TEventLogHeader_v2 {
    std::uint32_t VendorSerial;  // bits 0-23 serial, 24-31 vendor
    std::uint32_t Version;
    std::uint32_t Capacity;
    std::uint32_t Count;
    std::uint32_t Head;
    std::uint32_t LastId;
    rdt_stamp Time;
};

// Recorders of firmware 1.6 to 1.8, and the body of an "RLEU" file header.
struct TEventLogHeader_v15 {
    std::uint32_t SizeWord;  // 48
    std::uint32_t Serial;
    std::uint32_t Version;
    std::uint32_t AICount;
    std::uint32_t Capacity;
    std::uint32_t Count;
    std::uint32_t Head;
    std::uint32_t LastId;
    rdt_stamp Time;
    std::uint16_t BufferSize;
    std::uint16_t Crc;  // CRC-16/MODBUS of the whole ring
};

// Both record layouts share the first 24 bytes: tape, counter, begin, end.
struct TEventItemRaw {
    std::array<std::uint8_t, 30> Bytes;

    std::uint32_t Tape() const noexcept;
    std::uint32_t Gmc() const noexcept;
    rdt_stamp Begin() const noexcept;
    rdt_stamp End() const noexcept;
    // Not all zero, a valid begin, and a valid end when it has one.
    bool IsValid() const noexcept;
};

struct TEventItem_v15 : TEventItemRaw {};
struct TEventItem_v2 : TEventItemRaw {};

#pragma pack(pop)

static_assert(sizeof(TEventLogHeader_v2) == 32);
static_assert(sizeof(TEventLogHeader_v15) == 44);
static_assert(sizeof(TEventItem_v15) == 30);
static_assert(sizeof(TEventItem_v2) == 30);

inline constexpr std::uint32_t EventRecordSize = 30;
// Both file layouts keep the ring's byte size in 16 bits.
inline constexpr std::uint32_t MaxEventLogCapacity = 0xFFFF / EventRecordSize;  // 2184

// ---- Exceptions ----

class EREventLogException : public rtl::Exception {
public:
    explicit EREventLogException(int messageNumber) : rtl::Exception(rtl::ResString{messageNumber}) {}
    explicit EREventLogException(std::string text) : rtl::Exception(std::move(text)) {}
};

class EREventLogVersion : public EREventLogException {
public:
    explicit EREventLogVersion(std::uint32_t version);
    std::uint32_t Version;
};

class EREventLogUnsupportedOldVer : public EREventLogVersion {
public:
    using EREventLogVersion::EREventLogVersion;
};

class EREventLogUnsupportedNewVer : public EREventLogVersion {
public:
    using EREventLogVersion::EREventLogVersion;
};

// ---- Value texts ----

// Value classes: 0 number, 1 +infinity, 2 -infinity, 3 NaN, 4 no data
// (all bits set).
int EventValueToText(int decimals, std::string& text, float value);
// A class outside 0-4 leaves the text untouched.
void FormatEventValue(int valueClass, int decimals, std::string& text, float value);

// ---- The log ----

class TRegEventLog {
public:
    struct TRegEventItem {
        std::uint32_t EventId = 0;
        std::uint32_t Tape = 0xFFFFFFFF;
        std::uint32_t Gmc = 0xFFFFFFFF;
        rdt_stamp Begin{};
        rdt_stamp End{};
        float Value = 0.0f;
        std::int8_t AiType = 0;
        std::uint32_t SrcChannel = 0;
        bool Ack = false;
        bool Alarm = false;
        std::int8_t SrcType = 0;
        std::int8_t Type = 0;
        std::int32_t Prec = 0;
        rtl::TDateTime BeginDateTime = 0;
        rtl::TDateTime EndDateTime = 0;

        // AiType and Prec hold their raw codes until a decoder finishes them.
        static TRegEventItem FromRecordV15(const TEventItem_v15& record);
        static TRegEventItem FromRecordV2(const TEventItem_v2& record);

        bool HasTape() const noexcept { return Tape != 0xFFFFFFFF; }
        bool HasCounter() const noexcept { return Gmc != 0xFFFFFFFF; }
        bool HasEnd() const noexcept { return End.date != 0; }
        bool HasValue() const noexcept;
        int GetValueText(std::string& text) const { return EventValueToText(Prec, text, Value); }
    };

    TRegInfo Info;
    std::uint8_t Vendor = 0;
    std::uint32_t Serial = 0;
    std::uint32_t Version = 0;
    std::uint32_t AICount = 0;
    std::uint32_t Capacity = 0;
    std::uint32_t Count = 0;
    std::uint32_t Head = 0;
    std::uint32_t LastId = 0;
    rdt_stamp Time{};
    rtl::TDateTime DateTime = 0;
    std::uint32_t BufferSize = 0;
    std::uint16_t Crc = 0;
    bool Empty = true;
    std::uint32_t LegacyExtra = 0;
    TEventLogHeader_v15 LegacyHeader{};
    std::vector<TEventItem_v15> RecordsV15;
    TEventLogHeader_v2 Header{};
    std::vector<TEventItem_v2> RecordsV2;
    std::vector<TRegEventItem> Items;

    TRegEventLog() = default;
    TRegEventLog(const TRegEventLog&) = delete;
    TRegEventLog& operator=(const TRegEventLog&) = delete;

    void Clear();
    void SetVersion(std::uint32_t version);
    void SetInfo(const TRegInfo* info);
    void SetHeaderFromDevice(const void* data, std::size_t size);
    void SetRecordsFromDevice(const void* data, std::size_t size);

    void LoadFromStream(rtl::TStream& stream);
    // The whole file is checked and assembled before the first byte is
    // written, so a refusal leaves the stream untouched.
    void SaveToStream(rtl::TStream& stream) const;

    std::string GetEventSourceText(const TRegEventItem& item) const;

    // Header tests; on failure nothing of the log changes.
    void DecodeHeader(const TEventLogHeader_v2& header);
    void DecodeLegacyHeader(const TEventLogHeader_v15& header);
    // Each takes a ring of Capacity records.
    void DecodeRecordsV15(const TEventItem_v15* ring);
    void DecodeRecordsV2(const TEventItem_v2* ring);
    void DecodeRecordsV2Ex(const TEventItem_v2* ring);

private:
    void SortItems();
};

// Begin order: the date without its weekday, then the time.
bool EventBeginLess(const TRegEventLog::TRegEventItem& a, const TRegEventLog::TRegEventItem& b) noexcept;
