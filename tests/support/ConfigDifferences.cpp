#include "support/ConfigDifferences.h"

namespace testsupport {

std::string ConfigDifferences(const TRegConfig& a, const TRegConfig& b) {
    std::string out;
    const auto add = [&](const std::string& name) { out += (out.empty() ? "" : ", ") + name; };
    const auto part = [&](const char* name, bool same) {
        if (!same) add(name);
    };
    const auto list = [&](const char* name, const auto& x, const auto& y) {
        if (x.size() != y.size()) return add(std::string(name) + " size");
        for (std::size_t i = 0; i < x.size(); ++i)
            if (!(x[i] == y[i])) return add(std::string(name) + " " + std::to_string(i));
    };
    part("Empty", a.Empty == b.Empty);
    part("general", a.DIOLogSpeed == b.DIOLogSpeed && a.DisplayTimeScale == b.DisplayTimeScale &&
                        a.VisualAlarmMode == b.VisualAlarmMode && a.TrendDir == b.TrendDir &&
                        a.BurnoutDetect == b.BurnoutDetect && a.CANAITxPeriod.Value == b.CANAITxPeriod.Value &&
                        a.CANDITxPeriod.Value == b.CANDITxPeriod.Value &&
                        a.CANRxTimeout.Value == b.CANRxTimeout.Value);
    part("DeviceDescription", a.DeviceDescription == b.DeviceDescription);
    list("AI", a.AI, b.AI);
    list("AO", a.AO, b.AO);
    list("DI", a.DI, b.DI);
    list("DO", a.DO, b.DO);
    list("IP", a.IP, b.IP);
    list("DisplayPages", a.DisplayPages, b.DisplayPages);
    part("Tablo", a.Tablo == b.Tablo);
    list("SM", a.SM, b.SM);
    list("CT", a.CT, b.CT);
    list("TTL", a.TTL, b.TTL);
    list("TMR", a.TMR, b.TMR);
    list("Ctl", a.Ctl, b.Ctl);
    list("Schedule", a.Schedule, b.Schedule);
    list("TagFields", a.TagFields, b.TagFields);
    part("CP", a.CP == b.CP);
    part("KVD2v1", a.KVD2v1 == b.KVD2v1);
    part("KVD2v2", a.KVD2v2 == b.KVD2v2);
    part("MS header", a.MS.Header == b.MS.Header);
    list("MS page", a.MS.Pages, b.MS.Pages);
    part("KSX", a.KSX == b.KSX);
    part("UserTables", a.UserTables == b.UserTables);
    return out;
}

}  // namespace testsupport
