// Values as they print, and the datasets' rules: exact names, Empty for
// what a dataset does not have, a query's aliases and hidden fields.
#include <gtest/gtest.h>

#include <limits>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "platform/DateTime.h"
#include "report/data/Reportdata.h"
#include "report/Reportengine.h"
#include "support/TempDir.h"

namespace {

using Report::TReportValue;
using Report::TValueKind;

struct TValueCase {
    const char* Name;
    TReportValue Value;
    const char* Format;
    const char* Printed;
};

TEST(ReportValue, PrintsEachKindWithAndWithoutFormat) {
    const TValueCase cases[] = {
        {"single 0.1 with %.7g", TReportValue::Single(0.1f), "%.7g", "0,1"},
        {"single 0.1 plain", TReportValue::Single(0.1f), "", "0,1"},
        {"double 0.1 plain", TReportValue::Double(0.1), "", "0,1"},
        {"double 1/3 with %.7g", TReportValue::Double(1.0 / 3), "%.7g", "0,3333333"},
        {"double 2.75 with %d", TReportValue::Double(2.75), "%d", "2"},
        {"int 5 with %.7g", TReportValue::Int32(5), "%.7g", "5"},
        {"int32 min", TReportValue::Int32(std::numeric_limits<std::int32_t>::min()), "", "-2147483648"},
        {"uint32 max", TReportValue::UInt32(4294967295u), "", "4294967295"},
        {"uint32 max with %u", TReportValue::UInt32(4294967295u), "%u", "4294967295"},
        {"int64 above 2^31", TReportValue::Int64(3000000000LL), "", "3000000000"},
        {"int64 above 2^31 with %d", TReportValue::Int64(3000000000LL), "%d", "3000000000"},
        {"07:30 with hh:mm", TReportValue::DateTime(rtl::EncodeTime(7, 30, 0, 0)), "hh:mm", "07:30"},
        {"date and time with hh:mm", TReportValue::DateTime(rtl::EncodeDateTime(2026, 12, 16, 23, 5, 0, 0)), "hh:mm",
         "23:05"},
        {"36 hours", TReportValue::Duration(1.5), "", "36:00:00"},
        {"true", TReportValue::Bool(true), "", "да"},
        {"false", TReportValue::Bool(false), "", "нет"},
        {"bool ignores a number format", TReportValue::Bool(true), "%.7g", "да"},
        {"text keeps brackets and quotes", TReportValue::Text("[Page] 'a' \"b\""), "%.7g", "[Page] 'a' \"b\""},
        {"empty text", TReportValue::Text(""), "", ""},
        {"Empty", TReportValue(), "%.7g", ""},
    };
    for (const TValueCase& c : cases) EXPECT_EQ(c.Value.ToText(c.Format), c.Printed) << c.Name;
}

TEST(ReportValue, EmptyIsNotTheEmptyText) {
    EXPECT_TRUE(TReportValue().IsEmpty());
    EXPECT_FALSE(TReportValue::Text("").IsEmpty());
    EXPECT_EQ(TReportValue::Text("").Kind(), TValueKind::Text);
    EXPECT_NE(TReportValue(), TReportValue::Text(""));
}

TEST(ReportDataset, CountDatasetNumbersRowsAndStopsAtItsCount) {
    Report::TCountDataset d("Tags", "Метки", {"№"});
    d.SetCount(3);
    std::vector<std::int64_t> seen;
    d.OnValue = [&](std::int64_t row, std::string_view field) {
        seen.push_back(row);
        return field == "№" ? TReportValue::Int64(row) : TReportValue{};
    };
    for (d.First(); !d.Eof(); d.Next()) EXPECT_EQ(d.Value("№").AsInteger(), d.RecNo());
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1, 2}));
    EXPECT_TRUE(d.Value("№").IsEmpty()) << "no value past the last row";
    d.SetCount(-4);
    d.First();
    EXPECT_TRUE(d.Eof());
}

TEST(ReportVariables, KeepCategoryOrderAndReplaceByName) {
    Report::TReportVariables v;
    v.AddCategory(" Информация");
    v.AddCategory(" Конфигурация");
    v.Add(" Конфигурация", "Описание", TReportValue::Text("a"));
    v.Add(" Информация", "Модель", TReportValue::Text("b"));
    v.Add(" Конфигурация", "Описание", TReportValue::Text("c"));
    v.Add(" Конфигурация", "Модель", TReportValue::Int32(1));  // moves
    ASSERT_EQ(v.Categories().size(), 2u);
    EXPECT_EQ(v.Categories()[0].Name, " Информация");
    EXPECT_TRUE(v.Categories()[0].Variables.empty());
    ASSERT_EQ(v.Categories()[1].Variables.size(), 2u);
    EXPECT_EQ(v.Find("Описание")->Value, TReportValue::Text("c"));
    EXPECT_EQ(v.Find("Модель")->Value, TReportValue::Int32(1));
    EXPECT_EQ(v.Find("модель"), nullptr) << "names compare exactly";
}

TEST(ReportData, RefusesASecondDatasetOfOneName) {
    Report::TReportData data;
    data.AddDataset(std::make_unique<Report::TCountDataset>("A", "a"));
    EXPECT_THROW(data.AddDataset(std::make_unique<Report::TCountDataset>("A", "b")), Report::EReportError);
    EXPECT_EQ(data.Datasets().size(), 1u);
}

// A dataset over the device table of a freshly made archive.
class QueryDatasetTest : public ::testing::Test {
protected:
    void SetUp() override {
        Conn.SetProviderName("SQLite");
        Conn.SetDatabase(Dir.File("archive.vtq"));
        RegArchive::CreateDatabase(Conn);
        Conn.ExecSQL("INSERT INTO device (vendor, serial, model, name) VALUES (1, 3001, 'Р-100 А', 'Котельная');"
                     "INSERT INTO device (vendor, serial, model, name) VALUES (1, 3002, NULL, 'Насосная [2]');"
                     "INSERT INTO device (vendor, serial, model, name) VALUES (1, 17, 'Р-200 Б', 'Склад')");
        Query.SetConnection(&Conn);
        Query.SetSQL("SELECT ID, serial, model, name FROM device WHERE serial >= :low ORDER BY serial");
        Query.ParamByName("low").SetInteger(1000);
    }
    testsupport::TempDir Dir;
    Db::TConnection Conn;
    Db::TQuery Query;
};

TEST_F(QueryDatasetTest, PrintsRowsUnderAliasesAndHidesFields) {
    Report::TReport report;
    auto& d = report.Data().AddDataset(std::make_unique<Report::TQueryDataset>(
        "Регистраторы", "Регистраторы", Query, std::vector<std::string>{"-ID", "serial=номер", "model=модель", "name=имя"}));
    EXPECT_EQ(d.Fields(), (std::vector<std::string>{"номер", "модель", "имя"}));
    report.LoadFromText(R"(<report><data dataset="Регистраторы"><row height="5">
        <text x="0" w="20">[Регистраторы."номер"]</text>
        <text x="20" w="20" when='[Регистраторы."модель"]'>модель:</text>
        <text x="40" w="30">[Регистраторы."модель"]</text>
        <text x="70" w="40">[Регистраторы."имя"]</text>
        <text x="110" w="20">[Регистраторы."ID"]</text>
        <text x="130" w="20">[Регистраторы."serial"]</text>
      </row></data></report>)",
                        "query");
    const Report::TCheckResult check = report.Check();
    EXPECT_TRUE(check.Ok());
    EXPECT_EQ(check.Warnings.size(), 2u) << "the hidden column and the aliased name are unknown fields";

    const Report::TPreparedReport prepared = report.Prepare();
    EXPECT_FALSE(Query.Active()) << "the engine closes the query after the run";
    ASSERT_EQ(prepared.PageCount(), 1);
    QStringList texts;
    for (const Report::TPageText& t : prepared.Pages[0].Texts)
        if (!t.Text.isEmpty()) texts << t.Text;
    EXPECT_EQ(texts, (QStringList{"3001", "модель:", "Р-100 А", "Котельная", "3002", "Насосная [2]"}));
    EXPECT_EQ(d.Fields(), (std::vector<std::string>{"номер", "модель", "имя"})) << "after the run too";
}

TEST_F(QueryDatasetTest, AnErrorOfAnotherDatasetEndsTheRunAndClosesTheQuery) {
    Report::TReport report;
    report.Data().AddDataset(std::make_unique<Report::TQueryDataset>("Регистраторы", "", Query, std::vector<std::string>{}));
    auto& failing = report.Data().AddDataset(std::make_unique<Report::TCursorDataset>("Сбой", "", std::vector<std::string>{"x"}));
    int row = 0;
    failing.OnFirst = [&] { row = 0; };
    failing.OnNext = [&] { ++row; };
    failing.OnEof = [&] { return row >= 100; };
    failing.OnValue = [&](std::string_view) -> TReportValue {
        if (row == 7) throw std::runtime_error("нет связи с регистратором");
        return TReportValue::Int32(row);
    };
    report.LoadFromText(R"(<report><data dataset="Регистраторы"><row height="5"><text>[Регистраторы."name"]</text></row></data>
        <data dataset="Сбой"><row height="5"><text>[Сбой."x"]</text></row></data></report>)",
                        "failing");
    try {
        (void)report.Prepare();
        FAIL() << "a failing dataset made a report";
    } catch (const Report::EReportError& e) {
        EXPECT_NE(e.Message().find("нет связи с регистратором"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(Query.Active());
}

}  // namespace
