// What one recorder's download returns to its host thread, and what the
// tag and report stages leave behind, seen through the device step; and
// the database lock, which no exchange with a recorder may hold.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "support/EmulatorSession.h"
#include "support/TempDir.h"
#include "support/ArchiveRequests.h"
#include "sync/Regsynchronizer.h"
#include "sync/SyncRun.h"
#include "sync/Syncdevice.h"
#include "sync/Syncstrings.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/DemoProfile.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace {

using namespace RegSynchronizer;
using emulator::Bytes;
using testsupport::ArchiveRequests;
using synctest::AddTagFields;
using synctest::AddTags;
using synctest::SyncRun;
using testsupport::ArchiveSession;
using testsupport::Link;

constexpr std::uint8_t Unit = 3;
constexpr std::uint8_t ReportInfo = 16, TagsInfo = 48;

class StageOutcome : public synctest::ArchiveRunTest {
protected:
    void SetUp() override {
        ArchiveRunTest::SetUp();
        Run.RecordResults();
    }

    TSyncDeviceItem& Add(ArchiveSession& rec, bool data, bool events, bool report, bool tags,
                         std::uint32_t timeout = 300) {
        TSyncDeviceItem& d = synctest::AddTcpRecorder(Run.List, rec.Emulator().TcpPort(), Unit, timeout);
        d.Data = data;
        d.EventLog = events;
        d.Report = report;
        d.Tags = tags;
        Run.List.BuildHosts();
        return d;
    }
    std::vector<std::pair<int, std::string>> Lines(const std::string& prefix) {
        std::vector<std::pair<int, std::string>> out;
        for (auto& l : synctest::LogLines(*Run.List.Hosts()[0]))
            if (l.second.rfind(prefix, 0) == 0) out.push_back(l);
        return out;
    }
    std::int64_t Rows(const std::string& table) { return synctest::Scalar(Conn, "SELECT count(*) FROM " + table); }
};

TEST_F(StageOutcome, TagsAskForTheVersionAndTheTagFlag) {
    using emulator::Version;
    const struct {
        const char* Name;
        std::uint32_t Firmware;
        bool Flag;  // the tag archive's bit in the version record
        const char* Refusal;  // the line of a version without tags, or none
        bool Read;
    } cases[] = {
        {"2.0.12.0", Version(2, 0, 12, 0), true, "неподдерживаемая версия ПО (2.0.12.0)", false},
        {"below 2.1.53.0", Version(2, 1, 52, 0), true, "неподдерживаемая версия ПО (2.1.52.0)", false},
        {"2.1.53.0 without the flag", Version(2, 1, 53, 0), false, nullptr, false},
        {"2.1.53.0 with the flag", Version(2, 1, 53, 0), true, nullptr, true},
        {"2.1.100 without the flag", Version(2, 1, 100, 0), false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto profile = emulator::MakeRecorderProfile("2.1.100");
        profile.Firmware = c.Firmware;
        if (!c.Flag) profile.Options &= ~0x2000u;
        emulator::BuildProfileRecords(profile);
        AddTags(profile);
        ArchiveSession rec(profile, Link::Tcp, Unit, "outcome");
        AddTagFields(rec);
        SyncRun run;
        run.Sync->DB.SetConnection(&Conn);
        run.RecordResults();
        TSyncDeviceItem& d = synctest::AddTcpRecorder(run.List, rec.Emulator().TcpPort(), Unit, 300);
        d.Data = d.EventLog = d.Report = false;
        run.List.BuildHosts();
        run.Sync->Start(run.List);
        ASSERT_TRUE(run.RunToEnd());
        EXPECT_EQ(run.Results(), std::vector<int>{0});
        std::vector<std::pair<int, std::string>> lines;
        for (auto& l : synctest::LogLines(*run.List.Hosts()[0]))
            if (l.second.rfind("Метки", 0) == 0) lines.push_back(l);
        if (c.Refusal) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0], std::make_pair(int{lkSummaryErrors},
                                               rtl::Format(rtl::LoadStr(sSyncTagsError), unsigned{errTagsVersion},
                                                           std::string(c.Refusal))));
        } else if (c.Read) {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].second, rtl::Format(rtl::LoadStr(sSyncTagsSummary), 5u, 5u, 0u));
        } else {
            EXPECT_TRUE(lines.empty());
        }
        EXPECT_EQ(ArchiveRequests(rec, TagsInfo) > 0, c.Read);
        EXPECT_EQ(d.Errors.load(), 0);
        EXPECT_EQ(d.State.load(), 3);  // done
    }
}

// Every report row insert fails inside the merge's transaction: nothing of
// the report is written, the tags still run, and the call ends done.
TEST_F(StageOutcome, AFailedReportMergeChangesNothingAndTheTagsStillRun) {
    auto profile = emulator::MakeDemoProfile();
    AddTags(profile);
    ArchiveSession rec(profile, Link::Tcp, Unit, "outcome");
    AddTagFields(rec);
    Conn.ExecSQL("CREATE TRIGGER no_reports BEFORE INSERT ON report BEGIN SELECT RAISE(ABORT, 'refused'); END");
    TSyncDeviceItem& d = Add(rec, false, false, true, true);
    Run.Sync->Start(Run.List);
    ASSERT_TRUE(Run.RunToEnd());
    EXPECT_EQ(Run.Results(), std::vector<int>{0});
    const auto failed = Lines(rtl::Format("Отчет по сумматорам: ОШИБКА[%u] ", unsigned{errReportMerge}));
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].first, lkError);
    EXPECT_EQ(Rows("report"), 0);
    EXPECT_EQ(Lines(rtl::Format(rtl::LoadStr(sSyncTagsSummary), 5u, 5u, 0u)).size(), 1u);
    EXPECT_GT(Rows("labels"), 0);
    EXPECT_EQ(d.Errors.load(), 1);
    EXPECT_EQ(d.State.load(), 3);
}

// A recorder whose configuration lost its last totaliser still keeps that
// totaliser's cells in the reports of the past hours, and the archive gets
// no channel for them. The merge stores the other cells and the run says
// what it could not store: the report's summary marked with errors, an
// error line with the count, the device's error count and its end state.
TEST_F(StageOutcome, ReportCellsWithoutAChannelEndTheRunWithErrors) {
    auto profile = emulator::MakeDemoProfile();
    const unsigned totalisers = profile.Totalisers;
    ASSERT_GE(totalisers, 2u);
    // The device information of the smaller configuration; the report area
    // and the totaliser records (which the report's reader asks for by the
    // report's count) as the larger one left them.
    auto reconfigured = profile;
    reconfigured.Totalisers = totalisers - 1;
    emulator::BuildProfileRecords(reconfigured);
    profile.Totalisers = reconfigured.Totalisers;
    profile.InfoRecords = reconfigured.InfoRecords;
    ArchiveSession rec(profile, Link::Tcp, Unit, "outcome");
    TSyncDeviceItem& d = Add(rec, false, false, true, false);
    Run.Sync->Start(Run.List);
    ASSERT_TRUE(Run.RunToEnd());
    EXPECT_EQ(Run.Results(), std::vector<int>{0});

    // The demo report's rows: six hours and a day (the current row is not
    // one of its tables').
    constexpr unsigned reportRows = 7;
    EXPECT_EQ(Rows("report"), std::int64_t{reportRows} * (totalisers - 1));
    EXPECT_EQ(synctest::Scalar(Conn, "SELECT count(*) FROM chinfo WHERE ch_type = 4"), totalisers - 1);
    const auto summary =
        Lines(rtl::Format(rtl::LoadStr(sSyncReportSummary), reportRows * totalisers, reportRows * (totalisers - 1), 0u));
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].first, lkSummaryErrors);
    const auto failed = Lines(rtl::Format("Отчет по сумматорам: ОШИБКА[%u] не сохранено значений: %u (в архиве нет канала для них)",
                                          unsigned{errReportMerge}, reportRows));
    ASSERT_EQ(failed.size(), 1u) << "no line of the unstored cells";
    EXPECT_EQ(failed[0].first, lkError);
    EXPECT_EQ(d.Errors.load(), 1);
    EXPECT_EQ(d.State.load(), 3);
    EXPECT_EQ(d.Status(), "Завершено с ошибками (1). Проверьте \"Журнал синхронизации\"");
}

// The host is told to end while the report's header is on its way: the
// read gives up at its next step, the call counts it and asks for another
// pass, and no report row is written.
TEST_F(StageOutcome, ACancelDuringTheReportReadCountsAnErrorAndAsksAgain) {
    auto profile = emulator::MakeDemoProfile();
    ArchiveSession rec(profile, Link::Tcp, Unit, "outcome");
    std::atomic<TRegSyncHost*> thread{nullptr};
    auto step = Run.Sync->DeviceStep;
    Run.Sync->DeviceStep = [&, step](TRegSyncHost& host, TSyncDeviceItem& device) {
        thread = &host;
        return step(host, device);
    };
    std::atomic<bool> asked{false};
    rec.SetOverride([&](const Bytes& request) -> std::optional<Bytes> {
        if (request.size() >= 2 && request[1] == ReportInfo && !asked.exchange(true))
            if (TRegSyncHost* host = thread.load()) host->Terminate();
        return std::nullopt;
    });
    TSyncDeviceItem& d = Add(rec, false, true, true, true);
    Run.Sync->Start(Run.List);
    ASSERT_TRUE(Run.PumpUntil([&] { return !Run.Results().empty(); }));
    EXPECT_EQ(Run.Results(), std::vector<int>{2});
    EXPECT_EQ(d.Errors.load(), 1);
    EXPECT_GT(Rows("eventlog"), 0);  // the stage before it was merged
    EXPECT_EQ(Rows("report"), 0);
    EXPECT_EQ(ArchiveRequests(rec, TagsInfo), 0);
    Run.Sync->Cancel();
    ASSERT_TRUE(Run.RunToEnd());
}

// Every exchange, the identification and record reads of a new recorder
// as well as the archive's, withholds its reply until the database lock
// can be taken: a lock held across an exchange would never come free,
// while the writer's short holds do.
TEST_F(StageOutcome, NoExchangeHoldsTheDatabaseLock) {
    auto profile = emulator::MakeDemoProfile();
    AddTags(profile);
    ArchiveSession rec(profile, Link::Tcp, Unit, "outcome");
    AddTagFields(rec);
    std::atomic<int> checked{0}, held{0};
    auto waitForLock = [&] {
        ++checked;
        bool free = false;
        for (int i = 0; i < 300 && !free; ++i) {
            free = Run.Sync->DBLock.TryLock(0);
            if (!free) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (free) Run.Sync->DBLock.Unlock();
        else ++held;
    };
    rec.SetOverride([&](const Bytes&) -> std::optional<Bytes> {
        waitForLock();
        return std::nullopt;
    });
    for (std::uint8_t function : {43, 100, 101, 102})
        rec.Dev().SetHandler(function, [&](const Bytes& request) {
            waitForLock();
            return rec.Store().Serve(request);
        });
    TSyncDeviceItem& d = Add(rec, true, true, true, true, 10000);
    Run.Sync->Start(Run.List);
    ASSERT_TRUE(Run.RunToEnd());
    EXPECT_EQ(Run.Results(), std::vector<int>{0});
    EXPECT_EQ(d.Errors.load(), 0);
    EXPECT_GT(Rows("tape"), 0);
    EXPECT_GT(checked.load(), 10);
    EXPECT_EQ(held.load(), 0);
}

// The device information is read at most once per call: by the device
// stage for a recorder new to the archive, else by the first stage that
// needs it, and the later stages use it.
TEST_F(StageOutcome, TheDeviceInformationIsReadOncePerCall) {
    auto profile = emulator::MakeDemoProfile();
    AddTags(profile);
    ArchiveSession rec(profile, Link::Tcp, Unit, "outcome");
    AddTagFields(rec);
    // Reads of the general record, with which every read of the information starts.
    auto generalReads = [&] {
        int n = 0;
        for (const auto& p : rec.Pdus()) n += p.size() >= 2 && p[0] == 100 && p[1] == 0;
        return n;
    };
    const struct {
        const char* Name;
        bool Data, Events, Report, Tags;
        int Reads;
    } cases[] = {
        {"new recorder, every stage", true, true, true, true, 1},
        {"known recorder, the tapes only (new firmware)", true, false, false, false, 0},
        {"known recorder, the event log only", false, true, false, false, 1},
        {"known recorder, every stage", true, true, true, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        rec.Dev().ClearLog();
        SyncRun run;
        run.Sync->DB.SetConnection(&Conn);
        run.KeepLockWaits();
        TSyncDeviceItem& d = synctest::AddTcpRecorder(run.List, rec.Emulator().TcpPort(), Unit, 300);
        d.Data = c.Data;
        d.EventLog = c.Events;
        d.Report = c.Report;
        d.Tags = c.Tags;
        run.List.BuildHosts();
        run.Sync->Start(run.List);
        ASSERT_TRUE(run.RunToEnd());
        EXPECT_EQ(generalReads(), c.Reads);
        EXPECT_EQ(d.Errors.load(), 0);
    }
}

}  // namespace
