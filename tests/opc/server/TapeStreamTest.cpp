// Tape streams over the emulated recorder: bounds, the block cache, the
// record-table blocks and the device's failures.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/Crc16.h"
#include "opc/server/RecorderTime.h"
#include "opc/server/TapeStream.h"
#include "tests/opc/server/MemoryTape.h"
#include "tests/opc/server/TapeDevice.h"

using namespace opcserver;
using opctest::Raised;
using opctest::TapeDevice;
using opctest::TapeOf;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Pattern(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
    return b;
}

void Put16(Bytes& b, unsigned v) {
    b.push_back(static_cast<std::uint8_t>(v));
    b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A 16-bit record-table block behind its type byte, with the CRC of its data.
Bytes Block16(std::uint8_t count, std::uint16_t size, std::uint8_t fill, int crcDelta = 0) {
    Bytes b {count};
    Put16(b, size);
    const std::size_t n = std::size_t {count} * size;
    if (n == 0) return b;
    const std::size_t at = b.size();
    b.insert(b.end(), n, fill);
    Put16(b, static_cast<std::uint16_t>(ModbusMaster::CalcCRC16(b.data() + at, n) + crcDelta));
    return b;
}

}  // namespace

TEST(TapeStream, BoundsOfAThousandBytes) {
    const Bytes data = Pattern(1000);
    TapeDevice device({TapeOf(7, data)});
    auto s = device.Stream(7, 1000);

    std::uint8_t buf[16] {};
    s->Seek(990, 0);
    s->Read(buf, 9);
    EXPECT_TRUE(std::equal(buf, buf + 9, data.begin() + 990));
    EXPECT_EQ(s->Position(), 999u);
    s->Seek(990, 0);
    EXPECT_EQ(Raised([&] { s->Read(buf, 11); }), "data");
    EXPECT_EQ(s->Position(), 990u);
    // A read may end at the last byte: the sample at the very end is readable.
    s->Read(buf, 10);
    EXPECT_TRUE(std::equal(buf, buf + 10, data.begin() + 990));
    EXPECT_EQ(s->Position(), 1000u);
    EXPECT_EQ(Raised([&] { s->ReadByte(); }), "data");

    struct SeekCase {
        std::int64_t offset;
        int origin;
        std::string raised;
        std::uint32_t position;
    } seeks[] = {
        {-1, 2, "none", 999}, {0, 2, "data", 999},   {1000, 0, "data", 999}, {-1, 0, "data", 999},
        {0, 0, "none", 0},    {5, 1, "none", 5},     {-6, 1, "data", 5},     {400, 9, "none", 5},
    };
    for (const auto& c : seeks) {
        SCOPED_TRACE(::testing::Message() << c.offset << ", " << c.origin);
        EXPECT_EQ(Raised([&] { s->Seek(c.offset, c.origin); }), c.raised);
        EXPECT_EQ(s->Position(), c.position);
    }
}

TEST(TapeStream, BlocksAreFetchedOnce) {
    const Bytes data = Pattern(1000);
    TapeDevice device({TapeOf(9, data)});
    auto s = device.Stream(9, 1000);
    std::uint8_t buf[20] {};
    s->Seek(240, 0);
    s->Read(buf, 20);
    EXPECT_TRUE(std::equal(buf, buf + 20, data.begin() + 240));
    EXPECT_EQ(device.RequestedOffsets(), (std::vector<std::uint32_t> {0, 250}));
    s->Seek(240, 0);
    s->Read(buf, 20);
    s->Seek(0, 0);
    s->ReadByte();
    EXPECT_EQ(device.RequestedOffsets().size(), 2u);
    EXPECT_EQ(s->CachedBlocks(), 2u);
    // The request names the tape and the sub-function.
    const auto pdu = device.Dev().Requests().front().Pdu;
    EXPECT_EQ(pdu, (Bytes {0x67, 7, 9, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(TapeStream, SubFunctionByFirmware) {
    EXPECT_EQ(TapeDataSubFunction(RecorderVersion(1, 8, 255, 255)), 3);
    EXPECT_EQ(TapeDataSubFunction(RecorderVersion(1, 9, 0)), 7);
    TapeDevice device({TapeOf(3, Pattern(300))});
    auto s = device.Stream(3, 300, 3);
    s->ReadByte();
    EXPECT_EQ(device.Dev().Requests().front().Pdu[1], 3);
}

TEST(TapeStream, RecordTableBlocks) {
    // 3 × 30000 bytes: more than a 16-bit block holds.
    Bytes tape {0x21, 3, 0x30, 0x75};
    for (const Bytes& piece : {Block16(0, 500, 0), Block16(7, 0, 0), Block16(2, 3, 0xAB),
                               Block16(2, 3, 0xAB, 1)})
        tape.insert(tape.end(), piece.begin(), piece.end());
    const std::size_t tail = tape.size();
    tape.resize(tail + 400, 0x55);
    TapeDevice device({TapeOf(4, tape)});
    auto s = device.Stream(4, static_cast<std::uint32_t>(tape.size()));

    s->Seek(1, 0);
    EXPECT_EQ(Raised([&] { s->SkipBlock16(0x21); }), "section 33");
    s->Seek(1, 0);
    std::uint8_t count = 0;
    std::uint16_t size = 0;
    std::string bytes;
    EXPECT_EQ(Raised([&] { s->ReadBlock16(0x22, count, size, bytes); }), "section 34");
    // Empty blocks are their 3 head bytes alone.
    s->Seek(4, 0);
    s->ReadBlock16(1, count, size, bytes);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(size, 500);
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(s->Position(), 7u);
    s->SkipBlock16(1);
    EXPECT_EQ(s->Position(), 10u);
    const std::uint32_t good = s->Position();
    s->ReadBlock16(1, count, size, bytes);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(size, 3);
    EXPECT_EQ(bytes, std::string(6, '\xAB'));
    EXPECT_EQ(s->Position(), good + 3 + 6 + 2);
    EXPECT_EQ(Raised([&] { s->ReadBlock16(17, count, size, bytes); }), "section 17");
    s->Seek(good, 0);
    s->SkipBlock16(1);
    s->SkipBlock16(1);  // a skip does not check the CRC
    EXPECT_EQ(s->Position(), tail);
}

TEST(TapeStream, ThirtyTwoBitBlocks) {
    Bytes tape;
    auto block32 = [&tape](std::uint8_t count, std::uint32_t size) {
        tape.push_back(count);
        for (int i = 0; i < 4; ++i) tape.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    };
    block32(2, 10);
    tape.insert(tape.end(), 24, 0);
    block32(0, 99);
    block32(1, 0x400001);
    block32(4, 0x100000);  // 4 MiB exactly: its size passes, the data are not there
    tape.resize(tape.size() + 50, 0);
    TapeDevice device({TapeOf(5, tape)});
    auto s = device.Stream(5, static_cast<std::uint32_t>(tape.size()));
    s->SkipBlock32(0x80);
    EXPECT_EQ(s->Position(), 29u);
    s->SkipBlock32(0x80);
    EXPECT_EQ(s->Position(), 34u);
    EXPECT_EQ(Raised([&] { s->SkipBlock32(0x90); }), "section 144");
    s->Seek(39, 0);
    EXPECT_EQ(Raised([&] { s->SkipBlock32(0x91); }), "data");
}

TEST(TapeStream, DeviceFailures) {
    TapeDevice device({TapeOf(1, Pattern(1000)), TapeOf(2, Pattern(500), {100})});
    std::uint8_t buf[64] {};
    // The stream thinks the tape longer than it is: status 8 past the end.
    auto longer = device.Stream(1, 2000);
    longer->Seek(1500, 0);
    EXPECT_EQ(Raised([&] { longer->Read(buf, 4); }), "data");
    // Unknown tape: another status is a device error.
    auto unknown = device.Stream(77, 1000);
    EXPECT_EQ(Raised([&] { unknown->ReadByte(); }), "exchange");
    // A block shorter than the read needs ends the data there, without
    // reading past the block or asking again.
    auto shortBlocks = device.Stream(2, 500);
    shortBlocks->Seek(50, 0);
    device.Dev().ClearLog();
    EXPECT_EQ(Raised([&] { shortBlocks->Read(buf, 60); }), "data");
    EXPECT_EQ(device.RequestedOffsets(), (std::vector<std::uint32_t> {0}));
    shortBlocks->Seek(40, 0);
    shortBlocks->Read(buf, 60);
    EXPECT_EQ(buf[59], Pattern(500)[99]);
    // No answer, then no transport at all.
    device.SetTimeout(100);
    device.Dev().AddFault({emulator::FaultKind::NoReply, 0x67, 1, 1, 0});
    auto silent = device.Stream(1, 1000);
    EXPECT_EQ(Raised([&] { silent->ReadByte(); }), "exchange");
    EXPECT_EQ(silent->CachedBlocks(), 0u);
    device.Disconnect();
    EXPECT_EQ(Raised([&] { silent->ReadByte(); }), "exchange");
}
