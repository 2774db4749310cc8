#pragma once
// Analog inputs: the channel, its events and the flow computer.

#include "model/Regsection_common.h"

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
