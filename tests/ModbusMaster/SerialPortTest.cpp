// The termios serial port on a pseudo-terminal pair: the test holds the
// master side and checks what the port did to the line.

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "RtuPty.h"
#include "platform/Exception.h"
#include "platform/SerialPort.h"

using rtl::TSerialPort;
using rtl::TSerialWait;
using rtu_test::TRtuPty;

namespace {

// Reads the settings through the master descriptor, so the port's own handle plays no part in the
// check. TCGETS2 fills termios2, which holds the speed as a plain number in c_ospeed; a BOTHER
// rate can be checked in no other way. A failed ioctl is recorded but does not stop the test, so
// the caller then compares against a zeroed structure.
termios2 LineSettings(const TRtuPty& pty) {
    // On a pty the master reports the slave's termios.
    termios2 tio {};
    EXPECT_EQ(::ioctl(pty.Master(), TCGETS2, &tio), 0);
    return tio;
}

// Collects input in a loop because a terminal may hand over one message in several pieces. It ends
// once count bytes are in, or on a timeout, a cancel or an empty read. The 2000 ms apply to each
// wait, not to the whole call. The result can be shorter or longer than count, as a read takes up
// to 256 bytes, so callers compare the whole vector.
std::vector<std::uint8_t> ReadAll(TSerialPort& port, std::size_t count, rtl::TEvent& cancel) {
    std::vector<std::uint8_t> got;
    while (got.size() < count && port.WaitReadable(2000, cancel) == TSerialWait::Ready) {
        std::uint8_t buf[256];
        const std::size_t n = port.ReadSome(buf, sizeof buf);
        if (n == 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

struct SettingsCase {
    std::uint32_t Baud;
    rtl::TSerialParity Parity;
    rtl::TSerialStopBits StopBits;
    tcflag_t BaudCode;  // CBAUD bits expected
    tcflag_t ParityBits;  // of PARENB | PARODD | CMSPAR
};

class SerialPortSettings : public ::testing::TestWithParam<SettingsCase> {};

// The settings go in through the slave side by Open and are read back from the master side, so the
// test sees what the driver kept rather than what the port believes it set.
TEST_P(SerialPortSettings, AppliesRateParityAndStopBitsOnARawLine) {
    const SettingsCase& c = GetParam();
    TRtuPty pty;
    TSerialPort port;
    port.Open(pty.SlavePath(), {c.Baud, c.Parity, c.StopBits});
    ASSERT_TRUE(port.IsOpen());
    EXPECT_FALSE(port.Rs485Control());  // a pty has no RS-485 mode

    const termios2 tio = LineSettings(pty);
    EXPECT_EQ(tio.c_cflag & CBAUD, c.BaudCode);
    // The numeric speed is checked for classic rates too. For 250000 the code is only BOTHER, and
    // this field alone tells it from 31250.
    EXPECT_EQ(tio.c_ospeed, c.Baud);
    // The pty driver drops PARENB whatever is asked (it has no wire), so
    // parity shows in PARODD, CMSPAR and the input check alone.
    EXPECT_EQ(tio.c_cflag & (PARODD | CMSPAR), c.ParityBits & (PARODD | CMSPAR));
    EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.StopBits == rtl::ssTwo);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_NE(tio.c_cflag & CREAD, 0u);
    EXPECT_NE(tio.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
    // Parity is checked on exactly when the line has one.
    EXPECT_EQ((tio.c_iflag & INPCK) != 0, c.Parity != rtl::spNone);
    // Each of these input flags would alter or swallow binary data: ISTRIP clears bit 7, ICRNL
    // turns 0x0D into 0x0A, and IXON takes 0x11 and 0x13 as flow control.
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ISTRIP | ICRNL | INLCR | IGNCR | PARMRK), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    // With VMIN and VTIME both 0 a read returns at once with what is queued, even if that is
    // nothing. The waiting is therefore left to WaitReadable and its timeout.
    EXPECT_EQ(tio.c_cc[VMIN], 0);
    EXPECT_EQ(tio.c_cc[VTIME], 0);
}

// ParityBits lists the full set, and the test masks out PARENB before comparing. Space parity on
// 115200 thus checks CMSPAR alone, and mark parity on 250000 checks PARODD and CMSPAR. For even
// parity the mask leaves 0, the same as for no parity, so there only INPCK tells the two apart.
INSTANTIATE_TEST_SUITE_P(
    Lines, SerialPortSettings,
    ::testing::Values(SettingsCase {9600, rtl::spNone, rtl::ssOne, B9600, 0},
                      SettingsCase {19200, rtl::spEven, rtl::ssTwo, B19200, PARENB},
                      SettingsCase {1200, rtl::spOdd, rtl::ssOne, B1200, PARENB | PARODD},
                      SettingsCase {115200, rtl::spSpace, rtl::ssTwo, B115200, PARENB | CMSPAR},
                      // A rate without a classic code goes through BOTHER.
                      SettingsCase {250000, rtl::spMark, rtl::ssOne, BOTHER, PARENB | PARODD | CMSPAR},
                      SettingsCase {31250, rtl::spNone, rtl::ssOne, BOTHER, 0}));

TEST(SerialPort, MovesBytesBothWays) {
    TRtuPty pty;
    TSerialPort port;
    rtl::TEvent cancel(true, false);
    port.Open(pty.SlavePath(), {19200, rtl::spNone, rtl::ssOne});

    // All 256 byte values, so that no byte is taken for a control character.
    std::vector<std::uint8_t> all(256);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);

    ASSERT_EQ(port.WaitWritable(1000, cancel), TSerialWait::Ready);
    // WriteSome may in general take fewer bytes than offered; here the test insists that all 256
    // go in one call, since it has no loop to send a remainder.
    ASSERT_EQ(port.WriteSome(all.data(), all.size()), all.size());
    EXPECT_EQ(port.WaitSent(1000, cancel), TSerialWait::Ready);
    EXPECT_EQ(pty.Receive(all.size()), all);

    pty.Send(all);
    EXPECT_EQ(ReadAll(port, all.size(), cancel), all);
}

TEST(SerialPort, PurgeDiscardsWhatHasArrived) {
    TRtuPty pty;
    TSerialPort port;
    rtl::TEvent cancel(true, false);
    port.Open(pty.SlavePath(), {9600, rtl::spNone, rtl::ssOne});

    pty.Send({1, 2, 3, 4});
    // Waiting for Ready first makes sure bytes have reached the port's input before the purge.
    // Without it they could arrive after the purge and break the timeout check below.
    ASSERT_EQ(port.WaitReadable(2000, cancel), TSerialWait::Ready);
    port.Purge();
    EXPECT_EQ(port.WaitReadable(50, cancel), TSerialWait::Timeout);

    // The line goes on working after a purge.
    pty.Send({5, 6});
    EXPECT_EQ(ReadAll(port, 2, cancel), (std::vector<std::uint8_t> {5, 6}));
}

TEST(SerialPort, InputPurgeKeepsWhatWasWritten) {
    TRtuPty pty;
    TSerialPort port;
    rtl::TEvent cancel(true, false);
    port.Open(pty.SlavePath(), {9600, rtl::spNone, rtl::ssOne});

    pty.Send({1, 2, 3});
    // Input must be pending before the request is written, so that the purge has something to
    // discard while the request is already on its way out.
    ASSERT_EQ(port.WaitReadable(2000, cancel), TSerialWait::Ready);
    const std::vector<std::uint8_t> request {7, 4, 0, 0, 0, 1};
    ASSERT_EQ(port.WriteSome(request.data(), request.size()), request.size());
    port.PurgeInput();
    EXPECT_EQ(port.WaitReadable(50, cancel), TSerialWait::Timeout);
    // The far end still gets the request handed over before the purge.
    EXPECT_EQ(pty.Receive(request.size()), request);
}

TEST(SerialPort, CancelEndsAWaitFromAnotherThread) {
    TRtuPty pty;
    TSerialPort port;
    rtl::TEvent cancel(true, false);
    port.Open(pty.SlavePath(), {9600, rtl::spNone, rtl::ssOne});

    // The delay lets the main thread get into its wait first. Should the event be set earlier, the
    // wait still ends as cancelled, so the result does not hang on the timing.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        cancel.SetEvent();
    });
    // Nothing will ever arrive: only the cancel can end this wait.
    EXPECT_EQ(port.WaitReadable(60000, cancel), TSerialWait::Cancelled);
    // A std::thread destroyed while joinable ends the program, and the lambda uses cancel by
    // reference. The check above is an EXPECT, so a failure still gets here.
    canceller.join();
}

TEST(SerialPort, ASetCancelWinsOverAReadyLine) {
    TRtuPty pty;
    TSerialPort port;
    // The second argument makes this event start out set. It has to stay set after a wait has seen
    // it, because both waits at the end expect Cancelled from the same event.
    rtl::TEvent cancel(true, true);
    port.Open(pty.SlavePath(), {9600, rtl::spNone, rtl::ssOne});
    pty.Send({1});
    rtl::TEvent idle(true, false);
    // A wait with an event that is not set proves that the byte has arrived. Otherwise the
    // Cancelled below could come from a line with nothing to read.
    ASSERT_EQ(port.WaitReadable(2000, idle), TSerialWait::Ready);

    EXPECT_EQ(port.WaitReadable(1000, cancel), TSerialWait::Cancelled);
    EXPECT_EQ(port.WaitWritable(1000, cancel), TSerialWait::Cancelled);
}

TEST(SerialPort, AHungUpLineReadsNothingInsteadOfBlocking) {
    TRtuPty pty;
    TSerialPort port;
    rtl::TEvent cancel(true, false);
    port.Open(pty.SlavePath(), {9600, rtl::spNone, rtl::ssOne});
    pty.CloseMaster();

    // A hang-up counts as readable, so the caller is woken at once and learns of it from the read
    // of 0 bytes, which is also what ends ReadAll.
    ASSERT_EQ(port.WaitReadable(2000, cancel), TSerialWait::Ready);
    std::uint8_t buf[8];
    EXPECT_EQ(port.ReadSome(buf, sizeof buf), 0u);
}

TEST(SerialPort, LineErrorsAreTheChangesOfTheDriverCounters) {
    TRtuPty pty;
    rtl::TSerialErrorCounts counts {};
    std::atomic<bool> available {true};
    // The port asks this function for the counters in place of the driver. It captures counts and
    // available by reference, so the test changes what the port sees by assigning to them.
    TSerialPort port([&](int, rtl::TSerialErrorCounts& out) {
        out = counts;
        return available.load();
    });
    // Errors counted before the port was opened are not this link's.
    counts.Parity = 7;
    counts.Framing = 3;
    // Open has to come after the counters are set, as it takes their values as the starting point:
    // the first step repeats parity 7 and framing 3 and expects no error.
    port.Open(pty.SlavePath(), {9600, rtl::spEven, rtl::ssOne});

    struct Step {
        rtl::TSerialErrorCounts Counts;
        bool Overrun, Framing, Parity;
    };
    // The counters stand in the order overrun, queue overflow, parity, framing. Each row is
    // compared with the one before, so the order of rows matters: parity going from 7 to 8 reports
    // a parity error, and the same 8 again reports none.
    const Step steps[] = {
        {{0, 0, 7, 3}, false, false, false},
        {{0, 0, 8, 3}, false, false, true},
        {{0, 0, 8, 3}, false, false, false},  // taken once only
        {{0, 0, 8, 4}, false, true, false},
        {{1, 0, 8, 4}, true, false, false},
        {{1, 2, 9, 5}, true, true, true},  // a queue overflow is an overrun too
    };
    for (const Step& s : steps) {
        counts = s.Counts;
        const rtl::TSerialLineErrors e = port.TakeLineErrors();
        EXPECT_EQ(e.Overrun, s.Overrun);
        EXPECT_EQ(e.Framing, s.Framing);
        EXPECT_EQ(e.Parity, s.Parity);
    }

    // A driver without counters reports nothing.
    available = false;
    // The numbers jump as well, so the check shows that they are ignored when the reader returns
    // false.
    counts = {9, 9, 99, 99};
    const rtl::TSerialLineErrors none = port.TakeLineErrors();
    EXPECT_FALSE(none.Overrun || none.Framing || none.Parity);
}

TEST(SerialPort, APseudoTerminalHasNoDriverCounters) {
    TRtuPty pty;
    TSerialPort port;
    port.Open(pty.SlavePath(), {9600, rtl::spNone, rtl::ssOne});
    rtl::TSerialErrorCounts counts {};
    EXPECT_FALSE(rtl::ReadDriverErrorCounts(port.Handle(), counts));
    const rtl::TSerialLineErrors none = port.TakeLineErrors();
    EXPECT_FALSE(none.Overrun || none.Framing || none.Parity);
}

TEST(SerialPort, FailedOpensLeaveThePortClosed) {
    TRtuPty pty;
    struct Case {
        const char* What;
        std::string Path;
        rtl::TSerialSettings Settings;
        // A nonzero value is the code expected in an EOSError.
        int Errno;  // 0: EInvalidArgument
    };
    const Case cases[] = {
        {"missing device", "/dev/no-such-serial-port", {9600, rtl::spNone, rtl::ssOne}, ENOENT},
        {"not a terminal", "/dev/null", {9600, rtl::spNone, rtl::ssOne}, ENOTTY},
        {"baud rate 0", pty.SlavePath(), {0, rtl::spNone, rtl::ssOne}, EINVAL},
        {"parity 5", pty.SlavePath(), {9600, static_cast<rtl::TSerialParity>(5), rtl::ssOne}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        TSerialPort port;
        if (c.Errno != 0) {
            try {
                port.Open(c.Path, c.Settings);
                // Without this an Open that succeeds would pass the try block unnoticed.
                ADD_FAILURE() << "opened";
            } catch (const rtl::EOSError& e) {
                EXPECT_EQ(e.ErrorCode(), c.Errno);
                EXPECT_FALSE(e.Message().empty());
            }
        } else {
            EXPECT_THROW(port.Open(c.Path, c.Settings), rtl::EInvalidArgument);
        }
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST(SerialPort, APortIsOpenedByOneOwnerAtATime) {
    TRtuPty pty;
    TSerialPort first;
    first.Open(pty.SlavePath(), {9600, rtl::spNone, rtl::ssOne});
    TSerialPort second;
    try {
        second.Open(pty.SlavePath(), {9600, rtl::spNone, rtl::ssOne});
        ADD_FAILURE() << "opened twice";
    } catch (const rtl::EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), EBUSY);
    }
    EXPECT_FALSE(second.IsOpen());

    first.Close();
    EXPECT_FALSE(first.IsOpen());
    // The same object whose Open has just failed is used again, so this also shows that a failed
    // Open does not spoil the port for a later one.
    second.Open(pty.SlavePath(), {9600, rtl::spNone, rtl::ssOne});
    EXPECT_TRUE(second.IsOpen());
}

TEST(SerialPort, PortNamesWithoutAPathAreDevicesInDev) {
    EXPECT_EQ(rtl::SerialDevicePath("ttyUSB0"), "/dev/ttyUSB0");
    EXPECT_EQ(rtl::SerialDevicePath("/dev/pts/7"), "/dev/pts/7");
}

}  // namespace

// The RTS modes as the port drives the modem lines. A pseudo-terminal has
// no modem lines, so the line calls are watched through our own; what RTS
// does on the wire, and when the driver's RS-485 mode switches it, only a
// real adapter shows.
TEST(SerialPort, RtsFollowsItsModeAroundEachRequest) {
    struct Case {
        const char* Name;
        rtl::TSerialRts Rts;
        // What the replaced SetRs485 returns, that is, whether the driver takes on the RS-485
        // mode. It is true for off and on as well, to show that Rs485Control stays false unless
        // toggling was asked for.
        bool DriverRs485;
        std::vector<std::string> Calls;  // open, then two requests with their replies
    };
    // In the last row the driver refuses, so the port switches RTS itself: two calls at opening,
    // then one raise and one lower for each of two requests, six in all. Where the driver accepts,
    // the requests add no calls.
    const Case cases[] = {
        {"off", rtl::srOff, true, {"rs485 off", "lower DTR RTS"}},
        {"on", rtl::srOn, true, {"rs485 off", "raise RTS", "lower DTR"}},
        {"toggle by the driver", rtl::srToggle, true, {"rs485 on", "lower DTR"}},
        {"toggle by the port", rtl::srToggle, false,
         {"rs485 on", "lower DTR RTS", "raise RTS", "lower RTS", "raise RTS", "lower RTS"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> calls;
        rtl::TSerialLineControl lines;
        lines.SetRs485 = [&](int, bool on) {
            calls.push_back(on ? "rs485 on" : "rs485 off");
            return c.DriverRs485;
        };
        lines.SetModemLines = [&](int, int raise, int lower) {
            const auto names = [](int bits) {
                std::string text;
                if (bits & TIOCM_DTR) text += " DTR";
                if (bits & TIOCM_RTS) text += " RTS";
                return text;
            };
            // One call can carry both masks and then leaves two entries, raise before lower.
            // Within an entry DTR is named before RTS, and the expected strings rely on both
            // orders.
            if (raise) calls.push_back("raise" + names(raise));
            if (lower) calls.push_back("lower" + names(lower));
        };
        TRtuPty pty;
        TSerialPort port(rtl::ReadDriverErrorCounts, lines);
        rtl::TEvent cancel(true, false);
        port.Open(pty.SlavePath(), {19200, rtl::spNone, rtl::ssOne, c.Rts});
        EXPECT_EQ(port.Rs485Control(), c.Rts == rtl::srToggle && c.DriverRs485);
        const std::vector<std::uint8_t> request {1, 3, 0, 0, 0, 1, 0x84, 0x0a}, reply {1, 3, 2, 0, 7};
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(port.WriteSome(request.data(), request.size()), request.size());
            EXPECT_EQ(pty.Receive(request.size()), request);
            pty.Send(reply);
            EXPECT_EQ(ReadAll(port, reply.size(), cancel), reply);
        }
        // Compared while the port is still open, so nothing done at closing can get into the list.
        // The list gives the order of the line calls, not their timing against the bytes.
        EXPECT_EQ(calls, c.Calls);
    }
}

// The driver's own calls, which a pseudo-terminal refuses: every mode still
// opens and moves the bytes.
TEST(SerialPort, EveryRtsModeWorksWhereTheLineHasNoModemLines) {
    for (const rtl::TSerialRts rts : {rtl::srOff, rtl::srOn, rtl::srToggle}) {
        SCOPED_TRACE(static_cast<int>(rts));
        TRtuPty pty;
        TSerialPort port;
        rtl::TEvent cancel(true, false);
        port.Open(pty.SlavePath(), {9600, rtl::spNone, rtl::ssOne, rts});
        // This holds for srToggle too, because here the real driver call is made and the
        // pseudo-terminal turns it down.
        EXPECT_FALSE(port.Rs485Control());
        const std::vector<std::uint8_t> bytes {0x11, 0x22, 0x33};
        ASSERT_EQ(port.WriteSome(bytes.data(), bytes.size()), bytes.size());
        EXPECT_EQ(port.WaitSent(1000, cancel), TSerialWait::Ready);
        EXPECT_EQ(pty.Receive(bytes.size()), bytes);
        pty.Send(bytes);
        EXPECT_EQ(ReadAll(port, bytes.size(), cancel), bytes);
    }
}
