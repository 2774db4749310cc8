#include "configurator/core/Aooutputforms.h"

#include <algorithm>
#include <iterator>

#include "model/Regconfig.h"
#include "model/Regdescribetext.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"

namespace {

const rtl::StringTable AOOutputFormTexts({{46, "Ошибка. Некорректное значение hash-кода (%s)"}});

const char* const IPAddressError = "Ошибка. Некорректный IP адрес";
const char* const PIDRangeEqualError = "Ошибка. Параметр выход регулятора: <низ> и <верх> не должны совпадать";
const char* const PIDLowRangeError =
    "Ошибка. Параметр <выход регулятора: низ> должен находиться в диапазоне от 0 до 100%";
const char* const PIDHighRangeError =
    "Ошибка. Параметр <выход регулятора: верх> должен находиться в диапазоне от 0 до 100%";
const char* const NoInterfaceError = "Выберите интерфейс";

constexpr int MaxSerialAddress = 247;

template <std::size_t N>
std::string AOFormEnumText(int value, const char* const (&texts)[N]) {
    return EnumText(value, texts, static_cast<int>(N));
}

std::uint32_t Held(int value, int low, int high) {
    return static_cast<std::uint32_t>(std::clamp(value, low, high));
}

int AOSignalKind(const TRegInfo& info, int typeIndex) {
    if (typeIndex < 0 || static_cast<std::size_t>(typeIndex) >= info.AOControlTypes.size()) return -1;
    return info.AOControlTypes[static_cast<std::size_t>(typeIndex)];
}

bool IsModbusEthernet(std::uint8_t protocol) { return protocol <= 1; }

void LoadRegulatorForm(const TRegAOConfig& ao, TAOSignalForm& form) {
    form.Regulator = static_cast<int>(ao.RegulatorIndex);
    form.OutputDeviceType = ao.RegulatorDeviceType;
    form.PIDLowSetup = SetupNumericEdit(ao.PIDLow);
    form.PIDHighSetup = SetupNumericEdit(ao.PIDHigh);
    form.OutputLowSetup = SetupNumericEdit(ao.OutputLow);
    form.OutputHighSetup = SetupNumericEdit(ao.OutputHigh);
}

void StoreSerialForm(TRegAOConfig& ao, std::uint8_t protocol, const TAOSignalForm& form, std::uint16_t hash) {
    ao.SerialInterface = Held(form.Interface, 0, 255);
    ao.SerialDeviceAddress = Held(form.DeviceAddress, 1, MaxSerialAddress) - 1;
    switch (protocol) {
        case 0:
            ao.ModbusRegisterType = Held(form.RegisterType, 0, 1);
            ao.ModbusRegisterAddress = Held(form.RegisterAddress, 0, 65535);
            ao.ModbusValueType = static_cast<std::uint8_t>(Held(form.ValueType, 0, 14));
            break;
        case 1:
            ao.RNetChannel = Held(form.RNetChannel, 0, 15);
            ao.RNetRegisterAddress = Held(form.RNetRegisterAddress, 0, 9999);
            ao.RNetDecimals = Held(form.RNetDecimals, 0, 6);
            break;
        case 2:
            ao.OwenHash = hash;
            ao.OwenValueType = Held(form.OwenValueType, 0, 6);
            break;
        case 3: ao.ElemerChannel = Held(form.ElemerChannel, 0, 99); break;
        default: break;
    }
}

template <class Value>
Value Edited(const Value& stored, const std::optional<double>& number) {
    Value value = stored;
    if (number) StoreNumericEdit(*number, value);
    return value;
}

std::optional<TAOFormError> StoreRegulatorForm(const TRegConfig& config, TRegAOConfig& ao, const TAOSignalForm& form) {
    const auto low = Edited(ao.PIDLow, form.PIDLow);
    const auto high = Edited(ao.PIDHigh, form.PIDHigh);
    const bool oldFirmware = HasAOOutputDeviceType(config.Info.FirmwareVersion);
    if (low.Value == high.Value) return TAOFormError{TAOSignalField::PIDLow, PIDRangeEqualError};
    if (oldFirmware && (low.Value < 0 || low.Value > 1000))
        return TAOFormError{TAOSignalField::PIDLow, PIDLowRangeError};
    if (oldFirmware && (high.Value < 0 || high.Value > 1000))
        return TAOFormError{TAOSignalField::PIDHigh, PIDHighRangeError};
    ao.RegulatorIndex = static_cast<std::uint32_t>(std::max(form.Regulator, 0));
    if (oldFirmware) ao.RegulatorDeviceType = static_cast<std::uint8_t>(Held(form.OutputDeviceType, 0, 1));
    ao.PIDLow = low;
    ao.PIDHigh = high;
    ao.OutputLow = Edited(ao.OutputLow, form.OutputLow);
    ao.OutputHigh = Edited(ao.OutputHigh, form.OutputHigh);
    return std::nullopt;
}

}  // namespace

TAOCANLimits AOCANLimits(const TRegInfo& info) {
    return {static_cast<int>(info.GetAOSignalCount()), info.GetSignalMaskWide(), info.GetSignalMask()};
}

bool HasAOOutputDeviceType(std::uint32_t firmware) noexcept {
    return firmware < RegVersion(2, 1, 160, 50) && !IsFirmwareLine22(firmware);
}

std::string OwenHashText(std::uint16_t hash) { return rtl::Format("%.4X", unsigned(hash)); }

std::optional<std::uint16_t> ParseOwenHash(const std::string& text) {
    std::int32_t value = 0;
    if (!rtl::TryStrToInt("0x" + text, value)) return std::nullopt;
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFF);
}

TAOSignalLayout AOSignalLayout(const TRegConfig& config, const TAOSignalChoice& choice) {
    const TRegInfo& info = config.Info;
    TAOSignalLayout layout;
    layout.Kind = AOSignalKind(info, choice.TypeIndex);
    layout.SignalText = ListText(choice.TypeIndex, info.AOControlTypeNames);
    switch (layout.Kind) {
        case aoctRS485:
            layout.Serial = true;
            layout.ModbusRegister = choice.SerialProtocol == 0;
            layout.RNet = choice.SerialProtocol == 1;
            layout.Owen = choice.SerialProtocol == 2;
            layout.Elemer = choice.SerialProtocol == 3;
            layout.SignalText += ": " + AOFormEnumText(choice.SerialProtocol, SerialProtocolTexts);
            break;
        case aoctEthernet:
            layout.ModbusRegister = layout.IP = true;
            if (IsModbusEthernet(choice.EthProtocol))
                layout.SignalText += ": " + AOFormEnumText(choice.EthProtocol, EthProtocolTexts);
            break;
        case aoctCAN: layout.CAN = true; break;
        case aoctRegulator:
            layout.Regulator = true;
            layout.OutputDeviceType = HasAOOutputDeviceType(info.FirmwareVersion);
            break;
        default: break;
    }
    return layout;
}

TAOSignalForm LoadAOSignalForm(const TRegConfig& config, unsigned channel, const TAOSignalChoice& choice) {
    const TRegAOConfig& ao = config.AO.at(channel);
    const int kind = AOSignalKind(config.Info, choice.TypeIndex);
    TAOSignalForm form;
    form.Interface = static_cast<int>(ao.SerialInterface);
    form.DeviceAddress = static_cast<int>(ao.SerialDeviceAddress) + 1;
    form.RNetChannel = static_cast<int>(ao.RNetChannel);
    form.RNetRegisterAddress = static_cast<int>(ao.RNetRegisterAddress);
    form.RNetDecimals = static_cast<int>(ao.RNetDecimals);
    form.Hash = OwenHashText(ao.OwenHash);
    form.OwenValueType = static_cast<int>(ao.OwenValueType);
    form.ElemerChannel = static_cast<int>(ao.ElemerChannel);
    form.CANAddress = static_cast<int>(ao.CANDeviceAddress);
    form.CANChannelType = static_cast<int>(ao.CANChannelType);
    form.CANChannel = static_cast<int>(ao.CANChannel);
    if (kind == aoctRS485 && choice.SerialProtocol == 0) {
        form.RegisterType = static_cast<int>(ao.ModbusRegisterType);
        form.RegisterAddress = static_cast<int>(ao.ModbusRegisterAddress);
        form.ValueType = ao.ModbusValueType;
    } else if (kind == aoctEthernet && IsModbusEthernet(choice.EthProtocol)) {
        form.IPAddress = IPToText(ao.EthIPAddress);
        form.RegisterType = static_cast<int>(ao.EthRegisterType);
        form.RegisterAddress = static_cast<int>(ao.EthRegisterAddress);
        form.ValueType = ao.EthValueType;
    } else if (kind == aoctRegulator) {
        LoadRegulatorForm(ao, form);
    }
    return form;
}

std::optional<TAOFormError> StoreAOSignalForm(TRegConfig& config, unsigned channel, const TAOSignalChoice& choice,
                                              const TAOSignalForm& form) {
    TRegAOConfig& ao = config.AO.at(channel);
    switch (AOSignalKind(config.Info, choice.TypeIndex)) {
        case aoctRS485: {
            std::uint16_t hash = ao.OwenHash;
            if (choice.SerialProtocol == 2) {
                const auto parsed = ParseOwenHash(form.Hash);
                if (!parsed) return TAOFormError{TAOSignalField::Hash, rtl::Format(rtl::LoadStr(46), form.Hash)};
                hash = *parsed;
            }
            StoreSerialForm(ao, choice.SerialProtocol, form, hash);
            return std::nullopt;
        }
        case aoctEthernet: {
            if (!IsModbusEthernet(choice.EthProtocol)) return std::nullopt;
            std::uint32_t ip = 0;
            if (!TextToIP(form.IPAddress, ip)) return TAOFormError{TAOSignalField::IPAddress, IPAddressError};
            ao.EthIPAddress = ip;
            ao.EthRegisterType = Held(form.RegisterType, 0, 1);
            ao.EthRegisterAddress = Held(form.RegisterAddress, 0, 65535);
            ao.EthValueType = static_cast<std::uint8_t>(Held(form.ValueType, 0, 14));
            return std::nullopt;
        }
        case aoctCAN: {
            const TAOCANLimits limits = AOCANLimits(config.Info);
            ao.CANDeviceAddress = Held(form.CANAddress, 0, limits.MaxAddress);
            ao.CANChannelType = Held(form.CANChannelType, 0, limits.ChannelTypes - 1);
            ao.CANChannel = Held(form.CANChannel, 0, limits.MaxChannel);
            return std::nullopt;
        }
        case aoctRegulator: return StoreRegulatorForm(config, ao, form);
        default: return std::nullopt;
    }
}

TAOControlForm LoadAOControlForm(const TRegAOConfig& channel) {
    TAOControlForm form;
    form.Interface = channel.GetInterfaceIndex(channel.ExtInterface);
    form.Protocol = channel.ExtSerialProtocol;
    form.DeviceAddress = channel.ExtSerialDeviceAddress;
    form.RegisterAddress = channel.ExtSerialRegisterAddress;
    form.ValueType = channel.ExtSerialValueType;
    return form;
}

bool ShowsAOControlTarget(const TRegAOConfig& channel, int interfacePosition) {
    std::uint8_t code = 0;
    return channel.GetInterfaceByIndex(interfacePosition, code) && (code == 1 || code == 2);
}

std::optional<std::string> StoreAOControlForm(TRegAOConfig& channel, const TAOControlForm& form) {
    std::uint8_t code = 0;
    if (!channel.GetInterfaceByIndex(form.Interface, code)) return std::string(NoInterfaceError);
    using L = TAOControlLimits;
    channel.ExtInterface = code;
    channel.ExtSerialDeviceAddress =
        static_cast<std::uint8_t>(Held(form.DeviceAddress, L::MinDeviceAddress, L::MaxDeviceAddress));
    channel.ExtSerialRegisterAddress = static_cast<std::uint16_t>(Held(form.RegisterAddress, 0, L::MaxRegisterAddress));
    channel.ExtSerialValueType = static_cast<std::uint8_t>(Held(form.ValueType, 0, 14));
    return std::nullopt;
}
