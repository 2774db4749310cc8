// The configuration read: every part of a recorder's configuration, by
// record lists, single records, configuration records and, on older
// firmware, the program and scheme blocks.

#include <exception>

#include "model/Regconfig.h"
#include "operations/Regconfigop.h"
#include "operations/Regconfigop_shared.h"
#include "platform/Format.h"

using ModbusMaster::CBaseModbus;

namespace Registrator {

using namespace opshared;

namespace {

template <class Command>
bool ReadBlockRest(const TRegConfigBlockHeader& header, Command& command, CBaseModbus& transport,
                   std::uint8_t unit, std::int32_t& maximum, std::int32_t& position,
                   const TRegProgressEvent& progress, rtl::TStream& stream, const char* emptyCode) {
    std::uint32_t n = command.DataCount();
    const std::uint32_t size = header.Size();
    const std::uint64_t total = std::uint64_t{12} + size;
    maximum = static_cast<std::int32_t>(total);
    position = 0;
    if (Report(progress, 0, maximum)) return false;

    stream.SetSize(size);
    std::int64_t remaining = static_cast<std::int64_t>(total);
    unsigned empty = 0;
    while (remaining > 0) {
        remaining -= n;
        command.SetOffset(command.Offset() + n);
        if (n > 0) stream.WriteBuffer(command.Data(), static_cast<std::int32_t>(n));
        position += static_cast<std::int32_t>(n);
        if (Report(progress, position, maximum)) return false;
        if (remaining < 1) break;
        // A device that keeps sending nothing would hold the read forever.
        empty = n == 0 ? empty + 1 : 0;
        if (empty >= TRegConfigOp::MaxEmptyBlockPieces)
            throw EMBInternalError(transport.GetDescription(unit), emptyCode);
        MBTransact(transport, unit, command);
        n = command.DataCount();
    }
    return true;
}

}  // namespace

bool TRegConfigOp::ReadKSXBlock(const TRegKSXConfigHeader& header, TRegReadKSXConfigCommand& command,
                                CBaseModbus& transport, std::int32_t& maximum, std::int32_t& position,
                                const TRegProgressEvent& progress, rtl::TStream& stream, std::uint8_t unit) {
    return ReadBlockRest(header, command, transport, unit, maximum, position, progress, stream, "ksx 2");
}

bool TRegConfigOp::ReadMSBlock(const TRegMSConfigHeader& header, TRegReadMSConfigCommand& command,
                               CBaseModbus& transport, std::int32_t& maximum, std::int32_t& position,
                               const TRegProgressEvent& progress, rtl::TStream& stream, std::uint8_t unit) {
    return ReadBlockRest(header, command, transport, unit, maximum, position, progress, stream, "ms 2");
}

bool TRegConfigOp::ReadConfig(CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                              TRegConfig& config) {
    TRegInfo& info = config.Info;
    const std::uint32_t v = info.FirmwareVersion;
    const bool v2 = v >= V(2, 0, 0);
    const auto& base = v2 ? Bases2x : Bases1x;
    const std::string description = transport.GetDescription(unit);

    auto single = [&](std::uint8_t number, auto&& decode) {
        TMBRegReadConfigCommand command(number, 0, 1);
        MBTransact(transport, unit, command);
        const auto& record = command.Records().front();
        decode(record.data(), static_cast<std::uint32_t>(record.size()));
        ++ProgressPosition;
        return !Report(progress, ProgressPosition, ProgressMaximum);
    };
    auto list = [&](std::uint8_t function, std::uint32_t first, std::uint32_t size, std::uint32_t count,
                    const rtl::TStringList* names, int (TRegConfig::*import)(std::size_t, const std::uint8_t*,
                                                                              std::size_t)) {
        return ReadConfigRecords(transport, unit, function, ProgressMaximum, ProgressPosition, progress, names,
                                 [&config, import](std::uint32_t i, const std::uint8_t* b, std::uint32_t n) {
                                     (config.*import)(i, b, n);
                                 },
                                 size, count, first);
    };
    // Channel lists above 32 records move with function 107 from its own base.
    auto channels = [&](std::uint32_t count, std::uint8_t first101, std::uint8_t first107, std::uint32_t size,
                        const rtl::TStringList& names,
                        int (TRegConfig::*import)(std::size_t, const std::uint8_t*, std::size_t)) {
        return count > 32 ? list(107, first107, size, count, &names, import)
                          : list(101, first101, size, count, &names, import);
    };
    auto record = [&](std::uint8_t number, rtl::TMemoryStream& stream) {
        std::int32_t size = 0;
        const bool done = ReadConfigRecord(number, transport, unit, size, ProgressPosition, progress, stream);
        ProgressMaximum = size;
        return done;
    };
    // A configuration record read whole, then taken by the part's loader.
    auto loaded = [&](std::uint8_t number, int (TRegConfig::*load)(rtl::TStream&)) {
        rtl::TMemoryStream stream;
        if (!record(number, stream)) return false;
        stream.SetPosition(0);
        (config.*load)(stream);
        return true;
    };

    config.ResizeToDeviceInfo();
    if (!single(0, [&](const std::uint8_t* b, std::uint32_t n) { config.ImportGeneral(b, n); })) return false;

    const auto AO = static_cast<std::uint32_t>(info.AOCount + info.ExtraAOCount);
    const auto DO = static_cast<std::uint32_t>(info.DOCount + info.ExtraDOCount);
    if (!channels(static_cast<std::uint32_t>(info.AIChannels.size()), base[baseAI], 0, 0, info.AINames,
                  &TRegConfig::ImportAIRecord))
        return false;
    if (!channels(AO, 192, 64, 0, info.AONames, &TRegConfig::ImportAORecord)) return false;
    if (!channels(static_cast<std::uint32_t>(info.DIChannels.size()), base[baseDI], 192, 0, info.DINames,
                  &TRegConfig::ImportDIRecord))
        return false;
    const auto doSize = static_cast<std::uint32_t>(TRegDOConfig::RecordSize(v));
    if (v >= V(1, 10, 6) && !v2) {
        if (!list(101, 80, doSize, DO, &info.DONames, &TRegConfig::ImportDORecord)) return false;
    } else if (v >= V(2, 1, 54) && !IsFirmwareLine22(v)) {
        if (!channels(DO, 48, 128, doSize, info.DONames, &TRegConfig::ImportDORecord)) return false;
    }
    if (!list(101, 224, static_cast<std::uint32_t>(TRegIPConfig::RecordSize(v)),
              static_cast<std::uint32_t>(info.PowerSupplyChannels.size()), &info.PowerSupplyNames,
              &TRegConfig::ImportIPRecord))
        return false;

    if (!WithPrefix(sRegReadPages, [&] {
            return list(101, base[basePages], 0, info.DisplayPageCount, nullptr, &TRegConfig::ImportDisplayPageRecord);
        }))
        return false;
    if (Has(info, capTablo) && !WithPrefix(sRegReadTablo, [&] {
            return single(127, [&](const std::uint8_t* b, std::uint32_t n) { config.ImportTablo(b, n); });
        }))
        return false;
    config.ChannelsLoaded = 1;

    if (!list(101, base[baseSM], static_cast<std::uint32_t>(TRegSMConfig::RecordSize(v)), info.SummatorCount,
              &info.SummatorNames, &TRegConfig::ImportSMRecord))
        return false;
    if (!list(101, base[baseCT], static_cast<std::uint32_t>(TRegCTConfig::RecordSize(v)), info.CounterCount,
              &info.CounterNames, &TRegConfig::ImportCTRecord))
        return false;
    if (!list(101, 160, static_cast<std::uint32_t>(TRegTTLConfig::RecordSize(v)),
              info.HasTotaliserRecords() ? info.TotaliserCount : 0u, &info.TotaliserNames,
              &TRegConfig::ImportTTLRecord))
        return false;
    config.TTLLoaded = 1;
    if (!list(101, base[baseTMR], static_cast<std::uint32_t>(TRegTMRConfig::RecordSize(v)), info.TimerCount,
              &info.TimerNames, &TRegConfig::ImportTMRRecord))
        return false;
    config.TMRLoaded = 1;
    if (!list(101, base[baseCTL], static_cast<std::uint32_t>(TRegCtlConfig::RecordSize(v)), info.RegulatorCount,
              &info.RegulatorNames, &TRegConfig::ImportCTLRecord))
        return false;
    config.CtlLoaded = 1;

    if (Has(info, capSchedule) && v >= V(1, 6, 1)) {
        if (!WithPrefix(sRegReadSchedule, [&] {
                return single(10, [&](const std::uint8_t* b, std::uint32_t n) {
                    rtl::TMemoryStream stream;
                    if (n) stream.WriteBuffer(b, static_cast<std::int32_t>(n));
                    stream.SetPosition(0);
                    config.LoadSchedule(stream);
                });
            }))
            return false;
        config.ScheduleLoaded = 1;
    }
    if (Has(info, capCP)) {
        if (!WithPrefix(sRegReadCP, [&] {
                return single(7, [&](const std::uint8_t* b, std::uint32_t n) { config.ImportCP(b, n); });
            }))
            return false;
        config.CPLoaded = 1;
    }
    if (Has(info, capKVD2v1)) {
        if (!WithPrefix(sRegReadKVD2, [&] {
                return single(6, [&](const std::uint8_t* b, std::uint32_t n) { config.ImportKVD2v1(b, n); });
            }))
            return false;
        config.KVD2Loaded = 1;
    }
    if (Has(info, capKVD2v2)) {
        if (!WithPrefix(sRegReadKVD2, [&] { return loaded(4, &TRegConfig::LoadKVD2v2); })) return false;
        config.KVD2Loaded = 1;
    }
    if (Has(info, capTags)) {
        if (!WithPrefix(sRegReadTagFields, [&] {
                return list(101, base[baseTags], static_cast<std::uint32_t>(TRegTagFieldConfig::RecordSize(v)),
                            info.TagCount, nullptr, &TRegConfig::ImportTagFieldRecord);
            }))
            return false;
        config.TagFieldsLoaded = 1;
    }

    const bool blocks = v < V(2, 1, 127) || IsFirmwareLine22(v);
    // The program or the schemes: a configuration record on newer firmware,
    // a block on older; a block of format 0 is handed over as it came.
    auto large = [&](std::uint8_t recordNumber, bool program, auto&& load) {
        rtl::TMemoryStream stream;
        if (!blocks) {
            if (!record(recordNumber, stream)) return false;
        } else if (program) {
            TRegReadKSXConfigCommand command(v < V(2, 1, 110) ? 107 : 111);
            MBTransact(transport, unit, command);
            TRegKSXConfigHeader header;
            if (!command.GetHeader(header)) throw EMBInternalError(description, "ksx 1");
            if (header.Format == 0) {
                stream.WriteBuffer(command.Data(), 12);
            } else if (header.Format == 1) {
                if (std::uint64_t{12} + header.Size() > MaxProgramBlock) throw EMBUnsupportedVersion(description, FirmwareVersion);
                if (!ReadKSXBlock(header, command, transport, ProgressMaximum, ProgressPosition, progress, stream, unit))
                    return false;
            } else {
                throw EMBUnsupportedVersion(description, FirmwareVersion);
            }
        } else {
            TRegReadMSConfigCommand command;
            MBTransact(transport, unit, command);
            TRegMSConfigHeader header;
            if (!command.GetHeader(header)) throw EMBInternalError(description, "ms 1");
            if (header.Format == 0) {
                stream.WriteBuffer(command.Data(), 12);
            } else if (header.Format == 1) {
                if (std::uint64_t{12} + header.Size() > MaxSchemeBlock) throw EMBInternalError(description, "ms 3");
                if (!ReadMSBlock(header, command, transport, ProgressMaximum, ProgressPosition, progress, stream, unit))
                    return false;
            } else {
                throw EMBUnsupportedVersion(description, FirmwareVersion);
            }
        }
        stream.SetPosition(0);
        load(stream);
        return true;
    };

    if (Has(info, capProgram) &&
        !WithPrefix(sRegReadProgram, [&] { return large(3, true, [&](rtl::TStream& s) { config.LoadKSX(s); }); }))
        return false;
    if (Has(info, capUserTables) &&
        !WithPrefix(sRegReadUserTables, [&] { return loaded(2, &TRegConfig::LoadUserTables); }))
        return false;
    if (Has(info, capSchemes) &&
        !WithPrefix(sRegReadSchemes, [&] { return large(1, false, [&](rtl::TStream& s) { config.LoadMS(s); }); }))
        return false;

    config.ExtrasLoaded = 1;
    // A configuration read whole is no longer the empty one, as after a file load.
    config.Empty = 0;
    return true;
}

bool TRegConfigOp::ReadAll(CBaseModbus& transport, std::uint8_t unit, const TRegProgressEvent& progress,
                           TRegConfig& config) {
    ProgressPosition = 0;
    ProgressMaximum = 0;
    if (Report(progress, 0, 0)) return false;
    Identify(transport, unit);
    if (progress) {
        ++ProgressPosition;
        if (Report(progress, ProgressPosition, ProgressMaximum)) return false;
    }
    if (!ReadDeviceInfo(transport, unit, progress, &config.Info)) return false;
    return ReadConfig(transport, unit, progress, config);
}

}  // namespace Registrator
