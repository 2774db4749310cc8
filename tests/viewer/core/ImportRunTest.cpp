// Runs of the archive copy as wholes: repeated, cancelled, failing, with
// large ids, from an ODBC source, and the statements' server texts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ImportFixture.h"
#include "support/TestData.h"

namespace {

using namespace importtest;
using Viewer::TImportPoint;

std::int64_t Num(Db::TConnection& c, const std::string& sql) { return Scalar(c, sql); }

// Two copies of the same source: the second leaves the target as the first did.
void CopyTwiceExpectingNoChange(TImportArchives& a) {
    ASSERT_TRUE(a.Copy.RunCopy(a.Chosen()));
    ASSERT_EQ(a.Copy.LastError(), "");
    const auto before = Dump(a.Target);
    ASSERT_TRUE(a.Copy.RunCopy(a.Chosen()));
    EXPECT_EQ(a.Copy.LastError(), "");
    EXPECT_EQ(Dump(a.Target), before);
}

TEST(ImportRun, SecondRunOverTheSameSourceChangesNothing) {
    TImportArchives a;
    ASSERT_NO_FATAL_FAILURE(CopyTwiceExpectingNoChange(a));
    EXPECT_EQ(a.Copy.Summary().DevicesAdded, 0);
    EXPECT_EQ(a.Copy.Summary().ChannelsAdded, 0);
    EXPECT_EQ(a.Copy.Summary().TapesCopied, 0);
    EXPECT_EQ(a.Copy.Summary().ViewsSkipped, (std::vector<std::string>{"Общий", "Есть"}));
}

// "=" is never true for NULL: a lookup that compared so added such rows again on every run.
TEST(ImportRun, RowsWhoseKeysAreNullAreCopiedOnceOverRuns) {
    TImportArchives a;
    Exec(a.Source,
         "INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES (3, NULL, 5, 1, 1);"
         "INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES (3, 1, NULL, 2, 1);"
         "INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES (3, NULL, NULL, 3, 1);"
         "INSERT INTO labels (device_id, type, tagid, rtime, username, description) VALUES (1, 1, 0, NULL, 'op', 'n');"
         "INSERT INTO labels (type, rtime, username, description) VALUES (1, NULL, 'u', 'n');"
         "INSERT INTO history (name) VALUES (NULL);");
    ASSERT_NO_FATAL_FAILURE(CopyTwiceExpectingNoChange(a));
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM report WHERE period IS NULL OR ntime IS NULL"), 3);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM labels WHERE rtime IS NULL"), 2);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM history WHERE name IS NULL"), 1);
}

TEST(ImportRun, AnAlarmStoredAsMinusOneIsCopiedOnceOverRuns) {
    TImportArchives a;
    // Another program's true: the copy writes it as 1 and must still know it again.
    Exec(a.Source, EventRow(1, 9, 0, "NULL", "NULL") + "UPDATE eventlog SET alarm=-1 WHERE event_id=9;");
    ASSERT_TRUE(a.Copy.RunCopy(a.Chosen()));
    ASSERT_TRUE(a.Copy.RunCopy(a.Chosen()));
    EXPECT_EQ(a.Copy.LastError(), "");
    EXPECT_EQ(Text(a.Target, "SELECT count(*) || '/' || min(alarm) FROM eventlog WHERE event_id=9"), "1/1");
}

TEST(ImportRun, CancelDuringTheSecondDevicesEventsKeepsItsTapesButNoneOfItsEvents) {
    TImportArchives a;
    const std::int64_t viewsBefore = Num(a.Target, "SELECT count(*) FROM history");
    a.Copy.CancelPoint = TImportPoint::Event;
    a.Copy.CancelAt = 8 + 2;  // the first device has eight source events
    ASSERT_TRUE(a.Copy.RunCopy(a.Chosen()));
    EXPECT_EQ(a.Copy.LastError(), "");
    const std::string second = "(SELECT id FROM device WHERE serial=200)";
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM tape WHERE device_id=" + second), 1);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM eventlog WHERE device_id=" + second), 0);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM eventlog WHERE device_id=(SELECT id FROM device WHERE serial=100)"),
              7);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM report"), 4);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM history"), viewsBefore);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM device WHERE serial=300"), 0);
    EXPECT_EQ(a.Copy.Messages.front(), "Импорт данных...");
    EXPECT_EQ(std::count(a.Copy.Messages.begin(), a.Copy.Messages.end(), "Импорт видов..."), 0);
    EXPECT_EQ(a.Copy.MappedDevices(), 0u);
}

TEST(ImportRun, CancelDuringViewChannelsKeepsTheViewRowWithoutChannels) {
    TImportArchives a;
    a.Copy.CancelPoint = TImportPoint::ViewChannel;
    a.Copy.CancelAt = 1;
    ASSERT_TRUE(a.Copy.RunCopy(a.Chosen(), false, false, false, false));
    const std::int64_t view = Num(a.Target, "SELECT id FROM history WHERE name='Общий'");
    ASSERT_GT(view, 0);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM history_ch WHERE history_id=" + std::to_string(view)), 0);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM history_event"), 0);
}

TEST(ImportRun, ViewsAreCopiedAlsoWithEveryDataOptionOff) {
    TImportArchives a;
    ASSERT_TRUE(a.Copy.RunCopy(a.Chosen(), false, false, false, false));
    EXPECT_EQ(a.Copy.Messages.front(), "Импорт видов...");
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM history_ch"), 3);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM tape"), 4);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM eventlog"), 4);
    // A skipped view still makes the recorders it shows: 200 is in "Есть".
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM device WHERE serial IN (200, 300)"), 2);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM chinfo WHERE device_id=(SELECT id FROM device WHERE serial=200)"), 1);
}

TEST(ImportRun, FailureOnTheFifthTapeRollsTheDeviceStepBackAndTheNextRunStartsAfresh) {
    TImportArchives a;
    a.Target.ExecSQL(
        "CREATE TABLE inserts (n INTEGER); INSERT INTO inserts VALUES (0);"
        "CREATE TRIGGER fifth BEFORE INSERT ON tape BEGIN UPDATE inserts SET n=n+1;"
        "  SELECT RAISE(ABORT, 'пятая лента') WHERE (SELECT n FROM inserts)=5; END;");
    const auto before = Dump(a.Target);
    ASSERT_TRUE(a.Copy.RunCopy(a.Chosen()));
    EXPECT_NE(a.Copy.LastError().find("пятая лента"), std::string::npos) << a.Copy.LastError();
    ASSERT_FALSE(a.Copy.Messages.empty());
    EXPECT_EQ(a.Copy.Messages.back(), "ERROR. " + a.Copy.LastError());
    EXPECT_EQ(std::count(a.Copy.Messages.begin(), a.Copy.Messages.end(), "Импорт видов..."), 0);
    EXPECT_EQ(Dump(a.Target), before);
    EXPECT_FALSE(a.Target.InTransaction());
    EXPECT_EQ(a.Copy.MappedDevices(), 0u);
    EXPECT_EQ(a.Copy.InsertedBlocks(), 0u);

    // A run that reused the rolled-back ids of devices or blocks would
    // end elsewhere than one on a fresh target.
    a.Target.ExecSQL("DROP TRIGGER fifth; DROP TABLE inserts;");
    ASSERT_TRUE(a.Copy.RunCopy(a.Chosen()));
    ASSERT_EQ(a.Copy.LastError(), "");
    TImportArchives fresh;
    ASSERT_TRUE(fresh.Copy.RunCopy(fresh.Chosen()));
    auto got = Dump(a.Target), want = Dump(fresh.Target);
    // Row ids differ where the failed run used up the sequence: compare
    // what the rows say, not their own ids.
    EXPECT_EQ(got.at("tapeinfo"), want.at("tapeinfo"));
    EXPECT_EQ(got.at("tapecfg"), want.at("tapecfg"));
    for (const char* table : {"device", "chinfo", "tape", "data", "eventlog", "history_ch"})
        EXPECT_EQ(got.at(table).size(), want.at(table).size()) << table;
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM data WHERE chinfo_id NOT IN (SELECT id FROM chinfo)"), 0);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM tape WHERE device_id NOT IN (SELECT id FROM device)"), 0);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM history_ch WHERE chinfo_id NOT IN (SELECT id FROM chinfo)"), 0);
}

TEST(ImportRun, FailedRecordsAndCommonLabelsAreCountedAndTheRestWritten) {
    TImportArchives a;
    a.Target.ExecSQL(
        "CREATE TRIGGER norecord BEFORE INSERT ON report WHEN NEW.value=7 BEGIN SELECT RAISE(ABORT, 'r'); END;"
        "CREATE TRIGGER nolabel BEFORE UPDATE ON labels WHEN NEW.description='b' BEGIN SELECT RAISE(ABORT, 'l'); END;");
    ASSERT_TRUE(a.Copy.RunCopy(a.Chosen()));
    EXPECT_EQ(a.Copy.LastError(), "");
    EXPECT_EQ(a.Copy.Summary().RecordFailures, 1);
    EXPECT_EQ(a.Copy.Summary().CommonLabelFailures, 1);
    const auto& m = a.Copy.Messages;
    EXPECT_NE(std::find(m.begin(), m.end(), "Не удалось записать итоговых записей: 1"), m.end());
    EXPECT_NE(std::find(m.begin(), m.end(), "Не удалось записать общих меток: 1"), m.end());
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM report"), 3);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM report WHERE value=6"), 1);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM labels WHERE device_id IS NULL AND username='v'"), 1);
}

TEST(ImportRun, IdsAboveThirtyTwoBitsArriveIntact) {
    testsupport::TempDir dir;
    Db::TConnection source, target;
    OpenSQLite(source, dir.File("s.vtq"));
    OpenSQLite(target, dir.File("t.vtq"));
    const auto bigIds = [](Db::TConnection& c, std::int64_t from) {
        for (const char* t : {"device", "chinfo", "tape", "data", "eventlog", "report", "labels", "history",
                              "history_ch", "history_event"})
            c.ExecSQL("INSERT INTO sqlite_sequence (name, seq) VALUES ('" + std::string(t) + "', " +
                      std::to_string(from) + ")");
    };
    bigIds(source, 3'000'000'000);
    bigIds(target, 5'000'000'000);
    AddDevice(source, 4'000'000'000u, "M");
    const std::string dev = std::to_string(Num(source, "SELECT id FROM device"));
    ASSERT_GT(std::stoll(dev), std::int64_t{1} << 31);
    source.ExecSQL("INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index) VALUES (" + dev + ", 0, 3, 0, 3);");
    const std::string ch = std::to_string(Num(source, "SELECT id FROM chinfo"));
    source.ExecSQL("INSERT INTO tapeinfo (id, data) VALUES (4000000001, CAST('I' AS BLOB));"
                   "INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver, info_id) "
                   "VALUES (" + dev + ", 4000000002, 5000000000, 1, 2, 4000000003, 0, 1, 4000000001);");
    const std::string tape = std::to_string(Num(source, "SELECT id FROM tape"));
    source.ExecSQL("INSERT INTO data (tape_id, chinfo_id, ch_type, ch_index, tdata) VALUES (" + tape + ", " + ch +
                   ", 0, 3, CAST('big' AS BLOB));"
                   "INSERT INTO history (name) VALUES ('Большой');");
    const std::string view = std::to_string(Num(source, "SELECT id FROM history"));
    source.ExecSQL("INSERT INTO history_ch (history_id, vindex, chinfo_id) VALUES (" + view + ", 0, " + ch + ");" +
                   "INSERT INTO history_event (history_id, vindex, device_id) VALUES (" + view + ", 0, " + dev + ");");

    TTestImport copy;
    copy.SetConnections(&source, &target);
    ASSERT_TRUE(copy.RunCopy(Viewer::ReadImportSnapshot(source)));
    ASSERT_EQ(copy.LastError(), "");
    const std::int64_t targetDev = Num(target, "SELECT id FROM device WHERE serial=4000000000");
    const std::int64_t targetCh = Num(target, "SELECT id FROM chinfo WHERE ch_index=3");
    EXPECT_GT(targetDev, 5'000'000'000);
    EXPECT_GT(targetCh, 5'000'000'000);
    EXPECT_EQ(Num(target, "SELECT device_id FROM chinfo"), targetDev);
    EXPECT_EQ(Num(target, "SELECT device_id FROM tape WHERE tape_id=4000000002 AND filesize=5000000000 AND "
                          "gmc=4000000003 AND info_id=4000000001"),
              targetDev);
    EXPECT_EQ(Num(target, "SELECT chinfo_id FROM data WHERE tape_id=(SELECT id FROM tape)"), targetCh);
    EXPECT_EQ(Num(target, "SELECT count(*) FROM tapeinfo WHERE id=4000000001"), 1);
    EXPECT_EQ(Num(target, "SELECT chinfo_id FROM history_ch"), targetCh);
    EXPECT_EQ(Num(target, "SELECT device_id FROM history_event"), targetDev);
    EXPECT_EQ(Num(target, "SELECT history_id FROM history_ch"), Num(target, "SELECT id FROM history"));
}

std::string SQLiteODBCDriver() {
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so",
                          "/usr/lib/aarch64-linux-gnu/odbc/libsqlite3odbc.so", "/usr/lib/odbc/libsqlite3odbc.so"})
        if (std::filesystem::exists(p)) return p;
    return "SQLite3";
}

TEST(ImportRun, SourceOverOdbcCopiesTheSameAsTheFile) {
    TImportArchives file;
    ASSERT_TRUE(file.Copy.RunCopy(file.Chosen()));
    ASSERT_EQ(file.Copy.LastError(), "");

    TImportArchives odbc;
    odbc.Source.Disconnect();
    Db::TConnection source;
    source.SetProviderName(std::string(Db::SQLServerProviderName));
    source.SpecificOptions().SetValue("ODBCDriver", SQLiteODBCDriver());
    source.SetDatabase(odbc.Dir.File("source.vtq"));
    source.Connect();
    odbc.Copy.SetConnections(&source, &odbc.Target);
    Viewer::TImportSnapshot chosen = Viewer::ReadImportSnapshot(source);
    chosen.Devices.resize(2);
    ASSERT_TRUE(odbc.Copy.RunCopy(std::move(chosen)));
    ASSERT_EQ(odbc.Copy.LastError(), "");
    EXPECT_EQ(Dump(odbc.Target), Dump(file.Target));
}

// Every statement's text as a server connection receives it.
TEST(ImportStatements, ServerTextsMatchTheGoldenFile) {
    Db::TConnection server;
    server.SetProviderName(std::string(Db::SQLServerProviderName));
    Viewer::TImportThread copy;
    std::ostringstream got;
    for (const auto& [name, text] : copy.StatementTexts(server)) got << "== " << name << "\n" << text << "\n";
    std::ifstream golden(testsupport::TestDataFolder() / "import_statements_sqlserver.txt", std::ios::binary);
    ASSERT_TRUE(golden.is_open());
    std::ostringstream want;
    want << golden.rdbuf();
    EXPECT_EQ(got.str(), want.str());

    // The server sections are the only difference from SQLite's texts: the
    // new row's id, and keys that may be NULL compared without "IS".
    Db::TConnection lite;
    lite.SetProviderName(std::string(Db::SQLiteProviderName));
    for (const auto& [name, text] : copy.StatementTexts(lite)) {
        SCOPED_TRACE(name);
        const std::string serverText = copy.StatementTexts(server).at(name);
        EXPECT_EQ(text.find("SCOPE_IDENTITY"), std::string::npos);
        std::string asServer = text;
        for (const char* key : {"period", "ntime", "rtime"}) {
            const std::string lite = std::string("(") + key + " IS :" + key + ")";
            const std::string k = key;
            for (std::size_t at; (at = asServer.find(lite)) != std::string::npos;)
                asServer.replace(at, lite.size(), "(" + k + " = :" + k + " OR " + k + " IS NULL AND :" + k + " IS NULL)");
        }
        if (serverText != asServer) {
            EXPECT_EQ(serverText, asServer + "\nSET :id = SCOPE_IDENTITY()\n");
        }
    }
}

}  // namespace

namespace {

TEST(ImportRun, SameSerialTwiceMapsToOneDeviceAndOneWithoutChannelsStaysUnflagged) {
    TImportArchives a;
    // Source device 4 repeats recorder 200; device 5 has no channels.
    AddDevice(a.Source, 900, "");
    a.Source.ExecSQL("UPDATE device SET serial=200 WHERE id=4;"
                     "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index) VALUES (4, 0, 5, 0, 5);");
    AddDevice(a.Source, 901, "");
    Viewer::TImportSnapshot s = Viewer::ReadImportSnapshot(a.Source);
    s.Views.clear();
    ASSERT_TRUE(a.Copy.RunCopy(std::move(s)));
    ASSERT_EQ(a.Copy.LastError(), "");
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM device WHERE serial=200"), 1);
    // The repeat completes the first one's channels.
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM chinfo WHERE device_id=(SELECT id FROM device WHERE serial=200)"), 2);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM device WHERE serial=901 AND chinfo IS NULL AND model IS NULL"), 1);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM chinfo WHERE device_id=(SELECT id FROM device WHERE serial=901)"), 0);
}

}  // namespace

namespace {

TEST(ImportRun, FailureInTheViewStepKeepsTheDeviceStepAndItsReport) {
    TImportArchives a;
    a.Target.ExecSQL("CREATE TRIGGER noview BEFORE INSERT ON history BEGIN SELECT RAISE(ABORT, 'вид'); END;");
    ASSERT_TRUE(a.Copy.RunCopy(a.Chosen()));
    EXPECT_NE(a.Copy.LastError().find("вид"), std::string::npos) << a.Copy.LastError();
    const std::vector<std::string> expected = {
        "Импорт данных...",
        "Импорт видов...",
        // Recorder 300 and the view came with the view step and went with it.
        "Импортировано лент: 6, событий: 9, итоговых записей: 2, меток: 4, видов: 0",
        "Добавлено регистраторов: 1, каналов: 2",
        "Лента 00000006 регистратора №100 пропущена: в источнике нет её блока описания или конфигурации",
        "ERROR. " + a.Copy.LastError(),
    };
    EXPECT_EQ(a.Copy.Messages, expected);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM device"), 2);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM tape"), 7);
    EXPECT_EQ(Num(a.Target, "SELECT count(*) FROM history"), 1);
}

}  // namespace
