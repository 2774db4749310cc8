#pragma once
// The recorder's Modbus slave interface for one configuration as an HTML
// page: which registers and bits hold which channel in which data type,
// for the firmware the configuration's device information names.

#include <string>

class TRegConfig;
class TTextWriter;

namespace Configurator {

inline constexpr const char* ModbusRegMapTitle = "Карта регистров для протокола Modbus";

// A configuration without device information gives only the head, the
// heading and the rule.
void BuildModbusRegMapHtml(TTextWriter& writer, const TRegConfig& config);

// The file name offered when the page is saved, without its extension.
std::string ModbusRegMapFileName(const TRegConfig& config);

}  // namespace Configurator
