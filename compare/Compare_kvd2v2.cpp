// Remote indicators of the second generation.

#include "compare/Comparedevices.h"
#include "compare/Comparesections.h"

void CompareKVD2v2(TConfigComparison& cmp, const TRegConfig& config1, const TRegConfig& config2) {
    constexpr unsigned IndicatorOptionBit = 27;
    CompareIndicatorSection(cmp, "id_kvd2v2", IndicatorOptionBit, config1, config2, &TRegConfig::KVD2v2,
                            CompareKVD2v2DeviceToHtml);
}
