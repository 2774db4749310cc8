#include "sync/Regsynchronizer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModbusMaster/MBErrors.h"
#include "archive/Regsyncobj.h"
#include "base/Regexceptions.h"
#include "support/EmulatorSession.h"
#include "sync/SyncRun.h"
#include "sync/Syncstrings.h"

namespace {

using namespace RegSynchronizer;
using synctest::CountLines;
using synctest::SyncRun;
using testsupport::EmulatorSession;
using testsupport::Link;

std::unique_ptr<TSyncDeviceItem> Entry(int interface, const std::string& host, std::uint32_t address,
                                       std::uint32_t baud = 115200) {
    auto d = std::make_unique<TSyncDeviceItem>();
    d->Interface = interface;
    d->Host = host;
    d->Address = address;
    d->BaudRate = baud;
    d->Timeout = 150;
    return d;
}

std::string Text(int id) { return rtl::LoadStr(id); }
template <class... A>
std::string Text(int id, const A&... args) {
    return rtl::Format(rtl::LoadStr(id), args...);
}

// A recorder of unit 1 that identifies itself as one of ours.
std::unique_ptr<EmulatorSession> Recorder(Link link, const std::string& tag) {
    auto session = std::make_unique<EmulatorSession>(link, 1, tag);
    session->InstallRecorder()->SetIdentification({{0, "Varnoko"}, {1, "Varnoko-TL-2000"}, {2, "1.0"}});
    return session;
}

std::string TcpUrl(EmulatorSession& session) {
    return "mbtcp://127.0.0.1:" + std::to_string(session.Emulator().TcpPort());
}

// Identifies the recorder at the entry's address on the host's link; an
// address without a recorder does not answer.
int IdentifyStep(TRegSyncHost& host, TSyncDeviceItem& device) {
    host.Link().SetReplyTimeout(device.Timeout);
    try {
        host.Op().Identify(host.Link(), static_cast<std::uint8_t>(device.Address));
    } catch (const ModbusMaster::EMBCommError&) {
    }
    return 0;
}

TEST(Synchronizer, ServesTheRecordersOfOnePortInAddressOrderOverOneConnection) {
    auto recorder = Recorder(Link::Pty, "sync-order");
    const std::string port = recorder->Emulator().PtyLink();
    SyncRun run;
    for (std::uint32_t a : {3u, 1u, 2u}) run.List.Add(Entry(0, port, a));
    run.List.BuildHosts();
    std::vector<std::uint32_t> served;
    run.Sync->DeviceStep = [&](TRegSyncHost& host, TSyncDeviceItem& device) {
        served.push_back(device.Address);
        EXPECT_TRUE(host.Link().IsOpen());
        return IdentifyStep(host, device);
    };
    run.Sync->Start(run.List);
    EXPECT_TRUE(run.Sync->Running());
    ASSERT_TRUE(run.RunToEnd());

    EXPECT_EQ(served, (std::vector<std::uint32_t>{1, 2, 3}));
    std::vector<unsigned> units;
    // A unit without a recorder is asked again after each silence.
    for (const auto& r : recorder->Dev().Requests())
        if (units.empty() || units.back() != r.Unit) units.push_back(r.Unit);
    EXPECT_EQ(units, (std::vector<unsigned>{1, 2, 3}));
    EXPECT_EQ(run.Finishes, 1);
    EXPECT_FALSE(run.Sync->Running());
    EXPECT_TRUE(run.Sync->Hosts().empty());

    const TSyncHostItem& host = *run.List.Hosts()[0];
    EXPECT_EQ(synctest::LogLines(host),
              (std::vector<std::pair<int, std::string>>{{0, Text(sSyncStart)},
                                                        {0, Text(sSyncConnected, port)},
                                                        {0, Text(sSyncDisconnected, port)},
                                                        {6, Text(sSyncFinished)}}));
    EXPECT_EQ(run.CountWaits(TSyncWait::NextDevice), 2);  // between them, none after the last
    for (const auto& w : run.Waits())
        if (w.Kind == TSyncWait::NextDevice) {
            EXPECT_EQ(w.Ms, 20u);
        }
    for (const auto& d : run.List.Items()) {
        EXPECT_EQ(d->State.load(), 3);
        EXPECT_EQ(d->Passes.load(), 1u);
        EXPECT_EQ(d->Status(), Text(sSyncDone));
    }
}

// The 20 ms pause parts two recorders served one after the other in a
// pass: none follows a pass's last recorder, and none comes before a
// recorder done in an earlier pass, which is not served again.
TEST(Synchronizer, ThePauseBetweenRecordersComesOnlyBeforeTheNextOneServed) {
    struct Case {
        std::vector<bool> RetryFirst;  // by list entry: result 2 in the first pass, then 0
        std::vector<synctest::WaitAsked> Waits;
    };
    const std::vector<Case> cases = {
        {{false, true},
         {{TSyncWait::NextDevice, 20}, {TSyncWait::Retry, 100}, {TSyncWait::NextPass, 20000}}},
        {{true, false},
         {{TSyncWait::Retry, 100}, {TSyncWait::NextDevice, 20}, {TSyncWait::NextPass, 20000}}},
        {{false, true, false},
         {{TSyncWait::NextDevice, 20},
          {TSyncWait::Retry, 100},
          {TSyncWait::NextDevice, 20},
          {TSyncWait::NextPass, 20000}}},
        {{false}, {}},
    };
    auto recorder = Recorder(Link::Tcp, "sync-gaps");
    const std::string url = TcpUrl(*recorder);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.RetryFirst));
        SyncRun run;
        for (std::uint32_t a = 1; a <= c.RetryFirst.size(); ++a) run.List.Add(Entry(1, url, a));
        run.List.BuildHosts();
        std::vector<std::uint32_t> served;
        run.Sync->DeviceStep = [&](TRegSyncHost&, TSyncDeviceItem& device) {
            served.push_back(device.Address);
            return c.RetryFirst[device.Address - 1] && device.Passes.load() == 0 ? 2 : 0;
        };
        run.Sync->Start(run.List);
        ASSERT_TRUE(run.RunToEnd());
        EXPECT_EQ(run.Waits(), c.Waits);
        std::vector<std::uint32_t> expected;
        for (std::uint32_t a = 1; a <= c.RetryFirst.size(); ++a) expected.push_back(a);
        for (std::uint32_t a = 1; a <= c.RetryFirst.size(); ++a)
            if (c.RetryFirst[a - 1]) expected.push_back(a);
        EXPECT_EQ(served, expected);
        for (const auto& d : run.List.Items()) EXPECT_EQ(d->State.load(), 3);
    }
}

TEST(Synchronizer, TwoBaudRatesOnOnePortReopenTheLinkInEveryPass) {
    auto recorder = Recorder(Link::Pty, "sync-baud");
    const std::string port = recorder->Emulator().PtyLink();
    SyncRun run;
    run.List.Add(Entry(0, port, 1, 115200));
    run.List.Add(Entry(0, port, 2, 57600));
    run.List.BuildHosts();
    ASSERT_EQ(run.List.Hosts().size(), 1u);
    std::vector<std::uint32_t> bauds;
    run.Sync->DeviceStep = [&](TRegSyncHost& host, TSyncDeviceItem& device) {
        bauds.push_back(dynamic_cast<ModbusMaster::CModbusRTU&>(host.Link()).BaudRate());
        IdentifyStep(host, device);
        return device.Passes.load() == 0 ? 2 : 0;  // each done in the second pass
    };
    run.Sync->Start(run.List);
    ASSERT_TRUE(run.RunToEnd());

    EXPECT_EQ(bauds, (std::vector<std::uint32_t>{115200, 57600, 115200, 57600}));
    const TSyncHostItem& host = *run.List.Hosts()[0];
    EXPECT_EQ(CountLines(host, Text(sSyncConnected, port)), 4);
    EXPECT_EQ(CountLines(host, Text(sSyncDisconnected, port)), 4);
    EXPECT_EQ(run.CountWaits(TSyncWait::NextPass), 1);
    EXPECT_EQ(run.CountWaits(TSyncWait::Retry), 2);
    for (const auto& d : run.List.Items()) EXPECT_EQ(d->Passes.load(), 2u);
}

TEST(Synchronizer, ARecorderToRetryIsTriedOncePerPassUntilACancel) {
    auto recorder = Recorder(Link::Tcp, "sync-retry");
    const std::string url = TcpUrl(*recorder);
    SyncRun run;
    run.List.Add(Entry(1, url, 1));
    run.List.BuildHosts();
    std::atomic<int> calls{0};
    run.Sync->DeviceStep = [&](TRegSyncHost& host, TSyncDeviceItem& device) {
        ++calls;
        IdentifyStep(host, device);
        return 2;
    };
    // Passes follow each other at once until the third, whose wait for the
    // next pass is long: the cancel finds the thread waiting there.
    TSyncDeviceItem& device = run.List.Item(0);
    run.SetShorten([&](TSyncWait kind, std::uint32_t) -> std::uint32_t {
        return kind == TSyncWait::NextPass && device.Passes.load() >= 3 ? 60000 : 0;
    });
    run.Sync->Start(run.List);
    ASSERT_TRUE(run.PumpUntil([&] { return run.CountWaits(TSyncWait::NextPass) == 3; }));
    run.PumpFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(run.Sync->Running());
    EXPECT_EQ(run.Finishes, 0);
    run.Sync->Cancel();
    EXPECT_TRUE(run.Sync->Hosts().empty());
    ASSERT_TRUE(run.RunToEnd());

    EXPECT_EQ(device.Passes.load(), 3u);
    EXPECT_EQ(calls.load(), 3);
    EXPECT_EQ(run.CountWaits(TSyncWait::NextPass), 3);
    for (const auto& w : run.Waits()) {
        if (w.Kind == TSyncWait::NextPass) {
            EXPECT_EQ(w.Ms, 20000u);
        }
    }
    const TSyncHostItem& host = *run.List.Hosts()[0];
    EXPECT_EQ(CountLines(host, Text(sSyncFinished)), 0);
    EXPECT_EQ(CountLines(host, Text(sSyncCancel)), 1);
    EXPECT_EQ(CountLines(host, Text(sSyncConnected, url)), 1);
    EXPECT_LT(device.State.load(), 2);
    run.PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(run.Finishes, 1);

    // The next run starts afresh and ends normally.
    run.Sync->DeviceStep = IdentifyStep;
    run.Sync->Start(run.List);
    EXPECT_EQ(device.Passes.load(), 0u);
    ASSERT_TRUE(run.RunToEnd());
    EXPECT_EQ(run.Finishes, 2);
    EXPECT_EQ(device.State.load(), 3);
    EXPECT_EQ(CountLines(host, Text(sSyncFinished)), 1);
}

TEST(Synchronizer, ACancelEndsTheExchangeInProgressAtOnce) {
    auto recorder = Recorder(Link::Tcp, "sync-cancel-exchange");
    SyncRun run;
    auto silent = Entry(1, TcpUrl(*recorder), 5);  // no recorder answers at 5
    silent->Timeout = 60000;
    run.List.Add(std::move(silent));
    run.List.BuildHosts();
    run.Sync->DeviceStep = IdentifyStep;
    run.Sync->Start(run.List);
    ASSERT_TRUE(recorder->Dev().WaitForRequests(1, std::chrono::seconds(10)));
    run.Sync->Cancel();  // would wait a minute for the reply otherwise
    ASSERT_TRUE(run.RunToEnd());

    const TSyncDeviceItem& device = run.List.Item(0);
    EXPECT_EQ(device.Passes.load(), 0u);  // a cancelled exchange is no pass
    EXPECT_EQ(device.Errors.load(), 0);
    int cancels = 0;
    for (const auto& line : run.List.Hosts()[0]->Log.Items()) {
        if (line.Text != Text(sSyncCancel)) continue;
        ++cancels;
        EXPECT_EQ(line.Kind, lkCancelled);
        EXPECT_EQ(line.Device, nullptr);
    }
    EXPECT_EQ(cancels, 2);  // the download's and the host thread's
    EXPECT_EQ(CountLines(*run.List.Hosts()[0], Text(sSyncFinished)), 0);
    EXPECT_EQ(run.Finishes, 1);
}

TEST(Synchronizer, APortThatNeverOpensIsRetriedWithTheAttemptNumberUntilACancel) {
    SyncRun run;
    const std::string port = "/nonexistent/ttyRS-sync";
    run.List.Add(Entry(0, port, 1));
    run.List.BuildHosts();
    TSyncDeviceItem& device = run.List.Item(0);
    std::vector<std::string> statuses;
    std::atomic<bool> longWait{false};
    run.SetShorten([&](TSyncWait kind, std::uint32_t) -> std::uint32_t {
        if (kind == TSyncWait::Connect) {
            statuses.push_back(device.Status());
            return 0;
        }
        if (kind == TSyncWait::ConnectLong) {
            statuses.push_back(device.Status());
            longWait = true;
            return 60000;  // only a cancel ends this one in time
        }
        return 0;
    });
    run.Sync->DeviceStep = [](TRegSyncHost&, TSyncDeviceItem&) { return 0; };
    run.Sync->Start(run.List);
    ASSERT_TRUE(run.PumpUntil([&] { return longWait.load(); }));
    run.Sync->Cancel();  // returns once the host thread has ended
    ASSERT_TRUE(run.RunToEnd());

    const std::vector<synctest::WaitAsked> expected = {{TSyncWait::Connect, 3000},
                                                       {TSyncWait::Connect, 3000},
                                                       {TSyncWait::Connect, 3000},
                                                       {TSyncWait::Connect, 3000},
                                                       {TSyncWait::ConnectLong, 20000}};
    EXPECT_EQ(run.Waits(), expected);
    ASSERT_EQ(statuses.size(), 5u);
    for (unsigned n = 1; n <= 5; ++n) {
        const std::string prefix = Text(sSyncConnectError, port, n, "");
        EXPECT_EQ(statuses[n - 1].substr(0, prefix.size()), prefix);
        EXPECT_GT(statuses[n - 1].size(), prefix.size());  // the link's own message follows
    }
    EXPECT_EQ(device.Errors.load(), 5);
    const TSyncHostItem& host = *run.List.Hosts()[0];
    int errors = 0;
    for (const auto& line : host.Log.Items()) errors += line.Kind == lkError && line.Device == nullptr;
    EXPECT_EQ(errors, 5);
    EXPECT_EQ(CountLines(host, Text(sSyncFinished)), 0);
    EXPECT_EQ(run.Finishes, 1);
}

TEST(Synchronizer, TheWaitForTheWriterShowsWhatIsLeftAndThenTheResult) {
    auto recorder = Recorder(Link::Tcp, "sync-writer-wait");
    const std::string url = TcpUrl(*recorder);
    SyncRun run;
    run.List.Add(Entry(1, url, 1));
    run.List.Add(Entry(1, url, 2));
    run.List.BuildHosts();
    TSyncDeviceItem& clean = run.List.Item(0);
    TSyncDeviceItem& failed = run.List.Item(1);
    // Tapes stand in the queue; each look at it settles one of each recorder.
    run.Sync->DeviceStep = [&](TRegSyncHost&, TSyncDeviceItem& device) {
        device.Queued += 2;
        if (&device == &failed) device.Errors += 2;
        return 0;
    };
    std::vector<std::string> seen;
    run.SetShorten([&](TSyncWait kind, std::uint32_t) -> std::uint32_t {
        if (kind == TSyncWait::WriterQueue) {
            seen.push_back(clean.Status() + " | " + failed.Status());
            --clean.Queued;
            --failed.Queued;
        }
        return 0;
    });
    run.Sync->Start(run.List);
    ASSERT_TRUE(run.RunToEnd());
    EXPECT_EQ(seen, (std::vector<std::string>{"загрузка в БД (осталось 2) | загрузка в БД (осталось 2)",
                                              "загрузка в БД (осталось 1) | загрузка в БД (осталось 1)"}));
    for (const auto& w : run.Waits())
        if (w.Kind == TSyncWait::WriterQueue) {
            EXPECT_EQ(w.Ms, 1000u);
        }
    EXPECT_EQ(clean.State.load(), 3);
    EXPECT_EQ(clean.Status(), "готово");
    EXPECT_EQ(failed.State.load(), 3);
    EXPECT_EQ(failed.Status(), "Завершено с ошибками (2). Проверьте \"Журнал синхронизации\"");
}

// The wait for the writer is asked for a time far longer than the test
// may take: only the writer's word that a tape has settled can end it.
TEST(Synchronizer, TheWaitForTheWriterEndsWhenItsTapesSettle) {
    auto recorder = Recorder(Link::Tcp, "sync-writer-wake");
    SyncRun run;
    run.List.Add(Entry(1, TcpUrl(*recorder), 1));
    run.List.BuildHosts();
    TSyncDeviceItem& device = run.List.Item(0);
    run.Sync->DeviceStep = [](TRegSyncHost&, TSyncDeviceItem& d) {
        d.Queued += 2;
        return 0;
    };
    run.SetShorten([](TSyncWait kind, std::uint32_t) { return kind == TSyncWait::WriterQueue ? 3600000u : 0u; });
    run.Sync->Start(run.List);
    for (int left = 1; left >= 0; --left) {
        ASSERT_TRUE(run.PumpUntil([&] { return device.Status() == "загрузка в БД (осталось " + std::to_string(left + 1) + ")"; }))
            << device.Status();
        --device.Queued;
        run.Sync->TapeSettled();
    }
    ASSERT_TRUE(run.RunToEnd());
    EXPECT_EQ(device.State.load(), 3);
    EXPECT_EQ(device.Status(), "готово");
}

TEST(Synchronizer, DownloadErrorsAreNumberedByTheirClassAndTriedAgain) {
    auto recorder = Recorder(Link::Tcp, "sync-errors");
    const std::string url = TcpUrl(*recorder);
    SyncRun run;
    run.List.Add(Entry(1, url, 1));
    run.List.BuildHosts();
    run.Sync->DeviceStep = [](TRegSyncHost&, TSyncDeviceItem& device) -> int {
        switch (device.Passes.load()) {
            case 0: throw ModbusMaster::EMBPramError("link", "bad value");
            case 1: throw EMervaneException("config");
            case 2: throw RegSync::ERegSyncError("Lock timeout");
            case 3: throw rtl::EConvertError("number");
            default: return 0;
        }
    };
    run.Sync->Start(run.List);
    ASSERT_TRUE(run.RunToEnd());
    TSyncDeviceItem& device = run.List.Item(0);
    EXPECT_EQ(device.Passes.load(), 5u);
    EXPECT_EQ(device.State.load(), 3);
    std::vector<std::string> errors;
    for (const auto& line : run.List.Hosts()[0]->Log.Items())
        if (line.Kind == lkError) {
            EXPECT_EQ(line.Device, &device);
            errors.push_back(line.Text);
        }
    EXPECT_EQ(errors, (std::vector<std::string>{
                          Text(sSyncPassError, 1819, ModbusMaster::EMBPramError("link", "bad value").Message(), 1u),
                          Text(sSyncPassError, 1826, "config", 2u), Text(sSyncPassError, 1833, "Lock timeout", 3u),
                          Text(sSyncPassError, 1840, "number", 4u)}));
}

TEST(Synchronizer, AFailureOutsideTheLibrarysFamilyEndsTheHostsRunAndNotTheProcess) {
    auto recorder = Recorder(Link::Tcp, "sync-foreign");
    SyncRun run;
    run.List.Add(Entry(1, TcpUrl(*recorder), 1));
    run.List.Add(Entry(1, TcpUrl(*recorder), 2));
    run.List.BuildHosts();
    run.Sync->DeviceStep = [](TRegSyncHost&, TSyncDeviceItem&) -> int { throw std::runtime_error("foreign"); };
    run.Sync->Start(run.List);
    ASSERT_TRUE(run.RunToEnd());
    const TSyncHostItem& host = *run.List.Hosts()[0];
    EXPECT_EQ(CountLines(host, "foreign"), 1);  // the second recorder is not reached
    EXPECT_EQ(CountLines(host, Text(sSyncFinished)), 1);
    EXPECT_EQ(run.List.Item(0).State.load(), 0);
    EXPECT_EQ(run.List.Item(1).State.load(), 0);
}

TEST(Synchronizer, StartWithoutALinkableHostRaisesAndRunsNothing) {
    SyncRun run;
    EXPECT_THROW(
        {
            try {
                run.Sync->Start(run.List);
            } catch (const ERegSyncException& e) {
                EXPECT_EQ(e.Message(), "No devices in list");
                throw;
            }
        },
        ERegSyncException);
    EXPECT_FALSE(run.Sync->Running());

    // A host of interface 2 has no kind of link: it is left out, and says so.
    run.List.Add(Entry(2, "somewhere", 1));
    run.List.BuildHosts();
    EXPECT_THROW(run.Sync->Start(run.List), ERegSyncException);
    EXPECT_FALSE(run.Sync->Running());
    const TSyncDeviceItem& device = run.List.Item(0);
    EXPECT_NE(device.Status().find("не поддерживается"), std::string::npos);
    ASSERT_EQ(run.List.Hosts()[0]->Log.Count(), 1);
    EXPECT_EQ(run.List.Hosts()[0]->Log.Item(0).Kind, lkError);
    EXPECT_EQ(run.List.Hosts()[0]->Log.Item(0).Text, device.Status());
    run.PumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(run.Finishes, 0);
}

TEST(Synchronizer, AHostOfInterfaceTwoDoesNotStopTheOthers) {
    auto recorder = Recorder(Link::Tcp, "sync-iface2");
    const std::string url = TcpUrl(*recorder);
    SyncRun run;
    run.List.Add(Entry(2, "somewhere", 1));
    run.List.Add(Entry(1, url, 1));
    run.List.BuildHosts();
    run.Sync->DeviceStep = [](TRegSyncHost&, TSyncDeviceItem&) { return 0; };
    run.Sync->Start(run.List);
    EXPECT_EQ(run.Sync->Hosts().size(), 1u);
    ASSERT_TRUE(run.RunToEnd());
    EXPECT_EQ(run.List.Item(0).Interface, 1);  // the network entry sorts first
    EXPECT_EQ(run.List.Item(0).State.load(), 3);
    EXPECT_EQ(run.List.Item(1).State.load(), 0);
}

TEST(Synchronizer, DestroyingItMidRunJoinsEveryThreadFirst) {
    auto recorder = Recorder(Link::Tcp, "sync-destroy");
    const std::string url = TcpUrl(*recorder);
    TMainThreadDispatch dispatch;
    TSyncList list;
    list.Add(Entry(1, url, 1));
    list.Add(Entry(0, "/nonexistent/ttyRS-destroy", 1));
    list.BuildHosts();
    std::atomic<int> calls{0};
    {
        TRegSynchronizer sync(dispatch);
        sync.DeviceStep = [&](TRegSyncHost&, TSyncDeviceItem&) {
            ++calls;
            return 2;
        };
        sync.WaitHook = [](TSyncWait, std::uint32_t ms) { return ms; };  // the real, long waits
        sync.Start(list);
        while (calls.load() == 0) dispatch.PendingEvent().WaitFor(10);
    }
    // Nothing is left to run for the threads that are gone.
    EXPECT_FALSE(dispatch.CheckSynchronize());
    EXPECT_EQ(CountLines(*list.Hosts()[0], Text(sSyncFinished)), 0);
}

}  // namespace
