#pragma once
// Synthetic configurations for tests: a device built by DeviceBuilder, the
// configuration sized to it and reset to defaults, in one line:
//   auto c = ConfigBuilder(RegVersion(2, 1, 140)).AI(8).DI(4).DO(2).Totalisers().Regulators().Make();

#include <cstdint>
#include <memory>

#include "model/Regconfig.h"
#include "support/DeviceBuilder.h"

namespace testsupport {

class ConfigBuilder {
public:
    explicit ConfigBuilder(std::uint32_t firmware);

    ConfigBuilder& AI(unsigned count);
    // Outputs counted by the device record's extra-output bytes come after
    // the others (`extra`).
    ConfigBuilder& AO(unsigned count, unsigned extra = 0);
    ConfigBuilder& DI(unsigned count);
    ConfigBuilder& DO(unsigned count, unsigned extra = 0);
    ConfigBuilder& PowerSupplies(unsigned count);
    ConfigBuilder& Summators(unsigned count);
    ConfigBuilder& Counters(unsigned count);
    ConfigBuilder& Timers(unsigned count);
    // Totalisers and regulators also set their capability bits.
    ConfigBuilder& Totalisers(unsigned count = 2);
    ConfigBuilder& Regulators(unsigned count = 2);
    ConfigBuilder& Pages(unsigned pages, unsigned slotsPerPage);
    // Capability bits: schedule (with its item count), tablo page, schemes,
    // user tables.
    ConfigBuilder& Schedule(unsigned items = 12);
    ConfigBuilder& Tablo();
    ConfigBuilder& Schemes();
    ConfigBuilder& UserTables(unsigned count);
    ConfigBuilder& TagFields(unsigned count);
    ConfigBuilder& RTDNominals(std::uint8_t mask);
    // Leaves Empty set, as before a load finishes.
    ConfigBuilder& NotLoaded();
    // For anything not covered above.
    DeviceBuilder& Device() { return FDevice; }

    void Build(TRegConfig& config) const;
    std::unique_ptr<TRegConfig> Make() const;

private:
    DeviceBuilder FDevice;
    unsigned FAI = 4, FAO = 0, FDI = 0, FDO = 0, FExtraAO = 0, FExtraDO = 0;
    unsigned FSM = 0, FCT = 0, FTTL = 0, FTMR = 0, FCtl = 0;
    unsigned FScheduleItems = 0, FUserTables = 0, FTagFields = 0;
    std::uint32_t FOptions = 0;
    bool FLoaded = true;
};

// A recorder's own configuration shows at least one channel, which the
// configurator asks of every configuration it saves or writes: the first
// analog input (else discrete input) on the first slot of the first page.
void ShowFirstChannel(TRegConfig& config);

}  // namespace testsupport
