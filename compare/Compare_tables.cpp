// The user tables, the table functions of the math expressions.

#include <algorithm>

#include "compare/Comparechannels.h"
#include "compare/Comparesections.h"
#include "compare/Configlinks.h"
#include "model/Regconfig.h"
#include "platform/Format.h"

namespace {

constexpr unsigned UserTableOptionBit = 19;
// Byte of the table header that holds the linear-interpolation flag.
constexpr std::size_t LinearFlagByte = 2;

struct TTableSide {
    bool Tables = false;  // the side has user tables at all
    const TRegUserTable* Table = nullptr;

    bool Present() const { return Table != nullptr; }
    unsigned Points() const { return Table ? static_cast<unsigned>(Table->Points.size()) : 0; }
    bool Linear() const { return Table->Header[LinearFlagByte] != 0; }
};

bool HasUserTables(const TRegConfig& config) {
    return ChannelPartLoaded(config) && ((config.Info.Options >> UserTableOptionBit) & 1u) != 0;
}

TTableSide FindTable(const TRegConfig& config, unsigned i) {
    TTableSide side;
    side.Tables = HasUserTables(config);
    if (side.Tables && i < config.Info.UserTableCount && i < config.UserTables.Tables.size())
        side.Table = &config.UserTables.Tables[i];
    return side;
}

void AddTable(TConfigComparison& cmp, TDRowItemGroup& group, unsigned i, const TTableSide& a, const TTableSide& b) {
    // The function exists wherever the side has tables, whether or not this one.
    const std::string function = TRegUserTableConfig::GetFunctionName(i);
    cmp.AddValueRow(group, "Функция", a.Tables, function, b.Tables, function, true);
    const bool left = a.Present(), right = b.Present();
    cmp.AddValueRow(group, "Описание", left, left ? a.Table->GetName() : std::string(), right,
                    right ? b.Table->GetName() : std::string(),
                    left && right && a.Table->GetName() == b.Table->GetName());
    cmp.AddValueRow(group, "линейная интерполяция", left, left && a.Linear() ? "да" : "нет", right,
                    right && b.Linear() ? "да" : "нет", left && right && a.Linear() == b.Linear());
    const auto countText = [](const TTableSide& s) {
        return rtl::Format("%u/%u", s.Points(), TRegUserTableConfig::MaxTablePoints);
    };
    cmp.AddValueRow(group, "Количество точек", left, countText(a), right, countText(b), a.Points() == b.Points());

    const unsigned points = std::max(a.Points(), b.Points());
    if (points == 0) return;
    auto& list = group.Add(std::make_unique<TDRowItemGroup>("Точки", ""));
    for (unsigned k = 0; k < points; ++k) {
        AddNumberRow(
            cmp, list, rtl::Format("№%u", k + 1), k < a.Points() ? &a.Table->Points[k] : nullptr,
            k < b.Points() ? &b.Table->Points[k] : nullptr, TablePointText,
            TablePointsEqual);
    }
}

}  // namespace

void CompareUserTables(TConfigComparison& cmp, const TRegConfig& config1, const TRegConfig& config2) {
    if (!HasUserTables(config1) && !HasUserTables(config2)) return;
    TDRowItemGroup section("Таблицы", "id_table");
    const unsigned count = std::max(config1.Info.UserTableCount, config2.Info.UserTableCount);
    for (unsigned i = 0; i < count; ++i) {
        auto& table = section.Add(
            std::make_unique<TDRowItemGroup>(rtl::Format("Таблица №%u", i + 1), AnchorName("id_table", i)));
        AddTable(cmp, table, i, FindTable(config1, i), FindTable(config2, i));
    }
    RenderTopLevel(section, cmp.Html);
}
