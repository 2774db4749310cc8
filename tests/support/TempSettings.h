#pragma once
// The user settings store in a fresh temporary folder for the scope
// ($RS_SETTINGS_USER, or the machine root's $RS_SETTINGS_MACHINE), the
// previous value put back afterwards.

#include <cstdlib>
#include <optional>
#include <string>

#include "support/TempDir.h"

namespace testsupport {

class TempSettings {
public:
    explicit TempSettings(const char* variable = "RS_SETTINGS_USER") : FVariable(variable) {
        if (const char* old = std::getenv(FVariable)) FOld = old;
        ::setenv(FVariable, File().c_str(), 1);
    }
    TempSettings(const TempSettings&) = delete;
    TempSettings& operator=(const TempSettings&) = delete;
    // Puts the variable back only while it still names this store: a guard
    // outlived by a newer one must not point the newer one's users at the
    // real store.
    ~TempSettings() {
        const char* now = std::getenv(FVariable);
        if (!now || File() != now) return;
        if (FOld) ::setenv(FVariable, FOld->c_str(), 1);
        else ::unsetenv(FVariable);
    }
    std::string File() const { return FDir.File("user-settings.txt"); }
    const TempDir& Dir() const { return FDir; }

private:
    const char* FVariable;
    TempDir FDir;
    std::optional<std::string> FOld;
};

}  // namespace testsupport
