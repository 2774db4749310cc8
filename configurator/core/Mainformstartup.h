#pragma once
// What the configurator makes of its command line, of a dropped or named
// file's path and of its stored Modbus address, and the self-check of the
// compression library at start.

#include <cstdint>
#include <string>
#include <vector>

namespace Configurator {

inline constexpr const char* ConfiguratorTitle = "Mervane";
// The configurator's key under the user root; sections are its subkeys.
inline constexpr const char* ConfiguratorKey = "\\SOFTWARE\\Kelvarin\\Mervane\\1.0";
// The key the scan and set-up dialogs share with the viewer.
inline constexpr const char* SharedDialogsKey = "\\SOFTWARE\\Kelvarin\\Pelno\\1.0";

struct TConfiguratorCommandLine {
    // The last argument when it is not empty and does not start with "-".
    // A leading "/" is a path here, not a switch.
    std::string File;
    // Some argument is "-tt" in any case: the training command is shown.
    bool Training = false;
};

// args without the program's name.
TConfiguratorCommandLine ParseConfiguratorCommandLine(const std::vector<std::string>& args);

// The stored unit address as an unsigned number forced into 1..247.
std::uint32_t ClampDeviceAddress(std::uint32_t stored) noexcept;

// The absolute, normalised path of a name (relative to the working
// folder); empty for an empty name or one longer than the system's path
// limit.
std::string ExpandPathName(const std::string& name);

// Starts the compression library; false when it does not fit this build.
bool InitCompression() noexcept;
inline constexpr const char* CompressionFailureText = "Внутренняя ошибка [87]";

}  // namespace Configurator
