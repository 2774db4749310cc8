#pragma once
// The recorder's history as HDA clients read it: analog and discrete
// samples from the archive tapes, hourly, daily and monthly totaliser
// values from the reports. The reads run on the client's thread under the
// shared holds; the refresh swaps tapes and reports under the exclusive ones.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "opc/server/Hresult.h"
#include "opc/server/ItemSpace.h"
#include "opc/server/ReaderWriterLock.h"
#include "opc/server/SectionHeader.h"
#include "opc/server/TotaliserReports.h"

namespace opcserver {

inline constexpr HRESULT OPC_S_MOREDATA = 0x40041003;

inline constexpr std::uint32_t HdaQualityNoData = 0x00200040;
inline constexpr std::uint32_t HdaQualityGood = 0x000400C0;
inline constexpr std::uint32_t HdaQualityLow = 0x000400C1;
inline constexpr std::uint32_t HdaQualityHigh = 0x000400C2;
inline constexpr std::uint32_t HdaQualitySensorFailure = 0x00040010;

// A raw read without an end reads to here.
inline constexpr FileTime HistoryNoEnd = 0x7FFFFFFF00000000ull;

// Item families of the recorder's history items.
namespace histfamily {
inline constexpr std::uint32_t AI = 0;
inline constexpr std::uint32_t AO = 1;
inline constexpr std::uint32_t DI = 2;
inline constexpr std::uint32_t DO = 3;
inline constexpr std::uint32_t Hourly = 4;
inline constexpr std::uint32_t Daily = 5;
inline constexpr std::uint32_t Monthly = 6;
} // namespace histfamily

// One tape of the archive with what serialises its readers: its stream's
// position and block cache and its lazy header parse are shared by every
// reader under the shared hold.
struct HistorySection {
    ArchiveSection section;
    std::mutex access;
};

// Time of tick k of a section, exact for any tape length.
FileTime TickTime(const ArchiveSection& s, std::uint64_t tick) noexcept;
// The tick at or before a time of the section, from its tick length.
std::uint32_t TickAt(const ArchiveSection& s, FileTime t) noexcept;

void EmitAnalogSample(const ArchiveSection& s, const ChannelLayout& layout, std::uint16_t raw, std::uint64_t tick,
                      std::size_t index, HistItemValues& values);
void EmitDiscreteSample(const ArchiveSection& s, std::span<const std::uint8_t> mask, std::uint32_t channel,
                        std::uint64_t tick, std::size_t index, HistItemValues& values);

class CDeviceBase;

// The tape readers' view of a device: its network's transport, time-out
// and retries as they stand at each exchange.
class DeviceTapeLink : public ITapeDeviceLink {
public:
    explicit DeviceTapeLink(CDeviceBase& device) : FDevice(device) {}
    CBaseModbus* Transport() override;
    std::uint32_t ReplyTimeout() const override;
    std::uint32_t RetryCount() const override;

private:
    CDeviceBase& FDevice;
};

class RecorderHistory {
public:
    HRESULT ReadRaw(std::uint32_t family, std::uint32_t channel, FileTime start, FileTime end, bool bounds,
                    std::uint32_t maxValues, HistItemValues& values);
    HRESULT ReadAtTime(std::uint32_t family, std::uint32_t channel, std::span<const FileTime> times,
                       HistItemValues& values);

    HRESULT ReadArchiveRaw(std::uint32_t family, std::uint32_t channel, FileTime start, FileTime end,
                           std::uint32_t maxValues, HistItemValues& values);
    HRESULT ReadArchiveAtTime(std::uint32_t family, std::uint32_t channel, std::span<const FileTime> times,
                              HistItemValues& values);
    HRESULT ReadReportRaw(std::uint32_t family, std::uint32_t channel, FileTime start, FileTime end, bool bounds,
                          std::uint32_t maxValues, HistItemValues& values);
    HRESULT ReadReportAtTime(std::uint32_t family, std::uint32_t channel, std::span<const FileTime> times,
                             HistItemValues& values);

    // The tapes, guarded by archiveLock; a section is only ever replaced or
    // removed whole under the exclusive hold.
    ReaderWriterLock archiveLock;
    std::vector<std::unique_ptr<HistorySection>> archiveSections;
    // The reports, replaced whole under reportLock held exclusively.
    ReaderWriterLock reportLock;
    TTotaliserReports report;

    // Written by the refresh alone: the archive's change counter when the
    // list was last in line, and the UTC hour of the last report pass.
    std::uint32_t archiveChangeCount = 0xFFFFFFFF;
    std::uint8_t reportHour = 255;
};

} // namespace opcserver
