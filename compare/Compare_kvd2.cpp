// Remote indicators of the first generation.

#include "compare/Comparedevices.h"
#include "compare/Comparesections.h"

void CompareKVD2v1(TConfigComparison& cmp, const TRegConfig& config1, const TRegConfig& config2) {
    constexpr unsigned IndicatorOptionBit = 24;
    CompareIndicatorSection(cmp, "id_kvd2", IndicatorOptionBit, config1, config2, &TRegConfig::KVD2v1,
                            CompareKVD2v1DeviceToHtml);
}
