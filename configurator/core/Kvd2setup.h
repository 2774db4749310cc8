#pragma once
// The remote indicator's own settings over Modbus RTU from a serial port
// of the computer, free of widgets: the form's values as the user left
// them, the checks before a read or a write, the register mapping, the
// two exchanges and the values kept in the configurator's settings store.
//
// Holding registers of the indicator: 100 brightness, 101 font number,
// 106 its Modbus address, 107 its speed code (the position in
// KVD2BaudRates); 102 to 105 and 108 to 112 are read with the block only.

#include <cstdint>
#include <optional>
#include <string>

namespace ModbusMaster {
class CBaseModbus;
}
namespace rtl {
class TCustomIniFile;
}

namespace Configurator {

inline constexpr std::uint16_t KVD2FirstRegister = 100;
inline constexpr std::uint16_t KVD2RegisterCount = 13;
inline constexpr std::uint16_t KVD2LinkRegister = 106;  // address and speed code
inline constexpr std::uint32_t KVD2BaudRates[] = {9600, 19200};
inline constexpr int KVD2BaudRateCount = 2;
// The indicator takes the first pair before it is asked to change its link.
inline constexpr std::uint32_t KVD2WritePauseMs = 100;
inline constexpr const char* KVD2SetupSection = "KVD2SetupDialog";

// The controls of the dialog: the port text, the baud lists' positions
// (-1 none) and the number edits' texts.
struct TKVD2SetupForm {
    std::string Port;
    int ConnBaudIndex = 0;
    std::string ConnAddress = "1";
    int ParamBaudIndex = 0;
    std::string ParamAddress = "1";
    std::string ParamFontSize = "0";
    std::string ParamBrightness = "0";
};

enum class TKVD2Field { Port, ConnAddress, ParamBaudrate, ParamAddress, FontSize, Brightness };

// Why a read or a write does not start, and the control to focus.
struct TKVD2Refusal {
    TKVD2Field Field;
    std::string Text;
};

struct TKVD2Connection {
    std::string Port;
    std::uint32_t BaudRate = 9600;
    std::uint8_t Unit = 1;
};

// What the dialog reads from and writes to the indicator.
struct TKVD2Settings {
    std::uint16_t Brightness = 0;
    std::uint16_t FontSize = 0;
    std::uint16_t Address = 1;
    std::uint16_t BaudCode = 0;
};

// The port must be named and the connection address lie in 1..8.
std::optional<TKVD2Refusal> CheckKVD2Connection(const TKVD2SetupForm& form, TKVD2Connection& connection);
// The connection check, then a chosen indicator speed, its address in
// 1..8, a font in 0..9 and a brightness in 0..255; the first failure wins.
std::optional<TKVD2Refusal> CheckKVD2Write(const TKVD2SetupForm& form, TKVD2Connection& connection,
                                           TKVD2Settings& settings);

// The list position of a speed code; -1 for a code the list has no entry for.
int KVD2BaudIndex(std::uint16_t code);
// The read values into the form; the connection stays as it is.
void ShowKVD2Settings(const TKVD2Settings& settings, TKVD2SetupForm& form);

// Function 3 on registers 100 to 112 at the unit. EMBError on failure.
TKVD2Settings ReadKVD2Settings(ModbusMaster::CBaseModbus& link, std::uint8_t unit);
// Brightness and font to 100, the pause, then address and speed code to
// 106, both to the unit. EMBError on failure; a failure of the second
// request leaves the first in effect.
void WriteKVD2Settings(ModbusMaster::CBaseModbus& link, std::uint8_t unit, const TKVD2Settings& settings,
                       std::uint32_t pauseMs = KVD2WritePauseMs);
// The same over the connection's serial port, 8 data bits, no parity and
// one stop bit, open only for the exchange.
TKVD2Settings ReadKVD2Settings(const TKVD2Connection& connection);
void WriteKVD2Settings(const TKVD2Connection& connection, const TKVD2Settings& settings);

// The stored values over the form's; a handed device address replaces
// both stored addresses. A stored baud rate the lists lack selects the first.
void LoadKVD2Setup(const rtl::TCustomIniFile& ini, std::optional<int> deviceAddress, TKVD2SetupForm& form);
// All seven values; an edit whose text is no number leaves its stored value.
void SaveKVD2Setup(rtl::TCustomIniFile& ini, const TKVD2SetupForm& form);

}  // namespace Configurator
