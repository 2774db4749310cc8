/*
 * Checks how TRegViewTape reads the head of a tape, in the legacy forms of 36 and 40 bytes and in
 * the RTF2 form, and how it steps over the event block of old firmware. Two layouts are written
 * out byte by byte and compared with the forge first, which gives the forged headers elsewhere a
 * fixed reference. A case puts its bytes into a ByteStream, calls one reading step and looks at
 * the fields, the stream position or the exception. ReadHeader sets the firmware version in the
 * configuration, and ReadEventItems decides by that version whether to look for a block.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Registratorinfo.h"
#include "platform/DateTime.h"
#include "platform/Stream.h"
#include "records/Regtape.h"
#include "support/RecordChecks.h"
#include "support/TapeForge.h"

namespace {

using forge::Bytes;
using forge::Stamp;
using testsupport::ThrownText;

// A stream over the bytes, at its start.
struct ByteStream {
    explicit ByteStream(const Bytes& b) {
        // An empty vector may return a null data pointer, so nothing is written in that case.
        if (!b.empty()) S.Write(b.data(), static_cast<std::int32_t>(b.size()));
        S.SetPosition(0);
    }
    rtl::TMemoryStream S;
};

// Lays a stamp out as bytes, date word first and lowest byte first, to compare it with forged
// ones: date 0x04030201 gives 1, 2, 3, 4.
Bytes StampBytes(const rdt_stamp& s) {
    Bytes b(8);
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<std::uint8_t>(s.date >> (8 * i));
        b[4 + i] = static_cast<std::uint8_t>(s.time >> (8 * i));
    }
    return b;
}

const Stamp Noon{15, 6, 2021, 12, 0, 0, 0};
const Stamp Later{15, 6, 2021, 13, 30, 15, 50};

// The 36-byte form stores the four bytes of the date and the four of the time each in reverse: 4,
// 3, 2, 1 in the file has to become 1, 2, 3, 4 in Start and Stop.
TEST(TapeHeader, LegacyShortFormReversesEachHalfOfAStamp) {
    // Written by hand from the layout: size 36, serial 7, tape 9, 3 samples.
    const Bytes file{'R', 'L', 'T', 'F', 36, 0, 0, 0, 7, 0, 0, 0, 9, 0, 0, 0, 3, 0, 0, 0,
                     4,   3,   2,   1,   8,  7, 6, 5, 4, 3, 2, 1, 8, 7, 6, 5};
    const Stamp stamp{2, 3, 2004, 8, 7, 6, 5, 1};
    EXPECT_EQ(forge::TapeHeaderLegacy36(7, 9, 3, stamp, stamp), file) << "the forge writes the hand-made layout";
    ByteStream in(file);
    TRegViewTape tape;
    tape.Config.Info.FirmwareVersion = RegVersion(1, 7, 0, 0);
    tape.ReadHeader(in.S);
    EXPECT_EQ(StampBytes(tape.Start), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(StampBytes(tape.Stop), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(tape.Vendor, 0);
    EXPECT_EQ(tape.SerialNumber, 7u);
    EXPECT_EQ(tape.TapeId, 9u);
    EXPECT_EQ(tape.SampleCount, 3u);
    EXPECT_EQ(tape.Config.Info.FirmwareVersion, RegVersion(1, 3, 6, 0));
    // The fraction of a second is stored in hundredths, so 5 becomes 50 ms.
    EXPECT_EQ(tape.StartTime, rtl::EncodeDateTime(2004, 3, 2, 8, 7, 6, 50));
    // The mark, four fields of 4 bytes and two stamps of 8 make 4 + 16 + 16 = 36.
    EXPECT_EQ(in.S.Position(), 36);
}

// The serial number is the low half of the word, 0x1234 or 4660, and the vendor its top byte, 2.
// The word before it holds the version, lowest part first: 0, 5, 1, 2 reads as 2.1.5.0.
TEST(TapeHeader, V2SecondWordCarriesVendorAndSerial) {
    // Table 1 by hand: head 01 01 20 00, the record, its CRC.
    Bytes record{0x00, 0x05, 0x01, 0x02, 0x34, 0x12, 0x00, 0x02, 0x2A, 0, 0, 0, 0, 0, 0, 0};
    forge::Append(record, Noon.B());
    forge::Append(record, Noon.B());
    // The 32 is the length of the record: four words of 4 bytes and two stamps of 8.
    Bytes file{'R', 'T', 'F', '2', 1, 1, 32, 0};
    forge::Append(file, record);
    // The CRC covers the record alone, not the mark and head in front of it.
    forge::AppendWord(file, forge::Crc16Modbus(record.data(), record.size()));
    EXPECT_EQ(forge::TapeHeaderV2(RegVersion(2, 1, 5, 0), 2, 4660, 42, 0, Noon, Noon), file);

    ByteStream in(file);
    TRegViewTape tape;
    tape.ReadHeader(in.S);
    EXPECT_EQ(tape.Vendor, 2);
    EXPECT_EQ(tape.SerialNumber, 4660u);
    EXPECT_EQ(tape.TapeId, 42u);
    EXPECT_EQ(tape.Config.Info.FirmwareVersion, RegVersion(2, 1, 5, 0));
    // 4 bytes of mark, 4 of head, 32 of record and 2 of CRC.
    EXPECT_EQ(in.S.Position(), 42);
}

// The 40-byte form has 4 bytes more for the firmware version, and its stamps need no reversal. The
// forge is given no vendor here, yet the reader reports 2.
TEST(TapeHeader, LegacyLongFormKeepsStampsAsStored) {
    ByteStream in(forge::TapeHeaderLegacy40(RegVersion(1, 4, 2, 0), 1234, 77, 500, Noon, Later));
    TRegViewTape tape;
    tape.ReadHeader(in.S);
    EXPECT_EQ(tape.Vendor, 2);
    EXPECT_EQ(tape.SerialNumber, 1234u);
    EXPECT_EQ(tape.TapeId, 77u);
    EXPECT_EQ(tape.SampleCount, 500u);
    EXPECT_EQ(tape.Config.Info.FirmwareVersion, RegVersion(1, 4, 2, 0));
    EXPECT_EQ(StampBytes(tape.Stop), Later.B());
    EXPECT_EQ(tape.StopTime, rtl::EncodeDateTime(2021, 6, 15, 13, 30, 15, 500));
    EXPECT_EQ(in.S.Position(), 40);
}

TEST(TapeHeader, VersionGates) {
    struct Case {
        const char* Name;
        Bytes File;
        std::string Expected;  // empty: accepted
    };
    const std::string newer18 = EMervaneUnsupportedNewVer(RegVersion(1, 9, 0), RegVersion(1, 8, 255)).Message();
    const std::string older13 = EMervaneUnsupportedOldVer(RegVersion(1, 2, 255), RegVersion(1, 3, 0)).Message();
    const std::string older19 = EMervaneUnsupportedOldVer(RegVersion(1, 8, 9), RegVersion(1, 9, 0)).Message();
    // The limit named is 2.1.160 even for a refused 2.2 version.
    const auto newer21 = [](std::uint32_t v) {
        return EMervaneUnsupportedNewVer(v, RegVersion(2, 1, 160)).Message();
    };
    // The stamps lie an hour and a half apart for 10 samples. That does not matter here, because
    // ReadHeader alone does not check the period.
    const auto v2 = [](std::uint32_t v) { return forge::TapeHeaderV2(v, 2, 4660, 1, 10, Noon, Later); };
    const std::vector<Case> cases{
        {"legacy 1.9.0.0", forge::TapeHeaderLegacy40(RegVersion(1, 9, 0), 1, 1, 10, Noon, Later), newer18},
        {"legacy 1.8.255.255", forge::TapeHeaderLegacy40(RegVersion(1, 8, 255, 255), 1, 1, 10, Noon, Later), ""},
        {"legacy 1.2.255", forge::TapeHeaderLegacy40(RegVersion(1, 2, 255), 1, 1, 10, Noon, Later), older13},
        {"v2 1.8.9", v2(RegVersion(1, 8, 9)), older19},
        {"v2 1.9.0.0", v2(RegVersion(1, 9, 0)), ""},
        {"v2 2.1.160.255", v2(RegVersion(2, 1, 160, 255)), ""},
        {"v2 2.2.3.255", v2(RegVersion(2, 2, 3, 255)), ""},
        {"v2 2.1.161.0", v2(RegVersion(2, 1, 161)), newer21(RegVersion(2, 1, 161))},
        {"v2 2.2.4.0", v2(RegVersion(2, 2, 4)), newer21(RegVersion(2, 2, 4))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ByteStream in(c.File);
        TRegViewTape tape;
        // The full text is compared, so both the version found and the limit named have to be
        // right. ThrownText gives "no exception" when nothing is thrown, which an empty Expected
        // stands for.
        EXPECT_EQ(ThrownText<EMervaneVersion>([&] { tape.ReadHeader(in.S); }),
                  c.Expected.empty() ? "no exception" : c.Expected);
    }
}

// Each kind of damage is told apart: a wrong mark and a wrong size differ in their text, a wrong
// CRC and a stream that ends early in the exception type.
TEST(TapeHeader, DamagedHeadersAreRefused) {
    const std::string unsupported = ERTapeException(1525).Message();
    const std::string damaged = ERTapeException(1526).Message();
    // The texts are pinned here because the comparisons below take both sides from ERTapeException
    // and would not notice a changed message.
    ASSERT_EQ(unsupported, "Формат файла не поддерживается (возможно файл поврежден)");
    ASSERT_EQ(damaged, "Файл поврежден");

    Bytes wrongMagic = forge::TapeHeaderV2(RegVersion(2, 1, 5), 2, 1, 1, 1, Noon, Later);
    wrongMagic[3] = '3';
    Bytes size37 = forge::TapeHeaderLegacy40(RegVersion(1, 4, 0), 1, 1, 1, Noon, Later);
    // Changes the low byte of the size field, which is 40 in this form; the rest stays intact.
    size37[4] = 37;
    for (const auto& [file, text] : std::vector<std::pair<Bytes, std::string>>{{wrongMagic, unsupported},
                                                                                {size37, damaged}}) {
        ByteStream in(file);
        TRegViewTape tape;
        EXPECT_EQ(ThrownText<ERTapeException>([&] { tape.ReadHeader(in.S); }), text);
    }

    Bytes badCrc = forge::TapeHeaderV2(RegVersion(2, 1, 5), 2, 1, 1, 1, Noon, Later);
    // Flips one bit in the last byte, which belongs to the CRC, so the record itself is unchanged.
    badCrc.back() ^= 1;
    ByteStream crc(badCrc);
    TRegViewTape tape;
    EXPECT_THROW(tape.ReadHeader(crc.S), EMervaneReadError);

    const Bytes full = forge::TapeHeaderLegacy40(RegVersion(1, 4, 0), 1, 1, 1, Noon, Later);
    // The size field still says 40 while only 39 bytes are present.
    ByteStream cut(Bytes(full.begin(), full.end() - 1));
    EXPECT_THROW(tape.ReadHeader(cut.S), rtl::EReadError);
}

// Day 0 of month 0 is not a date. A tape without samples takes its start as the stop instead, in
// the raw stamp and in both derived times. With 5 samples the same stop raises, and such a start
// raises even when there are no samples.
TEST(TapeHeader, StopWithoutTimeOnlyForATapeWithoutSamples) {
    const Stamp zero{0, 0, 2000, 0, 0, 0, 0};
    ByteStream empty(forge::TapeHeaderV2(RegVersion(2, 1, 5), 2, 1, 1, 0, Later, zero));
    TRegViewTape tape;
    tape.ReadHeader(empty.S);
    EXPECT_EQ(StampBytes(tape.Stop), Later.B());
    EXPECT_EQ(tape.StopTime, tape.StartTime);
    EXPECT_EQ(tape.StopTimeDst, tape.StartTimeDst);

    ByteStream withSamples(forge::TapeHeaderV2(RegVersion(2, 1, 5), 2, 1, 1, 5, Later, zero));
    EXPECT_THROW(tape.ReadHeader(withSamples.S), rtl::EConvertError);
    ByteStream badStart(forge::TapeHeaderV2(RegVersion(2, 1, 5), 2, 1, 1, 0, zero, Later));
    EXPECT_THROW(tape.ReadHeader(badStart.S), rtl::EConvertError);
}

// A block is an 8-byte head with item size 14, item count and total length, then the items, then
// two bytes 0xFF. Three items take 8 + 42 + 2 = 52 bytes. Where no block is recognised the
// position must stay at 0, so that the next step finds its bytes untouched.
TEST(TapeEventBlock, OldFirmwareSkipsItsEventItems) {
    struct Case {
        const char* Name;
        std::uint32_t Version;
        Bytes Next;
        std::int64_t Consumed;  // -1: refused as damaged
    };
    // Two items of 14 bytes need a length of 28. The 29 contradicts the count, so these bytes are
    // not taken for a block.
    const Bytes notABlock{14, 0, 2, 0, 29, 0, 0, 0, 0xFF, 0xFF};
    Bytes tooMany = forge::EventBlock(0);
    tooMany[2] = 0x01;  // 1025 items
    tooMany[3] = 0x04;
    // 1025 * 14 is 14350 or 0x380E, stored as 0E 38. The length agrees with the count, so the case
    // does not repeat the mismatch of notABlock.
    tooMany[4] = static_cast<std::uint8_t>(1025 * 14);
    tooMany[5] = static_cast<std::uint8_t>((1025 * 14) >> 8);
    const std::vector<Case> cases{
        {"empty block", RegVersion(1, 4, 0), {0x0E, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, 10},
        {"empty block without end mark", RegVersion(1, 4, 0), {0x0E, 0, 0, 0, 0, 0, 0, 0, 0, 0}, -1},
        {"three items", RegVersion(1, 4, 0), forge::EventBlock(3, 0x1234), 8 + 42 + 2},
        {"no block", RegVersion(1, 4, 0), notABlock, 0},
        {"1025 items", RegVersion(1, 4, 0), tooMany, 0},
        {"firmware 1.5", RegVersion(1, 5, 0), forge::EventBlock(3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ByteStream in(c.Next);
        TRegViewTape tape;
        // No header is read here, so the version that decides about the block has to be set by
        // hand.
        tape.Config.Info.FirmwareVersion = c.Version;
        if (c.Consumed < 0) {
            EXPECT_THROW(tape.ReadEventItems(in.S), ERTapeException);
            continue;
        }
        tape.ReadEventItems(in.S);
        EXPECT_EQ(in.S.Position(), c.Consumed);
    }
}

}  // namespace
