// Programs that download the same recorder into one archive file at the
// same moment: the loader and the synchroniser, each in a process of its
// own. The file must end as one download leaves it, and each program ends
// well or says the database was locked.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "support/ProgramProcess.h"
#include "support/TempDir.h"
#include "sync/SyncRun.h"

namespace {

using namespace RegSynchronizer;
using synctest::SyncRun;

// Starts several loaders and synchronisers on one fresh archive against a single emulated
// recorder, waits for them all, and compares the row count of each table with a reference made by
// one synchroniser running alone. The suite setup makes the emulator and the reference once; every
// round reuses them and replaces only the shared archive. A synchroniser is a fork of the test
// process that exits with the result of SyncEverything, while a loader is a separate program. The
// counts and the integrity check must hold even when a program gave up on a locked database.
constexpr std::uint32_t Unit = 3;
// Only row counts of these tables are compared, not their contents. The setup demands at least one
// reference row in each, so no table can match merely by being empty.
const char* const Tables[] = {"device", "chinfo", "tape", "data", "eventlog", "report", "labels"};

void OpenArchive(Db::TConnection& conn, const std::string& path) {
    conn.SetProviderName("SQLite");
    conn.SetDatabase(path);
    conn.Connect();
}

// Every kind of record of the recorder into the archive at path; 0 when
// the recorder ended done without errors. The host's log goes to logPath.
int SyncEverything(const std::string& path, unsigned port, const std::string& logPath) {
    Db::TConnection conn;
    OpenArchive(conn, path);
    SyncRun run;
    run.Sync->DB.SetConnection(&conn);
    run.KeepLockWaits();
    TSyncDeviceItem& d = synctest::AddTcpRecorder(run.List, port, Unit, 1000);
    // The same four kinds as the loader's -t=data,event,report,tags; otherwise the counts would
    // depend on which program did the work.
    d.Data = d.EventLog = d.Report = d.Tags = true;
    run.List.BuildHosts();
    run.Sync->Start(run.List);
    // Kept until the log is written, so that a run that did not end still leaves its lines for
    // Rounds() to search.
    const bool ended = run.RunToEnd();
    std::ofstream log(logPath);
    for (const auto& l : synctest::LogLines(*run.List.Hosts()[0])) log << l.second << '\n';
    log << "status: " << d.Status() << '\n';
    // State 3 is done, but a run can be done and still have counted errors; state 3 with one error
    // returns 1.
    return ended && d.State.load() == 3 && d.Errors.load() == 0 ? 0 : 1;
}

std::map<std::string, std::int64_t> Rows(const std::string& path) {
    Db::TConnection conn;
    OpenArchive(conn, path);
    std::map<std::string, std::int64_t> out;
    for (const char* t : Tables) out[t] = synctest::Scalar(conn, std::string("SELECT count(*) FROM ") + t);
    return out;
}

// SQLite answers a sound file with the single row "ok", otherwise with rows describing the
// problems, of which the first is returned.
std::string Integrity(const std::string& path) {
    Db::TConnection conn;
    OpenArchive(conn, path);
    Db::TQuery q(&conn);
    q.SetSQL("PRAGMA integrity_check");
    q.Open();
    return q.Fields(0).AsString();
}

class SharedArchive : public ::testing::Test {
protected:
    // Runs once for each derived suite. They share the static pointers, which works because
    // googletest finishes one suite before it sets up the next.
    static void SetUpTestSuite() {
        Dir = new testsupport::TempDir;
        // Slow archive replies keep the programs side by side for the
        // whole download.
        Emulator = new testsupport::EmulatorProcess(
            {"--unit", std::to_string(Unit), "--profile", "demo", "--fault", "delay:3@103*0"}, Dir->Path.string());
        ASSERT_NE(Emulator->TcpPort(), 0u) << Emulator->Errors();
        const std::string reference = NewArchive("reference.vtq");
        ASSERT_EQ(SyncEverything(reference, Emulator->TcpPort(), Dir->File("reference.txt")), 0)
            << testsupport::ReadFile(Dir->File("reference.txt"));
        Reference = new std::map<std::string, std::int64_t>(Rows(reference));
        // One recorder must give one device row, so a second row written by a racing program shows
        // up in the comparison.
        ASSERT_EQ(Reference->at("device"), 1);
        for (const char* t : Tables) ASSERT_GT(Reference->at(t), 0) << t;
    }
    // The emulator was given the directory's path, so it is deleted first.
    static void TearDownTestSuite() {
        delete Reference;
        delete Emulator;
        delete Dir;
    }
    // Removes what an earlier round left, then creates the schema before any program starts, so
    // the programs do not race to create it.
    static std::string NewArchive(const std::string& name) {
        std::remove(Dir->File(name).c_str());
        Db::TConnection conn;
        synctest::CreateArchive(conn, Dir->File(name));
        return Dir->File(name);
    }

    // One program per entry, true for the synchroniser, all started at once
    // into a fresh archive, in rounds.
    void Rounds(const std::vector<bool>& programs, int rounds) {
        const unsigned port = Emulator->TcpPort();
        const std::string url = "mbtcp://127.0.0.1:" + std::to_string(port);
        for (int round = 0; round < rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            const std::string archive = NewArchive("shared.vtq");
            std::vector<pid_t> pids;
            std::vector<std::string> outputs;
            for (std::size_t i = 0; i < programs.size(); ++i) {
                // The synchroniser writes its log to the err file and the loader its error output,
                // so one list of names serves both when the exit status is judged.
                const std::string out = Dir->File("out" + std::to_string(i)), err = Dir->File("err" + std::to_string(i));
                outputs.push_back(err);
                if (programs[i]) {
                    const pid_t child = ::fork();
                    // The child opens its own connection inside SyncEverything, as an SQLite
                    // connection must not be carried across a fork. _exit skips exit handlers and
                    // static destructors, and keeps the child from returning into the test.
                    if (child == 0) ::_exit(SyncEverything(archive, port, err));
                    pids.push_back(child);
                } else {
                    pids.push_back(testsupport::StartProgram(
                        PORLYNET_PROGRAM, {"-m=tcp", "-t=data,event,report,tags", "-a=" + std::to_string(Unit),
                                           "-vtq=" + archive, url},
                        out, err));
                }
            }
            // Waiting in start order is enough: a program that ends early keeps its status until
            // it is collected.
            for (std::size_t i = 0; i < pids.size(); ++i) {
                int status = 0;
                ASSERT_EQ(::waitpid(pids[i], &status, 0), pids[i]);
                const std::string said = testsupport::ReadFile(outputs[i]);
                // A program killed by a signal has no exit status to read, and fails the test
                // whatever it logged.
                ASSERT_TRUE(WIFEXITED(status)) << said;
                if (WEXITSTATUS(status) != 0) {
                    EXPECT_NE(said.find("database is locked"), std::string::npos)
                        << (programs[i] ? "synchroniser" : "loader") << " ended with " << WEXITSTATUS(status)
                        << ":\n" << said;
                }
            }
            // Checked after every program has ended. If all of them gave up on the lock, the rows
            // would fall short and this would fail.
            EXPECT_EQ(Rows(archive), *Reference);
            EXPECT_EQ(Integrity(archive), "ok");
            // Keeps the failed round's archive and logs from being overwritten by the next. The
            // failure belongs to the whole test, so a later Rounds() call in it stops after one
            // round.
            if (HasFailure()) return;
        }
    }

    static testsupport::TempDir* Dir;
    static testsupport::EmulatorProcess* Emulator;
    static std::map<std::string, std::int64_t>* Reference;
};

testsupport::TempDir* SharedArchive::Dir = nullptr;
testsupport::EmulatorProcess* SharedArchive::Emulator = nullptr;
std::map<std::string, std::int64_t>* SharedArchive::Reference = nullptr;

// Suites of their own, so that each stays short.
class SharedArchiveOfTwo : public SharedArchive {};
class SharedArchiveOfFour : public SharedArchive {};
class SharedArchiveOfFourSynchroniserFirst : public SharedArchive {};

// Two loaders, two synchronisers, then one of each: 20 rounds in all.
TEST_F(SharedArchiveOfTwo, ProgramsStartedTogetherStoreEachRowOnce) {
    Rounds({false, false}, 7);
    Rounds({true, true}, 7);
    Rounds({false, true}, 6);
}

TEST_F(SharedArchiveOfFour, ProgramsStartedTogetherStoreEachRowOnce) {
    Rounds({false, true, false, true}, 10);
}

// The same mix as the suite above, but a synchroniser is started first.
TEST_F(SharedArchiveOfFourSynchroniserFirst, ProgramsStartedTogetherStoreEachRowOnce) {
    Rounds({true, false, true, false}, 10);
}

}  // namespace
