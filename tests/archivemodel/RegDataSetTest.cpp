/*
 * Drives the row store through its public calls against a SQLite file, so that rows pass through
 * the real provider before they are checked. The fixture seeds a master table and a detail table.
 * The tests then open sets over them, move the master, and compare the detail's rows with ids
 * worked out by hand. The last test builds a larger table of its own and opens one set over it
 * again and again, because what an earlier reading left behind must not show in a later one.
 */
#include "archivemodel/Regdataset.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

using RegArchive::TRegDataSet;

class DataSet : public ::testing::Test {
protected:
    void SetUp() override {
        Conn.SetProviderName("SQLite");
        Conn.SetDatabase(Dir.File("d.db"));
        Conn.SpecificOptions().SetValue("ForceCreateDatabase", "True");
        Conn.Connect();
        // Master 1 owns details 10 and 11, master 2 owns 20, master 3 owns 30 and 31. Three
        // masters share k = 5, so a filter on k alone never passes for the master's condition. Row
        // 11 carries the NULL note.
        Conn.ExecSQL(
            "CREATE TABLE m (id INTEGER PRIMARY KEY, name VARCHAR);"
            "INSERT INTO m VALUES (1, 'one'), (2, 'two'), (3, 'three');"
            "CREATE TABLE d (id INTEGER PRIMARY KEY, history_id INTEGER, k INTEGER, note VARCHAR);"
            "INSERT INTO d VALUES (10, 1, 5, 'where / order'), (11, 1, 6, NULL), (20, 2, 5, 'b'), (30, 3, 7, 'c'),"
            "  (31, 3, 5, 'd');");
    }
    // Reads column 0 whatever its name, so a statement checked through here must select id first.
    std::vector<std::int64_t> Ids(TRegDataSet& set) {
        std::vector<std::int64_t> out;
        for (std::size_t r = 0; r < set.RecordCount(); ++r) out.push_back(set.Value(r, 0).AsLargeInt());
        return out;
    }
    // Declared before the connection and so destroyed after it: the database is closed by the time
    // its directory goes.
    testsupport::TempDir Dir;
    Db::TConnection Conn;
};

// The OR case shows the stake: a condition merely appended with AND would bind to k=6 alone and
// return 10, 20 and 31 instead of 31. In the last case the one WHERE belongs to a sub-query, so
// the outer statement needs its own, placed ahead of ORDER BY.
TEST_F(DataSet, TheDetailConditionJoinsAnyClauseOfTheStatement) {
    // Master row 3: the condition must bind to the whole WHERE (its OR
    // included) and stay out of literals, sub-queries and ORDER BY.
    const struct {
        const char* Sql;
        std::vector<std::int64_t> Ids;
    } cases[] = {
        {"SELECT id FROM d", {30, 31}},
        {"SELECT id FROM d ORDER BY id DESC", {31, 30}},
        {"SELECT id FROM d WHERE k=5 OR k=6 ORDER BY id", {31}},
        {"select id from d where (k in (SELECT k FROM d WHERE history_id = 1)) order by id", {31}},
        {"SELECT id FROM d WHERE note <> 'where x order by' ORDER BY id", {30, 31}},
        {"SELECT id, (SELECT max(id) FROM m WHERE id < 3) AS mx FROM d ORDER BY k", {31, 30}},
    };
    TRegDataSet master("m");
    master.SetConnection(&Conn);
    master.SetSQL("SELECT id FROM m ORDER BY id");
    master.Open();
    // Makes id 3 current before a detail opens, since each detail takes its condition from the
    // master's row at that moment.
    master.Last();
    for (const auto& c : cases) {
        TRegDataSet detail("d");
        detail.SetConnection(&Conn);
        detail.SetSQL(c.Sql);
        detail.SetMaster(&master);
        detail.Open();
        EXPECT_EQ(Ids(detail), c.Ids) << detail.StatementText();
    }
}

TEST_F(DataSet, ADetailFollowsItsMastersCurrentRow) {
    // The detail holds on to its master; declared second, it is destroyed first.
    TRegDataSet master("m"), detail("d");
    for (TRegDataSet* s : {&master, &detail}) s->SetConnection(&Conn);
    master.SetSQL("SELECT id, name FROM m ORDER BY id");
    detail.SetSQL("SELECT id, history_id, k FROM d ORDER BY id");
    detail.SetMaster(&master);
    int scrolls = 0;
    std::vector<std::int64_t> seenOnScroll;
    master.AfterScroll = [&](TRegDataSet&) {
        ++scrolls;
        seenOnScroll.push_back(detail.RecordCount());  // the detail is current when the notice runs
    };

    detail.Open();  // master closed: open and empty
    EXPECT_TRUE(detail.Active());
    EXPECT_TRUE(detail.IsEmpty());
    EXPECT_EQ(detail.FieldIndex("k"), -1);

    master.Open();
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(Ids(detail), (std::vector<std::int64_t>{10, 11}));
    master.Next();
    EXPECT_EQ(Ids(detail), (std::vector<std::int64_t>{20}));
    // Two details for master 1, then one for master 2. A notice sent ahead of the detail's reading
    // would have recorded 0 and 2.
    EXPECT_EQ(seenOnScroll, (std::vector<std::int64_t>{2, 1}));

    // With controls disabled the master moves to row 3 while the detail keeps the rows of row 2;
    // enabling them brings the detail up to date. The pair adds a single notice, the third.
    master.DisableControls();
    master.Next();
    EXPECT_EQ(Ids(detail), (std::vector<std::int64_t>{20}));
    master.EnableControls();
    EXPECT_EQ(Ids(detail), (std::vector<std::int64_t>{30, 31}));

    master.Next();  // past the last row: no move, no notice
    EXPECT_TRUE(master.Eof());
    EXPECT_EQ(scrolls, 3);
    // From the last row two calls move and notify, giving 5; the third finds no earlier row and
    // adds nothing.
    master.Prior();
    master.Prior();
    master.Prior();
    EXPECT_TRUE(master.Bof());
    EXPECT_EQ(master.FieldByName("name").AsString(), "one");
    EXPECT_EQ(scrolls, 5);

    master.Close();
    EXPECT_FALSE(detail.Active());
}

TEST_F(DataSet, LocatesBookmarksAndCalculatesOncePerRow) {
    TRegDataSet set("d");
    set.SetConnection(&Conn);
    set.SetSQL("SELECT id, k, note FROM d WHERE k = :k ORDER BY id");
    int calls = 0;
    // The handler's fields are numbered by this list, not by the statement: 0 is note, 1 is id. A
    // handler that sets nothing leaves its cell NULL.
    set.AddCalcColumn("Twice", Db::TFieldType::Integer, {"note", "ID"}, [&](const RegArchive::TRegRecord& row, Db::TField& out) {
        ++calls;
        if (!row.Field(0).IsNull()) out.SetIntValue(row.Field(1).AsLargeInt() * 2);
    });
    set.ParamByName("k").SetInteger(5);
    set.Open();
    EXPECT_EQ(Ids(set), (std::vector<std::int64_t>{10, 20, 31}));
    EXPECT_EQ(calls, 3);

    EXPECT_TRUE(set.Locate("ID", 31));
    EXPECT_EQ(set.FieldByName("twice").AsInteger(), 62);
    const auto mark = set.GetBookmark();
    // Id 11 is in the table but has k = 6, so it is not among the rows read, and Locate looks only
    // there.
    EXPECT_FALSE(set.Locate("id", 11));
    EXPECT_EQ(set.RecNo(), 2);  // a failed locate leaves the row
    set.First();
    set.GotoBookmark(mark);
    EXPECT_EQ(set.FieldByName("note").AsString(), "d");
    // Still one call per row: locating, jumping and reading the field use the stored result.
    EXPECT_EQ(calls, 3);
    EXPECT_THROW(set.FieldByName("nothing"), Db::EDatabaseError);
    EXPECT_THROW(set.Locate("nothing", 1), Db::EDatabaseError);

    set.ParamByName("k").SetInteger(9);
    set.Refresh();
    EXPECT_TRUE(set.IsEmpty());
    EXPECT_TRUE(set.FieldByName("k").IsNull());  // known column, no row

    set.SetSQL("SELECT nope FROM d");
    EXPECT_THROW(set.Open(), Db::EDatabaseError);
    EXPECT_FALSE(set.Active());
}

// The rows lie in blocks that a later reading reuses: many rows, a smaller
// reading after a larger one, a wider one after a narrower one, a row read
// again in a later block, and a calculated column whose field is missing.
TEST_F(DataSet, RowsOfManyBlocksReadAgainAsTheyAre) {
    Conn.ExecSQL("CREATE TABLE big (id INTEGER PRIMARY KEY, n INTEGER, t VARCHAR);"
                 "WITH RECURSIVE c(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM c WHERE i < 700)"
                 " INSERT INTO big SELECT i, i * 3, 'text of row number ' || i FROM c;");
    TRegDataSet set("big");
    set.SetConnection(&Conn);
    set.SetSQL("SELECT id, n, t FROM big WHERE id <= :last ORDER BY id");
    // With n = 3 * id the sum is 4 * id, which shows at once whether a row mixes values of two
    // readings. Calculated columns come after the statement's own, so this is column 3.
    set.AddCalcColumn("Sum", Db::TFieldType::LargeInt, {"id", "n"}, [](const RegArchive::TRegRecord& row, Db::TField& out) {
        out.SetIntValue(row.Field(0).AsLargeInt() + row.Field(1).AsLargeInt());
    });
    const auto check = [&](std::size_t rows) {
        ASSERT_EQ(set.RecordCount(), rows);
        for (std::size_t r = 0; r < rows; ++r) {
            const std::int64_t id = static_cast<std::int64_t>(r) + 1;
            ASSERT_EQ(set.Value(r, 0).AsLargeInt(), id) << r;
            ASSERT_EQ(set.Value(r, 2).AsString(), "text of row number " + std::to_string(id)) << r;
            ASSERT_EQ(set.Value(r, 3).AsLargeInt(), id * 4) << r;
        }
        EXPECT_THROW(set.Value(rows, 0), std::out_of_range);
        EXPECT_THROW(set.Value(0, 4), std::out_of_range);
    };
    // Each Open here works on a set that is already open, except the first, and must replace its
    // rows and its count.
    for (std::int64_t last : {700, 300, 700, 0, 257}) {
        set.ParamByName("last").SetLargeInt(last);
        set.Open();
        check(static_cast<std::size_t>(last));
    }
    set.Close();
    EXPECT_EQ(set.RecordCount(), 0u);

    // A row of the second block read again after its values changed.
    set.ParamByName("last").SetLargeInt(700);
    set.Open();
    Conn.ExecSQL("UPDATE big SET n = 1000, t = 'changed' WHERE id = 300");
    ASSERT_TRUE(set.RereadRow(299, "id", 300));
    EXPECT_EQ(set.Value(299, 2).AsString(), "changed");
    // 300 + 1000: reading the row again also runs its calculation again, while the neighbours keep
    // 4 * id.
    EXPECT_EQ(set.Value(299, 3).AsLargeInt(), 1300);
    EXPECT_EQ(set.Value(298, 3).AsLargeInt(), 299 * 4);
    EXPECT_EQ(set.Value(300, 3).AsLargeInt(), 301 * 4);

    // A cell that held a text reads NULL where a later reading says so.
    Conn.ExecSQL("UPDATE big SET t = NULL WHERE id = 2");
    set.Open();
    EXPECT_TRUE(set.Value(1, 2).IsNull());
    // The text of a NULL is empty too, so only IsNull tells the two apart.
    EXPECT_EQ(set.Value(1, 2).AsString(), "");
    EXPECT_EQ(set.Value(2, 2).AsString(), "text of row number 3");

    // A wider statement over the same blocks.
    set.SetSQL("SELECT id, n, t, t AS u FROM big WHERE id <= :last ORDER BY id");
    set.ParamByName("last").SetLargeInt(600);
    set.Open();
    ASSERT_EQ(set.RecordCount(), 600u);
    EXPECT_EQ(set.Value(599, 3).AsString(), "text of row number 600");
    // The extra column u pushes the calculated one from index 3 to 4; 600 * 4 = 2400.
    EXPECT_EQ(set.Value(599, 4).AsLargeInt(), 2400);

    // A calculated column's field the statement lacks fails the reading of
    // rows, not an empty reading.
    set.SetSQL("SELECT id FROM big WHERE id <= :last ORDER BY id");
    set.ParamByName("last").SetLargeInt(0);
    set.Open();
    EXPECT_TRUE(set.IsEmpty());
    set.ParamByName("last").SetLargeInt(5);
    // The sum still asks for n, which this statement does not select. The failed reading must
    // leave the set closed with no rows.
    EXPECT_THROW(set.Open(), Db::EDatabaseError);
    EXPECT_FALSE(set.Active());
    EXPECT_EQ(set.RecordCount(), 0u);
}

}  // namespace
