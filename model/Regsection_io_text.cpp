// Texts, comparisons of the settings that matter per source or mode, and
// description lines of analog outputs, discrete inputs and outputs.

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "model/Regdescribetext.h"
#include "platform/Format.h"
#include "platform/StringList.h"

namespace {


// From this firmware the DO mode names carry heater/cooler and open/close,
// and the AO regulator output device is no longer a setting of its own.
constexpr std::uint32_t SplitModesVersion = RegVersion(2, 1, 160, 50);

// Taking the table by array reference lets the compiler deduce N, so the length passed to EnumText
// follows the table when an entry is added. A plain pointer would not match this parameter.
template <std::size_t N>
std::string TextOf(unsigned value, const char* const (&texts)[N]) {
    return EnumText(static_cast<int>(value), texts, static_cast<int>(N));
}

// In this and the following tables the position of a text is the stored setting value. Entries may
// be appended, but reordering them would relabel existing configurations.
const char* const DIRegisterTypeTexts[] = {"Discrete input", "Coil", "Input register", "Holding register"};
const char* const DICANChannelTypeTexts[] = {"ДВ", "Р"};
// Shared by the regulator device type of analog outputs and the PWM device type of discrete
// outputs, so a change here shows up in both descriptions.
const char* const OutputDeviceTexts[] = {"нагреватель", "холодильник"};
const char* const ErrorModeTexts[] = {"фикс. значение", "сохр. текущее"};
const char* const SensorTypeTexts[] = {"NAMUR", "сухой контакт"};
const char* const ActuatorDirectionTexts[] = {"открыть", "закрыть"};
const char* const ExtSerialProtocolTexts[] = {"Modbus RTU"};
const char* const ExtCANProtocolTexts[] = {"CAN v1", "CAN v2"};
// This table and the next one both translate AlarmState; GetAlarmStateText picks between them by
// mode. Value 1 therefore reads as "уст. активн." for a plain output but as "открыть" for an
// actuator.
const char* const DiscreteAlarmTexts[] = {"сохр. тек.", "уст. активн.", "уст. неактивн."};
const char* const ActuatorAlarmTexts[] = {"сохр. тек.", "открыть", "закрыть"};
// Indexed by AlarmDutyOn, not by AlarmState: 0 keeps the current duty and 1 applies the fixed
// AlarmDuty.
const char* const PWMAlarmTexts[] = {"сохр. тек.", "уст. фикс."};

const std::string TargetOffText = "<выключено>";

bool SameNumber(const fixed::TValBase<std::int32_t>& a, const fixed::TValBase<std::int32_t>& b) {
    return fixed::Compare(a, b) == 0;
}

// Types 2 and 3 are the Modbus input and holding registers, 16-bit words from which one bit has to
// be picked. Types 0 and 1 already address a single bit, so their stored bit number is neither
// compared nor printed.
bool HasBit(std::uint32_t registerType) noexcept { return registerType == 2 || registerType == 3; }

// Modes 1 and 3 use the pulse settings, modes 2 and 4 the actuator direction. Modes 0, 5 and 6 are
// accepted too but belong to neither group, so code that branches on these two helpers needs a
// path for them.
bool PWMMode(std::uint8_t mode) noexcept { return mode == 1 || mode == 3; }
bool ActuatorMode(std::uint8_t mode) noexcept { return mode == 2 || mode == 4; }

// The external target of an analog or discrete output, one shape for both.
struct TExternalTarget {
    // Selects the group of fields that counts: 1 and 2 use the serial ones, 3 the Ethernet ones, 4
    // the CAN ones, and 0 means no target. The other groups are still filled in, but
    // ExternalTargetText ignores them.
    std::uint8_t Interface;
    std::uint8_t SerialProtocol;
    std::uint32_t SerialDevice;
    std::uint16_t SerialRegister;
    std::uint8_t EthProtocol;
    std::uint16_t EthRegister;
    std::uint32_t EthIP;
    std::uint8_t CANProtocol;
    std::uint8_t CANDevice;
    std::uint8_t CANChannel;
};

// Works for any output class that has these Ext members. The values are matched to TExternalTarget
// purely by position, so a field added or moved there must be moved here as well; two swapped
// fields of the same width, such as the serial and Ethernet registers, would still compile.
template <class Output>
TExternalTarget ExternalTargetOf(const Output& o) {
    return {o.ExtInterface,   o.ExtSerialProtocol,     o.ExtSerialDeviceAddress, o.ExtSerialRegisterAddress,
            o.ExtEthProtocol, o.ExtEthRegisterAddress, o.ExtEthIPAddress,        o.ExtCANProtocol,
            o.ExtCANDeviceAddress, o.ExtCANChannel};
}

// Falls back to the "off" text in three cases: code 0, a code the device does not list, and a
// listed code outside 1 to 4. The position must be checked before it is used to fetch the
// interface name, because a missing code yields a negative one.
std::string ExternalTargetText(const TRegInfo& info, const TExternalTarget& t) {
    const int position = info.IndexOfInterface(t.Interface);
    if (t.Interface == 0 || position < 0) return TargetOffText;
    const std::string name = info.InterfaceNames.Strings(position);
    switch (t.Interface) {
        case 1:
        case 2:
            return rtl::Format("интерфейс: %s; протокол: %s; адрес устройства: %u; адрес регистра: %u", name,
                               TextOf(t.SerialProtocol, ExtSerialProtocolTexts), t.SerialDevice,
                               unsigned(t.SerialRegister));
        case 3:
            return rtl::Format("интерфейс: %s; протокол: %s; адрес устройства: %s; адрес регистра: %u", name,
                               TextOf(t.EthProtocol, EthProtocolTexts), IPToText(t.EthIP), unsigned(t.EthRegister));
        case 4:
            return rtl::Format("интерфейс: %s; протокол: %s; адрес устройства: %u; номер канала: %u", name,
                               TextOf(t.CANProtocol, ExtCANProtocolTexts), unsigned(t.CANDevice),
                               unsigned(t.CANChannel));
        default: return TargetOffText;
    }
}

// An empty expression passes, since leaving it blank is a legitimate setting for the outputs that
// use this helper. The full verdict stays in `result`, so a caller can still tell ExprErrEmpty
// from ExprOk after a true return.
bool CheckedExpression(const TRegInfo& info, const std::string& expression, TRegInfo::TRegExprCheckResult& result) {
    result = info.CheckExpression(expression, 0);
    return result.Type == ExprOk || result.Type == ExprErrEmpty;
}

}  // namespace

// ---- Analog outputs ----

bool TRegAOConfig::ControlParamsEqual(const TRegAOConfig& o) const {
    // Only settings that the current control code puts to use take part. Two RS-485 outputs with
    // SerialProtocol 0 that differ just in RNetChannel compare as equal, because that channel
    // belongs to protocol 1.
    const int code = ControlCode();
    if (code != o.ControlCode()) return false;
    switch (code) {
        case aoctRS485:
            if (SerialProtocol != o.SerialProtocol || SerialInterface != o.SerialInterface ||
                SerialDeviceAddress != o.SerialDeviceAddress)
                return false;
            // The line settings already match here, so each protocol adds its own addressing. A
            // protocol outside 0 to 3 has no further fields to compare and the outputs count as
            // equal.
            switch (SerialProtocol) {
                case 0:
                    return ModbusRegisterType == o.ModbusRegisterType &&
                           ModbusRegisterAddress == o.ModbusRegisterAddress && ModbusValueType == o.ModbusValueType;
                case 1:
                    return RNetChannel == o.RNetChannel && RNetRegisterAddress == o.RNetRegisterAddress &&
                           RNetDecimals == o.RNetDecimals;
                case 2: return OwenHash == o.OwenHash && OwenValueType == o.OwenValueType;
                case 3: return ElemerChannel == o.ElemerChannel;
                default: return true;
            }
        case aoctEthernet:
            if (EthProtocol != o.EthProtocol) return false;
            // Protocols from 2 up have no address or register settings here; DescribeAO likewise
            // prints no connection lines for them.
            if (EthProtocol >= 2) return true;
            return EthIPAddress == o.EthIPAddress && EthRegisterType == o.EthRegisterType &&
                   EthRegisterAddress == o.EthRegisterAddress && EthValueType == o.EthValueType;
        case aoctCAN:
            return CANDeviceAddress == o.CANDeviceAddress && CANChannelType == o.CANChannelType &&
                   CANChannel == o.CANChannel;
        case aoctRegulator:
            if (RegulatorIndex != o.RegulatorIndex) return false;
            // The firmware version comes from this object's owner alone. From SplitModesVersion
            // on, a leftover RegulatorDeviceType must not make two outputs differ.
            if (InfoOf(Owner).FirmwareVersion < SplitModesVersion && RegulatorDeviceType != o.RegulatorDeviceType)
                return false;
            return PIDLow.Value == o.PIDLow.Value && PIDHigh.Value == o.PIDHigh.Value &&
                   SameNumber(OutputLow, o.OutputLow) && SameNumber(OutputHigh, o.OutputHigh);
        default: return true;
    }
}

// ErrorValue has a meaning only in mode 0, the fixed value. In the hold mode a differing leftover
// value is ignored.
bool TRegAOConfig::ErrorValueEquals(const TRegAOConfig& o) const {
    return ErrorMode == o.ErrorMode && (ErrorMode != 0 || SameNumber(ErrorValue, o.ErrorValue));
}

// Without an expression in use the answer is true and `result` is left as the caller passed it, so
// it should be read only when this output has an expression.
bool TRegAOConfig::CheckExpression(TRegInfo::TRegExprCheckResult& result) const {
    if (!HasExpression()) return true;
    return CheckedExpression(InfoOf(Owner), Expression, result);
}

int TRegAOConfig::GetDigits() const {
    switch (ChannelKind()) {
        case 0: return AOCurrentRange(Owner->Info).Digits;
        case 1: return Digits.Value;
        default: return 0;
    }
}

std::string TRegAOConfig::GetUnitsText() const {
    switch (ChannelKind()) {
        case 0: return "мА";
        case 1: return Units;
        default: return std::string();
    }
}

// For a kind other than 0 or 1 neither argument is written. Callers must set both beforehand, as
// FormatValue does with infinities.
void TRegAOConfig::GetRange(float& low, float& high) const {
    const int kind = ChannelKind();
    if (kind == 0) {
        const TRegAOCurrentRange range = AOCurrentRange(Owner->Info);
        low = range.Low;
        high = range.High;
    } else if (kind == 1) {
        low = static_cast<float>(ScaleLow.AsDouble());
        high = static_cast<float>(ScaleHigh.AsDouble());
    }
}

// Each end of a scale keeps its own number of decimals, so a scale stored as 0 to 16.00 gives 0
// digits for the low end and 2 for the high one. Other kinds leave all four arguments untouched.
void TRegAOConfig::GetRangeAndDigits(float& low, float& high, int& lowDigits, int& highDigits) const {
    const int kind = ChannelKind();
    if (kind == 0) {
        const TRegAOCurrentRange range = AOCurrentRange(Owner->Info);
        low = range.Low;
        high = range.Second;
        lowDigits = highDigits = range.Digits;
    } else if (kind == 1) {
        low = static_cast<float>(ScaleLow.AsDouble());
        high = static_cast<float>(ScaleHigh.AsDouble());
        lowDigits = ScaleLow.Prec;
        highDigits = ScaleHigh.Prec;
    }
}

std::string TRegAOConfig::FormatValue(float value, const std::string& nanText,
                                      const std::string& outOfRangeText) const {
    // NaN has to be caught first: every ordered comparison with it is false, so it would slip
    // through the range test below and be formatted as a number.
    if (std::isnan(value)) return nanText;
    // A kind without a range has nothing to be outside of; a scale may run
    // downwards.
    float low = -std::numeric_limits<float>::infinity();
    float high = std::numeric_limits<float>::infinity();
    GetRange(low, high);
    // Both ends belong to the range. With a scale running from 100 down to 0 the limits become 0
    // and 100, so 50 and 100 are formatted while 120 returns outOfRangeText.
    if (value < std::min(low, high) || value > std::max(low, high)) return outOfRangeText;
    return FormatFloatPrec(GetDigits(), value);
}

std::string TRegAOConfig::GetErrorModeText() const { return TextOf(ErrorMode, ErrorModeTexts); }

std::string TRegAOConfig::GetErrorValueText() const { return ErrorValue.ToTextTrimmed(); }

std::string TRegAOConfig::GetErrorValueWithUnitsText() const {
    std::string text = GetErrorValueText();
    const std::string units = GetUnitsText();
    // The separating space is added only with a unit, so a kind without units gets no trailing
    // blank.
    if (!units.empty()) text += " " + units;
    return text;
}

std::string TRegAOConfig::GetErrorText() const {
    std::string text = GetErrorModeText();
    // The value is shown only for the fixed mode, matching what ErrorValueEquals compares.
    if (ErrorMode == 0) text += ": " + GetErrorValueWithUnitsText();
    return text;
}

std::string TRegAOConfig::ControlTypeText() const {
    return ListText(static_cast<int>(ControlTypeIndex), InfoOf(Owner).AOControlTypeNames);
}

std::string TRegAOConfig::NameText() const {
    return ListText(static_cast<int>(Index), InfoOf(Owner).AONames);
}

// The result is a position in the device's own interface list, not a code, and is negative when
// the device does not list the interface.
int TRegAOConfig::GetInterfaceIndex(std::uint8_t code) const { return InfoOf(Owner).IndexOfInterface(code); }

bool TRegAOConfig::GetInterfaceByIndex(int position, std::uint8_t& code) const {
    return InfoOf(Owner).GetInterfaceCode(position, code);
}

std::string TRegAOConfig::GetExternalTargetText() const {
    // An empty string means that this output cannot have an external target at all, while
    // "<выключено>" means that it can but none is active.
    if (!IsScaled()) return std::string();
    return ExternalTargetText(Owner->Info, ExternalTargetOf(*this));
}

// Appends to `lines` without clearing them. The checked access throws on a bad index before any
// line is added.
bool DescribeAO(const TRegConfig& config, unsigned index, rtl::TStringList& lines, bool withType,
                bool withProtocol) {
    const TRegAOConfig& ao = config.AO.at(index);
    const TRegInfo& info = config.Info;
    if (withType) lines.Add(rtl::Format("тип: %s", ao.ControlTypeText()));
    switch (ao.ControlCode()) {
        case aoctRS485:
            if (withProtocol) lines.Add(rtl::Format("протокол: %s", TextOf(ao.SerialProtocol, SerialProtocolTexts)));
            AddSerialLines(lines, ao.SerialInterface, ao.SerialDeviceAddress);
            AddSerialProtocolLines(lines, ao);
            return true;
        case aoctEthernet:
            // True is returned although no connection lines follow: the control code is known, and
            // these protocols have nothing to list.
            if (ao.EthProtocol > 1) return true;
            if (withProtocol) lines.Add(rtl::Format("протокол: %s", TextOf(ao.EthProtocol, EthProtocolTexts)));
            lines.Add(rtl::Format("IP адрес: %s", IPToText(ao.EthIPAddress)));
            AddModbusValueLines(lines, ao.EthRegisterType, ao.EthRegisterAddress, ao.EthValueType);
            return true;
        case aoctCAN:
            lines.Add(rtl::Format("адрес: %u", ao.CANDeviceAddress));
            lines.Add(rtl::Format("тип канала: %s", TextOf(ao.CANChannelType, AnalogCANChannelTypeTexts)));
            lines.Add(rtl::Format("канал: №%u", ao.CANChannel));
            return true;
        case aoctRegulator:
            lines.Add(rtl::Format("регулятор: %s", ListText(static_cast<int>(ao.RegulatorIndex), info.RegulatorNames)));
            // The device type is printed under the same version condition that ControlParamsEqual
            // uses; the two must change together, or outputs with identical descriptions could
            // compare as different.
            if (info.FirmwareVersion < SplitModesVersion)
                lines.Add(rtl::Format("тип: %s", TextOf(ao.RegulatorDeviceType, OutputDeviceTexts)));
            lines.Add(rtl::Format("ПИД, низ: %s %%", ao.PIDLow.ToTextTrimmed()));
            lines.Add(rtl::Format("ПИД, верх: %s %%", ao.PIDHigh.ToTextTrimmed()));
            lines.Add(rtl::Format("выход низ: %s", ao.OutputLow.ToTextTrimmed()));
            lines.Add(rtl::Format("выход верх: %s", ao.OutputHigh.ToTextTrimmed()));
            return true;
        // For the remaining codes the answer depends on the whole list, so lines the caller had
        // collected earlier, or the type line above, make it true.
        default: return lines.Count() > 0;
    }
}

// ---- Discrete inputs ----

bool TRegDIConfig::SignalParamsEqual(const TRegDIConfig& o) const {
    // As with the analog outputs, the signal codes must match first and then only the settings of
    // that source are compared. The lambdas hold groups of fields that several sources share.
    const std::uint8_t code = GetSignalType();
    if (code != o.GetSignalType()) return false;
    const auto modbus = [&] {
        return ModbusRegisterType == o.ModbusRegisterType && ModbusRegisterAddress == o.ModbusRegisterAddress &&
               (!HasBit(ModbusRegisterType) || ModbusBit == o.ModbusBit);
    };
    const auto rnet = [&] {
        return RNetChannel == o.RNetChannel && RNetRegisterAddress == o.RNetRegisterAddress && RNetBit == o.RNetBit;
    };
    const auto serial = [&] {
        return SerialInterface == o.SerialInterface && SerialDeviceAddress == o.SerialDeviceAddress;
    };
    switch (code) {
        case 1: {
            // Devices with HasDIInputSignal have separate on and off filters, the others a single
            // filter in milliseconds. Only the pair or the single value in use is compared, so
            // leftovers of the other form do not count.
            const bool filters = InfoOf(Owner).HasDIInputSignal()
                                     ? FilterOn.Value == o.FilterOn.Value && FilterOff.Value == o.FilterOff.Value
                                     : FilterMs.Value == o.FilterMs.Value;
            // The sensor type matters only where the input can have a NAMUR sensor; elsewhere a
            // difference in it is ignored.
            return filters && (!IsNamurSensor() || SensorType == o.SensorType);
        }
        case 2:
            if (SerialProtocol != o.SerialProtocol || !serial()) return false;
            switch (SerialProtocol) {
                case 0: return modbus();
                case 1: return rnet();
                case 2: return OwenHash == o.OwenHash && OwenValueType == o.OwenValueType;
                default: return true;
            }
        // Codes 3 and 11 imply their protocol, RNet here and Modbus below, so SerialProtocol is
        // not looked at for them.
        case 3: return serial() && rnet();
        case 4:
            return CANDeviceAddress == o.CANDeviceAddress && CANChannelType == o.CANChannelType &&
                   CANChannel == o.CANChannel;
        case 5: return ManualControl == o.ManualControl;
        case 6:
            if (EthProtocol != o.EthProtocol) return false;
            if (EthProtocol >= 2) return true;
            return EthIPAddress == o.EthIPAddress && EthRegisterType == o.EthRegisterType &&
                   EthRegisterAddress == o.EthRegisterAddress && (!HasBit(EthRegisterType) || EthBit == o.EthBit);
        case 11: return serial() && modbus();
        default: return true;
    }
}

// ManualControl is meaningful only while the signal code is 5, so a value of 1 kept under another
// source does not count as set.
bool TRegDIConfig::IsManualSet() const { return GetSignalType() == 5 && ManualControl == 1; }

// Code 5 depends on the device supporting channel state control. Codes such as 0 and 7 are refused
// here although DescribeDI accepts them, so the two functions answer different questions.
bool TRegDIConfig::IsSignalAllowed(std::uint8_t code) const {
    switch (code) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 6:
        case 11: return true;
        case 5: return InfoOf(Owner).HasChannelStateControl();
        default: return false;
    }
}

bool TRegDIConfig::IsNamurSensor() const {
    const TRegInfo& info = InfoOf(Owner);
    const std::uint32_t v = info.FirmwareVersion;
    if (IsFirmwareLine22(v) || v < RegVersion(2, 1, 128, 80)) return false;
    return Index < info.DIChannels.size() && info.DIChannels[Index].CounterKind == 2;
}

void TRegDIConfig::FixEventTypes() {
    const TRegInfo& info = InfoOf(Owner);
    // A channel the device does not list offers no condition types to check against, so its events
    // stay as they are.
    if (Index >= info.DIChannels.size()) return;
    const rtl::TStringList& offered = info.DIChannels[Index].ConditionNames;
    // With nothing offered there is no type to fall back on.
    if (offered.Count() == 0) return;
    for (TRegChannelEvent& e : Events) {
        // The list pairs each condition name with its type code as the attached object, so the
        // search is by code. An offered type is kept unchanged.
        if (offered.IndexOfObject(e.EventType()) >= 0) continue;
        // Only the low four bits hold the type; the high four carry other flags and must survive.
        // With Flags 0x35 and a first offered type of 2, the result is 0x30 | 0x02 = 0x32.
        e.Flags = static_cast<std::uint8_t>((e.Flags & 0xF0) | (offered.Objects(0) & 0x0F));
    }
}

bool TRegDIConfig::IsUsed() const {
    const std::uint8_t code = GetSignalType();
    // An input without a signal source is still in use if the device lets it have an expression.
    // The argument false stands for "no source", the same value CheckExpression passes when the
    // code is 0.
    return code != 0 || InfoOf(Owner).HasDIExpression(false);
}

bool TRegDIConfig::CheckExpression(TRegInfo::TRegExprCheckResult& result) const {
    const TRegInfo& info = InfoOf(Owner);
    const std::uint8_t code = GetSignalType();
    // Where no expression applies the answer is true and `result` is not written.
    if (!info.HasDIExpression(code != 0)) return true;
    result = info.CheckExpression(Expression, 0);
    // An empty expression is tolerated except with signal code 7, where it makes the check fail.
    return result.Type == ExprOk || (result.Type == ExprErrEmpty && code != 7);
}

// `name` is written only when true is returned.
bool TRegDIConfig::GetPhysicalInputName(std::string& name) const {
    const TRegInfo& info = InfoOf(Owner);
    if (Index >= info.DIChannels.size()) return false;
    const auto& channel = info.DIChannels[Index];
    switch (channel.CounterKind) {
        case 1: {
            // A number the device does not list names nothing.
            const auto n = static_cast<std::size_t>(channel.CounterNumber);
            // A negative number turns into a huge `n` in the conversion above, which is harmless
            // because `n` is used only after both tests pass.
            if (channel.CounterNumber < 0 || n >= info.DIChannels.size()) return false;
            name = info.DIChannels[n].Name;
            return true;
        }
        // Counter numbers are stored from zero and shown from one, so 0 becomes "ЧВ1".
        case 2: name = rtl::Format("%s%u", "ЧВ", static_cast<unsigned>(channel.CounterNumber + 1)); return true;
        default: return false;
    }
}

bool DescribeDI(const TRegConfig& config, unsigned index, rtl::TStringList& lines, bool withType,
                bool withProtocol, bool withInput) {
    const TRegDIConfig& di = config.DI.at(index);
    const TRegInfo& info = config.Info;
    if (withType) {
        // The raw mode number in braces, such as {9}, remains when the channel or the mode has no
        // name on this device.
        std::string mode = rtl::Format("{%d}", int(di.ModeIndex));
        if (index < info.DIChannels.size() && di.ModeIndex < info.DIChannels[index].ModeNames.size())
            mode = info.DIChannels[index].ModeNames[di.ModeIndex];
        lines.Add(rtl::Format("тип: %s", mode));
    }
    const auto modbus = [&](std::uint32_t registerType, std::uint32_t address, std::uint32_t bit) {
        lines.Add(rtl::Format("тип регистра: %s", TextOf(registerType, DIRegisterTypeTexts)));
        lines.Add(rtl::Format("адрес регистра: %u", address));
        // The bit is stored from zero and shown from one: a stored 0 prints as 1. The line is left
        // out for coils and discrete inputs, which have no bit to choose.
        if (HasBit(registerType)) lines.Add(rtl::Format("номер бита: %u", bit + 1));
    };
    const auto rnet = [&] {
        lines.Add(rtl::Format("канал: %u", di.RNetChannel));
        lines.Add(rtl::Format("адрес регистра: %u", di.RNetRegisterAddress));
        lines.Add(rtl::Format("номер бита: %u", di.RNetBit));
    };
    switch (di.GetSignalType()) {
        // These codes are known but have no settings to list, so the description succeeds with at
        // most the type line.
        case 0:
        case 7:
        case 9:
        case 10: return true;
        case 1: {
            std::string input;
            if (withInput && di.GetPhysicalInputName(input)) lines.Add(rtl::Format("вход: %s", input));
            // The same choice of filter fields as in SignalParamsEqual, so what is shown is also
            // what is compared.
            if (info.HasDIInputSignal())
                lines.Add(rtl::Format("фильтр: %s/%s с", di.FilterOn.ToTextTrimmed(), di.FilterOff.ToTextTrimmed()));
            else
                lines.Add(rtl::Format("фильтр: %s мс", di.FilterMs.ToTextTrimmed()));
            if (di.IsNamurSensor()) {
                // The table is indexed directly after a bounds check, so an unknown sensor code
                // prints an empty value after the label.
                const std::string sensor = di.SensorType < std::size(SensorTypeTexts)
                                               ? std::string(SensorTypeTexts[di.SensorType])
                                               : std::string();
                lines.Add(rtl::Format("тип сенсора: %s", sensor));
            }
            return true;
        }
        case 2:
            if (withProtocol) lines.Add(rtl::Format("протокол: %s", TextOf(di.SerialProtocol, SerialProtocolTexts)));
            AddSerialLines(lines, di.SerialInterface, di.SerialDeviceAddress);
            switch (di.SerialProtocol) {
                case 0: modbus(di.ModbusRegisterType, di.ModbusRegisterAddress, di.ModbusBit); break;
                case 1: rnet(); break;
                case 2:
                    // The precision pads the hash to four hexadecimal digits, so 0x1F prints as
                    // 001F.
                    lines.Add(rtl::Format("Hash-код: %.04X", unsigned(di.OwenHash)));
                    lines.Add(rtl::Format("тип значения: %s", TextOf(di.OwenValueType, OwenValueTypeTexts)));
                    break;
                default: break;
            }
            return true;
        case 3:
            AddSerialLines(lines, di.SerialInterface, di.SerialDeviceAddress);
            rnet();
            return true;
        case 4:
            lines.Add(rtl::Format("адрес: %u", di.CANDeviceAddress));
            lines.Add(rtl::Format("тип канала: %s", TextOf(di.CANChannelType, DICANChannelTypeTexts)));
            lines.Add(rtl::Format("канал: №%u", di.CANChannel));
            return true;
        case 5:
            // A device without channel state control gets no line here, yet the code is still
            // reported as described.
            if (info.HasChannelStateControl())
                lines.Add(rtl::Format("управление: %s", TextOf(di.ManualControl, ManualControlTexts)));
            return true;
        case 6:
            if (withProtocol) lines.Add(rtl::Format("протокол: %s", TextOf(di.EthProtocol, EthProtocolTexts)));
            if (di.EthProtocol < 2) {
                lines.Add(rtl::Format("IP адрес: %s", IPToText(di.EthIPAddress)));
                modbus(di.EthRegisterType, di.EthRegisterAddress, di.EthBit);
            }
            return true;
        case 11:
            AddSerialLines(lines, di.SerialInterface, di.SerialDeviceAddress);
            modbus(di.ModbusRegisterType, di.ModbusRegisterAddress, di.ModbusBit);
            return true;
        // An unknown code is reported as false, but the type line may already have been added by
        // then.
        default: return false;
    }
}

// ---- Discrete outputs ----

namespace {

// Mode settings; a mode beyond the device's seven is refused with `error`.
bool ModeParamsEqual(const TRegDOConfig& a, const TRegDOConfig& b, std::uint32_t error) {
    // Only the mode of `a` is examined, so callers must have found the two modes equal first.
    // `error` tells which comparison met the bad mode.
    if (a.Mode >= 7) throw EMervaneInvalid(error);
    if (PWMMode(a.Mode))
        return a.PWMDeviceType == b.PWMDeviceType && a.Period == b.Period && a.MinPulse == b.MinPulse;
    if (ActuatorMode(a.Mode)) return a.ActuatorDirection == b.ActuatorDirection;
    return true;
}

// On failure a PWM output is governed by its duty settings and every other mode by AlarmState, so
// only the matching part is compared. The modes must already be equal, as for ModeParamsEqual.
bool FailureParamsEqual(const TRegDOConfig& a, const TRegDOConfig& b, std::uint32_t error) {
    if (a.Mode >= 7) throw EMervaneInvalid(error);
    if (PWMMode(a.Mode)) return a.AlarmDutyOn == b.AlarmDutyOn && a.AlarmDuty.Value == b.AlarmDuty.Value;
    return a.AlarmState == b.AlarmState;
}

// Keeps the count within 1 to 9999, which also makes the narrowing to 16 bits lossless: 0 becomes
// 1, and 12000 becomes 9999.
std::uint16_t StepsInRange(std::int32_t steps) noexcept {
    return static_cast<std::uint16_t>(std::clamp<std::int32_t>(steps, 1, 9999));
}

}  // namespace

// True only for modes 1 to 4 on firmware older than SplitModesVersion. Later mode names already
// say which device is driven, so a separate type would repeat them.
bool TRegDOConfig::HasControlType() const {
    const std::uint32_t v = InfoOf(Owner).FirmwareVersion;
    return Mode >= 1 && Mode <= 4 && v < SplitModesVersion && !IsFirmwareLine22(v);
}

bool TRegDOConfig::ControlParamsEqual(const TRegDOConfig& o) const {
    // Comparing the modes first meets the precondition of the helpers below. It also means that
    // differing modes give false even if one is out of range, while two equal modes of 7 or more
    // throw.
    if (ControlCode() != o.ControlCode() || Mode != o.Mode || Polarity != o.Polarity) return false;
    if (!ModeParamsEqual(*this, o, 7894) || !FailureParamsEqual(*this, o, 7913)) return false;
    return ControlCode() != doctRegulator || RegulatorIndex == o.RegulatorIndex;
}

bool TRegDOConfig::PWMParamsEqual(const TRegDOConfig& o) const {
    // The short circuit matters: ModeParamsEqual runs only for equal modes, and throws if that
    // shared mode is 7 or more.
    return Mode == o.Mode && ModeParamsEqual(*this, o, 7954);
}

bool TRegDOConfig::AlarmParamsEqual(const TRegDOConfig& o) const {
    return Mode == o.Mode && FailureParamsEqual(*this, o, 7978);
}

bool TRegDOConfig::CheckExpression(TRegInfo::TRegExprCheckResult& result) const {
    if (!HasExpression()) return true;
    return CheckedExpression(InfoOf(Owner), Expression, result);
}

// Period is stored in time steps whose length depends on the device, so the conversion goes
// through its info.
double TRegDOConfig::GetPeriod() const { return static_cast<double>(InfoOf(Owner).TimeStepsToSeconds(Period)); }

// Out-of-range input is clamped without an error. Reading the value back may therefore give a
// different number of seconds than was set.
void TRegDOConfig::SetPeriod(double seconds) { Period = StepsInRange(InfoOf(Owner).SecondsToTimeSteps(seconds)); }

double TRegDOConfig::GetMinPulse() const {
    return static_cast<double>(InfoOf(Owner).TimeStepsToSeconds(MinPulse));
}

void TRegDOConfig::SetMinPulse(double seconds) {
    MinPulse = StepsInRange(InfoOf(Owner).SecondsToTimeSteps(seconds));
}

std::string TRegDOConfig::GetAlarmStateText() const {
    // Unlike the comparisons, a mode of 7 or more yields an empty text here and does not throw.
    if (!InfoOf(Owner).HasDOPolarity() || Mode >= 7) return std::string();
    if (PWMMode(Mode)) return TextOf(AlarmDutyOn, PWMAlarmTexts);
    if (ActuatorMode(Mode)) return TextOf(AlarmState, ActuatorAlarmTexts);
    return TextOf(AlarmState, DiscreteAlarmTexts);
}

std::string TRegDOConfig::GetAlarmText() const {
    if (!InfoOf(Owner).HasDOPolarity()) return std::string();
    std::string text = GetAlarmStateText();
    // The duty is appended only when a fixed one is applied; %g drops trailing zeros, so a duty of
    // 25 adds ": 25%".
    if (PWMMode(Mode) && AlarmDutyOn != 0) text += rtl::Format(": %g%%", static_cast<double>(AlarmDuty.Value));
    return text;
}

std::string TRegDOConfig::ControlTypeText() const {
    return ListText(static_cast<int>(ControlTypeIndex), InfoOf(Owner).DOControlTypeNames);
}

std::string TRegDOConfig::ModeText() const {
    return EnumValueText(InfoOf(Owner).DOModes, static_cast<TRegDOChannelMode>(Mode));
}

// Does not test the mode itself: the period and pulse lines are added for any mode, so the caller
// decides whether they make sense, as AppendDescription does with PWMMode.
void TRegDOConfig::AppendModeLines(rtl::TStringList& lines, bool withType) const {
    if (withType && HasControlType()) lines.Add(rtl::Format("тип: %s", TextOf(PWMDeviceType, OutputDeviceTexts)));
    lines.Add(rtl::Format("период: %g сек", GetPeriod()));
    lines.Add(rtl::Format("мин. имп.: %g сек", GetMinPulse()));
}

std::string TRegDOConfig::GetModeText(bool withType) const {
    rtl::TStringList lines;
    AppendModeLines(lines, withType);
    return JoinStrings(lines, "; ");
}

bool TRegDOConfig::AppendDescription(rtl::TStringList& lines, bool withMode, bool withType) const {
    const TRegInfo& info = InfoOf(Owner);
    // False means that the device has no DO polarity support, and `lines` is then untouched.
    if (!info.HasDOPolarity()) return false;
    if (withMode) lines.Add(rtl::Format("режим: %s", ModeText()));
    if (PWMMode(Mode)) {
        AppendModeLines(lines, withType);
    } else if (ActuatorMode(Mode) && withType && HasControlType()) {
        lines.Add(rtl::Format("тип: %s", TextOf(ActuatorDirection, ActuatorDirectionTexts)));
    }
    return true;
}

int TRegDOConfig::GetInterfaceIndex(std::uint8_t code) const { return InfoOf(Owner).IndexOfInterface(code); }

bool TRegDOConfig::GetInterfaceByIndex(int position, std::uint8_t& code) const {
    return InfoOf(Owner).GetInterfaceCode(position, code);
}

std::string TRegDOConfig::GetExternalTargetText() const {
    // As with analog outputs, the empty string marks an output that is not external, as distinct
    // from an external one whose target is switched off.
    if (!IsExternal()) return std::string();
    return ExternalTargetText(Owner->Info, ExternalTargetOf(*this));
}

bool DescribeDO(const TRegConfig& config, unsigned index, rtl::TStringList& lines, bool withType) {
    const TRegDOConfig& d = config.DO.at(index);
    if (withType) lines.Add(rtl::Format("тип: %s", d.ControlTypeText()));
    if (d.ControlCode() == doctRegulator)
        lines.Add(rtl::Format("регулятор: %s", ListText(static_cast<int>(d.RegulatorIndex), config.Info.RegulatorNames)));
    // The list is not cleared on entry, so lines already present also make this true. With an
    // empty list and no type requested, only a regulator output gives true.
    return lines.Count() > 0;
}
