#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "records/Regeventlog.h"
#include "records/FixtureEventRing.h"
#include "platform/FormatSettings.h"

using evfix::Bytes;
using evfix::Fields;
using evfix::HeaderFields;
using evfix::Slot;
using evfix::Stamp;
using evfix::Ver;

namespace {

// A V2 slot of an analog event with the given value bytes and byte 27.
Slot V2Slot(std::uint32_t tape, std::uint8_t b27 = 0, std::uint8_t b28 = 0, std::uint8_t b29 = 0,
            std::array<std::uint8_t, 3> value = {0, 0, 0}, Stamp begin = {3, 4, 21, 10, 0, 0}) {
    Slot s;
    s.Tape = tape;
    s.Begin = begin;
    s.Tail[0] = value[0];
    s.Tail[1] = value[1];
    s.Tail[2] = value[2];
    s.Tail[3] = b27;
    s.Tail[4] = b28;
    s.Tail[5] = b29;
    return s;
}

Slot V15Slot(std::uint32_t tape, std::uint8_t b28 = 0, std::uint8_t b29 = 0, float value = 1.5f,
             Stamp begin = {3, 4, 21, 10, 0, 0}) {
    Slot s;
    s.Tape = tape;
    s.Begin = begin;
    std::memcpy(s.Tail, &value, 4);
    s.Tail[4] = b28;
    s.Tail[5] = b29;
    return s;
}

void TakeV2(TRegEventLog& log, const HeaderFields& h, const Bytes& ring) {
    log.Clear();
    log.SetVersion(h.Version);
    const Bytes header = evfix::HeaderV2(h);
    log.SetHeaderFromDevice(header.data(), header.size());
    log.SetRecordsFromDevice(ring.data(), ring.size());
}

void TakeV15(TRegEventLog& log, const HeaderFields& h, const Bytes& ring) {
    log.Clear();
    log.SetVersion(h.Version);
    const Bytes reply = evfix::LegacyReply(evfix::HeaderV15(h, ring), 0xCAFE);
    log.SetHeaderFromDevice(reply.data(), reply.size());
    log.SetRecordsFromDevice(ring.data(), ring.size());
}

std::vector<std::uint32_t> Tapes(const TRegEventLog& log) {
    std::vector<std::uint32_t> out;
    for (const auto& item : log.Items) out.push_back(item.Tape);
    return out;
}

std::vector<std::uint32_t> Ids(const TRegEventLog& log) {
    std::vector<std::uint32_t> out;
    for (const auto& item : log.Items) out.push_back(item.EventId);
    return out;
}

// A full ring of ten slots whose tape numbers are their slot numbers.
std::vector<std::pair<std::size_t, Slot>> NumberedSlots(bool legacy) {
    std::vector<std::pair<std::size_t, Slot>> slots;
    for (std::uint32_t k = 0; k < 10; ++k) slots.push_back({k, legacy ? V15Slot(k) : V2Slot(k)});
    return slots;
}

}  // namespace

TEST(EventLogWalk, FullRingsWalkAndNumberFromHead) {
    struct Case {
        const char* Name;
        std::uint32_t Version;
        bool Legacy;
        std::vector<std::uint32_t> Slots;
        std::vector<std::uint32_t> Ids;
    };
    const std::vector<std::uint32_t> upward{6, 7, 8, 9, 0, 1, 2, 3, 4, 5};
    const std::vector<std::uint32_t> downward{4, 3, 2, 1, 0, 9, 8, 7, 6, 5};
    const std::vector<std::uint32_t> ids1x{91, 92, 93, 94, 95, 96, 97, 98, 99, 100};
    const std::vector<std::uint32_t> ids2x{90, 91, 92, 93, 94, 95, 96, 97, 98, 99};
    const Case cases[] = {
        {"1.8 legacy", Ver(1, 8, 0), true, upward, ids1x},
        {"1.9", Ver(1, 9, 5), false, upward, ids1x},
        {"2.1.60", Ver(2, 1, 60), false, downward, ids2x},
        {"2.2.1", Ver(2, 2, 1), false, downward, ids2x},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes ring = evfix::Ring(10, NumberedSlots(c.Legacy));
        TRegEventLog log;
        const HeaderFields h = Fields(c.Version, 10, 10, 5, 100);
        c.Legacy ? TakeV15(log, h, ring) : TakeV2(log, h, ring);
        // Equal begins: the sort keeps the walk order.
        EXPECT_EQ(Tapes(log), c.Slots);
        EXPECT_EQ(Ids(log), c.Ids);
        EXPECT_FALSE(log.Empty);
        EXPECT_EQ(c.Legacy ? log.RecordsV15.size() : log.RecordsV2.size(), 10u);
    }
}

TEST(EventLogWalk, DownwardWalkOfA1xLogGivesHeadTheLastId) {
    TRegEventLog log;
    const Bytes header = evfix::HeaderV2(Fields(Ver(1, 9, 0), 10, 10, 5, 100));
    log.SetHeaderFromDevice(header.data(), header.size());
    Bytes ring = evfix::Ring(10, NumberedSlots(false));
    std::vector<TEventItem_v2> records(10);
    std::memcpy(records.data(), ring.data(), ring.size());
    log.DecodeRecordsV2Ex(records.data());
    ASSERT_EQ(log.Items.size(), 10u);
    EXPECT_EQ(log.Items.back().Tape, 5u);
    EXPECT_EQ(log.Items.back().EventId, 100u);
}

TEST(EventLogWalk, PartialRingWithAnEmptySlotLeavesAGap) {
    // Capacity 8, Count 5, Head 2: slots 6, 7, 0, 1, 2; slot 7 is all zero
    // and slot 0 has an impossible begin.
    Slot bad = V2Slot(0);
    bad.Begin.Month = 13;
    const Bytes ring = evfix::Ring(8, {{6, V2Slot(6)}, {0, bad}, {1, V2Slot(1)}, {2, V2Slot(2)}, {4, V2Slot(4)}});
    TRegEventLog log;
    TakeV2(log, Fields(Ver(1, 9, 0), 8, 5, 2, 50), ring);
    EXPECT_EQ(Tapes(log), (std::vector<std::uint32_t>{6, 1, 2}));
    EXPECT_EQ(Ids(log), (std::vector<std::uint32_t>{46, 49, 50}));
}

TEST(EventLogWalk, CountZeroKeepsTheRawRingButNoItems) {
    const Bytes ring = evfix::Ring(4, {{1, V2Slot(1)}});
    TRegEventLog log;
    TakeV2(log, Fields(Ver(2, 1, 60), 4, 0, 1, 7), ring);
    EXPECT_TRUE(log.Items.empty());
    ASSERT_EQ(log.RecordsV2.size(), 4u);
    EXPECT_EQ(std::memcmp(log.RecordsV2.data(), ring.data(), ring.size()), 0);
    EXPECT_FALSE(log.Empty);
}

TEST(EventLogValues, TwentyFourBitValuesAndTheirTexts) {
    rtl::ScopedFormatSettings scoped;
    scoped.Settings().DecimalSeparator = ',';
    struct Case {
        std::array<std::uint8_t, 3> Bytes;
        std::uint32_t Bits;
        int Class;
        const char* Text;
    };
    const Case cases[] = {
        {{0xFF, 0xFF, 0xFF}, 0xFFFFFFFF, 4, "н/д"},
        {{0x80, 0xFF, 0x7F}, 0x7FFF8000, 3, "обрыв"},
        {{0x00, 0x80, 0x7F}, 0x7F800000, 1, "перегруз+"},
        {{0x00, 0x80, 0xFF}, 0xFF800000, 2, "перегруз-"},
        {{0x00, 0x20, 0x41}, 0x41200000, 0, "10,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text);
        // Precision code 2 reads as 2 decimals from 2.1.48 on.
        const Bytes ring = evfix::Ring(2, {{0, V2Slot(0, 0, 0, 2 << 5, c.Bytes)}});
        TRegEventLog log;
        TakeV2(log, Fields(Ver(2, 1, 60), 2, 1, 0, 1), ring);
        ASSERT_EQ(log.Items.size(), 1u);
        std::uint32_t bits;
        std::memcpy(&bits, &log.Items[0].Value, 4);
        EXPECT_EQ(bits, c.Bits);
        std::string text = "untouched";
        EXPECT_EQ(log.Items[0].GetValueText(text), c.Class);
        EXPECT_EQ(text, c.Text);
    }
}

TEST(EventLogValues, NumbersWithSeparatorsAndGeneralForm) {
    rtl::ScopedFormatSettings scoped;
    scoped.Settings().DecimalSeparator = '.';
    scoped.Settings().ThousandSeparator = " ";
    std::string text;
    EXPECT_EQ(EventValueToText(2, text, 12345.678f), 0);
    EXPECT_EQ(text, "12 345.68");
    EventValueToText(-1, text, 0.5f);
    EXPECT_EQ(text, "0.5");
    // Beyond seven integer digits the number switches to scientific form.
    EventValueToText(1, text, 123456789.0f);
    EXPECT_NE(text.find('E'), std::string::npos) << text;
    text = "kept";
    FormatEventValue(5, 2, text, 1.0f);
    EXPECT_EQ(text, "kept");
}

TEST(EventLogDecode, SourceKindsAndAnalogCodesPerFirmware) {
    struct Case {
        const char* Name;
        std::uint32_t Version;
        std::uint8_t B27, SrcType;
        int AiType;
        std::uint32_t Channel;
        const char* Source;
    };
    const Case cases[] = {
        {"1.9 code 5 stays", Ver(1, 9, 0), 5 << 5 | 3, 0, 5, 3, "AI #4"},
        {"2.1.110 code 5 is MV + 32", Ver(2, 1, 110), 5 << 5 | 3, 0, 3, 35, "МВ36"},
        {"2.1.110 code 6 drops", Ver(2, 1, 110), 6 << 5 | 3, 0, 0, 3, "АВ4"},
        {"2.1.45 ignores the code", Ver(2, 1, 45), 2 << 5 | 1, 0, 0, 1, "АВ2"},
        {"2.1.46 takes the code", Ver(2, 1, 46), 2 << 5 | 1, 0, 2, 1, "ЧВ2"},
        {"discrete takes all bits", Ver(2, 1, 60), 0xE1, 1, 0, 0xE1, "ДВ226"},
        {"unit code 1", Ver(2, 1, 60), 1 << 5 | 2, 6, 1, 2, "ВЕ3"},
        {"unit code 3", Ver(2, 1, 60), 3 << 5 | 2, 6, 0, 2, "АЕ3"},
        {"recorder", Ver(2, 1, 60), 0, 8, 0, 0, "Регистратор"},
        {"unknown kind", Ver(2, 1, 60), 0, 9, 0, 0, "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const Bytes ring = evfix::Ring(1, {{0, V2Slot(1, c.B27, std::uint8_t(c.SrcType << 2))}});
        TRegEventLog log;
        TakeV2(log, Fields(c.Version, 1, 1, 0, 1), ring);
        ASSERT_EQ(log.Items.size(), 1u);
        EXPECT_EQ(log.Items[0].AiType, c.AiType);
        EXPECT_EQ(log.Items[0].SrcChannel, c.Channel);
        EXPECT_EQ(log.GetEventSourceText(log.Items[0]), c.Source);
    }
}

TEST(EventLogDecode, LegacyRecordFieldsAndAnalogIndexBeyondPhysical) {
    // byte 28: type 3, acknowledged, kind 0; byte 29: index 8 (= AICount),
    // alarm, precision code 4.
    const Bytes ring = evfix::Ring(2, {{0, V15Slot(1, 0x13, 0x98, 2.5f)}, {1, V15Slot(2, 0x13 | 2 << 5, 0x05)}});
    TRegEventLog log;
    HeaderFields h = Fields(Ver(1, 7, 0), 2, 2, 1, 10);
    h.AICount = 8;
    TakeV15(log, h, ring);
    ASSERT_EQ(log.Items.size(), 2u);
    const auto& a = log.Items[0];
    EXPECT_EQ(a.Type, 3);
    EXPECT_TRUE(a.Ack);
    EXPECT_TRUE(a.Alarm);
    EXPECT_EQ(a.AiType, 3);
    EXPECT_EQ(a.SrcChannel, 0u);
    EXPECT_EQ(a.Prec, 3);  // code 4 - 1
    EXPECT_EQ(a.Value, 2.5f);
    EXPECT_EQ(log.GetEventSourceText(a), "МВ1");
    EXPECT_EQ(log.Items[1].SrcType, 2);
    EXPECT_EQ(log.Items[1].SrcChannel, 5u);
    EXPECT_EQ(log.LegacyExtra, 0xCAFEu);
    EXPECT_EQ(log.Vendor, 2);
    EXPECT_EQ(log.AICount, 8u);
}

TEST(EventLogDecode, PrecisionIsClampedPerDecoderAndFirmware) {
    struct Case {
        std::uint32_t Version;
        unsigned Code;
        int Prec;
    };
    // The V2 decoders: 1.9 in [0, 6]; 2.0.x code - 1 in [1, 6]; 2.1.0-2.1.47
    // in [1, 6]; from 2.1.48 in [0, 6].
    const Case cases[] = {
        {Ver(1, 9, 0), 0, 0},   {Ver(1, 9, 0), 7, 6},  {Ver(2, 0, 5), 0, 1}, {Ver(2, 0, 5), 3, 2},
        {Ver(2, 1, 47), 0, 1},  {Ver(2, 1, 48), 0, 0}, {Ver(2, 1, 48), 7, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Version << " code " << c.Code);
        const Bytes ring = evfix::Ring(1, {{0, V2Slot(1, 0, 0, std::uint8_t(c.Code << 5))}});
        TRegEventLog log;
        TakeV2(log, Fields(c.Version, 1, 1, 0, 1), ring);
        ASSERT_EQ(log.Items.size(), 1u);
        EXPECT_EQ(log.Items[0].Prec, c.Prec);
    }
}

TEST(EventLogDecode, EndDateZeroWithTimeIsValidButHasNoEnd) {
    Slot s = V2Slot(1);
    s.EndTime = 0x0A000000;
    Slot ended = V2Slot(2);
    ended.EndDate = Stamp{4, 4, 21}.Date();
    ended.EndTime = Stamp{4, 4, 21, 11, 30}.Time();
    const Bytes ring = evfix::Ring(2, {{0, s}, {1, ended}});
    TRegEventLog log;
    TakeV2(log, Fields(Ver(1, 9, 0), 2, 2, 1, 2), ring);
    ASSERT_EQ(log.Items.size(), 2u);
    EXPECT_FALSE(log.Items[0].HasEnd());
    EXPECT_EQ(log.Items[0].EndDateTime, 0);
    EXPECT_TRUE(log.Items[1].HasEnd());
    EXPECT_DOUBLE_EQ(log.Items[1].EndDateTime, rtl::EncodeDateTime(2021, 4, 4, 11, 30, 0, 0));
    EXPECT_DOUBLE_EQ(log.Items[0].BeginDateTime, rtl::EncodeDateTime(2021, 4, 3, 10, 0, 0, 0));
    EXPECT_TRUE(log.Items[0].HasTape());
    EXPECT_FALSE(log.Items[0].HasCounter());
}

TEST(EventLogDecode, HasValueByKindAndType) {
    struct Case {
        int SrcType, Type;
        bool Has;
    };
    const Case cases[] = {{2, 30, true}, {3, 0, true}, {6, 7, true}, {0, 0, true}, {0, 19, true},
                          {0, 7, false}, {0, 13, false}, {0, 14, false}, {0, 20, false}, {1, 1, false}};
    for (const Case& c : cases) {
        TRegEventLog::TRegEventItem item;
        item.SrcType = std::int8_t(c.SrcType);
        item.Type = std::int8_t(c.Type);
        EXPECT_EQ(item.HasValue(), c.Has) << c.SrcType << "/" << c.Type;
    }
}

TEST(EventLogSort, BeginOrderIgnoresWeekdayAndIsStable) {
    Stamp early{3, 4, 21, 9, 0, 0};
    Stamp same1{3, 4, 21, 10, 0, 0, 0, 1};
    Stamp same2{3, 4, 21, 10, 0, 0, 0, 6};
    // Walk order of Head 2 upward: slots 0, 1, 2.
    const auto slots = [&](bool legacy) {
        return std::vector<std::pair<std::size_t, Slot>>{
            {0, legacy ? V15Slot(0, 0, 0, 1, same2) : V2Slot(0, 0, 0, 0, {0, 0, 0}, same2)},
            {1, legacy ? V15Slot(1, 0, 0, 1, same1) : V2Slot(1, 0, 0, 0, {0, 0, 0}, same1)},
            {2, legacy ? V15Slot(2, 0, 0, 1, early) : V2Slot(2, 0, 0, 0, {0, 0, 0}, early)},
        };
    };
    TRegEventLog sorted;
    TakeV2(sorted, Fields(Ver(1, 9, 0), 3, 3, 2, 3), evfix::Ring(3, slots(false)));
    EXPECT_EQ(Tapes(sorted), (std::vector<std::uint32_t>{2, 0, 1}));
    // The legacy device path keeps the walk order.
    TRegEventLog legacy;
    TakeV15(legacy, Fields(Ver(1, 8, 0), 3, 3, 2, 3), evfix::Ring(3, slots(true)));
    EXPECT_EQ(Tapes(legacy), (std::vector<std::uint32_t>{0, 1, 2}));
}

TEST(EventLogDevice, VersionBounds) {
    struct Case {
        std::uint32_t Version;
        int Outcome;  // 0 accepted, 1 old, 2 new
    };
    const Case cases[] = {{Ver(1, 5, 255, 255), 1}, {Ver(1, 6, 0), 0},          {Ver(2, 1, 160, 255), 0},
                          {Ver(2, 1, 161), 2},      {Ver(2, 2, 0), 0},          {Ver(2, 2, 3, 255), 0},
                          {Ver(2, 2, 4), 2},        {Ver(1, 255, 255, 255), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.Version);
        TRegEventLog log;
        log.SetVersion(Ver(1, 9, 0));
        try {
            log.SetVersion(c.Version);
            EXPECT_EQ(c.Outcome, 0);
            EXPECT_EQ(log.Version, c.Version);
        } catch (const EREventLogUnsupportedOldVer& e) {
            EXPECT_EQ(c.Outcome, 1);
            EXPECT_EQ(e.Version, c.Version);
            EXPECT_EQ(log.Version, Ver(1, 9, 0));
        } catch (const EREventLogUnsupportedNewVer& e) {
            EXPECT_EQ(c.Outcome, 2);
            EXPECT_EQ(e.Version, c.Version);
            EXPECT_EQ(log.Version, Ver(1, 9, 0));
        }
    }
}

// A file's ring block stops at 2184 records; a recorder's ring stops only
// where a 32-bit byte offset no longer reaches.
TEST(EventLogDevice, RingsBeyondTheFileLimitAreTaken) {
    for (std::uint32_t capacity : {2185u, 10000u, 143165576u}) {
        SCOPED_TRACE(capacity);
        TRegEventLog log;
        log.SetVersion(Ver(2, 1, 60));
        const Bytes header = evfix::HeaderV2(Fields(Ver(2, 1, 60), capacity, 3, 1, 9));
        log.SetHeaderFromDevice(header.data(), header.size());
        EXPECT_EQ(log.Capacity, capacity);
        EXPECT_EQ(log.BufferSize, capacity * 30);
    }
    TRegEventLog log;
    log.SetVersion(Ver(2, 1, 60));
    const Bytes header = evfix::HeaderV2(Fields(Ver(2, 1, 60), 143165577u, 3, 1, 9));
    EXPECT_THROW(log.SetHeaderFromDevice(header.data(), header.size()), EREventLogVersion);
}

TEST(EventLogDevice, RefusedHeadersKeepTheHeaderMembers) {
    struct Case {
        const char* Name;
        Bytes Reply;
    };
    HeaderFields zeroSerial = Fields(Ver(2, 1, 60), 4, 1, 0, 1);
    zeroSerial.Serial = 0;
    const Bytes okRing(4 * 30, 0);
    Bytes wrongMagic = evfix::LegacyReply(evfix::HeaderV15(Fields(Ver(1, 8, 0), 4, 1, 0, 1), okRing), 0);
    wrongMagic[0] = 'X';
    HeaderFields noAI = Fields(Ver(1, 8, 0), 4, 1, 0, 1);
    noAI.AICount = 0;
    // 143165577 x 30 wraps in 32 bits to 14.
    const HeaderFields wrapping = Fields(Ver(1, 8, 0), 143165577u, 0, 0, 0);
    const Case cases[] = {
        {"serial 0", evfix::HeaderV2(zeroSerial)},
        {"count above capacity", evfix::HeaderV2(Fields(Ver(2, 1, 60), 4, 5, 0, 1))},
        {"huge capacity", evfix::HeaderV2(Fields(Ver(2, 1, 60), 0x40000000, 1, 0, 1))},
        {"size 33", Bytes(33, 1)},
        {"52 bytes without magic", wrongMagic},
        {"legacy without inputs", evfix::LegacyReply(evfix::HeaderV15(noAI, okRing), 0)},
        {"legacy buffer size wrong", evfix::LegacyReply(evfix::HeaderV15(Fields(Ver(1, 8, 0), 4, 1, 0, 1), okRing, 90), 0)},
        {"legacy size wrapping in 32 bits", evfix::LegacyReply(evfix::HeaderV15(wrapping, {}, 14), 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRegEventLog log;
        log.SetVersion(Ver(2, 1, 60));
        const Bytes good = evfix::HeaderV2(Fields(Ver(2, 1, 60), 4, 2, 1, 9));
        log.SetHeaderFromDevice(good.data(), good.size());
        try {
            log.SetHeaderFromDevice(c.Reply.data(), c.Reply.size());
            ADD_FAILURE() << "accepted";
        } catch (const EREventLogVersion& e) {
            EXPECT_EQ(e.Version, Ver(2, 1, 60));
            EXPECT_EQ(e.Message(), "Неподдерживаемая версия ПО 2.1.60\r\nДля работы с регистратором требуется обновление программы.");
        }
        EXPECT_EQ(log.Capacity, 4u);
        EXPECT_EQ(log.Count, 2u);
        EXPECT_EQ(log.LastId, 9u);
        EXPECT_EQ(log.BufferSize, 120u);
    }
}

TEST(EventLogDevice, RingOfTheWrongSizeOrCrcIsRefusedWhole) {
    const Bytes ring = evfix::Ring(3, {{0, V2Slot(1)}, {1, V2Slot(2)}});
    TRegEventLog log;
    TakeV2(log, Fields(Ver(2, 1, 60), 3, 2, 0, 5), ring);
    ASSERT_EQ(log.Items.size(), 2u);
    Bytes longer = ring;
    longer.push_back(0);
    try {
        log.SetRecordsFromDevice(longer.data(), longer.size());
        ADD_FAILURE() << "accepted";
    } catch (const EREventLogException& e) {
        EXPECT_EQ(e.Message(), "Файл поврежден");
    }
    EXPECT_EQ(log.Items.size(), 2u);

    // Legacy ring whose bytes do not match the header's check word.
    const Bytes legacyRing = evfix::Ring(2, {{0, V15Slot(1)}});
    TRegEventLog legacy;
    legacy.SetVersion(Ver(1, 8, 0));
    const Bytes reply = evfix::LegacyReply(evfix::HeaderV15(Fields(Ver(1, 8, 0), 2, 1, 0, 1), legacyRing), 0);
    legacy.SetHeaderFromDevice(reply.data(), reply.size());
    Bytes flipped = legacyRing;
    flipped[10] ^= 1;
    EXPECT_THROW(legacy.SetRecordsFromDevice(flipped.data(), flipped.size()), EREventLogException);
    EXPECT_TRUE(legacy.Empty);
    EXPECT_TRUE(legacy.Items.empty());
}

TEST(EventLogDevice, UnsupportedVersionsOfTheRecordPath) {
    TRegEventLog log;
    const Bytes header = evfix::HeaderV2(Fields(Ver(2, 1, 161), 1, 1, 0, 1));
    log.SetHeaderFromDevice(header.data(), header.size());
    const Bytes ring = evfix::Ring(1, {{0, V2Slot(1)}});
    // The header names a version the log cannot decode: nothing is decoded.
    log.SetRecordsFromDevice(ring.data(), ring.size());
    EXPECT_TRUE(log.Items.empty());
    EXPECT_FALSE(log.Empty);

    TRegEventLog old;
    const Bytes oldHeader = evfix::HeaderV2(Fields(Ver(1, 5, 0), 1, 1, 0, 1));
    old.SetHeaderFromDevice(oldHeader.data(), oldHeader.size());
    EXPECT_THROW(old.SetRecordsFromDevice(ring.data(), ring.size()), EREventLogUnsupportedOldVer);
}

TEST(EventLogDevice, InvalidHeaderTimeRaisesAfterTheHeaderIsTaken) {
    HeaderFields h = Fields(Ver(2, 1, 60), 2, 0, 0, 0);
    h.Time.Month = 14;
    TRegEventLog log;
    const Bytes header = evfix::HeaderV2(h);
    EXPECT_THROW(log.SetHeaderFromDevice(header.data(), header.size()), rtl::EConvertError);
    EXPECT_EQ(log.Capacity, 2u);
}

TEST(EventLogModel, ClearResetsWhatItOwns) {
    TRegEventLog log;
    TakeV2(log, Fields(Ver(2, 1, 60), 2, 1, 0, 1), evfix::Ring(2, {{0, V2Slot(1)}}));
    log.Clear();
    EXPECT_EQ(log.Serial, 0u);
    EXPECT_EQ(log.Version, 0u);
    EXPECT_TRUE(log.Items.empty());
    EXPECT_TRUE(log.RecordsV2.empty());
    EXPECT_TRUE(log.Empty);
    EXPECT_EQ(log.Capacity, 2u);  // header members stay
}
