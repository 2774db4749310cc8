#include "viewer/core/Trendsettings.h"

namespace TrendView {

void LoadTrendSettings(const rtl::TCustomIniFile& ini, const std::string& section, TTrendGeometry& g, TTrendStyle& s,
                       const TTrendColors& d) {
    g.Direction = ClampMode(ini.ReadInteger(section, "Direction", g.Direction));
    g.TimeDirection = ClampMode(ini.ReadInteger(section, "TimeDirection", g.TimeDirection));
    g.TrendMode = ClampMode(ini.ReadInteger(section, "TrendMode", g.TrendMode));
    s.ShowTags = ini.ReadInteger(section, "ShowTags", s.ShowTags ? 1 : 0) != 0;
    s.TrendLineWidth = ini.ReadInteger(section, "TrendLineWidth", 1);
    s.Colors.Color = ini.ReadInteger(section, "Color", d.Color);
    s.Colors.BackgroundColor = ini.ReadInteger(section, "BackgroundColor", d.BackgroundColor);
    s.Colors.InactiveAreaColor = ini.ReadInteger(section, "InactiveAreaColor", d.InactiveAreaColor);
    s.Colors.AxisColor = ini.ReadInteger(section, "AxisColor", d.AxisColor);
    s.Colors.GridColor = ini.ReadInteger(section, "GridColor", d.GridColor);
}

void SaveTrendSettings(rtl::TCustomIniFile& ini, const std::string& section, const TTrendGeometry& g,
                       const TTrendStyle& s) {
    ini.WriteInteger(section, "Direction", g.Direction);
    ini.WriteInteger(section, "TimeDirection", g.TimeDirection);
    ini.WriteInteger(section, "TrendMode", g.TrendMode);
    ini.WriteInteger(section, "ShowTags", s.ShowTags ? 1 : 0);
    ini.WriteInteger(section, "TrendLineWidth", s.TrendLineWidth);
    ini.WriteInteger(section, "Color", s.Colors.Color);
    ini.WriteInteger(section, "BackgroundColor", s.Colors.BackgroundColor);
    ini.WriteInteger(section, "InactiveAreaColor", s.Colors.InactiveAreaColor);
    ini.WriteInteger(section, "AxisColor", s.Colors.AxisColor);
    ini.WriteInteger(section, "GridColor", s.Colors.GridColor);
}

}  // namespace TrendView
