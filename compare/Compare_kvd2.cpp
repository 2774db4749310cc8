// Remote indicators of the first generation.

#include "compare/Comparedevices.h"
#include "compare/Comparesections.h"

namespace {

constexpr unsigned IndicatorOptionBit = 24;

const TRegKVD2v1Config* IndicatorsOf(const TRegConfig& config) {
    const bool takesPart = config.KVD2Loaded && ((config.Info.Options >> IndicatorOptionBit) & 1u) != 0;
    return takesPart ? &config.KVD2v1 : nullptr;
}

}  // namespace

void CompareKVD2v1(TConfigComparison& cmp, const TRegConfig& config1, const TRegConfig& config2) {
    const TRegKVD2v1Config* a = IndicatorsOf(config1);
    const TRegKVD2v1Config* b = IndicatorsOf(config2);
    if (!a && !b) return;
    TDRowItemGroup section("Табло", "id_kvd2");
    CompareDevicesByAddress(cmp, section, config1, a ? &a->Devices : nullptr, config2, b ? &b->Devices : nullptr,
                            CompareKVD2v1DeviceToHtml);
    RenderTopLevel(section, cmp.Html);
}
