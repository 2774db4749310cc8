#include "configurator/core/Mainformstartup.h"

#include <ucl/ucl.h>

#include <climits>

#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace Configurator {

TConfiguratorCommandLine ParseConfiguratorCommandLine(const std::vector<std::string>& args) {
    TConfiguratorCommandLine r;
    for (const auto& a : args)
        if (a.size() == 3 && a[0] == '-' && rtl::SameText(std::string_view(a).substr(1), "tt")) r.Training = true;
    if (!args.empty() && !args.back().empty() && args.back().front() != '-') r.File = args.back();
    return r;
}

std::uint32_t ClampDeviceAddress(std::uint32_t stored) noexcept {
    if (stored == 0) return 1;
    return stored > 247 ? 247 : stored;
}

std::string ExpandPathName(const std::string& name) {
    if (name.empty()) return {};
    std::string full = rtl::ExpandFileName(name);
    // PATH_MAX counts the terminating zero.
    if (full.size() >= PATH_MAX) return {};
    return full;
}

bool InitCompression() noexcept { return ucl_init() == UCL_E_OK; }

}  // namespace Configurator
