#pragma once
// The computer's serial ports for the port choices of the window programs.
//
// Ports come from the kernel's tty class: ttyS* backed by a real device
// (the placeholders of the legacy driver are left out), ttyUSB* and
// ttyACM*, named as the serial transport opens them ("ttyUSB0"). Ports
// without a device of their own, such as pseudo-terminals, are added from
// $RS_SERIAL_PORTS: paths separated by ':', each listed when it exists.

#include <string>
#include <string_view>

namespace rtl {
class TStringList;
}

// EnumSerialPorts on the list; false when there is none.
bool EnumComPorts(rtl::TStringList* List);
// Appends the ports to the list, neither clearing nor sorting what it
// holds; the kernel's ports come in the order of kind and number (ttyS2
// before ttyS10). SysRoot is where the system's /sys lies, for tests.
// False when the tty class cannot be read.
bool EnumSerialPorts(rtl::TStringList& List, const std::string& SysRoot = "/sys",
                     const std::string& ExtraPorts = "");

// True when the text is not empty and every character is a decimal digit
// (or, when allowed, a ':').
bool IsDigitText(std::string_view Text, bool AllowColon);
bool IsDigitText(std::u16string_view Text, bool AllowColon);
