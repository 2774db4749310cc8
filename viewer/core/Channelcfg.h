#pragma once
// What the channel selection of a recorder configuration shows of the
// import object's groups: each entry's caption, columns and colour square,
// the window's caption, and the check that stores the user's ticks.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "archivemodel/Regcfgimp.h"

class TRegConfig;

namespace Viewer {

// The columns after the caption: "тип сигнала", "низ", "верх", "ед. изм.",
// "отображение", "описание".
inline constexpr int ChannelCfgColumnCount = 6;

struct TChannelCfgItem {
    std::string Caption;
    std::vector<std::string> Columns;  // empty, or ChannelCfgColumnCount texts
    std::int32_t Image = -1;           // the colour list's index of its square
};

TChannelCfgItem ChannelCfgItem(const RegArchive::TRegCfgImp::TChannelGroup& group,
                               const RegArchive::TRegCfgImp::TChannelRec& entry);
// Zero with `decimals` decimals, as the display precision reads.
std::string DecimalsSample(int decimals);
// "Конфигурация \"%s\" (№%u, %s)" with the configuration's name, or
// "Конфигурация №%u, %s" without one.
std::string ChannelCfgCaption(const TRegConfig& config);

// The ticks into their entries when a configuration is loaded and at
// least one is ticked; otherwise the error is shown ("Конфигурация не
// загружена", "Выберите каналы") and false returned.
bool StoreChannelTicks(const TRegConfig& config,
                       const std::vector<std::pair<RegArchive::TRegCfgImp::TChannelRec*, bool>>& ticks);

}  // namespace Viewer
