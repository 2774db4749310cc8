// Remote indicators of the second generation.

#include "compare/Comparedevices.h"
#include "compare/Comparesections.h"

namespace {

constexpr unsigned IndicatorOptionBit = 27;

const TRegKVD2v2Config* IndicatorsOf(const TRegConfig& config) {
    const bool takesPart = config.KVD2Loaded && ((config.Info.Options >> IndicatorOptionBit) & 1u) != 0;
    return takesPart ? &config.KVD2v2 : nullptr;
}

}  // namespace

void CompareKVD2v2(TConfigComparison& cmp, const TRegConfig& config1, const TRegConfig& config2) {
    const TRegKVD2v2Config* a = IndicatorsOf(config1);
    const TRegKVD2v2Config* b = IndicatorsOf(config2);
    if (!a && !b) return;
    TDRowItemGroup section("Табло", "id_kvd2v2");
    CompareDevicesByAddress(cmp, section, config1, a ? &a->Devices : nullptr, config2, b ? &b->Devices : nullptr,
                            CompareKVD2v2DeviceToHtml);
    RenderTopLevel(section, cmp.Html);
}
