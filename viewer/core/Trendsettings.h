#pragma once
// The chart's stored settings; the scale is not among them.
#include <string>
#include "platform/IniFile.h"
#include "viewer/core/Trendpaint.h"

namespace TrendView {

// Missing modes keep their current values, missing colours take the
// defaults given; stored modes are clamped.
void LoadTrendSettings(const rtl::TCustomIniFile& ini, const std::string& section, TTrendGeometry& g, TTrendStyle& s,
                       const TTrendColors& defaults);
void SaveTrendSettings(rtl::TCustomIniFile& ini, const std::string& section, const TTrendGeometry& g,
                       const TTrendStyle& s);

}  // namespace TrendView
