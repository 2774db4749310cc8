// The transports against the emulated device over a pseudo-terminal and
// loopback TCP and UDP.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "opc/server/ModbusTransport.h"
#include "tools/recorder-emulator/RecorderEmulator.h"
#include "tools/recorder-emulator/CoilFunctions.h"

using namespace opcserver;
// Names the kind of link for both ends of a test: EmulatorOn opens the emulator's side of it and
// Bus::NewTransport makes the client that fits.
enum class Link { Tcp, Udp, Pty };

namespace {

constexpr std::uint8_t Unit = 7;
// The wait of an exchange the emulator answers: it returns as the reply
// comes, so only a failure waits it out, and a loaded machine never does.
constexpr std::uint32_t Answered = 5000;
// The wait of an exchange answered with an exception or a garbled reply:
// the pause after such a reply lasts as long again, so it is shorter, yet
// still far more than a loaded machine takes to answer.
constexpr std::uint32_t Refused = 500;

// Sets up one endpoint, the one asked for. Port 0 lets the system pick a free port, so tests
// running side by side do not clash; NewTransport reads the real number back from the emulator.
emulator::EmulatorOptions EmulatorOn(Link link) {
    // Together with the process id this number keeps the names of the terminal links apart, among
    // the buses of one process as well as among test processes sharing the temporary directory.
    static int count = 0;
    emulator::EmulatorOptions o;
    o.Unit = Unit;
    if (link == Link::Tcp) o.TcpPort = 0;
    if (link == Link::Udp) o.UdpPort = 0;
    if (link == Link::Pty)
        o.PtyLink = (std::filesystem::temp_directory_path() /
                     ("opc-link-" + std::to_string(::getpid()) + "-" + std::to_string(++count)))
                        .string();
    return o;
}

// The emulator with its coils and one client to it. The constructor starts the emulator, so its
// port or link name can be asked for by the time NewTransport builds an address from it.
class Bus {
public:
    explicit Bus(Link link) : FLinkKind(link), FEmu(EmulatorOn(link)) {
        FEmu.Start();
        FCoils = std::make_shared<emulator::CoilStore>();
        emulator::InstallCoils(FEmu.GetDevice(), FCoils);
    }
    ~Bus() {
        // The client closes before the emulator stops. A test that never called Transport() has no
        // client to close.
        if (FTransport) FTransport->Close();
        FEmu.Stop();
    }
    CBaseModbus& Transport() {
        // Made at the first call and then kept, so the exchanges of a test share one connection
        // state and a stop event set on the transport holds for the later ones too.
        if (!FTransport) FTransport = NewTransport();
        return *FTransport;
    }
    std::unique_ptr<CBaseModbus> NewTransport() {
        if (FLinkKind == Link::Pty) {
            auto rtu = std::make_unique<CModbusRTU>();
            rtu->SetParams(FEmu.PtyLink(), 115200, 0, 0);
            return rtu;
        }
        auto eth = std::make_unique<CModbusEth>();
        const bool tcp = FLinkKind == Link::Tcp;
        // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not compile
        // in a function that returns a pointer.
        EXPECT_EQ(eth->SetUrl(std::string(tcp ? "mbtcp" : "mbudp") + "://127.0.0.1:" +
                              std::to_string(tcp ? FEmu.TcpPort() : FEmu.UdpPort())),
                  S_OK);
        return eth;
    }
    emulator::Device& Dev() { return FEmu.GetDevice(); }
    emulator::RecorderEmulator& Emu() { return FEmu; }
    emulator::CoilStore& Coils() { return *FCoils; }

private:
    Link FLinkKind;
    emulator::RecorderEmulator FEmu;
    std::shared_ptr<emulator::CoilStore> FCoils;
    std::unique_ptr<CBaseModbus> FTransport;
};

class EmulatorLinks : public ::testing::TestWithParam<Link> {};

// The text becomes the end of the test's name, as in Links/EmulatorLinks.StandardFunctions/Tcp, so
// it may hold letters, digits and underscores only.
std::string LinkParamName(const ::testing::TestParamInfo<Link>& info) {
    return info.param == Link::Tcp ? "Tcp" : info.param == Link::Udp ? "Udp" : "Pty";
}

}  // namespace

TEST_P(EmulatorLinks, StandardFunctions) {
    Bus bus(GetParam());
    auto& link = bus.Transport();
    // Each register gets a value of its own, so a read that is one address off shows. Coils 0, 3,
    // 6 and 9 come on, and so do the inputs with an odd offset: 21, 23 and so on.
    for (std::uint16_t i = 0; i < 10; ++i) {
        bus.Dev().SetHoldingRegister(0x100 + i, static_cast<std::uint16_t>(0x1110 * i));
        bus.Dev().SetInputRegister(0x200 + i, static_cast<std::uint16_t>(0xA000 + i));
        bus.Coils().SetCoil(i, i % 3 == 0);
        bus.Coils().SetInput(20 + i, i % 2 == 1);
    }
    // The loop left coil 8 off, as 8 % 3 is 2. Coil 9 is on but lies past the nine coils read
    // below, so it must not show in the second byte.
    bus.Coils().SetCoil(8, true);

    TModbusCommand3 holding(0x100, 3);
    ASSERT_EQ(link.Transact(Unit, holding, Answered, 0), S_OK);
    // Word 2 of the reply is register 0x102, filled with 0x1110 * 2 = 0x2220.
    EXPECT_EQ(holding.GetWord(2), 0x2220);

    TModbusCommand4 input(0x200, 2);
    ASSERT_EQ(link.Transact(Unit, input, Answered, 0), S_OK);
    // The first register is the low word: 0x200 holds 0xA000 and 0x201 holds 0xA001, which
    // together read 0xA001A000.
    EXPECT_EQ(input.GetDWord(0), 0xA001A000u);

    TModbusCommand1 coils(0, 9);
    ASSERT_EQ(link.Transact(Unit, coils, Answered, 0), S_OK);
    // Unit, function, byte count and two bytes for nine coils make five; a checksum or an Ethernet
    // header is not part of this length on any of the links.
    EXPECT_EQ(coils.Reply.Length(), 5);
    EXPECT_EQ(coils.Reply.Data()[1], 0b01001001);  // coils 0, 3, 6
    EXPECT_EQ(coils.Reply.Data()[2], 0b1);         // coil 8

    TModbusCommand2 inputs(20, 4);
    ASSERT_EQ(link.Transact(Unit, inputs, Answered, 0), S_OK);
    // Inputs 20 to 23 fill the bits from the lowest up. Those at 21 and 23 are on, which gives
    // bits 1 and 3.
    EXPECT_EQ(inputs.Reply.Data()[1], 0b1010);

    // Coil 5 was left off by the loop, so finding it on proves the write.
    TModbusCommand5WriteCoil coil(5);
    coil.SetValue(true);
    ASSERT_EQ(link.Transact(Unit, coil, Answered, 0), S_OK);
    EXPECT_TRUE(bus.Coils().Coil(5));

    TModbusCommand16WriteRegisters write(0x300, 2);
    write.SetRegister(0, 0xBEEF);
    write.SetRegister(1, 0x0102);
    ASSERT_EQ(link.Transact(Unit, write, Answered, 0), S_OK);
    EXPECT_EQ(bus.Dev().HoldingRegister(0x301), 0x0102);

    // The device refuses a count of 0: an exception reply, code 3.
    TModbusCommand3 none(0, 0);
    EXPECT_EQ(link.Transact(Unit, none, Refused, 0), MB_E_EXCEPTION);
    // An exception reply is the unit, the function and the code, with no data after them.
    EXPECT_EQ(none.Reply.Length(), 3);
    EXPECT_EQ(none.GetExceptionCode(), emulator::IllegalDataValue);
}

TEST_P(EmulatorLinks, FaultsGiveTheirResultCodes) {
    struct Case {
        const char* Name;
        emulator::FaultKind Kind;
        unsigned Param;
        HRESULT Result;
    };
    // The checksum exists on the serial line alone and the transaction id on Ethernet alone. Each
    // of these two faults therefore leaves the other kind of link untouched, and the exchange
    // there must succeed.
    const bool serial = GetParam() == Link::Pty;
    const Case cases[] = {
        {"no reply", emulator::FaultKind::NoReply, 0, MB_E_RECEIVE},
        {"other unit", emulator::FaultKind::WrongUnit, 0, MB_E_UNIT},
        {"exception 4", emulator::FaultKind::Exception, 4, MB_E_EXCEPTION},
        {"short reply", emulator::FaultKind::ShortReply, 1, MB_E_REPLY},
        {"bad crc", emulator::FaultKind::BadCrc, 0, serial ? MB_E_CRC : S_OK},
        {"other transaction", emulator::FaultKind::WrongTransaction, 0, serial ? S_OK : MB_E_RECEIVE},
    };
    // One bus serves the whole table, so a case that left the link in a bad state would also fail
    // the cases after it.
    Bus bus(GetParam());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        bus.Dev().ClearFaults();
        bus.Dev().ClearLog();
        // The fault is for function 3 and strikes once: the read under test takes it, and the read
        // at the end of the turn gets a normal reply.
        bus.Dev().AddFault({c.Kind, 3, 1, 1, c.Param});
        TModbusCommand3 read(0, 2);
        // Silence is waited out in full, so its wait stays short.
        const bool silent = c.Result == MB_E_RECEIVE;
        EXPECT_EQ(bus.Transport().Transact(Unit, read, silent ? 150 : Refused, 0), c.Result);
        // A loaded emulator may take a swallowed request after the wait ended.
        EXPECT_TRUE(bus.Dev().WaitForRequests(1, std::chrono::seconds(5)));
        // No retries are allowed, so even a failed exchange must have sent its request just once.
        EXPECT_EQ(bus.Dev().RequestCount(), 1u);
        if (c.Kind == emulator::FaultKind::Exception) {
            EXPECT_EQ(read.Reply.Length(), 3);
            EXPECT_EQ(read.GetExceptionCode(), 4);
        }
        // A garbled line must not spoil the next exchange.
        TModbusCommand3 next(0, 1);
        EXPECT_EQ(bus.Transport().Transact(Unit, next, Answered, 0), S_OK);
    }
}

TEST_P(EmulatorLinks, PreSendHookThatRefusesSendsNothing) {
    Bus bus(GetParam());
    TModbusCommand3 read(0, 1);
    // A hook that returns false calls the exchange off. The emulator's empty log then shows that
    // nothing went out, which the result code alone would not.
    read.PreSend = [](TBaseModbusMessage&, CBaseModbus&) { return false; };
    EXPECT_NE(bus.Transport().Transact(Unit, read, 200, 0), S_OK);
    EXPECT_FALSE(bus.Dev().WaitForRequests(1, std::chrono::milliseconds(100)));

    TModbusCommand16WriteRegisters write(0x40, 1);
    // The hook fills in the value at the last moment before the message goes out, so the register
    // must receive 0x4242 although nothing was set when the command was built. It gets the base
    // type; the cast holds because this hook is set on a write command.
    write.PreSend = [](TBaseModbusMessage& m, CBaseModbus&) {
        static_cast<TModbusCommand16WriteRegisters&>(m).SetRegister(0, 0x4242);
        return true;
    };
    EXPECT_EQ(bus.Transport().Transact(Unit, write, Answered, 0), S_OK);
    EXPECT_EQ(bus.Dev().HoldingRegister(0x40), 0x4242);
}

// The reply is delayed by 5 seconds and the exchange would wait 10, so an end within 3 seconds can
// come from the stop alone.
TEST_P(EmulatorLinks, StopEndsAWaitingExchange) {
    Bus bus(GetParam());
    // The event has to stay set once signalled, as the last exchange of this test must find it so
    // and refuse to start.
    rtl::TEvent stop(true, false);
    bus.Transport().SetStopEvent(&stop);
    bus.Dev().AddFault({emulator::FaultKind::Delay, 3, 1, 1, 5000});
    // The exchange blocks, so it gets a thread. Without std::launch::async the call could be
    // deferred until done.get(), and the request awaited below would never come.
    auto done = std::async(std::launch::async, [&] {
        TModbusCommand3 read(0, 1);
        return bus.Transport().Transact(Unit, read, 10000, 2);
    });
    // Waits for the request to arrive, so that the stop meets an exchange waiting for its reply
    // and not one yet to begin.
    ASSERT_TRUE(bus.Dev().WaitForRequests(1, std::chrono::seconds(5)));
    stop.SetEvent();
    ASSERT_EQ(done.wait_for(std::chrono::seconds(3)), std::future_status::ready);
    EXPECT_EQ(done.get(), E_ABORT);
    EXPECT_EQ(bus.Dev().RequestCount(), 1u);  // no retry after a stop
    // Another exchange on a stopped network does not start.
    TModbusCommand3 again(0, 1);
    EXPECT_EQ(bus.Transport().Transact(Unit, again, 100, 0), E_ABORT);
}

INSTANTIATE_TEST_SUITE_P(Links, EmulatorLinks, ::testing::Values(Link::Pty, Link::Tcp, Link::Udp), LinkParamName);

// The reply with a foreign id costs the first attempt. The one retry must go out on a second
// connection and under another id, which the two log entries show.
TEST(EmulatorTcp, ForeignTransactionReopensWithANewId) {
    Bus bus(Link::Tcp);
    bus.Dev().AddFault({emulator::FaultKind::WrongTransaction, 3, 1, 1, 0});
    TModbusCommand3 read(0, 1);
    EXPECT_EQ(bus.Transport().Transact(Unit, read, Answered, 1), S_OK);
    const auto log = bus.Dev().Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_NE(log[0].Connection, log[1].Connection);
    EXPECT_NE(log[0].Transaction, log[1].Transaction);
    EXPECT_EQ(bus.Emu().TcpConnections(), 2u);
}

TEST(EmulatorTcp, ExceptionWithRetriesTwoGoesThreeTimesOnThreeConnections) {
    Bus bus(Link::Tcp);
    // With 0 in the fourth place the fault strikes every matching request, so all three attempts
    // fail; with 1 there the second would have succeeded.
    bus.Dev().AddFault({emulator::FaultKind::Exception, 3, 1, 0, 2});
    TModbusCommand3 read(0, 1);
    const auto start = rtl::MonotonicMs();
    EXPECT_EQ(bus.Transport().Transact(Unit, read, Answered, 2), MB_E_EXCEPTION);
    // Three attempts have two pauses between them. This is a lower bound only, so a slow machine
    // cannot fail it.
    EXPECT_GE(rtl::MonotonicMs() - start, 2 * EthernetRetryPause);
    const auto log = bus.Dev().Requests();
    ASSERT_EQ(log.size(), 3u);
    // Numbers that follow one another show that each attempt opened just one new connection.
    EXPECT_EQ(log[0].Connection + 1, log[1].Connection);
    EXPECT_EQ(log[1].Connection + 1, log[2].Connection);
    EXPECT_EQ(read.GetExceptionCode(), 2);
}

TEST(EmulatorTcp, RefusedConnectFailsAtOnce) {
    std::uint16_t port;
    {
        // The inner scope ends the emulator before the client is made, which leaves a port number
        // that was free to listen on a moment ago and has no listener now.
        Bus bus(Link::Tcp);
        port = bus.Emu().TcpPort();
    }
    CModbusEth eth;
    ASSERT_EQ(eth.SetUrl("127.0.0.1:" + std::to_string(port)), S_OK);
    TModbusCommand3 read(0, 1);
    EXPECT_EQ(eth.Transact(Unit, read, 300, 2), MB_E_CONNECT);
    EXPECT_FALSE(eth.IsOpen());
}

// The device answers the first request after its time-out, and before it
// reads the next one, so that late reply is the first datagram the next
// exchange gets: it must neither fail that exchange nor leave the link a
// reply behind.
TEST(EmulatorUdp, AReplyAfterItsTimeOutSpoilsNoLaterExchange) {
    Bus bus(Link::Udp);
    bus.Dev().SetHoldingRegister(0, 0x1234);
    // The reply leaves after 600 ms while the first read waits 150, so it falls into the exchange
    // that follows.
    bus.Dev().AddFault({emulator::FaultKind::Delay, 3, 1, 1, 600});
    TModbusCommand3 late(0, 1);
    EXPECT_EQ(bus.Transport().Transact(Unit, late, 150, 0), MB_E_RECEIVE);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        TModbusCommand3 read(0, 1);
        ASSERT_EQ(bus.Transport().Transact(Unit, read, Answered, 0), S_OK);
        EXPECT_EQ(read.GetWord(0), 0x1234);
    }
    // One request for the late read and one for each turn: the stale datagram caused no further
    // sending.
    EXPECT_EQ(bus.Dev().RequestCount(), 3u);
}

// Unit 0 addresses every device on a serial line and none may reply, so the write counts as done
// once it is sent.
TEST(EmulatorSerial, BroadcastIsWrittenAndNotAnswered) {
    Bus bus(Link::Pty);
    TModbusCommand16WriteRegisters write(0x10, 1);
    write.SetRegister(0, 5);
    EXPECT_EQ(bus.Transport().Transact(0, write, 500, 2), S_OK);
    ASSERT_TRUE(bus.Dev().WaitForRequests(1, std::chrono::seconds(2)));
    const auto log = bus.Dev().Requests();
    // Two retries were allowed, yet one request is logged: the missing answer to a broadcast is no
    // failure to repeat.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].Unit, 0);
    EXPECT_FALSE(log[0].Answered);
    EXPECT_EQ(bus.Dev().DiscardedFrames(), 0u);
}

// The retry count leaves out the first attempt: 0 retries give one request and 2 give three. The
// log and the faults are cleared each turn so that the counts do not add up.
TEST(EmulatorSerial, RetriesCountAttempts) {
    Bus bus(Link::Pty);
    for (const std::uint32_t retries : {0u, 2u}) {
        SCOPED_TRACE(retries);
        bus.Dev().ClearLog();
        bus.Dev().ClearFaults();
        bus.Dev().AddFault({emulator::FaultKind::NoReply, 3, 1, 0, 0});
        TModbusCommand3 read(0, 1);
        EXPECT_EQ(bus.Transport().Transact(Unit, read, 80, retries), MB_E_RECEIVE);
        // The last request may still be on its way through the terminal.
        EXPECT_TRUE(bus.Dev().WaitForRequests(retries + 1, std::chrono::seconds(5)));
        EXPECT_EQ(bus.Dev().RequestCount(), retries + 1);
    }
}

TEST(EthernetUrl, Texts) {
    struct Case {
        const char* Text;
        HRESULT Result;
        std::uint32_t Kind;
        const char* Host;
        std::uint16_t Port;
    };
    // The scheme is read in any case of letters and may be missing, which means TCP. A port that
    // is absent or 0 becomes 502, and a path after the host is dropped.
    const Case cases[] = {
        {"192.168.0.5", S_OK, CModbusEth::Tcp, "192.168.0.5", 502},
        {"MBUDP://host:1502", S_OK, CModbusEth::Udp, "host", 1502},
        {"mbtcp://host:0", S_OK, CModbusEth::Tcp, "host", 502},
        {"MbTcp://10.0.0.1/path", S_OK, CModbusEth::Tcp, "10.0.0.1", 502},
        {"http://host:80", E_FAIL, 0, "", 0},
        {"mbudp://", E_FAIL, 0, "", 0},
        {"mbtcp://:1502", E_FAIL, 0, "", 0},
        // Not a URL: taken whole as a host name, which then fails to resolve.
        {"host:99999", S_OK, CModbusEth::Tcp, "mbtcp://host:99999", 502},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        CModbusEth eth;
        EXPECT_EQ(eth.SetUrl(c.Text), c.Result);
        // The text is kept as given even when SetUrl refuses it, so this check stands before the
        // refused cases leave the turn.
        EXPECT_EQ(eth.ConnectionText(), c.Text);
        if (c.Result != S_OK) continue;
        EXPECT_EQ(eth.GetKind(), c.Kind);
        EXPECT_EQ(eth.Host(), c.Host);
        EXPECT_EQ(eth.Port(), c.Port);
    }
    CModbusEth other;
    // A kind the transport does not know is reported by the exchange, as E_FAIL and not as a
    // connect or receive error.
    other.SetKind(5);
    TModbusCommand3 read(0, 1);
    EXPECT_EQ(other.Transact(1, read, 100, 0), E_FAIL);
}
