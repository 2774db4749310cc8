// The panel master against a raw terminal (the exact request bytes) and
// against the emulator's panel (replies, faults, the line gate).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include "ModbusMaster/RtuPty.h"
#include "configurator/core/CPMaster.h"
#include "tools/recorder-emulator/TextPanel.h"

namespace {

using namespace CPMaster;
using Bytes = std::vector<std::uint8_t>;

// Sends the message to a terminal nobody answers on, returning what went out.
Bytes RequestBytes(std::uint8_t address, TBaseCPMessage& message) {
    rtu_test::TRtuPty pty;
    TCPMaster master;
    master.PortName = pty.SlavePath();
    // Nobody will answer, so the wait for a reply is certain to run out; a short timeout keeps
    // these tests quick.
    master.Timeout = 20;
    // A failed read is the expected result: the request has gone out by then and waits in the
    // terminal for Receive.
    EXPECT_EQ(master.Transact(address, message), cpReadFailed);
    return pty.Receive(message.RequestSize(), 500);
}

TEST(CPMasterFrames, RequestsAreLaidOutAsThePanelReadsThem) {
    TCPFindCmd find;
    // The sum covers the bytes between A5 and itself: 68 + 32 + 01 + 01 + 01 = 9D, sent low byte
    // first.
    EXPECT_EQ(RequestBytes(1, find), (Bytes{0xA5, 0x68, 0x32, 0x01, 0x01, 0x01, 0x9D, 0x00, 0xAE}));
    TCPReadBrightnessCmd read;
    EXPECT_EQ(RequestBytes(5, read), (Bytes{0xA5, 0x68, 0x32, 0x05, 0x46, 0x01, 0x01, 0xE7, 0x00, 0xAE}));

    TCPWriteBrightnessCmd write(0x80);
    const Bytes w = RequestBytes(3, write);
    // 7 bytes of header, 24 of brightness and 3 of trailer. The ASSERT guards the iterator
    // arithmetic below, which would run out of range on a shorter frame.
    ASSERT_EQ(w.size(), 34u);
    EXPECT_EQ(Bytes(w.begin(), w.begin() + 7), (Bytes{0xA5, 0x68, 0x32, 3, 70, 1, 0}));
    EXPECT_EQ(Bytes(w.begin() + 7, w.begin() + 31), Bytes(24, 0x80));
    // 68 + 32 + 3 + 46 + 1 = 0xE4, plus 24 x 0x80 = 0xC00.
    EXPECT_EQ(Bytes(w.end() - 3, w.end()), (Bytes{0xE4, 0x0C, 0xAE}));

    TCPWriteAddressBaudrateCmd move(9, 4);
    // New address 9 and speed code 4 follow the header, and the sum is 68 + 32 + 02 + 3E + 01 + 09
    // + 04 = E8.
    EXPECT_EQ(RequestBytes(2, move), (Bytes{0xA5, 0x68, 0x32, 2, 62, 1, 0, 9, 4, 0xE8, 0x00, 0xAE}));
}

TEST(CPMasterFrames, ChecksumIsTheSumModulo65536) {
    const Bytes ff300(300, 0xFF);
    const Bytes mixed{0x68, 0x32, 0x01, 0x01, 0x01};
    // The wrap simply drops the carry: 258 x 255 = 65790, less 65536, is 254 (FE). A sum that
    // added the carry back in would give FF.
    struct Case {
        const Bytes* Data;
        std::size_t Count;
        std::uint16_t Sum;
    } cases[] = {
        {&mixed, 0, 0},
        {&mixed, mixed.size(), 0x9D},
        {&ff300, 257, 0xFFFF},  // 257 x 255 = 65535 exactly
        {&ff300, 258, 0x00FE},  // one byte more wraps
        {&ff300, 300, 10964},   // 76500 - 65536
    };
    for (const Case& c : cases) EXPECT_EQ(cp_checksum16(c.Data->data(), c.Count), c.Sum) << c.Count;
}

TEST(CPMasterFrames, ReadIntervalIsFourCharactersButAtLeast100ms) {
    // The long values fit 44000 / baud, rounded down, plus one: 146 + 1 at 300 and 100 + 1 at 440.
    // At 441 this gives 99 + 1 = 100, and from there on the lower limit holds.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {300, 147}, {440, 101}, {441, 100}, {1200, 100}, {9600, 100}, {115200, 100}};
    for (const auto& [baud, interval] : cases) EXPECT_EQ(CPReadInterval(baud), interval) << baud;
    TCPMaster master;
    master.BaudRate = 300;
    // Works on a closed port: the interval comes from BaudRate alone.
    EXPECT_TRUE(master.SetTimeouts(500));
    EXPECT_EQ(master.ReadInterval(), 147u);
}

TEST(CPMasterOpen, RefusesBadParityAndMissingPortsAndStaysClosed) {
    rtu_test::TRtuPty pty;
    TCPMaster master;
    master.PortName = pty.SlavePath();
    master.Parity = 5;
    EXPECT_EQ(master.Open(), cpOpenFailed);
    EXPECT_FALSE(master.IsOpen());
    EXPECT_EQ(master.LastErrorCode(), 0);  // refused before the device was touched
    TCPFindCmd find;
    // Transact opens the port itself, so the bad parity shows up here as a failed open, and no
    // byte may reach the terminal.
    EXPECT_EQ(master.Transact(1, find), cpOpenFailed);
    EXPECT_EQ(pty.Receive(1, 50).size(), 0u);

    // The parity is put right first, so that the missing device is the one remaining cause of
    // failure.
    master.Parity = 0;
    master.PortName = "/dev/no-such-panel-port";
    EXPECT_EQ(master.Transact(1, find), cpOpenFailed);
    EXPECT_FALSE(master.IsOpen());
    EXPECT_EQ(master.LastErrorCode(), ENOENT);
    EXPECT_FALSE(master.LastErrorText().empty());

    master.PortName = pty.SlavePath();
    EXPECT_EQ(master.Open(), cpOk);
    EXPECT_TRUE(master.IsOpen());
    EXPECT_EQ(master.Close(), cpOk);
    EXPECT_FALSE(master.IsOpen());
}

class CPMasterPanel : public ::testing::Test {
protected:
    static constexpr std::uint8_t kAddress = 5;
    static constexpr std::uint8_t kBrightness = 11;

    void SetUp() override {
        Panel.Start();
        Master.PortName = Panel.PtyPath();
        Master.BaudRate = 9600;
        Master.Timeout = 300;
    }

    emulator::TextPanel Panel{kAddress, emulator::LineGate{9600, 0, 1}, kBrightness};
    TCPMaster Master;
};

// Too few bytes or none count as a failed read, while a reply that arrives with the wrong shape,
// address or sum counts as a bad one. A reply sent in pieces must still be put together and
// accepted.
TEST_F(CPMasterPanel, RepliesAreTakenOrRefusedByTheirShape) {
    using emulator::PanelReply;
    struct Case {
        PanelReply How;
        int Result;
    } cases[] = {
        {PanelReply::Normal, cpOk},
        {PanelReply::Pieces, cpOk},
        {PanelReply::SevenBytes, cpReadFailed},
        {PanelReply::Silence, cpReadFailed},
        {PanelReply::Bit7Clear, cpBadReply},
        {PanelReply::OtherAddress, cpBadReply},
        {PanelReply::BadSum, cpBadReply},
        {PanelReply::OneByteMore, cpBadReply},
        {PanelReply::OneByteLess, cpBadReply},
        {PanelReply::Normal, cpOk},  // a failed exchange leaves the port usable
        // Last: its tail comes after the exchange has given up.
        {PanelReply::LateTail, cpBadReply},
    };
    for (const Case& c : cases) {
        Panel.ScriptReply(c.How);
        TCPReadBrightnessCmd read;
        EXPECT_EQ(Master.Transact(kAddress, read), c.Result) << static_cast<int>(c.How);
        // A failed exchange does not close the port, so the next case runs over the same
        // connection.
        EXPECT_TRUE(Master.IsOpen());
        if (c.Result == cpOk) {
            EXPECT_EQ(read.ReplyLength, 30u);
            // The brightness values start at index 7 of the reply, as they do in the write
            // request.
            EXPECT_EQ(read.Reply[7], kBrightness);
        }
    }
}

TEST_F(CPMasterPanel, FindOnlyAnswersAtThePanelsAddressAndRate) {
    TCPFindCmd find;
    EXPECT_EQ(Master.Transact(kAddress, find), cpOk);
    EXPECT_EQ(find.ReplyLength, 5u);
    // The panel hears this request but stays silent because the address is not its own; it still
    // counts as one of the two logged below.
    EXPECT_EQ(Master.Transact(kAddress + 1, find), cpReadFailed);
    // An open port is kept between exchanges, so it is closed here to let the next Transact open
    // it at the new rate.
    Master.Close();
    Master.BaudRate = 19200;
    EXPECT_EQ(Master.Transact(kAddress, find), cpReadFailed);
    ASSERT_TRUE(Panel.WaitForRequests(2, 1000));
    EXPECT_EQ(Panel.Requests().size(), 2u);  // the one at 19200 was noise to it
}

// A panel thread kept from its poll by a loaded machine reads requests the
// master wrote apart as one run of bytes: it still hears each, and noise
// between them hides none.
TEST_F(CPMasterPanel, RequestsReadTogetherAreEachHeard) {
    TCPFindCmd first, second;
    // RequestBytes serves as a frame builder here: it sends through a terminal of its own, so the
    // fixture's panel has heard nothing yet.
    Bytes run = RequestBytes(kAddress + 1, first);
    run.push_back(0x00);
    const Bytes other = RequestBytes(kAddress, second);
    run.insert(run.end(), other.begin(), other.end());
    // The test writes to the panel's terminal directly, past the master. O_NOCTTY keeps that
    // terminal from becoming the controlling one of the test process.
    const int fd = ::open(Panel.PtyPath().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0) << errno;
    // Raw mode keeps the terminal from altering the frame bytes, and 9600 matches the panel's line
    // gate, which would take another rate as noise.
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B9600);
    ASSERT_EQ(::tcsetattr(fd, TCSANOW, &tio), 0);
    // One write carries both frames and the noise byte between them, so the panel can receive them
    // as a single run.
    EXPECT_EQ(::write(fd, run.data(), run.size()), static_cast<ssize_t>(run.size()));
    // The result is kept and checked after the close, because a failed ASSERT returns at once and
    // would leave the descriptor open.
    const bool heard = Panel.WaitForRequests(2, 5000);
    ::close(fd);
    ASSERT_TRUE(heard);
    const auto requests = Panel.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Address, kAddress + 1);
    EXPECT_EQ(requests[1].Address, kAddress);
}

TEST_F(CPMasterPanel, WritesChangeThePanel) {
    TCPWriteBrightnessCmd write(3);
    EXPECT_EQ(Master.Transact(kAddress, write), cpOk);
    EXPECT_EQ(Panel.Brightness(), 3);
    TCPReadBrightnessCmd read;
    ASSERT_EQ(Master.Transact(kAddress, read), cpOk);
    EXPECT_EQ(read.Reply[7], 3);

    TCPWriteAddressBaudrateCmd move(17, 0);  // code 0: 115200
    EXPECT_EQ(Master.Transact(kAddress, move), cpOk);
    EXPECT_EQ(Panel.Address(), 17);
    EXPECT_EQ(Panel.Baud(), 115200u);
    // The panel confirmed the move and now listens at 115200, while the open port still runs at
    // 9600. Finding it again takes a reopened port as well as the new address.
    Master.Close();
    Master.BaudRate = 115200;
    TCPFindCmd find;
    EXPECT_EQ(Master.Transact(17, find), cpOk);
}

}  // namespace
