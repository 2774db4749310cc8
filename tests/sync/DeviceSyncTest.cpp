// Whole downloads through the synchroniser against emulated recorders,
// into a fresh archive database.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "operations/Tapefile.h"
#include "support/EmulatorSession.h"
#include "support/InfoBlockForge.h"
#include "support/TempDir.h"
#include "support/ArchiveRequests.h"
#include "sync/Regsynchronizer.h"
#include "sync/SyncRun.h"
#include "sync/Syncdevice.h"
#include "sync/Syncstrings.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/DemoProfile.h"
#include "tools/recorder-emulator/EmulatorWire.h"
#include "tools/recorder-emulator/RecorderFunctions.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace {

using namespace RegSynchronizer;
using emulator::Bytes;
using emulator::GetDWordLE;
using testsupport::ArchiveRequests;
using testsupport::AsTapeData;
using synctest::SyncRun;
using testsupport::TapeRequests;
using testsupport::ArchiveSession;
using testsupport::Link;

// The address the emulated recorders answer to and the entries ask for. Both sides take it as
// their default, so a test that changes one must change the other.
constexpr std::uint8_t Unit = 3;

// Expected lines are loaded by id from the program's string table, so the comparisons follow its
// wording instead of repeating it here.
std::string Text(int id) { return rtl::LoadStr(id); }
template <class... A>
std::string Text(int id, const A&... args) {
    return rtl::Format(rtl::LoadStr(id), args...);
}

// A profile whose archive holds `tapes` whole tapes the writer can store.
emulator::RecorderProfile WithTapes(const std::string& line, unsigned tapes) {
    auto p = emulator::MakeRecorderProfile(line);
    emulator::PutReadableTapes(p, tapes);
    return p;
}

// A reply of the tape-data function with a status and no data, in the
// frame of the sub-function asked.
Bytes StatusReply(const Bytes& request, std::uint8_t status) {
    // Sub-function 8 has a two-byte length after the status, low byte first, so its empty reply is
    // four bytes long. The frame of the other sub-functions is one byte shorter.
    if (request[1] == 8) return {emulator::ArchiveFunction, status, 0, 0};
    return {emulator::ArchiveFunction, status, 0};
}

// Runs the synchroniser against emulated recorders and checks the log, the archive rows and the
// requests the recorder saw. Recorder() starts an emulator, Add() enters it in the run's list, and
// RunOnce() groups the entries into hosts and runs to the end. Afterwards Lines() and its
// relatives read the hosts' logs, while Rows() counts what reached the archive. The run and the
// connection are shared by the steps of a test, so a second RunOnce() meets the rows and log lines
// of the first unless the test clears them.
class DeviceSync : public synctest::ArchiveRunTest {
protected:
    // The caller must hold the session for as long as a run needs the recorder: an entry knows it
    // just by the port or pty path written into its host string.
    std::unique_ptr<ArchiveSession> Recorder(const emulator::RecorderProfile& profile, Link link,
                                             std::uint8_t unit = Unit) {
        return std::make_unique<ArchiveSession>(profile, link, unit, "devsync");
    }
    // The demo recorder over TCP, with a tag archive of five tags of two fields.
    std::unique_ptr<ArchiveSession> DemoWithTags(emulator::RecorderProfile& profile) {
        // The profile is an output: it is overwritten here, so the test can compare the archive
        // with what the emulator serves. The tags go into it before the session is made from it,
        // the tag fields into the finished session.
        profile = emulator::MakeDemoProfile();
        synctest::AddTags(profile);
        auto rec = Recorder(profile, Link::Tcp);
        synctest::AddTagFields(*rec);
        return rec;
    }
    // The list takes ownership of the entry. The reference returned stays good after the move,
    // since the pointer moves and the entry itself does not, but it must not outlive the list's
    // hold on it.
    TSyncDeviceItem& Add(ArchiveSession& rec, Link link, std::uint8_t unit = Unit) {
        auto d = std::make_unique<TSyncDeviceItem>();
        // Interface 0 is the serial line, reached here through a pty and needing a baud rate.
        // Interface 1 is the network, where the scheme in the host string chooses between TCP and
        // UDP.
        if (link == Link::Pty) {
            d->Interface = 0;
            d->Host = rec.Emulator().PtyLink();
            d->BaudRate = 115200;
        } else {
            d->Interface = 1;
            d->Host = (link == Link::Tcp ? "mbtcp://127.0.0.1:" + std::to_string(rec.Emulator().TcpPort())
                                         : "mbudp://127.0.0.1:" + std::to_string(rec.Emulator().UdpPort()));
        }
        d->Address = unit;
        d->Timeout = 300;
        TSyncDeviceItem& item = *d;
        Run.List.Add(std::move(d));
        return item;
    }
    bool RunOnce() {
        // Hosts are made from the entries present now, so each Add() has to come before this call.
        // The result is false when the run did not come to its end.
        Run.List.BuildHosts();
        Run.Sync->Start(Run.List);
        return Run.RunToEnd();
    }
    // The table name is pasted into the statement as it stands, so it must be a plain identifier.
    // A bare count(*) gives exactly one row even for an empty table, which is why the field is
    // read without testing for the end.
    std::int64_t Rows(const std::string& table) {
        Db::TQuery q(&Conn);
        q.SetSQL("SELECT count(*) FROM " + table);
        q.Open();
        return q.Fields(0).AsLargeInt();
    }
    // Pairs of line kind and text, host after host. With several hosts the order is therefore not
    // the order in time.
    std::vector<std::pair<int, std::string>> Lines() {
        std::vector<std::pair<int, std::string>> all;
        for (const auto& h : Run.List.Hosts())
            for (auto& l : synctest::LogLines(*h)) all.push_back(l);
        return all;
    }
    // Compares whole lines, so a text that is merely part of a longer line does not count.
    int Count(const std::string& text) {
        int n = 0;
        for (const auto& l : Lines()) n += l.second == text;
        return n;
    }
    // The kinds of the lines that begin with `prefix`, in order.
    std::vector<int> Kinds(const std::string& prefix) {
        std::vector<int> out;
        for (const auto& l : Lines())
            if (l.second.rfind(prefix, 0) == 0) out.push_back(l.first);
        return out;
    }
    // Streamed into the assertions as the failure message. The macros evaluate it when the check
    // fails, so a passing check does not pay for it.
    std::string Dump() {
        std::string out;
        for (const auto& l : Lines()) out += std::to_string(l.first) + " " + l.second + "\n";
        return out;
    }
};

// The first run fills the archive and its row counts are kept. The second run, over the same list
// and archive, must leave each of those counts as it was and ask for no tape data.
TEST_F(DeviceSync, ARunStoresTheRecorderAndASecondRunChangesNothing) {
    emulator::RecorderProfile profile;
    auto rec = DemoWithTags(profile);
    TSyncDeviceItem& dev = Add(*rec, Link::Tcp);
    ASSERT_TRUE(RunOnce()) << Dump();
    EXPECT_EQ(Count(Text(sSyncTagsSummary, 5u, 5u, 0u)), 1) << Dump();
    EXPECT_EQ(dev.Errors.load(), 0) << Dump();
    EXPECT_EQ(dev.Status(), Text(sSyncDone)) << Dump();
    EXPECT_EQ(Rows("device"), 1);
    const auto chinfo = Rows("chinfo");
    EXPECT_GT(chinfo, 0);
    const auto tapes = static_cast<unsigned>(profile.Archive.Tapes.size());
    EXPECT_EQ(Rows("tape"), tapes);
    const auto samples = Rows("data");
    EXPECT_GT(samples, 0);
    // The three numbers are the tapes listed, stored and failed. A first run over n tapes gives n,
    // n, 0, and the second run below gives n, 0, 0, because a tape skipped as already stored is
    // not a failure.
    EXPECT_EQ(Count(Text(sSyncTapesSummary, tapes, tapes, 0u)), 1) << Dump();
    EXPECT_EQ(Count(rtl::Format("\"%s\" %s", profile.ProductCode, profile.Revision)), 1) << Dump();
    for (const auto& t : TapeRequests(*rec)) EXPECT_EQ(t.Sub, 8);
    const auto events = Rows("eventlog"), reports = Rows("report"), tags = Rows("labels");
    EXPECT_GT(events, 0);
    EXPECT_GT(reports, 0);
    EXPECT_GT(tags, 0);

    // The host's log and the emulator's request log are both emptied, or the counts below would
    // include the first run. One entry was added, so host 0 is the one that matters.
    Run.List.Hosts()[0]->Log.Clear();
    rec->Dev().ClearLog();
    ASSERT_TRUE(RunOnce());
    for (const auto& t : profile.Archive.Tapes) EXPECT_EQ(Count(Text(sSyncTapeSkipped, t.Id)), 1) << Dump();
    EXPECT_TRUE(TapeRequests(*rec).empty());  // a stored tape costs no exchange
    EXPECT_EQ(Count(Text(sSyncTapesSummary, tapes, 0u, 0u)), 1) << Dump();
    // Summaries come in two wordings, with and without an equals sign. In either, both the added
    // and the updated count must be 0; a summary with neither wording is passed over.
    for (const auto& [kind, text] : Lines()) {
        if (kind != lkSummary) continue;
        if (text.find("добавлено=") != std::string::npos) {
            EXPECT_NE(text.find("добавлено=0; обновлено=0"), std::string::npos) << text;
        } else if (text.find("обновлено ") != std::string::npos) {
            EXPECT_NE(text.find("добавлено 0; обновлено 0"), std::string::npos) << text;
        }
    }
    EXPECT_EQ(Rows("device"), 1);
    EXPECT_EQ(Rows("chinfo"), chinfo);
    EXPECT_EQ(Rows("tape"), tapes);
    EXPECT_EQ(Rows("data"), samples);
    EXPECT_EQ(Rows("eventlog"), events);
    EXPECT_EQ(Rows("report"), reports);
    EXPECT_EQ(Rows("labels"), tags);
}

// A device row made elsewhere (an import of tapes alone) may lack the
// channels the records name: the merges add them from the recorder's
// information instead of dropping the records.
TEST_F(DeviceSync, RecordsOfChannelsTheDeviceRowLacksAreStoredWithTheirChannels) {
    emulator::RecorderProfile profile;
    auto rec = DemoWithTags(profile);
    Add(*rec, Link::Tcp);
    ASSERT_TRUE(RunOnce()) << Dump();
    const auto chinfo = Rows("chinfo"), reports = Rows("report");
    ASSERT_GT(reports, 0);

    // The channel ids are saved first, because once the reports are deleted nothing tells which
    // channels they named.
    Conn.ExecSQL("CREATE TEMP TABLE gone AS SELECT DISTINCT chinfo_id AS id FROM report");
    Conn.ExecSQL("DELETE FROM report");
    Conn.ExecSQL("DELETE FROM chinfo WHERE id IN (SELECT id FROM gone)");
    // Makes sure that channels really went away. Otherwise the equal count after the second run
    // would prove nothing.
    ASSERT_LT(Rows("chinfo"), chinfo);

    Run.List.Hosts()[0]->Log.Clear();
    ASSERT_TRUE(RunOnce()) << Dump();
    EXPECT_EQ(Rows("chinfo"), chinfo);
    EXPECT_EQ(Rows("report"), reports) << Dump();
}

TEST_F(DeviceSync, TheTapeDataSubFunctionFollowsTheFirmware) {
    using emulator::Version;
    const struct {
        const char* Line;
        std::uint32_t Firmware;  // 0: the line's own
        std::uint8_t Sub;
    } cases[] = {{"1.5", 0, 3},
                 {"1.9", 0, 7},
                 {"2.1.100", Version(2, 1, 53, 255), 7},
                 {"2.1.100", Version(2, 1, 54, 0), 8},
                 {"2.1.100", 0, 8},
                 {"2.2.1", Version(2, 2, 0, 0), 7},
                 {"2.2.1", Version(2, 2, 3, 255), 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(rtl::Format("%s %.08X", c.Line, c.Firmware));
        auto profile = emulator::MakeRecorderProfile(c.Line);
        if (c.Firmware != 0) {
            profile.Firmware = c.Firmware;
            // The records are built again so that they are made with the firmware set here and not
            // with the line's own.
            emulator::BuildProfileRecords(profile);
        }
        ASSERT_FALSE(profile.Archive.Tapes.empty());
        auto rec = Recorder(profile, Link::Tcp);
        // Each case has its own run, so entries and log lines do not carry over. The archive
        // behind Conn is shared by the cases.
        SyncRun run;
        run.Sync->DB.SetConnection(&Conn);
        run.KeepLockWaits();
        auto d = std::make_unique<TSyncDeviceItem>();
        d->Interface = 1;
        d->Host = "mbtcp://127.0.0.1:" + std::to_string(rec->Emulator().TcpPort());
        d->Address = Unit;
        d->EventLog = d->Report = d->Tags = false;
        run.List.Add(std::move(d));
        run.List.BuildHosts();
        run.Sync->Start(run.List);
        ASSERT_TRUE(run.RunToEnd());
        const auto requests = TapeRequests(*rec);
        // The archive keeps the tapes of earlier cases. If all of this case's tapes were skipped
        // as stored, the loop below would pass without checking anything.
        ASSERT_FALSE(requests.empty());
        for (const auto& t : requests) EXPECT_EQ(t.Sub, c.Sub);
    }
}

// How a transfer fault shows: the numbered line of each of the four
// attempts, the pauses after them, one failure counted.
TEST_F(DeviceSync, TapeFaultsAreNumberedRetriedAndCountedOnce) {
    struct Case {
        const char* Name;
        const char* Profile;
        // Called for tape-data requests. An empty optional leaves the answer to the emulator, so a
        // case can let the first block through and spoil what follows.
        std::function<std::optional<Bytes>(const Bytes&)> Reply;
        // With the device at hand: the request after each first block goes unanswered.
        bool DropAfterFirst;
        int Number;
        // Chooses how the expected line goes on after its number: "ex=" where the recorder
        // answered with a tape-data frame, "{" where it sent an exception or nothing at all.
        bool StatusLine;
        // The one-second waits expected over all attempts at the tape.
        int Pauses;
    };
    const Case cases[] = {
        {"first block status 5", "2.1.160",
         [](const Bytes& r) -> std::optional<Bytes> {
             // The result is used without a test because the override below has already turned
             // away requests that are not for tape data. A refusal of the first block still gives
             // four numbered lines, but no pause between the attempts.
             if (AsTapeData(r)->Offset == 0) return StatusReply(r, 5);
             return std::nullopt;
         },
         false, errFirstStatus, true, 0},
        {"status 8 before the end", "2.1.160",
         [](const Bytes& r) -> std::optional<Bytes> {
             if (AsTapeData(r)->Offset > 0) return StatusReply(r, 8);
             return std::nullopt;
         },
         false, errShortTape, true, 4},
        {"a short block mid-tape", "2.1.160",
         [](const Bytes& r) -> std::optional<Bytes> {
             // Status 0 with no data in mid-tape is expected under the same number as status 8
             // above: either way the tape ends too soon.
             if (AsTapeData(r)->Offset > 0) return StatusReply(r, 0);
             return std::nullopt;
         },
         false, errShortTape, true, 4},
        {"status 3 in the transfer", "2.1.160",
         [](const Bytes& r) -> std::optional<Bytes> {
             if (AsTapeData(r)->Offset > 0) return StatusReply(r, 3);
             return std::nullopt;
         },
         false, errTransferStatus, true, 4},
        {"exception reply in the transfer", "2.1.160",
         [](const Bytes& r) -> std::optional<Bytes> {
             // In Modbus a reply whose function code has its top bit set is an exception, and the
             // byte after it is the exception code, here 4.
             if (AsTapeData(r)->Offset > 0) return Bytes{static_cast<std::uint8_t>(emulator::ArchiveFunction | 0x80), 4};
             return std::nullopt;
         },
         false, errTransferException, false, 4},
        {"old firmware sending nothing", "1.5",
         [](const Bytes& r) -> std::optional<Bytes> { return StatusReply(r, 0); }, false, errEmptyReplies, true, 4},
        {"no reply in the transfer", "2.1.160", [](const Bytes&) -> std::optional<Bytes> { return std::nullopt; },
         true, errTransferLink, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto profile = emulator::MakeRecorderProfile(c.Profile);
        if (std::string(c.Profile) == "2.1.160") profile = WithTapes(c.Profile, 1);
        // Cut to a single tape, so the error count, the summary and the retry waits below all
        // belong to it.
        profile.Archive.Tapes.resize(1);
        const std::uint32_t id = profile.Archive.Tapes[0].Id;
        auto rec = Recorder(profile, Link::Tcp);
        rec->SetOverride([&](const Bytes& request) -> std::optional<Bytes> {
            const auto t = AsTapeData(request);
            if (!t) return std::nullopt;
            // A fault counts the requests from its arrival: this one hits the next.
            if (c.DropAfterFirst && t->Offset == 0)
                rec->Dev().AddFault({emulator::FaultKind::NoReply, emulator::ArchiveFunction, 1, 1, 0});
            return c.Reply(request);
        });
        SyncRun run;
        run.Sync->DB.SetConnection(&Conn);
        run.KeepLockWaits();
        auto d = std::make_unique<TSyncDeviceItem>();
        d->Interface = 1;
        d->Host = "mbtcp://127.0.0.1:" + std::to_string(rec->Emulator().TcpPort());
        d->Address = Unit;
        d->EventLog = d->Report = d->Tags = false;
        TSyncDeviceItem& dev = *d;
        run.List.Add(std::move(d));
        run.List.BuildHosts();
        run.Sync->Start(run.List);
        ASSERT_TRUE(run.RunToEnd());
        const std::string prefix = rtl::Format(c.StatusLine ? "лента %.08X: ОШИБКА[%d] ex=" : "лента %.08X: ОШИБКА[%d] {",
                                               id, c.Number);
        std::vector<int> kinds;
        for (const auto& [kind, text] : synctest::LogLines(*run.List.Hosts()[0]))
            if (text.rfind(prefix, 0) == 0) kinds.push_back(kind);
        // The first three attempts are logged with the milder kind and the last one as an error.
        // The order matters: it shows that a fault becomes an error when the attempts run out.
        EXPECT_EQ(kinds, (std::vector<int>{lkSummaryErrors, lkSummaryErrors, lkSummaryErrors, lkError}));
        EXPECT_EQ(dev.Errors.load(), 1);
        EXPECT_EQ(synctest::CountLines(*run.List.Hosts()[0], Text(sSyncTapesSummary, 1u, 0u, 1u)), 1);
        int pauses = 0;
        for (const auto& w : run.Waits())
            if (w.Kind == TSyncWait::TapeRetry) {
                ++pauses;
                EXPECT_EQ(w.Ms, 1000u);
            }
        // Four pauses for four attempts: the last failed attempt is followed by a pause as well.
        EXPECT_EQ(pauses, c.Pauses);
        EXPECT_EQ(Rows("tape"), 0);
        // An old recorder's empty replies are asked again a bounded number of times per attempt.
        if (c.Number == errEmptyReplies) {
            // Empty replies do not move the transfer on, so each attempt uses up its whole
            // allowance and the total is the product of the two limits.
            EXPECT_EQ(TapeRequests(*rec).size(), std::size_t{TapeAttempts} * MaxEmptyTapeReplies);
        }
    }
}

}  // namespace

namespace {

// A run of one recorder entry with the flags given, on its own synchroniser.
struct OneRecorder {
    // Conn and the session must outlive this object, as the synchroniser works through a pointer
    // to the one and over the port of the other. The hosts are built here but nothing is started,
    // so a test can still change the timeout or the date bounds before Start().
    OneRecorder(Db::TConnection& conn, ArchiveSession& rec, bool data, bool events, bool report, bool tags) {
        run.Sync->DB.SetConnection(&conn);
        run.KeepLockWaits();
        auto d = std::make_unique<TSyncDeviceItem>();
        d->Interface = 1;
        d->Host = "mbtcp://127.0.0.1:" + std::to_string(rec.Emulator().TcpPort());
        d->Address = Unit;
        d->Timeout = 300;
        d->Data = data;
        d->EventLog = events;
        d->Report = report;
        d->Tags = tags;
        // Taken before the move, after which d is empty.
        dev = d.get();
        run.List.Add(std::move(d));
        run.List.BuildHosts();
    }
    void Start() { run.Sync->Start(run.List); }
    // Until the first pass has ended, then the run is cancelled: a recorder
    // to be tried again would be tried for ever.
    bool FirstPass() {
        // The next pass waits until the cancel ends the wait.
        run.SetShorten([](TSyncWait kind, std::uint32_t ms) {
            // Waits for a database lock keep their length too, while the others drop to 0, so
            // retries within the pass cost no time. If the wait for the next pass were shortened
            // as well, a second pass could begin before the cancel and upset the counts of one
            // pass.
            return kind == TSyncWait::DatabaseLock || kind == TSyncWait::NextPass ? ms : 0;
        });
        Start();
        // A pass that does not end in time gives false here, without reaching the cancel.
        if (!run.PumpUntil([&] { return dev->Passes.load() >= 1; })) return false;
        run.Sync->Cancel();
        return run.RunToEnd();
    }
    std::vector<std::pair<int, std::string>> Lines() { return synctest::LogLines(*run.List.Hosts()[0]); }
    // The lines that begin with prefix.
    std::vector<std::pair<int, std::string>> Lines(const std::string& prefix) {
        std::vector<std::pair<int, std::string>> out;
        for (auto& l : Lines())
            if (l.second.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    SyncRun run;
    // Points into run.List, which owns the entry, so it is good for as long as run is.
    TSyncDeviceItem* dev = nullptr;
};

}  // namespace

TEST_F(DeviceSync, IdentificationFailuresAreNumberedAndTriedAgain) {
    const struct {
        const char* Name;
        // Prepares the failure on the emulator before the run starts. The 43 in the faults is the
        // Modbus function that carries the device identification.
        std::function<void(ArchiveSession&)> Spoil;
        int Status, Line;
    } cases[] = {
        {"foreign identity",
         [](ArchiveSession& r) { r.Store().SetIdentification({{0, "Acme"}, {1, "Acme-1"}, {2, "1.0"}}); }, 613, 614},
        {"exception reply",
         [](ArchiveSession& r) { r.Dev().AddFault({emulator::FaultKind::Exception, 43, 1, 0, 4}); }, 627, 628},
        {"no reply", [](ArchiveSession& r) { r.Dev().AddFault({emulator::FaultKind::NoReply, 43, 1, 0, 0}); }, 638,
         639},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto rec = Recorder(emulator::MakeRecorderProfile("2.1.100"), Link::Tcp);
        c.Spoil(*rec);
        OneRecorder one(Conn, *rec, true, true, true, true);
        ASSERT_TRUE(one.FirstPass());
        // One line a pass, the status with the other number.
        const auto lines = one.Lines(rtl::Format("ОШИБКА[%d] {", c.Line));
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_EQ(one.dev->Passes.load(), 1u);
        for (const auto& l : lines) EXPECT_EQ(l.first, lkError);
        EXPECT_EQ(one.dev->Status().rfind(rtl::Format("ОШИБКА[%d] {", c.Status), 0), 0u) << one.dev->Status();
        // The passes before this one.
        EXPECT_EQ(one.dev->Status().substr(one.dev->Status().size() - 4), " (0)");
        EXPECT_GE(one.dev->Errors.load(), 1);
        EXPECT_EQ(ArchiveRequests(*rec, 0), 0);  // no tape directory asked for
        // The device row depends on the identification, so a recorder that fails it leaves none.
        EXPECT_EQ(Rows("device"), 0);
    }
}

// Bounds are given as day numbers counted from 30 December 1899. Day 1000 falls in September 1902
// and day 100000 in October 2173, so in either case all the demo tapes lie outside.
TEST_F(DeviceSync, TapesOutsideTheDateBoundsAreSkippedAfterTheirFirstBlock) {
    const auto profile = emulator::MakeDemoProfile();
    for (const bool high : {true, false}) {
        SCOPED_TRACE(high ? "after the high bound" : "before the low bound");
        auto rec = Recorder(profile, Link::Tcp);
        OneRecorder one(Conn, *rec, true, false, false, false);
        if (high) {
            one.run.Sync->HighTimeBoundEnabled = true;
            one.run.Sync->HighTimeBound = 1000;  // 1902
        } else {
            one.run.Sync->LowTimeBoundEnabled = true;
            one.run.Sync->LowTimeBound = 100000;  // 2173
        }
        one.Start();
        ASSERT_TRUE(one.run.RunToEnd());
        for (const auto& t : profile.Archive.Tapes) EXPECT_EQ(one.Lines(Text(sSyncTapeSkipped, t.Id)).size(), 1u);
        // A tape's start and stop are in the head at its beginning, so one request at offset 0 is
        // enough to decide. With the count below, that makes exactly one request per tape.
        for (const auto& t : TapeRequests(*rec)) EXPECT_EQ(t.Offset, 0u);
        EXPECT_EQ(TapeRequests(*rec).size(), profile.Archive.Tapes.size());
        EXPECT_EQ(Rows("tape"), 0);
    }
}

TEST_F(DeviceSync, ACancelMidTransferQueuesNothing) {
    auto rec = Recorder(emulator::MakeDemoProfile(), Link::Tcp);
    OneRecorder one(Conn, *rec, true, false, false, false);
    // Far above the 300 set by OneRecorder, because the override below may hold a reply for up to
    // 1000 waits of 10 ms, which is ten seconds.
    one.dev->Timeout = 30000;
    // The second piece of the first tape is held back until the cancel.
    std::atomic<int> pieces{0};
    std::atomic<bool> cancelled{false};
    rec->SetOverride([&](const Bytes& request) -> std::optional<Bytes> {
        // The counter is reached just for tape requests past offset 0, and the first of them alone
        // sees 0 and is held. It is raised before the wait starts, which lets the test see that
        // the transfer is under way. The limit on the loop keeps a failed test from hanging here.
        if (auto t = AsTapeData(request); t && t->Offset > 0 && pieces.fetch_add(1) == 0)
            for (int i = 0; i < 1000 && !cancelled.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return std::nullopt;
    });
    // Has to be set before the start, so that the result of the run is recorded.
    one.run.RecordResults();
    one.Start();
    ASSERT_TRUE(one.run.PumpUntil([&] { return pieces.load() >= 1; }));
    // The cancel comes before the held reply is released, so the piece arrives at a run that is
    // already cancelled. The other way round the transfer could go on and queue the tape.
    one.run.Sync->Cancel();
    cancelled = true;
    ASSERT_TRUE(one.run.RunToEnd());
    EXPECT_EQ(one.run.Results(), std::vector<int>{-1});
    EXPECT_EQ(one.dev->Queued.load(), 0);
    EXPECT_EQ(Rows("tape"), 0);
    EXPECT_TRUE(one.Lines("Загрузка лент").empty());
}

TEST_F(DeviceSync, TwoHostsReachingOneNewRecorderMakeOneDeviceRow) {
    // Two emulators of one recorder (the same serial number) on two hosts.
    const auto profile = emulator::MakeDemoProfile();
    // Both sessions serve the same profile, but on ports of their own, so the two entries become
    // two hosts.
    auto first = Recorder(profile, Link::Tcp), second = Recorder(profile, Link::Tcp);
    for (ArchiveSession* rec : {first.get(), second.get()}) {
        TSyncDeviceItem& d = Add(*rec, Link::Tcp);
        d.EventLog = d.Report = d.Tags = false;
    }
    ASSERT_TRUE(RunOnce()) << Dump();
    EXPECT_EQ(Rows("device"), 1);
    Db::TQuery q(&Conn);
    // Counts the distinct channel keys. If both hosts had added the same channels, chinfo would
    // hold more rows than there are keys.
    q.SetSQL("SELECT count(*) FROM (SELECT DISTINCT device_id, ch_type, ch_index, s_type, s_index FROM chinfo)");
    q.Open();
    EXPECT_EQ(q.Fields(0).AsLargeInt(), Rows("chinfo"));
    // Without this the comparison above would also hold for an empty table, as 0 equals 0.
    EXPECT_GT(Rows("chinfo"), 0);
}

// A first block whose head cannot be used: the tape is given up at once,
// with its number, and counted as failed.
TEST_F(DeviceSync, AHeadTheReaderRejectsIsSkippedOnceAndCountedAsFailed) {
    const auto profile = WithTapes("2.1.160", 2);
    const emulator::EmulatedTape& tape = profile.Archive.Tapes[0];
    // The head record (firmware, kind and number, tape id, samples, start,
    // stop) in the first block's reply; its block ends with the CRC-16 of its
    // 32 bytes, low byte first.
    auto headAt = [&](const Bytes& reply) {
        // Starts after the four-byte reply header and moves on a byte at a time until firmware and
        // tape id both match. From the head's first byte the tape id is at 8, the samples at 12,
        // the start at 16, the stop at 24 and the check word at 32.
        std::size_t at = 4;
        while (at + 32 <= reply.size() &&
               !(GetDWordLE(reply, at) == profile.Firmware && GetDWordLE(reply, at + 8) == tape.Id))
            ++at;
        // The loop also stops when it runs out of reply. The 32 bytes and their two-byte check
        // word must fit, or no head was found.
        EXPECT_LE(at + 34, reply.size());
        return at;
    };
    auto crc = [](const Bytes& reply, std::size_t at) { return forge::Crc16Modbus(reply.data() + at, 32); };
    const struct {
        const char* Name;
        std::function<void(Bytes& reply)> Spoil;  // the first block's reply, served whole
        int Number;
    } cases[] = {
        {"no tape head of any kind",
         [](Bytes& reply) { std::fill(reply.begin() + 4, reply.end(), std::uint8_t{0xAB}); }, errHeadOther},
        {"a start stamp of no date",
         [&](Bytes& reply) {
             const std::size_t at = headAt(reply);
             // Proves on the untouched reply that the right bytes were found and that the check
             // word is computed as the recorder does it.
             ASSERT_EQ(crc(reply, at), reply[at + 32] | reply[at + 33] << 8);
             std::fill(reply.begin() + static_cast<std::ptrdiff_t>(at + 16),
                       reply.begin() + static_cast<std::ptrdiff_t>(at + 24), std::uint8_t{0});
             // The head is sealed again after its start is zeroed, so the check word is right and
             // the date conversion is what fails. The next case changes a sample-count bit without
             // sealing and gets the other number.
             const std::uint16_t sealed = crc(reply, at);
             reply[at + 32] = static_cast<std::uint8_t>(sealed);
             reply[at + 33] = static_cast<std::uint8_t>(sealed >> 8);
         },
         errHeadConvert},
        {"a head whose check word is wrong",
         [&](Bytes& reply) { reply[headAt(reply) + 12] ^= 0x01; }, errHeadOther},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // An earlier case has stored the second tape. Left in place, it would be skipped and the
        // summary would not read 2, 1, 1. The sample rows go first because they refer to the tape
        // rows.
        Conn.ExecSQL("DELETE FROM data");
        Conn.ExecSQL("DELETE FROM tape");
        auto rec = Recorder(profile, Link::Tcp);
        rec->SetOverride([&](const Bytes& request) -> std::optional<Bytes> {
            const auto t = AsTapeData(request);
            // Just the first block of the first tape is spoiled. The second tape is served as it
            // is and must be stored, which shows that one bad head does not stop the rest.
            if (!t || t->Tape != tape.Id || t->Offset != 0) return std::nullopt;
            // The emulator's own reply is fetched and then changed, so all but the spoiled bytes
            // stays genuine.
            Bytes reply = rec->Archive().Serve(request);
            c.Spoil(reply);
            return reply;
        });
        OneRecorder one(Conn, *rec, true, false, false, false);
        one.Start();
        ASSERT_TRUE(one.run.RunToEnd());
        const auto errors = one.Lines(rtl::Format("лента %.08X: ОШИБКА[%d] {", tape.Id, c.Number));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].second.find("{}"), std::string::npos) << "the line gives no reason: " << errors[0].second;
        EXPECT_EQ(one.Lines(Text(sSyncTapeSkipped, tape.Id)).size(), 1u);
        int asked = 0;
        for (const auto& t : TapeRequests(*rec)) asked += t.Tape == tape.Id;
        // One request in all: a rejected head is not tried again, unlike the transfer faults
        // tested above.
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(one.dev->Errors.load(), 1);
        EXPECT_EQ(one.Lines(Text(sSyncTapesSummary, 2u, 1u, 1u)).size(), 1u);
        EXPECT_NE(one.dev->Status(), Text(sSyncDone));
        EXPECT_EQ(Rows("tape"), 1);
    }
}

// The 1.5 profile's directory holds tapes whose stamps cannot be converted
// and whose gmc is not 0: each is given up without a data request.
TEST_F(DeviceSync, OldFirmwareTapesWithUnreadableStampsAreGivenUpAndCounted) {
    const auto profile = emulator::MakeRecorderProfile("1.5");
    auto rec = Recorder(profile, Link::Tcp);
    OneRecorder one(Conn, *rec, true, false, false, false);
    one.Start();
    ASSERT_TRUE(one.run.RunToEnd());
    const auto requests = TapeRequests(*rec);
    unsigned unreadable = 0;
    for (const auto& t : profile.Archive.Tapes) {
        // Which tapes are unreadable is learnt from the log, and the requests are then checked
        // against it: a tape with the line must have none, a tape without it at least one.
        const bool given_up = one.Lines(rtl::Format("лента %.08X: ОШИБКА[%d] {}", t.Id, errTapeStamp)).size() == 1;
        unreadable += given_up;
        int asked = 0;
        std::uint32_t next = 0;
        for (const auto& r : requests) {
            if (r.Tape != t.Id) continue;
            ++asked;
            EXPECT_EQ(r.Sub, 3);
            // An equal offset is allowed, since a piece may be asked for again.
            EXPECT_GE(r.Offset, next);  // from 0 on, never back
            next = r.Offset;
        }
        if (given_up) {
            EXPECT_EQ(asked, 0) << t.Id;
            EXPECT_EQ(one.Lines(Text(sSyncTapeSkipped, t.Id)).size(), 1u);
        } else {
            EXPECT_GT(asked, 0) << t.Id;
        }
    }
    // Without at least one such tape the branch for them would go untested.
    EXPECT_GT(unreadable, 0u);
    const auto count = static_cast<unsigned>(profile.Archive.Tapes.size());
    EXPECT_EQ(one.Lines(Text(sSyncTapesSummary, count, count - unreadable, unreadable)).size(), 1u);
}

TEST_F(DeviceSync, AFailedDeviceInsertLeavesNoRowAndIsTriedAgain) {
    auto rec = Recorder(emulator::MakeRecorderProfile("2.1.160"), Link::Tcp);
    // The device row goes in, its channel rows fail: all of it is rolled back.
    Conn.ExecSQL("CREATE TRIGGER no_channels BEFORE INSERT ON chinfo BEGIN SELECT RAISE(ABORT, 'refused'); END");
    OneRecorder one(Conn, *rec, true, false, false, false);
    // The insert would fail again on each pass, so the run is stopped after the first.
    ASSERT_TRUE(one.FirstPass());
    const auto lines = one.Lines(rtl::Format("ОШИБКА[%u] при добавлении в БД. ", 746u));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].first, lkError);
    EXPECT_NE(lines[0].second.find("refused"), std::string::npos) << lines[0].second;
    EXPECT_EQ(Rows("device"), 0);
    EXPECT_EQ(Rows("chinfo"), 0);
    EXPECT_EQ(ArchiveRequests(*rec, 0), 0);  // no tape directory asked for
    EXPECT_GE(one.dev->Errors.load(), 1);
    EXPECT_LT(one.dev->State.load(), 2);

    // Once the archive takes the rows, the next run stores the recorder.
    Conn.ExecSQL("DROP TRIGGER no_channels");
    // A new run with its own synchroniser, since the first was cancelled. It works on the same
    // archive and emulator.
    OneRecorder again(Conn, *rec, true, false, false, false);
    again.Start();
    ASSERT_TRUE(again.run.RunToEnd());
    EXPECT_EQ(Rows("device"), 1);
    EXPECT_GT(Rows("chinfo"), 0);
}

// The tape grows by 300 bytes after the second data request: the transfer
// follows it to its new end and hands the whole of it on.
TEST_F(DeviceSync, AGrowingTapeIsFollowedToItsNewEnd) {
    auto profile = WithTapes("2.1.160", 1);
    const Bytes original = profile.Archive.Tapes[0].Data;
    auto rec = Recorder(profile, Link::Tcp);
    constexpr std::size_t Piece = 200, Growth = 300;
    // With pieces of 200 the third request is at offset 400. A tape longer than 600 bytes still
    // has a full piece there, so the growth comes before the transfer has met the old end.
    ASSERT_GT(original.size(), 3 * Piece);  // it grows mid-transfer
    std::atomic<int> asked{0};
    std::mutex lock;
    Bytes tape = original;
    rec->SetOverride([&](const Bytes& request) -> std::optional<Bytes> {
        const auto t = AsTapeData(request);
        if (!t) return std::nullopt;
        // Guards the tape's bytes, which one request may enlarge while another copies from them.
        std::lock_guard guard(lock);
        if (++asked == 3) tape.resize(tape.size() + Growth, 0);
        // An offset at or past the end is brought back to the end, so n becomes 0 and the reply
        // has a header and no data.
        const std::size_t from = std::min<std::size_t>(t->Offset, tape.size());
        const std::size_t n = std::min(Piece, tape.size() - from);
        Bytes reply{emulator::ArchiveFunction, 0, static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)};
        reply.insert(reply.end(), tape.begin() + static_cast<std::ptrdiff_t>(from),
                     tape.begin() + static_cast<std::ptrdiff_t>(from + n));
        return reply;
    });
    OneRecorder one(Conn, *rec, true, false, false, false);
    one.Start();
    ASSERT_TRUE(one.run.RunToEnd());
    const auto requests = TapeRequests(*rec);
    ASSERT_FALSE(requests.empty());
    std::uint32_t last = 0;
    // The highest offset follows from the piece size. A tape of 1000 bytes grows to 1300, and 1300
    // / 200 * 200 is 1200, where a short piece of 100 shows the end. At 1200 bytes exactly, the
    // request at 1200 gets an empty piece instead.
    for (const auto& r : requests) last = std::max(last, r.Offset);
    // The last request is the one that finds the end of the grown tape.
    EXPECT_EQ(last, (original.size() + Growth) / Piece * Piece);
    EXPECT_EQ(one.Lines(Text(sSyncTapesSummary, 1u, 1u, 0u)).size(), 1u);
}
