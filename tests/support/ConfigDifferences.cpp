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

namespace {
}  // namespace

// The description exists in 1.7 and from 1.9. The AI layouts of 1.6, 1.7
// and 1.9 and that of 1.10 keep a nominal for resistance thermometers only
// and read the standard one for every other input. 1.x counters hold whole
// numbers without digits. The page scale follows the general one before
// 2.1.91 and on the side line. From 2.1.159 an input keeps its range only
// for the scaling functions. Log modes exist with the event log options.
void AsTheDeviceHoldsIt(TRegConfig& c) {
    const std::uint32_t v = c.Info.FirmwareVersion;
    const bool line22 = IsFirmwareLine22(v);
    if (v < RegVersion(1, 9, 0) && (v < RegVersion(1, 7, 0) || v >= RegVersion(1, 8, 0))) c.DeviceDescription.clear();
    if ((v >= RegVersion(1, 6, 0) && v < RegVersion(1, 8, 0)) || (v >= RegVersion(1, 9, 0) && v < RegVersion(2, 0, 0)))
        for (auto& ai : c.AI)
            if (ai.GetSignalType() != 7) ai.Nominal.Value = TRegAIConfig::DefaultNominal(&c.Info);
    if (v < RegVersion(2, 0, 0))
        for (auto& ct : c.CT) {
            ct.Digits = 0;
            for (auto& e : ct.Events) e.Digits = 0;
        }
    if (v < RegVersion(2, 1, 91) || line22)
        for (auto& page : c.DisplayPages) page.TapeScale = c.DisplayTimeScale;
    if (v >= RegVersion(2, 1, 159) && !line22)
        for (auto& ai : c.AI)
            if (ai.Function < 1 || ai.Function > 3) ai.RangeLow = ai.RangeHigh = TRegValue7(0, 1);
    if (!c.Info.HasEventLogOptions())
        for (auto& ai : c.AI)
            for (auto& e : ai.Events) e.LogMode = 0;
}

}  // namespace testsupport
