#pragma once
// What the two dialogs of the remote text panels do, free of widgets: the
// panel settings' read and write over the panel master (brightness,
// address and speed) with the messages they end in, and the text picker's
// lists of value fields and escapes with what inserting an entry puts into
// the text.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/StringTable.h"

namespace CPMaster {
class TCPMaster;
}
class TRegInfo;

inline const rtl::StringTable CPPanelDialogTexts{{
    {1720, "Перевод строки"},
    {1721, "Размер шрифта: 8"},
    {1722, "Размер шрифта: 12"},
    {1723, "Размер шрифта: 16"},
    {1724, "Размер шрифта: 24"},
    {1725, "Размер шрифта: 32"},
    {1726, "Значение %s"},
}};

namespace Configurator {

// ---- Panel settings ----

// The rates of the panel's speed codes, code 0 first.
inline constexpr std::uint32_t CPPanelSpeeds[] = {115200, 57600, 38400, 19200, 9600};
// The code of a rate, -1 for a rate the panel has no code for.
int CPSpeedCode(std::uint32_t baudRate);

// The track bar runs from -1 to 31; -1 goes out as 255, and a 255 read
// back shows as -1, any other byte above 31 as 31.
inline constexpr int CPBrightnessMin = -1;
inline constexpr int CPBrightnessMax = 31;
int CPBrightnessOfByte(std::uint8_t value);
std::uint8_t CPByteOfBrightness(int position);

struct TCPPanelMessage {
    enum TKind { Error, Information } Kind = Error;
    std::string Text;
    friend bool operator==(const TCPPanelMessage&, const TCPPanelMessage&) = default;
};

struct TCPPanelRead {
    std::optional<int> Brightness;          // the track bar's new position
    std::optional<TCPPanelMessage> Message;  // why there is none
};

// Each opens the master's port, talks to the panel at address and closes
// the port again, whatever came of it.
TCPPanelRead ReadPanelBrightness(CPMaster::TCPMaster& master, std::uint8_t address);
// Writes the brightness to all 24 places, then the new address and speed
// code (still to the old address); a speed code below 0 is refused before
// anything is sent. The messages in the order to show them.
std::vector<TCPPanelMessage> WritePanelSettings(CPMaster::TCPMaster& master, std::uint8_t address, int brightness,
                                                int newAddress, int speedCode);

// ---- Text picker ----

struct TCPPickerEntry {
    std::string Caption;
    std::string Description;
    friend bool operator==(const TCPPickerEntry&, const TCPPickerEntry&) = default;
};

// The picker's pages in their order: the four channel pages, the escapes,
// the help.
enum TCPPickerPage : int { cppAI = 0, cppAO, cppDI, cppDO, cppEscapes, cppHelp, cppCount };
inline constexpr const char* CPPickerPageCaptions[cppCount] = {"&АВ", "А&Е", "&ДВ", "&Р", "&Спецсимволы",
                                                               "С&правка"};

// A channel page's entries by the device's channels of its kind ("a1" ...
// with "Значение <name>"); empty when the device has none, and then the
// page is hidden.
std::vector<TCPPickerEntry> CPPickerChannelEntries(const TRegInfo& info, TCPPickerPage page);
std::vector<TCPPickerEntry> CPPickerEscapeEntries();
// The value field syntax the panel interprets.
extern const char* const CPPickerHelpText;
// What an entry of the page puts at the caret: a percent sign and the
// caption on a channel page, the caption itself for an escape, nothing on
// the help page.
std::string CPPickerInsertion(TCPPickerPage page, const std::string& caption);

}  // namespace Configurator
