/*
 * Compares configurations that differ in firmware, channel count or single fields, and checks the
 * page's sections for discrete outputs, power supplies and user tables. Outputs, Supplies and
 * Tables build a loaded configuration, the tests edit it in memory, and the rendered page is
 * parsed back into rows and narrowed to one channel or table. Two rules run through the checks: a
 * row that one side alone offers still appears, with a blank for the other side, and anchors count
 * from 0 while visible numbers count from 1. One case expects an exception instead of a page.
 */
#include <gtest/gtest.h>

#include "base/Regexceptions.h"
#include "platform/Format.h"
#include "tests/compare/CompareSections.h"

using namespace comparetest;
using testsupport::ConfigBuilder;

namespace {

// Given to the second output of the right side alone, where it brings up the "Управление через"
// row with a blank on the left.
constexpr std::uint8_t ExternalOutputKind = 2;

std::unique_ptr<TRegConfig> Outputs(unsigned count, std::uint32_t firmware = RegVersion(2, 1, 151)) {
    return LoadedConfig(ConfigBuilder(firmware).AI(0).DO(count));
}

std::unique_ptr<TRegConfig> Supplies(unsigned count, std::uint32_t firmware = RegVersion(2, 1, 140)) {
    return LoadedConfig(ConfigBuilder(firmware).AI(0).PowerSupplies(count));
}

std::unique_ptr<TRegConfig> Tables(unsigned count, bool option = true) {
    ConfigBuilder builder(RegVersion(2, 1, 140));
    builder.AI(0);
    if (option) builder.UserTables(count);
    auto config = LoadedConfig(builder);
    // Set after the load even when the option is off, so a side can state a table count and still
    // lack the option. Tables(1, false) thus shows that the count alone does not bring up the
    // section.
    config->Info.UserTableCount = count;
    return config;
}

// Appends the points (k, 2.5k) behind whatever the table already holds, so the numbers the tests
// expect rely on an empty table. k = 1 gives (1, 2.5), shown as №2.
void SetPoints(TRegUserTable& table, unsigned count) {
    for (unsigned k = 0; k < count; ++k) {
        table.AddPoint();
        table.Points.back() = {static_cast<float>(k), 2.5f * static_cast<float>(k)};
    }
}

}  // namespace

TEST(CompareDOTest, SectionOnlyWhereTheFirmwareHasIt) {
    const std::uint32_t line22 = RegVersion(2, 2, 1);
    const std::string none = ComparePage(*Outputs(2, line22), *Outputs(2, line22));
    EXPECT_EQ(none.find("Дискретные выходы"), std::string::npos);

    // One side with the section is enough to list it: the right side also has two outputs, but its
    // 2.2 firmware leaves its cells blank.
    const std::string html = ComparePage(*Outputs(2), *Outputs(2, line22));
    const auto section = GroupRows(ReadHtmlRows(html), "<a name=\"id_do\">Дискретные выходы</a>");
    const SideCounts c = CountSides(section);
    // Guards the next check, which zero rows would satisfy. Two outputs of seven rows each give
    // 14.
    EXPECT_GT(c.Rows, 10);
    EXPECT_EQ(c.LeftOnly, c.Rows);
    EXPECT_NE(html.find("<a name=\"id_do_1\">Выход №2</a>"), std::string::npos);
    EXPECT_TRUE(DanglingLinks(html).empty());
}

TEST(CompareDOTest, RowsOfferedByTheFirmware) {
    auto a = Outputs(1), b = Outputs(1, RegVersion(2, 1, 150));
    const auto rows = AnchoredRows(ReadHtmlRows(ComparePage(*a, *b)), "id_do_0");
    EXPECT_EQ(Captions(rows), (std::vector<std::string>{"Тип/номер", "Управление", "Режим", "Полярность",
                                                        "При аварии", "Выражение", "Описание"}));
    // These three rows come from the left firmware alone, so the right side must have no value at
    // all, not a default one.
    for (const char* caption : {"Режим", "Полярность", "При аварии"}) {
        EXPECT_TRUE(RowOf(rows, caption).HasLeft()) << caption;
        EXPECT_FALSE(RowOf(rows, caption).HasRight()) << caption;
    }
    EXPECT_EQ(RowOf(rows, "Тип/номер").Left, a->Info.DOChannels[0].Name);
    EXPECT_EQ(RowOf(rows, "Тип/номер").Mark, "=");
    EXPECT_EQ(RowOf(rows, "Полярность").Left, "прямая");
    // Before expressions on the outputs there is no such row.
    const auto old = AnchoredRows(ReadHtmlRows(ComparePage(*Outputs(1, RegVersion(2, 1, 54)),
                                                           *Outputs(1, RegVersion(2, 1, 54)))), "id_do_0");
    EXPECT_EQ(Captions(old), (std::vector<std::string>{"Тип/номер", "Управление", "Выражение", "Описание"}));
    // With 2.1.53 against 2.1.54 the right side brings the row in and the left cell stays empty.
    EXPECT_EQ(FindRow(AnchoredRows(ReadHtmlRows(ComparePage(*Outputs(1, RegVersion(2, 1, 53)),
                                                            *Outputs(1, RegVersion(2, 1, 54)))), "id_do_0"),
                      "Выражение")->Left, "");
}

TEST(CompareDOTest, ExternalTargetPolarityAndRefusedControlType) {
    auto a = Outputs(2), b = Outputs(2);
    // The kind is changed on one side, yet the output stays a single entry, unlike analog outputs,
    // which are listed once per kind.
    b->Info.DOChannels[1].Kind = ExternalOutputKind;
    b->DO[0].Polarity = 1;
    a->DO[0].Polarity = 4;
    a->DO[0].Label = "Насос & вентилятор";
    const auto rows = ReadHtmlRows(ComparePage(*a, *b));
    EXPECT_EQ(FindRow(AnchoredRows(rows, "id_do_0"), "Управление через"), nullptr);
    const HtmlRow external = RowOf(AnchoredRows(rows, "id_do_1"), "Управление через");
    EXPECT_FALSE(external.HasLeft());
    EXPECT_EQ(external.Right, "&lt;выключено&gt;");  // no target set, escaped
    const auto first = AnchoredRows(rows, "id_do_0");
    // A polarity without a name is shown as its number in braces, whereas an unknown mode below is
    // refused outright.
    EXPECT_EQ(RowOf(first, "Полярность").Left, "{4}");
    EXPECT_EQ(RowOf(first, "Полярность").Right, "обратная");
    EXPECT_EQ(RowOf(first, "Описание").Left, "Насос &amp; вентилятор");

    // A mode the model cannot compare stops the page.
    a->DO[0].Mode = b->DO[0].Mode = 7;
    std::string html;
    // Both sides hold the same mode 7, so the exception comes from the value itself and not from a
    // difference between the sides.
    EXPECT_THROW(CompareConfigsToHtml(*a, *b, "1", html, "2"), EMervaneInvalid);
}

TEST(ComparePowerSupplyTest, SuppliesOfOneSideAndTheirEvent) {
    auto a = Supplies(3), b = Supplies(2);
    a->Info.PowerSupplyChannels[2].Name = "ИП3 <левый>";
    // 0x61 splits into type 1 in the low four bits, log 2 in the next two and acknowledgement 1 in
    // the top two.
    a->IP[0].Event.Flags = 0x61;  // type 1 (none known), log "авария", acknowledgement "авто"
    a->IP[1].Event.OffDelay = 4;
    const std::string html = ComparePage(*a, *b);
    const auto rows = ReadHtmlRows(html);
    const auto section = GroupRows(rows, "<a name=\"id_ip\">Источники питания ИП</a>");
    std::vector<std::string> supplies;
    for (const HtmlRow& row : section)
        if (row.Group && row.Level == 1) supplies.push_back(row.Caption);
    EXPECT_EQ(supplies, (std::vector<std::string>{"ИП1", "ИП2", "ИП3 &lt;левый&gt;"}));
    // The head reads "ИП3 &lt;левый&gt;", and GroupRows finds it by the part "ИП3".
    const SideCounts third = CountSides(GroupRows(rows, "ИП3"));
    EXPECT_EQ(third.LeftOnly, third.Rows);
    EXPECT_EQ(Captions(GroupRows(rows, "ИП3")), (std::vector<std::string>{"Уставка №1", "Тип", "Задержка вкл",
                                                                          "Задержка выкл", "Журнал", "Режим ПТД",
                                                                          "Действие №1", "Действие №2"}));
    const auto first = GroupRows(rows, "ИП1");
    EXPECT_EQ(RowOf(first, "Тип").Left, "{1}");
    EXPECT_EQ(RowOf(first, "Тип").Right, "замыкание");
    EXPECT_EQ(RowOf(first, "Журнал").Left, "авария");
    EXPECT_EQ(RowOf(first, "Режим ПТД").Left, "авто");
    // The left delay of 4 steps is set against the untouched value on the right.
    EXPECT_EQ(RowOf(GroupRows(rows, "ИП2"), "Задержка выкл").Mark, "&#8800;");

    // Firmware without delays and log options on both sides.
    const auto old = ReadHtmlRows(ComparePage(*Supplies(1, RegVersion(2, 1, 60)), *Supplies(1, RegVersion(2, 1, 60))));
    // Of the eight captions above four remain: both delays, the log and the acknowledgement mode
    // are gone with firmware 2.1.60.
    EXPECT_EQ(Captions(GroupRows(old, "ИП1")), (std::vector<std::string>{"Уставка №1", "Тип", "Действие №1", "Действие №2"}));
}

// The function name follows from the table's position and the option, not from the side's table
// count. Table 3 therefore reads tb3(x) on both sides and is marked equal, although the right side
// has two tables.
TEST(CompareUserTablesTest, TablesOfOneSideKeepTheirFunction) {
    auto a = Tables(4), b = Tables(2);
    const std::string html = ComparePage(*a, *b);
    const auto rows = ReadHtmlRows(html);
    ASSERT_FALSE(GroupRows(rows, "<a name=\"id_table\">Таблицы</a>").empty());
    const auto third = AnchoredRows(rows, "id_table_2");
    EXPECT_EQ(Captions(third), (std::vector<std::string>{"Функция", "Описание", "линейная интерполяция",
                                                         "Количество точек"}));
    const HtmlRow function = RowOf(third, "Функция");
    EXPECT_EQ(function.Left, "tb3(x)");
    EXPECT_EQ(function.Right, "tb3(x)");
    EXPECT_EQ(function.Mark, "=");
    // Starts at 1 to pass over the function row, the one row here with a value on the right.
    for (std::size_t r = 1; r < third.size(); ++r)
        EXPECT_TRUE(third[r].HasLeft() && !third[r].HasRight()) << third[r].Caption;
    EXPECT_TRUE(DanglingLinks(html).empty());

    // Without the option on a side its function has no value either.
    const auto one = AnchoredRows(ReadHtmlRows(ComparePage(*Tables(1), *Tables(1, false))), "id_table_0");
    EXPECT_FALSE(RowOf(one, "Функция").HasRight());
    EXPECT_EQ(ComparePage(*Tables(1, false), *Tables(1, false)).find("id_table"), std::string::npos);
}

TEST(CompareUserTablesTest, PointsNamesAndFlags) {
    auto a = Tables(3), b = Tables(3);
    SetPoints(a->UserTables.Tables[0], 3);
    SetPoints(b->UserTables.Tables[0], 5);
    SetPoints(a->UserTables.Tables[1], 12);
    SetPoints(b->UserTables.Tables[1], 12);
    // The last point, (11, 27.5) on both sides, gets zeros of opposite sign. They compare equal as
    // floats though their bits differ, so the row must stay marked equal.
    b->UserTables.Tables[1].Points[11].Y = -0.0f;
    a->UserTables.Tables[1].Points[11].Y = 0.0f;
    a->UserTables.Tables[0].SetName("Расход");
    // Differs from the left name in the case of the first letter alone, which must count as a
    // difference.
    b->UserTables.Tables[0].SetName("расход");
    // This header byte switches linear interpolation on for the right side; the left keeps "нет".
    b->UserTables.Tables[0].Header[2] = 1;
    const auto rows = ReadHtmlRows(ComparePage(*a, *b));

    const auto first = AnchoredRows(rows, "id_table_0");
    EXPECT_EQ(RowOf(first, "Описание").Mark, "&#8800;");
    EXPECT_EQ(RowOf(first, "линейная интерполяция").Left, "нет");
    EXPECT_EQ(RowOf(first, "линейная интерполяция").Right, "да");
    EXPECT_EQ(RowOf(first, "Количество точек").Right, "5/2000");
    const auto points = GroupRows(first, "Точки");
    // Stops the test on a wrong count, since the lines below index points directly. The group's
    // own head is not among the rows, so points[1] is №2.
    ASSERT_EQ(Captions(points), (std::vector<std::string>{"№1", "№2", "№3", "№4", "№5"}));
    EXPECT_EQ(points[1].Left, "x=1; f(x)=2,5");
    EXPECT_EQ(points[2].Mark, "=");
    // The left table ends after three points, so №4 and №5 have values on the right alone.
    for (std::size_t k = 3; k < 5; ++k) EXPECT_TRUE(!points[k].HasLeft() && points[k].HasRight()) << k;

    const auto second = AnchoredRows(rows, "id_table_1");
    EXPECT_EQ(RowOf(second, "Количество точек").Left, "12/2000");
    EXPECT_EQ(RowOf(second, "Количество точек").Mark, "=");
    EXPECT_EQ(RowOf(second, "№12").Left, RowOf(second, "№12").Right);  // 0.0 and -0.0 read alike
    EXPECT_EQ(RowOf(second, "№12").Mark, "=");
    EXPECT_EQ(RowOf(second, "№11").Mark, "=");

    // Neither side gave the third table points, and then the whole group is left out instead of
    // being shown empty.
    EXPECT_EQ(FindRow(AnchoredRows(rows, "id_table_2"), "Точки"), nullptr);
}
