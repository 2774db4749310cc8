#pragma once
// The recorder: identified by vendor, product code and firmware revision,
// it reports its channel counts, and only what those counts and the
// firmware allow is read. It always offers the same 228 DA tags in 9 poll
// groups and 192 history items, whatever the recorder really has; its
// data lie at register addresses that move with the firmware.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "opc/server/DeviceBase.h"
#include "opc/server/HDAServer.h"
#include "opc/server/RecorderHistory.h"
#include "opc/server/RecorderTime.h"
#include "platform/DateTime.h"

namespace opcserver {

inline constexpr std::uint8_t RegIdentGroup = 0x31;
inline constexpr std::uint8_t RegCountsGroup = 0x22;
inline constexpr std::uint8_t RegDOGroup = 0x13;
inline constexpr std::uint8_t RegDIGroup = 0x14;
inline constexpr std::uint8_t RegAIGroup = 0x15;
inline constexpr std::uint8_t RegAOGroup = 0x16;
inline constexpr std::uint8_t RegCTLGroup = 0x17;
inline constexpr std::uint8_t RegTTLGroup = 0x18;
inline constexpr std::uint8_t RegStatusGroup = 0x1A;

// Item codes: the index of a tag's record in items.
namespace regitem {
inline constexpr std::size_t Vendor = 0;
inline constexpr std::size_t DOCount = 3;
inline constexpr std::size_t DO = 15;
inline constexpr std::size_t DI = 47;
inline constexpr std::size_t AI = 79;
inline constexpr std::size_t AO = 143;
inline constexpr std::size_t CTL = 159;
inline constexpr std::size_t TTL = 207;
inline constexpr std::size_t Status = 223;
inline constexpr std::size_t RegTime = 227;
inline constexpr std::size_t Count = 228;
} // namespace regitem

inline constexpr std::size_t RegMaxDO = 32;
inline constexpr std::size_t RegMaxDI = 32;
inline constexpr std::size_t RegMaxAI = 64;
inline constexpr std::size_t RegMaxAO = 16;
inline constexpr std::size_t RegMaxCTL = 16;
inline constexpr std::size_t RegMaxTTL = 16;
inline constexpr std::size_t RegHdaItemCount = 192;
// No directory page is asked for once this many entries are listed.
inline constexpr std::uint32_t MaxTapeDirectoryEntries = 10240;
// A 1.8.x general information record has room for this many channel names.
inline constexpr std::size_t MaxLegacyChannelNames = 16;

// The channel lies beyond what the firmware's registers hold.
inline constexpr HRESULT MB_E_CHANNEL = 0xC0048306;


struct DeviceCounts {
    std::uint32_t FactoryNo = 0;
    std::uint32_t SoftwareVersion = 0;
    std::uint16_t Caps = 0;
    std::uint16_t AICount = 0;
    std::uint16_t AIPhysCount = 0;
    std::uint16_t AOCount = 0;
    std::uint16_t DICount = 0;
    std::uint16_t DOCount = 0;
    std::uint16_t SMCount = 0;
    std::uint16_t CTCount = 0;
    std::uint16_t TTLCount = 0;
    std::uint16_t CTLCount = 0;
    bool operator==(const DeviceCounts&) const = default;
};

// Vendor and product code of a recorder line this server reads.
bool KnownRecorder(const std::string& vendor, const std::string& product);
// Whether a firmware version word is one the register maps are known for.
bool SupportedRecorderFirmware(std::uint32_t version);

// The six clock registers from 0x0050 (hour, minute, second, day, month,
// year - 2000) for a local time; false, with the request untouched, for a
// year outside 2000..2039 or a message that is no register write.
bool SetClockRegisters(TBaseModbusMessage& message, rtl::TDateTime localTime);

class CDeviceRegistrator : public CDeviceBase {
public:
    using CDeviceBase::CDeviceBase;

    HRESULT Init(const std::string& keyPath, const std::string& deviceName, rtl::TRegistry& key) override;
    void Poll() override;
    bool ReadGroup(std::uint8_t code, std::uint8_t parameter, bool onDemand) override;
    bool WriteItem(std::uint8_t code, std::uint8_t element, Value& value, std::uint32_t locale,
                   HRESULT& result) override;
    HRESULT SetTime(std::uint8_t unit) override;
    HRESULT CreateDATags(CDAServer& server) override;
    HRESULT CreateHDATags(CHDAServer& server) override;
    HRESULT ReadRaw(RecorderHdaItem& item, FileTime start, FileTime end, bool bounds, std::uint32_t maxValues,
                    HistItemValues& values) override;
    HRESULT ReadAtTime(RecorderHdaItem& item, std::span<const FileTime> times, HistItemValues& values) override;
    void RefreshHistory() override;
    void SyncArchive() override;

    // 0 ready, 1 stopping or paused, 2 failed or a firmware not copied.
    int IdentifyForArchiveCopy();
    // One copy attempt: 0 done, 1 stopping or paused, 2 an exchange failed,
    // 3 a file write failed, 4 the device reported an error.
    int CopyArchiveTapes();
    bool identifiedForCopy = false;
    // What the legacy tape files of firmware 1.5.x to 1.8.x carry, read once
    // by the identification (records of function 100).
    std::vector<std::uint8_t> generalInfo;
    std::vector<std::uint8_t> deviceInfo;
    std::uint32_t infoAiCount = 0, infoDiCount = 0, infoDoCount = 0;
    std::vector<std::array<std::uint8_t, 10>> aiInfo;
    std::vector<std::array<std::uint8_t, 12>> aiInfo18;
    std::vector<std::uint8_t> diInfo, doInfo;
    // Milliseconds between copy attempts; tests shorten it.
    std::uint32_t copyRetryDelay = 10000;

    // 0 or the exchange's code; quality tells the identity tags' quality and
    // accepted whether the recorder is one whose data can be read.
    HRESULT Identify(bool& accepted, std::uint16_t& quality);

    // Kept from the device key; nothing consults it.
    std::uint32_t doControl = 0;
    // Guarded by lock.
    bool identified = false;
    bool countsRead = false;
    std::string vendorName;
    std::string productCode;
    std::string revision;
    std::uint32_t firmwareVersion = 0;
    DeviceCounts counts;

    // The computer's local time the clock is set from; tests set their own.
    std::function<rtl::TDateTime()> localTime = [] { return rtl::Now(); };

    std::array<ItemRecord, regitem::Count> items{};
    std::array<RecorderHdaItem, RegHdaItemCount> hdaItems{};
    // The UTC time the report passes go by; tests set their own.
    std::function<FileTime()> utcNow = [] { return FileTimeNow(); };

    // The tapes' streams read through it; it outlives them.
    DeviceTapeLink tapeLink{*this};
    // The tapes and reports the history reads are served from.
    RecorderHistory history;

private:
    // What the data reads need, copied under the lock: a client's device
    // read may be rewriting it on another thread.
    struct Snapshot {
        bool identified;
        bool countsRead;
        std::uint32_t firmware;
        DeviceCounts counts;
    };
    Snapshot TakeSnapshot();

    // The analog inputs are the largest group.
    using RegUpdate = GroupUpdateOf<RegMaxAI>;

    bool ReadIdentGroup(bool onDemand);
    bool ReadCountsGroup(bool onDemand);
    HRESULT ReadCounts(std::uint32_t firmware, DeviceCounts& out, std::uint16_t& quality);
    bool ReadBits(std::uint8_t code, const Snapshot& s, bool onDemand);
    bool ReadAnalogInputs(const Snapshot& s, bool onDemand);
    bool ReadAnalogOutputs(const Snapshot& s, bool onDemand);
    bool ReadControllers(const Snapshot& s, bool onDemand);
    bool ReadTotalisers(const Snapshot& s, bool onDemand);
    bool ReadStatus(const Snapshot& s, bool onDemand);

    // The steps of a history pass; false ends the pass.
    // Reads the identification and stores it under the lock.
    HRESULT ReadAndStoreIdentity(std::uint32_t& version, std::uint16_t& quality);
    bool HistoryGate();
    // The 8-byte directory in pages, up to 10 240 entries, with a pause
    // between pages (0: a yield): 0 done, 1 stopping or paused, 2 an
    // exchange failed, 4 the device reported an error.
    int ReadTapeDirectoryPages(std::vector<std::pair<std::uint32_t, std::uint32_t>>& directory,
                               std::chrono::milliseconds pause);
    // The copy's steps, with the results of CopyArchiveTapes.
    struct CopiedTape {
        std::uint32_t id = 0;
        std::uint32_t size = 0;
        // Firmware before 1.9.0.0: the 24-byte directory entry.
        std::string entry;
    };
    int ReadLegacyInformation(std::uint32_t firmware);
    int ListTapesV1(std::uint32_t count, std::vector<CopiedTape>& tapes);
    int ListTapesV2(std::vector<CopiedTape>& tapes);
    int CopyTape(const CopiedTape& tape, std::uint32_t archiveNumber, const std::string& base, std::uint32_t firmware);
    // The header, information block and device information in front of
    // a legacy tape's bytes.
    std::vector<std::uint8_t> LegacyTapePrefix(const CopiedTape& tape, std::uint32_t firmware) const;
    bool ReadTapeDirectory(std::vector<std::pair<std::uint32_t, std::uint32_t>>& directory);
    void RemoveGoneTapes(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& directory);
    void AddNewTapes(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& directory);
    std::unique_ptr<HistorySection> OpenTape(std::uint32_t tape, std::uint32_t size);
    void RefreshReports();
};

} // namespace opcserver
