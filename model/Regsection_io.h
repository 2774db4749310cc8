#pragma once
// Analog outputs, discrete inputs and outputs, sensor power supplies.

#include "model/Regsection_common.h"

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
    bool IsScaled() const { return ChannelKind() == 1; }
    // Code of ControlTypeIndex in the device's list; -1 outside it.
    int ControlCode() const;
    bool HasExpression() const;
    // Only the source fields of the control code take part.
    bool ControlParamsEqual(const TRegAOConfig& other) const;
    bool ErrorValueEquals(const TRegAOConfig& other) const;
    // True when the control type has no expression; otherwise the checker's
    // verdict is copied out, and an empty expression passes.
    bool CheckExpression(TRegInfo::TRegExprCheckResult& result) const;

    // Range, decimals and units by the output's kind: the device's current
    // range for a current output, the channel's own scale for a scaled one.
    int GetDigits() const;
    std::string GetUnitsText() const;
    // Other kinds have no range: low and high are left as they are.
    void GetRange(float& low, float& high) const;
    void GetRangeAndDigits(float& low, float& high, int& lowDigits, int& highDigits) const;
    std::string FormatValue(float value, const std::string& nanText, const std::string& outOfRangeText) const;

    std::string GetErrorModeText() const;
    std::string GetErrorValueText() const;
    std::string GetErrorValueWithUnitsText() const;
    std::string GetErrorText() const;
    std::string ControlTypeText() const;
    // The device's name of this output; "{index}" beyond its list.
    std::string NameText() const;
    // Position of an interface code in the device's list, -1 when absent.
    int GetInterfaceIndex(std::uint8_t code) const;
    bool GetInterfaceByIndex(int position, std::uint8_t& code) const;
    // Empty unless scaled; "<выключено>" without a target the device offers.
    std::string GetExternalTargetText() const;

    // 0 before 1.6, 160 for the old layout, 248 otherwise.
    static std::size_t RecordSize(std::uint32_t version) noexcept;
    void ReadRecord(std::uint32_t version, const std::uint8_t* bytes, std::size_t size);
    std::size_t WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const;
};

// Description lines of the source of analog output `index`; whether the
// list holds any line afterwards.
bool DescribeAO(const TRegConfig& config, unsigned index, rtl::TStringList& lines, bool withType,
                bool withProtocol);

// The device's current-output range as the output records carry it.
struct TRegAOCurrentRange {
    float Low = 0.0f;
    float Second = 0.0f;  // GetRangeAndDigits' high end
    float High = 0.0f;
    std::uint8_t Digits = 0;
};
TRegAOCurrentRange AOCurrentRange(const TRegInfo& info);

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
    // Mode code of ModeIndex in the channel's list; 0 outside it.
    std::uint8_t GetSignalType() const;
    // Only the fields of the mode code take part.
    bool SignalParamsEqual(const TRegDIConfig& other) const;
    bool IsManualSet() const;
    bool IsSignalAllowed(std::uint8_t code) const;
    // A frequency input with a choice of sensor.
    bool IsNamurSensor() const;
    // Events of a type the input does not offer take its first offered type.
    void FixEventTypes();
    bool IsUsed() const;
    // True when the mode allows no expression; otherwise the checker's
    // verdict is copied out, and an empty expression passes except in the
    // math mode, which needs one.
    bool CheckExpression(TRegInfo::TRegExprCheckResult& result) const;
    // The input this channel reads: another input's name or "ЧВn".
    bool GetPhysicalInputName(std::string& name) const;

    // Raises EMervaneUnsupportedNewVer above the 2.x window.
    static std::size_t RecordSize(std::uint32_t version);
    // One record of the owner's version.
    void ReadRecord(const std::uint8_t* bytes, std::size_t size);
    std::size_t WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const;
};

// Description lines of the mode settings of discrete input `index`; false
// for mode codes the device never offers (8 and above 11).
bool DescribeDI(const TRegConfig& config, unsigned index, rtl::TStringList& lines, bool withType,
                bool withProtocol, bool withInput);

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
    // Code of ControlTypeIndex in the device's list; -1 outside it.
    int ControlCode() const;
    bool HasExpression() const;
    // Firmware that keeps heater/cooler and open/close apart from the mode.
    bool HasControlType() const;
    // A Mode of 7 or more is refused (EMervaneInvalid) by the comparisons.
    bool ControlParamsEqual(const TRegDOConfig& other) const;
    bool PWMParamsEqual(const TRegDOConfig& other) const;
    bool AlarmParamsEqual(const TRegDOConfig& other) const;
    // As for analog outputs.
    bool CheckExpression(TRegInfo::TRegExprCheckResult& result) const;

    // Seconds; the setters keep the stored steps within 1..9999.
    double GetPeriod() const;
    void SetPeriod(double seconds);
    double GetMinPulse() const;
    void SetMinPulse(double seconds);

    // Empty where the device has no polarity setting.
    std::string GetAlarmStateText() const;
    std::string GetAlarmText() const;
    std::string ControlTypeText() const;
    std::string ModeText() const;
    void AppendModeLines(rtl::TStringList& lines, bool withType) const;
    std::string GetModeText(bool withType) const;
    // False, adding nothing, where the device has no polarity setting.
    bool AppendDescription(rtl::TStringList& lines, bool withMode, bool withType) const;
    int GetInterfaceIndex(std::uint8_t code) const;
    bool GetInterfaceByIndex(int position, std::uint8_t& code) const;
    // Empty unless external; "<выключено>" without a target the device offers.
    std::string GetExternalTargetText() const;

    static std::size_t RecordSize(std::uint32_t version) noexcept;
    void ReadRecord(std::uint32_t version, const std::uint8_t* bytes, std::size_t size);
    std::size_t WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const;
};

// The control type and regulator lines of discrete output `index`;
// whether the list holds any line afterwards.
bool DescribeDO(const TRegConfig& config, unsigned index, rtl::TStringList& lines, bool withType);

// ---- Sensor power supplies ----

class TRegIPConfig {
public:
    std::string Label;  // in memory only
    TRegChannelEvent Event;  // spare byte after the jobs on disk

    // The spare byte keeps its value.
    void SetDefaults();
    bool operator==(const TRegIPConfig& other) const = default;

    static std::size_t RecordSize(std::uint32_t) noexcept { return 8; }
    void ReadRecord(std::uint32_t version, const std::uint8_t* bytes, std::size_t size);
    std::size_t WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const;
};
