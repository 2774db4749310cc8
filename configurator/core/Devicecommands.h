#pragma once
// The window-free side of the main window's recorder commands: the
// transport made from the connection dialog's settings, the firmware file
// check, and the texts of the commands.

#include <cstdint>
#include <string>
#include <vector>

#include "operations/Recorderlink.h"
#include "platform/StringTable.h"

namespace rtl {
class TStream;
}

namespace Configurator {

inline const rtl::StringTable DeviceCommandTexts({
    {48, "Сбросить конфигурацию в начальное состояние?"},
    {1311, "Файл архива"},
    {1313, "Файл обновления ПО (*.up)|*.up"},
});
inline constexpr const char* BadUpgradeFileText = "Некорректный файл обновления";

// What the connection dialog left, with its two time-outs in seconds.
struct TConnectSettings {
    TRecorderSettings Link;
    int SerialTimeout = 0;
    int EthTimeout = 0;
};

// The transport of the dialog's interface (null for an unknown one), its
// reply time-out the interface's own in seconds, at least 1. A serial line
// uses the dialog's address, which also becomes `deviceAddress`; Ethernet
// uses 1 and leaves `deviceAddress` alone.
TRecorderLink MakeDeviceLink(const TConnectSettings& settings, std::uint32_t& deviceAddress);

// An upgrade file holds "U208" and the firmware image after it, 64 bytes to
// 1 MiB in all. The image, or false for any other file; raises what
// reading raises.
inline constexpr std::int64_t MinUpgradeFileSize = 64;
inline constexpr std::int64_t MaxUpgradeFileSize = 1 << 20;
bool ReadUpgradeImage(const std::string& path, std::vector<std::uint8_t>& image);
// The same over a stream, from its start.
bool ReadUpgradeImage(rtl::TStream& file, std::vector<std::uint8_t>& image);

}  // namespace Configurator
