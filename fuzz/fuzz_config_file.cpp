// Configuration files of every magic and version, read into a loaded
// configuration.

#include "fuzz/FuzzConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::LoadConfigFile(data, size);
    return 0;
}
