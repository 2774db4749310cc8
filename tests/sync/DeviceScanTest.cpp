// The device scans without windows: the discovery request and the checks
// of its replies, the serial scan's order, time-outs and reports on a
// scripted line, and both against the emulator on loopback and a pty.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

#include "ModbusMaster/ModbusRTU.h"
#include "sync/Scaneth.h"
#include "sync/Scanrs.h"
#include "model/Registratorinfo.h"
#include "tools/recorder-emulator/Discovery.h"
#include "tools/recorder-emulator/RecorderEmulator.h"
#include "tools/recorder-emulator/RecorderFunctions.h"
#include "tools/recorder-emulator/RecorderProfile.h"
#include "support/EmulatorSession.h"

using namespace RegSynchronizer;
using ModbusMaster::CModbusRTU;
using ModbusMaster::TBaseModbusMessage;

namespace {

using Bytes = std::vector<std::uint8_t>;

void Put(Bytes& d, std::size_t at, std::uint32_t v) {
    if (d.size() < at + 4) d.resize(at + 4);
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A well-formed reply to request 77 from model 21, firmware 2.1.160.3.
Bytes Reply(std::uint32_t flags = 0, std::vector<std::string> texts = {}) {
    Bytes d(40, 0);
    Put(d, 0, 1);
    Put(d, 4, 40);
    Put(d, 8, 21);
    Put(d, 12, 0x0201A003);
    Put(d, 16, 0x01020304);
    d[20] = 0x34;
    d[21] = 0x12;
    Put(d, 32, 77);
    Put(d, 36, flags);
    for (const auto& t : texts) {
        d.push_back(static_cast<std::uint8_t>(t.size()));
        d.insert(d.end(), t.begin(), t.end());
    }
    return d;
}

}  // namespace

TEST(Discovery, RequestBytes) {
    const auto r = BuildDiscoveryRequest(0x04030201);
    const Bytes want{0x01, 0, 0, 0, 0x18, 0, 0, 0, 0x15, 0, 0, 0, 0xFF, 0xA0, 0x01, 0x02, 0x03, 0, 0, 0,
                     0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(Bytes(r.begin(), r.end()), want);
}

TEST(Discovery, ReplyChecks) {
    struct Case {
        const char* What;
        Bytes Data;
        bool Kept;
        std::string Name, Description;
    };
    auto with = [](Bytes d, std::size_t at, std::uint32_t v) {
        Put(d, at, v);
        return d;
    };
    Bytes short39 = Reply();
    short39.pop_back();
    Bytes lengthPast = Reply(1, {"AB"});
    lengthPast.pop_back();
    Bytes text2Past = Reply(3, {"A", "BC"});
    text2Past.pop_back();
    const std::string v = "v2.1.160.3 / 1.2.3.4";
    const std::vector<Case> cases{
        {"40 bytes without texts", Reply(), true, "", v},
        {"39 bytes", short39, false, "", ""},
        {"marker not 1", with(Reply(), 0, 2), false, "", ""},
        {"declared length below 40", with(Reply(), 4, 39), false, "", ""},
        {"firmware 0", with(Reply(), 12, 0), false, "", ""},
        {"stale identifier", with(Reply(), 32, 76), false, "", ""},
        {"model 0", with(Reply(), 8, 0), false, "", ""},
        {"model 9", with(Reply(), 8, 9), false, "", ""},
        {"model 20", with(Reply(), 8, 20), false, "", ""},
        {"model 1", with(Reply(), 8, 1), true, "", v},
        {"text 1 flagged on 40 bytes", Reply(1), false, "", ""},
        {"text 1 longer than the rest", lengthPast, false, "", ""},
        {"text 2 longer than the rest", text2Past, false, "", ""},
        {"both texts", Reply(3, {"A", "B"}), true, "B", "B / A / " + v},
        {"text 1 alone", Reply(1, {"A"}), true, "A", "A / " + v},
        {"text 2 alone", Reply(2, {"B"}), true, "B", "B / " + v},
        {"empty texts", Reply(3, {"", ""}), true, "", v},
        {"other flag bits ignored", Reply(0xFC), true, "", v},
        {"texts in 1251", Reply(2, {"\xCA\xEE\xF2\xE5\xEB"}), true, "Котел", "Котел / " + v},
    };
    for (const Case& c : cases) {
        const auto r = ParseDiscoveryReply(c.Data, 77);
        ASSERT_EQ(r.has_value(), c.Kept) << c.What;
        if (!r) continue;
        EXPECT_EQ(r->Name, c.Name) << c.What;
        EXPECT_EQ(r->Description, c.Description) << c.What;
        EXPECT_EQ(r->ReplyWord, 0x1234u) << c.What;
    }
}

namespace {

// A loopback socket that sends one request to the responder and gathers
// what comes back within a short while.
std::vector<Bytes> AskResponder(std::uint16_t port, std::uint32_t id) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const auto request = BuildDiscoveryRequest(id);
    ::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    std::vector<Bytes> got;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, 300) > 0) {
        Bytes d(4096);
        const ssize_t n = ::recv(fd, d.data(), d.size(), 0);
        if (n < 0) break;
        d.resize(static_cast<std::size_t>(n));
        got.push_back(std::move(d));
    }
    ::close(fd);
    return got;
}

}  // namespace

TEST(Discovery, EmulatorAnswersEveryRecorderThenTheScriptedFaults) {
    emulator::EmulatorOptions o;
    o.DiscoveryPort = 0;
    emulator::RecorderEmulator emu(o);
    auto profile = emulator::MakeRecorderProfile("2.1.160");
    profile.FactoryNumber = 4242;
    emu.AddDiscoveryIdentity(emulator::MakeDiscoveryIdentity(profile, 1));
    emu.AddDiscoveryIdentity(emulator::MakeDiscoveryIdentity(profile, 5));
    using F = emulator::DiscoveryFault;
    for (F f : {F::Short, F::StaleId, F::UnknownModel, F::TextPastEnd, F::Oversize}) emu.AddDiscoveryFault(f);
    emu.Start();

    const auto datagrams = AskResponder(emu.DiscoveryPort(), 0xCAFE0001);
    ASSERT_EQ(datagrams.size(), 7u);
    std::vector<std::uint32_t> kept;
    for (const Bytes& d : datagrams) {
        // Above the receive buffer a datagram is lost before any check.
        if (d.size() > DiscoveryReplyMaxSize) continue;
        if (auto r = ParseDiscoveryReply(d, 0xCAFE0001)) {
            kept.push_back(r->ReplyWord);
            EXPECT_EQ(r->Name, "Зав. № 4242");
            EXPECT_EQ(r->Description, "Зав. № 4242 / " + profile.ProductCode + " / v" + IPToText(profile.Firmware) + " / " +
                                          IPToText(profile.Measuring));
        }
    }
    EXPECT_EQ(kept, (std::vector<std::uint32_t>{1, 5}));
    EXPECT_EQ(datagrams.back().size(), 1501u);
}

// ---- The serial scan on a scripted line ----

namespace {

struct Probe {
    std::uint32_t Baud, Parity, StopBits, Timeout, Address;
    bool operator==(const Probe&) const = default;
};

// What a scripted address answers: nothing, identification objects, or an exception.
struct Answer {
    int Objects = -1;  // -1: no reply
    int Exception = 0;
};

class ScriptedLine : public CModbusRTU {
public:
    std::function<Answer(const Probe&)> Script = [](const Probe&) { return Answer{}; };
    std::vector<Probe> Probes;
    bool FailOpen = false;
    int Opens = 0, Closes = 0;

    bool IsOpen() const override { return FOpen; }
    void Open() override {
        if (FailOpen) RaiseSysError(ModbusMaster::sMBConnectError, 2);
        FOpen = true;
        ++Opens;
    }
    void Close() override {
        if (FOpen) ++Closes;
        FOpen = false;
    }
    void Transact(std::uint8_t unit, TBaseModbusMessage& m) override {
        EXPECT_TRUE(FOpen);
        EXPECT_EQ(m.RetryCount(), 0u);
        const Probe p{BaudRate(), Parity(), StopBits(), GetReplyTimeout(), unit};
        Probes.push_back(p);
        const Answer a = Script(p);
        if (a.Objects < 0) throw ModbusMaster::EMBReplyTimeoutError(GetDescription(unit), 0);
        m.SetReplyTimeMs(12);
        std::uint8_t* r = m.Reply();
        r[0] = unit;
        if (a.Exception) {
            r[1] = 0x80 | 43;
            throw ModbusMaster::EMBServerException(GetDescription(unit), a.Exception);
        }
        r[1] = 43;
        std::uint8_t* d = m.ReplyData();
        std::size_t n = 0;
        for (std::uint8_t b : {14, 1, 1, 0, 0}) d[n++] = b;
        d[n++] = static_cast<std::uint8_t>(a.Objects);
        for (int id = 0; id < a.Objects; ++id) {
            const std::string text = id == 1 ? "\xD0\xE5\xE3" : "T" + std::to_string(id);
            d[n++] = static_cast<std::uint8_t>(id);
            d[n++] = static_cast<std::uint8_t>(text.size());
            for (char c : text) d[n++] = static_cast<std::uint8_t>(c);
        }
        m.SetReplyLength(static_cast<std::uint16_t>(n + 2));
    }

private:
    bool FOpen = false;
};

struct Scan {
    std::shared_ptr<ScriptedLine> Line = std::make_shared<ScriptedLine>();
    std::vector<TRSScanReport> Reports;

    Scan() { Line->SetParams("ttyS7", 9600, ModbusMaster::mbpNone, ModbusMaster::mbsOne); }

    void Run(std::vector<std::uint32_t> rates, std::vector<int> parities, std::vector<int> stops, std::uint32_t first,
             std::uint32_t last, std::uint32_t timeout) {
        TRSScanThread t(Line, [this](const TRSScanReport& r) { Reports.push_back(r); }, first, last, timeout);
        t.BaudRates = std::move(rates);
        t.Parities = std::move(parities);
        t.StopBitsList = std::move(stops);
        t.Run();
    }
    std::vector<TRSScanReport> OfKind(int kind) const {
        std::vector<TRSScanReport> out;
        for (const auto& r : Reports)
            if (r.Kind == kind) out.push_back(r);
        return out;
    }
};

}  // namespace

TEST(SerialScan, OrderIsRateParityStopBitsAddress) {
    Scan s;
    s.Run({1200, 9600}, {0, 1, 2}, {0, 1}, 1, 10, 100);
    // Two rates, three parities, two stop-bit settings, ten addresses.
    ASSERT_EQ(s.Line->Probes.size(), 120u);
    std::size_t i = 0;
    for (std::uint32_t baud : {1200u, 9600u})
        for (std::uint32_t parity : {0u, 1u, 2u})
            for (std::uint32_t stop : {0u, 1u})
                for (std::uint32_t address = 1; address <= 10; ++address, ++i) {
                    const Probe& p = s.Line->Probes[i];
                    EXPECT_EQ(std::tie(p.Baud, p.Parity, p.StopBits, p.Address),
                              std::tie(baud, parity, stop, address))
                        << "probe " << i;
                }
    // Each combination opens and closes the line once.
    EXPECT_EQ(s.Line->Opens, 12);
    EXPECT_EQ(s.Line->Closes, 12);
    const auto progress = s.OfKind(rskProgress);
    ASSERT_EQ(progress.size(), 120u);
    EXPECT_EQ(progress.front().Text, "ttyS7 / 1200 / нет / 1 / 1");
    EXPECT_EQ(progress[10].Text, "ttyS7 / 1200 / нет / 2 / 1");
    EXPECT_EQ(progress.back().Text, "ttyS7 / 9600 / четный / 2 / 10");
    EXPECT_EQ(progress.back().ProbeCount, 119u);
    ASSERT_EQ(s.Reports.back().Kind, rskFinished);
    EXPECT_EQ(s.Reports.back().ProbeCount, 120u);
}

TEST(SerialScan, AddressesCountDownAndSingle) {
    Scan down;
    down.Run({9600}, {0}, {0}, 5, 3, 100);
    std::vector<std::uint32_t> asked;
    for (const auto& p : down.Line->Probes) asked.push_back(p.Address);
    EXPECT_EQ(asked, (std::vector<std::uint32_t>{5, 4, 3}));

    Scan one;
    one.Run({9600}, {0}, {0, 1}, 7, 7, 100);
    EXPECT_EQ(one.Line->Probes.size(), 2u);
}

TEST(SerialScan, ReplyTimeoutPerRate) {
    const std::vector<std::uint32_t> rates(std::begin(ScanBaudRates), std::end(ScanBaudRates));
    Scan s;
    s.Run(rates, {0}, {0}, 1, 1, 1);
    std::vector<std::uint32_t> timeouts;
    for (const auto& p : s.Line->Probes) timeouts.push_back(p.Timeout);
    EXPECT_EQ(timeouts, (std::vector<std::uint32_t>{587, 74, 37, 19, 13, 7, 4}));

    Scan user;
    user.Run({1200, 9600}, {0}, {0}, 1, 1, 100);
    EXPECT_EQ(user.Line->Probes[0].Timeout, 587u);
    EXPECT_EQ(user.Line->Probes[1].Timeout, 100u);
}

TEST(SerialScan, ReportsOfAnswers) {
    Scan s;
    s.Line->Script = [](const Probe& p) {
        switch (p.Address) {
            case 2: return Answer{3, 0};
            case 3: return Answer{2, 0};  // asked and counted, not listed
            case 4: return Answer{0, 1};
            default: return Answer{};
        }
    };
    s.Run({19200}, {0}, {1}, 1, 5, 50);
    const auto found = s.OfKind(rskIdentified);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Text, "T0 / Рег / T2");
    EXPECT_EQ(found[0].Address, 2u);
    EXPECT_EQ(found[0].BaudRate, 19200u);
    EXPECT_EQ(found[0].StopBits, 1u);
    EXPECT_EQ(found[0].LastReplyMs, 12u);
    EXPECT_EQ(found[0].ProbeCount, 2u);
    const auto exceptions = s.OfKind(rskException);
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(exceptions[0].Text, "SERVER EXCEPTION [1]");
    EXPECT_EQ(exceptions[0].Address, 4u);
    EXPECT_EQ(exceptions[0].ProbeCount, 4u);
    EXPECT_EQ(s.Reports.back().Kind, rskFinished);
    EXPECT_EQ(s.Reports.back().ProbeCount, 5u);
}

TEST(SerialScan, PortThatCannotOpenEndsTheScan) {
    Scan s;
    s.Line->FailOpen = true;
    s.Run({9600, 19200}, {0}, {0}, 1, 3, 100);
    EXPECT_TRUE(s.Line->Probes.empty());
    ASSERT_EQ(s.Reports.size(), 1u);
    EXPECT_EQ(s.Reports[0].Kind, rskFailed);
    EXPECT_EQ(s.Reports[0].Text.rfind("Error connecting to ttyS7:\n", 0), 0u) << s.Reports[0].Text;
    EXPECT_GT(s.Reports[0].Text.size(), std::string("Error connecting to ttyS7:\n").size());
}

TEST(SerialScan, TerminationEndsWithoutFinalReport) {
    Scan s;
    std::shared_ptr<TRSScanThread> t;
    s.Line->Script = [&](const Probe& p) {
        if (p.Address == 3) t->Terminate();
        return Answer{3, 0};
    };
    t = std::make_shared<TRSScanThread>(s.Line, [&](const TRSScanReport& r) { s.Reports.push_back(r); }, 1, 10, 100);
    t->BaudRates = {9600, 19200};
    t->Parities = {0};
    t->StopBitsList = {0};
    t->Start();
    t->Join();
    // The answer in hand when the stop came is not reported.
    EXPECT_EQ(s.Line->Probes.size(), 3u);
    EXPECT_EQ(s.OfKind(rskIdentified).size(), 2u);
    EXPECT_TRUE(s.OfKind(rskFinished).empty());
    EXPECT_FALSE(s.Line->IsOpen());
}

// ---- Over a pseudo-terminal with gated recorders ----

TEST(SerialScan, FindsGatedRecordersOnlyAtTheirSettings) {
    auto o = testsupport::EmulatorOn({testsupport::Link::Pty}, 1, "scan");
    emulator::RecorderEmulator emu(o);
    const auto profile = emulator::MakeRecorderProfile("2.1.160");
    emulator::InstallRecorderProfile(emu.GetDevice(), profile);
    emulator::InstallRecorderProfile(emu.AddDevice(5), profile);
    for (std::uint8_t unit : {1, 5}) emu.SetLineGate(unit, {19200, 0, 2});
    emu.Start();

    auto line = std::make_shared<CModbusRTU>();
    line->SetParams(o.PtyLink, 9600, ModbusMaster::mbpNone, ModbusMaster::mbsOne);
    std::vector<TRSScanReport> found;
    TRSScanThread t(line, [&](const TRSScanReport& r) {
        if (r.Kind == rskIdentified || r.Kind == rskFailed) found.push_back(r);
    }, 1, 5, 20);
    t.BaudRates = {19200, 38400};
    t.Parities = {0};
    t.StopBitsList = {0, 1};
    t.Run();
    emu.Stop();

    ASSERT_EQ(found.size(), 2u);
    const std::string ident = profile.Vendor + " / " + profile.ProductCode + " / " + profile.Revision;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(found[i].Kind, rskIdentified);
        EXPECT_EQ(found[i].Address, i == 0 ? 1u : 5u);
        EXPECT_EQ(found[i].BaudRate, 19200u);
        EXPECT_EQ(found[i].StopBits, 1u);
        EXPECT_EQ(found[i].Text, ident);
        EXPECT_EQ(found[i].Port, o.PtyLink);
    }
}
