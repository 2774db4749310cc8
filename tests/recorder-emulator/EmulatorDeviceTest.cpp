// The device core without links: frame arithmetic, register functions,
// handlers, the fault script, the request log and the command line.

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include "tools/recorder-emulator/EmulatorCommandLine.h"
#include "tools/recorder-emulator/EmulatorDevice.h"
#include "tools/recorder-emulator/EmulatorWire.h"

using namespace emulator;

namespace {

Bytes Ascii(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes ReadRequest(std::uint8_t function, std::uint16_t address, std::uint16_t count) {
    Bytes pdu{function};
    PutWordBE(pdu, address);
    PutWordBE(pdu, count);
    return pdu;
}

Bytes WriteMultiple(std::uint16_t address, const std::vector<std::uint16_t>& values) {
    Bytes pdu{16};
    PutWordBE(pdu, address);
    PutWordBE(pdu, static_cast<std::uint16_t>(values.size()));
    pdu.push_back(static_cast<std::uint8_t>(2 * values.size()));
    for (auto v : values) PutWordBE(pdu, v);
    return pdu;
}

Reply Ask(Device& d, const Bytes& pdu, std::uint8_t unit = 1, std::uint16_t transaction = 0) {
    return d.Serve(LinkKind::Tcp, 1, transaction, unit, pdu);
}

}  // namespace

TEST(EmulatorWire, Crc16KnownValues) {
    EXPECT_EQ(Crc16(Ascii("123456789")), 0x4B37);
    EXPECT_EQ(Crc16({}), 0xFFFF);
    // A read of ten holding registers from unit 1, as it travels the line.
    const Bytes frame = BuildSerialFrame(1, Bytes{3, 0, 0, 0, 10});
    EXPECT_EQ(frame, (Bytes{1, 3, 0, 0, 0, 10, 0xC5, 0xCD}));
    EXPECT_TRUE(SerialFrameValid(frame));
}

TEST(EmulatorWire, SerialFrameValidity) {
    const Bytes good = BuildSerialFrame(7, Bytes{6, 0, 1, 0x12, 0x34});
    Bytes swapped = good;
    std::swap(swapped[swapped.size() - 1], swapped[swapped.size() - 2]);
    Bytes flipped = good;
    flipped[2] ^= 0x01;
    EXPECT_TRUE(SerialFrameValid(good));
    EXPECT_FALSE(SerialFrameValid(swapped));
    EXPECT_FALSE(SerialFrameValid(flipped));
    // Unit and CRC alone carry no function: not a frame, even with a right CRC.
    EXPECT_FALSE(SerialFrameValid(BuildSerialFrame(1, {})));
    EXPECT_FALSE(SerialFrameValid(Bytes{}));
}

TEST(EmulatorWire, SerialRequestLengthByFunction) {
    struct Case {
        Bytes Received;
        std::optional<std::size_t> Length;
    } cases[] = {
        {{1}, std::nullopt},
        {{1, 3}, 8},
        {{1, 6, 0, 0}, 8},
        {{1, 16, 0, 0, 0, 2}, 7},          // byte count not there yet
        {{1, 16, 0, 0, 0, 2, 4}, 13},
        {{1, 16, 0, 0, 0, 0x7B, 0xF6}, 255},
        {{1, 100, 5}, std::nullopt},       // the recorder's own functions
        {{1, 0x67, 1}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SerialRequestLength(c.Received), c.Length) << int(c.Received.size());
}

TEST(EmulatorWire, NetworkFrameRoundTrip) {
    const Bytes frame = BuildNetworkFrame(0xABCD, 9, Bytes{3, 2, 0x12, 0x34});
    EXPECT_EQ(frame, (Bytes{0xAB, 0xCD, 0, 0, 0, 5, 9, 3, 2, 0x12, 0x34}));
    const NetworkHead h = ParseNetworkHead(frame);
    EXPECT_EQ(h.Transaction, 0xABCD);
    EXPECT_EQ(h.Protocol, 0);
    EXPECT_EQ(h.Length, 5);
    EXPECT_EQ(h.Unit, 9);
}

TEST(EmulatorDevice, RegisterFunctions) {
    Device d(1, 10);
    d.SetHoldingRegister(0, 0x0102);
    d.SetHoldingRegister(9, 0xFFFE);
    d.SetInputRegister(3, 0x8001);

    EXPECT_EQ(Ask(d, ReadRequest(3, 0, 1)).Pdu, (Bytes{3, 2, 0x01, 0x02}));
    EXPECT_EQ(Ask(d, ReadRequest(3, 8, 2)).Pdu, (Bytes{3, 4, 0, 0, 0xFF, 0xFE}));
    EXPECT_EQ(Ask(d, ReadRequest(4, 3, 1)).Pdu, (Bytes{4, 2, 0x80, 0x01}));

    EXPECT_EQ(Ask(d, Bytes{6, 0, 5, 0xBE, 0xEF}).Pdu, (Bytes{6, 0, 5, 0xBE, 0xEF}));
    EXPECT_EQ(d.HoldingRegister(5), 0xBEEF);

    EXPECT_EQ(Ask(d, WriteMultiple(1, {0x1111, 0x2222, 0x3333})).Pdu, (Bytes{16, 0, 1, 0, 3}));
    EXPECT_EQ(d.HoldingRegister(1), 0x1111);
    EXPECT_EQ(d.HoldingRegister(3), 0x3333);
    EXPECT_EQ(Ask(d, ReadRequest(3, 1, 3)).Pdu, (Bytes{3, 6, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33}));
}

TEST(EmulatorDevice, RegisterFunctionExceptions) {
    Device d(1, 10);
    Bytes badCount = WriteMultiple(0, {1, 2});
    badCount[5] = 3;  // byte count disagrees with the register count
    struct Case {
        const char* Name;
        Bytes Request;
        Bytes Reply;
    } cases[] = {
        {"unknown function", Bytes{7}, Bytes{0x87, 1}},
        {"read past the end", ReadRequest(3, 8, 3), Bytes{0x83, 2}},
        {"input past the end", ReadRequest(4, 10, 1), Bytes{0x84, 2}},
        {"read of none", ReadRequest(3, 0, 0), Bytes{0x83, 3}},
        {"read of 126", ReadRequest(4, 0, 126), Bytes{0x84, 3}},
        {"short read request", Bytes{3, 0, 0, 0}, Bytes{0x83, 3}},
        {"write past the end", Bytes{6, 0, 10, 0, 1}, Bytes{0x86, 2}},
        {"multiple past the end", WriteMultiple(9, {1, 2}), Bytes{0x90, 2}},
        {"multiple byte count", badCount, Bytes{0x90, 3}},
    };
    for (const auto& c : cases) {
        const Reply r = Ask(d, c.Request);
        EXPECT_TRUE(r.Send) << c.Name;
        EXPECT_EQ(r.Pdu, c.Reply) << c.Name;
    }
    // The largest read still fits a store of full size.
    Device full;
    EXPECT_EQ(Ask(full, ReadRequest(3, 0xFFFF - 124, 125)).Pdu.size(), 252u);
    EXPECT_EQ(Ask(full, ReadRequest(3, 0xFFFF - 123, 125)).Pdu, (Bytes{0x83, 2}));
}

TEST(EmulatorDevice, AnswersOnlyItsUnitAndCarriesOutBroadcasts) {
    Device d(5, 10);
    EXPECT_FALSE(d.Serve(LinkKind::Serial, 0, 0, 6, ReadRequest(3, 0, 1)).Send);
    EXPECT_FALSE(d.Serve(LinkKind::Serial, 0, 0, 0, Bytes{6, 0, 2, 0, 42}).Send);
    EXPECT_EQ(d.HoldingRegister(2), 42);
    const Reply r = d.Serve(LinkKind::Serial, 0, 0, 5, ReadRequest(3, 2, 1));
    EXPECT_TRUE(r.Send);
    EXPECT_EQ(r.Unit, 5);
    const auto log = d.Requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].Unit, 6);
    EXPECT_FALSE(log[0].Answered);
    EXPECT_EQ(log[1].Unit, 0);
    EXPECT_FALSE(log[1].Answered);
    EXPECT_TRUE(log[2].Answered);
}

TEST(EmulatorDevice, HandlersAndScriptedReplies) {
    Device d;
    d.ScriptReply(100, Bytes{100, 1, 2, 3});
    d.SetHandler(101, [](const Bytes& request) -> Bytes {
        if (request.size() < 2) throw ModbusException{3};
        return Bytes{101, static_cast<std::uint8_t>(request[1] + 1)};
    });
    d.SetHandler(102, [](const Bytes&) -> Bytes { throw std::runtime_error("broken"); });
    EXPECT_EQ(Ask(d, Bytes{100, 9, 9}).Pdu, (Bytes{100, 1, 2, 3}));
    EXPECT_EQ(Ask(d, Bytes{101, 41}).Pdu, (Bytes{101, 42}));
    EXPECT_EQ(Ask(d, Bytes{101}).Pdu, (Bytes{0xE5, 3}));
    EXPECT_EQ(Ask(d, Bytes{102}).Pdu, (Bytes{0xE6, 4}));
    // A standard function can be scripted over, and removed.
    d.ScriptReply(3, Bytes{3, 2, 0xAA, 0xBB});
    EXPECT_EQ(Ask(d, ReadRequest(3, 0, 1)).Pdu, (Bytes{3, 2, 0xAA, 0xBB}));
    d.RemoveHandler(3);
    EXPECT_EQ(Ask(d, ReadRequest(3, 0, 1)).Pdu, (Bytes{0x83, 1}));
}

TEST(EmulatorDevice, FaultKinds) {
    const Bytes request = ReadRequest(3, 0, 2);
    const Bytes normal{3, 4, 0, 0, 0, 0};
    struct Case {
        Fault F;
        LinkKind Link;
        bool Send, Close, SpoilCrc;
        std::uint8_t Unit;
        std::uint16_t Transaction;
        unsigned Delay;
        Bytes Pdu;
    } cases[] = {
        {{FaultKind::NoReply}, LinkKind::Tcp, false, false, false, 1, 77, 0, {}},
        {{FaultKind::CloseConnection}, LinkKind::Tcp, false, true, false, 1, 77, 0, {}},
        {{FaultKind::CloseConnection}, LinkKind::Udp, false, false, false, 1, 77, 0, {}},
        {{FaultKind::BadCrc}, LinkKind::Serial, true, false, true, 1, 77, 0, normal},
        {{FaultKind::BadCrc}, LinkKind::Tcp, true, false, false, 1, 77, 0, normal},
        {{FaultKind::WrongUnit}, LinkKind::Tcp, true, false, false, 2, 77, 0, normal},
        {{FaultKind::WrongTransaction}, LinkKind::Udp, true, false, false, 1, 78, 0, normal},
        {{FaultKind::Exception, -1, 1, 1, 6}, LinkKind::Tcp, true, false, false, 1, 77, 0, {0x83, 6}},
        {{FaultKind::ShortReply}, LinkKind::Tcp, true, false, false, 1, 77, 0, {3, 4, 0, 0, 0}},
        {{FaultKind::ShortReply, -1, 1, 1, 100}, LinkKind::Tcp, true, false, false, 1, 77, 0, {3}},
        {{FaultKind::LongReply, -1, 1, 1, 2}, LinkKind::Tcp, true, false, false, 1, 77, 0, {3, 4, 0, 0, 0, 0, 0, 0}},
        {{FaultKind::Delay, -1, 1, 1, 250}, LinkKind::Tcp, true, false, false, 1, 77, 250, normal},
    };
    for (const auto& c : cases) {
        Device d;
        d.AddFault(c.F);
        const Reply r = d.Serve(c.Link, 0, 77, 1, request);
        const std::string name = FaultKindName(c.F.Kind);
        EXPECT_EQ(r.Send, c.Send) << name;
        EXPECT_EQ(r.CloseConnection, c.Close) << name;
        EXPECT_EQ(r.SpoilCrc, c.SpoilCrc) << name;
        EXPECT_EQ(r.Unit, c.Unit) << name;
        EXPECT_EQ(r.Transaction, c.Transaction) << name;
        EXPECT_EQ(r.DelayMs, c.Delay) << name;
        EXPECT_EQ(r.Pdu, c.Pdu) << name;
        ASSERT_EQ(d.Requests().size(), 1u);
        EXPECT_EQ(d.Requests()[0].Fault, c.F.Kind) << name;
        // The fault was for one request only.
        EXPECT_EQ(d.Serve(c.Link, 0, 77, 1, request).Pdu, normal) << name;
    }
}

TEST(EmulatorDevice, FaultCountsMatchingRequestsOnly) {
    Device d;
    // The second and third reads fail; writes neither count nor fail.
    d.AddFault({FaultKind::Exception, 3, 2, 2, 4});
    d.AddFault({FaultKind::NoReply, 6, 1, 0});  // every write from the first on
    std::vector<bool> exceptional;
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(Ask(d, Bytes{6, 0, 0, 0, 1}).Send);
        exceptional.push_back(Ask(d, ReadRequest(3, 0, 1)).Pdu[0] == 0x83);
    }
    EXPECT_EQ(exceptional, (std::vector<bool>{false, true, true, false, false}));
    // Requests for another unit never reach the script.
    Device other;
    other.AddFault({FaultKind::NoReply, -1, 1, 1});
    other.Serve(LinkKind::Tcp, 0, 0, 9, ReadRequest(3, 0, 1));
    EXPECT_FALSE(Ask(other, ReadRequest(3, 0, 1)).Send);
    EXPECT_TRUE(Ask(other, ReadRequest(3, 0, 1)).Send);
    other.ClearFaults();
    EXPECT_THROW(other.AddFault({FaultKind::NoReply, -1, 0, 1}), std::invalid_argument);
}

TEST(EmulatorDevice, LogIsSafeAcrossThreads) {
    Device d;
    constexpr int Threads = 4, PerThread = 200;
    std::vector<std::thread> pool;
    for (int t = 0; t < Threads; ++t)
        pool.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i)
                d.Serve(LinkKind::Tcp, static_cast<std::uint64_t>(t + 1), static_cast<std::uint16_t>(i), 1,
                        Bytes{6, 0, static_cast<std::uint8_t>(t), 0, static_cast<std::uint8_t>(i)});
        });
    EXPECT_TRUE(d.WaitForRequests(Threads * PerThread, std::chrono::seconds(30)));
    for (auto& th : pool) th.join();
    const auto log = d.Requests();
    ASSERT_EQ(log.size(), std::size_t{Threads * PerThread});
    std::set<std::uint64_t> sequences;
    for (std::size_t i = 0; i < log.size(); ++i) {
        sequences.insert(log[i].Sequence);
        if (i) {
            EXPECT_LT(log[i - 1].Sequence, log[i].Sequence);
        }
    }
    EXPECT_EQ(sequences.size(), log.size());
    for (int t = 0; t < Threads; ++t) EXPECT_EQ(d.HoldingRegister(static_cast<std::uint16_t>(t)), PerThread - 1);
    d.ClearLog();
    EXPECT_EQ(d.RequestCount(), 0u);
    EXPECT_FALSE(d.WaitForRequests(1, std::chrono::milliseconds(1)));
}

TEST(EmulatorCommandLine, Faults) {
    struct Case {
        const char* Text;
        FaultKind Kind;
        int Function;
        unsigned Nth, Count, Param;
    } cases[] = {
        {"noreply", FaultKind::NoReply, -1, 1, 1, 0},
        {"exception:2@3#4", FaultKind::Exception, 3, 4, 1, 2},
        {"delay:1500@16*0", FaultKind::Delay, 16, 1, 0, 1500},
        {"badcrc#2*3", FaultKind::BadCrc, -1, 2, 3, 0},
        {"close@6", FaultKind::CloseConnection, 6, 1, 1, 0},
    };
    for (const auto& c : cases) {
        const Fault f = ParseFault(c.Text);
        EXPECT_EQ(f.Kind, c.Kind) << c.Text;
        EXPECT_EQ(f.Function, c.Function) << c.Text;
        EXPECT_EQ(f.Nth, c.Nth) << c.Text;
        EXPECT_EQ(f.Count, c.Count) << c.Text;
        EXPECT_EQ(f.Param, c.Param) << c.Text;
    }
    for (const char* bad : {"", "loud", "exception", "exception:0", "delay:x", "noreply@256", "noreply#0",
                            "noreply*1#2", "noreply#2@3", "short:-1"})
        EXPECT_THROW(ParseFault(bad), std::invalid_argument) << bad;
}

TEST(EmulatorCommandLine, Options) {
    const CommandLine cl = ParseCommandLine({"--tcp", "0", "--udp", "1502", "--pty", "/tmp/x", "--unit", "17",
                                             "--registers", "100", "--reply", "100:0a0B", "--fault", "noreply"});
    EXPECT_EQ(cl.Options.TcpPort, 0);
    EXPECT_EQ(cl.Options.UdpPort, 1502);
    EXPECT_EQ(cl.Options.PtyLink, "/tmp/x");
    EXPECT_EQ(cl.Options.Unit, 17);
    EXPECT_EQ(cl.Options.Registers, 100u);
    ASSERT_EQ(cl.Replies.size(), 1u);
    EXPECT_EQ(cl.Replies[0].second, (Bytes{100, 0x0A, 0x0B}));
    EXPECT_EQ(cl.Faults.size(), 1u);
    EXPECT_TRUE(ParseCommandLine({"--help"}).Help);

    const std::vector<std::vector<std::string>> bad = {
        {},                           // no link at all
        {"--tcp"},                    // no value
        {"--tcp", "65536"},
        {"--tcp", "12a"},
        {"--unit", "0", "--tcp", "0"},
        {"--unit", "248", "--tcp", "0"},
        {"--registers", "0", "--tcp", "0"},
        {"--reply", "100:abc", "--tcp", "0"},
        {"--reply", "100", "--tcp", "0"},
        {"--colour", "red", "--tcp", "0"},
    };
    for (const auto& args : bad) EXPECT_THROW(ParseCommandLine(args), std::invalid_argument) << args.size();
}
