#include "configurator/core/Kvd2setup.h"

#include <chrono>
#include <thread>

#include "ModbusMaster/MBRegisters.h"
#include "ModbusMaster/ModbusRTU.h"
#include "base/Enumports.h"
#include "operations/Regconfigop.h"
#include "platform/IniFile.h"
#include "platform/Numbers.h"

namespace Configurator {

namespace {

constexpr int KVD2MaxAddress = 8;

// The edits take digits only, so a sign or blanks are no number either.
std::optional<int> KVD2Number(const std::string& text) {
    std::int32_t value = 0;
    if (!IsDigitText(text, false) || !rtl::TryStrToInt(text, value)) return std::nullopt;
    return value;
}

bool KVD2InRange(const std::string& text, int low, int high, int& value) {
    const auto number = KVD2Number(text);
    if (!number || *number < low || *number > high) return false;
    value = *number;
    return true;
}

int KVD2StoredBaudIndex(std::int32_t baud) {
    for (int i = 0; i < KVD2BaudRateCount; ++i)
        if (KVD2BaudRates[i] == static_cast<std::uint32_t>(baud)) return i;
    return 0;
}

std::uint32_t KVD2BaudOf(int index) {
    return KVD2BaudRates[index >= 0 && index < KVD2BaudRateCount ? index : 0];
}

void SaveKVD2Number(rtl::TCustomIniFile& ini, const char* ident, const std::string& text) {
    if (const auto number = KVD2Number(text)) ini.WriteInteger(KVD2SetupSection, ident, *number);
}

ModbusMaster::CModbusRTU KVD2Transport(const TKVD2Connection& connection) {
    return ModbusMaster::CModbusRTU(connection.Port, connection.BaudRate, ModbusMaster::mbpNone,
                                    ModbusMaster::mbsOne);
}

}  // namespace

std::optional<TKVD2Refusal> CheckKVD2Connection(const TKVD2SetupForm& form, TKVD2Connection& connection) {
    if (form.Port.empty()) return TKVD2Refusal{TKVD2Field::Port, "Выберите COM-порт для связи с табло"};
    int unit = 0;
    if (!KVD2InRange(form.ConnAddress, 1, KVD2MaxAddress, unit))
        return TKVD2Refusal{TKVD2Field::ConnAddress, "Выберите адрес табло в сети Modbus"};
    connection.Port = form.Port;
    connection.BaudRate = KVD2BaudOf(form.ConnBaudIndex);
    connection.Unit = static_cast<std::uint8_t>(unit);
    return std::nullopt;
}

std::optional<TKVD2Refusal> CheckKVD2Write(const TKVD2SetupForm& form, TKVD2Connection& connection,
                                           TKVD2Settings& settings) {
    if (auto refusal = CheckKVD2Connection(form, connection)) return refusal;
    // A speed code read that the list lacks leaves no entry chosen; written
    // back as it stands, it could leave the indicator unreachable.
    if (form.ParamBaudIndex < 0 || form.ParamBaudIndex >= KVD2BaudRateCount)
        return TKVD2Refusal{TKVD2Field::ParamBaudrate, "Выберите скорость обмена табло"};
    int address = 0, font = 0, brightness = 0;
    if (!KVD2InRange(form.ParamAddress, 1, KVD2MaxAddress, address))
        return TKVD2Refusal{TKVD2Field::ParamAddress, "Выберите адрес табло в сети Modbus"};
    if (!KVD2InRange(form.ParamFontSize, 0, 9, font))
        return TKVD2Refusal{TKVD2Field::FontSize, "Выберите номер шрифта (от 0 до 9)"};
    if (!KVD2InRange(form.ParamBrightness, 0, 255, brightness))
        return TKVD2Refusal{TKVD2Field::Brightness, "Выберите значение яркости (от 0 до 255)"};
    settings.Brightness = static_cast<std::uint16_t>(brightness);
    settings.FontSize = static_cast<std::uint16_t>(font);
    settings.Address = static_cast<std::uint16_t>(address);
    settings.BaudCode = static_cast<std::uint16_t>(form.ParamBaudIndex);
    return std::nullopt;
}

int KVD2BaudIndex(std::uint16_t code) { return code < KVD2BaudRateCount ? code : -1; }

void ShowKVD2Settings(const TKVD2Settings& settings, TKVD2SetupForm& form) {
    form.ParamBrightness = std::to_string(settings.Brightness);
    form.ParamFontSize = std::to_string(settings.FontSize);
    form.ParamAddress = std::to_string(settings.Address);
    form.ParamBaudIndex = KVD2BaudIndex(settings.BaudCode);
}

TKVD2Settings ReadKVD2Settings(ModbusMaster::CBaseModbus& link, std::uint8_t unit) {
    ModbusMaster::TModbusCommand3 read(KVD2FirstRegister, KVD2RegisterCount);
    link.Transact(unit, read);
    const auto reg = [&read](std::uint16_t number) { return read.Value(number - KVD2FirstRegister); };
    return {reg(100), reg(101), reg(106), reg(107)};
}

void WriteKVD2Settings(ModbusMaster::CBaseModbus& link, std::uint8_t unit, const TKVD2Settings& settings,
                       std::uint32_t pauseMs) {
    ModbusMaster::TModbusCommand16WriteRegisters look(KVD2FirstRegister, {settings.Brightness, settings.FontSize});
    link.Transact(unit, look);
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    ModbusMaster::TModbusCommand16WriteRegisters line(KVD2LinkRegister, {settings.Address, settings.BaudCode});
    link.Transact(unit, line);
}

TKVD2Settings ReadKVD2Settings(const TKVD2Connection& connection) {
    auto link = KVD2Transport(connection);
    link.Open();
    return ReadKVD2Settings(link, connection.Unit);
}

void WriteKVD2Settings(const TKVD2Connection& connection, const TKVD2Settings& settings) {
    auto link = KVD2Transport(connection);
    link.Open();
    WriteKVD2Settings(link, connection.Unit, settings);
}

void LoadKVD2Setup(const rtl::TCustomIniFile& ini, std::optional<int> deviceAddress, TKVD2SetupForm& form) {
    const char* s = KVD2SetupSection;
    form.Port = ini.ReadString(s, "ConnPort", form.Port);
    form.ConnBaudIndex = KVD2StoredBaudIndex(
        ini.ReadInteger(s, "ConnBaudrate", static_cast<std::int32_t>(KVD2BaudOf(form.ConnBaudIndex))));
    const std::string handed = deviceAddress ? std::to_string(*deviceAddress) : std::string();
    form.ConnAddress = deviceAddress ? handed : ini.ReadString(s, "ConnAddress", form.ConnAddress);
    form.ParamBaudIndex = KVD2StoredBaudIndex(
        ini.ReadInteger(s, "ParamBaudrate", static_cast<std::int32_t>(KVD2BaudOf(form.ParamBaudIndex))));
    form.ParamAddress = deviceAddress ? handed : ini.ReadString(s, "ParamAddress", form.ParamAddress);
    form.ParamFontSize = ini.ReadString(s, "ParamFontSize", form.ParamFontSize);
    form.ParamBrightness = ini.ReadString(s, "ParamBrightness", form.ParamBrightness);
}

void SaveKVD2Setup(rtl::TCustomIniFile& ini, const TKVD2SetupForm& form) {
    const char* s = KVD2SetupSection;
    ini.WriteString(s, "ConnPort", form.Port);
    ini.WriteInteger(s, "ConnBaudrate", static_cast<std::int32_t>(KVD2BaudOf(form.ConnBaudIndex)));
    SaveKVD2Number(ini, "ConnAddress", form.ConnAddress);
    // No speed chosen (a code read that the list lacks): the stored one stays.
    if (form.ParamBaudIndex >= 0 && form.ParamBaudIndex < KVD2BaudRateCount)
        ini.WriteInteger(s, "ParamBaudrate", static_cast<std::int32_t>(KVD2BaudRates[form.ParamBaudIndex]));
    SaveKVD2Number(ini, "ParamAddress", form.ParamAddress);
    SaveKVD2Number(ini, "ParamFontSize", form.ParamFontSize);
    SaveKVD2Number(ini, "ParamBrightness", form.ParamBrightness);
}

}  // namespace Configurator
