// The record of table 33 in the seven layouts of the firmware lines.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Regexceptions.h"
#include "base/Regfixed.h"
#include "base/Registratorutils.h"
#include "base/pdec.h"
#include "model/Regconfig.h"

namespace {

constexpr std::uint32_t V(unsigned a, unsigned b, unsigned c, unsigned d = 0) { return RegVersion(a, b, c, d); }

enum class Layout { L13, L16, L18, L110, L20, L21, L21159 };

constexpr std::size_t Size2x = 248;

Layout LayoutOf(std::uint32_t v) {
    if (v < V(1, 3, 0)) throw EMervaneUnsupportedOldVer(v);
    if (v < V(1, 6, 0)) return Layout::L13;
    if (v < V(1, 8, 0)) return Layout::L16;
    if (v < V(1, 9, 0)) return Layout::L18;
    if (v < V(1, 10, 0)) return Layout::L16;
    if (v <= MaxVersion1x) return Layout::L110;
    if (v < V(2, 0, 0)) throw EMervaneUnsupportedNewVer(v, MaxVersion1x);
    if (v < V(2, 1, 0)) return Layout::L20;
    if (v < V(2, 1, 159)) return Layout::L21;
    if (v <= MaxVersion2x) return Layout::L21159;
    if (IsFirmwareLine22(v)) return Layout::L21;
    throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
}

std::size_t SizeOf(Layout l) noexcept {
    switch (l) {
        case Layout::L13: return 187;
        case Layout::L16: return 246;
        case Layout::L18: return 244;
        default: return Size2x;
    }
}

float LoadF(const std::uint8_t* p) noexcept {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
void StoreF(std::uint8_t* p, float f) noexcept { std::memcpy(p, &f, 4); }
std::uint16_t LoadU16(const std::uint8_t* p) noexcept { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void StoreU16(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
std::uint32_t LoadU32(const std::uint8_t* p) noexcept {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
void StoreU32(std::uint8_t* p, std::uint32_t v) noexcept {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

float AsSingle(const fixed::TValBase<std::int32_t>& value) { return static_cast<float>(value.AsDouble()); }

// A value that is no number (an unset slot of the device, FF FF FF in the
// event blocks) keeps the member's reset value instead of aborting the load.
void SetFromSingle(fixed::TValBase<std::int32_t>& value, float f, std::int32_t resetRaw, std::int32_t resetDecimals) {
    if (std::isfinite(f))
        value.SetDouble(f);
    else
        value.SetRaw(resetRaw, resetDecimals);
}

void ReadText(const std::uint8_t* p, int n, std::string& text) { FixedCharsToString(p, n, text); }

// The 8-bit expression: at most n bytes, the rest of the area zero.
void ReadExpression(const std::uint8_t* p, int n, std::string& text) { FixedCharsToAnsi(p, n, text); }
void WriteExpression(const std::string& text, std::uint8_t* p, int n) { AnsiToFixedChars(text, p, n); }

std::uint8_t ListChecked(std::uint8_t value, const rtl::TStringList& list) {
    if (list.Count() == 0) return 0;
    if (list.IndexOfObject(static_cast<std::intptr_t>(value)) >= 0) return value;
    return static_cast<std::uint8_t>(list.Objects(0));
}

std::uint32_t MapCANChannelType(std::uint32_t stored) noexcept {
    if (stored <= 1) return stored;
    return stored == 2 ? 1 : 0;
}

bool WritesEventModes(std::uint32_t v) noexcept { return v >= V(2, 1, 80) && !IsFirmwareLine22(v); }
bool ConvertsJobs(std::uint32_t v) noexcept { return v > V(2, 1, 80) && !IsFirmwareLine22(v); }

// Fitted into the device's descriptor limits, as the device stores it.
void Fit(const fixed::TFloatPrecEx<int>& value, const fixed::TFloatPrecEx<int>& limits, std::int32_t& raw,
         int& decimals) {
    raw = value.Value;
    decimals = value.Prec;
    FixedClamp(raw, decimals, limits.MinPrec, limits.MaxPrec, limits.MinVal, limits.MaxVal);
}

float ScaledSingle(std::int32_t raw, int decimals) {
    return static_cast<float>(static_cast<double>(pdec_scale(raw, decimals)));
}

void TakeLimits(fixed::TFloatPrecEx<int>& value, const fixed::TFloatPrecEx<int>& limits) {
    value.MinPrec = limits.MinPrec;
    value.MaxPrec = limits.MaxPrec;
    value.MinVal = limits.MinVal;
    value.MaxVal = limits.MaxVal;
}

void ResetValue(fixed::TFloatPrecEx<int>& v) {
    v.Value = (v.MinVal < 0 && v.MaxVal >= 0) ? 0 : v.MinVal;
    v.Prec = v.MinPrec;
}

void SetEventSingle(fixed::TFloatPrecEx<int>& value, float f) {
    if (std::isfinite(f))
        value.SetDouble(f);
    else
        ResetValue(value);
}

}  // namespace

// ---- Shared steps ----

std::uint32_t TRegAIConfig::OwnerVersion() const noexcept { return Owner ? Owner->Info.FirmwareVersion : 0; }

std::string TRegAIConfig::InputName() const {
    if (!Owner || Index >= Owner->Info.AIChannels.size()) return std::string();
    return Owner->Info.AIChannels[Index].Name;
}

std::uint8_t TRegAIConfig::RepairSignal(std::uint8_t stored) {
    const TRegInfo& info = Owner->Info;
    std::size_t count = 0;
    if (Index < info.AIChannels.size())
        count = std::min<std::size_t>(info.AIChannels[Index].SignalCount, TRegInfo::TRegAIChannelInfo::MaxSignals);
    if (stored < count) {
        Signal = stored;
    } else {
        const int off = Index < info.AIChannels.size() ? info.IndexOfAIChannelSignalType(Index, 0) : -1;
        Signal = off >= 0 ? static_cast<std::uint8_t>(off) : 0;
    }
    return GetSignalType();
}

std::uint8_t TRegAIConfig::SignalPositionOf(std::uint8_t type, std::uint32_t noDevice, std::uint32_t noInput) const {
    const TRegInfo& info = Owner->Info;
    if (info.IndexOfSignalType(type) < 0) throw EMervaneInvalid(noDevice);
    const int position = Index < info.AIChannels.size() ? info.IndexOfAIChannelSignalType(Index, type) : -1;
    if (position < 0) throw EMervaneInvalid(noInput);
    return static_cast<std::uint8_t>(position);
}

void TRegAIConfig::ResetSources() {
    SerialProtocol = 0;
    SerialInterface = SerialDeviceAddress = 0;
    ModbusRegisterType = ModbusRegisterAddress = 0;
    ModbusValueType = 0;
    RNetParam = RNetRegisterAddress = RNetChannel = RNetDecimals = 0;
    OwenValueType = 0;
    OwenHash = 0;
    ElemerChannel = 0;
    CANDeviceAddress = CANChannel = CANChannelType = 0;
    CANParam = 0;
    EthProtocol = 0;
    EthIPAddress = 0xC0A80101;
    EthRegisterType = 0;
    EthValueType = 0;
    EthRegisterAddress = 0;
}

void TRegAIConfig::ResetPulseFields() {
    MinFrequency.Value = 1;
    FrequencyFilter.Value = 0;
    MinFrequencyIndex = 0;
    PulseSync = 0;
    PulseCountTime = 2;
    PulseFilter.Value = 0;
    PulseWeight = fixed::TFloatPrec<int, 1, 6, 1, 9999999>(10, 1);
    CounterType = 0;
}

std::size_t TRegAIConfig::RecordSize(std::uint32_t version) {
    if (version < V(1, 3, 0)) throw EMervaneUnsupportedOldVer(version);
    if (version >= V(1, 10, 0)) return Size2x;
    if (version < V(1, 6, 0)) return 187;
    if (version < V(1, 8, 0)) return 246;
    if (version < V(1, 9, 0)) return 244;
    return 246;
}

std::size_t TRegAIConfig::WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const {
    const Layout layout = LayoutOf(version);
    std::uint8_t r[Size2x] = {};
    switch (layout) {
        case Layout::L13: Write13(version, r); break;
        case Layout::L16: Write16(version, r); break;
        case Layout::L18: Write18(version, r); break;
        case Layout::L110: Write110(version, r); break;
        case Layout::L20: Write2x(version, r, false); break;
        case Layout::L21: Write2x(version, r, true); break;
        case Layout::L21159: Write21159(version, r); break;
    }
    const std::size_t size = SizeOf(layout);
    AppendBytes(out, r, size);
    return size;
}

void TRegAIConfig::ReadRecord(const std::uint8_t* bytes, std::size_t size) {
    if (!Owner) throw EMervaneUnsupportedOldVer(0u);
    switch (LayoutOf(Owner->Info.FirmwareVersion)) {
        case Layout::L13: Read13(bytes, size); break;
        case Layout::L16: Read16(bytes, size); break;
        case Layout::L18: Read18(bytes, size); break;
        case Layout::L110: Read110(bytes, size); break;
        case Layout::L20: Read20(bytes, size); break;
        case Layout::L21: Read21(bytes, size); break;
        case Layout::L21159: Read21159(bytes, size); break;
    }
}

// ---- Events ----

void TRegAIConfig::WriteEvents14(std::uint32_t version, std::uint8_t* r, bool layout21) const {
    const TRegInfo* info = Owner ? &Owner->Info : nullptr;
    static const TRegInfo noDevice;
    const TRegInfo& device = info ? *info : noDevice;
    for (unsigned k = 0; k < EventCount; ++k) {
        const TRegAIEvent& e = Events[k];
        std::uint8_t* p = r + 192 + 14 * k;
        std::int32_t spRaw, hyRaw;
        int spDec, hyDec;
        Fit(e.Setpoint, device.FilterValueRange, spRaw, spDec);
        Fit(e.Hysteresis, device.FilterWindowRange, hyRaw, hyDec);
        std::uint8_t single[4];
        StoreF(single, ScaledSingle(spRaw, spDec));
        std::memcpy(p, single + 1, 3);
        StoreF(single, ScaledSingle(hyRaw, hyDec));
        std::memcpy(p + 3, single + 1, 3);
        std::uint8_t log = static_cast<std::uint8_t>(e.LogMode);
        std::uint8_t ack = static_cast<std::uint8_t>(e.AckMode);
        TRegJob jobs[2] = {e.Jobs[0], e.Jobs[1]};
        if (layout21 && ConvertsJobs(version))
            for (TRegJob& job : jobs) ConvertSourceForExport(job, log, ack);
        std::uint8_t typeByte = static_cast<std::uint8_t>(e.Type) & 0x0F;
        if (layout21 && WritesEventModes(version)) typeByte |= static_cast<std::uint8_t>((log & 3) << 4 | (ack & 3) << 6);
        p[6] = typeByte;
        p[7] = static_cast<std::uint8_t>((spDec & 0x0F) | (hyDec & 0x0F) << 4);
        p[8] = e.OnDelay;
        p[9] = e.OffDelay;
        StoreU16(p + 10, jobs[0]);
        StoreU16(p + 12, jobs[1]);
    }
}

void TRegAIConfig::ReadEvents14(const std::uint8_t* r, bool modes) {
    const TRegInfo& info = Owner->Info;
    for (unsigned k = 0; k < EventCount; ++k) {
        TRegAIEvent& e = Events[k];
        const std::uint8_t* p = r + 192 + 14 * k;
        TakeLimits(e.Setpoint, info.FilterValueRange);
        TakeLimits(e.Hysteresis, info.FilterWindowRange);
        for (int v = 0; v < 2; ++v) {
            const std::uint8_t* b = p + 3 * v;
            const std::uint8_t low = (b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF) ? 0xFF : 0;
            const std::uint8_t single[4] = {low, b[0], b[1], b[2]};
            SetEventSingle(v == 0 ? e.Setpoint : e.Hysteresis, LoadF(single));
        }
        e.Type = static_cast<std::int8_t>(p[6] & 0x0F);
        e.LogMode = modes ? (p[6] >> 4) & 3 : 0;
        e.AckMode = modes ? (p[6] >> 6) & 3 : 0;
        e.OnDelay = p[8];
        e.OffDelay = p[9];
        e.Jobs[0] = LoadU16(p + 10);
        e.Jobs[1] = LoadU16(p + 12);
    }
}

void TRegAIConfig::WriteEvents16(std::uint32_t version, std::uint8_t* r) const {
    static const TRegInfo noDevice;
    const TRegInfo& device = Owner ? Owner->Info : noDevice;
    for (unsigned k = 0; k < EventCount; ++k) {
        const TRegAIEvent& e = Events[k];
        std::uint8_t* p = r + 184 + 16 * k;
        std::int32_t spRaw, hyRaw;
        int spDec, hyDec;
        Fit(e.Setpoint, device.FilterValueRange, spRaw, spDec);
        Fit(e.Hysteresis, device.FilterWindowRange, hyRaw, hyDec);
        StoreU32(p, (static_cast<std::uint32_t>(spRaw) & 0x1FFFFFFu) | (static_cast<std::uint32_t>(spDec) & 7u) << 25 |
                        (static_cast<std::uint32_t>(hyDec) & 3u) << 28);
        StoreU16(p + 4, static_cast<std::uint32_t>(hyRaw));
        std::uint8_t log = static_cast<std::uint8_t>(e.LogMode);
        std::uint8_t ack = static_cast<std::uint8_t>(e.AckMode);
        TRegJob jobs[2] = {e.Jobs[0], e.Jobs[1]};
        if (ConvertsJobs(version))
            for (TRegJob& job : jobs) ConvertSourceForExport(job, log, ack);
        p[8] = static_cast<std::uint8_t>((static_cast<std::uint8_t>(e.Type) & 0x0F) | (log & 3) << 4 | (ack & 3) << 6);
        p[10] = e.OnDelay;
        p[11] = e.OffDelay;
        StoreU16(p + 12, jobs[0]);
        StoreU16(p + 14, jobs[1]);
    }
}

void TRegAIConfig::ReadEvents16(const std::uint8_t* r) {
    const TRegInfo& info = Owner->Info;
    for (unsigned k = 0; k < EventCount; ++k) {
        TRegAIEvent& e = Events[k];
        const std::uint8_t* p = r + 184 + 16 * k;
        TakeLimits(e.Setpoint, info.FilterValueRange);
        TakeLimits(e.Hysteresis, info.FilterWindowRange);
        const std::uint32_t word = LoadU32(p);
        if (word == 0xFFFFFFFFu) {
            // An all-ones word is the device's unset slot, not a value.
            ResetValue(e.Setpoint);
            ResetValue(e.Hysteresis);
        } else {
            std::uint32_t raw = word & 0x1FFFFFFu;
            if (raw & 0x1000000u) raw |= 0xFE000000u;
            e.Setpoint.SetRaw(static_cast<std::int32_t>(raw), static_cast<std::int32_t>((word >> 25) & 7u));
            e.Hysteresis.SetRaw(LoadU16(p + 4), static_cast<std::int32_t>((word >> 28) & 3u));
        }
        e.Type = static_cast<std::int8_t>(p[8] & 0x0F);
        e.LogMode = (p[8] >> 4) & 3;
        e.AckMode = (p[8] >> 6) & 3;
        e.OnDelay = p[10];
        e.OffDelay = p[11];
        e.Jobs[0] = LoadU16(p + 12);
        e.Jobs[1] = LoadU16(p + 14);
    }
}

void TRegAIConfig::WriteEvents1x(std::uint8_t* r, bool e12) const {
    static const TRegInfo noDevice;
    const TRegInfo& device = Owner ? Owner->Info : noDevice;
    const std::uint32_t jobVersion = OwnerVersion();
    for (unsigned k = 0; k < EventCount; ++k) {
        const TRegAIEvent& e = Events[k];
        std::int32_t spRaw, hyRaw;
        int spDec, hyDec;
        Fit(e.Setpoint, device.FilterValueRange, spRaw, spDec);
        Fit(e.Hysteresis, device.FilterWindowRange, hyRaw, hyDec);
        const std::uint8_t job1 = EncodeEventJob(jobVersion, e.Jobs[0]);
        const std::uint8_t job2 = EncodeEventJob(jobVersion, e.Jobs[1]);
        if (e12) {
            std::uint8_t* p = r + 12 * k;
            StoreF(p, ScaledSingle(spRaw, spDec));
            StoreF(p + 4, ScaledSingle(hyRaw, hyDec));
            p[8] = static_cast<std::uint8_t>(e.Type);
            p[9] = static_cast<std::uint8_t>((spDec & 0x0F) | (hyDec & 0x0F) << 4);
            p[10] = job1;
            p[11] = job2;
        } else {
            std::uint8_t* p = r + 13 * k;
            p[0] = static_cast<std::uint8_t>(e.Type);
            StoreF(p + 1, ScaledSingle(spRaw, spDec));
            p[5] = static_cast<std::uint8_t>(spDec);
            StoreF(p + 6, ScaledSingle(hyRaw, hyDec));
            p[10] = static_cast<std::uint8_t>(hyDec);
            p[11] = job1;
            p[12] = job2;
        }
    }
}

void TRegAIConfig::ReadEvents1x(const std::uint8_t* r, bool e12) {
    const TRegInfo& info = Owner->Info;
    const std::uint32_t v = info.FirmwareVersion;
    for (unsigned k = 0; k < EventCount; ++k) {
        TRegAIEvent& e = Events[k];
        TakeLimits(e.Setpoint, info.FilterValueRange);
        TakeLimits(e.Hysteresis, info.FilterWindowRange);
        const std::uint8_t* p = e12 ? r + 12 * k : r + 13 * k;
        const float sp = LoadF(e12 ? p : p + 1);
        const float hy = LoadF(e12 ? p + 4 : p + 6);
        SetEventSingle(e.Setpoint, sp);
        SetEventSingle(e.Hysteresis, hy);
        e.Type = static_cast<std::int8_t>(e12 ? p[8] : p[0]);
        e.Jobs[0] = DecodeEventJob(v, e12 ? p[10] : p[11]);
        e.Jobs[1] = DecodeEventJob(v, e12 ? p[11] : p[12]);
        e.OnDelay = 0;
        e.OffDelay = 0;
    }
}

// ---- Layout 2.0 and 2.1 ----

void TRegAIConfig::Write2x(std::uint32_t v, std::uint8_t* r, bool layout21) const {
    static const TRegInfo noDevice;
    const TRegInfo& info = Owner ? Owner->Info : noDevice;
    const std::uint32_t deviceVersion = info.FirmwareVersion;
    const std::uint8_t t = GetSignalType();
    std::uint8_t signalByte = Signal;

    StringToFixedChars(Label, r, 23);
    StoreF(r + 24, AsSingle(RangeLow));
    StoreF(r + 28, AsSingle(RangeHigh));
    r[33] = ArchiveSample;
    r[34] = ArchivePeriod;
    r[35] = GetFilterIndex();
    if (layout21) {
        std::uint8_t nibble = 0;
        if (t == 10 && v >= V(2, 1, 30)) nibble = SerialProtocol;
        if (t == 15) nibble = EthProtocol;
        r[46] = static_cast<std::uint8_t>((Function & 0x0F) | (nibble & 0x0F) << 4);
        r[47] = static_cast<std::uint8_t>((Digits & 0x0F) | (TimeUnit & 0x0F) << 4);
        if (info.HasAIRmsFilter()) r[45] = static_cast<std::uint8_t>(RmsPeriod);
    } else {
        r[46] = Function;
        r[47] = static_cast<std::uint8_t>((ScaleLow.Prec & 0x0F) | (ScaleHigh.Prec & 0x0F) << 4);
    }
    StringToFixedChars(Units, r + 56, 7);
    StoreF(r + 184, AsSingle(ScaleLow));
    StoreF(r + 188, AsSingle(ScaleHigh));

    const auto writeModbus = [&] {
        r[53] = static_cast<std::uint8_t>((ModbusRegisterType & 3) | (ModbusValueType & 0x3F) << 2);
        StoreU16(r + 54, ModbusRegisterAddress);
    };
    const auto writeRNet = [&] {
        r[53] = static_cast<std::uint8_t>(RNetParam);
        r[54] = static_cast<std::uint8_t>(RNetRegisterAddress);
        r[55] = static_cast<std::uint8_t>((RNetChannel & 0x0F) | (RNetDecimals & 0x0F) << 4);
    };

    switch (t) {
        case 4: r[36] = Wiring; break;
        case 5: r[37] = PyrometerType; break;
        case 6:
            r[38] = TCType;
            r[39] = CJMode;
            StoreF(r + 40, AsSingle(CJTemperature));
            break;
        case 7:
            r[36] = Wiring;
            r[44] = RTDType;
            if (layout21 && TRegInfo::IsExtendedVersionWord(v)) {
                StoreU16(r + 40, static_cast<std::uint32_t>(WireResistance.Value));
                StoreU16(r + 42, static_cast<std::uint32_t>(Nominal.Value));
            } else {
                r[45] = static_cast<std::uint8_t>(info.IndexOfNominal(Nominal));
            }
            break;
        case 8:
            if (layout21 && info.HasAIFunction()) {
                r[52] = FunctionChannel.Kind;
                r[53] = static_cast<std::uint8_t>(FunctionChannel.Index);
            }
            break;
        case 10:
            StoreU32(r + 48, SerialDeviceAddress);
            r[52] = static_cast<std::uint8_t>(SerialInterface);
            if (!layout21 || v < V(2, 1, 30)) {
                if (SerialProtocol == 1) {
                    writeRNet();
                    signalByte = layout21 ? SignalPositionOf(11, 2940, 2943) : SignalPositionOf(11, 2762, 2765);
                } else {
                    writeModbus();
                }
            } else {
                switch (SerialProtocol) {
                    case 0: writeModbus(); break;
                    case 1:
                        writeRNet();
                        if (deviceVersion < V(2, 1, 30)) signalByte = SignalPositionOf(11, 2940, 2943);
                        break;
                    case 2:
                        r[53] = static_cast<std::uint8_t>(OwenValueType);
                        StoreU16(r + 54, static_cast<std::uint16_t>(OwenHash));
                        break;
                    case 3: r[53] = static_cast<std::uint8_t>(ElemerChannel); break;
                    default: throw EMervaneVersion(deviceVersion);
                }
            }
            break;
        case 11:
            if (layout21) r[52] = ManualControl;
            break;
        case 12:
            if (layout21) {
                r[48] = static_cast<std::uint8_t>(CANDeviceAddress);
                r[52] = static_cast<std::uint8_t>(CANChannel);
                r[53] = static_cast<std::uint8_t>(MapCANChannelType(CANChannelType));
                StoreU16(r + 54, CANParam);
            }
            break;
        case 13:
            if (layout21) {
                StoreU16(r + 52, static_cast<std::uint32_t>(MinFrequency.Value));
                StoreU16(r + 54, static_cast<std::uint32_t>(FrequencyFilter.Value));
            }
            break;
        case 14:
            if (layout21) {
                StoreF(r + 48, AsSingle(PulseWeight));
                r[52] = static_cast<std::uint8_t>((PulseSync & 0x0F) | (PulseCountTime & 0x0F) << 4);
                r[53] = static_cast<std::uint8_t>(PulseWeight.Prec);
                StoreU16(r + 54, static_cast<std::uint32_t>(PulseFilter.Value));
            }
            break;
        case 15:
            if (layout21) {
                StoreU32(r + 48, EthIPAddress);
                r[53] = static_cast<std::uint8_t>((EthRegisterType & 3) | (EthValueType & 0x3F) << 2);
                StoreU16(r + 54, EthRegisterAddress);
            }
            break;
        default: break;
    }

    std::uint8_t* u = r + 64;
    if (t == 9) {
        if (layout21 && v >= V(2, 1, 156) && !IsFirmwareLine22(v))
            FlowParams.WriteRecord(u);
        else
            FlowParams.WriteLegacyRecord(u);
    } else if (!layout21) {
        if (t != 15 && t < 19) WriteExpression(Expression, u, 119);
    } else if (t < 19) {
        if (v < V(2, 1, 65)) {
            WriteExpression(Expression, u, 119);
        } else if (Function == 4) {
            WriteExpression(Expression, u, 119);
        } else if (Function == 5) {
            u[0] = TablePointCount;
            u[1] = TableChannel;
            for (unsigned k = 0; k < TablePointLimit; ++k) {
                StoreF(u + 4 + 8 * k, TablePoints[k].X);
                StoreF(u + 8 + 8 * k, TablePoints[k].Y);
            }
        } else if (Function == 6 && v >= V(2, 1, 131)) {
            StoreU16(u, RatePeriod);
        }
    }

    r[32] = layout21 ? static_cast<std::uint8_t>((signalByte & 0x7F) | (CANTx & 1) << 7) : signalByte;
    WriteEvents14(v, r, layout21);
}

void TRegAIConfig::Read20(const std::uint8_t* r, std::size_t size) {
    if (size < Size2x) throw EMervaneInvalid(1327u);
    const TRegInfo& info = Owner->Info;
    ReadText(r, 23, Label);
    const std::uint8_t t = RepairSignal(r[32]);
    SetFromSingle(RangeLow, LoadF(r + 24), 0, 1);
    SetFromSingle(RangeHigh, LoadF(r + 28), 100, 1);
    ArchiveSample = r[33];
    ArchivePeriod = r[34];
    if (r[46] >= 5) throw EMervaneInvalid(1631, InputName(), unsigned(r[46]));
    Function = r[46];
    ReadText(r + 56, 7, Units);
    SetFromSingle(ScaleLow, LoadF(r + 184), 0, 1);
    SetFromSingle(ScaleHigh, LoadF(r + 188), 1000, 1);
    Digits = std::min(r[47] & 0x0F, r[47] >> 4);
    TimeUnit = 0;
    SetFilter(r[35]);
    ResetSources();
    ManualControl = 0;
    CANTx = 0;
    Expression.clear();
    switch (t) {
        case 4: Wiring = ListChecked(r[36], info.WiringNames); break;
        case 5: PyrometerType = ListChecked(r[37], info.PyrometerNames); break;
        case 6:
            TCType = ListChecked(r[38], info.ThermocoupleNames);
            CJMode = ListChecked(r[39], info.ColdJunctionNames);
            SetFromSingle(CJTemperature, LoadF(r + 40), 0, 2);
            break;
        case 7:
            Wiring = ListChecked(r[36], info.WiringNames);
            RTDType = ListChecked(r[44], info.RTDTypeNames);
            if (info.GetHardwareGeneration() != 0) throw EMervaneInvalid(1480u);
            Nominal.Value = RoundDouble(info.GetNominalAt(r[45]));
            WireResistance.Value = 0;
            break;
        case 10:
            SerialInterface = r[52];
            SerialDeviceAddress = LoadU32(r + 48);
            ModbusRegisterType = r[53] & 3;
            ModbusValueType = r[53] >> 2;
            ModbusRegisterAddress = LoadU16(r + 54);
            break;
        case 11:
            // A manual signal of these records is a value read with RNet.
            Signal = SignalPositionOf(10, 1431, 1434);
            SerialProtocol = 1;
            SerialInterface = r[52];
            SerialDeviceAddress = LoadU32(r + 48);
            RNetParam = r[53];
            RNetRegisterAddress = r[54];
            RNetChannel = r[55] & 0x0F;
            RNetDecimals = r[55] >> 4;
            break;
        default: break;
    }
    if (t == 9)
        FlowParams.ReadLegacyRecord(r + 64, 120);
    else
        ReadExpression(r + 64, 119, Expression);
    ResetPulseFields();
    ReadEvents14(r, false);
}

void TRegAIConfig::Read21(const std::uint8_t* r, std::size_t size) {
    if (size != Size2x) throw EMervaneInvalid(1534u);
    const TRegInfo& info = Owner->Info;
    const std::uint32_t v = info.FirmwareVersion;
    ReadText(r, 23, Label);
    const std::uint8_t t = RepairSignal(r[32] & 0x7F);
    SetFromSingle(RangeLow, LoadF(r + 24), 0, 1);
    SetFromSingle(RangeHigh, LoadF(r + 28), 100, 1);
    ArchiveSample = r[33];
    ArchivePeriod = r[34];
    const std::uint8_t function = r[46] & 0x0F;
    if (function >= 7) throw EMervaneInvalid(1631, InputName(), unsigned(function));
    Function = function;
    ReadText(r + 56, 7, Units);
    SetFromSingle(ScaleLow, LoadF(r + 184), 0, 1);
    SetFromSingle(ScaleHigh, LoadF(r + 188), 1000, 1);
    Digits = r[47] & 0x0F;
    TimeUnit = r[47] >> 4;
    SetFilter(r[35]);
    ResetSources();
    ResetPulseFields();
    ManualControl = 0;
    RmsPeriod = info.HasAIRmsFilter() ? r[45] : 0;
    Expression.clear();
    TablePointCount = 0;
    TableChannel = 0;
    TablePoints = {};

    const auto readRNet = [&] {
        RNetParam = r[53];
        RNetRegisterAddress = r[54];
        RNetChannel = r[55] & 0x0F;
        RNetDecimals = r[55] >> 4;
    };
    const auto readModbus = [&] {
        ModbusRegisterType = r[53] & 3;
        ModbusValueType = r[53] >> 2;
        ModbusRegisterAddress = LoadU16(r + 54);
    };

    switch (t) {
        case 4: Wiring = ListChecked(r[36], info.WiringNames); break;
        case 5: PyrometerType = ListChecked(r[37], info.PyrometerNames); break;
        case 6:
            TCType = ListChecked(r[38], info.ThermocoupleNames);
            CJMode = ListChecked(r[39], info.ColdJunctionNames);
            SetFromSingle(CJTemperature, LoadF(r + 40), 0, 2);
            break;
        case 7:
            Wiring = ListChecked(r[36], info.WiringNames);
            RTDType = ListChecked(r[44], info.RTDTypeNames);
            switch (info.GetHardwareGeneration()) {
                case 0:
                    Nominal.Value = RoundDouble(info.GetNominalAt(r[45]));
                    WireResistance.Value = 0;
                    break;
                case 1:
                    Nominal.Value = LoadU16(r + 42);
                    WireResistance.Value = 0;
                    break;
                case 2:
                    Nominal.Value = LoadU16(r + 42);
                    WireResistance.Value = LoadU16(r + 40);
                    break;
                default: break;
            }
            break;
        case 8:
            if (info.HasAIFunction()) FunctionChannel = {r[52], r[53]};
            break;
        case 10:
            SerialInterface = r[52];
            SerialDeviceAddress = LoadU32(r + 48);
            if (v >= V(2, 1, 30)) {
                SerialProtocol = r[46] >> 4;
                switch (SerialProtocol) {
                    case 0: readModbus(); break;
                    case 1: readRNet(); break;
                    case 2:
                        OwenValueType = r[53];
                        OwenHash = static_cast<std::int16_t>(LoadU16(r + 54));
                        break;
                    case 3: ElemerChannel = r[53]; break;
                    default: throw EMervaneInvalid(1632, InputName(), unsigned(SerialProtocol));
                }
            } else {
                SerialProtocol = 0;
                readModbus();
            }
            break;
        case 11:
            if (v >= V(2, 1, 30)) {
                ManualControl = info.HasChannelStateControl() ? r[52] : 0;
            } else {
                Signal = SignalPositionOf(10, 1683, 1686);
                SerialProtocol = 1;
                SerialInterface = r[52];
                SerialDeviceAddress = LoadU32(r + 48);
                readRNet();
            }
            break;
        case 12:
            CANDeviceAddress = r[48];
            CANChannel = r[52];
            CANChannelType = MapCANChannelType(r[53]);
            CANParam = LoadU16(r + 54);
            break;
        case 13:
            MinFrequency.Value = LoadU16(r + 52);
            FrequencyFilter.Value = LoadU16(r + 54);
            break;
        case 14:
            PulseSync = r[52] & 0x0F;
            PulseCountTime = r[52] >> 4;
            PulseFilter.Value = LoadU16(r + 54);
            SetFromSingle(PulseWeight, LoadF(r + 48), 10, 1);
            break;
        case 15:
            EthProtocol = r[46] >> 4;
            EthIPAddress = LoadU32(r + 48);
            EthRegisterType = r[53] & 3;
            EthValueType = r[53] >> 2;
            EthRegisterAddress = LoadU16(r + 54);
            break;
        default: break;
    }

    const std::uint8_t* u = r + 64;
    if (t == 9) {
        if (v >= V(2, 1, 156) && !IsFirmwareLine22(v))
            FlowParams.ReadRecord(u, 120);
        else
            FlowParams.ReadLegacyRecord(u, 120);
    } else if (v < V(2, 1, 65)) {
        ReadExpression(u, 119, Expression);
    } else if (Function == 4) {
        ReadExpression(u, 119, Expression);
    } else if (Function == 5) {
        TablePointCount = std::min<std::uint8_t>(u[0], TablePointLimit);
        TableChannel = u[1] < info.AIChannels.size() ? u[1] : 0;
        for (unsigned k = 0; k < TablePointLimit; ++k) {
            TablePoints[k].X = LoadF(u + 4 + 8 * k);
            TablePoints[k].Y = LoadF(u + 8 + 8 * k);
        }
    } else if (Function == 6 && v >= V(2, 1, 131)) {
        RatePeriod = LoadU16(u);
    }
    CANTx = r[32] >> 7;
    ReadEvents14(r, true);
}

// ---- Layout 2.1.159 ----

void TRegAIConfig::Write21159(std::uint32_t v, std::uint8_t* r) const {
    static const TRegInfo noDevice;
    const TRegInfo& info = Owner ? Owner->Info : noDevice;
    const std::uint8_t t = GetSignalType();
    std::uint8_t signalByte = Signal;

    StringToFixedChars(Label, r, 23);
    r[25] = ArchivePeriod;
    r[26] = ArchiveSample;
    r[27] = (Function == 5 && t < 19 && t != 9) ? 0 : Function;
    std::uint32_t period = 0;
    if (FilterType != 0) {
        const auto it = info.FilterLimits.find(static_cast<TRegAIFilterType>(FilterType));
        if (it == info.FilterLimits.end()) throw EMervaneInvalid(3200u);
        period = std::min<std::uint32_t>(FilterPeriod == 0 ? 1 : FilterPeriod, it->second);
    }
    StoreU16(r + 28, period);
    r[30] = FilterType;
    r[31] = static_cast<std::uint8_t>((CANTx & 1) | (TimeUnit & 7) << 1 | (Digits & 0x0F) << 4);
    StoreU32(r + 32, fixed::ToPackedDecimal(ScaleLow));
    StoreU32(r + 36, fixed::ToPackedDecimal(ScaleHigh));
    StringToFixedChars(Units, r + 40, 7);

    switch (t) {
        case 4: r[48] = Wiring; break;
        case 5: r[48] = PyrometerType; break;
        case 6:
            r[48] = TCType;
            r[49] = CJMode;
            StoreU16(r + 50, static_cast<std::uint32_t>(CJTemperature.Value));
            break;
        case 7:
            r[48] = Wiring;
            r[49] = RTDType;
            if (TRegInfo::IsExtendedVersionWord(v)) {
                StoreU16(r + 50, static_cast<std::uint32_t>(WireResistance.Value));
                StoreU16(r + 52, static_cast<std::uint32_t>(Nominal.Value));
            }
            break;
        case 8:
            if (info.HasAIFunction()) {
                r[48] = FunctionChannel.Kind;
                r[49] = static_cast<std::uint8_t>(FunctionChannel.Index);
            }
            break;
        case 10:
            r[48] = SerialProtocol;
            r[49] = static_cast<std::uint8_t>(SerialInterface);
            r[50] = static_cast<std::uint8_t>(SerialDeviceAddress);
            switch (SerialProtocol) {
                case 0:
                    r[51] = static_cast<std::uint8_t>((ModbusRegisterType & 3) | (ModbusValueType & 0x3F) << 2);
                    StoreU16(r + 52, ModbusRegisterAddress);
                    break;
                case 1:
                    r[51] = static_cast<std::uint8_t>(RNetRegisterAddress);
                    r[52] = static_cast<std::uint8_t>((RNetChannel & 0x0F) | (RNetDecimals & 0x0F) << 4);
                    if (info.FirmwareVersion < V(2, 1, 30)) signalByte = SignalPositionOf(11, 3247, 3250);
                    break;
                case 2:
                    r[51] = static_cast<std::uint8_t>(OwenValueType);
                    StoreU16(r + 52, static_cast<std::uint16_t>(OwenHash));
                    break;
                case 3: r[51] = static_cast<std::uint8_t>(ElemerChannel); break;
                default: throw EMervaneVersion(info.FirmwareVersion);
            }
            break;
        case 11: r[48] = ManualControl; break;
        case 12:
            r[49] = static_cast<std::uint8_t>(CANDeviceAddress);
            r[50] = static_cast<std::uint8_t>(CANChannel);
            r[51] = static_cast<std::uint8_t>(MapCANChannelType(CANChannelType));
            break;
        case 13:
            StoreU16(r + 48, static_cast<std::uint32_t>(MinFrequency.Value));
            StoreU16(r + 50, static_cast<std::uint32_t>(FrequencyFilter.Value));
            break;
        case 14:
            r[48] = PulseSync;
            r[49] = PulseCountTime;
            StoreU16(r + 50, static_cast<std::uint32_t>(PulseFilter.Value));
            StoreU32(r + 52, fixed::ToPackedDecimal(PulseWeight));
            break;
        case 15:
            r[48] = EthProtocol;
            r[49] = static_cast<std::uint8_t>((EthRegisterType & 3) | (EthValueType & 0x3F) << 2);
            StoreU16(r + 50, EthRegisterAddress);
            StoreU32(r + 52, EthIPAddress);
            break;
        case 16:
            r[48] = MinFrequencyIndex;
            StoreU16(r + 50, static_cast<std::uint32_t>(FrequencyFilter.Value));
            break;
        case 17:
            r[48] = PulseSync;
            StoreU16(r + 50, static_cast<std::uint32_t>(PulseFilter.Value));
            break;
        case 18:
            r[49] = CounterType;
            StoreU16(r + 50, static_cast<std::uint32_t>(PulseFilter.Value));
            break;
        default: break;
    }

    std::uint8_t* u = r + 64;
    if (info.HasAIRmsFilter()) StoreU16(u, RmsPeriod);
    if (t == 9) {
        FlowParams.WriteRecord(u);
    } else if (t < 19) {
        switch (Function) {
            case 1:
            case 2:
            case 3:
                StoreU32(u, fixed::ToPackedDecimal(RangeLow));
                StoreU32(u + 4, fixed::ToPackedDecimal(RangeHigh));
                break;
            case 4: WriteExpression(Expression, u, 119); break;
            case 6: StoreU16(u, RatePeriod); break;
            default: break;
        }
    }
    r[24] = signalByte;
    WriteEvents16(v, r);
}

void TRegAIConfig::Read21159(const std::uint8_t* r, std::size_t size) {
    if (size != Size2x) throw EMervaneInvalid(1882u);
    const TRegInfo& info = Owner->Info;
    ReadText(r, 23, Label);
    const std::uint8_t t = RepairSignal(r[24]);
    ArchivePeriod = r[25];
    ArchiveSample = r[26];
    if (r[27] >= 7) throw EMervaneInvalid(1631, InputName(), unsigned(r[27]));
    Function = r[27];
    ReadText(r + 40, 7, Units);
    fixed::FromPackedDecimal(ScaleLow, LoadU32(r + 32));
    fixed::FromPackedDecimal(ScaleHigh, LoadU32(r + 36));
    Digits = r[31] >> 4;
    TimeUnit = (r[31] >> 1) & 7;
    CANTx = r[31] & 1;
    FilterType = r[30];
    FilterPeriod = LoadU16(r + 28);
    RangeLow = TRegValue7(0, 1);
    RangeHigh = TRegValue7(0, 1);
    ResetSources();
    ResetPulseFields();
    ManualControl = 0;
    RmsPeriod = 0;
    Expression.clear();
    TablePointCount = 0;
    TableChannel = 0;
    TablePoints = {};

    switch (t) {
        case 4: Wiring = ListChecked(r[48], info.WiringNames); break;
        case 5: PyrometerType = ListChecked(r[48], info.PyrometerNames); break;
        case 6:
            TCType = ListChecked(r[48], info.ThermocoupleNames);
            CJMode = ListChecked(r[49], info.ColdJunctionNames);
            CJTemperature.SetRaw(static_cast<std::int16_t>(LoadU16(r + 50)), 2);
            break;
        case 7:
            Wiring = ListChecked(r[48], info.WiringNames);
            RTDType = ListChecked(r[49], info.RTDTypeNames);
            switch (info.GetHardwareGeneration()) {
                case 0: throw EMervaneInvalid(2103u);
                case 1:
                    Nominal.Value = LoadU16(r + 52);
                    WireResistance.Value = 0;
                    break;
                case 2:
                    Nominal.Value = LoadU16(r + 52);
                    WireResistance.Value = LoadU16(r + 50);
                    break;
                default: break;
            }
            break;
        case 8:
            if (info.HasAIFunction()) FunctionChannel = {r[48], r[49]};
            break;
        case 10:
            SerialInterface = r[49];
            SerialProtocol = r[48];
            SerialDeviceAddress = r[50];
            switch (SerialProtocol) {
                case 0:
                    ModbusRegisterType = r[51] & 3;
                    ModbusValueType = r[51] >> 2;
                    ModbusRegisterAddress = LoadU16(r + 52);
                    break;
                case 1:
                    RNetRegisterAddress = r[51];
                    RNetChannel = r[52] & 0x0F;
                    RNetDecimals = r[52] >> 4;
                    break;
                case 2:
                    OwenValueType = r[51];
                    OwenHash = static_cast<std::int16_t>(LoadU16(r + 52));
                    break;
                case 3: ElemerChannel = r[51]; break;
                default: throw EMervaneInvalid(1632, InputName(), unsigned(SerialProtocol));
            }
            break;
        case 11: ManualControl = r[48]; break;
        case 12:
            CANDeviceAddress = r[49];
            CANChannel = r[50];
            CANChannelType = MapCANChannelType(r[51]);
            break;
        case 13:
            MinFrequency.Value = LoadU16(r + 48);
            FrequencyFilter.Value = LoadU16(r + 50);
            break;
        case 14:
            PulseSync = r[48];
            PulseCountTime = r[49];
            PulseFilter.Value = LoadU16(r + 50);
            fixed::FromPackedDecimal(PulseWeight, LoadU32(r + 52));
            break;
        case 15:
            EthProtocol = r[48];
            EthRegisterType = r[49] & 3;
            EthValueType = r[49] >> 2;
            EthRegisterAddress = LoadU16(r + 50);
            EthIPAddress = LoadU32(r + 52);
            break;
        case 16:
            MinFrequencyIndex = r[48];
            FrequencyFilter.Value = LoadU16(r + 50);
            break;
        case 17:
            PulseSync = r[48];
            PulseFilter.Value = LoadU16(r + 50);
            break;
        case 18:
            CounterType = r[49];
            PulseFilter.Value = LoadU16(r + 50);
            break;
        default: break;
    }

    const std::uint8_t* u = r + 64;
    if (t == 9) {
        FlowParams.ReadRecord(u, 120);
    } else {
        switch (Function) {
            case 1:
            case 2:
            case 3:
                fixed::FromPackedDecimal(RangeLow, LoadU32(u));
                fixed::FromPackedDecimal(RangeHigh, LoadU32(u + 4));
                break;
            case 4: ReadExpression(u, 119, Expression); break;
            case 5: Function = 0; break;
            case 6: RatePeriod = LoadU16(u); break;
            default: break;
        }
    }
    ReadEvents16(r);
}

// ---- Layouts of the 1.x line ----

void TRegAIConfig::Write13(std::uint32_t, std::uint8_t* r) const {
    static const TRegInfo noDevice;
    const TRegInfo& info = Owner ? Owner->Info : noDevice;
    StringToFixedChars(Label, r, 31);
    r[32] = Signal;
    StoreF(r + 33, AsSingle(RangeLow));
    StoreF(r + 37, AsSingle(RangeHigh));
    r[41] = ArchiveSample;
    r[42] = ArchivePeriod;
    r[43] = Wiring;
    r[44] = TCType;
    r[45] = CJMode;
    StoreF(r + 46, AsSingle(CJTemperature));
    r[50] = RTDType;
    r[51] = static_cast<std::uint8_t>(info.IndexOfNominal(Nominal));
    WriteExpression(Expression, r + 52, 63);
    r[116] = Function;
    StringToFixedChars(Units, r + 117, 7);
    StoreF(r + 125, AsSingle(ScaleLow));
    r[129] = static_cast<std::uint8_t>(ScaleLow.Prec);
    StoreF(r + 130, AsSingle(ScaleHigh));
    r[134] = static_cast<std::uint8_t>(ScaleHigh.Prec);
    WriteEvents1x(r + 135, false);
}

void TRegAIConfig::Read13(const std::uint8_t* r, std::size_t size) {
    if (size < 187) throw EMervaneInvalid(720u);
    const TRegInfo& info = Owner->Info;
    RepairSignal(r[32]);
    ReadText(r, 31, Label);
    SetFromSingle(RangeLow, LoadF(r + 33), 0, 1);
    SetFromSingle(RangeHigh, LoadF(r + 37), 100, 1);
    ArchiveSample = r[41];
    ArchivePeriod = r[42];
    Wiring = ListChecked(r[43], info.WiringNames);
    TCType = r[44];
    CJMode = r[45];
    SetFromSingle(CJTemperature, LoadF(r + 46), 0, 2);
    RTDType = ListChecked(r[50], info.RTDTypeNames);
    Nominal.Value = RoundDouble(info.GetNominalAt(r[51]));
    WireResistance.Value = 0;
    ReadExpression(r + 52, 63, Expression);
    if (r[116] >= 4) throw EMervaneInvalid(1631, InputName(), unsigned(r[116]));
    Function = r[116];
    TablePointCount = 0;
    TableChannel = 0;
    TablePoints = {};
    ReadText(r + 117, 7, Units);
    SetFromSingle(ScaleLow, LoadF(r + 125), 0, 1);
    SetFromSingle(ScaleHigh, LoadF(r + 130), 1000, 1);
    Digits = std::min(r[129], r[134]);
    TimeUnit = 0;
    FilterType = 0;
    FilterPeriod = 0;
    ResetSources();
    ManualControl = 0;
    CANTx = 0;
    ReadEvents1x(r + 135, false);
}

void TRegAIConfig::Write16(std::uint32_t v, std::uint8_t* r) const {
    static const TRegInfo noDevice;
    const TRegInfo& info = Owner ? Owner->Info : noDevice;
    const std::uint8_t t = GetSignalType();
    StringToFixedChars(Label, r, 31);
    r[32] = Signal;
    StoreF(r + 33, AsSingle(RangeLow));
    StoreF(r + 37, AsSingle(RangeHigh));
    r[41] = ArchiveSample;
    r[42] = ArchivePeriod;
    r[43] = Wiring;
    r[44] = TCType;
    r[45] = CJMode;
    const bool rawNominal = TRegInfo::IsExtendedVersionWord(v);
    if (t == 6) {
        StoreF(r + 46, AsSingle(CJTemperature));
    } else if (t == 7) {
        if (rawNominal) {
            StoreU16(r + 46, static_cast<std::uint32_t>(WireResistance.Value));
            StoreU16(r + 48, static_cast<std::uint32_t>(Nominal.Value));
        } else {
            r[51] = static_cast<std::uint8_t>(info.IndexOfNominal(Nominal));
        }
    }
    r[50] = RTDType;
    r[52] = PyrometerType;
    if (t == 9)
        FlowParams.WriteLegacyRecord(r + 53);
    else if (t != 12 && t != 15 && t < 19)
        WriteExpression(Expression, r + 53, 120);
    r[174] = Function;
    StringToFixedChars(Units, r + 175, 7);
    StoreF(r + 183, AsSingle(ScaleLow));
    r[187] = static_cast<std::uint8_t>(ScaleLow.Prec);
    StoreF(r + 188, AsSingle(ScaleHigh));
    r[192] = static_cast<std::uint8_t>(ScaleHigh.Prec);
    r[193] = GetFilterIndex();
    WriteEvents1x(r + 194, false);
}

void TRegAIConfig::Read16(const std::uint8_t* r, std::size_t size) {
    if (size < 246) throw EMervaneInvalid(840u);
    const TRegInfo& info = Owner->Info;
    const std::uint8_t t = RepairSignal(r[32]);
    ReadText(r, 31, Label);
    SetFromSingle(RangeLow, LoadF(r + 33), 0, 1);
    SetFromSingle(RangeHigh, LoadF(r + 37), 100, 1);
    ArchiveSample = r[41];
    ArchivePeriod = r[42];
    Wiring = ListChecked(r[43], info.WiringNames);
    TCType = ListChecked(r[44], info.ThermocoupleNames);
    CJMode = ListChecked(r[45], info.ColdJunctionNames);
    if (t == 6)
        SetFromSingle(CJTemperature, LoadF(r + 46), 0, 2);
    else
        CJTemperature.Value = 0;
    RTDType = ListChecked(r[50], info.RTDTypeNames);
    if (t != 7) {
        Nominal.Value = 10000;
        WireResistance.Value = 0;
    } else {
        switch (info.GetHardwareGeneration()) {
            case 0:
                Nominal.Value = RoundDouble(info.GetNominalAt(r[51]));
                WireResistance.Value = 0;
                break;
            case 1: {
                fixed::TFixedPrec<int, 2, 100, 22000> stored(LoadU16(r + 48));
                if (!info.IsNominalSupported(stored)) throw EMervaneInvalid(899u);
                Nominal.Value = stored.Value;
                WireResistance.Value = 0;
                break;
            }
            case 2:
                Nominal.Value = LoadU16(r + 48);
                WireResistance.Value = LoadU16(r + 46);
                break;
            default: break;
        }
    }
    PyrometerType = ListChecked(r[52], info.PyrometerNames);
    if (r[174] >= 5) throw EMervaneInvalid(1631, InputName(), unsigned(r[174]));
    Function = r[174];
    TablePointCount = 0;
    TableChannel = 0;
    TablePoints = {};
    ReadText(r + 175, 7, Units);
    SetFromSingle(ScaleLow, LoadF(r + 183), 0, 1);
    SetFromSingle(ScaleHigh, LoadF(r + 188), 1000, 1);
    Digits = std::min(r[187], r[192]);
    TimeUnit = 0;
    SetFilter(r[193]);
    ResetSources();
    ManualControl = 0;
    CANTx = 0;
    ResetPulseFields();
    Expression.clear();
    if (t == 9)
        FlowParams.ReadLegacyRecord(r + 53, 120);
    else
        ReadExpression(r + 53, 120, Expression);
    ReadEvents1x(r + 194, false);
}

void TRegAIConfig::Write18(std::uint32_t, std::uint8_t* r) const {
    static const TRegInfo noDevice;
    const TRegInfo& info = Owner ? Owner->Info : noDevice;
    const std::uint8_t t = GetSignalType();
    StringToFixedChars(Label, r, 31);
    StoreF(r + 32, AsSingle(RangeLow));
    StoreF(r + 36, AsSingle(RangeHigh));
    r[40] = Signal;
    r[41] = ArchiveSample;
    r[42] = ArchivePeriod;
    r[43] = GetFilterIndex();
    r[44] = Wiring;
    r[45] = PyrometerType;
    r[46] = TCType;
    r[47] = CJMode;
    if (t == 6) StoreF(r + 48, AsSingle(CJTemperature));
    r[52] = RTDType;
    if (t == 7) r[53] = static_cast<std::uint8_t>(info.IndexOfNominal(Nominal));
    r[54] = Function;
    r[55] = static_cast<std::uint8_t>(ScaleLow.Prec);
    r[56] = static_cast<std::uint8_t>(ScaleHigh.Prec);
    r[57] = static_cast<std::uint8_t>((SerialInterface & 1) | (SerialDeviceAddress & 0x7F) << 1);
    StoreU16(r + 58, (ModbusRegisterType & 3) | (ModbusRegisterAddress & 0x3FF) << 2 |
                         static_cast<std::uint32_t>(ModbusValueType & 0x0F) << 12);
    StringToFixedChars(Units, r + 60, 7);
    if (t == 9)
        FlowParams.WriteLegacyRecord(r + 68);
    else if (t != 12 && t != 15 && t < 19)
        WriteExpression(Expression, r + 68, 119);
    StoreF(r + 188, AsSingle(ScaleLow));
    StoreF(r + 192, AsSingle(ScaleHigh));
    WriteEvents1x(r + 196, true);
}

void TRegAIConfig::Read18(const std::uint8_t* r, std::size_t size) {
    if (size < 244) throw EMervaneInvalid(1008u);
    const TRegInfo& info = Owner->Info;
    const std::uint8_t t = RepairSignal(r[40]);
    ReadText(r, 31, Label);
    SetFromSingle(RangeLow, LoadF(r + 32), 0, 1);
    SetFromSingle(RangeHigh, LoadF(r + 36), 100, 1);
    ArchiveSample = r[41];
    ArchivePeriod = r[42];
    Wiring = ListChecked(r[44], info.WiringNames);
    TCType = ListChecked(r[46], info.ThermocoupleNames);
    CJMode = ListChecked(r[47], info.ColdJunctionNames);
    if (t == 6)
        SetFromSingle(CJTemperature, LoadF(r + 48), 0, 2);
    else
        CJTemperature.Value = 0;
    RTDType = ListChecked(r[52], info.RTDTypeNames);
    Nominal.Value = RoundDouble(info.GetNominalAt(r[53]));
    WireResistance.Value = 0;
    PyrometerType = ListChecked(r[45], info.PyrometerNames);
    if (r[54] >= 5) throw EMervaneInvalid(1631, InputName(), unsigned(r[54]));
    Function = r[54];
    TablePointCount = 0;
    TableChannel = 0;
    TablePoints = {};
    ReadText(r + 60, 7, Units);
    SetFromSingle(ScaleLow, LoadF(r + 188), 0, 1);
    SetFromSingle(ScaleHigh, LoadF(r + 192), 1000, 1);
    Digits = std::min(r[55], r[56]);
    TimeUnit = 0;
    SetFilter(r[43]);
    ResetSources();
    const std::uint16_t modbus = LoadU16(r + 58);
    SerialInterface = r[57] & 1;
    SerialDeviceAddress = r[57] >> 1;
    ModbusRegisterType = modbus & 3;
    ModbusRegisterAddress = (modbus >> 2) & 0x3FF;
    ModbusValueType = static_cast<std::uint8_t>(r[59] >> 4);
    ManualControl = 0;
    CANTx = 0;
    ResetPulseFields();
    Expression.clear();
    if (t == 9)
        FlowParams.ReadLegacyRecord(r + 68, 120);
    else
        ReadExpression(r + 68, 120, Expression);
    ReadEvents1x(r + 196, true);
}

void TRegAIConfig::Write110(std::uint32_t, std::uint8_t* r) const {
    const std::uint8_t t = GetSignalType();
    StringToFixedChars(Label, r, 31);
    StoreF(r + 32, AsSingle(RangeLow));
    StoreF(r + 36, AsSingle(RangeHigh));
    r[40] = Signal;
    r[41] = GetFilterIndex();
    r[42] = ArchiveSample;
    r[43] = ArchivePeriod;
    r[44] = static_cast<std::uint8_t>(SerialDeviceAddress);
    r[45] = static_cast<std::uint8_t>((SerialInterface & 1) | (ModbusRegisterType & 3) << 1 | (ModbusValueType & 0x1F) << 3);
    StoreU16(r + 46, ModbusRegisterAddress);
    r[48] = Wiring;
    r[49] = PyrometerType;
    r[50] = TCType;
    r[51] = CJMode;
    if (t == 6) {
        StoreF(r + 52, AsSingle(CJTemperature));
    } else if (t == 7) {
        StoreU16(r + 52, static_cast<std::uint32_t>(WireResistance.Value));
        StoreU16(r + 54, static_cast<std::uint32_t>(Nominal.Value));
    }
    r[56] = RTDType;
    r[58] = Function;
    r[59] = static_cast<std::uint8_t>((ScaleLow.Prec & 0x0F) | (ScaleHigh.Prec & 0x0F) << 4);
    if (t == 9)
        FlowParams.WriteLegacyRecord(r + 60);
    else if (t != 12 && t != 15 && t < 19)
        WriteExpression(Expression, r + 60, 119);
    StringToFixedChars(Units, r + 180, 7);
    StoreF(r + 188, AsSingle(ScaleLow));
    StoreF(r + 192, AsSingle(ScaleHigh));
    WriteEvents1x(r + 196, false);
}

void TRegAIConfig::Read110(const std::uint8_t* r, std::size_t size) {
    if (size < 248) throw EMervaneInvalid(1157u);
    const TRegInfo& info = Owner->Info;
    const std::uint8_t t = RepairSignal(r[40]);
    ReadText(r, 31, Label);
    SetFromSingle(RangeLow, LoadF(r + 32), 0, 1);
    SetFromSingle(RangeHigh, LoadF(r + 36), 100, 1);
    ArchiveSample = r[42];
    ArchivePeriod = r[43];
    Wiring = ListChecked(r[48], info.WiringNames);
    TCType = ListChecked(r[50], info.ThermocoupleNames);
    CJMode = ListChecked(r[51], info.ColdJunctionNames);
    if (t == 6)
        SetFromSingle(CJTemperature, LoadF(r + 52), 0, 2);
    else
        CJTemperature.Value = 0;
    RTDType = ListChecked(r[56], info.RTDTypeNames);
    if (t != 7) {
        Nominal.Value = 10000;
        WireResistance.Value = 0;
    } else {
        switch (info.GetHardwareGeneration()) {
            case 1: {
                fixed::TFixedPrec<int, 2, 100, 22000> stored(LoadU16(r + 54));
                if (!info.IsNominalSupported(stored)) throw EMervaneInvalid(1212u);
                Nominal.Value = stored.Value;
                WireResistance.Value = 0;
                break;
            }
            case 2:
                Nominal.Value = LoadU16(r + 54);
                WireResistance.Value = LoadU16(r + 52);
                break;
            default: throw EMervaneInvalid(1221u);
        }
    }
    PyrometerType = ListChecked(r[49], info.PyrometerNames);
    if (r[58] >= 5) throw EMervaneInvalid(1631, InputName(), unsigned(r[58]));
    Function = r[58];
    TablePointCount = 0;
    TableChannel = 0;
    TablePoints = {};
    ReadText(r + 180, 7, Units);
    SetFromSingle(ScaleLow, LoadF(r + 188), 0, 1);
    SetFromSingle(ScaleHigh, LoadF(r + 192), 1000, 1);
    Digits = std::min(r[59] & 0x0F, r[59] >> 4);
    TimeUnit = 0;
    SetFilter(r[41]);
    ResetSources();
    SerialDeviceAddress = r[44];
    SerialInterface = r[45] & 1;
    ModbusRegisterType = (r[45] >> 1) & 3;
    ModbusValueType = static_cast<std::uint8_t>(r[45] >> 3);
    ModbusRegisterAddress = LoadU16(r + 46);
    ManualControl = 0;
    CANTx = 0;
    ResetPulseFields();
    Expression.clear();
    if (t == 9)
        FlowParams.ReadLegacyRecord(r + 60, 120);
    else
        ReadExpression(r + 60, 119, Expression);
    ReadEvents1x(r + 196, false);
}
