#include "archive/Dbprovider.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/FormatSettings.h"
#include "support/TempDir.h"

namespace {

using Db::TConnection;
using Db::TQuery;

using testsupport::TempDir;

std::string UnsupportedMessage(const TConnection& c) {
    try {
        GetDBProviderKind(c);
    } catch (const rtl::Exception& e) {
        return e.Message();
    }
    return "no error";
}

TEST(DbProvider, KindFollowsTheExactProviderName) {
    TConnection c;
    c.SetProviderName("SQLite");
    EXPECT_EQ(GetDBProviderKind(c), 0);
    c.SetProviderName("SQL Server");
    EXPECT_EQ(GetDBProviderKind(c), 1);
    for (const char* name : {"sqlite", "SQLServer", "SQL Server ", ""}) {
        c.SetProviderName(name);
        EXPECT_EQ(UnsupportedMessage(c), std::string("Unsupported DB provider (") + name + ")");
        // Closed: the kind is not asked, so nothing raises.
        EXPECT_FALSE(IsSQLiteConnected(c));
        EXPECT_NO_THROW(VacuumDB(c));
        EXPECT_THROW(SetSQLiteCreateOptions(c), rtl::Exception);
    }
}

TEST(DbProvider, DisplayNameIsTheFileNameOrTheDatabase) {
    struct Case {
        const char* Provider;
        const char* Database;
        const char* Expected;
    } cases[] = {
        {"SQLite", "/home/user/archives/archive.vtq", "archive"},
        {"SQLite", "archive.vtq", "archive"},
        {"SQLite", "/data/plant.2024.vtq", "plant.2024"},
        {"SQLite", "/data/noext", "noext"},
        {"SQL Server", "Archive.vtq", "Archive.vtq"},
    };
    for (const Case& k : cases) {
        TConnection c;
        c.SetProviderName(k.Provider);
        c.SetDatabase(k.Database);
        EXPECT_EQ(GetDBDisplayName(c), k.Expected) << k.Database;
    }
}

TEST(DbProvider, CreateAndOpenOptionsTouchOnlySQLite) {
    TempDir dir;
    TConnection c;
    c.SetProviderName("SQLite");
    c.SetDatabase(dir.File("new.vtq"));
    SetSQLiteOpenOptions(c);
    EXPECT_EQ(c.SpecificOptions().Values("ForceCreateDatabase"), "False");
    EXPECT_EQ(c.SpecificOptions().Values("UseUnicode"), "True");
    EXPECT_THROW(c.Connect(), Db::ESQLiteError);  // opening never creates
    EXPECT_FALSE(std::filesystem::exists(dir.File("new.vtq")));
    SetSQLiteCreateOptions(c);
    EXPECT_EQ(c.SpecificOptions().Values("ForceCreateDatabase"), "True");
    c.Connect();
    EXPECT_TRUE(std::filesystem::exists(dir.File("new.vtq")));
    EXPECT_TRUE(IsSQLiteConnected(c));

    TConnection server;
    server.SetProviderName("SQL Server");
    SetSQLiteCreateOptions(server);
    SetSQLiteSyncOn(server);  // closed, and still nothing to do
    EXPECT_FALSE(server.SpecificOptions().Has("ForceCreateDatabase"));
}

int Synchronous(TConnection& c) {
    TQuery q(&c);
    q.SetSQL("PRAGMA synchronous");
    q.Open();
    return q.Fields(0).AsInteger();
}

TEST(DbProvider, SynchronousWritesAreNeverSwitchedOff) {
    TempDir dir;
    TConnection c;
    c.SetProviderName("SQLite");
    c.SetDatabase(dir.File("a.vtq"));
    SetSQLiteCreateOptions(c);
    c.Connect();
    c.ExecSQL("PRAGMA synchronous=FULL");
    SetSQLiteSyncOn(c);
    EXPECT_EQ(Synchronous(c), 1);
    SetSQLiteSyncOff(c);
    EXPECT_EQ(Synchronous(c), 1);  // NORMAL: the commit's critical syncs stay
}

TEST(DbProvider, VacuumShrinksAndIntegrityCheckReportsOk) {
    TempDir dir;
    TConnection c;
    c.SetProviderName("SQLite");
    c.SetDatabase(dir.File("a.vtq"));
    TQuery check;
    CheckDBIntegrity(c, check);  // closed: the query stays as it was
    EXPECT_EQ(check.Connection(), nullptr);
    SetSQLiteCreateOptions(c);
    c.Connect();
    c.ExecSQL("CREATE TABLE t (b BLOB)");
    TQuery ins(&c);
    ins.SetSQL("INSERT INTO t (b) VALUES (:b)");
    ins.ParamByName("b").SetBlob(std::vector<std::uint8_t>(100000, 7));
    for (int i = 0; i < 20; ++i) ins.Execute();
    c.ExecSQL("DELETE FROM t");
    auto before = std::filesystem::file_size(dir.File("a.vtq"));
    VacuumDB(c);
    EXPECT_LT(std::filesystem::file_size(dir.File("a.vtq")), before / 10);

    CheckDBIntegrity(c, check);
    ASSERT_TRUE(check.Active());
    EXPECT_FALSE(check.AutoPrepare());
    EXPECT_EQ(check.Fields(0).AsString(), "ok");

    c.StartTransaction();
    EXPECT_THROW(VacuumDB(c), Db::ESQLiteError);  // the provider's error reaches the caller
    c.Rollback();
}

TEST(DbProvider, ServerErrorsGetTheirText) {
    Db::EMSError missing("42S02", 208, "Invalid object name 'params'.", "srv\\inst", 16, 1);
    std::string text = "untouched";
    ASSERT_TRUE(FormatDBError(missing, text));
    EXPECT_EQ(text,
              "Server: srv\\inst\nException: Error: 208, Severity: 16, State: 1\n"
              "User Error Message: Invalid object name 'params'.\n"
              "Вероятная причина: база данных не создана на сервере");

    Db::EMSError other("42000", 102, "Incorrect syntax near 'x'.", "srv", 15, 2);
    ASSERT_TRUE(FormatDBError(other, text));
    EXPECT_EQ(text, "Server: srv\nException: Error: 102, Severity: 15, State: 2\nUser Error Message: Incorrect syntax near 'x'.");

    Db::ESQLiteError lite(19, 787, "FOREIGN KEY constraint failed");
    ASSERT_TRUE(FormatDBError(lite, text));
    EXPECT_EQ(text, "Error: 19\nError Message: FOREIGN KEY constraint failed");

    text = "untouched";
    EXPECT_FALSE(FormatDBError(rtl::Exception("Lock timeout"), text));
    EXPECT_FALSE(FormatDBError(Db::EDatabaseError("The connection is not open"), text));
    EXPECT_EQ(text, "untouched");
}

TEST(DbProvider, StoredValuesAreClassified) {
    const double S = MaxSingleValue, D = MaxDoubleValue;
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double Value;
        int State;
    } cases[] = {
        {0.0, 0},   {-0.0, 0}, {12.5, 0}, {std::numeric_limits<double>::denorm_min(), 0},
        {std::nextafter(S, 0.0), 0},     {S, 1},   {-S, 2},   {1e300, 1},  {-1e300, 2},
        {D, 3},     {-D, 4},   {inf, 1},  {-inf, 2}, {std::numeric_limits<double>::quiet_NaN(), 3},
        {std::numeric_limits<double>::signaling_NaN(), 3},
    };
    for (const Case& c : cases) {
        int state = -1;
        EXPECT_TRUE(ClassifyValue(state, c.Value));
        EXPECT_EQ(state, c.State) << c.Value;
    }
}

TEST(DbProvider, ValueStatesHaveTheirTexts) {
    rtl::ScopedFormatSettings scope;
    scope.Settings().DecimalSeparator = ',';
    scope.Settings().ThousandSeparator = " ";
    struct Case {
        int Digits;
        double Value;
        const char* Text;
    } cases[] = {
        {2, 1234.5, "1 234,50"},
        {0, -3.0, "-3"},
        {-1, 0.1, "0,1"},  // the single 0.1, shortest form of 7 digits
        {2, MaxSingleValue, "перегруз+"},
        {2, -1e300, "перегруз-"},
        {2, MaxDoubleValue, "обрыв"},
        {2, std::nan(""), "обрыв"},
        {2, -MaxDoubleValue, "н/д"},
    };
    for (const Case& c : cases) {
        std::string text;
        FormatValueState(c.Digits, text, c.Value);
        EXPECT_EQ(text, c.Text) << c.Value;
    }
}

struct FakeEventItem {
    float Value;
};

TEST(DbProvider, RecorderValuesKeepTheirStateThroughTheDatabase) {
    TempDir dir;
    TConnection c;
    c.SetProviderName("SQLite");
    c.SetDatabase(dir.File("v.vtq"));
    SetSQLiteCreateOptions(c);
    c.Connect();
    c.ExecSQL("CREATE TABLE e (ID INTEGER PRIMARY KEY, value FLOAT)");
    struct Case {
        std::uint32_t Bits;
        double Stored;
        int State;
    } cases[] = {
        {0x3FC00000u, 1.5, 0},                 // 1.5
        {0x00000000u, 0.0, 0},
        {0x7F7FFFFFu, MaxSingleValue, 1},      // the largest finite single reads back as overload
        {0x7F800000u, MaxSingleValue, 1},      // +inf
        {0xFF800000u, -MaxSingleValue, 2},     // -inf
        {0x7FC00000u, MaxDoubleValue, 3},      // a NaN: break
        {0xFFFFFFFFu, -MaxDoubleValue, 4},     // no data
    };
    TQuery ins(&c);
    ins.SetSQL("INSERT INTO e (ID, value) VALUES (:id, :value)");
    int id = 0;
    for (const Case& k : cases) {
        ins.ParamByName("id").SetInteger(++id);
        SetValueParam(ins.ParamByName("value"), k.Bits);
        EXPECT_EQ(ins.ParamByName("value").DataType(), Db::TFieldType::Float);
        EXPECT_EQ(ins.ParamByName("value").AsFloat(), k.Stored) << std::hex << k.Bits;
        ins.Execute();
    }
    TQuery sel(&c);
    sel.SetSQL("SELECT value FROM e ORDER BY ID");
    sel.Open();
    for (const Case& k : cases) {
        ASSERT_FALSE(sel.Eof());
        int state = -1;
        ClassifyValue(state, sel.FieldByName("value").AsFloat());
        EXPECT_EQ(state, k.State) << std::hex << k.Bits;
        sel.Next();
    }

    Db::TParam p("value");
    SetValueParam(p, FakeEventItem{std::bit_cast<float>(0xFFFFFFFFu)});
    EXPECT_EQ(p.AsFloat(), -MaxDoubleValue);
    SetValueParam(p, -2.5f);
    EXPECT_EQ(p.AsFloat(), -2.5);
}

}  // namespace
