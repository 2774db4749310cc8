#pragma once
// A remote indicator set up over Modbus: holding registers 100 to 112
// (100 brightness, 101 font number, 106 its address, 107 its speed code:
// 0 9600, 1 19200 baud; the rest unused), read by function 3 and written
// by function 16 only. A written address takes effect from the next
// request, a written speed code paces the replies after this one.

#include <cstdint>

#include "tools/recorder-emulator/EmulatorDevice.h"

namespace emulator {

inline constexpr const char* IndicatorProfileName = "indicator";
inline constexpr std::uint16_t IndicatorFirstRegister = 100;
inline constexpr std::uint16_t IndicatorLastRegister = 112;
inline constexpr std::uint16_t IndicatorAddressRegister = 106;
inline constexpr std::uint16_t IndicatorSpeedRegister = 107;

// The baud rate of a speed code; 0 for a code the indicator does not know.
unsigned IndicatorBaud(std::uint16_t code);

// Sets the device up as an indicator at its unit, its speed code the one
// of the line's baud (0 for any other). Brightness and font start at 200 and 3.
void InstallIndicator(Device& device, unsigned lineBaud);

}  // namespace emulator
