#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "operations/Tapefile.h"
#include "platform/Stream.h"
#include "support/DeviceBuilder.h"

namespace {

struct FakeTransport {};
struct FakeProgress {};

struct FakeStamp {
    std::uint32_t Words[2];
};

struct FakeTape {
    std::uint32_t Tape = 0;
    std::uint32_t gmc = 0;
    FakeStamp Start{};
    FakeStamp Stop{};
    std::uint32_t Size = 0;
};

struct FakeInfo {
    bool Empty = true;
    std::uint32_t FirmwareVersion = 0;
    std::uint32_t MeasuringFirmwareVersion = 0;
    std::uint32_t FactoryNumber = 0;
    bool FailSave = false;
    std::vector<TRegVersionPair> SavedFor;

    void SaveToBuffer(TRegVersionPair versions, std::vector<std::uint8_t>& out) {
        SavedFor.push_back(versions);
        out.push_back(0xB1);
        if (FailSave) throw std::runtime_error("unsupported layout");
        out.push_back(0xB2);
    }
};

// Stands for the conversation: counts the requests it is asked to make.
struct FakeConversation {
    std::uint32_t FirmwareVersion = 0;
    // Tape size request.
    bool SizeReadSucceeds = true;
    std::uint32_t DeviceTapeSize = 0;
    int SizeReads = 0;
    std::uint32_t AskedTapeId = 0;
    std::uint8_t AskedSlave = 0;
    // Device information request.
    bool InfoReadSucceeds = true;
    int InfoReads = 0;

    bool ReadTapeSize(FakeTransport&, std::uint8_t slave, FakeProgress, std::uint32_t& size,
                      std::uint32_t tapeId) {
        ++SizeReads;
        AskedSlave = slave;
        AskedTapeId = tapeId;
        if (!SizeReadSucceeds) return false;
        size = DeviceTapeSize;
        return true;
    }
    template <class TInfo>
    bool ReadDeviceInfo(FakeTransport&, std::uint8_t slave, FakeProgress, TInfo* info) {
        ++InfoReads;
        AskedSlave = slave;
        if (!InfoReadSucceeds) return false;
        info->Empty = false;
        info->FirmwareVersion = RegVersion(1, 8, 5, 0);
        info->MeasuringFirmwareVersion = RegVersion(1, 2, 0, 0);
        info->FactoryNumber = 4711;
        return true;
    }
};

FakeTape SampleTape() {
    FakeTape tape;
    tape.Tape = 0x1A2B;
    tape.gmc = 9;
    tape.Start = {{0x04030201u, 0x08070605u}};
    tape.Stop = {{0x14131211u, 0x18171615u}};
    tape.Size = 123456;
    return tape;
}

TEST(GetTapeSize, DirectoryOrRequestByFirmware) {
    const struct {
        std::uint32_t Firmware;
        int Requests;
        std::uint32_t Size;
    } cases[] = {
        {RegVersion(1, 9, 0, 0), 0, 123456},
        {RegVersion(2, 1, 160, 0), 0, 123456},
        {RegVersion(1, 8, 255, 255), 1, 777},
        {RegVersion(1, 5, 0, 0), 1, 777},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(VersionToText(c.Firmware));
        FakeConversation op;
        op.FirmwareVersion = c.Firmware;
        op.DeviceTapeSize = 777;
        FakeTransport transport;
        std::uint32_t size = 0;
        EXPECT_EQ(GetTapeSize(op, transport, 17, SampleTape(), size), 0);
        EXPECT_EQ(size, c.Size);
        EXPECT_EQ(op.SizeReads, c.Requests);
        if (c.Requests > 0) {
            EXPECT_EQ(op.AskedTapeId, 0x1A2Bu);
            EXPECT_EQ(op.AskedSlave, 17);
        }
    }
}

TEST(GetTapeSize, FailedRequestLeavesSizeAlone) {
    FakeConversation op;
    op.FirmwareVersion = RegVersion(1, 7, 0, 0);
    op.SizeReadSucceeds = false;
    FakeTransport transport;
    std::uint32_t size = 55;
    EXPECT_EQ(GetTapeSize(op, transport, 1, SampleTape(), size), 1);
    EXPECT_EQ(size, 55u);
    EXPECT_EQ(op.SizeReads, 1);
}

const std::vector<std::uint8_t> ExpectedHeader = {
    0x52, 0x4C, 0x54, 0x46,  // "RLTF"
    0x28, 0x00, 0x00, 0x00,  // 40
    0x00, 0x05, 0x08, 0x01,  // firmware 1.8.5.0
    0x67, 0x12, 0x00, 0x00,  // factory number 4711
    0x2B, 0x1A, 0x00, 0x00,  // tape id
    0x09, 0x00, 0x00, 0x00,  // gmc
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // start stamp
    0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18,  // stop stamp
};

TEST(WriteLegacyTapeHeader, NewFirmwareWritesNothing) {
    for (std::uint32_t firmware : {RegVersion(1, 9, 0, 0), RegVersion(2, 0, 0, 0)}) {
        FakeConversation op;
        op.FirmwareVersion = firmware;
        FakeInfo info;  // empty, yet not read
        FakeTransport transport;
        std::vector<std::uint8_t> buffer = {0xAA};
        EXPECT_EQ(WriteLegacyTapeHeader(op, transport, 1, buffer, SampleTape(), info), 0);
        EXPECT_EQ(buffer, std::vector<std::uint8_t>{0xAA});
        EXPECT_EQ(op.InfoReads, 0);
        EXPECT_TRUE(info.SavedFor.empty());
    }
}

TEST(WriteLegacyTapeHeader, KnownInformationNeedsNoRequest) {
    FakeConversation op;
    op.FirmwareVersion = RegVersion(1, 8, 255, 255);
    FakeInfo info;
    info.Empty = false;
    info.FirmwareVersion = RegVersion(1, 8, 5, 0);
    info.MeasuringFirmwareVersion = RegVersion(1, 3, 0, 0);
    info.FactoryNumber = 4711;
    FakeTransport transport;
    std::vector<std::uint8_t> buffer;
    EXPECT_EQ(WriteLegacyTapeHeader(op, transport, 1, buffer, SampleTape(), info), 0);
    EXPECT_EQ(op.InfoReads, 0);

    std::vector<std::uint8_t> expected = ExpectedHeader;
    expected.insert(expected.end(), {0xB1, 0xB2});
    EXPECT_EQ(buffer, expected);
    ASSERT_EQ(info.SavedFor.size(), 1u);
    EXPECT_EQ(info.SavedFor[0].Device, RegVersion(1, 8, 5, 0));
    EXPECT_EQ(info.SavedFor[0].Measuring, RegVersion(1, 3, 0, 0));
}

TEST(WriteLegacyTapeHeader, EmptyInformationIsReadFirst) {
    FakeConversation op;
    op.FirmwareVersion = RegVersion(1, 8, 5, 0);
    FakeInfo info;
    FakeTransport transport;
    std::vector<std::uint8_t> buffer;
    EXPECT_EQ(WriteLegacyTapeHeader(op, transport, 33, buffer, SampleTape(), info), 0);
    EXPECT_EQ(op.InfoReads, 1);
    EXPECT_EQ(op.AskedSlave, 33);
    ASSERT_EQ(buffer.size(), ExpectedHeader.size() + 2);
    EXPECT_TRUE(std::equal(ExpectedHeader.begin(), ExpectedHeader.end(), buffer.begin()));
    ASSERT_EQ(info.SavedFor.size(), 1u);
    EXPECT_EQ(info.SavedFor[0].Measuring, RegVersion(1, 2, 0, 0));
}

TEST(WriteLegacyTapeHeader, FailuresLeaveTheBufferUntouched) {
    FakeTransport transport;
    {
        FakeConversation op;
        op.FirmwareVersion = RegVersion(1, 6, 0, 0);
        op.InfoReadSucceeds = false;
        FakeInfo info;
        std::vector<std::uint8_t> buffer = {1, 2};
        EXPECT_EQ(WriteLegacyTapeHeader(op, transport, 1, buffer, SampleTape(), info), 1);
        EXPECT_EQ(buffer, (std::vector<std::uint8_t>{1, 2}));
        EXPECT_TRUE(info.SavedFor.empty());
    }
    {
        FakeConversation op;
        op.FirmwareVersion = RegVersion(1, 6, 0, 0);
        FakeInfo info;
        info.FailSave = true;
        std::vector<std::uint8_t> buffer = {1, 2};
        EXPECT_THROW(WriteLegacyTapeHeader(op, transport, 1, buffer, SampleTape(), info),
                     std::runtime_error);
        EXPECT_EQ(buffer, (std::vector<std::uint8_t>{1, 2}));
    }
}

TEST(WriteLegacyTapeHeader, InformationBlockReadsBack) {
    // What a tape reader does after the 40 bytes: load the information
    // block in the layout of the header's firmware word.
    const std::uint32_t firmware = RegVersion(1, 8, 5, 0);
    auto info = testsupport::DeviceBuilder(firmware).Model(6).AI(4).DI(2).DO(2).Make();
    info->FactoryNumber = 4711;
    FakeConversation op;
    op.FirmwareVersion = firmware;
    FakeTransport transport;
    std::vector<std::uint8_t> buffer;
    ASSERT_EQ(WriteLegacyTapeHeader(op, transport, 1, buffer, SampleTape(), *info), 0);
    EXPECT_EQ(op.InfoReads, 0);
    ASSERT_GT(buffer.size(), ExpectedHeader.size());
    EXPECT_TRUE(std::equal(ExpectedHeader.begin(), ExpectedHeader.end(), buffer.begin()));

    rtl::TMemoryStream stream;
    stream.WriteBuffer(buffer.data() + LegacyTapeHeaderSize,
                       static_cast<std::int32_t>(buffer.size() - LegacyTapeHeaderSize));
    stream.SetPosition(0);
    TRegInfo loaded;
    loaded.FirmwareVersion = firmware;
    loaded.MeasuringFirmwareVersion = info->MeasuringFirmwareVersion;
    loaded.LoadFromStream(stream, firmware);
    EXPECT_EQ(stream.Position(), stream.Size());
    EXPECT_EQ(loaded.AIChannels.size(), info->AIChannels.size());
    EXPECT_EQ(loaded.DICount, info->DICount);
    EXPECT_EQ(loaded.DOCount, info->DOCount);
}

}  // namespace

TEST(TapeTransfer, StateByDirectoryKindBlockAndBytes) {
    const struct {
        bool Sized;
        std::uint32_t Last, Block;
        std::uint64_t Received, Expected;
        TTapeTransfer State;
    } cases[] = {
        // From 1.9: a full block asks for more, even past the expected size
        // (the tape may have grown).
        {true, 240, 240, 240, 1000, TTapeTransfer::More},
        {true, 240, 240, 1200, 1000, TTapeTransfer::More},
        // A shorter one ends the tape, whole only with every expected byte.
        {true, 100, 240, 1000, 1000, TTapeTransfer::Complete},
        {true, 0, 240, 960, 960, TTapeTransfer::Complete},
        {true, 100, 240, 580, 1000, TTapeTransfer::Short},
        {true, 0, 240, 720, 960, TTapeTransfer::Short},
        // Older recorders: the reported size decides alone.
        {false, 0, 0, 0, 1000, TTapeTransfer::More},
        {false, 10, 240, 999, 1000, TTapeTransfer::More},
        {false, 240, 240, 1000, 1000, TTapeTransfer::Complete},
        {false, 0, 0, 0, 0, TTapeTransfer::Complete},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Sized << " " << c.Last << "/" << c.Block << " " << c.Received << "/"
                                        << c.Expected);
        EXPECT_EQ(TapeTransferState(c.Sized, c.Last, c.Block, c.Received, c.Expected), c.State);
    }
}
