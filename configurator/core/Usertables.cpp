// User tables: the list page, the limit checks and the point editor.

#include "configurator/core/Usertables.h"

#include <algorithm>
#include <string_view>

#include "base/Regdevroutines.h"
#include "base/Regexceptions.h"
#include "base/Vystream.h"
#include "base/cp1251.h"
#include "configurator/core/Textfiles.h"
#include "model/Regfloattext.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Stream.h"

namespace Configurator {

namespace {

constexpr unsigned TablePointLimit = TRegUserTableConfig::MaxTablePoints;
constexpr unsigned TotalPointLimit = TRegUserTableConfig::MaxTotalPoints;
constexpr double UserTableValueLimit = 999999.875;

const char* const UserTablesHeaders[UserTablesGridCols] = {"Функция", "Количество точек", "Описание"};
const char* const UserTableHeaders[3] = {"", "x", "f(x)"};

std::string Points(std::size_t count) {
    return PluralCount(static_cast<unsigned>(count), "точек", "точка", "точки");
}

}  // namespace

// ---- The page ----

unsigned TConfigUserTablesGrid::TableCount() const {
    if (!FConfig || !FConfig->Info.HasUserTables()) return 0;
    return static_cast<unsigned>(
        std::min<std::size_t>(FConfig->Info.UserTableCount, FConfig->UserTables.Tables.size()));
}

bool TConfigUserTablesGrid::Layout(rtl::TGridLayout& layout) const {
    if (!FConfig || !FConfig->Info.HasUserTables()) return false;
    layout.SetSize(UserTablesGridCols, static_cast<int>(TableCount()) + 1);
    layout.SetFixed(1, 1);
    const int d = layout.DefaultColWidth();
    layout.SetColWidth(0, d);
    layout.SetColWidth(1, 2 * d);
    layout.SetColWidth(2, 2 * d);
    return true;
}

void TConfigUserTablesGrid::DescribeCell(int Col, int Row, bool, rtl::TGridCellLook& Look) {
    if (Col < 0 || Col >= UserTablesGridCols || Row < 0) return;
    if (Row == 0) {
        Look.Text = UserTablesHeaders[Col];
        Look.HAlign = rtl::TGridHAlign::Center;
        return;
    }
    const unsigned i = static_cast<unsigned>(Row - 1);
    if (i >= TableCount()) return;
    const TRegUserTable& t = FConfig->UserTables.Tables[i];
    switch (Col) {
        case 0:
            Look.Text = TRegUserTableConfig::GetFunctionName(i);
            Look.HAlign = rtl::TGridHAlign::Center;
            break;
        case 1:
            Look.Text = rtl::Format("%u/%u", static_cast<unsigned>(t.Points.size()), TablePointLimit);
            Look.HAlign = rtl::TGridHAlign::Right;
            break;
        default: Look.Text = t.GetName(); break;
    }
}

bool TConfigUserTablesGrid::CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) {
    if (Col != 2 || Row < 1 || static_cast<unsigned>(Row - 1) >= TableCount()) return false;
    Editor.Kind = rtl::TGridEditorKind::Text;
    Editor.MaxLength = static_cast<int>(TRegUserTable::NameLength);
    Editor.Text = FConfig->UserTables.Tables[static_cast<std::size_t>(Row - 1)].GetName();
    return true;
}

void TConfigUserTablesGrid::StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) {
    if (Col != 2 || Row < 1 || static_cast<unsigned>(Row - 1) >= TableCount()) return;
    if (!utf8_fits_cp1251(Editor.Text))
        throw EMervaneException("Название содержит символы, которые регистратор не может сохранить: \"" +
                                Editor.Text + "\"");
    FConfig->UserTables.Tables[static_cast<std::size_t>(Row - 1)].SetName(Editor.Text);
}

void TConfigUserTablesGrid::ExchangeRows(int Row1, int Row2) {
    const unsigned n = TableCount();
    if (Row1 < 1 || Row2 < 1 || static_cast<unsigned>(Row1 - 1) >= n || static_cast<unsigned>(Row2 - 1) >= n) return;
    FConfig->SwapUserTables(static_cast<std::size_t>(Row1 - 1), static_cast<std::size_t>(Row2 - 1));
}

std::optional<TUserTablesRefusal> ValidateUserTables(const TRegConfig& config) {
    if (!config.Info.HasUserTables()) return std::nullopt;
    const auto& tables = config.UserTables.Tables;
    const std::size_t n = std::min<std::size_t>(config.Info.UserTableCount, tables.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t count = tables[i].Points.size();
        if (count > TablePointLimit)
            return TUserTablesRefusal{
                rtl::Format("Превышено ограничение на количество точек (%u) в табличной функции.\nВ функции %s сейчас %s.",
                            TablePointLimit, TRegUserTableConfig::GetFunctionName(static_cast<unsigned>(i)), Points(count)),
                static_cast<int>(i)};
        total += count;
    }
    if (total > TotalPointLimit)
        return TUserTablesRefusal{
            rtl::Format("Превышено ограничение на суммарное количество точек (%u) для табличных функций.\n"
                        "В конфигурации сейчас %s.",
                        TotalPointLimit, Points(total)),
            -1};
    return std::nullopt;
}

std::string UserTableCaption(const TRegUserTable& table, unsigned index) {
    std::string caption = "Табличная функция " + TRegUserTableConfig::GetFunctionName(index);
    const std::string name = table.GetName();
    if (!name.empty()) caption += " [" + name + "]";
    return caption;
}

std::string UserTableImportedText(std::size_t count) { return "Загружено " + Points(count); }

void ExportUserTable(const TRegUserTable& table, const std::string& path) {
    rtl::TStringList lines;
    table.ExportToText(lines);
    std::string text;
    for (int i = 0; i < lines.Count(); ++i) text += lines[i] + "\n";
    ReplaceFileWith(path, [&text](rtl::TStream& out) {
        out.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    });
}

void ImportUserTable(TRegUserTable& table, const std::string& path, unsigned maxPoints) {
    rtl::TFileStream in(path, rtl::fmOpenRead | rtl::fmShareDenyNone);
    std::string text(static_cast<std::size_t>(in.Size()), '\0');
    if (!text.empty()) in.ReadBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    table.ImportFromText(text, maxPoints);
}

// ---- The point editor ----

int TUserTableGrid::RowCount() const { return static_cast<int>(std::max<std::size_t>(1, FTable.Points.size())) + 1; }

bool TUserTableGrid::CanAdd(unsigned maxPoints) const { return static_cast<unsigned>(RowCount() - 1) < maxPoints; }

std::optional<std::size_t> TUserTableGrid::PointOfRow(int row) const {
    if (row < 1 || static_cast<std::size_t>(row - 1) >= FTable.Points.size()) return std::nullopt;
    return static_cast<std::size_t>(row - 1);
}

void TUserTableGrid::DescribeCell(int Col, int Row, bool, rtl::TGridCellLook& Look) {
    if (Col < 0 || Col > 2 || Row < 0) return;
    Look.HAlign = rtl::TGridHAlign::Center;
    if (Row == 0) {
        Look.Text = UserTableHeaders[Col];
        return;
    }
    const auto point = PointOfRow(Row);
    if (!point) return;
    if (Col == 0) {
        Look.Text = std::to_string(*point + 1);
        return;
    }
    const TRegTablePoint32& p = FTable.Points[*point];
    Look.Text = FloatToText(Col == 1 ? p.X : p.Y);
    Look.HAlign = rtl::TGridHAlign::Right;
}

bool TUserTableGrid::CreateEditor(int Col, int Row, rtl::TGridEditor& Editor) {
    const auto point = PointOfRow(Row);
    if (!point || (Col != 1 && Col != 2)) return false;
    const TRegTablePoint32& p = FTable.Points[*point];
    Editor.Kind = rtl::TGridEditorKind::Numeric;
    Editor.Format = "0.######";
    Editor.Min = -UserTableValueLimit;
    Editor.Max = UserTableValueLimit;
    Editor.Number = TRegUserTable::RoundValue(Col == 1 ? p.X : p.Y);
    return true;
}

void TUserTableGrid::StoreEditor(int Col, int Row, const rtl::TGridEditor& Editor) {
    const auto point = PointOfRow(Row);
    if (!point) return;
    const float value = static_cast<float>(std::clamp(Editor.Number, -UserTableValueLimit, UserTableValueLimit));
    (Col == 1 ? FTable.Points[*point].X : FTable.Points[*point].Y) = value;
}

TUserTableOkCheck CheckUserTableOk(const TRegUserTable& table) {
    TUserTableOkCheck check;
    std::size_t i = 0, j = 0;
    if (!table.IsSorted()) {
        check.Step = TUserTableOkCheck::Unsorted;
        check.Message =
            "Точки в табличной функции должны быть отсортированы по аргументу в порядке возрастания.\n"
            "Отсортировать прямо сейчас?";
    } else if (table.HasDuplicateX(i, j)) {
        check.Step = TUserTableOkCheck::DuplicateX;
        check.Point = i;
        check.Message = rtl::Format("В таблице не допускается наличие двух одинаковых аргументов (см. точки №%u и №%u)",
                                    static_cast<unsigned>(i + 1), static_cast<unsigned>(j + 1));
    }
    return check;
}

}  // namespace Configurator
