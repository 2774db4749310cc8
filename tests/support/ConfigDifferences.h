#pragma once
// Names the parts in which two configurations differ (list parts with the
// index of their first differing entry), so a failed comparison says where;
// and what a device keeps of a configuration its records cannot carry
// whole, so round trips can demand equality.

#include <string>

#include "model/Regconfig.h"

namespace testsupport {

// Empty when the configurations are equal part by part.
std::string ConfigDifferences(const TRegConfig& a, const TRegConfig& b);

// Sets in `c` what a device of its firmware gives back for the settings
// its records do not carry, so that a write and read back, or a save and
// load, must give `c` exactly.
void AsTheDeviceHoldsIt(TRegConfig& c);

}  // namespace testsupport
