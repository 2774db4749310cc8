#pragma once
// Rows of one remote indicator device, and the text of a totaliser's source,
// for the sections of the comparison page that show them.

#include <string>

#include "compare/Comparepage.h"
#include "model/Regconfig.h"

using TKVD2v1Device = TRegKVD2v1Config::TRegKVD2v1DeviceItem;
using TKVD2v2Device = TRegKVD2v2Config::TRegKVD2v2DeviceItem;

// Adds a sub-group "№<position + 1>" to group with the device's address,
// interface and screens; a side without its device (nullptr) is absent in
// every row.
void CompareKVD2v1DeviceToHtml(TConfigComparison& cmp, unsigned position, const TRegKVD2DeviceAddress& address,
                               TDRowItemGroup& group, const TRegConfig& config1, const TKVD2v1Device* device1,
                               const TRegConfig& config2, const TKVD2v1Device* device2);
void CompareKVD2v2DeviceToHtml(TConfigComparison& cmp, unsigned position, const TRegKVD2DeviceAddress& address,
                               TDRowItemGroup& group, const TRegConfig& config1, const TKVD2v2Device* device1,
                               const TRegConfig& config2, const TKVD2v2Device* device2);

// The HTML text of the totaliser's source, by the device's kinds of source;
// texts from the configuration are escaped.
std::string TTLSourceText(const TRegConfig& config, const TRegTTLConfig& ttl);

// Walks the device maps of the two sides by key (address, then interface):
// a key on both sides is compared device by device; a key on one side only
// is shown one-sided and counts as one difference besides its rows. A side
// that does not take part passes nullptr. The position counts the keys.
template <class Devices, class CompareDevice>
void CompareDevicesByAddress(TConfigComparison& cmp, TDRowItemGroup& section, const TRegConfig& config1,
                             const Devices* devices1, const TRegConfig& config2, const Devices* devices2,
                             CompareDevice compareDevice) {
    static const Devices none;
    const Devices& a = devices1 ? *devices1 : none;
    const Devices& b = devices2 ? *devices2 : none;
    const auto less = typename Devices::key_compare();
    auto x = a.begin();
    auto y = b.begin();
    for (unsigned position = 0; x != a.end() || y != b.end(); ++position) {
        if (y == b.end() || (x != a.end() && less(x->first, y->first))) {
            compareDevice(cmp, position, x->first, section, config1, &x->second, config2, nullptr);
            ++cmp.DiffCount;
            ++x;
        } else if (x == a.end() || less(y->first, x->first)) {
            compareDevice(cmp, position, y->first, section, config1, nullptr, config2, &y->second);
            ++cmp.DiffCount;
            ++y;
        } else {
            compareDevice(cmp, position, x->first, section, config1, &x->second, config2, &y->second);
            ++x;
            ++y;
        }
    }
}

// A remote indicator section "Табло": a side takes part with its indicator
// part read and the capability bit of its device; a section in which a side
// takes part but no device exists keeps its heading alone.
template <class Indicators, class CompareDevice>
void CompareIndicatorSection(TConfigComparison& cmp, const char* anchor, unsigned optionBit,
                             const TRegConfig& config1, const TRegConfig& config2,
                             const Indicators TRegConfig::*indicators, CompareDevice compareDevice) {
    using TDevices = decltype(Indicators::Devices);
    const auto devicesOf = [&](const TRegConfig& config) -> const TDevices* {
        const bool takesPart = config.KVD2Loaded && ((config.Info.Options >> optionBit) & 1u) != 0;
        return takesPart ? &(config.*indicators).Devices : nullptr;
    };
    const TDevices* a = devicesOf(config1);
    const TDevices* b = devicesOf(config2);
    if (!a && !b) return;
    TDRowItemGroup section("Табло", anchor);
    CompareDevicesByAddress(cmp, section, config1, a, config2, b, compareDevice);
    RenderTopLevel(section, cmp.Html);
}
