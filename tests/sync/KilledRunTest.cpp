// A synchronising process killed in the middle of a run leaves an archive
// that is sound, holds every tape whole or not at all, and that a new run
// completes.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "support/ProgramProcess.h"
#include "support/TempDir.h"
#include "sync/SyncRun.h"
#include "sync/Syncstrings.h"
#include "tools/recorder-emulator/DemoProfile.h"

namespace {

using namespace RegSynchronizer;
using synctest::SyncRun;

// The connection open on the archive file at path.
void OpenArchive(Db::TConnection& conn, const std::string& path) {
    conn.SetProviderName("SQLite");
    conn.SetDatabase(path);
    conn.Connect();
}

// One run of the recorder's tapes into the archive at path; true when it ended.
bool SyncInto(const std::string& path, unsigned port, std::vector<std::string>* lines = nullptr) {
    Db::TConnection conn;
    OpenArchive(conn, path);
    SyncRun run;
    run.Sync->DB.SetConnection(&conn);
    run.KeepLockWaits();
    TSyncDeviceItem& d = synctest::AddTcpRecorder(run.List, port, 3, 1000);
    d.EventLog = d.Report = d.Tags = false;
    run.List.BuildHosts();
    run.Sync->Start(run.List);
    const bool ended = run.RunToEnd();
    if (lines)
        for (const auto& l : synctest::LogLines(*run.List.Hosts()[0])) lines->push_back(l.second);
    return ended;
}

std::string Text(Db::TConnection& conn, const std::string& sql) {
    Db::TQuery q(&conn);
    q.SetSQL(sql);
    q.Open();
    return q.Fields(0).AsString();
}

// The sample rows of each tape, by the recorder's tape id.
std::map<std::int64_t, std::int64_t> SamplesPerTape(Db::TConnection& conn) {
    Db::TQuery q(&conn);
    q.SetSQL("SELECT tape.tape_id, (SELECT count(*) FROM data WHERE data.tape_id = tape.id) FROM tape");
    q.Open();
    std::map<std::int64_t, std::int64_t> out;
    for (; !q.Eof(); q.Next()) out[q.Fields(0).AsLargeInt()] = q.Fields(1).AsLargeInt();
    return out;
}

std::string NewArchive(const testsupport::TempDir& dir, const std::string& name) {
    Db::TConnection conn;
    synctest::CreateArchive(conn, dir.File(name));
    return dir.File(name);
}

TEST(KilledRun, TheArchiveIsSoundAndTheNextRunCompletesIt) {
    testsupport::TempDir dir;
    // Slow archive replies keep the run going while the test looks on.
    testsupport::EmulatorProcess emu({"--unit", "3", "--profile", "demo", "--fault", "delay:10@103*0"},
                                     dir.Path.string());
    ASSERT_NE(emu.TcpPort(), 0u) << emu.Errors();
    const auto tapes = emulator::MakeDemoProfile().Archive.Tapes.size();
    const std::string reference = NewArchive(dir, "reference.vtq"), killed = NewArchive(dir, "killed.vtq");
    ASSERT_TRUE(SyncInto(reference, emu.TcpPort()));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(SyncInto(killed, emu.TcpPort()) ? 0 : 1);
    // Killed once two tapes are in, while the others are on their way.
    Db::TConnection watch;
    OpenArchive(watch, killed);
    int stored = 0;
    for (int i = 0; i < 3000 && stored < 2; ++i) {
        try {
            stored = std::stoi(Text(watch, "SELECT count(*) FROM tape"));
        } catch (const std::exception&) {
            // the writer holds the database
        }
        if (stored < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    watch.Disconnect();
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was killed";
    ASSERT_GE(stored, 2);

    Db::TConnection conn, ref;
    OpenArchive(conn, killed);
    OpenArchive(ref, reference);
    EXPECT_EQ(Text(conn, "PRAGMA integrity_check"), "ok");
    const auto left = std::stoul(Text(conn, "SELECT count(*) FROM tape"));
    EXPECT_LT(left, tapes);
    // Whole: each tape left has the rows the clean run gave the same tape.
    const auto whole = SamplesPerTape(ref), partial = SamplesPerTape(conn);
    ASSERT_EQ(whole.size(), tapes);
    for (const auto& [tape, samples] : partial) {
        SCOPED_TRACE(tape);
        ASSERT_EQ(whole.count(tape), 1u);
        EXPECT_EQ(samples, whole.at(tape));
    }
    EXPECT_EQ(Text(conn, "SELECT count(*) FROM data WHERE tape_id NOT IN (SELECT id FROM tape)"), "0");
    conn.Disconnect();

    std::vector<std::string> lines;
    ASSERT_TRUE(SyncInto(killed, emu.TcpPort(), &lines));
    conn.Connect();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         rtl::Format(rtl::LoadStr(sSyncTapesSummary), unsigned(tapes), unsigned(tapes - left), 0u)),
              1);
    EXPECT_EQ(SamplesPerTape(conn), whole);
    EXPECT_EQ(Text(conn, "PRAGMA integrity_check"), "ok");
}

}  // namespace
