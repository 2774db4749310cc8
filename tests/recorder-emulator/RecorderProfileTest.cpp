// The emulated recorder on its own: the records each firmware line sends,
// the replies of the recorder functions, and the serial frame limit.

#include <gtest/gtest.h>

#include <string>

#include "tools/recorder-emulator/EmulatorDevice.h"
#include "tools/recorder-emulator/RecorderFunctions.h"
#include "tools/recorder-emulator/RecorderProfile.h"

using namespace emulator;

namespace {

// The top byte is widened to unsigned before its shift, since a byte promotes to int and 0x80 or
// more moved up by 24 would not fit one. The bounds are not checked, so the caller makes sure that
// at + 3 is inside the record.
std::uint32_t LE32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Hands back the PDU alone, so a test that cares whether the device answers at all has to look at
// Send itself.
Bytes Ask(Device& device, Bytes pdu) { return device.Serve(LinkKind::Serial, 0, 0, device.Unit(), pdu).Pdu; }

TEST(RecorderProfile, RecordsHaveTheLayoutOfTheirFirmware) {
    struct Case {
        const char* Name;
        std::size_t DeviceLength, GeneralLength, FactoryAt;
    } cases[] = {{"1.5", 40, 188, 20},    {"1.9", 44, 207, 24},     {"1.10", 44, 28, 24},
                 {"2.0", 28, 48, 24},     {"2.1.100", 44, 48, 24},  {"2.1.140", 44, 48, 24},
                 {"2.1.160", 64, 48, 24}, {"2.2.1", 32, 48, 24}};
    // Ties the table to the profile list: a profile added without a row here fails the test
    // instead of going unchecked.
    ASSERT_EQ(RecorderProfileNames().size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const RecorderProfile p = MakeRecorderProfile(c.Name);
        const Bytes& device = p.InfoRecords.at(1);
        // Has to stop the test on a mismatch, because the reads below index the record directly.
        // The shortest one, 28 bytes, just holds a factory number at 24 to 27.
        ASSERT_EQ(device.size(), c.DeviceLength);
        EXPECT_EQ(LE32(device, 0), p.Hardware);
        EXPECT_EQ(LE32(device, 4), p.Firmware);
        EXPECT_EQ(LE32(device, 8), p.Options);
        EXPECT_EQ(LE32(device, c.FactoryAt), p.FactoryNumber);
        // Byte 23 holds the brand only from 2.0.0 on. In the 1.5 layout the factory number takes
        // bytes 20 to 23, so the same byte is the top of that number.
        if (p.Firmware >= Version(2, 0, 0)) {
            EXPECT_EQ(device[23], p.Brand);
        }
        EXPECT_EQ(p.InfoRecords.at(0).size(), c.GeneralLength);
        // One record per capability entry, where the firmware keeps it.
        EXPECT_EQ(p.InfoRecords.count(p.DOBase()), p.DO + p.ExtraDO > 0 ? 1u : 0u);
        // Looks for the last analog input's record, at base + count - 1, so a profile that fills
        // in too few of them is caught.
        EXPECT_EQ(p.InfoRecords.count(static_cast<std::uint8_t>(p.AIBase() + p.AI - 1)), 1u);
        // Versions compare by number and not as text, so 1.10 comes after 1.9 and is the first
        // line with signal records.
        EXPECT_EQ(p.InfoRecords.count(p.SignalBase()), p.Firmware >= Version(1, 10, 0) ? 1u : 0u);
    }
    EXPECT_THROW(MakeRecorderProfile("1.7"), std::invalid_argument);
}

TEST(RecorderProfile, IdentificationReply) {
    Device device(5);
    InstallRecorderProfile(device, MakeRecorderProfile("2.1.160"));
    const Bytes reply = Ask(device, {43, 14, 1, 0});
    const std::string vendor = "Varnoko", product = "Varnoko-TL-2.1.160";
    // Guards the iterator range on the next line, which would run past the end of a two-byte
    // exception reply.
    ASSERT_GE(reply.size(), 7u);
    EXPECT_EQ(Bytes(reply.begin(), reply.begin() + 7), (Bytes{43, 14, 1, 1, 0, 0, 3}));
    EXPECT_EQ(reply[7], 0);
    EXPECT_EQ(reply[8], vendor.size());
    EXPECT_EQ(std::string(reply.begin() + 9, reply.begin() + 9 + static_cast<long>(vendor.size())), vendor);
    // The next object's id follows the vendor text directly, so a wrong length byte would put
    // something other than 1 here.
    EXPECT_EQ(reply[9 + vendor.size()], 1);
    EXPECT_EQ(Ask(device, {43, 13, 1, 0}), (Bytes{43 | 0x80, IllegalDataValue}));
}

// Each record costs its id, a length byte and its data, after one function byte. 84 one-byte
// records make 1 + 84 x 3 = 253 bytes, the largest reply PDU; the unit address and the two CRC
// bytes bring the frame to 256.
TEST(RecorderFunctions, RepliesStayWithinASerialFrame) {
    Device device;
    auto store = std::make_shared<RecorderStore>();
    InstallRecorder(device, store);
    for (unsigned i = 0; i < 100; ++i) store->SetRecord(101, static_cast<std::uint8_t>(i), {static_cast<std::uint8_t>(i)});
    store->SetRecord(101, 200, Bytes(250, 1));
    store->SetRecord(101, 201, Bytes(1, 1));

    Bytes request{101};
    for (unsigned i = 0; i < 84; ++i) request.push_back(static_cast<std::uint8_t>(i));
    const Bytes full = Ask(device, request);
    EXPECT_EQ(full.size(), MaxReplyPdu);
    EXPECT_EQ(BuildSerialFrame(1, full).size(), MaxSerialFrame);
    EXPECT_EQ(Bytes(full.begin(), full.begin() + 4), (Bytes{101, 0, 1, 0}));

    request.push_back(84);
    EXPECT_EQ(Ask(device, request), (Bytes{101 | 0x80, IllegalDataValue})) << "85 records do not fit";
    // The same limit reached by a single record: 1 + 2 + 250 = 253. Adding record 201 needs three
    // bytes more, and the whole request is refused rather than answered in part.
    EXPECT_EQ(Ask(device, {101, 200}).size(), 253u);
    EXPECT_EQ(Ask(device, {101, 200, 201}), (Bytes{101 | 0x80, IllegalDataValue}));
    EXPECT_EQ(Ask(device, {101, 150}), (Bytes{101 | 0x80, IllegalDataAddress}));
}

TEST(RecorderFunctions, WritesLandInTheReadFunctions) {
    Device device;
    auto store = std::make_shared<RecorderStore>();
    InstallRecorder(device, store);
    // One request carries several records, each as id, length and data, and the reply gives a
    // result byte after each id. Record 8 has length 0 and is still stored, as the read below
    // shows it with an empty body.
    EXPECT_EQ(Ask(device, {102, 7, 2, 0xAA, 0xBB, 8, 0}), (Bytes{102, 7, 0, 8, 0}));
    EXPECT_EQ(Ask(device, {101, 7, 8}), (Bytes{101, 7, 2, 0xAA, 0xBB, 8, 0}));
    EXPECT_EQ(Ask(device, {108, 40, 1, 9}), (Bytes{108, 40, 0}));
    EXPECT_EQ(*store->GetRecord(107, 40), Bytes{9});
    EXPECT_EQ(Ask(device, {102, 7, 5, 1}), (Bytes{102 | 0x80, IllegalDataValue})) << "length beyond the request";
}

TEST(RecorderFunctions, ConfigurationRecordPieces) {
    Device device;
    auto store = std::make_shared<RecorderStore>();
    InstallRecorder(device, store);
    Bytes data(500);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    store->SetConfigRecord(2, data);

    // Asking for piece size 0 returns the record's total length instead of data, low byte first:
    // 0xF4, 0x01 is 0x01F4, or 500.
    EXPECT_EQ(Ask(device, {105, 2, 0, 0, 0}), (Bytes{105, 0xF4, 0x01, 0, 0}));
    const Bytes first = Ask(device, {105, 2, 248, 0, 0});
    ASSERT_EQ(first.size(), 5u + 248u);
    EXPECT_EQ(first[5], 0);
    // The piece number times the piece size gives the offset: 2 x 248 = 496, which leaves 4 of the
    // 500 bytes. Piece 3 would start at 744, beyond the record, and is refused.
    const Bytes last = Ask(device, {105, 2, 248, 2, 0});
    ASSERT_EQ(last.size(), 5u + 4u);
    EXPECT_EQ(Bytes(last.begin(), last.begin() + 5), (Bytes{105, 2, 4, 2, 0}));
    EXPECT_EQ(last[5], static_cast<std::uint8_t>(496));
    EXPECT_EQ(Ask(device, {105, 2, 248, 3, 0}), (Bytes{105 | 0x80, IllegalDataAddress}));
    EXPECT_EQ(Ask(device, {105, 9, 0, 0, 0}), (Bytes{105 | 0x80, IllegalDataAddress}));

    // Writes go in order from piece 0.
    EXPECT_EQ(Ask(device, {106, 3, 2, 0, 0, 1, 2}), (Bytes{106, 3, 2, 0, 0}));
    // Piece 1 is due after piece 0, so piece 2 is refused and the two bytes already stored stay as
    // they were.
    EXPECT_EQ(Ask(device, {106, 3, 1, 2, 0, 9}), (Bytes{106 | 0x80, IllegalDataAddress}));
    EXPECT_EQ(store->GetConfigRecord(3), (Bytes{1, 2}));
}

TEST(RecorderFunctions, BlockWritesFollowTheirOffsets) {
    Device device;
    auto store = std::make_shared<RecorderStore>();
    InstallRecorder(device, store);
    // The request holds a four-byte offset and a two-byte count, both low byte first, then the
    // data. A write is taken where the stored bytes end: 0, then 2; offset 9 would leave a gap
    // after 3 bytes and is refused.
    EXPECT_EQ(Ask(device, {112, 0, 0, 0, 0, 2, 0, 5, 6}), (Bytes{112, 0, 0, 0, 0, 2, 0}));
    EXPECT_EQ(Ask(device, {112, 2, 0, 0, 0, 1, 0, 7}), (Bytes{112, 2, 0, 0, 0, 1, 0}));
    EXPECT_EQ(Ask(device, {112, 9, 0, 0, 0, 1, 0, 7}), (Bytes{112 | 0x80, IllegalDataAddress}));
    EXPECT_EQ(store->Block(112), (Bytes{5, 6, 7}));
}

}  // namespace
