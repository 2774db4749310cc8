// Synchronisation runs against the emulator program: the tape faults its
// command line gives end the way the stage numbers them; a demo recorder
// added with a factory number of its own is stored in full.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "support/ProgramProcess.h"
#include "support/TempDir.h"
#include "sync/SyncRun.h"
#include "sync/Syncdevice.h"
#include "sync/Syncstrings.h"
#include "tools/recorder-emulator/DemoProfile.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace {

using namespace RegSynchronizer;
using synctest::SyncRun;

// Runs the synchroniser in this process against an emulator started as a program of its own, then
// compares the host's log, the recorded waits and the archive rows with a profile built in the
// test. FaultRun ties this together: its constructor creates the archive and hands the connection
// to the run, Sync() adds the recorder, builds the hosts and runs to the end, and the log and row
// counts are read after that. The last test needs no synchroniser: it starts the emulator with bad
// arguments and reads its error text.
struct FaultRun {
    FaultRun(const std::string& profile, const std::vector<std::string>& faults)
        : FaultRun(Args(profile, faults)) {}
    explicit FaultRun(const std::vector<std::string>& args) : Emulator(args, Dir.Path.string()) {
        synctest::CreateArchive(Conn, Dir.File("archive.vtq"));
        Run.Sync->DB.SetConnection(&Conn);
        Run.KeepLockWaits();
    }
    // Static, because the delegating constructor calls it before any member exists. Each fault
    // gets a switch of its own: "demo" with {"end:1"} becomes --unit 3 --profile demo --tape-fault
    // end:1.
    static std::vector<std::string> Args(const std::string& profile, const std::vector<std::string>& faults) {
        std::vector<std::string> args{"--unit", "3", "--profile", profile};
        for (const auto& f : faults) args.insert(args.end(), {"--tape-fault", f});
        return args;
    }
    bool Sync(std::uint32_t unit = 3, bool everything = false) {
        Dev = &synctest::AddTcpRecorder(Run.List, Emulator.TcpPort(), unit, 500);
        Dev->EventLog = Dev->Report = Dev->Tags = everything;
        // The hosts are built from the devices already in the list, so the recorder and its flags
        // come first; Lines() later relies on host 0 being there.
        Run.List.BuildHosts();
        Run.Sync->Start(Run.List);
        return Run.RunToEnd();
    }
    // Pairs of line kind and text, in log order, for the lines that start with the prefix; an
    // empty prefix matches every line. Valid only after Sync(), which builds the host it reads.
    std::vector<std::pair<int, std::string>> Lines(const std::string& prefix) {
        std::vector<std::pair<int, std::string>> out;
        for (auto& l : synctest::LogLines(*Run.List.Hosts()[0]))
            if (l.second.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    std::int64_t Scalar(const std::string& sql) { return synctest::Scalar(Conn, sql); }
    std::int64_t Tapes() { return Scalar("SELECT count(*) FROM tape"); }

    // Members are initialised in this order: the directory must exist before the emulator gets its
    // path. Destruction runs backwards, so Run goes before the connection whose address it was
    // given.
    testsupport::TempDir Dir;
    testsupport::EmulatorProcess Emulator;
    Db::TConnection Conn;
    SyncRun Run;
    // Null until Sync() sets it to the item it added.
    TSyncDeviceItem* Dev = nullptr;
};

// Fills a summary string with its three counts: found, stored and failed for the tapes.
std::string Text(int id, unsigned a, unsigned b, unsigned c) { return rtl::Format(rtl::LoadStr(id), a, b, c); }

TEST(ProgramRun, FaultsOfTheFirstTapeFailItsFourAttempts) {
    const struct {
        const char* Profile;
        const char* Fault;
        int Number;
        // Expected waits before retries. A bad first status is retried with no pause; the other
        // faults wait as many times as there are attempts.
        int Pauses;
    } cases[] = {
        {"demo", "first:5", errFirstStatus, 0},
        {"demo", "end:1", errShortTape, 4},
        {"demo", "short:100", errShortTape, 4},
        {"1.5", "empty:255", errEmptyReplies, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Fault);
        const auto profile = std::string(c.Profile) == "demo" ? emulator::MakeDemoProfile()
                                                              : emulator::MakeServedProfile(c.Profile);
        const auto& tapes = profile.Archive.Tapes;
        // With a second tape present, the test also shows that a failed first tape does not stop
        // the rest.
        ASSERT_GT(tapes.size(), 1u);
        ASSERT_GT(tapes[0].Data.size(), 255u + 255u);  // every fault lies inside the tape
        FaultRun run(c.Profile, {c.Fault});
        ASSERT_NE(run.Emulator.TcpPort(), 0u) << run.Emulator.Errors();
        ASSERT_TRUE(run.Sync());
        std::vector<int> kinds;
        // The error number is part of the prefix, so an attempt that failed for another reason
        // would be missing from the list.
        for (const auto& l : run.Lines(rtl::Format("лента %.08X: ОШИБКА[%d] ex=", tapes[0].Id, c.Number)))
            kinds.push_back(l.first);
        // One line per attempt: the first three are logged as summary errors and only the last,
        // which gives the tape up, as a full error.
        EXPECT_EQ(kinds, (std::vector<int>{lkSummaryErrors, lkSummaryErrors, lkSummaryErrors, lkError}));
        const auto count = static_cast<unsigned>(tapes.size());
        EXPECT_EQ(run.Lines(Text(sSyncTapesSummary, count, count - 1, 1)).size(), 1u);
        EXPECT_EQ(run.Run.CountWaits(TSyncWait::TapeRetry), c.Pauses);
        for (const auto& w : run.Run.Waits())
            if (w.Kind == TSyncWait::TapeRetry) {
                EXPECT_EQ(w.Ms, 1000u);
            }
        // Four failed attempts at one tape count as a single device error.
        EXPECT_EQ(run.Dev->Errors.load(), 1);
        EXPECT_EQ(run.Tapes(), count - 1);
    }
}

// Tapes are numbered from 1 on the command line, so head@2 hits tapes[1]. Unlike the faults above,
// this one brings one error line, a line that the tape was skipped, and no retry wait.
TEST(ProgramRun, ARejectedHeadIsGivenUpAtOnce) {
    const auto profile = emulator::MakeDemoProfile();
    const auto& tapes = profile.Archive.Tapes;
    const auto count = static_cast<unsigned>(tapes.size());
    FaultRun run("demo", {"head@2"});
    ASSERT_NE(run.Emulator.TcpPort(), 0u) << run.Emulator.Errors();
    ASSERT_TRUE(run.Sync());
    EXPECT_EQ(run.Lines(rtl::Format("лента %.08X: ОШИБКА[%d] {", tapes[1].Id, errHeadOther)).size(), 1u);
    EXPECT_EQ(run.Lines(rtl::Format(rtl::LoadStr(sSyncTapeSkipped), tapes[1].Id)).size(), 1u);
    EXPECT_EQ(run.Run.CountWaits(TSyncWait::TapeRetry), 0);
    EXPECT_EQ(run.Dev->Errors.load(), 1);
    EXPECT_EQ(run.Lines(Text(sSyncTapesSummary, count, count - 1, 1)).size(), 1u);
    EXPECT_EQ(run.Tapes(), count - 1);
}

// The emulator serves unit 1 with another profile and adds unit 5 as "5:demo:777". The run
// addresses unit 5, so the expected counts come from a demo profile built here with the same
// number.
TEST(ProgramRun, ADemoDeviceWithAFactoryNumberIsTheDemoUnderThatNumber) {
    constexpr std::uint32_t Serial = 777;
    const auto profile = emulator::MakeDemoProfile(Serial);
    FaultRun run(std::vector<std::string>{"--unit", "1", "--profile", "2.1.100", "--device",
                                          "5:demo:" + std::to_string(Serial)});
    ASSERT_NE(run.Emulator.TcpPort(), 0u) << run.Emulator.Errors();
    ASSERT_TRUE(run.Sync(5, true));
    std::string log;
    // The whole log is kept to be printed with a failed check.
    for (const auto& l : run.Lines("")) log += l.second + "\n";
    EXPECT_EQ(run.Dev->Errors.load(), 0) << log;
    EXPECT_EQ(run.Dev->Status(), rtl::LoadStr(sSyncDone)) << log;
    EXPECT_EQ(run.Scalar("SELECT serial FROM device"), Serial);
    const auto tapes = static_cast<unsigned>(profile.Archive.Tapes.size());
    EXPECT_EQ(run.Tapes(), tapes);
    EXPECT_EQ(run.Lines(Text(sSyncTapesSummary, tapes, tapes, 0)).size(), 1u) << log;
    // Its tag archive is read with the demo's tag field records.
    const auto& h = profile.Archive.TagsHeader;
    // The tag count is 16 bits, low byte first: bytes 0x2C and 0x01 give 300. The shift binds
    // tighter than the OR, and at() throws if the header is too short.
    const unsigned tags = h.at(20) | h.at(21) << 8;
    ASSERT_GT(tags, 0u);
    EXPECT_EQ(run.Lines(Text(sSyncTagsSummary, tags, tags, 0)).size(), 1u) << log;
    EXPECT_GT(run.Scalar("SELECT count(*) FROM labels"), 0);
    EXPECT_GT(run.Scalar("SELECT count(*) FROM eventlog"), 0);
    EXPECT_GT(run.Scalar("SELECT count(*) FROM report"), 0);
}

// Each case must leave the emulator without a port and with the given fragment in its error text,
// so the wording around the fragment is free to change.
TEST(ProgramRun, ABadTapeFaultStopsTheProgramWithAReason) {
    const struct {
        std::vector<std::string> Args;
        const char* Says;
    } cases[] = {
        {{"--profile", "demo", "--tape-fault", "first:0"}, "1 to 255"},
        {{"--profile", "demo", "--tape-fault", "grow:10:0"}, "count from 1"},
        {{"--profile", "demo", "--tape-fault", "melt:3"}, "unknown tape fault"},
        {{"--profile", "demo", "--tape-fault", "end"}, "KIND[:PARAM"},
        {{"--tape-fault", "head"}, "needs a --profile"},
        {{"--profile", "demo", "--tape-fault", "head@1000"}, "no tape 1000"},
        {{"--profile", "demo", "--tape-fault", "end:99999999"}, "past the tape"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Says);
        testsupport::TempDir dir;
        testsupport::EmulatorProcess emu(c.Args, dir.Path.string());
        EXPECT_EQ(emu.TcpPort(), 0u);
        EXPECT_NE(emu.Errors().find(c.Says), std::string::npos) << emu.Errors();
    }
}

}  // namespace
