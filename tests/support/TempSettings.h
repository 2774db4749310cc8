#pragma once
// The user settings store in a fresh temporary folder for the scope
// ($RS_SETTINGS_USER), the previous value put back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

#include "support/TempDir.h"

namespace testsupport {

class TempSettings {
public:
    TempSettings() {
        if (const char* old = std::getenv("RS_SETTINGS_USER")) FOld = old;
        ::setenv("RS_SETTINGS_USER", File().c_str(), 1);
    }
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;
    ~TempSettings() {
        if (FOld) ::setenv("RS_SETTINGS_USER", FOld->c_str(), 1);
        else ::unsetenv("RS_SETTINGS_USER");
    }
    std::string File() const { return FDir.File("user-settings.txt"); }
    const TempDir& Dir() const { return FDir; }

private:
    TempDir FDir;
    std::optional<std::string> FOld;
};

}  // namespace testsupport
