/*
 * Collects a description of a recorder through chained setters and turns it into filled device
 * information. The setters only store values, and nothing is checked or derived until Build runs.
 * Build writes the plain fields first, then the signal and channel lists, and last the tables
 * computed from both, so a later step can rely on what earlier ones left. The builder itself is
 * not changed by building, so one description can produce several independent results.
 */
#include "support/DeviceBuilder.h"

#include <algorithm>

namespace testsupport {

DeviceBuilder::DeviceBuilder(std::uint32_t firmware) : FFirmware(firmware) {}

DeviceBuilder& DeviceBuilder::Measuring(std::uint32_t version) {
    FMeasuring = version;
    return *this;
}
DeviceBuilder& DeviceBuilder::TimeStep(std::uint32_t ms) {
    FTimeStep = ms;
    return *this;
}
DeviceBuilder& DeviceBuilder::Options(std::uint32_t bits) {
    // Bits accumulate over calls, unlike the other setters, which replace: 1 << 8 followed by 1 <<
    // 10 leaves 0x500. No call takes a bit away again.
    FOptions |= bits;
    return *this;
}
DeviceBuilder& DeviceBuilder::Model(std::uint32_t code, std::uint8_t brand) {
    FModel = code;
    FBrand = brand;
    return *this;
}
DeviceBuilder& DeviceBuilder::Signals(std::vector<std::uint8_t> types) {
    FSignalTypes = std::move(types);
    return *this;
}
DeviceBuilder& DeviceBuilder::AI(unsigned physical, unsigned further) {
    FPhysicalAI = physical;
    FFurtherAI = further;
    return *this;
}
DeviceBuilder& DeviceBuilder::AO(unsigned count, unsigned extra) {
    FAO = count;
    FExtraAO = extra;
    return *this;
}
DeviceBuilder& DeviceBuilder::DI(unsigned count, std::uint8_t modeByte) {
    FDI = count;
    FDIMode = modeByte;
    return *this;
}
DeviceBuilder& DeviceBuilder::DO(unsigned count, unsigned extra, std::uint8_t kind) {
    FDO = count;
    FExtraDO = extra;
    FDOKind = kind;
    return *this;
}
DeviceBuilder& DeviceBuilder::PowerSupplies(unsigned count) {
    FPowerSupplies = count;
    return *this;
}
DeviceBuilder& DeviceBuilder::Blocks(unsigned summators, unsigned counters, unsigned totalisers,
                                     unsigned timers, unsigned regulators) {
    FSummators = summators;
    FCounters = counters;
    FTotalisers = totalisers;
    FTimers = timers;
    FRegulators = regulators;
    return *this;
}
DeviceBuilder& DeviceBuilder::Display(unsigned pages, unsigned trendsPerPage) {
    FPages = pages;
    FTrends = trendsPerPage;
    return *this;
}
DeviceBuilder& DeviceBuilder::SerialPorts(unsigned count, std::uint8_t interfaceMask) {
    FSerialPorts = count;
    FInterfaceMask = interfaceMask;
    return *this;
}
DeviceBuilder& DeviceBuilder::Masks(std::uint8_t wiring, std::uint16_t thermocouples,
                                    std::uint8_t coldJunction, std::uint8_t rtdTypes,
                                    std::uint8_t rtdNominals, std::uint8_t pyrometers) {
    FWiring = wiring;
    FThermocouples = thermocouples;
    FColdJunction = coldJunction;
    FRTDTypes = rtdTypes;
    FRTDNominals = rtdNominals;
    FPyrometers = pyrometers;
    return *this;
}
DeviceBuilder& DeviceBuilder::MeasuringFlags(std::uint8_t flags) {
    FMeasuringFlags = flags;
    return *this;
}
DeviceBuilder& DeviceBuilder::RawOnly() {
    FDerive = false;
    return *this;
}

// Clears the target first, so information that was already in use can be filled again without
// leftovers from its previous content.
void DeviceBuilder::Build(TRegInfo& info) const {
    info.Clear();
    info.FirmwareVersion = FFirmware;
    // Zero stands for not set, so a measuring version of 0 cannot be asked for.
    info.MeasuringFirmwareVersion = FMeasuring ? FMeasuring : FFirmware;
    info.MeasuringWord = 1;
    info.HardwareVersion = RegVersion(1, 0, 0);
    info.TimeStepMs = FTimeStep;
    info.Options = FOptions;
    info.ModelCode = info.MeasuringModelCode = FModel;
    info.Brand = FBrand;
    info.MeasuringFlags = FMeasuringFlags;
    info.WiringMask = FWiring;
    info.ThermocoupleMask = FThermocouples;
    info.ColdJunctionMask = FColdJunction;
    info.RTDTypeMask = FRTDTypes;
    info.RTDNominalMask = FRTDNominals;
    info.PyrometerMask = FPyrometers;
    info.DisplayPageCount = FPages;
    info.TrendsPerPage = FTrends;
    info.SummatorCount = FSummators;
    info.CounterCount = FCounters;
    info.TotaliserCount = FTotalisers;
    info.TimerCount = FTimers;
    info.RegulatorCount = FRegulators;
    info.SerialPortCount = FSerialPorts;
    info.InterfaceMask = FInterfaceMask;

    info.Signals.clear();
    // Every descriptor gets the same decimals and limits; only the type differs. The position in
    // this list, not the type, is what the channels refer to below.
    for (std::size_t i = 0; i < FSignalTypes.size(); ++i) {
        TRegInfo::TRegAIChannelSignalSupportInfo s;
        s.State = 1;
        s.Type = FSignalTypes[i];
        s.Decimals = 1;
        s.SignalMax = 20.0f;
        s.RangeMax = 100.0f;
        info.Signals.push_back(s);
    }

    info.PhysicalAICount = FPhysicalAI;
    info.AIChannels.assign(FPhysicalAI + FFurtherAI, TRegInfo::TRegAIChannelInfo());
    // Layouts up to 6 describe the accepted signals of an input by a bit mask as well as by the
    // list, and later ones by the list alone. This also decides how many signals an input may
    // have.
    const bool maskForm = TRegInfo::SelectInfoLayout({info.FirmwareVersion,
                                                      info.MeasuringFirmwareVersion}) <= 6;
    const std::size_t signalCount =
        std::min<std::size_t>(FSignalTypes.size(), maskForm ? TRegInfo::TRegAIChannelInfo::MaxSignals : 9);
    for (std::size_t i = 0; i < info.AIChannels.size(); ++i) {
        auto& ai = info.AIChannels[i];
        const bool physical = i < FPhysicalAI;
        ai.Kind = physical ? 0 : 3;
        // Numbering starts again for the further inputs: four physical and two further ones are
        // numbered 0, 1, 2, 3, 0, 1.
        ai.Number = static_cast<std::uint8_t>(physical ? i : i - FPhysicalAI);
        ai.SignalCount = static_cast<std::uint8_t>(signalCount);
        for (std::size_t k = 0; k < signalCount; ++k) {
            // Entries are indexes into info.Signals. The six default types give 0 to 5, and bits 0
            // to 5 in the mask form, so type 7 is reached through index 5.
            ai.SignalList[k] = static_cast<std::uint8_t>(k);
            if (maskForm) ai.SignalMask |= 1u << k;
        }
    }

    // The count is held in a byte and leaves out the extra outputs, while the channel list below
    // holds both kinds. It has to stay within 255 to agree with the list.
    info.AOCount = static_cast<std::uint8_t>(FAO);
    info.ExtraAOCount = FExtraAO;
    info.AOChannels.assign(FAO, TRegInfo::TRegAOChannelInfo(0));
    // Extra outputs follow the ordinary ones and differ by their constructor argument: two
    // ordinary and one extra give 0, 0, 1.
    for (unsigned i = 0; i < FExtraAO; ++i) info.AOChannels.emplace_back(1);

    info.DICount = static_cast<std::uint8_t>(FDI);
    info.DIChannels.assign(FDI, TRegInfo::TRegDIChannelInfo());
    for (auto& di : info.DIChannels) {
        di.RawModeByte = FDIMode;
        // The mode byte belongs in a different field from 2.0.0 on, so 1.10.8 fills ModeFlags and
        // 2.1.5 fills ModeFlags2. The raw byte is kept for both.
        if (info.FirmwareVersion < RegVersion(2, 0, 0))
            di.ModeFlags = FDIMode;
        else
            di.ModeFlags2 = FDIMode;
    }

    info.DOCount = static_cast<std::uint8_t>(FDO);
    info.ExtraDOCount = FExtraDO;
    // Ordinary and extra outputs share one kind here, unlike the analog outputs.
    info.DOChannels.assign(FDO + FExtraDO, TRegInfo::TRegDOChannelInfo(FDOKind));

    info.PowerSupplyCount = FPowerSupplies;
    info.PowerSupplyChannels.assign(FPowerSupplies, TRegInfo::TRegIPChannelInfo());

    // Leaving here also skips the last step, which clears the Empty mark.
    if (!FDerive) return;

    // The derived tables in the order a load builds them.
    info.SelectRangeTables();
    info.BuildPortAndInterfaceLists();
    info.BuildOutputControlLists();
    info.BuildMeasuringLists();
    static constexpr unsigned nominalOhms[7] = {10, 50, 53, 100, 200, 500, 1000};
    info.Nominals.clear();
    // Each mask bit selects the entry at its own position: mask 0x28 has bits 3 and 5 set and
    // yields 100 and 500, in ascending order.
    for (unsigned bit = 0; bit < 7; ++bit)
        if (info.RTDNominalMask >> bit & 1u) info.Nominals.push_back(nominalOhms[bit]);
    for (auto& ai : info.AIChannels) ai.BuildName();
    info.BuildExprNames();
    info.AddColdJunctionChannels();
    // The index runs over ordinary and extra outputs together, so after two ordinary ones the
    // first extra is named with index 2.
    for (std::size_t i = 0; i < info.AOChannels.size(); ++i) info.AOChannels[i].BuildName(unsigned(i));
    for (std::size_t i = 0; i < info.DIChannels.size(); ++i)
        info.DIChannels[i].BuildModes(info.FirmwareVersion, unsigned(i));
    for (std::size_t i = 0; i < info.DOChannels.size(); ++i) info.DOChannels[i].BuildName(unsigned(i));
    for (std::size_t i = 0; i < info.PowerSupplyChannels.size(); ++i)
        info.PowerSupplyChannels[i].BuildName(unsigned(i));
    info.BuildExprFunctions();
    info.BuildExprVariables();
    info.BuildFilterTypeNames();
    // The event value ranges a load derives: without them every set-point
    // would be clamped to 0 when a record is written.
    const bool line22 = IsFirmwareLine22(info.FirmwareVersion);
    info.FilterValueRange = fixed::TFloatPrecEx<std::int32_t>(0, 1, 1, 6, -9999999, 9999999);
    // The 2.2 line compares higher than 2.1.159 yet keeps the older range, hence the separate
    // test. So 2.1.158 and 2.2.1 end at 9999999, and 2.1.159 at 65535.
    if (info.FirmwareVersion < RegVersion(2, 1, 159) || line22)
        info.FilterWindowRange = fixed::TFloatPrecEx<std::int32_t>(0, 1, 1, 6, 0, 9999999);
    else
        info.FilterWindowRange = fixed::TFloatPrecEx<std::int32_t>(0, 0, 0, 3, 0, 65535);
    info.BuildPickLists();
    info.BuildDisplayLists();
    info.BuildChannelNameLists();
    // Set last, once all the derived lists are in place.
    info.Empty = false;
}

std::unique_ptr<TRegInfo> DeviceBuilder::Make() const {
    auto info = std::make_unique<TRegInfo>();
    Build(*info);
    return info;
}

}  // namespace testsupport
