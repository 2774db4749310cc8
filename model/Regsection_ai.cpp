#include <cstring>

#include "model/Regconfig.h"

bool operator==(const TRegTablePoint32& a, const TRegTablePoint32& b) noexcept {
    return std::memcmp(&a.X, &b.X, sizeof a.X) == 0 && std::memcmp(&a.Y, &b.Y, sizeof a.Y) == 0;
}

// ---- Events ----

namespace {
void ResetKeepingLimits(fixed::TFloatPrecEx<int>& v) {
    v.Value = (v.MinVal < 0 && v.MaxVal >= 0) ? 0 : v.MinVal;
    v.Prec = v.MinPrec;
}

bool SameNumber(const fixed::TValBase<std::int32_t>& a, const fixed::TValBase<std::int32_t>& b) {
    return fixed::Compare(a, b) == 0;
}
}  // namespace

void TRegAIEvent::SetDefaults() {
    ResetKeepingLimits(Setpoint);
    ResetKeepingLimits(Hysteresis);
    Type = 0;
    LogMode = 0;
    AckMode = 0;
    OnDelay = 0;
    OffDelay = 0;
    Jobs = {};
}

bool TRegAIEvent::operator==(const TRegAIEvent& o) const {
    return SameNumber(Setpoint, o.Setpoint) && SameNumber(Hysteresis, o.Hysteresis) && Type == o.Type &&
           LogMode == o.LogMode && AckMode == o.AckMode && OnDelay == o.OnDelay &&
           OffDelay == o.OffDelay && Jobs == o.Jobs;
}

// ---- Flow computer ----

bool TRegAIFlowParams::operator==(const TRegAIFlowParams& o) const {
    if (TempChannel != o.TempChannel || PressureChannel != o.PressureChannel ||
        DPChannel != o.DPChannel || DensityMeterChannel != o.DensityMeterChannel ||
        PressureUnits != o.PressureUnits || DPUnits != o.DPUnits || FlowUnits != o.FlowUnits ||
        DPCutoff != o.DPCutoff || FlowCutoff != o.FlowCutoff || DeviceType != o.DeviceType ||
        Medium != o.Medium || FlowKind != o.FlowKind || OrificeDiameter != o.OrificeDiameter ||
        PipeDiameter != o.PipeDiameter || PipeRoughness != o.PipeRoughness ||
        EdgeRadius != o.EdgeRadius || EdgeCheckInterval != o.EdgeCheckInterval ||
        DeviceExpansion != o.DeviceExpansion || PipeExpansion != o.PipeExpansion)
        return false;
    switch (Medium) {
        case 0:
            return N2Fraction == o.N2Fraction && CO2Fraction == o.CO2Fraction &&
                   StdDensity == o.StdDensity && CompressibilityMethod == o.CompressibilityMethod &&
                   N2Channel == o.N2Channel && CO2Channel == o.CO2Channel &&
                   StdDensityChannel == o.StdDensityChannel;
        case 3: return Dryness == o.Dryness && DrynessChannel == o.DrynessChannel;
        case 5: return Fractions == o.Fractions;
        default: return true;
    }
}

// ---- Channel ----

void TRegAIConfig::SetDefaults() {
    TRegConfig* const owner = Owner;
    const std::uint32_t index = Index;
    // The events keep the set-point limits the device gave them.
    const std::array<TRegAIEvent, EventCount> events = Events;
    *this = TRegAIConfig(NoDefaults{});
    Owner = owner;
    Index = index;
    Events = events;
    ApplyDefaults();
}

void TRegAIConfig::ApplyDefaults() {
    Nominal.Value = DefaultNominal(Owner ? &Owner->Info : nullptr);
    static constexpr std::int8_t eventTypes[EventCount] = {aietAboveWarn, aietAbove, aietBelow,
                                                           aietBelowWarn};
    for (unsigned e = 0; e < EventCount; ++e) {
        Events[e].SetDefaults();
        Events[e].Type = eventTypes[e];
    }
}

int TRegAIConfig::DefaultNominal(const TRegInfo* info) {
    if (!info) return 10000;
    const decltype(Nominal) limits;
    for (std::size_t i = 0; i < info->Nominals.size(); ++i) {
        const double hundredths = info->GetNominalAt(i);
        if (hundredths >= limits.Min() && hundredths <= limits.Max()) return static_cast<int>(hundredths);
    }
    return 10000;
}

void TRegAIConfig::Assign(const TRegAIConfig& other) {
    if (this == &other) return;
    TRegConfig* const owner = Owner;
    const std::uint32_t index = Index;
    *this = other;
    Owner = owner;
    Index = index;
}

bool TRegAIConfig::operator==(const TRegAIConfig& o) const {
    if (Label != o.Label || Signal != o.Signal || !SameNumber(RangeLow, o.RangeLow) ||
        !SameNumber(RangeHigh, o.RangeHigh) || ArchiveSample != o.ArchiveSample ||
        ArchivePeriod != o.ArchivePeriod || Wiring != o.Wiring || TCType != o.TCType ||
        CJMode != o.CJMode || CJTemperature.Value != o.CJTemperature.Value || RTDType != o.RTDType ||
        Nominal.Value != o.Nominal.Value || WireResistance.Value != o.WireResistance.Value ||
        PyrometerType != o.PyrometerType || Function != o.Function || Units != o.Units ||
        !SameNumber(ScaleLow, o.ScaleLow) || !SameNumber(ScaleHigh, o.ScaleHigh) ||
        Digits != o.Digits || TimeUnit != o.TimeUnit || FilterType != o.FilterType ||
        FilterPeriod != o.FilterPeriod || Expression != o.Expression ||
        FunctionChannel != o.FunctionChannel || !(FlowParams == o.FlowParams) ||
        RatePeriod != o.RatePeriod)
        return false;
    if (SerialProtocol != o.SerialProtocol || SerialInterface != o.SerialInterface ||
        SerialDeviceAddress != o.SerialDeviceAddress || ModbusRegisterType != o.ModbusRegisterType ||
        ModbusRegisterAddress != o.ModbusRegisterAddress || ModbusValueType != o.ModbusValueType ||
        RNetParam != o.RNetParam || RNetRegisterAddress != o.RNetRegisterAddress ||
        RNetChannel != o.RNetChannel || RNetDecimals != o.RNetDecimals ||
        OwenValueType != o.OwenValueType || OwenHash != o.OwenHash || ElemerChannel != o.ElemerChannel ||
        CANDeviceAddress != o.CANDeviceAddress || CANChannel != o.CANChannel ||
        CANChannelType != o.CANChannelType || CANParam != o.CANParam || EthProtocol != o.EthProtocol ||
        EthIPAddress != o.EthIPAddress || EthRegisterType != o.EthRegisterType ||
        EthValueType != o.EthValueType || EthRegisterAddress != o.EthRegisterAddress ||
        ManualControl != o.ManualControl || CANTx != o.CANTx)
        return false;
    if (MinFrequency.Value != o.MinFrequency.Value || FrequencyFilter.Value != o.FrequencyFilter.Value ||
        MinFrequencyIndex != o.MinFrequencyIndex || PulseSync != o.PulseSync ||
        PulseCountTime != o.PulseCountTime || PulseFilter.Value != o.PulseFilter.Value ||
        !SameNumber(PulseWeight, o.PulseWeight) || CounterType != o.CounterType ||
        RmsPeriod != o.RmsPeriod || TablePointCount != o.TablePointCount ||
        TableChannel != o.TableChannel)
        return false;
    // A count beyond the table compares the whole table.
    const unsigned points = TablePointCount < TablePointLimit ? TablePointCount : TablePointLimit;
    for (unsigned i = 0; i < points; ++i)
        if (!(TablePoints[i] == o.TablePoints[i])) return false;
    return Events == o.Events;
}

std::uint8_t TRegAIConfig::GetSignalType() const {
    if (!Owner) return 0;
    const TRegInfo& info = Owner->Info;
    if (Index >= info.AIChannels.size()) return 0;
    const auto& channel = info.AIChannels[Index];
    if (Signal >= channel.SignalCount || Signal >= TRegInfo::TRegAIChannelInfo::MaxSignals) return 0;
    const std::size_t descriptor = channel.SignalList[Signal];
    if (descriptor >= info.Signals.size()) return 0;
    return info.Signals[descriptor].Type;
}
