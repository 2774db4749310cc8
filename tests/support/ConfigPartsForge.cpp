/*
 * Breaks a configuration up into the raw records an emulated recorder serves. Record lists go
 * through one exporter call per index, while parts with a stream format of their own are saved to
 * memory and copied out. The firmware version and the option bits in Info decide which parts are
 * filled, and a part left out keeps its default state.
 */
#include "support/ConfigPartsForge.h"

#include "platform/Stream.h"

namespace testsupport {

namespace {

using Exporter = void (TRegConfig::*)(std::uint32_t, std::size_t, std::vector<std::uint8_t>&) const;

// The exporter is a member pointer, so one loop serves every record kind. Each index gets its own
// empty buffer, and the position in the result is the record's index.
std::vector<emulator::Bytes> List(const TRegConfig& c, std::size_t count, Exporter exporter) {
    std::vector<emulator::Bytes> out(count);
    for (std::size_t i = 0; i < count; ++i) (c.*exporter)(c.Info.FirmwareVersion, i, out[i]);
    return out;
}

template <class Saver>
emulator::Bytes Saved(const TRegConfig& c, Saver saver) {
    rtl::TMemoryStream stream;
    (c.*saver)(c.Info.FirmwareVersion, stream);
    const auto* p = static_cast<const std::uint8_t*>(stream.Memory());
    // The bytes are copied because the stream and its memory go away on return.
    return emulator::Bytes(p, p + stream.Size());
}

bool Has(const TRegInfo& info, unsigned bit) { return (info.Options >> bit) & 1u; }

}  // namespace

emulator::ConfigParts ExportConfigParts(const TRegConfig& c) {
    const TRegInfo& info = c.Info;
    const std::uint32_t v = info.FirmwareVersion;
    // Both ends are included, so every build of 2.2.3 still belongs to the line.
    const bool line22 = v >= RegVersion(2, 2, 0) && v <= RegVersion(2, 2, 3, 255);
    emulator::ConfigParts p;
    c.ExportGeneral(v, p.General);
    p.AI = List(c, info.AIChannels.size(), &TRegConfig::ExportAIRecord);
    p.AO = List(c, info.AOCount + info.ExtraAOCount, &TRegConfig::ExportAORecord);
    p.DI = List(c, info.DIChannels.size(), &TRegConfig::ExportDIRecord);
    if ((v >= RegVersion(1, 10, 6) && v < RegVersion(2, 0, 0)) || (v >= RegVersion(2, 1, 54) && !line22))
        p.DO = List(c, info.DOCount + info.ExtraDOCount, &TRegConfig::ExportDORecord);
    p.IP = List(c, info.PowerSupplyChannels.size(), &TRegConfig::ExportIPRecord);
    p.Pages = List(c, info.DisplayPageCount, &TRegConfig::ExportDisplayPageRecord);
    p.SM = List(c, info.SummatorCount, &TRegConfig::ExportSMRecord);
    p.CT = List(c, info.CounterCount, &TRegConfig::ExportCTRecord);
    p.TTL = List(c, info.TotaliserCount, &TRegConfig::ExportTTLRecord);
    p.TMR = List(c, info.TimerCount, &TRegConfig::ExportTMRRecord);
    p.Ctl = List(c, info.RegulatorCount, &TRegConfig::ExportCTLRecord);
    if (Has(info, 13)) p.TagFields = List(c, info.TagCount, &TRegConfig::ExportTagFieldRecord);
    // The emplace makes the part present before the exporter fills it, which keeps a part without
    // bytes distinct from an absent one.
    if (Has(info, 8)) c.ExportTablo(v, p.Tablo.emplace());
    if (Has(info, 0) && v >= RegVersion(1, 6, 1)) p.Schedule = Saved(c, &TRegConfig::SaveSchedule);
    if (Has(info, 10)) c.ExportCP(v, p.CP.emplace());
    if (Has(info, 24)) c.ExportKVD2v1(v, p.KVD2v1.emplace());
    if (Has(info, 27)) p.KVD2v2 = Saved(c, &TRegConfig::SaveKVD2v2);
    // The model keeps no program for the 2.2 line.
    if (Has(info, 15) && !line22) p.Program = Saved(c, &TRegConfig::SaveKSX);
    if (Has(info, 19)) p.UserTables = Saved(c, &TRegConfig::SaveUserTables);
    if (Has(info, 14)) p.Schemes = Saved(c, &TRegConfig::SaveMS);
    return p;
}

}  // namespace testsupport
