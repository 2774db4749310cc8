// The recorder's power-supply outputs, matched by index; each has one
// event, raised on a short circuit.

#include <algorithm>
#include <iterator>

#include "base/Htmlutils.h"
#include "compare/Comparechannels.h"
#include "compare/Comparesections.h"
#include "model/Regconfig.h"

namespace {

const char* const SupplyEventTexts[] = {"замыкание"};

TEventSide SupplyEventSide(const TRegConfig& config, unsigned i) {
    static const TRegChannelEvent none;
    const bool present =
        ChannelPartLoaded(config) && i < config.Info.PowerSupplyChannels.size() && i < config.IP.size();
    const TRegChannelEvent& event = present ? config.IP[i].Event : none;
    return ChannelEventSide(config, present, event,
                            EnumText(event.EventType(), SupplyEventTexts, static_cast<int>(std::size(SupplyEventTexts))));
}

}  // namespace

void ComparePowerSupplies(TConfigComparison& cmp, const TRegConfig& config1, const TRegConfig& config2) {
    const auto& supplies1 = config1.Info.PowerSupplyChannels;
    const auto& supplies2 = config2.Info.PowerSupplyChannels;
    const std::size_t count = std::max(supplies1.size(), supplies2.size());
    if (count == 0) return;
    TDRowItemGroup section("Источники питания ИП", "id_ip");
    for (unsigned i = 0; i < count; ++i) {
        const std::string& name = i < supplies1.size() ? supplies1[i].Name : supplies2[i].Name;
        auto& supply = section.Add(std::make_unique<TDRowItemGroup>(HtmlEncodeText(name), ""));
        AddEventGroup(cmp, supply, 1, SupplyEventSide(config1, i), SupplyEventSide(config2, i));
    }
    RenderTopLevel(section, cmp.Html);
}
