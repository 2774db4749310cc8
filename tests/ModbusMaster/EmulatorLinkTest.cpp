// The master against the recorder emulator over loopback TCP and UDP and a
// pseudo-terminal: retries, pauses, reconnects, cancel and the error each
// failure ends in, with the emulator's log as the witness of the wire.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ModbusMaster/RegisterMessages.h"
#include "ModbusMaster/ModbusMaster.h"
#include "ModbusMaster/ModbusRTU.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/RecorderEmulator.h"

using namespace ModbusMaster;
using emulator::FaultKind;
using emulator::LinkKind;

namespace {

using testsupport::Link;
using testsupport::TReadRegisters;
using testsupport::TWriteRegisters;

constexpr std::uint8_t Unit = 7;

// Records every pause and takes it at once (unless the event is set), so
// the retry pauses can be checked without the suite waiting them out.
class RecordingClock : public TMBClock {
public:
    struct Wait {
        rtl::TEvent* Event;
        std::uint32_t Ms;
    };
    std::uint64_t NowMs() override { return SystemMBClock().NowMs(); }
    rtl::TWaitResult WaitEvent(rtl::TEvent& event, std::uint32_t ms) override {
        {
            std::lock_guard lock(FLock);
            FWaits.push_back({&event, ms});
        }
        return event.WaitFor(0) == rtl::wrSignaled ? rtl::wrSignaled : rtl::wrTimeout;
    }
    std::vector<std::uint32_t> WaitsOn(rtl::TEvent& event) const {
        std::lock_guard lock(FLock);
        std::vector<std::uint32_t> out;
        for (const auto& w : FWaits)
            if (w.Event == &event) out.push_back(w.Ms);
        return out;
    }

private:
    mutable std::mutex FLock;
    std::vector<Wait> FWaits;
};

template <class E>
E Raised(CBaseModbus& link, std::uint8_t unit, TBaseModbusMessage& message) {
    try {
        link.Transact(unit, message);
    } catch (const E& e) {
        return e;
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another error: " << e.what();
        throw;
    }
    ADD_FAILURE() << "the exchange succeeded";
    throw std::runtime_error("no error");
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------- TCP and UDP

class EthLink : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        for (std::uint16_t i = 0; i < 16; ++i) Dev().SetHoldingRegister(i, static_cast<std::uint16_t>(0x100 + i));
        const auto& emu = FRecorder.Emulator();
        const std::uint16_t port = Tcp() ? emu.TcpPort() : emu.UdpPort();
        FLink = std::make_unique<CModbusEth>(std::string(GetParam()) + "://127.0.0.1:" + std::to_string(port));
        FLink->SetClock(&FClock);
    }
    bool Tcp() const { return std::string(GetParam()) == "mbtcp"; }
    emulator::Device& Dev() { return FRecorder.Dev(); }
    void ReadOnce() {
        TReadRegisters read(3, 0, 2);
        FLink->Transact(Unit, read);
        EXPECT_EQ(read.Values(), (std::vector<std::uint16_t>{0x100, 0x101}));
    }

    // The link goes before the emulator stops, and the clock after both.
    RecordingClock FClock;
    testsupport::EmulatorSession FRecorder{testsupport::EmulatorOn({Link::Tcp, Link::Udp}, Unit)};
    std::unique_ptr<CModbusEth> FLink;
};

TEST_P(EthLink, TransactionIdWrapsAt65536) {
    FLink->SetTransactionCounter(65534);
    for (int i = 0; i < 3; ++i) ReadOnce();
    const auto log = Dev().Requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].Transaction, 65534);
    EXPECT_EQ(log[1].Transaction, 65535);
    EXPECT_EQ(log[2].Transaction, 0);
    EXPECT_EQ(log[0].Unit, Unit);
    EXPECT_EQ(FLink->TransactionCounter(), 65537u);
    if (Tcp()) {
        EXPECT_EQ(log[2].Connection, 1u);  // one connection for the whole conversation
    }
}

TEST_P(EthLink, IncorrectReplyRetriedAfterPauseOnTheCancelEvent) {
    Dev().AddFault({FaultKind::WrongUnit, 3, 1, 1});
    TReadRegisters read(3, 4, 1);
    FLink->Transact(Unit, read);
    EXPECT_EQ(read.Values(), (std::vector<std::uint16_t>{0x104}));
    EXPECT_EQ(read.AttemptCount(), 1u);
    EXPECT_EQ(FClock.WaitsOn(FLink->CancelEvent()), (std::vector<std::uint32_t>{1000}));
    const auto log = Dev().Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].Transaction, static_cast<std::uint16_t>(log[0].Transaction + 1));
    // TCP connects anew for the retry; UDP keeps its socket.
    if (Tcp()) {
        EXPECT_EQ(log[0].Connection, 1u);
        EXPECT_EQ(log[1].Connection, 2u);
    }
}

TEST_P(EthLink, IncorrectRepliesToTheEndRaise2012) {
    Dev().AddFault({FaultKind::ShortReply, 3, 1, 0});
    TReadRegisters read(3, 0, 2);
    const auto e = Raised<EMBCommError>(*FLink, Unit, read);
    EXPECT_TRUE(Contains(e.Message(), "Некорректный ответ устройства")) << e.Message();
    EXPECT_TRUE(Contains(e.Message(), FLink->GetDescription(Unit))) << e.Message();
    EXPECT_EQ(Dev().RequestCount(), 4u);
    EXPECT_EQ(FClock.WaitsOn(FLink->CancelEvent()), (std::vector<std::uint32_t>{1000, 1000, 1000}));
}

TEST_P(EthLink, SilenceIsOneAttemptThenAReadError) {
    Dev().AddFault({FaultKind::NoReply, -1, 1, 0});
    FLink->SetReplyTimeout(100);
    TReadRegisters read(3, 0, 1);
    const auto e = Raised<EMBSysError>(*FLink, Unit, read);
    EXPECT_TRUE(Contains(e.Message(), "Ошибка чтения данных")) << e.Message();
    // A loaded emulator may take the request only after the master gave up.
    EXPECT_TRUE(Dev().WaitForRequests(1, std::chrono::seconds(5)));
    EXPECT_EQ(Dev().RequestCount(), 1u);
    EXPECT_TRUE(FClock.WaitsOn(FLink->CancelEvent()).empty());
    // The link recovers by itself at the next exchange.
    Dev().ClearFaults();
    ReadOnce();
}

TEST_P(EthLink, CancelFromAnotherThreadHoldsUntilReset) {
    Dev().AddFault({FaultKind::NoReply, -1, 1, 0});
    FLink->SetReplyTimeout(20000);
    std::thread canceller([&] {
        if (Dev().WaitForRequests(1, std::chrono::seconds(10))) FLink->Cancel();
    });
    TReadRegisters read(3, 0, 1);
    Raised<EMBCancelError>(*FLink, Unit, read);
    canceller.join();
    Dev().ClearFaults();
    // Still cancelled: the next exchange ends the same way.
    TReadRegisters again(3, 0, 1);
    Raised<EMBCancelError>(*FLink, Unit, again);
    FLink->ResetCancel();
    ReadOnce();
}

TEST_P(EthLink, DropConnection) {
    ReadOnce();
    if (Tcp()) {
        EXPECT_TRUE(FLink->DropConnection());
        EXPECT_FALSE(FLink->IsOpen());
        EXPECT_FALSE(FLink->DropConnection());
        ReadOnce();
        const auto log = Dev().Requests();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[1].Connection, 2u);
    } else {
        EXPECT_FALSE(FLink->DropConnection());
        EXPECT_TRUE(FLink->IsOpen());
        ReadOnce();
    }
}

TEST_P(EthLink, ExceptionReplyEndsAtOnceAndKeepsTheLink) {
    Dev().AddFault({FaultKind::Exception, 3, 1, 1, 2});
    TReadRegisters read(3, 0, 1);
    const auto e = Raised<EMBServerException>(*FLink, Unit, read);
    EXPECT_EQ(e.ExceptionCode(), 2);
    EXPECT_TRUE(FLink->IsOpen());
    ReadOnce();
    const auto log = Dev().Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].Connection, log[0].Connection);
}

INSTANTIATE_TEST_SUITE_P(Loopback, EthLink, ::testing::Values("mbtcp", "mbudp"),
                         [](const auto& info) { return std::string(info.param).substr(2); });

class TcpLink : public EthLink {};

TEST_P(TcpLink, WrongTransactionReconnectsThenRaises2011) {
    Dev().AddFault({FaultKind::WrongTransaction, 3, 1, 1});
    ReadOnce();
    auto log = Dev().Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].Connection, 2u);

    Dev().ClearLog();
    Dev().AddFault({FaultKind::WrongTransaction, 3, 1, 0});
    TReadRegisters read(3, 0, 1);
    const auto e = Raised<EMBCommError>(*FLink, Unit, read);
    EXPECT_TRUE(Contains(e.Message(), "не соответствует протоколу Modbus")) << e.Message();
    log = Dev().Requests();
    ASSERT_EQ(log.size(), 4u);
    for (std::size_t i = 1; i < log.size(); ++i) EXPECT_NE(log[i].Connection, log[i - 1].Connection);
}

TEST_P(TcpLink, ClosedConnectionAtTheEndIsToldAsClosed) {
    Dev().AddFault({FaultKind::CloseConnection, 3, 1, 0});
    TReadRegisters read(3, 0, 1);
    const auto e = Raised<EMBCommError>(*FLink, Unit, read);
    EXPECT_TRUE(Contains(e.Message(), "Устройство закрыло соединение (принято 0 байт)")) << e.Message();
    EXPECT_EQ(Dev().RequestCount(), 4u);
}

TEST_P(TcpLink, RefusedConnectionIs2002) {
    // A port just bound and released has no listener.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(s);
    CModbusEth refused("mbtcp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
    TReadRegisters read(3, 0, 1);
    const auto e = Raised<EMBSysError>(refused, Unit, read);
    EXPECT_TRUE(Contains(e.Message(), "Ошибка подключения")) << e.Message();
    EXPECT_FALSE(refused.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Loopback, TcpLink, ::testing::Values("mbtcp"),
                         [](const auto& info) { return std::string(info.param).substr(2); });

class UdpLink : public EthLink {};

// A datagram with another transaction id is not the reply: the master keeps
// waiting, so the exchange ends as silence rather than taking it.
TEST_P(UdpLink, ForeignTransactionIsNotTakenAsTheReply) {
    Dev().AddFault({FaultKind::WrongTransaction, 3, 1, 1});
    FLink->SetReplyTimeout(100);
    TReadRegisters read(3, 0, 1);
    const auto e = Raised<EMBSysError>(*FLink, Unit, read);
    EXPECT_TRUE(Contains(e.Message(), "Ошибка чтения данных")) << e.Message();
    EXPECT_TRUE(Dev().WaitForRequests(1, std::chrono::seconds(5)));
    EXPECT_EQ(Dev().RequestCount(), 1u);
    ReadOnce();
}

INSTANTIATE_TEST_SUITE_P(Loopback, UdpLink, ::testing::Values("mbudp"),
                         [](const auto& info) { return std::string(info.param).substr(2); });

// ---------------------------------------------------------------- serial line

class PtyLink : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::uint16_t i = 0; i < 16; ++i) Dev().SetInputRegister(i, static_cast<std::uint16_t>(0x4000 + i));
        FLink = std::make_unique<CModbusRTU>(FRecorder.Emulator().PtyLink(), 115200, mbpNone, mbsOne);
        FLink->SetClock(&FClock);
    }
    emulator::Device& Dev() { return FRecorder.Dev(); }

    RecordingClock FClock;
    testsupport::EmulatorSession FRecorder{Link::Pty, Unit, "master-emu"};
    std::unique_ptr<CModbusRTU> FLink;
};

TEST_F(PtyLink, NormalExchangesAndABroadcast) {
    TWriteRegisters write(3, {0xDEAD, 0xBEEF});
    FLink->Transact(Unit, write);
    EXPECT_EQ(Dev().HoldingRegister(3), 0xDEAD);
    EXPECT_EQ(Dev().HoldingRegister(4), 0xBEEF);
    TReadRegisters holding(3, 3, 2);
    FLink->Transact(Unit, holding);
    EXPECT_EQ(holding.Values(), (std::vector<std::uint16_t>{0xDEAD, 0xBEEF}));
    TReadRegisters input(4, 14, 2);
    FLink->Transact(Unit, input);
    EXPECT_EQ(input.Values(), (std::vector<std::uint16_t>{0x400E, 0x400F}));
    EXPECT_EQ(input.AttemptCount(), 0u);

    TWriteRegisters broadcast(0, {0x0B0B});
    FLink->Transact(0, broadcast);
    EXPECT_EQ(FClock.WaitsOn(FLink->CancelEvent()), (std::vector<std::uint32_t>{200}));
    ASSERT_TRUE(Dev().WaitForRequests(4, std::chrono::seconds(5)));
    const auto log = Dev().Requests();
    EXPECT_EQ(log[3].Unit, 0);
    EXPECT_FALSE(log[3].Answered);
    EXPECT_EQ(Dev().HoldingRegister(0), 0x0B0B);  // carried out all the same
    EXPECT_EQ(Dev().DiscardedFrames(), 0u);
}

// Every garbled reply is read to its end and then waited past for a
// further part, so the wait is spent once per attempt; it must still
// outlast what a loaded machine takes to answer, or an answer that comes
// late is read as the next attempt's.
constexpr std::uint32_t GarbledReplyWaitMs = 500;

TEST_F(PtyLink, BadCrcIsRetried) {
    Dev().AddFault({FaultKind::BadCrc, 4, 1, 1});
    TReadRegisters read(4, 0, 1);
    FLink->SetReplyTimeout(GarbledReplyWaitMs);
    FLink->Transact(Unit, read);
    EXPECT_EQ(read.Values(), (std::vector<std::uint16_t>{0x4000}));
    EXPECT_EQ(read.AttemptCount(), 1u);
    EXPECT_EQ(Dev().RequestCount(), 2u);
    // One pause of attempt x character time-out + reply wait.
    EXPECT_EQ(FClock.WaitsOn(FLink->CancelEvent()),
              (std::vector<std::uint32_t>{FLink->CharTimeout() + GarbledReplyWaitMs}));
}

TEST_F(PtyLink, BadCrcToTheEndRaisesACrcError) {
    Dev().AddFault({FaultKind::BadCrc, 4, 1, 0});
    FLink->SetReplyTimeout(GarbledReplyWaitMs);
    TReadRegisters read(4, 0, 1);
    const auto e = Raised<EMBReplyCRCError>(*FLink, Unit, read);
    EXPECT_TRUE(Contains(e.Message(), "принято 7 байт")) << e.Message();
    EXPECT_EQ(Dev().RequestCount(), 4u);
    const std::uint32_t c = FLink->CharTimeout(), w = GarbledReplyWaitMs;
    EXPECT_EQ(FClock.WaitsOn(FLink->CancelEvent()), (std::vector<std::uint32_t>{c + w, 2 * c + w, 3 * c + w}));
}

TEST_F(PtyLink, SilenceIsRetriedWithoutPausesThenTimesOut) {
    Dev().AddFault({FaultKind::NoReply, -1, 1, 0});
    FLink->SetReplyTimeout(50);
    TReadRegisters read(4, 0, 1);
    const auto e = Raised<EMBReplyTimeoutError>(*FLink, Unit, read);
    EXPECT_TRUE(Contains(e.Message(), "принято 0 байт")) << e.Message();
    EXPECT_TRUE(Contains(e.Message(), FLink->GetDescription(Unit))) << e.Message();
    // The last request may still be on its way through the terminal when the master gives up.
    EXPECT_TRUE(Dev().WaitForRequests(4, std::chrono::seconds(2)));
    EXPECT_EQ(Dev().RequestCount(), 4u);
    EXPECT_TRUE(FClock.WaitsOn(FLink->CancelEvent()).empty());
}

TEST_F(PtyLink, ExceptionReplyEndsAtTheFirstAttempt) {
    TReadRegisters outside(4, 0xFFFF, 2);
    const auto e = Raised<EMBServerException>(*FLink, Unit, outside);
    EXPECT_EQ(e.ExceptionCode(), 2);
    EXPECT_EQ(Dev().RequestCount(), 1u);
}

}  // namespace
