// delvorin-store FILE.opccfg: writes a configuration file into the settings
// the server reads at its start, as the configurator applies it, so a store
// can be made without the configurator's window.

#include <cstdio>
#include <cstring>
#include <exception>

#include "opc/configurator/model/Quandrelounit.h"
#include "platform/Exception.h"

namespace {
const char* const Usage =
    "usage: delvorin-store FILE.opccfg\n"
    "  writes the configuration FILE.opccfg into the settings the server reads at its start\n";
}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(Usage, stderr);
        return 2;
    }
    try {
        TQuandrelo config;
        config.LoadFromFile(argv[1]);
        if (config.Check() != 0) {
            std::fprintf(stderr, "delvorin-store: %s has no network with a device\n", argv[1]);
            return 1;
        }
        config.SaveToRegistry();
        std::printf("delvorin-store: %d networks written\n", config.NetworkCount());
        return 0;
    } catch (const rtl::Exception& e) {
        std::fprintf(stderr, "delvorin-store: %s: %s\n", argv[1], e.Message().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "delvorin-store: %s: %s\n", argv[1], e.what());
    }
    return 1;
}
