#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ArchiveFixtures.h"
#include "archivemodel/Regarchive.h"

namespace {

using namespace archivemodeltest;
using RegArchive::UpgradeScript;
using Statements = std::vector<std::string>;

Statements Split(int kind, int from) { return RegArchive::SplitScript(UpgradeScript(kind, from)); }

TEST(UpgradeScripts, AreTheStatementsOfEachStepInOrder) {
    const Statements common2 = {
        "ALTER TABLE history_ch   ADD loff FLOAT",     "UPDATE history_ch   SET loff = 0",
        "ALTER TABLE history_ch   ADD uoff FLOAT",     "UPDATE history_ch   SET uoff = 0",
        "ALTER TABLE history_ch   ADD gridmode INTEGER", "UPDATE history_ch   SET gridmode = 0",
        "ALTER TABLE history_ch   ADD gridparam FLOAT", "UPDATE history_ch   SET gridparam = 10",
        "UPDATE params   SET value=3   where name='version'"};
    const Statements common3 = {"ALTER TABLE history_ch   ADD axispos FLOAT",
                                "ALTER TABLE history_ch   ADD gridstcount INTEGER",
                                "UPDATE params   SET value=4   where name='version'"};
    const Statements common4 = {"ALTER TABLE history   ADD tagfmt VARCHAR(255)",
                                "UPDATE history SET tagfmt = '%i %t %d\r\n%e'",
                                "ALTER TABLE history   ADD anaxisfmt VARCHAR(255)",
                                "UPDATE history SET anaxisfmt = '%r / %c %n, %u %k'",
                                "ALTER TABLE history   ADD dnaxisfmt VARCHAR(255)",
                                "UPDATE history SET dnaxisfmt = '%r / %c %n %k'",
                                "UPDATE params   SET value=5   where name='version'"};
    Statements server5;
    for (const char* column : {"device model", "device name", "chinfo name", "eventlog comment", "history name",
                               "history tagfmt", "history anaxisfmt", "history dnaxisfmt", "history_ch units",
                               "history_ch description", "labels username", "labels description"}) {
        const std::string c = column;
        const std::size_t space = c.find(' ');
        server5.push_back("ALTER TABLE " + c.substr(0, space) + " ALTER COLUMN " + c.substr(space + 1) +
                          " nvarchar(255)");
    }
    server5.push_back("UPDATE params   SET value=6   where name='version'");

    const struct {
        int Kind;
        int From;
        Statements Expected;
    } cases[] = {
        {0, 1,
         {"ALTER TABLE eventlog   ADD comment VARCHAR", "ALTER TABLE labels   ADD tagid INTEGER",
          "ALTER TABLE labels   ADD username VARCHAR", "UPDATE params   SET value=2   where name='version'"}},
        {1, 1,
         {"ALTER TABLE eventlog   ADD comment VARCHAR(255)", "ALTER TABLE labels   ADD tagid INTEGER",
          "EXEC sp_rename 'labels.[user]', 'username', 'COLUMN'", "UPDATE params   SET value=2   where name='version'"}},
        {0, 2, common2}, {1, 2, common2}, {0, 3, common3}, {1, 3, common3}, {0, 4, common4}, {1, 4, common4},
        {0, 5, {"UPDATE params   SET value='6'   where name='version'"}},
        {1, 5, server5},
        {0, 6, {}},
        {1, 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Split(c.Kind, c.From), c.Expected) << c.Kind << " from " << c.From;
}

const char* OdbcDriver() {
    const char* driver = "/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so";
    return std::filesystem::exists(driver) ? driver : "SQLite3";
}

// The server's upgrade through the ODBC plumbing, on a stand-in driver that
// speaks the common statements but not the server's own ALTER COLUMN: the
// steps to version 5 run, the last fails, and the whole upgrade is undone
// inside the driver's transaction.
TEST(ServerArchive, AnUpgradeThatFailsOnTheServerIsUndoneWhole) {
    TTempDataHome home;
    TScriptedPrompt prompt;
    testsupport::TempDir dir;
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path);  // the stand-in keeps the database here
    MakeArchive(dir.File("server"), 2, "2");
    Db::TConnection check;
    check.SetProviderName("SQLite");
    check.SetDatabase(dir.File("server"));
    check.Connect();
    const auto before = DumpDatabase(check);
    check.Disconnect();

    Db::TConnection conn;
    RegArchive::TRegArchiveDataSets sets;
    RegArchive::TRegArchive archive;
    sets.Bind(archive, conn);
    conn.SetProviderName("SQL Server");
    conn.SpecificOptions().SetValue("ODBCDriver", OdbcDriver());
    conn.SetDatabase("server");
    try {
        archive.Open(false);
        ADD_FAILURE() << "the stand-in ran ALTER COLUMN";
    } catch (const RegArchive::ERegArchive& e) {
        EXPECT_EQ(e.Message().rfind("Неподдерживаемая версия БД (2)\n", 0), 0u) << e.Message();
        // Steps 2 to 5 ran: the first statement the stand-in refuses is the server's ALTER COLUMN.
        EXPECT_NE(e.Message().find("near \"ALTER\""), std::string::npos) << e.Message();
    }
    std::filesystem::current_path(cwd);
    ASSERT_EQ(prompt.Shown.size(), 1u);
    EXPECT_EQ(prompt.Shown[0].second, "Обновить БД \"server\" (версия 2) до текущей версии (6)?");
    EXPECT_FALSE(conn.Connected());
    check.Connect();
    EXPECT_EQ(DumpDatabase(check), before);
}

TEST(ServerArchive, CreationRefusesANameWithControlCharacters) {
    Db::TConnection conn;
    conn.SetProviderName("SQL Server");
    conn.SpecificOptions().SetValue("ODBCDriver", OdbcDriver());
    for (const char* name : {"a\nb", "tab\there", "del\x7f"}) {
        conn.SetDatabase(name);
        EXPECT_THROW(RegArchive::CreateDatabase(conn), Db::EDatabaseError) << name;
        EXPECT_EQ(conn.Database(), name);
        EXPECT_FALSE(conn.Connected());
    }
}

}  // namespace
