// The emulator's remote indicator: its register window, and the address
// and speed it takes from a write of its own registers.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tools/recorder-emulator/EmulatorCommandLine.h"
#include "tools/recorder-emulator/RemoteIndicator.h"

using emulator::Bytes;
using emulator::Device;
using emulator::LinkKind;

namespace {

emulator::Reply AskIndicator(Device& d, std::uint8_t unit, const Bytes& pdu) {
    return d.Serve(LinkKind::Serial, 0, 0, unit, pdu);
}

}  // namespace

TEST(RemoteIndicatorEmulator, AnswersItsRegisterWindowOnly) {
    Device d(4);
    emulator::InstallIndicator(d, 19200);
    // The window is 13 registers, 100 to 112, so this read covers it exactly. Register n sits at
    // byte 2 + 2 x (n - 100) of the reply, which puts 106 at byte 14.
    const auto whole = AskIndicator(d, 4, {0x03, 0x00, 0x64, 0x00, 0x0D});
    ASSERT_TRUE(whole.Send);
    ASSERT_EQ(whole.Pdu.size(), 2u + 26u);
    EXPECT_EQ(whole.Pdu[1], 26);
    EXPECT_EQ((Bytes{whole.Pdu.begin() + 2, whole.Pdu.begin() + 6}), (Bytes{0x00, 0xC8, 0x00, 0x03}));
    // Address 4 and speed code 1 (19200) at 106 and 107.
    EXPECT_EQ((Bytes{whole.Pdu.begin() + 14, whole.Pdu.begin() + 18}), (Bytes{0x00, 0x04, 0x00, 0x01}));

    // Ranges that touch the window but leave it give exception 2, while functions the indicator
    // does not serve give exception 1, even for an address inside the window.
    const struct {
        const char* What;
        Bytes Pdu;
        Bytes Reply;
    } refused[] = {
        {"before the window", {0x03, 0x00, 0x63, 0x00, 0x02}, {0x83, 0x02}},
        {"past the window", {0x03, 0x00, 0x70, 0x00, 0x02}, {0x83, 0x02}},
        {"a write past it", {0x10, 0x00, 0x70, 0x00, 0x02, 0x04, 0, 1, 0, 2}, {0x90, 0x02}},
        {"input registers", {0x04, 0x00, 0x64, 0x00, 0x01}, {0x84, 0x01}},
        {"a single write", {0x06, 0x00, 0x64, 0x00, 0x01}, {0x86, 0x01}},
    };
    for (const auto& c : refused) EXPECT_EQ(AskIndicator(d, 4, c.Pdu).Pdu, c.Reply) << c.What;
    // The refused write began at 112, inside the window, with the value 1; a 0 here shows that its
    // valid half was not stored either.
    EXPECT_EQ(d.HoldingRegister(112), 0);
    EXPECT_EQ(d.HoldingRegister(100), 200);
}

TEST(RemoteIndicatorEmulator, TakesTheWrittenAddressAndSpeedAfterItsReply) {
    Device d(1);
    emulator::InstallIndicator(d, 0);
    EXPECT_EQ(d.HoldingRegister(107), 0);
    // Speed code 0 is in the register, yet no line speed is set until a write brings one; the last
    // write of this test sends the same code and gets 9600.
    EXPECT_EQ(d.LineBaud(), 0u);

    // Writes 106 and 107 together: address 5 and speed code 1.
    const auto echo = AskIndicator(d, 1, {0x10, 0x00, 0x6A, 0x00, 0x02, 0x04, 0x00, 0x05, 0x00, 0x01});
    ASSERT_TRUE(echo.Send);
    EXPECT_EQ(echo.Unit, 1);  // the reply still comes from the old address
    EXPECT_EQ(echo.Pdu, (Bytes{0x10, 0x00, 0x6A, 0x00, 0x02}));
    EXPECT_EQ(d.Unit(), 5);
    EXPECT_EQ(d.LineBaud(), 19200u);

    const Bytes read{0x03, 0x00, 0x64, 0x00, 0x0D};
    // The old address gets silence, not an exception reply.
    EXPECT_FALSE(AskIndicator(d, 1, read).Send);
    EXPECT_TRUE(AskIndicator(d, 5, read).Send);

    // An address or a code it could not take is refused, and nothing written.
    for (const Bytes& bad : {Bytes{0x10, 0x00, 0x6A, 0x00, 0x02, 0x04, 0x00, 0x00, 0x00, 0x00},
                             Bytes{0x10, 0x00, 0x6A, 0x00, 0x02, 0x04, 0x00, 0x02, 0x00, 0x02},
                             Bytes{0x10, 0x00, 0x64, 0x00, 0x08, 0x10, 0, 9, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF8}})
        EXPECT_EQ(AskIndicator(d, 5, bad).Pdu, (Bytes{0x90, 0x03}));
    // The second refused write paired address 2 with the refused code 2, so both values have to be
    // checked before either is applied.
    EXPECT_EQ(d.Unit(), 5);
    EXPECT_EQ(d.LineBaud(), 19200u);
    // The third refused write started at 100 with the value 9, and its bad values came only at 106
    // and 107; 200 here means the earlier registers were not stored on the way.
    EXPECT_EQ(d.HoldingRegister(100), 200);
    EXPECT_EQ(d.HoldingRegister(106), 5);
    AskIndicator(d, 5, {0x10, 0x00, 0x6B, 0x00, 0x01, 0x02, 0x00, 0x00});
    EXPECT_EQ(d.LineBaud(), 9600u);
}

TEST(RemoteIndicatorEmulator, ProfileOption) {
    EXPECT_EQ(emulator::ParseCommandLine({"--pty", "/tmp/x", "--profile", "indicator"}).Profile, "indicator");
    // The tape fault option does not go with this profile, and the command line is refused before
    // any device exists.
    EXPECT_THROW(emulator::ParseCommandLine({"--pty", "/tmp/x", "--profile", "indicator", "--tape-fault", "head"}),
                 std::invalid_argument);
    Device small(1, 100);
    EXPECT_THROW(emulator::InstallIndicator(small, 0), std::invalid_argument);
}
