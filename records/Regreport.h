#pragma once
// Totaliser reports: the recorder's raw report block with its header and the
// totalisers' configuration, kept as received, and the four tables (current
// values, hours, days, months) decoded from it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/rdt.h"
#include "model/Regconfig.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "platform/StringList.h"
#include "platform/StringTable.h"

namespace rtl {
class TStream;
}

inline const rtl::StringTable RegReportTexts{{
    {90, "Формат не поддерживается приложением"},
    {91, "Данные повреждены"},
    {92, "Формат (версия %u.%u.%u.%u) не поддерживается приложением"},
}};

class ERegReportException : public rtl::Exception {
public:
    explicit ERegReportException(std::string text) : rtl::Exception(std::move(text)) {}
    explicit ERegReportException(int messageNumber) : rtl::Exception(rtl::ResString{messageNumber}) {}
    // String 92 with the four bytes of the version word.
    static ERegReportException Version(std::uint32_t version);
};

// ---- Packed report time ----
// Bits 0-5 minute, 6-10 hour, 11-15 day, 16-19 month, 20-31 the full year;
// numeric order is time order. Not the packed time of tags.

struct TReportTimeFields {
    unsigned Year = 0;
    unsigned Month = 0;
    unsigned Day = 0;
    unsigned Hour = 0;
    unsigned Minute = 0;
};

TReportTimeFields UnpackReportTime(std::uint32_t packed) noexcept;
// Fields are cut to their bit widths.
std::uint32_t PackReportTime(const TReportTimeFields& fields) noexcept;
// Weekday, seconds and hundredths 0; the year modulo 256 above 2000.
rdt_stamp ReportTimeToStamp(std::uint32_t packed) noexcept;
std::uint32_t ReportTimeWithDay(std::uint32_t packed, unsigned day) noexcept;

// ---- Layouts ----

#pragma pack(push, 1)

struct TReportHeader {
    std::uint32_t Version;
    std::uint32_t Serial;
    std::uint8_t Vendor;
    std::uint8_t TTLCount;
    std::uint8_t Reserved[2];
    rdt_stamp Time;
};

struct TReportCell {
    std::uint32_t Count;  // 0: no value
    double Value;
};

// One record of the raw block. A band keeps 4, 8 or 16 cells a record
// (52, 100 or 196 bytes): only the band's first cells are there.
struct TReportRecord {
    std::uint32_t Time;  // packed report time; 0: the record is empty
    TReportCell Cells[16];
};

#pragma pack(pop)

static_assert(sizeof(TReportHeader) == 20);
static_assert(sizeof(TReportCell) == 12);
static_assert(sizeof(TReportRecord) == 196);

enum TTTLPeriod : std::uint8_t {
    ttlpCurrent = 0,
    ttlpHour = 1,
    ttlpDay = 2,
    ttlpMonth = 3,
};

// The layout family of a version word.
struct TReportBand {
    char Name = 0;  // 'A', 'B', 'C'; 0 for none
    unsigned MaxTTL = 0;
    std::size_t RawSize = 0;
    std::size_t RecordSize = 0;
    unsigned Cells = 0;
};

// Band of the version; Name 0 outside the three bands.
TReportBand GetReportBand(std::uint32_t version) noexcept;
// Size of a totaliser configuration record for the version; 0 outside the
// bands.
std::size_t TTLRecordSize(std::uint32_t version) noexcept;

inline constexpr std::size_t ReportRecordCount = 85;

class TRegistratorReport {
public:
    static constexpr std::size_t MaxTTL = 16;

    struct TReportItem {
        std::uint32_t Time = 0;
        std::array<TReportCell, MaxTTL> Cells{};
        std::array<double, MaxTTL> Values{};
        rtl::TDateTime DateTime = 0;
        std::string TimeText;
        std::array<std::string, MaxTTL> ValueTexts;
    };

    TRegConfig Config;
    TReportHeader Header{};
    std::array<std::uint8_t, 4428> RawDataA{};
    std::array<std::uint8_t, 8508> RawDataB{};
    std::array<std::uint8_t, 16668> RawDataC{};
    std::vector<TRegTTLConfig> TTLConfigs;
    bool Valid = false;
    rdt_stamp ReportStamp{};
    rtl::TDateTime ReportTime = 0;
    std::string ReportTimeText;
    std::vector<std::vector<TReportItem>> Tables;
    rtl::TStringList TTLNames;
    std::set<TTTLPeriod> Periods{ttlpCurrent, ttlpHour, ttlpDay, ttlpMonth};

    TRegistratorReport() = default;
    TRegistratorReport(const TRegistratorReport&) = delete;
    TRegistratorReport& operator=(const TRegistratorReport&) = delete;

    void Clear();
    std::uint32_t GetVersion() const noexcept { return Config.Info.FirmwareVersion; }
    void SetVersion(std::uint32_t version) noexcept { Config.Info.FirmwareVersion = version; }
    void SetInfo(const TRegInfo& info);
    void SetHeader(const void* data, int size);
    void SetTTLRecord(int index, const void* data, int size);
    void SetReportData(const void* data, int size);
    void BuildTables();
    void FormatValues(std::uint8_t floatFormat, int digits);
    std::uint8_t GetVendor() const;
    std::uint32_t GetSerialNumber() const;
    // The header word that names the recorder; the version error before 1.9.
    std::uint32_t GetReportParam() const { return GetSerialNumber(); }
    std::uint32_t GetTTLCount() const noexcept;
    // The rows of the four tables together.
    int GetRowCount() const noexcept;

    void LoadFromStream(rtl::TStream& stream);
    // Everything is checked and assembled before the first byte is written.
    void SaveToStream(rtl::TStream& stream) const;

    // The band's raw block field; null outside the bands.
    std::uint8_t* RawData() noexcept;
    const std::uint8_t* RawData() const noexcept;

private:
    // Band of the current version, or the version error.
    TReportBand RequireBand() const;
    // The totaliser readers take the version from Config.
    void BindTTLConfigs();
    // The totaliser records as received, written back unchanged; an empty
    // entry is encoded from the totaliser's fields.
    std::vector<std::vector<std::uint8_t>> FTTLRecords;
};
