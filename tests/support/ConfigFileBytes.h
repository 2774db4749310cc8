#pragma once
// A configuration file held in memory: saved to bytes, loaded from them,
// and the device information's own bytes, which == leaves out.

#include <cstdint>
#include <vector>

#include "model/Regconfig.h"
#include "platform/Stream.h"

namespace testsupport {

using FileBytes = std::vector<std::uint8_t>;

FileBytes StreamBytes(rtl::TMemoryStream& stream);
FileBytes SaveConfigBytes(const TRegConfig& config);
void LoadConfigBytes(TRegConfig& config, const FileBytes& file);
FileBytes InfoBytes(const TRegInfo& info);

}  // namespace testsupport
