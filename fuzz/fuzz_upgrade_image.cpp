// A firmware upgrade file as the configurator checks it before the upload:
// accepted exactly when its size and mark are those of an upgrade file,
// the image then being the bytes after the mark.

#include <cstring>

#include "configurator/core/Devicecommands.h"
#include "fuzz/FuzzInput.h"

using fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TInputStream stream(data, size);
    std::vector<std::uint8_t> image;
    bool accepted = false;
    try {
        accepted = Configurator::ReadUpgradeImage(stream, image);
    } catch (const rtl::Exception&) {
        fuzz::Fail("a file in memory raised");
    }
    const auto length = static_cast<std::int64_t>(size);
    const bool upgrade = length >= Configurator::MinUpgradeFileSize && length <= Configurator::MaxUpgradeFileSize &&
                         std::memcmp(data, "U208", 4) == 0;
    Require(accepted == upgrade, "the file was judged against its size and mark wrongly");
    if (accepted)
        Require(image.size() == size - 4 && std::memcmp(image.data(), data + 4, image.size()) == 0,
                "the image is not the bytes after the mark");
    return 0;
}
