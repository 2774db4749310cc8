#pragma once
// Function blocks: summators, counters, totalisers, timers, regulators,
// tag fields and remote text panels.

#include "model/Regsection_common.h"
#include "platform/StringTable.h"

// Texts of the panel checks and the regulators.
inline const rtl::StringTable RegBlockTexts{{
    {1711, "Invalid configuration"},
    {1712, "Превышен допустимый размер конфигурации табло"},
    {1713, "Не задан текст"},
    {1714, "Текст слишком длинный (макс. 64 символа)"},
    {1715, "Недопустимый символ в позиции %d"},
    {1716, "Строка %u: %s"},
    {1750, "константа"},
}};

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

    // 44 for 1.6 to 1.10.20, 40 from 2.0, 0 where timers have no record.
    static std::size_t RecordSize(std::uint32_t version) noexcept;
    void ReadRecord(std::uint32_t version, const std::uint8_t* bytes, std::size_t size);
    // 0 and nothing appended for 1.5.
    std::size_t WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const;
};

// ---- Regulators ----


// Regulator records exist from 2.1.150 on, outside 2.2.0 to 2.2.3. The
// reader, the writer and RecordSize all go by this, so whatever is read can
// be written back; versions above the model's window are refused apart.
bool HasCtlRecords(std::uint32_t version) noexcept;

class TRegCtlConfig {
public:
    using TRate = fixed::TFloatPrec<int, 1, 4, 0, 99999>;
    using TPercent = fixed::TFixedPrec<int, 1, -1000, 1000>;
    using TMeoTime0 = fixed::TFixedPrec<int, 1, 0, 9999>;
    using TValue = fixed::TValBase<std::int32_t>;

    // Fields of OperatorAccess.
    enum TAccessField : unsigned { afControl = 0, afManualMode = 1, afSetpoint = 2, afCoeff = 3 };

    TRegConfig* Owner = nullptr;
    std::uint32_t Index = 0;
    std::string Label;
    std::uint8_t Mode = 0;
    TRegChannelRef SetpointSource;
    std::uint32_t Feedback = 0;
    std::uint8_t ReservedByte = 0;
    std::uint16_t OperatorAccess = 0;
    // Zero at the types' fewest decimals, which is what the record gives back.
    TRegValue7 SetpointMin{0, 1};
    TRegValue7 SetpointMax{1000, 1};
    TRate SetpointRateLimit{0, 1};
    TRegValue7 SetpointValue{0, 1};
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
    bool AlarmActionEquals(const TRegCtlConfig& other) const;

    // 248 where HasCtlRecords, else 0.
    static std::size_t RecordSize(std::uint32_t version) noexcept;
    // A refused record leaves the regulator as it was.
    void ReadRecord(std::uint32_t version, const std::uint8_t* bytes, std::size_t size);
    std::size_t WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const;

    // ---- Texts ----
    std::string GetName() const;
    std::string ModeText() const;
    std::string GetDescriptionText() const;
    static std::string GetNoneText();
    std::string GetSetpointSourceText() const;
    std::string GetSetpointSourceFullText() const;
    std::string GetFeedbackUnitsText() const;
    std::string GetValueWithUnitsText(const TValue& value) const;
    std::string GetRateWithUnitsText(const TValue& value) const;
    static std::string GetPercentText(const TValue& value);
    static std::string GetPercentRateText(const TValue& value);
    std::string AlarmValueText() const { return GetPercentText(AlarmValue); }
    std::string GetAlarmActionText() const;
    std::string GetAlarmText() const;
    std::string AntiWindupText() const;
    // Level 0 none, 1 granted, 2 by password; a stored 3 reads as 0.
    std::uint8_t GetAccessLevel(unsigned field) const noexcept;
    std::string GetAccessLevelText(unsigned field) const;
    std::string MeoCycleTimeText() const;
    std::string MeoFullTravelTimeText() const;
    std::string MeoMinSwitchIntervalText() const;
    std::string MeoBacklashTimeText() const;

    // ---- Checks ----
    bool IsCPbInRange() const noexcept;
    bool IsMeoCycleTimeInRange() const noexcept;
    bool IsMeoFullTravelTimeInRange() const noexcept;
    bool IsMeoMinSwitchIntervalInRange() const noexcept;
    bool IsMeoBacklashTimeInRange() const noexcept;
    // True for a valid or empty expression.
    bool CheckExpression(TRegInfo::TRegExprCheckResult& result) const;
};

// ---- Tag fields ----

class TRegTagFieldConfig {
public:
    static constexpr std::size_t RecordBytes = 248;

    std::uint8_t Type = 0;
    std::array<std::uint8_t, 24> Name{};     // code page 1251, zero-terminated
    std::array<std::uint8_t, 220> Params{};  // code page 1251, zero-terminated

    void Clear() { *this = TRegTagFieldConfig(); }
    // Name over 23 and Params over 219 characters, each up to its first zero.
    bool operator==(const TRegTagFieldConfig& other) const;
    // The type and, for the types that have parameters, all 220 bytes.
    bool ParamsEqual(const TRegTagFieldConfig& other) const;

    // 248 from 2.1.53, 0 before; below 1.5 the version is refused.
    static std::size_t RecordSize(std::uint32_t version);
    // A refused record leaves the field as it was.
    void ReadRecord(std::uint32_t version, const std::uint8_t* bytes, std::size_t size);
    std::size_t WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const;
};

// Description lines of tag field `index`; always true.
bool DescribeTagField(const TRegConfig& config, unsigned index, rtl::TStringList& lines);

// ---- Remote text panels ----

class TRegCPConfigItem {
public:
    static constexpr std::size_t MaxTextLength = 64;

    std::int32_t Address = 1;
    std::int32_t Time = 1;
    std::int32_t Align = 0;
    std::string Text;  // 8-bit, as the panel shows it

    bool operator==(const TRegCPConfigItem& other) const = default;

    // Raises rtl::Exception with the reason when the text cannot be shown.
    static void CheckText(const std::string& text);
};

class TRegCPConfig {
public:
    static constexpr std::size_t RecordBytes = 250;
    // Bytes for the screens after the 4-byte head.
    static constexpr std::size_t ScreenBytes = 246;

    std::int32_t Format = 1;
    std::vector<TRegCPConfigItem> Items;
    bool Modified = false;

    // Format and Modified stay.
    void Clear() { Items.clear(); }
    bool operator==(const TRegCPConfig& other) const {
        return Format == other.Format && Items == other.Items;
    }

    // Appends when index is not below the screen count.
    void Insert(const TRegCPConfigItem& item, std::size_t index);
    // Positions outside the list raise rtl::ERangeError.
    void Delete(std::size_t index);
    void Exchange(std::size_t i, std::size_t j);
    // True, or rtl::Exception naming the first screen that does not fit or
    // cannot be shown.
    bool CheckSize() const;

    // Screens read before a failure stay.
    void ReadRecords(std::uint32_t version, const std::uint8_t* bytes, std::size_t size);
    std::size_t WriteRecords(std::uint32_t version, std::vector<std::uint8_t>& out) const;
};
