// The firmware upload function and the live discrete states of each
// firmware line, checked on the device's own handling, apart from any master.

#include <gtest/gtest.h>

#include <cstring>

#include "tools/recorder-emulator/RecorderLive.h"
#include "tools/recorder-emulator/UpgradeFunction.h"

using namespace emulator;

namespace {

// Offset and size go low byte first, unlike the register reads below. The length is one byte, so a
// chunk over 255 bytes would wrap; the largest one tested, 247, still fits. Seven header bytes and
// 246 of data make 253, a full PDU.
Bytes UpgradeChunkPdu(std::uint32_t offset, const Bytes& bytes) {
    Bytes pdu{UpgradeFunction, 1};
    PutDWordLE(pdu, offset);
    pdu.push_back(static_cast<std::uint8_t>(bytes.size()));
    pdu.insert(pdu.end(), bytes.begin(), bytes.end());
    return pdu;
}

Bytes UpgradeStartPdu(std::uint32_t size) {
    Bytes pdu{UpgradeFunction, 2};
    PutDWordLE(pdu, size);
    return pdu;
}

// Uses the device's own unit number and returns only the PDU, so Send is not checked here.
Bytes ServeOn(Device& device, const Bytes& pdu) { return device.Serve(LinkKind::Tcp, 1, 1, device.Unit(), pdu).Pdu; }

Bytes ReadPdu(std::uint8_t function, std::uint16_t start, std::uint16_t count) {
    Bytes pdu{function};
    PutWordBE(pdu, start);
    PutWordBE(pdu, count);
    return pdu;
}

}  // namespace

TEST(UpgradeFunction, StoresChunksInOrderAndAnswersTheirResults) {
    Device device;
    auto store = InstallUpgrade(device);
    const Bytes first(246, 0x5A), second{1, 2, 3};
    EXPECT_EQ(ServeOn(device, UpgradeChunkPdu(0, first)), (Bytes{104, 0}));
    // A chunk must start where the stored bytes end. After 246 bytes that is offset 246, and then
    // 249, so both 300 and a second 246 are out of order.
    EXPECT_EQ(ServeOn(device, UpgradeChunkPdu(246, second)), (Bytes{104, 0}));
    // A gap or a repeat is refused and changes nothing.
    EXPECT_EQ(ServeOn(device, UpgradeChunkPdu(300, second)), (Bytes{104, UpgradeOutOfOrder}));
    EXPECT_EQ(ServeOn(device, UpgradeChunkPdu(246, second)), (Bytes{104, UpgradeOutOfOrder}));
    Bytes expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(store->Image(), expected);
    EXPECT_EQ(ServeOn(device, UpgradeStartPdu(249)), (Bytes{104, 0}));
    EXPECT_EQ(store->StartedSize(), 249u);
    // The announced size has to equal the stored image, here 246 + 3 = 249. A mismatch is answered
    // as a result byte in a normal reply, not as an exception, and the attempt still counts in
    // Starts().
    EXPECT_EQ(ServeOn(device, UpgradeStartPdu(250)), (Bytes{104, UpgradeSizeMismatch}));
    EXPECT_EQ(store->Starts(), 2u);

    // More than 246 bytes, or a length byte that does not match, is an
    // exception reply.
    EXPECT_EQ(ServeOn(device, UpgradeChunkPdu(0, Bytes(247, 1))), (Bytes{104 | 0x80, IllegalDataValue}));
    // The length byte still says 3 while only two data bytes follow.
    Bytes cut = UpgradeChunkPdu(0, second);
    cut.pop_back();
    EXPECT_EQ(ServeOn(device, cut), (Bytes{104 | 0x80, IllegalDataValue}));
    EXPECT_EQ(ServeOn(device, Bytes{104, 3}), (Bytes{104 | 0x80, IllegalDataValue}));
}

TEST(UpgradeFunction, ScriptedRefusalsAndStartResults) {
    Device device;
    auto store = InstallUpgrade(device);
    // Chunks count from 1, so the second one gets result 7. The start result is set apart from
    // this and comes back even though the size sent, 20, matches the image.
    store->RefuseChunk(2, 7);
    store->SetStartResult(10);
    const Bytes chunk(10, 1);
    EXPECT_EQ(ServeOn(device, UpgradeChunkPdu(0, chunk)), (Bytes{104, 0}));
    EXPECT_EQ(ServeOn(device, UpgradeChunkPdu(10, chunk)), (Bytes{104, 7}));
    // Once: the upload from offset 0 again goes through.
    EXPECT_EQ(ServeOn(device, UpgradeChunkPdu(0, chunk)), (Bytes{104, 0}));
    EXPECT_EQ(ServeOn(device, UpgradeChunkPdu(10, chunk)), (Bytes{104, 0}));
    // Offset 0 began a new image: 20 bytes and not 30, so the first try's chunk was dropped.
    EXPECT_EQ(store->Image().size(), 20u);
    EXPECT_EQ(ServeOn(device, UpgradeStartPdu(20)), (Bytes{104, 10}));
    // An empty image installs with size 0.
    Device empty;
    auto none = InstallUpgrade(empty);
    EXPECT_EQ(ServeOn(empty, UpgradeStartPdu(0)), (Bytes{104, 0}));
    EXPECT_EQ(none->ChunksStored(), 0u);
}

TEST(UpgradeFunction, DiscreteStatesWhereEachLineKeepsThem) {
    struct Row {
        std::uint32_t firmware;
        unsigned channel;
        std::uint8_t function;  // 2 discrete inputs, 1 coils, 4 a mask register
        std::uint16_t at;
        unsigned bit;
        bool output;
    };
    const Row rows[] = {
        {Version(1, 9, 4), 5, 2, 5, 0, false},     {Version(1, 9, 4), 7, 1, 7, 0, true},
        {Version(2, 1, 0), 17, 4, 49, 1, false},   {Version(2, 1, 24, 255), 3, 1, 3, 0, true},
        {Version(2, 1, 25), 20, 4, 53, 4, true},   {Version(2, 1, 28), 0, 4, 312, 0, false},
        {Version(2, 1, 160, 3), 31, 4, 313, 15, false}, {Version(2, 1, 160, 3), 16, 4, 317, 0, true},
        {Version(2, 1, 160, 3), 34, 2, 202, 0, false},
    };
    for (const Row& row : rows) {
        Device device;
        RecorderLive live(device, row.firmware);
        // Functions 1 and 2 are answered from the bits that the live object sets, so both must use
        // the same store.
        InstallCoils(device, live.BitStore());
        const auto read = [&] {
            const Bytes reply = ServeOn(device, ReadPdu(row.function, row.at, 1));
            // The data starts at byte 2, after the function and the byte count. at() throws if a
            // refused read returns only two bytes.
            return row.function == 4 ? (GetWordBE(reply, 2) >> row.bit & 1) != 0 : (reply.at(2) & 1) != 0;
        };
        // Clearing is tested as well as setting, since a bit that stays on would pass the first
        // half.
        for (bool on : {true, false}) {
            if (row.output)
                live.SetDiscreteOutput(row.channel, on);
            else
                live.SetDiscreteInput(row.channel, on);
            EXPECT_EQ(read(), on) << row.firmware << " channel " << row.channel;
        }
    }
    // Beyond 32 the two bits after the state differ from it.
    Device device;
    RecorderLive live(device, Version(2, 1, 160, 3));
    InstallCoils(device, live.BitStore());
    live.SetDiscreteInput(33, true);
    // Inputs from 32 on take three bits each: 33 starts at 196 + (33 - 32) x 3 = 199. The state is
    // bit 0 of the reply, and the two bits after it stay 0.
    EXPECT_EQ(ServeOn(device, ReadPdu(2, 199, 3)), (Bytes{2, 1, 0x01}));
}

TEST(UpgradeFunction, ChangingValuesAndTheLimitsOfOneRead) {
    Device device;
    auto live = std::make_shared<RecorderLive>(device, Version(2, 1, 160));
    LiveCounts counts;
    counts.AI = 2, counts.AO = 1, counts.DI = 2, counts.DO = 2;
    live->SetCounts(counts);
    InstallCoils(device, live->BitStore());
    RunChangingValues(device, live, counts);
    const Bytes first = ServeOn(device, ReadPdu(4, 300, 24));
    const Bytes second = ServeOn(device, ReadPdu(4, 300, 24));
    ASSERT_EQ(first.size(), 2u + 48u);
    EXPECT_NE(first, second);
    // The analog output follows the inputs in the block: 318 + 2 x 2.
    float ao = 0;
    // The float comes low word first. Registers 322 and 323 are words 22 and 23 of a read from
    // 300, and each word takes two bytes after the two-byte header.
    const std::uint32_t bits = std::uint32_t{GetWordBE(second, 2 + 2 * 22)} | std::uint32_t{GetWordBE(second, 2 + 2 * 23)} << 16;
    std::memcpy(&ao, &bits, 4);
    // Two polls from 300 have been served by now, each worth a step of 0.5, so the value is 101.
    // Another poll added above would change it.
    EXPECT_FLOAT_EQ(ao, 100.0f + 0.5f * 2);
    // The OPC server's poll reads the analog inputs alone, from their first register.
    const Bytes third = ServeOn(device, ReadPdu(4, 318, 4));
    EXPECT_NE(ServeOn(device, ReadPdu(4, 318, 4)), third);
    EXPECT_EQ(ServeOn(device, ReadPdu(4, 320, 2)), ServeOn(device, ReadPdu(4, 320, 2))) << "a read within a poll moved it";
    // The limits are 125 registers and 2000 bits in one read. One more of either is refused, while
    // 2000 bits fill 2000 / 8 = 250 data bytes.
    EXPECT_EQ(ServeOn(device, ReadPdu(4, 300, 126)), (Bytes{4 | 0x80, IllegalDataValue}));
    EXPECT_EQ(ServeOn(device, ReadPdu(2, 196, 2001)), (Bytes{2 | 0x80, IllegalDataValue}));
    EXPECT_EQ(ServeOn(device, ReadPdu(2, 196, 2000)).size(), 2u + 250u);
}
