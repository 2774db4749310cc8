#include "model/Regconfig.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/cp1251.h"
#include "platform/Format.h"
#include "platform/Numbers.h"

namespace {

// Capability bits: byte 112 is bits 0-7 of the option word, 113 bits 8-15
// and so on.
constexpr unsigned OptionSchedule = 0;   // 112.0
constexpr unsigned OptionUserTables = 19;  // 114.3

bool HasOption(const TRegInfo& info, unsigned bit) noexcept { return (info.Options >> bit) & 1u; }

const char* const ChannelKindShortNames[] = {"X", "AI", "AO", "DI", "DO", "TTL", "CTL"};

std::string ListAt(const rtl::TStringList& list, std::size_t index) {
    return index < static_cast<std::size_t>(list.Count()) ? list.Strings(static_cast<int>(index))
                                                          : std::string();
}

// The device's standard name of a channel: the name from the information
// within the device, the kind's short name and the index beyond it; the
// operand text " нет" for no channel.
std::string OperandName(const TRegInfo& info, const TRegChannelRef& ref) {
    if (ref.Kind == ckNone) return NoOperandText;
    if (ref.Kind > ckCtl) return rtl::Format("<%u>[%u]", unsigned(ref.Kind), ref.Index);
    if (ref.Index < DeviceChannelCount(info, ref.Kind)) {
        const std::size_t i = ref.Index;
        switch (ref.Kind) {
            case ckAI: return info.AIChannels[i].Name;
            case ckAO: return info.AOChannels[i].Name;
            case ckDI: return info.DIChannels[i].Name;
            case ckDO: return info.DOChannels[i].Name;
            case ckTTL: return ListAt(info.TotaliserNames, i);
            case ckCtl: return ListAt(info.RegulatorNames, i);
            default: break;
        }
    }
    return rtl::Format("%s[%u]", ChannelKindShortNames[ref.Kind], ref.Index);
}

template <class T>
void BindIndexed(std::vector<T>& records, TRegConfig* owner) {
    for (std::size_t i = 0; i < records.size(); ++i)
        records[i].SetOwner(owner, static_cast<std::uint32_t>(i));
}

template <class T>
void BindOwnerOnly(std::vector<T>& records, TRegConfig* owner) {
    for (auto& r : records) r.SetOwner(owner);
}

template <class T>
void ResetAll(std::vector<T>& records) {
    for (auto& r : records) r.SetDefaults();
}

}  // namespace

// ---- Life cycle ----

TRegConfig::TRegConfig(const TRegConfig& other) : TRegConfig() { *this = other; }

template <class Other>
void TRegConfig::AssignMembers(Other&& other) {
    Empty = other.Empty;
    ChannelsLoaded = other.ChannelsLoaded;
    ExtrasLoaded = other.ExtrasLoaded;
    TTLLoaded = other.TTLLoaded;
    TMRLoaded = other.TMRLoaded;
    CtlLoaded = other.CtlLoaded;
    ScheduleLoaded = other.ScheduleLoaded;
    TagFieldsLoaded = other.TagFieldsLoaded;
    CPLoaded = other.CPLoaded;
    KVD2Loaded = other.KVD2Loaded;
    Info.Assign(std::forward<Other>(other).Info);
    DIOLogSpeed = other.DIOLogSpeed;
    DisplayTimeScale = other.DisplayTimeScale;
    VisualAlarmMode = other.VisualAlarmMode;
    TrendDir = other.TrendDir;
    BurnoutDetect = other.BurnoutDetect;
    DeviceDescription = std::forward<Other>(other).DeviceDescription;
    CANAITxPeriod = other.CANAITxPeriod;
    CANDITxPeriod = other.CANDITxPeriod;
    CANRxTimeout = other.CANRxTimeout;
    AI = std::forward<Other>(other).AI;
    AO = std::forward<Other>(other).AO;
    DI = std::forward<Other>(other).DI;
    DO = std::forward<Other>(other).DO;
    IP = std::forward<Other>(other).IP;
    DisplayPages = std::forward<Other>(other).DisplayPages;
    SM = std::forward<Other>(other).SM;
    CT = std::forward<Other>(other).CT;
    TTL = std::forward<Other>(other).TTL;
    TMR = std::forward<Other>(other).TMR;
    Ctl = std::forward<Other>(other).Ctl;
    Schedule = std::forward<Other>(other).Schedule;
    TagFields = std::forward<Other>(other).TagFields;
    // The copied records still point at the other configuration.
    BindOwners();
    Tablo.Assign(other.Tablo);
    CP = std::forward<Other>(other).CP;
    KVD2v1 = std::forward<Other>(other).KVD2v1;
    KVD2v2 = std::forward<Other>(other).KVD2v2;
    MS = std::forward<Other>(other).MS;
    KSX = std::forward<Other>(other).KSX;
    UserTables = std::forward<Other>(other).UserTables;
}

TRegConfig& TRegConfig::operator=(const TRegConfig& other) {
    if (this != &other) AssignMembers(other);
    return *this;
}

TRegConfig& TRegConfig::operator=(TRegConfig&& other) {
    if (this != &other) AssignMembers(std::move(other));
    return *this;
}

void TRegConfig::BindOwners() {
    BindIndexed(AI, this);
    BindIndexed(AO, this);
    BindIndexed(DI, this);
    BindIndexed(DO, this);
    BindOwnerOnly(SM, this);
    BindOwnerOnly(CT, this);
    BindIndexed(TTL, this);
    BindIndexed(Ctl, this);
}

void TRegConfig::Clear() {
    Info.Clear();
    TrendDir = 0;
    AI.clear();
    AO.clear();
    DI.clear();
    DO.clear();
    IP.clear();
    DisplayPages.clear();
    SM.clear();
    CT.clear();
    TTL.clear();
    TMR.clear();
    Ctl.clear();
    Schedule.clear();
    TagFields.clear();
    Tablo.SetDefaults();
    CP.Clear();
    KVD2v1.Clear();
    KVD2v2.Clear();
    MS.Clear();
    KSX.Clear();
    UserTables.Clear();
    Empty = 1;
    ChannelsLoaded = ExtrasLoaded = TTLLoaded = TMRLoaded = CtlLoaded = 0;
    ScheduleLoaded = TagFieldsLoaded = CPLoaded = KVD2Loaded = 0;
}

void TRegConfig::ResetGeneralSettings() {
    DIOLogSpeed = Info.FirmwareVersion > 0x01FFFFFFu ? 2 : 0;
    DisplayTimeScale = 1;
    VisualAlarmMode = 0;
    TrendDir = 0;
    BurnoutDetect = 0;
    DeviceDescription.clear();
    CANAITxPeriod.Value = 0;
    CANDITxPeriod.Value = 0;
    CANRxTimeout.Value = 1;
}

void TRegConfig::SetDefaults() {
    ResetGeneralSettings();
    ResetAll(AI);
    ResetAll(AO);
    ResetAll(DI);
    ResetAll(DO);
    ResetAll(IP);
    ResetAll(DisplayPages);
    Tablo.SetDefaults();
    ResetAll(SM);
    ResetAll(CT);
    ResetAll(TTL);
    ResetAll(TMR);
    ResetAll(Ctl);
    ResetAll(Schedule);
    for (auto& t : TagFields) t.Clear();
    CP.Clear();
    KVD2v1.Clear();
    KVD2v2.Clear();
    MS.Clear();
    KSX.Clear();
    UserTables.Clear();
}

void TRegConfig::ResizeToDeviceInfo() {
    if (Info.Empty) return;
    const std::size_t oldAI = AI.size();
    AI.resize(DeviceChannelCount(Info, ckAI));
    AO.resize(DeviceChannelCount(Info, ckAO));
    DI.resize(DeviceChannelCount(Info, ckDI));
    DO.resize(DeviceChannelCount(Info, ckDO));
    IP.resize(Info.PowerSupplyChannels.size());
    DisplayPages.resize(Info.DisplayPageCount);
    // Pages and the tablo that were never read still save as records their
    // reader accepts.
    for (auto& page : DisplayPages)
        page.Channels.resize(TRegDisplayPageConfig::LayoutSlotCount(Info, Info.FirmwareVersion));
    Tablo.Cells.resize(TRegDisplayPageTabloConfig::CellCount);
    SM.resize(Info.SummatorCount);
    CT.resize(Info.CounterCount);
    TTL.resize(Info.TotaliserCount);
    TMR.resize(Info.TimerCount);
    Ctl.resize(Info.RegulatorCount);
    TagFields.resize(Info.TagCount);
    BindOwners();
    // A new input was built before it knew the device, whose nominals its
    // default comes from.
    for (std::size_t i = oldAI; i < AI.size(); ++i) AI[i].Nominal.Value = TRegAIConfig::DefaultNominal(&Info);
    Schedule.resize(HasOption(Info, OptionSchedule) ? ScheduleSize : 0);
    MS.ResetToDevice();
    UserTables.Resize(HasOption(Info, OptionUserTables) ? Info.UserTableCount : 0);
}

bool TRegConfig::operator==(const TRegConfig& o) const {
    if (Empty != o.Empty || DIOLogSpeed != o.DIOLogSpeed || DisplayTimeScale != o.DisplayTimeScale ||
        VisualAlarmMode != o.VisualAlarmMode || TrendDir != o.TrendDir ||
        BurnoutDetect != o.BurnoutDetect || DeviceDescription != o.DeviceDescription ||
        CANAITxPeriod.Value != o.CANAITxPeriod.Value ||
        CANDITxPeriod.Value != o.CANDITxPeriod.Value || CANRxTimeout.Value != o.CANRxTimeout.Value)
        return false;
    return AI == o.AI && AO == o.AO && DI == o.DI && DO == o.DO && IP == o.IP &&
           DisplayPages == o.DisplayPages && Tablo == o.Tablo && SM == o.SM && CT == o.CT &&
           TTL == o.TTL && TMR == o.TMR && Ctl == o.Ctl && Schedule == o.Schedule &&
           TagFields == o.TagFields && CP == o.CP && KVD2v1 == o.KVD2v1 && KVD2v2 == o.KVD2v2 &&
           MS == o.MS && KSX == o.KSX && UserTables == o.UserTables;
}

// ---- Channel names ----

std::string TRegConfig::GetChannelName(const TRegChannelRef& ref) const {
    return OperandName(Info, ref);
}

std::string TRegConfig::GetChannelLabel(const TRegChannelRef& ref) const {
    if (ref.Kind == ckNone || ref.Kind > ckCtl) return std::string();
    // The records may lag behind the device until the next resize.
    if (ref.Index >= DeviceChannelCount(Info, ref.Kind)) return std::string();
    const std::size_t i = ref.Index;
    switch (ref.Kind) {
        case ckAI: return i < AI.size() ? AI[i].Label : std::string();
        case ckAO: return i < AO.size() ? AO[i].Label : std::string();
        case ckDI: return i < DI.size() ? DI[i].Label : std::string();
        case ckDO: return i < DO.size() ? DO[i].Label : std::string();
        case ckTTL: return i < TTL.size() ? TTL[i].Label : std::string();
        case ckCtl: return i < Ctl.size() ? Ctl[i].Label : std::string();
        default: return std::string();
    }
}

std::string TRegConfig::GetChannelFullName(const TRegChannelRef& ref) const {
    return JoinNameAndLabel(GetChannelName(ref), GetChannelLabel(ref));
}

std::string TRegConfig::GetChannelFullNameOf(std::uint8_t kind, std::uint32_t index) const {
    return GetChannelFullName(TRegChannelRef{kind, index});
}

std::string TRegConfig::GetPageChannelName(const TRegDisplayPageChannelConfig& slot) const {
    return GetChannelName(slot.Channel);
}
std::string TRegConfig::GetPageChannelFullName(const TRegDisplayPageChannelConfig& slot) const {
    return GetChannelFullName(slot.Channel);
}
std::string TRegConfig::GetTabloChannelName(const TRegDisplayPageTabloChannelConfig& cell) const {
    return GetChannelName(cell);
}
std::string TRegConfig::GetTabloChannelFullName(const TRegDisplayPageTabloChannelConfig& cell) const {
    return GetChannelFullName(cell);
}

std::uint8_t TRegConfig::GetAIChannelType(std::uint32_t index) const {
    return index < AI.size() ? AI[index].GetSignalType() : 0;
}

int TRegConfig::GetLastActiveDI() const {
    const std::uint32_t v = Info.FirmwareVersion;
    if (v < RegVersion(2, 1, 124) || IsFirmwareLine22(v)) return static_cast<int>(Info.DIChannels.size());
    for (std::size_t i = DI.size(); i-- > 0;)
        if (DI[i].GetSignalType() != 0) return static_cast<int>(i);
    return -1;
}

std::string TRegConfig::CanAIPeriodText() const { return Info.TimeStepsToTextOff(CANAITxPeriod.Value); }
std::string TRegConfig::CanDIPeriodText() const { return Info.TimeStepsToTextOff(CANDITxPeriod.Value); }
std::string TRegConfig::CanRxTimeoutText() const { return Info.TimeStepsToTextPlain(CANRxTimeout.Value); }

double TRegConfig::TimeStepsToSeconds(std::int32_t steps) const {
    return static_cast<double>(Info.TimeStepsToSeconds(steps));
}

std::uint8_t TRegConfig::SecondsToTimeSteps(double seconds) const {
    const std::int32_t steps = Info.SecondsToTimeSteps(seconds);
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(steps, 0, 255));
}

// ---- Unit start-up values ----

const fixed::TFixedPrec<int, 2, 100, 22000>& DefaultNominalValue() {
    static const fixed::TFixedPrec<int, 2, 100, 22000> value(10000);
    return value;
}

// ---- Unit routines ----

namespace {
std::size_t FieldLength(const std::uint8_t* bytes, int n) {
    const void* nul = std::memchr(bytes, 0, static_cast<std::size_t>(n));
    return nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes)
               : static_cast<std::size_t>(n);
}
}  // namespace

void FixedCharsToString(const std::uint8_t* bytes, int n, std::string& text) {
    if (n <= 0) return;
    text = cp1251_to_utf8(
        std::string_view(reinterpret_cast<const char*>(bytes), FieldLength(bytes, n)));
}

void StringToFixedChars(const std::string& text, std::uint8_t* destination, int n) {
    const std::string encoded = utf8_to_cp1251(text);
    const std::size_t count = std::min(encoded.size(), static_cast<std::size_t>(std::max(n, 0)));
    std::memcpy(destination, encoded.data(), count);
    destination[count] = 0;
}

void FixedCharsToAnsi(const std::uint8_t* bytes, int n, std::string& text) {
    if (n <= 0) return;
    text.assign(reinterpret_cast<const char*>(bytes), FieldLength(bytes, n));
}

void FixedCharsToAnsi1251(const std::uint8_t* bytes, int n, std::string& text) {
    FixedCharsToAnsi(bytes, n, text);
}

void AnsiToFixedChars(const std::string& text, std::uint8_t* destination, int n) {
    if (n <= 0) return;
    const std::size_t size = static_cast<std::size_t>(n);
    const std::size_t count = std::min(text.size(), size);
    std::memcpy(destination, text.data(), count);
    std::memset(destination + count, 0, size - count);
}

const TRegInfo& InfoOf(const TRegConfig* owner) {
    static const TRegInfo noDevice;
    return owner ? owner->Info : noDevice;
}

std::uint8_t ClampToCount(std::uint8_t index, std::uint8_t count) noexcept {
    // An empty list has no last position; 0 keeps callers from indexing 255.
    if (count == 0) return 0;
    return index < count ? index : static_cast<std::uint8_t>(count - 1);
}

std::uint8_t ZeroIfOutOfRange(std::uint8_t value, std::uint8_t limit) noexcept {
    return value < limit ? value : 0;
}

std::uint8_t ValueOrDefault(std::uint8_t value, std::uint8_t limit, std::uint8_t fallback) noexcept {
    return value < limit ? value : fallback;
}

std::size_t DeviceChannelCount(const TRegInfo& info, std::uint8_t kind) noexcept {
    switch (kind) {
        case ckAI: return info.AIChannels.size();
        case ckAO: return info.AOChannels.size();
        case ckDI: return info.DIChannels.size();
        case ckDO: return info.DOChannels.size();
        case ckTTL: return info.TotaliserCount;
        case ckCtl: return info.RegulatorCount;
        default: return 0;
    }
}

bool IsChannelRefInDevice(const TRegInfo& info, std::uint8_t kind, std::uint32_t index) noexcept {
    if (kind < ckAI || kind > ckTTL) return false;
    return index < DeviceChannelCount(info, kind);
}

bool IsKVD2ChannelInDevice(const TRegInfo& info, std::uint8_t kind, std::uint32_t index) noexcept {
    switch (kind) {
        case okAI: return index < info.AIChannels.size();
        case okDI: return index < info.DIChannels.size();
        case okSM:
            if (info.TotaliserCount) return index < info.TotaliserCount;
            return index < info.SummatorCount;
        case okCT: return index < info.CounterCount;
        case okSchedule: return index < info.ScheduleItemCount;
        case okAO: return index < info.AOChannels.size();
        case okIP: return index < info.PowerSupplyChannels.size();
        case okSystem: return index == 0;
        default: return false;
    }
}

std::string SafeStringAt(const char* const* strings, int count, int index) {
    if (index < 0 || index >= count || !strings[index]) return std::string();
    return strings[index];
}

std::string JoinNameAndLabel(const std::string& name, const std::string& label) {
    if (label.empty()) return name;
    return name + " (" + label + ")";
}

std::string FormatJobChannelText(const std::string& prefix, const std::string& name, bool withLabel,
                                 const std::string& label) {
    if (withLabel && !label.empty()) return rtl::Format("%s %s (%s)", prefix, name, label);
    return rtl::Format("%s %s", prefix, name);
}

std::string FormatNameWithLabel(const std::string& name, bool withLabel, const std::string& label) {
    if (withLabel && !label.empty()) return rtl::Format("%s (%s)", name, label);
    return name;
}

std::string FormatPrefixNumber(const std::string& prefix, std::uint32_t index) {
    return rtl::NumberedText(prefix, index + 1);
}
