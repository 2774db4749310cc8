// The serial transport's framing, checks, retries and pauses against a
// scripted port, where every byte and every read is under the test's hand.

#include <gtest/gtest.h>

#include "base/Crc16.h"
#include "opc/server/ModbusTransport.h"
#include "tests/opc/server/ScriptedPort.h"

using namespace opcserver;
using opctest::ScriptedPort;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes WithCrc(Bytes frame) {
    const std::uint16_t crc = ModbusMaster::CalcCRC16(frame.data(), frame.size());
    frame.push_back(static_cast<std::uint8_t>(crc));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    return frame;
}

struct SerialFixture : ::testing::Test {
    SerialFixture() {
        auto port = std::make_unique<ScriptedPort>();
        Port = port.get();
        Link = std::make_unique<CModbusRTU>(std::move(port));
        Link->SetParams("scripted", 115200, 0, 0);
    }
    ScriptedPort* Port;
    std::unique_ptr<CModbusRTU> Link;
};

}  // namespace

TEST_F(SerialFixture, ReplyEndsWhereItsCrcFirstMatches) {
    Port->Answers.push_back({WithCrc({1, 3, 2, 0x12, 0x34}), {0x55, 0x66}});
    TModbusCommand3 read(0x10, 1);
    ASSERT_EQ(Link->Transact(1, read, 100, 0), S_OK);
    EXPECT_EQ(read.GetWord(0), 0x1234);
    EXPECT_EQ(read.Reply.Length(), 5);
    EXPECT_EQ(Port->Pending.size(), 1u);  // the trailing bytes were never read
    ASSERT_EQ(Port->Written.size(), 1u);
    EXPECT_EQ(Port->Written[0], WithCrc({1, 3, 0, 0x10, 0, 1}));
}

TEST_F(SerialFixture, ReplyInPiecesIsGathered) {
    const Bytes frame = WithCrc({1, 3, 4, 1, 2, 3, 4});
    Port->Answers.push_back({Bytes(frame.begin(), frame.begin() + 2), Bytes(frame.begin() + 2, frame.begin() + 5),
                             Bytes(frame.begin() + 5, frame.end())});
    TModbusCommand3 read(0, 2);
    ASSERT_EQ(Link->Transact(1, read, 100, 0), S_OK);
    EXPECT_EQ(read.GetDWord(0), 0x03040102u);
}

TEST_F(SerialFixture, ResultCodes) {
    struct Case {
        const char* Name;
        std::vector<Bytes> Answer;
        HRESULT Result;
    };
    Bytes badCrc = WithCrc({1, 3, 2, 0, 7});
    badCrc.back() ^= 0xFF;
    const Case cases[] = {
        {"nothing", {}, MB_E_RECEIVE},
        {"one byte", {{1}}, MB_E_RECEIVE},
        {"three bytes", {{1, 3, 2}}, MB_E_RECEIVE},
        {"bad crc", {badCrc}, MB_E_CRC},
        {"other unit", {WithCrc({2, 3, 2, 0, 7})}, MB_E_UNIT},
        {"other function", {WithCrc({1, 4, 2, 0, 7})}, MB_E_FUNCTION},
        {"refused by the message", {WithCrc({1, 3, 4, 0, 7, 0, 8})}, MB_E_REPLY},
        {"exception", {WithCrc({1, 0x83, 2})}, MB_E_EXCEPTION},
        {"exception, long", {WithCrc({1, 0x83, 2, 9})}, MB_E_EXCEPTION},
        {"good", {WithCrc({1, 3, 2, 0, 7})}, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Port->Answers.assign(1, c.Answer);
        TModbusCommand3 read(0, 1);
        EXPECT_EQ(Link->Transact(1, read, 20, 0), c.Result);
    }
    Port->Answers.assign(1, {WithCrc({1, 0x83, 2})});
    TModbusCommand3 read(0, 1);
    ASSERT_EQ(Link->Transact(1, read, 20, 0), MB_E_EXCEPTION);
    EXPECT_EQ(read.Reply.Length(), 3);
    EXPECT_EQ(read.GetExceptionCode(), 2);
}

TEST_F(SerialFixture, OnlyAGarbledReplyPausesBeforeTheNextAttempt) {
    // A stop right after the reply ends the pause, if there is one, at once.
    rtl::TEvent stop(true, false);
    Link->SetStopEvent(&stop);
    Port->StopWhenDrained = &stop;
    struct Case {
        const char* Name;
        std::vector<Bytes> Answer;
        HRESULT Result;
    };
    const Case cases[] = {
        {"no bytes: no pause", {}, MB_E_RECEIVE},
        {"one byte: pause", {{1}}, E_ABORT},
        {"three bytes: pause", {{1, 3, 2}}, E_ABORT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        stop.ResetEvent();
        Port->Answers.assign(1, c.Answer);
        TModbusCommand3 read(0, 1);
        EXPECT_EQ(Link->Transact(1, read, 20, 0), c.Result);
    }

    // Without the stop the pause lasts the character time-out and the reply time-out.
    Port->StopWhenDrained = nullptr;
    stop.ResetEvent();
    Port->Answers.assign(1, {{1, 3}});
    TModbusCommand3 read(0, 1);
    const auto start = rtl::MonotonicMs();
    EXPECT_EQ(Link->Transact(1, read, 150, 0), MB_E_RECEIVE);
    EXPECT_GE(rtl::MonotonicMs() - start, 150u + Link->CharTimeout());
}

TEST_F(SerialFixture, AttemptsAreRetriesPlusOne) {
    for (const std::uint32_t retries : {0u, 2u}) {
        SCOPED_TRACE(retries);
        Port->Written.clear();
        TModbusCommand3 read(0, 1);
        EXPECT_EQ(Link->Transact(1, read, 20, retries), MB_E_RECEIVE);
        EXPECT_EQ(Port->Written.size(), retries + 1);
    }
    // A failure and then a good reply.
    Port->Written.clear();
    Port->Answers = {{{1}}, {WithCrc({1, 3, 2, 0, 9})}};
    TModbusCommand3 read(0, 1);
    EXPECT_EQ(Link->Transact(1, read, 20, 2), S_OK);
    EXPECT_EQ(Port->Written.size(), 2u);
    EXPECT_EQ(read.GetWord(0), 9);
}

TEST_F(SerialFixture, BroadcastReadsNoReply) {
    Port->Answers.push_back({WithCrc({0, 6, 0, 1, 0, 2})});
    TModbusCommand16WriteRegisters write(1, 1);
    write.SetRegister(0, 2);
    const auto start = rtl::MonotonicMs();
    EXPECT_EQ(Link->Transact(0, write, 1000, 2), S_OK);
    EXPECT_GE(rtl::MonotonicMs() - start, SerialFailurePause);
    EXPECT_EQ(Port->Written.size(), 1u);
    EXPECT_EQ(Port->Pending.size(), 1u);
    EXPECT_EQ(Port->Written[0][0], 0);
}

TEST_F(SerialFixture, PreSendHook) {
    TModbusCommand3 refused(0, 1);
    refused.PreSend = [](TBaseModbusMessage&, CBaseModbus&) { return false; };
    EXPECT_NE(Link->Transact(1, refused, 20, 2), S_OK);
    EXPECT_TRUE(Port->Written.empty());

    // Each attempt gets fresh data and a CRC that matches it.
    TModbusCommand3 fresh(0, 1);
    std::uint16_t calls = 0;
    fresh.PreSend = [&](TBaseModbusMessage& m, CBaseModbus& link) {
        EXPECT_EQ(&link, Link.get());
        PutWordBE(m.Request.Data(), static_cast<std::uint16_t>(0x0100 + ++calls));
        return true;
    };
    Port->Answers = {{{1}}, {WithCrc({1, 3, 2, 0, 9})}};
    EXPECT_EQ(Link->Transact(1, fresh, 20, 1), S_OK);
    ASSERT_EQ(Port->Written.size(), 2u);
    EXPECT_EQ(Port->Written[0], WithCrc({1, 3, 0x01, 0x01, 0, 1}));
    EXPECT_EQ(Port->Written[1], WithCrc({1, 3, 0x01, 0x02, 0, 1}));
}

TEST_F(SerialFixture, PortThatCannotOpen) {
    Port->FailOpen = true;
    TModbusCommand3 read(0, 1);
    EXPECT_EQ(Link->Transact(1, read, 20, 0), MB_E_PORT);
    CModbusRTU unset;
    EXPECT_EQ(unset.Open(), E_INVALIDARG);
    unset.SetParams("x", 9600, 3, 0);
    EXPECT_EQ(unset.Open(), E_INVALIDARG);
}

TEST_F(SerialFixture, CharacterTimeouts) {
    struct Case {
        std::uint32_t Baud, T, Char, Total;
    };
    // 44 bit times, at least 4 ms; the total covers 256 characters and 20 %.
    const Case cases[] = {
        {9600, 500, 5, 500}, {9600, 100, 5, 352}, {1200, 100, 37, 2816}, {115200, 1000, 4, 1000}, {19200, 10, 4, 176},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Baud);
        CModbusRTU link;
        link.SetParams("x", c.Baud, 0, 0);
        ASSERT_EQ(link.SetCharTimeouts(c.T), S_OK);
        EXPECT_EQ(link.CharTimeout(), c.Char);
        EXPECT_EQ(link.TotalTimeout(), c.Total);
    }
}

TEST_F(SerialFixture, ControllerFrames) {
    auto answer = [](Bytes head) {
        head.push_back(CalcCRC8(head.data(), head.size()));
        return head;
    };
    Bytes badCrc = answer({1, 0, 5, 0, 0, 7});
    badCrc.back() ^= 1;
    struct Case {
        const char* Name;
        std::vector<Bytes> Answer;
        HRESULT Result;
    };
    const Case cases[] = {
        {"value", {answer({1, 0, 5, 0, 3, 0x34, 0x12}), {0xEE}}, S_OK},
        {"in pieces", {{1, 0}, {5, 0, 0}, {7, answer({1, 0, 5, 0, 0, 7}).back()}}, S_OK},
        {"no answer", {}, MB_E_RECEIVE},
        {"short answer", {{1, 0, 5}}, MB_E_RECEIVE},
        {"bad crc", {badCrc}, MB_E_CRC},
        {"foreign header", {answer({2, 1, 6, 1, 0, 7})}, MB_E_REPLY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Port->Answers.assign(1, c.Answer);
        Port->Written.clear();
        TControllerFrame frame;
        frame.BuildRead(1, 0, 5);
        EXPECT_EQ(Link->ExchangeControllerFrame(frame, 20, 0), c.Result);
        ASSERT_EQ(Port->Written.size(), 1u);
        EXPECT_EQ(Port->Written[0], (Bytes{1, 0, 5, 0, 0x9B}));
    }
    Port->Answers = {{{1, 0}}, {answer({1, 0, 5, 0, 3, 0x34, 0x12})}};
    Port->Written.clear();
    TControllerFrame frame;
    frame.BuildRead(1, 0, 5);
    EXPECT_EQ(Link->ExchangeControllerFrame(frame, 20, 2), S_OK);
    EXPECT_EQ(Port->Written.size(), 2u);
    EXPECT_EQ(frame.AnswerLength, 8u);
    EXPECT_EQ(frame.GetValue().Data, 0x1234u);

    CModbusEth eth;
    EXPECT_EQ(eth.ExchangeControllerFrame(frame, 20, 0), E_FAIL);
}
