#pragma once
// The whole configuration of one recorder in memory: the device information,
// the general settings and one section per kind of channel or function, each
// held by value. Every program shares it; the configurator compares its
// working copy with the one taken at the last load or save to tell unsaved
// changes.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/Regexceptions.h"
#include "base/Registratorutils.h"
#include "model/Registratorinfo.h"
#include "model/Regjobs.h"
#include "model/Regsections.h"
#include "model/Regvalues.h"

class TRegConfig {
public:
    // Sections under the names the rest of the system uses.
    using TRegAIConfig = ::TRegAIConfig;
    using TRegAOConfig = ::TRegAOConfig;
    using TRegDIConfig = ::TRegDIConfig;
    using TRegDOConfig = ::TRegDOConfig;
    using TRegIPConfig = ::TRegIPConfig;
    using TRegDisplayPageChannelConfig = ::TRegDisplayPageChannelConfig;
    using TRegDisplayPageConfig = ::TRegDisplayPageConfig;
    using TRegDisplayPageTabloChannelConfig = ::TRegDisplayPageTabloChannelConfig;
    using TRegDisplayPageTabloConfig = ::TRegDisplayPageTabloConfig;
    using TRegSMConfig = ::TRegSMConfig;
    using TRegCTConfig = ::TRegCTConfig;
    using TRegTTLConfig = ::TRegTTLConfig;
    using TRegTMRConfig = ::TRegTMRConfig;
    using TRegCtlConfig = ::TRegCtlConfig;
    using TRegScheduleItemConfig = ::TRegScheduleItemConfig;
    using TRegTagFieldConfig = ::TRegTagFieldConfig;
    using TRegCPConfig = ::TRegCPConfig;
    using TRegKVD2v1Config = ::TRegKVD2v1Config;
    using TRegKVD2v2Config = ::TRegKVD2v2Config;
    using TRegMSConfig = ::TRegMSConfig;
    using TRegKSXConfig = ::TRegKSXConfig;
    using TRegUserTableConfig = ::TRegUserTableConfig;

    // A schedule has exactly this many items on devices that have one.
    static constexpr std::size_t ScheduleSize = 12;

    std::uint8_t Empty = 1;
    std::uint8_t ChannelsLoaded = 0;
    std::uint8_t ExtrasLoaded = 0;
    std::uint8_t TTLLoaded = 0;
    std::uint8_t TMRLoaded = 0;
    std::uint8_t CtlLoaded = 0;
    std::uint8_t ScheduleLoaded = 0;
    std::uint8_t TagFieldsLoaded = 0;
    std::uint8_t CPLoaded = 0;
    std::uint8_t KVD2Loaded = 0;
    TRegInfo Info;
    std::uint8_t DIOLogSpeed = 2;
    std::uint8_t DisplayTimeScale = 1;
    std::uint8_t VisualAlarmMode = 0;
    std::uint8_t TrendDir = 0;
    std::uint8_t BurnoutDetect = 0;
    std::string DeviceDescription;
    fixed::TFixedPrec<int, 1, 0, 250> CANAITxPeriod;
    fixed::TFixedPrec<int, 1, 0, 250> CANDITxPeriod;
    fixed::TFixedPrec<int, 1, 1, 250> CANRxTimeout{1};
    std::vector<TRegAIConfig> AI;
    std::vector<TRegAOConfig> AO;
    std::vector<TRegDIConfig> DI;
    std::vector<TRegDOConfig> DO;
    std::vector<TRegIPConfig> IP;
    std::vector<TRegDisplayPageConfig> DisplayPages;
    TRegDisplayPageTabloConfig Tablo;
    std::vector<TRegSMConfig> SM;
    std::vector<TRegCTConfig> CT;
    std::vector<TRegTTLConfig> TTL;
    std::vector<TRegTMRConfig> TMR;
    std::vector<TRegCtlConfig> Ctl;
    std::vector<TRegScheduleItemConfig> Schedule;
    std::vector<TRegTagFieldConfig> TagFields;
    TRegCPConfig CP;
    TRegKVD2v1Config KVD2v1;
    TRegKVD2v2Config KVD2v2;
    TRegMSConfig MS{&Info};
    TRegKSXConfig KSX;
    TRegUserTableConfig UserTables;

    // ---- Life cycle ----

    TRegConfig() = default;
    TRegConfig(const TRegConfig& other);
    TRegConfig& operator=(const TRegConfig& other);
    // Takes the other's records and blobs rather than copying them; the
    // other is left valid but unspecified.
    TRegConfig& operator=(TRegConfig&& other);
    ~TRegConfig() = default;

    // Empty again: device information cleared, parts emptied, flags reset.
    // General settings other than TrendDir keep their values.
    void Clear();
    // Defaults for every setting and record; sizes, flags and Info stay.
    void SetDefaults();
    // Sizes every part to Info; nothing while Info is empty.
    void ResizeToDeviceInfo();
    // Turns the configuration into a setup that exercises every input and
    // output of the device (model/Regtestconfig.cpp). Raises
    // EMervaneException when a channel lacks a signal it needs; what was set
    // before that channel stays set.
    void MakeTestConfig();

    // Info and the loaded flags take no part. Two empty configurations are
    // compared by content like any others, so an edited one never looks
    // unchanged just because nothing was loaded.
    bool operator==(const TRegConfig& other) const;

    // ---- Channel names ----

    std::string GetChannelName(const TRegChannelRef& ref) const;
    std::string GetChannelLabel(const TRegChannelRef& ref) const;
    std::string GetChannelFullName(const TRegChannelRef& ref) const;
    std::string GetChannelFullNameOf(std::uint8_t kind, std::uint32_t index) const;
    std::string GetPageChannelName(const TRegDisplayPageChannelConfig& slot) const;
    std::string GetPageChannelFullName(const TRegDisplayPageChannelConfig& slot) const;
    std::string GetTabloChannelName(const TRegDisplayPageTabloChannelConfig& cell) const;
    std::string GetTabloChannelFullName(const TRegDisplayPageTabloChannelConfig& cell) const;

    // Type code of the signal analog input `index` uses; 0 outside the
    // device.
    std::uint8_t GetAIChannelType(std::uint32_t index) const;

    // ---- Analog input values (by channel index) ----

    const TRegInfo::TRegAIChannelSignalSupportInfo& GetAISignal(std::uint32_t index) const;
    // A position beyond the input's list raises EMervaneInvalid 15508.
    const TRegInfo::TRegAIChannelSignalSupportInfo& GetAISignalAt(std::uint32_t index,
                                                                  std::size_t position) const;
    // False when the signal has no scale.
    bool GetAIScale(std::uint32_t index, float& low, int& highDecimals, float& high,
                    int& lowDecimals) const;
    // False when the signal has no display range.
    bool GetAIDisplayRange(std::uint32_t index, float& low, float& high) const;
    // ScaleLow and ScaleHigh, smaller first.
    std::pair<float, float> GetAIScaleRange(std::uint32_t index) const;
    // The scale span widened on both sides by GetOverloadMargin times its
    // width, smaller end first.
    std::pair<float, float> GetAIScaleRangeWithMargin(std::uint32_t index) const;
    // 0.1 before firmware 1.5.2.7, 0.15 from it; below 1.3 raises
    // EMervaneUnsupportedOldVer.
    double GetOverloadMargin() const;
    int GetAIDecimals(std::uint32_t index) const;
    // Byte 0 signed flag, 1 integer digits, 2 always 1, 3 decimals; 0 when off.
    std::uint32_t GetAIValueFormat(std::uint32_t index) const;
    // 0 in range, 1 above, 2 below, 3 NaN, 4 off or the all-ones word
    // (+inf and -inf give 1 and 2).
    int ClassifyAIValue(std::uint32_t index, float value) const;
    std::string GetAIUnits(std::uint32_t index) const;
    std::string GetAIUnitsOf(std::uint32_t index) const;
    std::string FormatAIValue(std::uint32_t index, const std::string& noValue,
                              const std::string& channelOff, const std::string& outOfRange,
                              float value) const;
    std::string GetDIStateText(std::uint32_t index, unsigned state) const;
    // Before firmware 2.1.124.0 and on the 2.2 line the number of discrete
    // inputs; from it the index of the last input whose signal type is not
    // 0, or -1 when there is none.
    int GetLastActiveDI() const;
    std::string GetDOStateText(std::uint32_t index, unsigned state) const;

    // ---- General settings ----

    // Seconds with one decimal; "выкл." for a period of 0.
    std::string CanAIPeriodText() const;
    std::string CanDIPeriodText() const;
    std::string CanRxTimeoutText() const;

    // ---- Time steps ----

    double TimeStepsToSeconds(std::int32_t steps) const;
    // Limited to 0..255.
    std::uint8_t SecondsToTimeSteps(double seconds) const;

    // ---- Event jobs and object names ----

    std::string GetEventJobText(std::uint8_t type, std::uint8_t index, bool withLabel) const;
    std::string GetEventJobTextPacked(TRegJob job, bool withLabel) const;
    std::string GetRelayTargetText(TRegJob job, bool withLabel) const;
    static std::string GetObjectKindName(unsigned kind, unsigned index);
    std::string GetObjectShortName(unsigned kind, unsigned index) const;
    std::string GetObjectName(unsigned kind, unsigned index) const;
    std::string GetEventText(unsigned kind, unsigned index, unsigned event) const;

    // Job callback: the slot (editable), the kind (TRegEventJobKind), the
    // caller's value, the slot number within the event, the event number and
    // the object index.
    using TEventJobCallback = void (*)(TRegJob& job, unsigned kind, void* user, unsigned slot,
                                       unsigned event, unsigned index);
    // Mode callback: the log and acknowledgement mode, the kind, the caller's
    // value, the event number and the object index. The mode of analog
    // inputs and timers is the record's own field; modes packed into flag
    // bits arrive as a copy.
    using TEventModeCallback = void (*)(std::int32_t& mode, unsigned kind, void* user,
                                        unsigned event, unsigned index);
    void ForEachEventJob(void* user, TEventJobCallback onJob, TEventModeCallback onMode);

    using TDisplayChannelCallback = void (*)(TRegChannelRef& channel, void* user);
    void ForEachDisplayChannel(void* user, TDisplayChannelCallback callback);

    // ---- Configuration file ----
    // A load fills a scratch configuration and replaces this one only when
    // the whole file was read; a failed load leaves this one as it was.

    void LoadFromFile(const std::string& fileName);
    void LoadFromStream(rtl::TStream& stream);
    void LoadRLCF(rtl::TStream& stream);
    void LoadRCF2(rtl::TStream& stream);
    // The device information of `version`, then the parts sized to it.
    void LoadInfoBlock(rtl::TStream& stream, std::uint32_t version);
    // The channel part for Info's version; sets ChannelsLoaded.
    void LoadChannelBlock(rtl::TStream& stream);
    // The remaining part for Info's version; sets ExtrasLoaded.
    void LoadExtraBlock(rtl::TStream& stream);
    // Through a temporary file; the previous file is kept as "<name>.bak".
    void SaveToFile(const std::string& fileName) const;
    void SaveToStream(rtl::TStream& stream) const;
    // Only Info's own version is written: gates, table 4 and the records
    // must agree, or the file would not read back.
    void SaveToStreamVersion(rtl::TStream& stream, TRegVersionPair version) const;

    // ---- Record exchange ----
    // Importers: one record of Info's version; the index is checked.

    std::size_t ImportGeneral(const std::uint8_t* bytes, std::size_t size);
    void ExportGeneral(std::uint32_t version, std::vector<std::uint8_t>& out) const;

    int ImportAIRecord(std::size_t index, const std::uint8_t* bytes, std::size_t size);
    int ImportAORecord(std::size_t index, const std::uint8_t* bytes, std::size_t size);
    int ImportDIRecord(std::size_t index, const std::uint8_t* bytes, std::size_t size);
    int ImportDORecord(std::size_t index, const std::uint8_t* bytes, std::size_t size);
    int ImportIPRecord(std::size_t index, const std::uint8_t* bytes, std::size_t size);
    int ImportDisplayPageRecord(std::size_t index, const std::uint8_t* bytes, std::size_t size);
    int ImportSMRecord(std::size_t index, const std::uint8_t* bytes, std::size_t size);
    int ImportCTRecord(std::size_t index, const std::uint8_t* bytes, std::size_t size);
    int ImportTTLRecord(std::size_t index, const std::uint8_t* bytes, std::size_t size);
    int ImportTMRRecord(std::size_t index, const std::uint8_t* bytes, std::size_t size);
    int ImportCTLRecord(std::size_t index, const std::uint8_t* bytes, std::size_t size);
    int ImportTagFieldRecord(std::size_t index, const std::uint8_t* bytes, std::size_t size);
    int ImportTablo(const std::uint8_t* bytes, std::size_t size);
    int ImportCP(const std::uint8_t* bytes, std::size_t size);
    int ImportKVD2v1(const std::uint8_t* bytes, std::size_t size);

    int LoadSchedule(rtl::TStream& stream);
    int LoadKVD2v2(rtl::TStream& stream);
    int LoadMS(rtl::TStream& stream);
    int LoadKSX(rtl::TStream& stream);
    int LoadUserTables(rtl::TStream& stream);

    // Exporters append nothing for an index beyond the device's count.
    void ExportAIRecord(std::uint32_t version, std::size_t index, std::vector<std::uint8_t>& out) const;
    void ExportAORecord(std::uint32_t version, std::size_t index, std::vector<std::uint8_t>& out) const;
    void ExportDIRecord(std::uint32_t version, std::size_t index, std::vector<std::uint8_t>& out) const;
    void ExportDORecord(std::uint32_t version, std::size_t index, std::vector<std::uint8_t>& out) const;
    void ExportIPRecord(std::uint32_t version, std::size_t index, std::vector<std::uint8_t>& out) const;
    void ExportDisplayPageRecord(std::uint32_t version, std::size_t index,
                                 std::vector<std::uint8_t>& out) const;
    void ExportSMRecord(std::uint32_t version, std::size_t index, std::vector<std::uint8_t>& out) const;
    void ExportCTRecord(std::uint32_t version, std::size_t index, std::vector<std::uint8_t>& out) const;
    void ExportTTLRecord(std::uint32_t version, std::size_t index, std::vector<std::uint8_t>& out) const;
    void ExportTMRRecord(std::uint32_t version, std::size_t index, std::vector<std::uint8_t>& out) const;
    void ExportCTLRecord(std::uint32_t version, std::size_t index, std::vector<std::uint8_t>& out) const;
    void ExportTagFieldRecord(std::uint32_t version, std::size_t index,
                              std::vector<std::uint8_t>& out) const;
    void ExportTablo(std::uint32_t version, std::vector<std::uint8_t>& out) const;
    void ExportCP(std::uint32_t version, std::vector<std::uint8_t>& out) const;
    void ExportKVD2v1(std::uint32_t version, std::vector<std::uint8_t>& out) const;

    void SaveSchedule(std::uint32_t version, rtl::TStream& stream) const;
    void SaveKVD2v2(std::uint32_t version, rtl::TStream& stream) const;
    void SaveMS(std::uint32_t version, rtl::TStream& stream) const;
    void SaveKSX(std::uint32_t version, rtl::TStream& stream) const;
    void SaveUserTables(std::uint32_t version, rtl::TStream& stream) const;

    // ---- Channel copy and swap ----

    void CopyAIChannel(std::size_t a, std::size_t b);
    void CopyAOChannel(std::size_t a, std::size_t b);
    void CopyDIChannel(std::size_t a, std::size_t b);
    void CopyDOChannel(std::size_t a, std::size_t b);
    void CopyTTL(std::size_t a, std::size_t b);
    void CopyCTL(std::size_t a, std::size_t b);
    void CopyDisplayPage(std::size_t a, std::size_t b);
    void SwapAIChannels(std::size_t a, std::size_t b);
    void SwapAOChannels(std::size_t a, std::size_t b);
    void SwapDIChannels(std::size_t a, std::size_t b);
    void SwapDOChannels(std::size_t a, std::size_t b);
    void SwapIPChannels(std::size_t a, std::size_t b);
    void SwapSM(std::size_t a, std::size_t b);
    void SwapCT(std::size_t a, std::size_t b);
    void SwapTTL(std::size_t a, std::size_t b);
    void SwapTMR(std::size_t a, std::size_t b);
    void SwapCTL(std::size_t a, std::size_t b);
    void SwapTagFields(std::size_t a, std::size_t b);
    void SwapScheduleItems(std::size_t a, std::size_t b);
    void SwapDisplayPages(std::size_t a, std::size_t b);
    void SwapUserTables(std::size_t a, std::size_t b);
    bool IsDisplayPageEmpty(std::size_t page) const;
    bool IsChannelRefUsable(const TRegChannelRef& ref) const;
    std::size_t CountDisplayableChannels() const;
    bool HasDisplayContent() const;

private:
    // Every member of the other, copied from an lvalue, moved from an rvalue.
    template <class Other>
    void AssignMembers(Other&& other);
    void BindOwners();
    // The general settings' defaults; a general record sets what it carries
    // on top of them.
    void ResetGeneralSettings();
    // One vector table of the file: the section's records laid out for the
    // version, at most `limit` of them.
    void WriteVectorTable(std::vector<std::uint8_t>& buffer, std::uint8_t id, std::uint32_t version,
                          std::size_t limit = static_cast<std::size_t>(-1)) const;
    void LoadChannelsV13(rtl::TStream& stream);
    void LoadTablesV19(rtl::TStream& stream);
    // Marks receive the stream position after each old-layout block read.
    void LoadExtraV13(rtl::TStream& stream, std::vector<std::int64_t>* marks);
    void LoadOptionalTables(rtl::TStream& stream);

    // Set on the scratch configuration of a file load, which is dropped
    // whole when the load fails: its records are then read in place instead
    // of through a copy each. Never copied or moved with the rest.
    bool FReadInPlace = false;
};

// ---- Unit start-up values ----

// Fallback nominal of resistance thermometers (100.00).
const fixed::TFixedPrec<int, 2, 100, 22000>& DefaultNominalValue();
// The recorder itself as an event source.
inline const std::string RecorderObjectName = "Регистратор";

// ---- Unit routines shared by the sections ----

// A configuration file read whole into memory, from which the reader takes
// its many small fields (over an rtl::TMemoryView) rather than with a system
// call each. A file of no bytes raises rtl::EEmptyFileError ("файл пуст"), one
// over 64 MiB rtl::EReadError before it is read; a
// name that is no file the file stream's EFOpenError.
std::string ReadConfigFileBytes(const std::string& fileName);

// n <= 0 leaves the text unchanged; else the bytes up to the first NUL or n,
// decoded from code page 1251.
void FixedCharsToString(const std::uint8_t* bytes, int n, std::string& text);
// The text in code page 1251, cut to n bytes, then a NUL (n + 1 bytes at
// most); bytes after the NUL are not touched.
void StringToFixedChars(const std::string& text, std::uint8_t* destination, int n);
void FixedCharsToAnsi(const std::uint8_t* bytes, int n, std::string& text);
// The 8-bit text is code page 1251 by convention of this model.
void FixedCharsToAnsi1251(const std::uint8_t* bytes, int n, std::string& text);
// min(length, n) bytes, the rest of the n bytes zero; no NUL when full.
void AnsiToFixedChars(const std::string& text, std::uint8_t* destination, int n);

template <class E>
E ValidateListValue(E value, const TEnumStringList<E>& list) {
    if (list.Count() == 0) return static_cast<E>(0);
    if (list.IndexOfValue(value) >= 0) return value;
    return list.Value(0);
}

// The owner's device; unbound, one that names and lists nothing.
const TRegInfo& InfoOf(const TRegConfig* owner);
std::uint8_t ClampToCount(std::uint8_t index, std::uint8_t count) noexcept;
std::uint8_t ZeroIfOutOfRange(std::uint8_t value, std::uint8_t limit) noexcept;
std::uint8_t ValueOrDefault(std::uint8_t value, std::uint8_t limit, std::uint8_t fallback) noexcept;
bool IsChannelRefInDevice(const TRegInfo& info, std::uint8_t kind, std::uint32_t index) noexcept;
// Kinds are TRegObjectKind.
bool IsKVD2ChannelInDevice(const TRegInfo& info, std::uint8_t kind, std::uint32_t index) noexcept;
std::string SafeStringAt(const char* const* strings, int count, int index);
std::string JoinNameAndLabel(const std::string& name, const std::string& label);
std::string FormatJobChannelText(const std::string& prefix, const std::string& name, bool withLabel,
                                 const std::string& label);
inline std::string FormatJobText(const std::string& prefix, const std::string& name, bool withLabel,
                                 const std::string& label) {
    return FormatJobChannelText(prefix, name, withLabel, label);
}
std::string FormatNameWithLabel(const std::string& name, bool withLabel, const std::string& label);
std::string FormatPrefixNumber(const std::string& prefix, std::uint32_t index);

// Channel counts of the device per TRegChannelRef kind; 0 for kind 0 and
// unknown kinds.
std::size_t DeviceChannelCount(const TRegInfo& info, std::uint8_t kind) noexcept;

// One record table of a section vector: every record laid out for the
// version by its class's WriteRecord(version, bytes), the vector's size as
// the count. The per-kind writers are this routine; n limits the records
// written (the discrete outputs of some layouts). The count byte cannot
// hold more than 255 records, so a larger table is refused before anything
// is appended.
template <class T>
void WriteSectionTable(std::vector<std::uint8_t>& buffer, std::uint8_t id, const std::vector<T>& records,
                       std::uint32_t version, std::size_t recordSize,
                       std::size_t n = static_cast<std::size_t>(-1)) {
    const std::size_t count = std::min(n, records.size());
    if (count > MaxTableRecords) throw EMervaneInvalid(ErrTableTooManyRecords);
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < count; ++i) records[i].WriteRecord(version, bytes);
    WriteVectorBlock(buffer, id, count, bytes, recordSize);
}
