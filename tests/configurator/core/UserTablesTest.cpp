// User tables: the list page, the point limits, the point editor's grid and
// OK checks, and the text files of export and import.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "configurator/core/Usertables.h"
#include "model/Regfloattext.h"
#include "support/ConfigBuilder.h"
#include "support/TempDir.h"

using namespace Configurator;
using testsupport::ConfigBuilder;

namespace {

std::unique_ptr<TRegConfig> TablesPlant(unsigned tables = 8) {
    auto c = ConfigBuilder(RegVersion(2, 1, 160)).UserTables(tables).Make();
    return c;
}

void Fill(TRegUserTable& t, std::size_t n) {
    t.Reset();
    for (std::size_t k = 0; k < n; ++k) {
        t.AddPoint();
        t.Points.back() = {static_cast<float>(k), static_cast<float>(k) * 2};
    }
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(UserTablesPage, CellsAndNames) {
    auto c = TablesPlant();
    TConfigUserTablesGrid grid;
    grid.SetConfig(c.get());
    rtl::TGridLayout l;
    ASSERT_TRUE(grid.Layout(l));
    EXPECT_EQ(l.RowCount(), 9);
    EXPECT_EQ(l.ColCount(), 3);
    EXPECT_EQ(l.ColWidth(1), 140);
    Fill(c->UserTables.Tables[1], 3);
    c->UserTables.Tables[1].SetName("Плотность");
    const auto text = [&](int col, int row) {
        rtl::TGridCellLook look;
        grid.DescribeCell(col, row, false, look);
        return look.Text;
    };
    EXPECT_EQ(text(1, 0), "Количество точек");
    EXPECT_EQ(text(0, 2), "tb2(x)");
    EXPECT_EQ(text(1, 2), "3/2000");
    EXPECT_EQ(text(2, 2), "Плотность");

    rtl::TGridEditor e;
    ASSERT_TRUE(grid.CreateEditor(2, 2, e));
    EXPECT_EQ(e.MaxLength, 23);
    e.Text = "Вязкость";
    grid.StoreEditor(2, 2, e);
    EXPECT_EQ(c->UserTables.Tables[1].GetName(), "Вязкость");
    e.Text = "\u4E2D";
    EXPECT_THROW(grid.StoreEditor(2, 2, e), std::exception);
    EXPECT_EQ(c->UserTables.Tables[1].GetName(), "Вязкость");

    grid.ExchangeRows(2, 1);
    EXPECT_EQ(c->UserTables.Tables[0].GetName(), "Вязкость");
    EXPECT_EQ(UserTableCaption(c->UserTables.Tables[0], 0), "Табличная функция tb1(x) [Вязкость]");
    EXPECT_EQ(UserTableCaption(c->UserTables.Tables[1], 1), "Табличная функция tb2(x)");

    auto bare = ConfigBuilder(RegVersion(2, 1, 160)).Make();
    grid.SetConfig(bare.get());
    EXPECT_FALSE(grid.Layout(l));
}

TEST(UserTablesPage, PointLimits) {
    auto c = TablesPlant();
    auto& t = c->UserTables.Tables;
    EXPECT_FALSE(ValidateUserTables(*c));
    Fill(t[2], 2001);
    auto refusal = ValidateUserTables(*c);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Table, 2);
    EXPECT_EQ(refusal->Message,
              "Превышено ограничение на количество точек (2000) в табличной функции.\nВ функции tb3(x) сейчас 2001 точка.");

    for (unsigned i = 0; i < 4; ++i) Fill(t[i], 2000);
    EXPECT_FALSE(ValidateUserTables(*c));
    Fill(t[7], 1);
    refusal = ValidateUserTables(*c);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->Table, -1);
    EXPECT_EQ(refusal->Message, "Превышено ограничение на суммарное количество точек (8000) для табличных функций.\n"
                                "В конфигурации сейчас 8001 точка.");
}

TEST(UserTableEditor, GridRowsAndLimits) {
    TRegUserTable t;
    TUserTableGrid grid(t);
    EXPECT_EQ(grid.RowCount(), 2);  // an empty table shows one empty row
    EXPECT_FALSE(grid.PointOfRow(1));
    rtl::TGridEditor e;
    EXPECT_FALSE(grid.CreateEditor(1, 1, e));
    EXPECT_TRUE(grid.CanAdd(2000));

    Fill(t, 2000);
    EXPECT_EQ(grid.RowCount(), 2001);
    EXPECT_FALSE(grid.CanAdd(2000));
    ASSERT_TRUE(grid.CreateEditor(2, 4, e));
    EXPECT_EQ(e.Number, 6);
    EXPECT_EQ(e.Min, -999999.875);
    e.Number = 1.5;
    grid.StoreEditor(2, 4, e);
    EXPECT_EQ(t.Points[3].Y, 1.5f);
    rtl::TGridCellLook look;
    grid.DescribeCell(2, 4, false, look);
    EXPECT_EQ(look.HAlign, rtl::TGridHAlign::Right);
    EXPECT_EQ(look.Text, FloatToText(1.5f));
}

TEST(UserTableEditor, OkChecksInTheirOrder) {
    TRegUserTable t;
    Fill(t, 4);
    t.Points[0].X = 5;  // unsorted, and the sort brings 5 next to 3's neighbour
    auto check = CheckUserTableOk(t);
    EXPECT_EQ(check.Step, TUserTableOkCheck::Unsorted);
    t.SortPoints();
    check = CheckUserTableOk(t);
    EXPECT_EQ(check.Step, TUserTableOkCheck::Accept);

    t.Points[2].X = t.Points[1].X;
    check = CheckUserTableOk(t);
    EXPECT_EQ(check.Step, TUserTableOkCheck::DuplicateX);
    EXPECT_EQ(check.Point, 1u);
    EXPECT_EQ(check.Message, "В таблице не допускается наличие двух одинаковых аргументов (см. точки №2 и №3)");
}

TEST(UserTableEditor, ImportedTextAndFiles) {
    EXPECT_EQ(UserTableImportedText(3), "Загружено 3 точки");
    EXPECT_EQ(UserTableImportedText(11), "Загружено 11 точек");
    EXPECT_EQ(UserTableImportedText(21), "Загружено 21 точка");

    testsupport::TempDir dir;
    const std::string file = dir.File("table.csv");
    TRegUserTable t;
    Fill(t, 5);
    t.Points[4] = {-12.25f, 1e-3f};
    ExportUserTable(t, file);
    EXPECT_NE(ReadAll(file).substr(0, 3), "\xEF\xBB\xBF");
    TRegUserTable back;
    ImportUserTable(back, file, 2000);
    EXPECT_EQ(back.Points, t.Points);

    // A byte-order mark is read past; the limit stops the lines.
    std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF" << "1;2\n3;4\n5;6\n";
    ImportUserTable(back, file, 2);
    EXPECT_EQ(back.Points.size(), 2u);
    EXPECT_EQ(back.Points[1].Y, 4.0f);

    // A bad line names itself and keeps what the table held.
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {{"1;2\n3 4\n", "Ошибка (строка 2). Строка не содержит разделителя значений \";\""},
                          {"1;2\n3;4\nx;5\n", "Ошибка (строка 3). Не могу распознать число"}};
    for (const Case& c : cases) {
        std::ofstream(file, std::ios::binary) << c.text;
        try {
            ImportUserTable(back, file, 2000);
            ADD_FAILURE() << c.text;
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(back.Points.size(), 2u);
    }
}
