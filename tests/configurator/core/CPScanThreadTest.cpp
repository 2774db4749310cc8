// The panel scan against the emulator's panel, its events served on this
// thread as the dialog's main thread serves them.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/Workthreadunit.h"
#include "configurator/core/CPScanThread.h"
#include "tools/recorder-emulator/TextPanel.h"

namespace {

// A copy of the scan's state at the moment of one event. The thread moves on to other addresses,
// so reading it later would show other values.
struct ScanEvent {
    unsigned Kind;
    std::string Text;
    TScanResultItem Result;
    std::uint32_t Probes;
    std::uint32_t ReplyTimeout;
};

// This thread as the main thread: the scan's events run here.
class ScanHarness {
public:
    ScanHarness() { SetMainThreadDispatch(&FDispatch); }
    // Takes the dispatcher out of use before the member itself is destroyed, since the destructor
    // body runs before the members go.
    ~ScanHarness() { SetMainThreadDispatch(nullptr); }

    // The caller owns the thread; the harness keeps a bare pointer and the callback holds the
    // harness, so the harness must outlive the thread. Note the order of the arguments: the end
    // address comes before the start address.
    std::unique_ptr<TCPScanThread> Make(std::uint32_t timeout, std::uint32_t end, std::uint32_t start) {
        auto thread = std::make_unique<TCPScanThread>(
            Master, [this](unsigned kind, const std::string& text) { OnEvent(kind, text); }, timeout, end, start);
        FThread = thread.get();
        return thread;
    }

    // Serves the events until the condition holds.
    void ServeUntil(const std::function<bool()>& done) {
        while (!done()) {
            // The wait is limited to 50 ms, so the condition is checked again even when no event
            // comes, as when the thread ends quietly.
            FDispatch.PendingEvent().WaitFor(50);
            FDispatch.CheckSynchronize();
        }
    }
    // Serves the events until the thread has ended.
    void Serve() {
        ServeUntil([this] { return FThread->Finished(); });
        // One more pass picks up events queued between the last check and the end of the thread.
        FDispatch.CheckSynchronize();
    }

    std::vector<ScanEvent> OfKind(unsigned kind) const {
        std::vector<ScanEvent> out;
        for (const ScanEvent& e : Events)
            if (e.Kind == kind) out.push_back(e);
        return out;
    }

    CPMaster::TCPMaster Master;
    std::vector<ScanEvent> Events;
    std::function<void(const ScanEvent&)> OnEach;

private:
    void OnEvent(unsigned kind, const std::string& text) {
        Events.push_back({kind, text, FThread->CurrentResult(), FThread->Probes(), FThread->CurrentReplyTimeout()});
        // Runs after the event is stored and on the serving thread, so a hook can stop the scan at
        // a chosen point.
        if (OnEach) OnEach(Events.back());
    }

    TMainThreadDispatch FDispatch;
    TCPScanThread* FThread = nullptr;
};

TEST(CPScanSettings, ReplyTimeoutsProbeCountsAndRows) {
    // The given timeout is raised to a minimum that depends on the rate. The raised values fit
    // 704000 / baud rounded up: 587 at 1200 and 74 at 9600. At 115200 that would be 7, so the
    // given 200 stays.
    struct TimeoutCase {
        std::uint32_t Timeout, Baud, Expected;
    } timeouts[] = {{200, 1200, 587}, {200, 115200, 200}, {1, 9600, 74}, {1000, 1200, 1000}};
    for (const auto& c : timeouts) EXPECT_EQ(CPScanReplyTimeout(c.Timeout, c.Baud), c.Expected) << c.Baud;

    // The count is the product of the list sizes and the address range with both ends included: 2
    // rates x 6 addresses from 10 to 5 = 12.
    EXPECT_EQ(CPScanProbeCount(2, 1, 1, 10, 5), 12u);
    EXPECT_EQ(CPScanProbeCount(1, 1, 1, 4, 4), 1u);
    EXPECT_EQ(CPScanProbeCount(7, 3, 2, 1, 247), 7u * 3u * 2u * 247u);

    TScanResultItem item{"/dev/pts/3", 9600, 2, 1, 7, true};
    EXPECT_EQ(CPScanRowText(item, 74), "7 @ /dev/pts/3-9600-четный-2 / 74 мс");
}

class CPScan : public ::testing::Test {
protected:
    void SetUp() override {
        Panel.Start();
        Scan.Master.PortName = Panel.PtyPath();
    }

    emulator::TextPanel Panel{7, emulator::LineGate{9600, 0, 1}};
    ScanHarness Scan;
};

TEST_F(CPScan, FindsThePanelOnceAtItsRateProbingDownwards) {
    // Timeout 1, end 5, start 10: the start is above the end, so the scan walks down. The timeout
    // of 1 is raised to 74 at 9600, as the found event shows.
    auto thread = Scan.Make(1, 5, 10);
    thread->BaudRates = {19200, 9600};
    thread->Parities = {0};
    thread->StopBits = {0};
    thread->Start();
    Scan.Serve();

    const auto found = Scan.OfKind(TCPScanThread::seFound);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Result.Address, 7u);
    EXPECT_EQ(found[0].Result.BaudRate, 9600u);
    EXPECT_EQ(found[0].Result.PortName, Panel.PtyPath());
    EXPECT_EQ(found[0].ReplyTimeout, 74u);
    EXPECT_EQ(found[0].Probes, 6u + 4u);  // six at 19200, then 10, 9, 8, 7

    const auto progress = Scan.OfKind(TCPScanThread::seProgress);
    // Finding address 7 does not end the scan: 6 and 5 are still probed at 9600, giving 2 x 6
    // steps.
    ASSERT_EQ(progress.size(), 12u);
    EXPECT_EQ(progress[0].Text, Panel.PtyPath() + " / 19200 / нет / 1 / 10");
    EXPECT_EQ(progress[11].Text, Panel.PtyPath() + " / 9600 / нет / 1 / 5");
    ASSERT_EQ(Scan.Events.back().Kind, TCPScanThread::seFinished);
    EXPECT_EQ(Scan.Events.back().Probes, 12u);

    // Only the requests at 9600 reached the panel. The panel reads on a
    // thread of its own, which may log the last unanswered probes after the
    // scan has given up on them.
    for (int i = 0; i < 200 && Panel.Requests().size() < 6; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::vector<int> heard;
    for (const auto& r : Panel.Requests()) heard.push_back(r.Address);
    EXPECT_EQ(heard, (std::vector<int>{10, 9, 8, 7, 6, 5}));
    EXPECT_FALSE(Scan.Master.IsOpen());
}

TEST_F(CPScan, EqualEndsProbeOneAddress) {
    // With start and end both 7 the range holds one address, which is probed once and neither
    // skipped nor repeated.
    auto thread = Scan.Make(1, 7, 7);
    thread->BaudRates = {9600};
    thread->Parities = {0};
    thread->StopBits = {0};
    thread->Start();
    Scan.Serve();
    EXPECT_EQ(Scan.OfKind(TCPScanThread::seProgress).size(), 1u);
    EXPECT_EQ(Scan.OfKind(TCPScanThread::seFound).size(), 1u);
    EXPECT_EQ(Panel.Requests().size(), 1u);
}

TEST_F(CPScan, AStopDuringAProbeAddsNothingMore) {
    auto thread = Scan.Make(1, 1, 10);
    thread->BaudRates = {9600};
    thread->Parities = {0};
    thread->StopBits = {0};
    // Stopped as the probe of the panel's own address begins.
    TCPScanThread* raw = thread.get();
    Scan.OnEach = [raw](const ScanEvent& e) {
        // The address is the last part of the progress text, so this matches the step for 7.
        // Terminate is called before that probe has been counted.
        if (e.Kind == TCPScanThread::seProgress && e.Text.ends_with(" / 7")) raw->Terminate();
    };
    thread->Start();
    Scan.Serve();
    EXPECT_TRUE(Scan.OfKind(TCPScanThread::seFound).empty());
    EXPECT_TRUE(Scan.OfKind(TCPScanThread::seFinished).empty());
    // Steps 10, 9, 8 and 7 were announced, but the probe count stays at 3 because the stopped one
    // is not counted. Its reply is dropped too, and no finished event follows.
    EXPECT_EQ(Scan.OfKind(TCPScanThread::seProgress).size(), 4u);
    EXPECT_EQ(thread->Probes(), 3u);
    // The panel logs on a thread of its own, maybe after the scan has ended.
    EXPECT_TRUE(Panel.WaitForRequests(4, 5000));
    EXPECT_EQ(Panel.Requests().size(), 4u);  // the stopped probe went out and was let finish
    EXPECT_FALSE(Scan.Master.IsOpen());
}

TEST_F(CPScan, DestroyingARunningScanWaitsForItsProbe) {
    // 247 addresses at 200 ms or more each would take most of a minute, so the scan is certainly
    // still running when it is destroyed.
    auto thread = Scan.Make(200, 1, 247);
    thread->BaudRates = {9600};
    thread->Parities = {0};
    thread->StopBits = {0};
    thread->Start();
    Scan.ServeUntil([&] { return !Scan.Events.empty(); });
    ASSERT_TRUE(Panel.WaitForRequests(1, 5000));  // the first probe is under way
    // The destructor has to wait for the thread to end; the closed port and the unchanged event
    // and request counts right after it show that no second probe began.
    thread.reset();
    EXPECT_FALSE(Scan.Master.IsOpen());
    EXPECT_EQ(Scan.Events.size(), 1u);
    EXPECT_EQ(Panel.Requests().size(), 1u);
}

TEST(CPScanErrors, APortThatWillNotOpenEndsTheScanWithItsError) {
    ScanHarness scan;
    scan.Master.PortName = "/dev/no-such-panel-port";
    auto thread = scan.Make(200, 2, 1);
    // Two rates are listed, yet one error event is all that comes: the scan gives up at the first
    // failed open, without trying the second rate or sending a finished event.
    thread->BaudRates = {9600, 19200};
    thread->Parities = {0};
    thread->StopBits = {0};
    thread->Start();
    scan.Serve();
    ASSERT_EQ(scan.Events.size(), 1u);
    EXPECT_EQ(scan.Events[0].Kind, TCPScanThread::seError);
    EXPECT_EQ(scan.Events[0].Text,
              "Error connecting to /dev/no-such-panel-port:\n(2): Нет такого файла или каталога");
}

}  // namespace
