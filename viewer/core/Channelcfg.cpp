#include "viewer/core/Channelcfg.h"

#include "base/Prompt.h"
#include "model/Regconfig.h"
#include "platform/Format.h"
#include "platform/Numbers.h"

namespace Viewer {

namespace {

using RegArchive::TRegCfgImp;

enum class TColumns { All, Signal, Block, None };

TColumns ColumnsOf(std::int32_t group, std::int32_t chType) {
    if (group == TRegCfgImp::gkPage) {
        if (chType == 0 || chType == 1) return TColumns::All;
        if (chType >= 2 && chType <= 4) return TColumns::Signal;
        return TColumns::None;
    }
    if (group == 0 || group == 1) return TColumns::All;
    if (group == 2 || group == 3) return TColumns::Signal;
    if (group >= 4 && group <= 6) return TColumns::Block;
    return TColumns::None;
}

}  // namespace

std::string DecimalsSample(int decimals) { return rtl::FloatToStrF(0.0, rtl::ffFixed, 7, decimals); }

TChannelCfgItem ChannelCfgItem(const TRegCfgImp::TChannelGroup& group, const TRegCfgImp::TChannelRec& entry) {
    TChannelCfgItem item;
    item.Caption = group.Kind == TRegCfgImp::gkEventLog ? entry.Label : entry.ID.Name;
    const TColumns columns = ColumnsOf(group.Kind, entry.ID.ch_type);
    switch (columns) {
        case TColumns::All:
            item.Columns = {entry.Description, entry.LowText, entry.HighText, entry.Units,
                            DecimalsSample(entry.Precision), entry.Label};
            break;
        case TColumns::Signal: item.Columns = {entry.Description, "", "", "", "", entry.Label}; break;
        case TColumns::Block:
            item.Columns = {entry.Description, "", "", entry.Units, DecimalsSample(entry.Precision), entry.Label};
            break;
        case TColumns::None: break;
    }
    if (group.Kind == TRegCfgImp::gkPage && columns != TColumns::None) item.Image = entry.ColorIndex;
    return item;
}

std::string ChannelCfgCaption(const TRegConfig& config) {
    const unsigned serial = config.Info.FactoryNumber;
    if (!config.DeviceDescription.empty())
        return rtl::Format("Конфигурация \"%s\" (№%u, %s)", config.DeviceDescription, serial, config.Info.GetModelName());
    return rtl::Format("Конфигурация №%u, %s", serial, config.Info.GetModelName());
}

bool StoreChannelTicks(const TRegConfig& config,
                       const std::vector<std::pair<TRegCfgImp::TChannelRec*, bool>>& ticks) {
    if (config.Info.Empty) {
        Prompt().ShowError("Конфигурация не загружена");
        return false;
    }
    std::size_t ticked = 0;
    for (const auto& [entry, on] : ticks) {
        entry->Selected = on;
        ticked += on;
    }
    if (ticked == 0) {
        Prompt().ShowError("Выберите каналы");
        return false;
    }
    return true;
}

}  // namespace Viewer
