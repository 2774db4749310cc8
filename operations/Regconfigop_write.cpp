// The write of a whole configuration into a connected recorder.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ModbusMaster/MBCommand.h"
#include "model/Regconfig.h"
#include "model/Registratorinfo.h"
#include "operations/Regconfigop.h"
#include "operations/Regconfigop_shared.h"
#include "platform/Format.h"
#include "platform/Stream.h"

namespace Registrator {

using ModbusMaster::CBaseModbus;
using namespace opshared;

namespace {

constexpr std::uint8_t FirstTTL = 160;

bool Supported2x(std::uint32_t v) { return v <= MaxVersion2x || IsFirmwareLine22(v); }

// The bands in which the progress maximum is counted differently.
enum class TWriteBand { Before16, From16, From19, From20 };

TWriteBand CheckConfigVersion(const std::string& description, std::uint32_t v) {
    if (v < V(1, 6, 0)) return TWriteBand::Before16;
    if (v < V(1, 8, 0)) return TWriteBand::From16;
    if (v < V(1, 9, 0)) throw EMBUnsupportedVersion(description, v);
    if (v <= MaxVersion1x) return TWriteBand::From19;
    if (v < V(2, 0, 0)) throw EMBUnsupportedNewVersion(description, MaxVersion1x, v);
    if (Supported2x(v)) return TWriteBand::From20;
    throw EMBUnsupportedNewVersion(description, MaxVersion2x, v);
}

void CheckDeviceVersion(const std::string& description, std::uint32_t v) {
    if (v < V(1, 3, 0)) throw EMBUnsupportedOldVersion(description, V(1, 3, 0), v);
    if (v >= V(1, 8, 0) && v < V(1, 9, 0)) throw EMBUnsupportedVersion(description, v);
    if (v > MaxVersion1x && v < V(2, 0, 0)) throw EMBUnsupportedNewVersion(description, MaxVersion1x, v);
    if (v >= V(2, 0, 0) && !Supported2x(v)) throw EMBUnsupportedNewVersion(description, MaxVersion2x, v);
}

std::uint32_t AOCount(const TRegInfo& i) { return i.AOCount + i.ExtraAOCount; }
std::uint32_t DOCount(const TRegInfo& i) { return i.DOCount + i.ExtraDOCount; }

// Totaliser records go to a device only where both it and the
// configuration keep them (their capability bit and count).
bool WritesTotalisers(const TRegInfo& c, const TRegInfo& d) {
    return c.HasTotaliserRecords() && d.HasTotaliserRecords();
}

std::int32_t WriteProgressMaximum(TWriteBand band, const TRegInfo& c, const TRegInfo& d) {
    const std::int64_t TTL = WritesTotalisers(c, d) ? c.TotaliserCount : 0;
    const std::int64_t AI = static_cast<std::int64_t>(c.AIChannels.size());
    const std::int64_t DI = static_cast<std::int64_t>(c.DIChannels.size());
    const std::int64_t common = AI + DI + c.DisplayPageCount + c.SummatorCount + c.CounterCount;
    std::int64_t m = 0;
    switch (band) {
        case TWriteBand::Before16: m = common + 2; break;
        case TWriteBand::From16: m = common + c.TimerCount + 3; break;
        case TWriteBand::From19:
            m = common + TTL + c.TimerCount + (InBoth(c, d, capCP) ? 1 : 0) + 3;
            break;
        case TWriteBand::From20: {
            m = common + AOCount(c) + c.PowerSupplyCount + TTL + c.TimerCount + c.RegulatorCount + 3;
            if (c.FirmwareVersion >= V(2, 1, 54)) m += DOCount(c);
            if (Has(c, capTablo)) ++m;
            for (unsigned bit : {capCP, capKVD2v1, capKVD2v2, capProgram, capUserTables, capSchemes})
                if (InBoth(c, d, bit)) ++m;
            if (InBoth(c, d, capTags)) m += c.TagCount;
            break;
        }
    }
    return static_cast<std::int32_t>(m);
}

// Passes every exchange to the link and turns a record the recorder
// refused in its write reply into a failure, so no refusal is taken for
// success. Inside a record list the failure is then named after the record.
// `sent` is set as the first request goes out.
class TRefusalCheck : public CBaseModbus {
public:
    TRefusalCheck(CBaseModbus& link, bool& sent) : FLink(link), FSent(sent) {}

    bool IsOpen() const override { return FLink.IsOpen(); }
    void Transact(std::uint8_t unit, ModbusMaster::TBaseModbusMessage& message) override {
        FSent = true;
        FLink.Transact(unit, message);
        const auto* write = dynamic_cast<const ModbusMaster::TModbusWriteRecordCommand*>(&message);
        if (!write) return;
        const auto& codes = write->ExceptionCodes();
        for (std::size_t i = 0; i < codes.size(); ++i)
            if (codes[i] != 0)
                throw ERegConfigOp(FLink.GetDescription(unit), rtl::ResString{sRegWriteRecordRefused},
                                   static_cast<unsigned>((write->Base() + write->First() + i) & 0xFF),
                                   static_cast<unsigned>(codes[i]));
    }
    std::string GetName() const override { return FLink.GetName(); }
    std::string GetDescription(std::uint8_t unit) const override { return FLink.GetDescription(unit); }
    bool GetHostAddress(const std::string& url, std::uint32_t& address) override {
        return FLink.GetHostAddress(url, address);
    }

private:
    CBaseModbus& FLink;
    bool& FSent;
};

enum : int {
    sPrefixPages = 1419,
    sPrefixTabloPage = 1420,
    sPrefixSchedule = 1421,
    sPrefixCP = 1422,
    sPrefixTags = 1423,
    sPrefixSchemes = 1424,
    sPrefixProgram = 1425,
    sPrefixUserTables = 1426,
    sPrefixKVD2 = 1427,
};

}  // namespace

bool TRegConfigOp::WriteConfig(CBaseModbus& transport, std::uint8_t unit, const TRegConfig& config,
                               const TRegInfo& info, const TRegProgressEvent& progress,
                               const TRegPasswordEvent& onPassword) {
    ProgressPosition = 0;
    ProgressMaximum = 0;
    ConfigWriteBegun = false;
    if (Report(progress, 0, 0)) return false;

    const std::string description = transport.GetDescription(unit);
    if (Brand >= 3) throw EMBInternalError(description, "error id 1");
    if (info.Empty) throw EMBInternalError(description, "error id 2");

    const TRegInfo& c = config.Info;
    const std::uint32_t cv = c.FirmwareVersion;
    const std::uint32_t dv = info.FirmwareVersion;

    // Every refusal the write can know beforehand comes before the password.
    const TWriteBand band = CheckConfigVersion(description, cv);
    CheckDeviceVersion(description, dv);
    if ((cv >> 16) != (dv >> 16))
        throw ERegConfigOp(description, rtl::ResString{sRegWriteVersionMismatch}, cv >> 24, (cv >> 16) & 0xFF,
                           (cv >> 8) & 0xFF, dv >> 24, (dv >> 16) & 0xFF, (dv >> 8) & 0xFF);

    const bool v2 = dv >= V(2, 0, 0);
    const auto& base = v2 ? Bases2x : Bases1x;
    const auto smaller = [&](std::uint32_t a, std::uint32_t b) { return std::min(a, b); };
    // Summators and counters have records up to 1.8 and from 2.0 to 2.1.24,
    // totalisers from 1.9 and from 2.1.25. Below 2.0 counters and totalisers
    // share the numbers from 160, so sending a kind the firmware has no
    // record for would overwrite the other kind, or fail in its encoder.
    const bool counterRecords = dv < V(1, 9, 0) || (dv >= V(2, 0, 0) && dv < V(2, 1, 25));
    const std::uint32_t nSM = counterRecords ? smaller(c.SummatorCount, info.SummatorCount) : 0;
    const std::uint32_t nCT = counterRecords ? smaller(c.CounterCount, info.CounterCount) : 0;
    const std::uint32_t nTTL =
        counterRecords || !WritesTotalisers(c, info) ? 0 : smaller(c.TotaliserCount, info.TotaliserCount);

    if (!Login(transport, unit, onPassword, info, 1)) return false;

    ProgressMaximum = WriteProgressMaximum(band, c, info);

    TRefusalCheck link(transport, ConfigWriteBegun);
    const TRegProgressEvent& listProgress = progress;

    const auto single = [&](std::uint8_t number, const std::vector<std::uint8_t>& bytes) {
        ModbusMaster::TModbusWriteRecordCommand command(102, number, 0, {bytes});
        MBTransact(link, unit, command);
        if (!progress) return true;
        ++ProgressPosition;
        return !Report(progress, ProgressPosition, ProgressMaximum);
    };
    using TExport = void (TRegConfig::*)(std::uint32_t, std::size_t, std::vector<std::uint8_t>&) const;
    const auto list = [&](std::uint8_t function, std::uint32_t first, std::uint32_t count, TExport exporter,
                          const rtl::TStringList* names) {
        const TRegRecordEncoder encoder = [&](std::uint32_t version, std::uint32_t index,
                                              std::vector<std::uint8_t>& out) {
            (config.*exporter)(version, index, out);
        };
        return WriteRecordList(link, unit, dv, ProgressMaximum, ProgressPosition, listProgress, names, encoder,
                               count, first, function);
    };
    using TSave = void (TRegConfig::*)(std::uint32_t, rtl::TStream&) const;
    // The large parts follow the conversation's own firmware word, which is
    // the device's when the information was read on this conversation.
    const auto fill = [&](rtl::TMemoryStream& stream, TSave saver, std::uint32_t version) {
        (config.*saver)(version, stream);
        stream.SetPosition(0);
    };
    const auto record = [&](std::uint8_t number, TSave saver) {
        rtl::TMemoryStream stream;
        fill(stream, saver, FirmwareVersion);
        return WriteConfigRecord(number, link, unit, ProgressMaximum, ProgressPosition, progress, stream);
    };
    const auto block = [&](TRegWriteConfigBlockCommand&& command, rtl::TMemoryStream& stream) {
        return WriteConfigBlock(command, link, unit, ProgressMaximum, ProgressPosition, progress, stream);
    };
    // Below 2.1.127.0 and on the 2.2 line programs and schemes go as blocks.
    const bool blocks = dv < V(2, 1, 127) || IsFirmwareLine22(dv);

    if (config.ChannelsLoaded) {
        std::vector<std::uint8_t> general;
        config.ExportGeneral(dv, general);
        if (!single(0, general)) return false;

        const auto nAI = static_cast<std::uint32_t>(c.AIChannels.size());
        if (!(nAI <= 32 ? list(102, base[baseAI], nAI, &TRegConfig::ExportAIRecord, &c.AINames)
                        : list(108, 0, nAI, &TRegConfig::ExportAIRecord, &c.AINames)))
            return false;
        const std::uint32_t nAO = AOCount(c);
        if (!(nAO <= 32 ? list(102, 192, nAO, &TRegConfig::ExportAORecord, &c.AONames)
                        : list(108, 64, nAO, &TRegConfig::ExportAORecord, &c.AONames)))
            return false;
        const auto nDI = static_cast<std::uint32_t>(c.DIChannels.size());
        if (!(nDI <= 32 ? list(102, base[baseDI], nDI, &TRegConfig::ExportDIRecord, &c.DINames)
                        : list(108, 192, nDI, &TRegConfig::ExportDIRecord, &c.DINames)))
            return false;

        const std::uint32_t nDO = smaller(DOCount(c), DOCount(info));
        if (dv >= V(1, 10, 6) && dv < V(2, 0, 0)) {
            if (!list(102, 80, nDO, &TRegConfig::ExportDORecord, &c.DONames)) return false;
        } else if (dv >= V(2, 1, 54) && !IsFirmwareLine22(dv)) {
            if (!(DOCount(c) > 32 ? list(108, 128, nDO, &TRegConfig::ExportDORecord, &c.DONames)
                                  : list(102, 48, nDO, &TRegConfig::ExportDORecord, &c.DONames)))
                return false;
        }

        if (!list(102, 224, smaller(c.PowerSupplyCount, info.PowerSupplyCount), &TRegConfig::ExportIPRecord,
                  &c.PowerSupplyNames))
            return false;
        if (!WithPrefix(sPrefixPages, [&] {
                return list(102, base[basePages], smaller(c.DisplayPageCount, info.DisplayPageCount),
                            &TRegConfig::ExportDisplayPageRecord, nullptr);
            }))
            return false;
        if (Has(c, capTablo) && !WithPrefix(sPrefixTabloPage, [&] {
                std::vector<std::uint8_t> bytes;
                config.ExportTablo(dv, bytes);
                return single(127, bytes);
            }))
            return false;
    }

    if (!config.ExtrasLoaded) return true;

    if (!list(102, base[baseSM], nSM, &TRegConfig::ExportSMRecord, &c.SummatorNames))
        return false;
    if (!list(102, base[baseCT], nCT, &TRegConfig::ExportCTRecord, &c.CounterNames)) return false;
    if (!list(102, FirstTTL, nTTL, &TRegConfig::ExportTTLRecord, &c.TotaliserNames)) return false;
    if (!list(102, base[baseCTL], smaller(c.RegulatorCount, info.RegulatorCount), &TRegConfig::ExportCTLRecord,
              &c.RegulatorNames))
        return false;
    if (!list(102, base[baseTMR], smaller(c.TimerCount, info.TimerCount), &TRegConfig::ExportTMRRecord,
              &c.TimerNames))
        return false;

    if (!config.Schedule.empty() && info.ScheduleItemCount > 0 && cv >= V(1, 6, 1) &&
        !WithPrefix(sPrefixSchedule, [&] {
            rtl::TMemoryStream stream;
            config.SaveSchedule(dv, stream);
            const auto* bytes = static_cast<const std::uint8_t*>(stream.Memory());
            return single(10, std::vector<std::uint8_t>(bytes, bytes + stream.Size()));
        }))
        return false;

    if (InBoth(c, info, capTags) && !WithPrefix(sPrefixTags, [&] {
            return list(102, base[baseTags], c.TagCount, &TRegConfig::ExportTagFieldRecord, nullptr);
        }))
        return false;
    if (InBoth(c, info, capCP) && !WithPrefix(sPrefixCP, [&] {
            std::vector<std::uint8_t> bytes;
            config.ExportCP(dv, bytes);
            return single(7, bytes);
        }))
        return false;
    if (InBoth(c, info, capKVD2v1) && !WithPrefix(sPrefixKVD2, [&] {
            std::vector<std::uint8_t> bytes;
            config.ExportKVD2v1(dv, bytes);
            return single(6, bytes);
        }))
        return false;
    if (InBoth(c, info, capKVD2v2) && !WithPrefix(sPrefixKVD2, [&] { return record(4, &TRegConfig::SaveKVD2v2); }))
        return false;

    if (InBoth(c, info, capProgram)) {
        rtl::TMemoryStream stream;
        fill(stream, &TRegConfig::SaveKSX, FirmwareVersion);
        if (!WithPrefix(sPrefixProgram, [&] {
                if (!blocks) return WriteConfigRecord(3, link, unit, ProgressMaximum, ProgressPosition, progress,
                                                      stream);
                return block(TRegWriteKSXConfigCommand(dv < V(2, 1, 110) ? 108 : 112), stream);
            }))
            return false;
    }
    if (InBoth(c, info, capUserTables) &&
        !WithPrefix(sPrefixUserTables, [&] { return record(2, &TRegConfig::SaveUserTables); }))
        return false;
    if (InBoth(c, info, capSchemes)) {
        rtl::TMemoryStream stream;
        fill(stream, &TRegConfig::SaveMS, dv);
        if (!WithPrefix(sPrefixSchemes, [&] {
                if (!blocks) return WriteConfigRecord(1, link, unit, ProgressMaximum, ProgressPosition, progress,
                                                      stream);
                return block(TRegWriteMSConfigCommand(), stream);
            }))
            return false;
    }
    return true;
}

}  // namespace Registrator
