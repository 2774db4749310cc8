// The screens of the remote text panels.

#include <algorithm>

#include "base/cp1251.h"
#include "compare/Comparechannels.h"
#include "compare/Comparesections.h"
#include "model/Regconfig.h"
#include "platform/Format.h"

namespace {

constexpr unsigned PanelOptionBit = 10;

const char* const AlignmentTexts[] = {"влево", "по центру", "вправо"};

std::string AlignmentText(std::int32_t align) {
    const auto code = static_cast<std::uint32_t>(align);
    return code < std::size(AlignmentTexts) ? AlignmentTexts[code] : "?";
}

const std::vector<TRegCPConfigItem>* ScreensOf(const TRegConfig& config) {
    const bool takesPart = config.CPLoaded && ((config.Info.Options >> PanelOptionBit) & 1u) != 0;
    return takesPart ? &config.CP.Items : nullptr;
}

}  // namespace

void CompareTextPanels(TConfigComparison& cmp, const TRegConfig& config1, const TRegConfig& config2) {
    const auto* a = ScreensOf(config1);
    const auto* b = ScreensOf(config2);
    if (!a && !b) return;
    TDRowItemGroup section("Табло", "id_cp");
    const std::size_t screens = std::max(a ? a->size() : 0, b ? b->size() : 0);
    for (std::size_t i = 0; i < screens; ++i) {
        auto& screen = section.Add(std::make_unique<TDRowItemGroup>(rtl::Format("Экран №%u", unsigned(i + 1)), ""));
        const TRegCPConfigItem* s1 = a && i < a->size() ? &(*a)[i] : nullptr;
        const TRegCPConfigItem* s2 = b && i < b->size() ? &(*b)[i] : nullptr;
        AddRecordRow(
            cmp, screen, "Адрес", s1, s2,
            [](const TRegCPConfigItem& s) { return rtl::Format("%u", static_cast<std::uint32_t>(s.Address)); },
            [](const TRegCPConfigItem& x, const TRegCPConfigItem& y) { return x.Address == y.Address; });
        AddRecordRow(
            cmp, screen, "Время, сек", s1, s2,
            [](const TRegCPConfigItem& s) { return rtl::Format("%u", static_cast<std::uint32_t>(s.Time)); },
            [](const TRegCPConfigItem& x, const TRegCPConfigItem& y) { return x.Time == y.Time; });
        AddRecordRow(
            cmp, screen, "Выравнивание", s1, s2, [](const TRegCPConfigItem& s) { return AlignmentText(s.Align); },
            [](const TRegCPConfigItem& x, const TRegCPConfigItem& y) { return x.Align == y.Align; });
        // The panel shows the bytes: they decide, letter case included.
        AddRecordRow(
            cmp, screen, "Текст", s1, s2, [](const TRegCPConfigItem& s) { return cp1251_to_utf8(s.Text); },
            [](const TRegCPConfigItem& x, const TRegCPConfigItem& y) { return x.Text == y.Text; });
    }
    RenderTopLevel(section, cmp.Html);
}
