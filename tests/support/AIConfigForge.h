#pragma once
// A configuration whose analog inputs accept every signal type at the
// position equal to its code (0 off ... 18 counter), with full sensor lists,
// the nominal list {10, 50, 53, 100, 200, 500, 1000}, ten filter steps and
// the event descriptors of the firmware line.

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "support/RecordBytes.h"

namespace testsupport {

inline std::unique_ptr<TRegConfig> MakeAIConfig(std::uint32_t firmware, std::uint32_t measuring = 0,
                                                unsigned inputs = 4) {
    ConfigBuilder builder(firmware);
    builder.AI(inputs);
    std::vector<std::uint8_t> types;
    for (std::uint8_t t = 0; t <= 18; ++t) types.push_back(t);
    builder.Device().Signals(types).Masks(0x0F, 0x1FFF, 0x03, 0x1F, 0x7F, 0x0F).MeasuringFlags(1);
    if (measuring) builder.Device().Measuring(measuring);
    auto config = builder.Make();
    TRegInfo& info = config->Info;
    for (auto& ai : info.AIChannels) {
        ai.SignalCount = static_cast<std::uint8_t>(types.size());
        for (std::size_t k = 0; k < types.size(); ++k) ai.SignalList[k] = static_cast<std::uint8_t>(k);
    }
    info.MaxFilterSeconds = 10;
    info.FilterLimits = {{aiftNone, 0}, {aiftMedian, 25}, {aiftExponential, 9999},
                         {aiftMovingAverage, 100}, {aiftAverage, 9999}};
    info.FilterValueRange = fixed::TFloatPrecEx<int>(0, 1, 1, 6, -9999999, 9999999);
    const bool line159 = firmware >= RegVersion(2, 1, 159) && !IsFirmwareLine22(firmware);
    info.FilterWindowRange = line159 ? fixed::TFloatPrecEx<int>(0, 0, 0, 3, 0, 65535)
                                     : fixed::TFloatPrecEx<int>(0, 1, 1, 6, 0, 9999999);
    config->SetDefaults();
    return config;
}

}  // namespace testsupport
