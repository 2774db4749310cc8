#pragma once
// The server's command-line switches and its registration: the server
// key's rates and, for a service, a systemd unit that runs the program.

#include <functional>
#include <span>
#include <string>

#include "opc/server/Hresult.h"

namespace opcserver {

enum class RegSwitch { None, Service, Unregister, Register };

// The first registration switch among the arguments ("-" or "/" and a word
// in any letter case; "Embedding" and unknown words are passed over). The
// program's own path is not an argument, whatever folder it lies in.
RegSwitch ScanSwitches(std::span<const std::string> args);

inline constexpr char ServiceName[] = "Delvorin";
inline constexpr char UnitName[] = "delvorin.service";

// Where the unit goes: $RS_SYSTEMD_UNIT_DIR, else /etc/systemd/system.
std::string UnitDirectory();
// The unit's text for the program at programPath.
std::string UnitFileText(const std::string& programPath);

class Registrar {
public:
    // programPath: the program the unit starts (the running one by default).
    explicit Registrar(std::string programPath = {});

    HRESULT RegisterServer(bool serviceMode);
    // The server key and its values stay.
    HRESULT UnregisterServer();
    bool Install();
    bool Uninstall();
    bool Installed() const;

    // Where the failure texts go (standard error by default).
    std::function<void(const std::string&)> message;

private:
    bool Systemctl(std::initializer_list<const char*> args) const;

    std::string program_;
    std::string unitFile_;
};

} // namespace opcserver
