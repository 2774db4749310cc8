/*
 * Turns configurations and device information into byte vectors and back through an in-memory
 * stream, so tests can compare or alter whole files.
 */
#include "support/ConfigFileBytes.h"

#include <cstring>

namespace testsupport {

FileBytes StreamBytes(rtl::TMemoryStream& stream) {
    FileBytes b(static_cast<std::size_t>(stream.Size()));
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (!b.empty()) std::memcpy(b.data(), stream.Memory(), b.size());
    return b;
}

FileBytes SaveConfigBytes(const TRegConfig& config) {
    rtl::TMemoryStream s;
    config.SaveToStream(s);
    return StreamBytes(s);
}

void LoadConfigBytes(TRegConfig& config, const FileBytes& file) {
    rtl::TMemoryStream s;
    if (!file.empty()) s.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
    // Writing leaves the position at the end, so loading needs the rewind.
    s.SetPosition(0);
    config.LoadFromStream(s);
}

FileBytes InfoBytes(const TRegInfo& info) {
    FileBytes b;
    info.SaveToBuffer({info.FirmwareVersion, info.MeasuringFirmwareVersion}, b);
    return b;
}

}  // namespace testsupport
