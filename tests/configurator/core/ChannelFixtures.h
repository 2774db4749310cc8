#pragma once
// Configurations for the channel frames' tests: analog outputs of both
// kinds, power supplies, regulators and discrete inputs that offer every
// mode, the first eight of them on a NAMUR module.

#include <memory>

#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"

namespace frametest {

inline constexpr std::uint32_t EveryAOSource = 1u << 6 | 1u << 7 | 1u << 17 | 1u << 25 | 1u << 30;

// modeFlags: bit n offers mode n ("нет", "дискретный", "RS-485", "RNet",
// "CAN", "внешний", "Ethernet", "математический").
inline void OfferDIModes(TRegConfig& config, std::uint8_t modeFlags, bool namur) {
    TRegInfo& info = config.Info;
    for (std::size_t i = 0; i < info.DIChannels.size(); ++i) {
        info.DIChannels[i].ModeFlags2 = modeFlags;
        info.DIChannels[i].BuildModes(info.FirmwareVersion, unsigned(i));
    }
    info.ModuleSlots = {};
    if (namur) info.ModuleSlots[0] = 4;
    info.BuildDerivedTables();
}

inline std::unique_ptr<TRegConfig> ChannelPlant(std::uint32_t firmware = RegVersion(2, 1, 140), unsigned ae = 2,
                                                unsigned ve = 2, unsigned di = 10, std::uint8_t modeFlags = 0xFF,
                                                bool namur = true) {
    testsupport::ConfigBuilder builder(firmware);
    builder.AO(ae, ve).DI(di).PowerSupplies(2).Regulators(2).Pages(2, 16);
    builder.Device().Options(EveryAOSource).SerialPorts(2, 0x0E);
    auto config = builder.Make();
    config->Info.FactoryNumber = 4711;  // a file without one is refused
    testsupport::ShowFirstChannel(*config);
    OfferDIModes(*config, modeFlags, namur);
    return config;
}

}  // namespace frametest
