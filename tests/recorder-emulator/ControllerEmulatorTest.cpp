// The emulator's controllers and transmitter on their own: frame lengths,
// answers, kept writes and faults; the transmitter's register blocks.

#include <gtest/gtest.h>

#include <bit>

#include "tools/recorder-emulator/Controller.h"
#include "tools/recorder-emulator/DeviceKinds.h"
#include "tools/recorder-emulator/Transmitter.h"

using emulator::Bytes;

namespace {

Bytes WithCrc(Bytes frame)
{
    frame.push_back(emulator::Crc8(frame));
    return frame;
}

} // namespace

TEST(ControllerEmulator, CheckByteOfKnownFrames)
{
    // Check bytes of a read and a write frame as a controller expects them.
    EXPECT_EQ(emulator::Crc8(Bytes{}), 0xFF);
    EXPECT_EQ(emulator::Crc8(Bytes{0x00}), 0x35);
    EXPECT_EQ(emulator::Crc8(Bytes{0x01, 0x00, 0x05, 0x00}), 0x9B);
    EXPECT_EQ(emulator::Crc8(Bytes{0x01, 0x01, 0x03, 0x01, 0x04, 0xD2, 0x04}), 0xFB);
}

TEST(ControllerEmulator, FrameLengthsFromTheirFirstBytes)
{
    emulator::Controller c(emulator::Controller5x2(), 1);
    struct Case {
        Bytes received;
        std::size_t length;
    };
    const Case cases[] = {
        {{4}, 5},       {{4, 0, 1, 0}, 5},       {{4, 0, 1, 1}, 5},       {{4, 0, 2, 1, 0}, 7},
        {{4, 0, 2, 1, 3}, 8}, {{4, 0, 2, 1, 4}, 8}, {{4, 0, 2, 1, 6}, 10}, {{4, 0, 2, 1, 0x17}, 10},
        {{4, 0, 2, 1, 9}, 6}, {{4, 0, 2, 7, 4}, 5},
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.FrameLength(k.received), k.length) << k.received.size() << "/" << int(k.received.back());
    EXPECT_TRUE(c.FrameValid(WithCrc({4, 0, 1, 0})));
    EXPECT_FALSE(c.FrameValid(Bytes{4, 0, 1, 0, 0x00}));
    // A write whose type asks for more data than came.
    EXPECT_FALSE(c.FrameValid(WithCrc({4, 0, 2, 1, 4, 0})));
}

TEST(ControllerEmulator, AnswersReadsAndKeepsWrites)
{
    emulator::Controller c(emulator::Controller5x4(), 2);
    c.Set(1, 9, {6, 0x00012345});
    EXPECT_EQ(c.Answer(WithCrc({5, 1, 9, 0})), WithCrc({5, 1, 9, 0, 6, 0x45, 0x23, 0x01, 0x00}));
    EXPECT_EQ(c.Answer(WithCrc({5, 0, 1, 0})), WithCrc({5, 0, 1, 0, 3, 200, 0}));
    EXPECT_EQ(c.Answer(WithCrc({5, 1, 2, 1, 4, 0xD2, 0x04})), WithCrc({5, 1, 2, 1}));
    EXPECT_EQ(c.Get(1, 2).Type, 4);
    EXPECT_EQ(c.Get(1, 2).Data, 1234u);
    c.Set(0, 12, {1, 0x7F});
    EXPECT_EQ(c.Answer(WithCrc({5, 0, 12, 0})), WithCrc({5, 0, 12, 0, 1, 0x7F}));
    // Nothing answers for a channel or parameter the model lacks, a
    // written measured value, or an unknown frame kind.
    for (const Bytes& frame : {WithCrc({5, 2, 1, 0}), WithCrc({5, 0, 3, 0}), WithCrc({5, 0, 1, 1, 4, 1, 0}),
                               WithCrc({5, 0, 2, 2})})
        EXPECT_FALSE(c.Answer(frame));
    EXPECT_EQ(c.Get(0, 1).Data, 200u);
    EXPECT_THROW(c.Set(2, 2, {}), std::out_of_range);
    EXPECT_THROW(c.Get(0, 5), std::out_of_range);
}

TEST(ControllerEmulator, SilentChannelsAndSpoiltAnswers)
{
    emulator::Controller c(emulator::Controller5x2(), 3);
    c.SetSilent(1, true);
    EXPECT_FALSE(c.Answer(WithCrc({4, 1, 1, 0})));
    EXPECT_TRUE(c.Answer(WithCrc({4, 2, 1, 0})));
    c.SetSilent(1, false);
    EXPECT_TRUE(c.Answer(WithCrc({4, 1, 1, 0})));

    c.SetAnswerFault(emulator::AnswerFault::BadCrc);
    Bytes spoilt = *c.Answer(WithCrc({4, 0, 1, 0}));
    EXPECT_NE(spoilt.back(), emulator::Crc8(std::span(spoilt).first(spoilt.size() - 1)));
    c.SetAnswerFault(emulator::AnswerFault::ForeignHeader);
    const Bytes foreign = *c.Answer(WithCrc({4, 0, 1, 0}));
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NE(foreign[i], (Bytes{4, 0, 1, 0})[i]) << i;
    EXPECT_EQ(foreign.back(), emulator::Crc8(std::span(foreign).first(foreign.size() - 1)));
}

TEST(ControllerEmulator, KindsTakeTheirChannelCounts)
{
    struct Case {
        const char* kind;
        const char* arg;
        bool ok;
    };
    const Case cases[] = {
        {"controller-5x2", "", true},  {"controller-5x2", "6", true},  {"controller-5x2", "4", false},
        {"controller-5x2", "x", false}, {"controller-5x4", "3", true}, {"controller-5x4", "6", false},
        {"controller-5x4", "0", false}, {"transmitter", "", true},     {"transmitter", "1", false},
    };
    for (const Case& k : cases) {
        emulator::Device device(4, 128);
        if (k.ok) {
            EXPECT_NO_THROW(emulator::InstallDeviceKind(device, k.kind, k.arg, 250)) << k.kind << " " << k.arg;
        } else {
            EXPECT_THROW(emulator::InstallDeviceKind(device, k.kind, k.arg, 250), std::invalid_argument)
                << k.kind << " " << k.arg;
        }
        EXPECT_EQ(device.OwnFrames() != nullptr, k.ok && std::string(k.kind) != "transmitter") << k.kind;
    }
    emulator::Device device(5, 16);
    emulator::InstallDeviceKind(device, "controller-5x2", "", 250);
    auto* six = dynamic_cast<emulator::Controller*>(device.OwnFrames());
    ASSERT_TRUE(six);
    EXPECT_EQ(six->Channels(), 6u);
}

TEST(ControllerEmulator, OwnFramesLoggedAndBadOnesDiscarded)
{
    emulator::Device device(4, 16);
    emulator::InstallController(device, emulator::Controller5x2(), 1);
    EXPECT_TRUE(device.ServeOwnFrame(WithCrc({4, 0, 3, 1, 4, 0xD2, 0x04})));
    EXPECT_FALSE(device.ServeOwnFrame(Bytes{4, 0, 3, 0, 0x11}));
    ASSERT_EQ(device.RequestCount(), 1u);
    const auto logged = device.Requests()[0];
    EXPECT_EQ(logged.Unit, 4);
    EXPECT_EQ(logged.Pdu, (Bytes{0, 3, 1, 4, 0xD2, 0x04}));
    EXPECT_TRUE(logged.Answered);
    EXPECT_EQ(logged.ReplySize, 5u);
    EXPECT_EQ(device.DiscardedFrames(), 1u);
}

TEST(TransmitterEmulator, RegisterBlocksAndFunctionThreeOnly)
{
    emulator::Device device(3, 256);
    emulator::TransmitterProfile profile;
    profile.Measured = 1.5f;
    auto tt = emulator::InstallTransmitter(device, profile);
    tt->SetStatus(0x0102);
    const auto ask = [&](Bytes pdu) { return device.Serve(emulator::LinkKind::Serial, 0, 0, 3, pdu).Pdu; };
    struct Case {
        const char* what;
        Bytes request;
        Bytes reply;
    };
    const Case cases[] = {
        {"identity", {3, 0, 0, 0, 4}, {3, 8, 0x03, 0x02, 0x00, 0x0F, 0xA9, 0xF5, 0x00, 0x03}},
        {"measurement", {3, 0, 91, 0, 6}, {3, 12, 0, 0, 0x3F, 0xC0, 0, 0, 0, 0, 0x41, 0x9A, 0x01, 0x02}},
        {"outputs", {3, 0, 98, 0, 1}, {3, 2, 0, 5}},
        {"analog output", {3, 0, 101, 0, 2}, {3, 4, 0, 0, 0x41, 0x40}},
        {"across the gap", {3, 0, 96, 0, 3}, {0x83, 2}},
        {"register 97", {3, 0, 97, 0, 1}, {0x83, 2}},
        {"past the serial", {3, 0, 2, 0, 3}, {0x83, 2}},
        {"register 103", {3, 0, 102, 0, 2}, {0x83, 2}},
        {"input registers", {4, 0, 0, 0, 1}, {0x84, 1}},
        {"a write", {6, 0, 1, 0, 0}, {0x86, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(c.request), c.reply) << c.what;
}
