#pragma once
// Shared by the description lines of the channel and function-block sections.

#include <cstdint>
#include <iterator>
#include <string>

#include "model/Registratorinfo.h"
#include "platform/Format.h"
#include "platform/StringList.h"

// Between single quotes, an inner quote doubled, so a unit such as
// "м'с" still reads back as one value.
inline std::string SingleQuoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + '\'';
}

// Sources on other devices: the same lists for every channel kind that
// reads or writes them.
inline constexpr const char* SerialProtocolTexts[] = {"Modbus RTU", "RNet", "Owen", "Элемер"};
inline constexpr const char* EthProtocolTexts[] = {"Modbus TCP", "Modbus UDP"};
inline constexpr const char* AnalogRegisterTypeTexts[] = {"Input register", "Holding register"};
inline constexpr const char* ModbusValueTypeTexts[] = {
    "signed 16bit",   "unsigned 16bit", "signed 32bit:c",   "unsigned 32bit:c", "float 32bit:a",
    "float 32bit:b",  "float 32bit:c",  "float 32bit:d",    "float dah",        "signed 32bit:a",
    "signed 32bit:b", "signed 32bit:d", "unsigned 32bit:a", "unsigned 32bit:b", "unsigned 32bit:d"};
inline constexpr const char* OwenValueTypeTexts[] = {"IEEE", "PIC", "Fixed_Dec", "Fixed_Bin",
                                                     "UInt8", "UInt16", "UInt32"};
inline constexpr const char* AnalogCANChannelTypeTexts[] = {"АВ", "АЕ"};
inline constexpr const char* ManualControlTexts[] = {"вручную", "Modbus Slave", "программа"};

// Interface and address of an RS-485 source; both fields are stored minus
// one.
inline void AddSerialLines(rtl::TStringList& lines, std::uint32_t interface, std::uint32_t address) {
    lines.Add(rtl::Format("интерфейс: RS-485 №%u", interface + 1));
    lines.Add(rtl::Format("адрес: %u", address + 1));
}

// An analog value in a Modbus register.
inline void AddModbusValueLines(rtl::TStringList& lines, std::uint32_t registerType, std::uint32_t address,
                                unsigned valueType) {
    lines.Add(rtl::Format("тип регистра: %s", EnumText(static_cast<int>(registerType), AnalogRegisterTypeTexts,
                                                       static_cast<int>(std::size(AnalogRegisterTypeTexts)))));
    lines.Add(rtl::Format("адрес регистра: %u", address));
    lines.Add(rtl::Format("тип значения: %s", EnumText(static_cast<int>(valueType), ModbusValueTypeTexts,
                                                       static_cast<int>(std::size(ModbusValueTypeTexts)))));
}

// The protocol's own lines of an analog channel on an RS-485 device.
template <class Channel>
void AddSerialProtocolLines(rtl::TStringList& lines, const Channel& c) {
    switch (c.SerialProtocol) {
        case 0: AddModbusValueLines(lines, c.ModbusRegisterType, c.ModbusRegisterAddress, c.ModbusValueType); break;
        case 1:
            lines.Add(rtl::Format("канал: %u", c.RNetChannel));
            lines.Add(rtl::Format("адрес регистра: %u", c.RNetRegisterAddress));
            lines.Add(rtl::Format("дес. точка: %u", c.RNetDecimals));
            break;
        case 2:
            lines.Add(rtl::Format("Hash-код: %.04X", static_cast<std::uint16_t>(c.OwenHash)));
            lines.Add(rtl::Format("тип значения: %s", EnumText(static_cast<int>(c.OwenValueType), OwenValueTypeTexts,
                                                               static_cast<int>(std::size(OwenValueTypeTexts)))));
            break;
        case 3: lines.Add(rtl::Format("канал: %u", c.ElemerChannel)); break;
        default: break;
    }
}
