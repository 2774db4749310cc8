#pragma once
// The configurations the configuration view is tested with: one for every
// firmware line, with every part the page shows.

#include <cstdint>
#include <memory>

#include "support/ConfigBuilder.h"

namespace testsupport {

inline void LoadAll(TRegConfig& c) {
    c.ChannelsLoaded = c.ExtrasLoaded = c.TTLLoaded = c.TMRLoaded = c.CtlLoaded = 1;
    c.ScheduleLoaded = c.TagFieldsLoaded = c.CPLoaded = 1;
}

struct Firmware {
    const char* Name;
    std::uint32_t Version;
};

inline const Firmware Firmwares[] = {
    {"1.7.2", RegVersion(1, 7, 2)},        {"1.8.3", RegVersion(1, 8, 3)},
    {"1.10.8", RegVersion(1, 10, 8)},      {"2.1.5.0", RegVersion(2, 1, 5)},
    {"2.1.60.0", RegVersion(2, 1, 60)},    {"2.1.100.0", RegVersion(2, 1, 100)},
    {"2.1.120.0", RegVersion(2, 1, 120)},  {"2.1.140.0", RegVersion(2, 1, 140)},
    {"2.1.151.2", RegVersion(2, 1, 151, 2)}, {"2.2.1.4", RegVersion(2, 2, 1, 4)},
};

// Every part the page shows.
inline std::unique_ptr<TRegConfig> RichFixture(std::uint32_t version) {
    auto c = ConfigBuilder(version)
                 .AI(3).AO(2).DI(2).DO(2).PowerSupplies(1).UserTables(2)
                 .Regulators(2).Timers(2).Summators(2).Counters(2).Totalisers(2)
                 .Schedule().TagFields(3).Tablo().Pages(2, 3)
                 .Make();
    c->Info.Options |= 1u << 10;  // remote text panels
    c->CP.Items.resize(2);
    LoadAll(*c);
    return c;
}

}  // namespace testsupport
