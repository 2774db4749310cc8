#pragma once
// A configuration as the record bytes a recorder of its firmware holds,
// part by part, made with the configuration's own exporters and savers, so
// an emulated recorder can serve it.

#include "model/Regconfig.h"
#include "tools/recorder-emulator/ConfigProfiles.h"

namespace testsupport {

// Every list sized by the configuration's Info; the optional parts where
// Info has their capability (schedule from 1.6.1.0, the program outside
// the 2.2 line).
emulator::ConfigParts ExportConfigParts(const TRegConfig& config);

}  // namespace testsupport
