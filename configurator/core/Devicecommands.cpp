/*
 * Chooses the link's time-out and address for the selected interface, and loads a firmware image
 * after checking the file's size and signature.
 */
#include "configurator/core/Devicecommands.h"

#include <algorithm>
#include <cstring>

#include "ModbusMaster/ModbusMaster.h"
#include "platform/Stream.h"

namespace Configurator {

TRecorderLink MakeDeviceLink(const TConnectSettings& settings, std::uint32_t& deviceAddress) {
    const int seconds = settings.Link.Interface == 0 ? settings.SerialTimeout : settings.EthTimeout;
    TRecorderLink link = MakeRecorderLink(settings.Link, std::max(seconds, 1));
    // The caller's address changes only once a transport exists, so a failed attempt leaves it as
    // it was.
    if (link.Transport && settings.Link.Interface == 0) deviceAddress = link.Unit;
    return link;
}

bool ReadUpgradeImage(const std::string& path, std::vector<std::uint8_t>& image) {
    rtl::TFileStream file(path, rtl::fmOpenRead | rtl::fmShareDenyWrite);
    return ReadUpgradeImage(file, image);
}

bool ReadUpgradeImage(rtl::TStream& file, std::vector<std::uint8_t>& image) {
    file.SetPosition(0);
    const std::int64_t size = file.Size();
    // Checked before any read, so the four signature bytes are there and the subtraction below
    // cannot go negative.
    if (size < MinUpgradeFileSize || size > MaxUpgradeFileSize) return false;
    char header[4];
    file.ReadBuffer(header, sizeof header);
    if (std::memcmp(header, "U208", sizeof header) != 0) return false;
    // A 64-byte file yields a 60-byte image; refused files never reach this line, so the caller's
    // vector stays untouched.
    image.resize(static_cast<std::size_t>(size) - sizeof header);
    file.ReadBuffer(image.data(), static_cast<std::int64_t>(image.size()));
    return true;
}

}  // namespace Configurator
