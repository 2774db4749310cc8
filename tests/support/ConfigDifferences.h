#pragma once
// Names the parts in which two configurations differ (list parts with the
// index of their first differing entry), so a failed comparison says where.

#include <string>

#include "model/Regconfig.h"

namespace testsupport {

// Empty when the configurations are equal part by part.
std::string ConfigDifferences(const TRegConfig& a, const TRegConfig& b);

}  // namespace testsupport
