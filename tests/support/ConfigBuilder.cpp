#include "support/ConfigBuilder.h"

namespace testsupport {

namespace {
// Capability bits as bit numbers of the option word (byte 112 is bits 0-7).
constexpr std::uint32_t CapSchedule = 1u << 0;     // 112.0
constexpr std::uint32_t CapTablo = 1u << 8;        // 113.0
constexpr std::uint32_t CapTotalisers = 1u << 9;   // 113.1
constexpr std::uint32_t CapSchemes = 1u << 14;     // 113.6
constexpr std::uint32_t CapUserTables = 1u << 19;  // 114.3
constexpr std::uint32_t CapRegulators = 1u << 25;  // 115.1
}  // namespace

ConfigBuilder::ConfigBuilder(std::uint32_t firmware) : FDevice(firmware) {}

ConfigBuilder& ConfigBuilder::AI(unsigned count) {
    FAI = count;
    return *this;
}
ConfigBuilder& ConfigBuilder::AO(unsigned count, unsigned extra) {
    FAO = count;
    FExtraAO = extra;
    return *this;
}
ConfigBuilder& ConfigBuilder::DI(unsigned count) {
    FDI = count;
    return *this;
}
ConfigBuilder& ConfigBuilder::DO(unsigned count, unsigned extra) {
    FDO = count;
    FExtraDO = extra;
    return *this;
}
ConfigBuilder& ConfigBuilder::PowerSupplies(unsigned count) {
    FDevice.PowerSupplies(count);
    return *this;
}
ConfigBuilder& ConfigBuilder::Summators(unsigned count) {
    FSM = count;
    return *this;
}
ConfigBuilder& ConfigBuilder::Counters(unsigned count) {
    FCT = count;
    return *this;
}
ConfigBuilder& ConfigBuilder::Timers(unsigned count) {
    FTMR = count;
    return *this;
}
ConfigBuilder& ConfigBuilder::Totalisers(unsigned count) {
    FTTL = count;
    FOptions |= CapTotalisers;
    return *this;
}
ConfigBuilder& ConfigBuilder::Regulators(unsigned count) {
    FCtl = count;
    FOptions |= CapRegulators;
    return *this;
}
ConfigBuilder& ConfigBuilder::Pages(unsigned pages, unsigned slotsPerPage) {
    FDevice.Display(pages, slotsPerPage);
    return *this;
}
ConfigBuilder& ConfigBuilder::Schedule(unsigned items) {
    FScheduleItems = items;
    FOptions |= CapSchedule;
    return *this;
}
ConfigBuilder& ConfigBuilder::Tablo() {
    FOptions |= CapTablo;
    return *this;
}
ConfigBuilder& ConfigBuilder::Schemes() {
    FOptions |= CapSchemes;
    return *this;
}
ConfigBuilder& ConfigBuilder::UserTables(unsigned count) {
    FUserTables = count;
    FOptions |= CapUserTables;
    return *this;
}
ConfigBuilder& ConfigBuilder::TagFields(unsigned count) {
    FTagFields = count;
    return *this;
}
ConfigBuilder& ConfigBuilder::RTDNominals(std::uint8_t mask) {
    FDevice.Masks(0, 0, 0, 0, mask, 0);
    return *this;
}
ConfigBuilder& ConfigBuilder::NotLoaded() {
    FLoaded = false;
    return *this;
}

void ConfigBuilder::Build(TRegConfig& config) const {
    config.Clear();
    DeviceBuilder device = FDevice;
    device.AI(FAI).AO(FAO, FExtraAO).DI(FDI).DO(FDO, FExtraDO).Blocks(FSM, FCT, FTTL, FTMR, FCtl).Options(FOptions);
    device.Build(config.Info);
    config.Info.ScheduleItemCount = FScheduleItems;
    config.Info.UserTableCount = FUserTables;
    config.Info.TagCount = FTagFields;
    config.ResizeToDeviceInfo();
    config.SetDefaults();
    if (FLoaded) config.Empty = 0;
}

std::unique_ptr<TRegConfig> ConfigBuilder::Make() const {
    auto config = std::make_unique<TRegConfig>();
    Build(*config);
    return config;
}

void ShowFirstChannel(TRegConfig& config) {
    if (config.DisplayPages.empty() || config.DisplayPages[0].Channels.empty()) return;
    if (!config.AI.empty())
        config.DisplayPages[0].Channels[0].Channel = {ckAI, 0};
    else if (!config.DI.empty())
        config.DisplayPages[0].Channels[0].Channel = {ckDI, 0};
}

}  // namespace testsupport
