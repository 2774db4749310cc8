#pragma once
// Sections of random channel counts and periods, their sample layouts
// computed, for the checks of the layout's tables against the offsets
// worked out channel by channel: every other one of a configuration
// version that kept the discrete period in a byte, every fourth with the
// periods it mangled (300 as 44, 600 as 88), whose cycle of ticks is the
// longest.

#include <cstdint>

#include "opc/server/RecorderTime.h"
#include "opc/server/SectionHeader.h"

namespace opctest {

class MixedLayouts {
public:
    explicit MixedLayouts(std::uint64_t seed) noexcept : FState(seed) {}

    std::uint64_t Next() noexcept {
        FState ^= FState << 13, FState ^= FState >> 7, FState ^= FState << 17;
        return FState;
    }

    opcserver::ArchiveSection Section(int layout) {
        using opcserver::PeriodTicks;
        opcserver::ArchiveSection s;
        s.configVersion = layout % 2 ? opcserver::RecorderVersion(2, 1, 110) : opcserver::RecorderVersion(2, 1, 124);
        s.aiCount = static_cast<std::uint32_t>(Next() % 20);
        s.aoCount = static_cast<std::uint32_t>(Next() % 6);
        s.aiChannels.resize(s.aiCount);
        s.aoChannels.resize(s.aoCount);
        for (auto& ch : s.aiChannels) ch.period = PeriodTicks[Next() % PeriodTicks.size()];
        for (auto& ch : s.aoChannels) ch.period = PeriodTicks[Next() % PeriodTicks.size()];
        s.diCount = static_cast<std::uint32_t>(Next() % 24);
        s.doCount = static_cast<std::uint32_t>(Next() % 24);
        s.lastRecordedDi = static_cast<std::int32_t>(s.diCount) - 1;
        s.diRecorded.assign(s.diCount, 1);
        s.discretePeriodCode =
            layout % 4 == 1 ? 6 + layout / 4 % 2 : static_cast<std::uint32_t>(Next() % PeriodTicks.size());
        s.tapeHeader.sampleCount = 100000;
        opcserver::ComputeSectionLayout(s);
        return s;
    }

private:
    std::uint64_t FState;
};

}  // namespace opctest
