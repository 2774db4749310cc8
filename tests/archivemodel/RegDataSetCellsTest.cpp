// The row store keeps each value in a compact form; what comes back out of
// it must be the value the query delivered, kind, NULL and bytes alike.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "archivemodel/Regdataset.h"
#include "support/TempDir.h"

namespace {

using RegArchive::TRegDataSet;

class DataSetCells : public ::testing::Test {
protected:
    void SetUp() override {
        Conn.SetProviderName("SQLite");
        Conn.SetDatabase(Dir.File("c.db"));
        Conn.SpecificOptions().SetValue("ForceCreateDatabase", "True");
        Conn.Connect();
    }
    testsupport::TempDir Dir;
    Db::TConnection Conn;
};

void ExpectSame(const Db::TValue& got, const Db::TValue& want, const std::string& where) {
    EXPECT_EQ(got.DataType(), want.DataType()) << where;
    EXPECT_EQ(got.IsNull(), want.IsNull()) << where;
    EXPECT_EQ(got.AsString(), want.AsString()) << where;
    if (want.IsNull()) return;
    switch (want.DataType()) {
        case Db::TFieldType::Float:
            // Bit for bit: a negative zero or the last digit of a double would
            // otherwise pass as equal.
            EXPECT_EQ(std::bit_cast<std::uint64_t>(got.AsFloat()), std::bit_cast<std::uint64_t>(want.AsFloat()))
                << where;
            break;
        case Db::TFieldType::String:
        case Db::TFieldType::Blob:
            EXPECT_EQ(got.AsBytes(), want.AsBytes()) << where;
            break;
        default:
            EXPECT_EQ(got.AsLargeInt(), want.AsLargeInt()) << where;
    }
}

// Every kind a row can hold, beside the query's own fields for the same
// statement: whole numbers at the ends of their range, floats that print
// alike or not at all alike, texts empty or with a zero byte, blobs, and
// NULLs next to every kind; and calculated columns of every kind.
TEST_F(DataSetCells, EveryKindReadsBackAsTheQueryDeliveredIt) {
    Conn.ExecSQL(
        "CREATE TABLE v (id INTEGER PRIMARY KEY, i, f, t, b);"
        "INSERT INTO v VALUES"
        " (1, 0, 0.0, '', x''),"
        " (2, -1, -0.0, 'a', x'00'),"
        " (3, 9223372036854775807, 0.1, 'Котёл №2', x'00ff7f80'),"
        " (4, -9223372036854775808, 1e300, 'with' || char(0) || 'zero', x'0102030405060708090a'),"
        " (5, NULL, NULL, NULL, NULL),"
        " (6, 42, -2.5e-308, 'a text longer than any inline room, forty and more bytes', NULL),"
        " (7, 'text in a number column', 7, 8, 9.5);");
    const std::string sql = "SELECT id, i, f, t, b FROM v ORDER BY id";
    TRegDataSet set("v");
    set.SetConnection(&Conn);
    set.SetSQL(sql);
    // Calculated columns of each kind, one of them reading another.
    set.AddCalcColumn("IsNeg", Db::TFieldType::Boolean, {"i"}, [](const RegArchive::TRegRecord& r, Db::TField& out) {
        if (!r.Field(0).IsNull() && r.Field(0).DataType() != Db::TFieldType::String)
            out.SetBoolValue(r.Field(0).AsLargeInt() < 0);
    });
    set.AddCalcColumn("Half", Db::TFieldType::Float, {"id"}, [](const RegArchive::TRegRecord& r, Db::TField& out) {
        out.SetFloatValue(static_cast<double>(r.Field(0).AsLargeInt()) / 2);
    });
    set.AddCalcColumn("Label", Db::TFieldType::String, {"t", "IsNeg"},
                      [](const RegArchive::TRegRecord& r, Db::TField& out) {
                          if (r.Field(0).IsNull()) return;
                          out.SetTextValue("[" + r.Field(0).AsString() + "]" + r.Field(1).AsString());
                      });
    set.Open();

    Db::TQuery q(&Conn);
    q.SetSQL(sql);
    q.Open();
    std::size_t row = 0;
    for (; !q.Eof(); q.Next(), ++row) {
        ASSERT_LT(row, set.RecordCount());
        for (std::size_t c = 0; c < q.FieldCount(); ++c) {
            const std::string where = "row " + std::to_string(row) + " column " + q.Fields(c).Name();
            ExpectSame(set.Value(row, c), q.Fields(c), where);
            EXPECT_EQ(set.Cell(row, c).Text(), q.Fields(c).AsString()) << where;
        }
    }
    EXPECT_EQ(row, set.RecordCount());

    // The calculated columns as their handlers left them.
    const struct {
        std::size_t Row;
        Db::TValue IsNeg, Half, Label;
    } calcs[] = {
        {0, {Db::TFieldType::Boolean, false, 0, 0, {}}, {Db::TFieldType::Float, false, 0, 0.5, {}},
         {Db::TFieldType::String, false, 0, 0, "[]False"}},
        {1, {Db::TFieldType::Boolean, false, 1, 0, {}}, {Db::TFieldType::Float, false, 0, 1, {}},
         {Db::TFieldType::String, false, 0, 0, "[a]True"}},
        {4, {Db::TFieldType::Unknown, true, 0, 0, {}}, {Db::TFieldType::Float, false, 0, 2.5, {}},
         {Db::TFieldType::Unknown, true, 0, 0, {}}},
        {6, {Db::TFieldType::Unknown, true, 0, 0, {}}, {Db::TFieldType::Float, false, 0, 3.5, {}},
         {Db::TFieldType::String, false, 0, 0, "[8]"}},
    };
    for (const auto& c : calcs) {
        const std::string where = "calculated, row " + std::to_string(c.Row);
        ExpectSame(set.Value(c.Row, 5), c.IsNeg, where + " IsNeg");
        ExpectSame(set.Value(c.Row, 6), c.Half, where + " Half");
        ExpectSame(set.Value(c.Row, 7), c.Label, where + " Label");
    }
    EXPECT_EQ(set.Cell(1, 5).Text(), "True");
    EXPECT_EQ(set.Cell(0, 6).Text(), "0.5");
}

// A row read again gets a record of its own: texts longer or shorter than
// before, its neighbours' texts in the same block untouched, and a reading
// of the whole set afterwards as the table stands.
TEST_F(DataSetCells, ARowReadAgainKeepsItsNeighboursTexts) {
    Conn.ExecSQL("CREATE TABLE w (id INTEGER PRIMARY KEY, t VARCHAR, n INTEGER);"
                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 600)"
                 " INSERT INTO w SELECT i, substr('xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx', 1, i % 40), i FROM c;");
    TRegDataSet set("w");
    set.SetConnection(&Conn);
    set.SetSQL("SELECT id, t, n FROM w ORDER BY id");
    set.Open();
    const auto expected = [](std::int64_t id) { return std::string(static_cast<std::size_t>(id % 40), 'x'); };
    for (const char* text : {"a much longer text than the row had when it was first read", "s", ""}) {
        Conn.ExecSQL(std::string("UPDATE w SET t = '") + text + "', n = -1 WHERE id = 300");
        ASSERT_TRUE(set.RereadRow(299, "id", 300));
        EXPECT_EQ(set.Value(299, 1).AsString(), text);
        EXPECT_EQ(set.Value(299, 2).AsLargeInt(), -1);
        for (std::size_t r : {256u, 298u, 300u, 511u, 512u}) {
            const auto id = static_cast<std::int64_t>(r) + 1;
            EXPECT_EQ(set.Value(r, 1).AsString(), expected(id)) << r;
            EXPECT_EQ(set.Value(r, 2).AsLargeInt(), id) << r;
        }
    }
    Conn.ExecSQL("UPDATE w SET t = NULL WHERE id = 300");
    ASSERT_TRUE(set.RereadRow(299, "id", 300));
    EXPECT_TRUE(set.Value(299, 1).IsNull());

    set.Refresh();
    ASSERT_EQ(set.RecordCount(), 600u);
    for (std::size_t r = 0; r < 600; ++r) {
        const auto id = static_cast<std::int64_t>(r) + 1;
        if (id == 300) continue;
        ASSERT_EQ(set.Value(r, 1).AsString(), expected(id)) << r;
    }
    EXPECT_TRUE(set.Value(299, 1).IsNull());
}

// FieldByName answers for the row that is current when it is asked.
TEST_F(DataSetCells, FieldByNameFollowsTheCurrentRow) {
    Conn.ExecSQL("CREATE TABLE m (id INTEGER PRIMARY KEY, name VARCHAR);"
                 "INSERT INTO m VALUES (1, 'one'), (2, NULL), (3, 'three and more than sixteen bytes');");
    TRegDataSet set("m");
    set.SetConnection(&Conn);
    set.SetSQL("SELECT id, name FROM m ORDER BY id");
    set.Open();
    std::vector<std::string> names;
    std::vector<bool> nulls;
    for (set.First(); !set.Eof(); set.Next()) {
        names.push_back(set.FieldByName("name").AsString());
        nulls.push_back(set.FindField("NAME")->IsNull());
        EXPECT_EQ(set.FieldByName("id").AsLargeInt(), set.RecNo() + 1);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"one", "", "three and more than sixteen bytes"}));
    EXPECT_EQ(nulls, (std::vector<bool>{false, true, false}));
}

}  // namespace
