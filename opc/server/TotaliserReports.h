#pragma once
// The recorder's totaliser reports as the server decodes them: the
// information block, one configuration record per totaliser and the report
// data block become four lists of time-stamped values, sorted by time.

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "opc/server/ItemSpace.h"
#include "opc/server/RecorderTime.h"

namespace opcserver {

namespace Registrator {

class ERegReportException : public std::exception {
public:
    const char* what() const noexcept override;
};

class ERegReportVersionException : public ERegReportException {
public:
    explicit ERegReportVersionException(std::uint32_t version) noexcept : FVersion(version) {}
    std::uint32_t Version() const noexcept { return FVersion; }
    const char* what() const noexcept override;

private:
    std::uint32_t FVersion;
};

class ERegReportFormatException : public ERegReportException {
public:
    const char* what() const noexcept override;
};

}  // namespace Registrator

inline constexpr std::size_t ReportInfoSize = 20;
inline constexpr std::size_t MaxTotalisers = 16;
inline constexpr std::size_t ReportListCount = 4;
// Records of lists 0 (the current one), hourly, daily and monthly.
inline constexpr std::array<std::size_t, ReportListCount> ReportListRecords = {1, 72, 8, 4};

struct TTotaliserSettings {
    std::array<std::uint8_t, 80> area19 {};    // 1.9.0.0 - 1.10.20.255
    std::array<std::uint8_t, 80> area21 {};    // 2.1.25.0 - 2.1.53.255
    std::array<std::uint8_t, 200> area54 {};   // 2.1.54.0 - 2.1.131.255
    std::array<std::uint8_t, 248> area132 {};  // 2.1.132.0 - 2.1.160.255
    std::uint8_t functionCode = 0;
};

struct TReportRawItem {
    std::uint32_t sampleCount = 0;
    double rawValue = 0;
};

struct TReportRecord {
    std::uint32_t timeWord = 0;  // in monthly records with day 1
    std::array<TReportRawItem, MaxTotalisers> raw {};
    std::array<double, MaxTotalisers> values {};
    SystemTime localTime;
    FileTime utcTime = 0;
};

class TTotaliserReports {
public:
    TTotaliserReports();

    void Clear();
    // The device's firmware picks the limits; the block's first word
    // becomes the version the other setters go by.
    void SetHeader(std::uint32_t firmware, const std::uint8_t* bytes, std::size_t size);
    unsigned GetTotaliserCount() const noexcept;
    void SetTotaliserSettings(std::size_t index, const std::uint8_t* bytes, std::size_t size);
    void SetReportData(const std::uint8_t* bytes, std::size_t size);
    // A record whose time word is no valid date is left out.
    void BuildReports();

    std::uint32_t Version() const noexcept { return FVersion; }
    bool ReportsBuilt() const noexcept { return FBuilt; }
    const std::array<std::uint8_t, ReportInfoSize>& Info() const noexcept { return FInfo; }
    const std::vector<TTotaliserSettings>& Settings() const noexcept { return FSettings; }
    const std::vector<TReportRecord>& List(std::size_t k) const { return FLists.at(k); }

private:
    std::array<std::uint8_t, ReportInfoSize> FInfo {};
    std::vector<std::uint8_t> FData4428, FData8508, FData16668;
    std::vector<TTotaliserSettings> FSettings;
    bool FBuilt = false;
    std::uint32_t FVersion = 0;
    std::array<std::vector<TReportRecord>, ReportListCount> FLists;
};

}  // namespace opcserver
