#pragma once
// The sections of a recorder configuration: one class per kind of channel
// or function, each a plain value with its defaults, copy and comparison.
// TRegConfig holds them by value and also names them as its nested types.
// Records that need the device reach it through their owning configuration;
// whoever copies, resizes or swaps records binds them again.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/Regjobs.h"
#include "model/Registratorinfo.h"
#include "model/Regvalues.h"

class TRegConfig;
class TRegInfo;
namespace rtl {
class TStringList;
}

// Decimal value with 1 to 6 decimals and seven significant digits, the
// common shape of ranges, scales and set-points.
using TRegValue7 = fixed::TFloatPrec<int, 1, 6, -9999999, 9999999>;

// ---- Analog inputs ----

struct TRegTablePoint32 {
    float X = 0.0f;
    float Y = 0.0f;
};
// Bytewise, so that a copy of a point always equals it.
bool operator==(const TRegTablePoint32& a, const TRegTablePoint32& b) noexcept;

enum TRegAIEventType : std::int8_t {
    aietAbove = 0,
    aietBelow = 1,
    aietAboveWarn = 2,
    aietBelowWarn = 3,
    aietRateUp = 4,
    aietRateDown = 5,
    aietBreak = 6,
    aietInRange = 7,
    aietOutOfRange = 8,
    aietRms = 9,
};

class TRegAIEvent {
public:
    // Limits come from the device when a record is read; a new event has
    // all of them 0.
    fixed::TFloatPrecEx<int> Setpoint;
    fixed::TFloatPrecEx<int> Hysteresis;
    std::int8_t Type = 0;
    std::int32_t LogMode = 0;
    std::int32_t AckMode = 0;
    std::uint8_t OnDelay = 0;
    std::uint8_t OffDelay = 0;
    std::array<TRegJob, 2> Jobs{};

    TRegAIEvent() { SetDefaults(); }
    void SetDefaults();
    void Assign(const TRegAIEvent& other) { *this = other; }
    // Values compare by number (1.5 equals 1.50); limits take no part.
    bool operator==(const TRegAIEvent& other) const;
};

class TRegAIFlowParams {
public:
    std::uint8_t TempChannel = 0;
    std::uint8_t PressureChannel = 0;
    std::uint8_t DPChannel = 0;
    std::uint8_t DensityMeterChannel = 0;  // AI number + 1, 0 none
    std::uint8_t PressureUnits = 0;
    std::uint8_t DPUnits = 0;
    std::uint8_t FlowUnits = 0;
    float DPCutoff = 0.0f;
    float FlowCutoff = 0.0f;
    std::int8_t DeviceType = 0;
    std::int8_t Medium = 0;
    std::uint8_t FlowKind = 0;
    float OrificeDiameter = 0.1f;
    float PipeDiameter = 0.2f;
    float PipeRoughness = 0.00015f;
    std::array<float, 3> DeviceExpansion{15.6f, 8.3f, -6.5f};
    std::array<float, 3> PipeExpansion{11.1f, 7.7f, -3.4f};
    float EdgeRadius = 0.00004f;
    float EdgeCheckInterval = 3.0f;
    float N2Fraction = 0.05f;
    float CO2Fraction = 0.01f;
    float StdDensity = 0.694f;
    std::int8_t CompressibilityMethod = 0;
    std::uint8_t N2Channel = 0;
    std::uint8_t CO2Channel = 0;
    std::uint8_t StdDensityChannel = 0;
    float Dryness = 1.0f;
    std::uint8_t DrynessChannel = 0;
    std::array<std::uint16_t, 18> Fractions{};

    void SetDefaults() { *this = TRegAIFlowParams(); }
    // Fields of another medium take no part.
    bool operator==(const TRegAIFlowParams& other) const;
};

class TRegAIConfig {
public:
    static constexpr unsigned TablePointLimit = 14;
    static constexpr unsigned EventCount = 4;

    TRegConfig* Owner = nullptr;
    std::uint32_t Index = 0;
    std::string Label;
    std::uint8_t Signal = 0;
    TRegValue7 RangeLow{0, 1};
    TRegValue7 RangeHigh{100, 1};
    std::uint8_t ArchiveSample = 2;
    std::uint8_t ArchivePeriod = 2;
    std::uint8_t Wiring = 0;
    std::uint8_t TCType = 0;
    std::uint8_t CJMode = 0;
    fixed::TFixedPrec<int, 2, -9999, 9999> CJTemperature;
    std::uint8_t RTDType = 0;
    fixed::TFixedPrec<int, 2, 100, 22000> Nominal{10000};
    fixed::TFixedPrec<int, 2, 0, 9900> WireResistance;
    std::uint8_t PyrometerType = 0;
    std::uint8_t Function = 0;
    std::string Units;
    TRegValue7 ScaleLow{0, 1};
    TRegValue7 ScaleHigh{1000, 1};
    std::int32_t Digits = 1;
    std::uint8_t TimeUnit = 0;
    std::uint8_t FilterType = 0;
    std::uint16_t FilterPeriod = 0;
    std::string Expression;  // code page 1251
    TRegChannelRef FunctionChannel;
    TRegAIFlowParams FlowParams;
    std::uint8_t TablePointCount = 0;
    std::uint8_t TableChannel = 0;
    std::array<TRegTablePoint32, TablePointLimit> TablePoints{};
    std::uint32_t RatePeriod = 0;
    std::uint8_t SerialProtocol = 0;
    std::uint32_t SerialInterface = 0;
    std::uint32_t SerialDeviceAddress = 0;
    std::uint32_t ModbusRegisterType = 0;
    std::uint32_t ModbusRegisterAddress = 0;
    std::uint8_t ModbusValueType = 0;
    std::uint32_t RNetParam = 0;
    std::uint32_t RNetRegisterAddress = 0;
    std::uint32_t RNetChannel = 0;
    std::uint32_t RNetDecimals = 0;
    std::uint32_t OwenValueType = 0;
    std::int16_t OwenHash = 0;
    std::uint32_t ElemerChannel = 0;
    std::uint32_t CANDeviceAddress = 0;
    std::uint32_t CANChannel = 0;
    std::uint32_t CANChannelType = 0;
    std::uint16_t CANParam = 0;
    std::uint8_t EthProtocol = 0;
    std::uint32_t EthIPAddress = 0xC0A80101;
    std::uint32_t EthRegisterType = 0;
    std::uint8_t EthValueType = 0;
    std::uint32_t EthRegisterAddress = 0;
    std::uint8_t ManualControl = 0;
    std::uint8_t CANTx = 0;
    fixed::TFixedPrec<int, 2, 1, 1000> MinFrequency{1};
    fixed::TFixedPrec<int, 2, 0, 60000> FrequencyFilter;
    std::uint8_t MinFrequencyIndex = 0;
    std::uint8_t PulseSync = 0;
    std::uint8_t PulseCountTime = 2;
    fixed::TFixedPrec<int, 2, 0, 60000> PulseFilter;
    fixed::TFloatPrec<int, 1, 6, 1, 9999999> PulseWeight{10, 1};
    std::uint8_t CounterType = 0;
    std::uint32_t RmsPeriod = 0;
    std::array<TRegAIEvent, EventCount> Events;

    TRegAIConfig() { SetDefaults(); }
    void SetOwner(TRegConfig* owner, std::uint32_t index) noexcept {
        Owner = owner;
        Index = index;
    }
    // Owner and index stay.
    void SetDefaults();
    void Assign(const TRegAIConfig& other);
    // Every setting takes part whatever the signal type; owner and index do not.
    bool operator==(const TRegAIConfig& other) const;

    // Type code of the selected signal; 0 without an owner or outside the
    // device's list of this input.
    std::uint8_t GetSignalType() const;

private:
    struct NoDefaults {};
    explicit TRegAIConfig(NoDefaults) {}
};

// ---- Events of analog outputs, discrete inputs and power supplies ----

// Flags byte: bits 0-3 event type, 4-5 logging, 6-7 acknowledgement. The
// record layouts differ per kind (the analog output has a spare byte before
// the jobs, the power supply one after them, the discrete input none); the
// spare byte is carried unchanged.
struct TRegChannelEvent {
    std::uint8_t Flags = 0;
    std::uint8_t OnDelay = 0;
    std::uint8_t OffDelay = 0;
    std::uint8_t Spare = 0;
    std::array<TRegJob, 2> Jobs{};

    std::uint8_t EventType() const noexcept { return Flags & 0x0F; }
    std::uint8_t LogMode() const noexcept { return (Flags >> 4) & 3; }
    std::uint8_t AckMode() const noexcept { return (Flags >> 6) & 3; }

    friend bool operator==(const TRegChannelEvent&, const TRegChannelEvent&) = default;
};

// ---- Analog outputs ----

class TRegAOConfig {
public:
    TRegConfig* Owner = nullptr;
    std::uint32_t Index = 0;
    std::string Label;
    std::uint32_t ControlTypeIndex = 0;
    std::uint8_t ArchiveSample = 2;
    std::uint8_t ArchivePeriod = 2;
    std::uint8_t ErrorMode = 0;
    TRegValue7 ErrorValue{0, 1};
    std::uint8_t SerialProtocol = 0;
    std::uint32_t SerialInterface = 0;
    std::uint32_t SerialDeviceAddress = 0;
    std::uint32_t ModbusRegisterType = 0;
    std::uint32_t ModbusRegisterAddress = 0;
    std::uint8_t ModbusValueType = 0;
    std::uint32_t RNetParam = 0;
    std::uint32_t RNetRegisterAddress = 0;
    std::uint32_t RNetChannel = 0;
    std::uint32_t RNetDecimals = 0;
    std::uint32_t OwenValueType = 0;
    std::uint16_t OwenHash = 0;
    std::uint32_t ElemerChannel = 0;
    std::uint32_t CANDeviceAddress = 0;
    std::uint32_t CANChannel = 0;
    std::uint32_t CANChannelType = 0;
    std::uint32_t CANParam = 0;
    std::uint8_t EthProtocol = 0;
    std::uint32_t EthIPAddress = 0xC0A80101;
    std::uint32_t EthRegisterType = 0;
    std::uint8_t EthValueType = 0;
    std::uint32_t EthRegisterAddress = 0;
    std::uint32_t RegulatorIndex = 0;
    std::uint8_t RegulatorDeviceType = 0;
    fixed::TFixedPrec<int, 1, -1000, 1000> PIDLow{-1000};
    fixed::TFixedPrec<int, 1, -1000, 1000> PIDHigh{1000};
    TRegValue7 OutputLow{0, 1};
    TRegValue7 OutputHigh{200, 1};
    std::string Expression;  // code page 1251
    TRegValue7 ScaleLow{0, 1};
    TRegValue7 ScaleHigh{10, 1};
    fixed::TFixedPrec<int, 0, 1, 4> Digits{1};
    std::string Units;
    std::uint8_t ExtInterface = 0;
    std::uint8_t ExtReservedByte = 0;
    std::uint16_t ExtReservedWord = 0;
    std::uint8_t ExtSerialProtocol = 0;
    std::uint8_t ExtSerialDeviceAddress = 0;
    std::uint16_t ExtSerialRegisterAddress = 0;
    std::uint8_t ExtSerialValueType = 0;
    std::uint8_t ExtEthProtocol = 0;
    std::uint8_t ExtEthDeviceAddress = 0;
    std::uint16_t ExtEthRegisterAddress = 0;
    std::uint32_t ExtEthIPAddress = 0;
    std::uint8_t ExtCANProtocol = 0;
    std::uint8_t ExtCANDeviceAddress = 0;
    std::uint8_t ExtCANChannel = 0;
    TRegChannelEvent Event;
    bool CANTx = false;

    TRegAOConfig() = default;
    void SetOwner(TRegConfig* owner, std::uint32_t index) noexcept {
        Owner = owner;
        Index = index;
    }
    void SetDefaults();
    void Assign(const TRegAOConfig& other);
    bool operator==(const TRegAOConfig& other) const;
    bool ExternalTargetEquals(const TRegAOConfig& other) const;
    // Kind of this output in the device information; -1 when unknown
    // (no owner, or the device has no such output).
    int ChannelKind() const;
};

// ---- Discrete inputs ----

class TRegDIConfig {
public:
    static constexpr unsigned EventCount = 2;

    TRegConfig* Owner = nullptr;
    std::uint32_t Index = 0;
    std::uint8_t ModeIndex = 0;
    std::string Label;
    fixed::TFixedPrec<int, 0, 0, 250> FilterMs;
    fixed::TFixedPrec<int, 2, 0, 250> FilterOn;
    fixed::TFixedPrec<int, 2, 0, 250> FilterOff;
    std::uint8_t SerialProtocol = 0;
    std::uint32_t SerialInterface = 0;
    std::uint32_t SerialDeviceAddress = 0;
    std::uint32_t ModbusRegisterType = 0;
    std::uint32_t ModbusRegisterAddress = 0;
    std::uint32_t ModbusBit = 0;
    std::uint32_t RNetParam = 0;
    std::uint32_t RNetRegisterAddress = 0;
    std::uint32_t RNetChannel = 0;
    std::uint32_t RNetBit = 0;
    std::uint32_t OwenValueType = 0;
    std::uint16_t OwenHash = 0;
    std::uint8_t EthProtocol = 0;
    std::uint32_t EthIPAddress = 0xC0A80101;
    std::uint32_t EthRegisterType = 0;
    std::uint32_t EthRegisterAddress = 0;
    std::uint32_t EthBit = 0;
    std::uint32_t CANDeviceAddress = 0;
    std::uint32_t CANChannel = 0;
    std::uint32_t CANChannelType = 0;
    std::uint32_t CANParam = 0;
    std::uint8_t ManualControl = 0;
    std::uint8_t SensorType = 0;
    std::array<TRegChannelEvent, EventCount> Events{};  // no spare byte on disk
    std::string Expression;  // code page 1251

    TRegDIConfig() = default;
    void SetOwner(TRegConfig* owner, std::uint32_t index) noexcept {
        Owner = owner;
        Index = index;
    }
    void SetDefaults();
    void Assign(const TRegDIConfig& other);
    bool operator==(const TRegDIConfig& other) const;
};

// ---- Discrete outputs ----

class TRegDOConfig {
public:
    TRegConfig* Owner = nullptr;
    std::uint32_t Index = 0;
    std::string Label;
    std::uint32_t ControlTypeIndex = 0;
    std::string Expression;  // code page 1251
    std::uint8_t Mode = 0;
    std::uint8_t Polarity = 0;
    std::uint8_t AlarmState = 0;
    std::uint8_t AlarmDutyOn = 0;
    fixed::TFixedPrec<int, 0, 0, 100> AlarmDuty;
    std::uint8_t PWMDeviceType = 0;
    std::uint16_t Period = 10;
    std::uint16_t MinPulse = 1;
    std::uint8_t ActuatorDirection = 0;
    std::uint32_t RegulatorIndex = 0;
    std::uint8_t ExtInterface = 0;
    std::uint8_t ExtReservedByte = 0;
    std::uint16_t ExtReservedWord = 0;
    std::uint8_t ExtSerialProtocol = 0;
    std::uint8_t ExtSerialDeviceAddress = 0;
    std::uint16_t ExtSerialRegisterAddress = 0;
    std::uint8_t ExtEthProtocol = 0;
    std::uint16_t ExtEthRegisterAddress = 0;
    std::uint32_t ExtEthIPAddress = 0;
    std::uint8_t ExtCANProtocol = 0;
    std::uint8_t ExtCANDeviceAddress = 0;
    std::uint8_t ExtCANChannel = 0;

    TRegDOConfig() = default;
    void SetOwner(TRegConfig* owner, std::uint32_t index) noexcept {
        Owner = owner;
        Index = index;
    }
    void SetDefaults();
    void Assign(const TRegDOConfig& other);
    bool operator==(const TRegDOConfig& other) const;
    bool ExternalTargetEquals(const TRegDOConfig& other) const;
    // Driven over an interface (device kind 2); false without an owner.
    bool IsExternal() const;
};

// ---- Sensor power supplies ----

class TRegIPConfig {
public:
    std::string Label;  // in memory only
    TRegChannelEvent Event;  // spare byte after the jobs on disk

    // The spare byte keeps its value.
    void SetDefaults();
    bool operator==(const TRegIPConfig& other) const = default;
};

// ---- Display pages ----

class TRegDisplayPageChannelConfig {
public:
    TRegChannelRef Channel;
    std::uint8_t Color = 0;
    std::uint8_t LineWidth = 0;
    float ScaleLow = 0.0f;
    std::uint8_t ScaleLowDigits = 1;
    float ScaleHigh = 100.0f;
    std::uint8_t ScaleHighDigits = 1;

    void SetDefaults() { *this = TRegDisplayPageChannelConfig(); }
    bool IsEmpty() const noexcept { return Channel.Kind == ckNone; }
    bool operator==(const TRegDisplayPageChannelConfig& other) const = default;
};

class TRegDisplayPageConfig {
public:
    std::uint8_t View = 0;
    std::uint8_t TrendMode = 0;
    std::uint8_t Direction = 0;
    std::uint8_t Background = 0;
    std::int32_t Divisions = 5;
    std::int32_t ShownSM = 0;
    std::int32_t ShownCT = 0;
    std::string Label;
    std::uint8_t TapeScale = 0;
    std::vector<TRegDisplayPageChannelConfig> Channels;

    // Every existing slot is reset; the slot count stays.
    void SetDefaults();
    bool operator==(const TRegDisplayPageConfig& other) const = default;
};

// A tablo cell is a channel reference by another name.
class TRegDisplayPageTabloChannelConfig : public TRegChannelRef {
public:
    void Clear() noexcept {
        Kind = ckNone;
        Index = 0;
    }
};

class TRegDisplayPageTabloConfig {
public:
    static constexpr unsigned CellCount = 32;

    std::uint8_t Background = 0;
    std::string Label;
    std::vector<TRegDisplayPageTabloChannelConfig> Cells;  // 32 once a record is read

    // Every existing cell is cleared; the cell count stays.
    void SetDefaults();
    void Assign(const TRegDisplayPageTabloConfig& other) { *this = other; }
    bool operator==(const TRegDisplayPageTabloConfig& other) const;
};

// ---- Summators and counters ----

struct TRegCounterEvent {
    float Setpoint = 0.0f;
    std::uint8_t EventType = 0;
    std::uint8_t Digits = 3;
    std::array<TRegJob, 2> Jobs{};

    friend bool operator==(const TRegCounterEvent&, const TRegCounterEvent&) = default;
};

class TRegSMConfig {
public:
    TRegConfig* Owner = nullptr;
    std::uint8_t Source = 0;
    std::uint8_t WorkMode = 0;
    std::uint8_t Period = 0;
    std::uint8_t Digits = 1;
    float Value = 0.0f;
    std::string Units;
    std::string Label;
    std::array<TRegCounterEvent, 2> Events{};

    void SetOwner(TRegConfig* owner) noexcept { Owner = owner; }
    void SetDefaults();
    void Assign(const TRegSMConfig& other);
    bool operator==(const TRegSMConfig& other) const;

    std::string GetValueText() const;
    std::string GetEventSetpointText(unsigned event) const;
    // 64 from 1.5, the writer refusing the versions that have totalisers.
    static std::size_t RecordSize(std::uint32_t version) noexcept;
    // One record of the owner's version.
    void ReadRecord(const std::uint8_t* bytes, std::size_t size);
    std::size_t WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const;
};

// Description lines of summator `index`; always true.
bool DescribeSM(const TRegConfig& config, unsigned index, rtl::TStringList& lines);

class TRegCTConfig {
public:
    TRegConfig* Owner = nullptr;
    std::uint8_t Source = 0;
    std::uint8_t Digits = 1;
    float Value = 0.0f;
    float Step = 1.0f;
    std::string Units;
    std::string Label;
    std::array<TRegCounterEvent, 2> Events{};

    void SetOwner(TRegConfig* owner) noexcept { Owner = owner; }
    void SetDefaults();
    void Assign(const TRegCTConfig& other);
    bool operator==(const TRegCTConfig& other) const;

    std::string GetValueText() const;
    std::string GetStepText() const;
    std::string GetEventSetpointText(unsigned event) const;
    static std::size_t RecordSize(std::uint32_t version) noexcept;
    // One record of the owner's version.
    void ReadRecord(const std::uint8_t* bytes, std::size_t size);
    std::size_t WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const;
};

// Description lines of counter `index`; always true.
bool DescribeCT(const TRegConfig& config, unsigned index, rtl::TStringList& lines);

// ---- Totalisers ----

struct TRegTTLEvent {
    std::uint8_t TypeByte = 0;  // bits 0-3 type, 4-5 logging, 6-7 acknowledgement
    std::uint8_t Digits = 3;
    float Setpoint = 0.0f;
    std::array<TRegJob, 2> Jobs{};

    std::uint8_t EventType() const noexcept { return TypeByte & 0x0F; }
    std::uint8_t LogMode() const noexcept { return (TypeByte >> 4) & 3; }
    std::uint8_t AckMode() const noexcept { return (TypeByte >> 6) & 3; }

    friend bool operator==(const TRegTTLEvent&, const TRegTTLEvent&) = default;
};

class TRegTTLConfig {
public:
    static constexpr unsigned EventCount = 4;

    TRegConfig* Owner = nullptr;
    std::uint8_t Index = 0;
    std::uint8_t SourceChannel = 0;
    std::uint8_t WorkMode = 0;
    std::uint8_t TimeUnits = 0;
    std::uint8_t Function = 0;
    std::uint8_t ReportStartHour = 0;
    std::uint8_t Digits = 1;
    float Step = 1.0f;
    std::string Units;
    std::string Label;
    std::array<TRegTTLEvent, EventCount> Events{};
    std::string Expression;  // code page 1251
    std::uint8_t SourceType = 0;
    std::uint8_t MbInterface = 0;
    std::uint32_t MbRegisterType = 0;
    std::uint16_t MbRegister = 0;
    std::uint8_t MbValueType = 0;
    std::uint8_t MbProtocol = 0;
    std::uint32_t MbAddress = 0;

    void SetOwner(TRegConfig* owner, std::uint32_t index) noexcept {
        Owner = owner;
        Index = static_cast<std::uint8_t>(index);
    }
    void SetDefaults();
    void Assign(const TRegTTLConfig& other);
    // Only the source fields of the source type take part; a source type
    // above 3 raises EMervaneInvalid 11137.
    bool operator==(const TRegTTLConfig& other) const;

    // Devices without source types take the expression when no channel is
    // set; a source type above 3 raises EMervaneInvalid 11162.
    bool UsesExpression() const;
    // True when the source is not the expression, or the expression is
    // valid or empty.
    bool CheckExpression(TRegInfo::TRegExprCheckResult& result) const;
    // SourceChannel holds the AI index plus one (0 none) before source
    // types came in, the index itself after; the Raw pair is the latter.
    TRegChannelRef GetSourceChannel() const noexcept;
    void SetSourceChannel(const TRegChannelRef& ref) noexcept;
    TRegChannelRef GetSourceChannelRaw() const noexcept;
    void SetSourceChannelRaw(const TRegChannelRef& ref) noexcept;
    std::string GetStepText() const;
    std::string GetEventSetpointText(unsigned event) const;
    std::string NameText() const;

    // 0 where the device has no totalisers.
    static std::size_t RecordSize(std::uint32_t version) noexcept;
    // One record of the owner's version; size is what the table head says.
    void ReadRecord(const std::uint8_t* bytes, std::size_t size);
    std::size_t WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const;
};

// Events a totaliser record of this size carries for the version; the
// reader and the writer of table 44 both go by it.
unsigned TTLRecordEventCount(std::uint32_t version, std::size_t recordSize) noexcept;

// Description lines of totaliser or regulator `index`; always true.
bool DescribeTTLSource(const TRegConfig& config, unsigned index, rtl::TStringList& lines);
bool DescribeTTL(const TRegConfig& config, unsigned index, rtl::TStringList& lines);
bool DescribeCTL(const TRegConfig& config, unsigned index, rtl::TStringList& lines, bool enabled);

// ---- Timers ----

class TRegTMRConfig {
public:
    std::uint8_t Repeat = 0;
    std::uint32_t Time = 0;  // seconds
    std::string Label;
    std::uint32_t LogMode = 0;
    std::uint32_t AckMode = 0;
    std::array<TRegJob, 4> Jobs{};

    void SetDefaults() { *this = TRegTMRConfig(); }
    bool operator==(const TRegTMRConfig& other) const = default;
};

// ---- Regulators ----

class TRegCtlConfig {
public:
    using TRate = fixed::TFloatPrec<int, 1, 4, 0, 99999>;
    using TPercent = fixed::TFixedPrec<int, 1, -1000, 1000>;
    using TMeoTime0 = fixed::TFixedPrec<int, 1, 0, 9999>;

    TRegConfig* Owner = nullptr;
    std::uint32_t Index = 0;
    std::string Label;
    std::uint8_t Mode = 0;
    TRegChannelRef SetpointSource;
    std::uint32_t Feedback = 0;
    std::uint8_t ReservedByte = 0;
    std::uint16_t OperatorAccess = 0;
    TRegValue7 SetpointMin{0, 0};
    TRegValue7 SetpointMax{1000, 1};
    TRate SetpointRateLimit{0, 0};
    TRegValue7 SetpointValue{0, 0};
    std::string Expression;  // code page 1251
    TRate ErrorDeadband{0, 1};
    fixed::TFloatPrec<int, 1, 4, 1, 99999> Pb{10, 1};
    TRate Ti{0, 1};
    fixed::TFloatPrec<int, 1, 4, -99999, 99999> FFGain{0, 1};
    TRegValue7 ReservedValue{0, 1};
    fixed::TFixedPrec<int, 3, 100, 10000> CPb{1000};
    TPercent OutBias;
    TRate OutRateLimit{0, 1};
    TRegChannelRef Actuator;
    TRate Td{0, 1};
    TRate Kb{10, 1};
    fixed::TFixedPrec<int, 1, 0, 65535> TdFilter{80};
    fixed::TFixedPrec<int, 4, 0, 10000> Kc{10000};
    TPercent OutLow;
    TPercent OutHigh{1000};
    std::uint8_t AntiWindup = 2;
    std::uint8_t AlarmAction = 0;
    TPercent AlarmValue;
    fixed::TFixedPrec<int, 1, 2, 9999> MeoCycleTime{2};
    fixed::TFixedPrec<int, 1, 1, 9999> MeoFullTravelTime{1};
    TMeoTime0 MeoMinSwitchInterval;
    TMeoTime0 MeoBacklashTime;
    TRegChannelRef MeoOpened;
    TRegChannelRef MeoClosed;
    std::uint8_t MeoAlarmAction = 0;

    TRegCtlConfig() = default;
    void SetOwner(TRegConfig* owner, std::uint32_t index) noexcept {
        Owner = owner;
        Index = index;
    }
    void SetDefaults();
    void Assign(const TRegCtlConfig& other);
    // Every field counts whatever the mode.
    bool operator==(const TRegCtlConfig& other) const;
};

// ---- Tag fields ----

class TRegTagFieldConfig {
public:
    std::uint8_t Type = 0;
    std::array<std::uint8_t, 24> Name{};     // code page 1251, zero-terminated
    std::array<std::uint8_t, 220> Params{};  // code page 1251, zero-terminated

    void Clear() { *this = TRegTagFieldConfig(); }
    // Name over 23 and Params over 219 characters, each up to its first zero.
    bool operator==(const TRegTagFieldConfig& other) const;
};

// ---- Remote text panels ----

class TRegCPConfigItem {
public:
    std::int32_t Address = 1;
    std::int32_t Time = 1;
    std::int32_t Align = 0;
    std::string Text;  // 7-bit

    bool operator==(const TRegCPConfigItem& other) const = default;
};

class TRegCPConfig {
public:
    std::int32_t Format = 1;
    std::vector<TRegCPConfigItem> Items;
    bool Modified = false;

    // Format and Modified stay.
    void Clear() { Items.clear(); }
    bool operator==(const TRegCPConfig& other) const {
        return Format == other.Format && Items == other.Items;
    }
};

// ---- Remote indicators ----

struct TRegKVD2DeviceAddress {
    std::uint32_t Address = 0;
    std::uint32_t Interface = 0;

    friend bool operator==(const TRegKVD2DeviceAddress&, const TRegKVD2DeviceAddress&) = default;
};

struct TRegKVD2DeviceAddressComparator {
    bool operator()(const TRegKVD2DeviceAddress& a, const TRegKVD2DeviceAddress& b) const noexcept {
        if (a.Address != b.Address) return a.Address < b.Address;
        return a.Interface < b.Interface;
    }
};

class TRegKVD2v1Config {
public:
    using TDeviceAddress = TRegKVD2DeviceAddress;
    using DeviceAddressComparator = TRegKVD2DeviceAddressComparator;

    class TRegKVD2ConfigElementBase {
    public:
        std::int32_t Type;

        virtual ~TRegKVD2ConfigElementBase() = default;
        virtual std::unique_ptr<TRegKVD2ConfigElementBase> Clone() const = 0;
        virtual bool IsEqual(const TRegKVD2ConfigElementBase& other) const = 0;

    protected:
        explicit TRegKVD2ConfigElementBase(std::int32_t type) : Type(type) {}
        TRegKVD2ConfigElementBase(const TRegKVD2ConfigElementBase&) = default;
        TRegKVD2ConfigElementBase& operator=(const TRegKVD2ConfigElementBase&) = default;
    };

    class TRegKVD2ConfigElementText : public TRegKVD2ConfigElementBase {
    public:
        std::string Text;  // code page 1251

        TRegKVD2ConfigElementText() : TRegKVD2ConfigElementBase(1) {}
        std::unique_ptr<TRegKVD2ConfigElementBase> Clone() const override;
        bool IsEqual(const TRegKVD2ConfigElementBase& other) const override;
    };

    class TRegKVD2ConfigElementAnalog : public TRegKVD2ConfigElementBase {
    public:
        TRegChannelRef Channel{ckAI, 0};
        std::uint32_t Digits = 3;
        std::uint32_t Decimals = 1;
        std::string OverloadText;
        std::string BreakText;

        TRegKVD2ConfigElementAnalog() : TRegKVD2ConfigElementBase(2) {}
        std::unique_ptr<TRegKVD2ConfigElementBase> Clone() const override;
        bool IsEqual(const TRegKVD2ConfigElementBase& other) const override;
    };

    class TRegKVD2ConfigElementDiscrete : public TRegKVD2ConfigElementBase {
    public:
        TRegChannelRef Channel{ckDI, 0};
        std::string OpenText;
        std::string ClosedText;
        std::string BreakText;
        std::string ShortText;

        TRegKVD2ConfigElementDiscrete() : TRegKVD2ConfigElementBase(3) {}
        std::unique_ptr<TRegKVD2ConfigElementBase> Clone() const override;
        bool IsEqual(const TRegKVD2ConfigElementBase& other) const override;
    };

    class TRegKVD2v1DisplayItem {
    public:
        std::uint32_t DisplayTime = 0;
        std::vector<std::unique_ptr<TRegKVD2ConfigElementBase>> Elements;

        TRegKVD2v1DisplayItem() = default;
        // Copies hold clones of the elements.
        TRegKVD2v1DisplayItem(const TRegKVD2v1DisplayItem& other);
        TRegKVD2v1DisplayItem& operator=(const TRegKVD2v1DisplayItem& other);
        TRegKVD2v1DisplayItem(TRegKVD2v1DisplayItem&&) noexcept = default;
        TRegKVD2v1DisplayItem& operator=(TRegKVD2v1DisplayItem&&) noexcept = default;
        bool operator==(const TRegKVD2v1DisplayItem& other) const;
    };

    class TRegKVD2v1DeviceItem {
    public:
        std::vector<TRegKVD2v1DisplayItem> Displays;
        bool operator==(const TRegKVD2v1DeviceItem& other) const = default;
    };

    std::int32_t Format = 1;
    std::map<TDeviceAddress, TRegKVD2v1DeviceItem, DeviceAddressComparator> Devices;

    // Format keeps its value.
    void Clear() { Devices.clear(); }
    bool operator==(const TRegKVD2v1Config& other) const {
        return Format == other.Format && Devices == other.Devices;
    }
};

class TRegKVD2v2Config {
public:
    using TDeviceAddress = TRegKVD2DeviceAddress;
    using DeviceAddressComparator = TRegKVD2DeviceAddressComparator;

    class TRegKVD2v2DisplayItem {
    public:
        static constexpr std::uint32_t MinDisplayTime = 0;
        static constexpr std::uint32_t MaxDisplayTime = 255;

        std::uint32_t DisplayTime = 0;
        std::string Text;  // code page 1251

        bool operator==(const TRegKVD2v2DisplayItem& other) const = default;
    };

    class TRegKVD2v2DeviceItem {
    public:
        std::vector<TRegKVD2v2DisplayItem> Displays;
        bool operator==(const TRegKVD2v2DeviceItem& other) const = default;
    };

    std::int32_t Format = 2;
    std::map<TDeviceAddress, TRegKVD2v2DeviceItem, DeviceAddressComparator> Devices;

    void Clear() { Devices.clear(); }
    bool operator==(const TRegKVD2v2Config& other) const {
        return Format == other.Format && Devices == other.Devices;
    }
};

// ---- Mnemonic schemes ----

// Widget kinds of a scheme page.
enum TRegMSWidgetType : std::uint8_t {
    mswValue = 0,
    mswBar = 1,
    mswTrend = 2,
    mswSetpoint = 3,
    mswDial = 4,
    mswPushButton = 5,
};

// Objects a push button acts on; not the event-source kinds.
enum TRegMSButtonObjectKind : std::uint8_t {
    msboDI = 0,
    msboDO = 1,
    msboTTL = 2,
    msboTimer = 3,
};

// Payload length of a widget type; 0 for unknown types.
unsigned MSWidgetPayloadSize(std::int32_t type) noexcept;

class TRegMSWidgetItem {
public:
    static constexpr unsigned MaxPayload = 102;

    std::int32_t Type = 0;
    std::array<std::uint8_t, MaxPayload> Payload{};

    // Same known type and equal payload over the type's length; a widget of
    // an unknown type equals nothing.
    bool operator==(const TRegMSWidgetItem& other) const;
};

class TRegMSConfigPageItem {
public:
    std::array<std::uint8_t, 12> Header{};
    std::vector<std::uint8_t> Picture;
    std::vector<TRegMSWidgetItem> Widgets;

    void Clear() { *this = TRegMSConfigPageItem(); }
    bool IsEmpty() const noexcept { return Picture.empty() && Widgets.empty(); }
    bool operator==(const TRegMSConfigPageItem& other) const = default;
};

class TRegMSConfig {
public:
    const TRegInfo* Info = nullptr;  // not copied by assignment
    std::array<std::uint8_t, 12> Header{};
    std::vector<TRegMSConfigPageItem> Pages;

    explicit TRegMSConfig(const TRegInfo* info) : Info(info) {}
    TRegMSConfig(const TRegMSConfig&) = delete;
    TRegMSConfig& operator=(const TRegMSConfig& other) {
        Header = other.Header;
        Pages = other.Pages;
        return *this;
    }

    // One page per display page of a device with schemes, else none;
    // without device information EMervaneInvalid 14103.
    void ResetToDevice();
    // Header zero with format 1 and header size 12, every page emptied, the
    // page count kept; without device information EMervaneInvalid 14232.
    void Clear();
    bool IsEmpty() const noexcept;
    bool operator==(const TRegMSConfig& other) const {
        return Header == other.Header && Pages == other.Pages;
    }
};

// Scheme palette index of a colour (red in the low byte).
std::uint8_t PaletteIndexOfRGB(std::uint32_t rgb) noexcept;

// ---- Program image ----

class TRegKSXConfig {
public:
    std::array<std::uint8_t, 12> Header{};
    std::vector<std::uint8_t> Program;

    void Clear();
    bool operator==(const TRegKSXConfig& other) const = default;
};

// ---- User tables ----

class TRegUserTable {
public:
    std::array<std::uint8_t, 28> Header{};  // u16 point count, u16 0, 24-byte name
    std::vector<TRegTablePoint32> Points;

    void Clear() { *this = TRegUserTable(); }
    bool operator==(const TRegUserTable& other) const = default;
};

class TRegUserTableConfig {
public:
    std::vector<TRegUserTable> Tables;

    // All tables removed, then n empty ones.
    void Resize(std::size_t n) { Tables.assign(n, TRegUserTable()); }
    // Every table cleared; the count stays.
    void Clear() {
        for (auto& t : Tables) t.Clear();
    }
    bool operator==(const TRegUserTableConfig& other) const = default;
};

// ---- Schedule ----

class TRegScheduleItemConfig {
public:
    std::uint8_t Enabled = 0;
    std::uint8_t Repeat = 0;
    std::uint32_t StartMinute = 0;
    std::uint32_t StartHour = 0;
    std::uint32_t DurationMinute = 0;
    std::uint32_t DurationHour = 0;
    std::uint32_t Weekday = 0;
    std::uint32_t Day = 0;
    std::uint32_t Month = 0;
    std::array<TRegJob, 2> Jobs{};

    void SetDefaults() { *this = TRegScheduleItemConfig(); }
    void Assign(const TRegScheduleItemConfig& other) { *this = other; }
    bool operator==(const TRegScheduleItemConfig& other) const = default;
};
