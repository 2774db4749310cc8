#include "opc/server/TotaliserReports.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "opc/server/ModbusMessage.h"

namespace opcserver {

namespace Registrator {

const char* ERegReportException::what() const noexcept { return "totaliser report refused"; }
const char* ERegReportVersionException::what() const noexcept { return "totaliser report version not supported"; }
const char* ERegReportFormatException::what() const noexcept { return "totaliser report malformed"; }

}  // namespace Registrator

namespace {

using Registrator::ERegReportFormatException;
using Registrator::ERegReportVersionException;

// The three generations of the report data block.
struct DataLayout {
    unsigned totalisers;
    std::size_t blockSize;
};

std::optional<DataLayout> DataLayoutOf(std::uint32_t v) {
    if (VersionIn(v, RecorderVersion(1, 9, 0), RecorderVersion(1, 10, 20, 255))) return DataLayout {4, 4428};
    if (VersionIn(v, RecorderVersion(2, 1, 25), RecorderVersion(2, 1, 89, 255))) return DataLayout {8, 8508};
    if (VersionIn(v, RecorderVersion(2, 1, 90), RecorderVersion(2, 1, 160, 255))) return DataLayout {16, 16668};
    return std::nullopt;
}

DataLayout RequireLayout(std::uint32_t v) {
    const auto layout = DataLayoutOf(v);
    if (!layout) throw ERegReportVersionException(v);
    return *layout;
}

constexpr std::size_t RecordSize(unsigned totalisers) { return 4 + 12 * std::size_t {totalisers}; }

double GetDoubleLE(const std::uint8_t* p) {
    const std::uint64_t bits = std::uint64_t {GetDWordLE(p)} | std::uint64_t {GetDWordLE(p + 4)} << 32;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

double DecodeValue(const TReportRawItem& item, std::uint8_t functionCode) {
    if (item.sampleCount == 0) return 0;
    switch (functionCode) {
        case 1: return item.rawValue / item.sampleCount;  // the mean
        case 0:
        case 2:
        case 3: return item.rawValue;
        default: return 0;
    }
}

}  // namespace

TTotaliserReports::TTotaliserReports() : FData4428(4428), FData8508(8508), FData16668(16668) {}

void TTotaliserReports::Clear() {
    FSettings.clear();
    for (auto& list : FLists) list.clear();
    FBuilt = false;
    FVersion = 0;
}

void TTotaliserReports::SetHeader(std::uint32_t firmware, const std::uint8_t* bytes, std::size_t size) {
    const DataLayout layout = RequireLayout(firmware);
    if (size != ReportInfoSize || bytes[9] > layout.totalisers) throw ERegReportFormatException();
    std::memcpy(FInfo.data(), bytes, ReportInfoSize);
    FSettings.resize(bytes[9]);
    FVersion = GetDWordLE(bytes);
}

unsigned TTotaliserReports::GetTotaliserCount() const noexcept {
    return FVersion >= RecorderVersion(1, 9, 0) ? FInfo[9] : 0;
}

void TTotaliserReports::SetTotaliserSettings(std::size_t index, const std::uint8_t* bytes, std::size_t size) {
    const std::uint32_t v = FVersion;
    TTotaliserSettings s;
    std::uint8_t* area = nullptr;
    std::size_t areaSize = 0;
    if (VersionIn(v, RecorderVersion(1, 9, 0), RecorderVersion(1, 10, 20, 255))) {
        area = s.area19.data(), areaSize = s.area19.size();
    } else if (VersionIn(v, RecorderVersion(2, 1, 25), RecorderVersion(2, 1, 53, 255))) {
        area = s.area21.data(), areaSize = s.area21.size();
    } else if (VersionIn(v, RecorderVersion(2, 1, 54), RecorderVersion(2, 1, 131, 255))) {
        area = s.area54.data(), areaSize = s.area54.size();
    } else if (VersionIn(v, RecorderVersion(2, 1, 132), RecorderVersion(2, 1, 160, 255))) {
        area = s.area132.data(), areaSize = s.area132.size();
    } else {
        throw ERegReportVersionException(v);
    }
    if (size != areaSize || index >= FSettings.size()) throw ERegReportFormatException();
    std::memcpy(area, bytes, size);
    s.functionCode = areaSize == 248 ? bytes[3] : bytes[2] & 7;
    FSettings[index] = s;
}

void TTotaliserReports::SetReportData(const std::uint8_t* bytes, std::size_t size) {
    const DataLayout layout = RequireLayout(FVersion);
    if (size != layout.blockSize) throw ERegReportFormatException();
    auto& area = size == 4428 ? FData4428 : size == 8508 ? FData8508 : FData16668;
    std::memcpy(area.data(), bytes, size);
}

void TTotaliserReports::BuildReports() {
    // Versions above the last known layout have no layout to read either.
    const DataLayout layout = RequireLayout(FVersion);
    const auto& data = layout.blockSize == 4428 ? FData4428 : layout.blockSize == 8508 ? FData8508 : FData16668;
    for (auto& list : FLists) list.clear();
    std::size_t at = 4;
    for (std::size_t k = 0; k < ReportListCount; ++k) {
        for (std::size_t r = 0; r < ReportListRecords[k]; ++r, at += RecordSize(layout.totalisers)) {
            const std::uint8_t* p = data.data() + at;
            std::uint32_t word = GetDWordLE(p);
            if (word == 0) continue;
            if (k == 3) word = TimeWordWithDay(word, 1);
            TReportRecord rec;
            rec.timeWord = word;
            const TRecorderTime stamp = ReportTimeWordToRecorderTime(word);
            rec.localTime = RecorderTimeToSystemTime(stamp);
            const auto local = SystemTimeToFileTime(rec.localTime);
            if (!local) continue;
            rec.utcTime = LocalFileTimeToUtc(*local);
            for (unsigned i = 0; i < layout.totalisers; ++i) {
                rec.raw[i].sampleCount = GetDWordLE(p + 4 + 12 * i);
                rec.raw[i].rawValue = GetDoubleLE(p + 8 + 12 * i);
            }
            for (std::size_t i = 0; i < FSettings.size() && i < MaxTotalisers; ++i)
                rec.values[i] = DecodeValue(rec.raw[i], FSettings[i].functionCode);
            // Equal time words keep the order of the block.
            auto& list = FLists[k];
            const auto pos = std::upper_bound(list.begin(), list.end(), word,
                                              [](std::uint32_t w, const TReportRecord& e) { return w < e.timeWord; });
            list.insert(pos, rec);
        }
    }
    FBuilt = true;
}

}  // namespace opcserver
