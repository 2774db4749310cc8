#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/Regexceptions.h"
#include "platform/Stream.h"
#include "records/FixtureEventRing.h"
#include "records/Regeventlog.h"
#include "support/DeviceBuilder.h"

using evfix::Bytes;
using evfix::Fields;
using evfix::HeaderFields;
using evfix::Slot;
using evfix::Stamp;
using evfix::Ver;

namespace {

Bytes Save(const TRegEventLog& log) {
    rtl::TMemoryStream stream;
    log.SaveToStream(stream);
    Bytes out(static_cast<std::size_t>(stream.Size()));
    if (!out.empty()) std::memcpy(out.data(), stream.Memory(), out.size());
    return out;
}

void Load(TRegEventLog& log, const Bytes& file) {
    rtl::TMemoryStream stream;
    if (!file.empty()) stream.WriteBuffer(file.data(), std::int64_t(file.size()));
    stream.SetPosition(0);
    log.LoadFromStream(stream);
}

Slot Event(std::uint32_t tape, Stamp begin, std::uint8_t b28 = 0, std::uint8_t b29 = 0) {
    Slot s;
    s.Tape = tape;
    s.Begin = begin;
    s.Tail[3] = 2;
    s.Tail[4] = b28;
    s.Tail[5] = b29;
    return s;
}

// Begins out of walk order, so reading must sort; the slots that fit.
Bytes UnsortedRing(std::size_t capacity) {
    std::vector<std::pair<std::size_t, Slot>> slots{{0, Event(10, {5, 5, 21, 8})},
                                                    {1, Event(11, {5, 5, 21, 7})},
                                                    {2, Event(12, {6, 5, 21, 1})},
                                                    {3, Event(13, {4, 5, 21, 23, 59, 59})}};
    slots.resize(std::min(slots.size(), capacity));
    return evfix::Ring(capacity, slots);
}

// A 2.x or 1.9 log as a device delivers it, with its device information.
void TakeFromDevice(TRegEventLog& log, std::uint32_t version, const Bytes& ring, std::uint32_t capacity,
                    std::uint32_t count, std::uint32_t head) {
    log.Clear();
    log.SetVersion(version);
    auto info = version < Ver(2, 0, 0)
                    ? testsupport::DeviceBuilder(version).Model(1).Signals({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}).AI(4).DI(8).DO(8).Make()
                    : testsupport::DeviceBuilder(version).Model(21).AI(4).DI(8).DO(4).Make();
    log.SetInfo(info.get());
    const Bytes header = evfix::HeaderV2(Fields(version, capacity, count, head, 500));
    log.SetHeaderFromDevice(header.data(), header.size());
    log.SetRecordsFromDevice(ring.data(), ring.size());
}

void TakeLegacy(TRegEventLog& log, const Bytes& ring, std::uint32_t capacity, std::uint32_t count) {
    log.Clear();
    log.SetVersion(Ver(1, 8, 0));
    const Bytes reply = evfix::LegacyReply(evfix::HeaderV15(Fields(Ver(1, 8, 0), capacity, count, count - 1, 40), ring), 7);
    log.SetHeaderFromDevice(reply.data(), reply.size());
    log.SetRecordsFromDevice(ring.data(), ring.size());
}

std::vector<std::uint32_t> Tapes(const TRegEventLog& log) {
    std::vector<std::uint32_t> out;
    for (const auto& item : log.Items) out.push_back(item.Tape);
    return out;
}

// The hand-laid REV2 file of a header and a ring, with optional trailer.
Bytes Rev2File(const HeaderFields& h, const Bytes& ring, std::uint16_t ringItemSize, const Bytes& trailer = {}) {
    Bytes file{'R', 'E', 'V', '2'};
    evfix::Append(file, evfix::Table(2, 1, 32, evfix::HeaderV2(h)));
    evfix::Append(file, evfix::Table(49, 1, ringItemSize, ring));
    evfix::Append(file, trailer);
    return file;
}

}  // namespace

TEST(EventLogFile, WriteReadWriteIsStableForEveryLayout) {
    struct Case {
        const char* Name;
        std::uint32_t Version;
        bool Legacy;
    };
    const Case cases[] = {{"RLEU 1.8", Ver(1, 8, 0), true},
                          {"REV2 1.9", Ver(1, 9, 5), false},
                          {"REV2 2.1.60", Ver(2, 1, 60), false},
                          {"REV2 2.2.1", Ver(2, 2, 1), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TRegEventLog device;
        const Bytes ring = UnsortedRing(6);
        if (c.Legacy)
            TakeLegacy(device, ring, 6, 4);
        else
            TakeFromDevice(device, c.Version, ring, 6, 4, c.Version >= Ver(2, 0, 0) ? 0 : 3);
        const Bytes first = Save(device);
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(std::string(first.begin(), first.begin() + 4), c.Legacy ? "RLEU" : "REV2");

        TRegEventLog read;
        Load(read, first);
        EXPECT_EQ(Save(read), first);
        EXPECT_FALSE(read.Empty);
        EXPECT_EQ(read.LegacyExtra, 0u);
        EXPECT_EQ(read.Capacity, 6u);
        EXPECT_EQ(read.Count, 4u);
        EXPECT_EQ(read.Serial, 1234u);
        EXPECT_EQ(read.Version, c.Legacy ? Ver(1, 8, 0) : c.Version);
        EXPECT_DOUBLE_EQ(read.DateTime, device.DateTime);
        EXPECT_EQ(read.Info.Empty, c.Legacy);
        if (!c.Legacy) {
            EXPECT_EQ(read.Info.AIChannels.size(), device.Info.AIChannels.size());
        }
        // Begin order after a file read, whatever the device path kept.
        EXPECT_EQ(Tapes(read), (std::vector<std::uint32_t>{13, 11, 10, 12}));
        ASSERT_EQ(read.Items.size(), device.Items.size());
        std::vector<std::uint32_t> deviceIds, readIds;
        for (const auto& item : device.Items) deviceIds.push_back(item.EventId);
        for (const auto& item : read.Items) readIds.push_back(item.EventId);
        std::sort(deviceIds.begin(), deviceIds.end());
        std::sort(readIds.begin(), readIds.end());
        EXPECT_EQ(readIds, deviceIds);
    }
}

TEST(EventLogFile, Rev2LayoutByteForByte) {
    TRegEventLog log;
    const Bytes ring = UnsortedRing(4);
    TakeFromDevice(log, Ver(2, 1, 60), ring, 4, 3, 0);
    const Bytes file = Save(log);
    const Bytes expectedStart = Rev2File(Fields(Ver(2, 1, 60), 4, 3, 0, 500), ring, 120);
    ASSERT_GT(file.size(), expectedStart.size());
    EXPECT_TRUE(std::equal(expectedStart.begin(), expectedStart.end(), file.begin()));
    EXPECT_EQ(file[42], 49);
    EXPECT_EQ(file[44] | file[45] << 8, 120);
}

TEST(EventLogFile, OneFlippedByteIsRefusedWithTheLayoutsError) {
    TRegEventLog legacy;
    TakeLegacy(legacy, UnsortedRing(5), 5, 4);
    Bytes rleu = Save(legacy);
    rleu[48 + 31] ^= 0x40;
    TRegEventLog a;
    try {
        Load(a, rleu);
        ADD_FAILURE() << "accepted";
    } catch (const EREventLogException& e) {
        EXPECT_EQ(e.Message(), "Файл поврежден");
    }
    EXPECT_TRUE(a.Empty);

    TRegEventLog device;
    TakeFromDevice(device, Ver(2, 1, 60), UnsortedRing(5), 5, 4, 0);
    Bytes rev2 = Save(device);
    rev2[46 + 31] ^= 0x40;
    TRegEventLog b;
    EXPECT_THROW(Load(b, rev2), EMervaneReadError);
    EXPECT_TRUE(b.Empty);

    Bytes magic = Save(device);
    magic[0] = 'X';
    TRegEventLog c;
    try {
        Load(c, magic);
        ADD_FAILURE() << "accepted";
    } catch (const EREventLogException& e) {
        EXPECT_EQ(e.Message(), "Формат файла не поддерживается (возможно файл поврежден)");
    }
}

TEST(EventLogFile, HeadersBeyondTheFileLimitAreRefusedWithoutAWalk) {
    // A REV2 header claiming 2185 slots, and one whose 32-bit ring size
    // would overflow, cannot have been written: a damaged file, refused
    // before the ring block.
    for (std::uint32_t capacity : {2185u, 0x20000000u}) {
        SCOPED_TRACE(capacity);
        const Bytes file = Rev2File(Fields(Ver(2, 1, 60), capacity, 1, 0, 1), Bytes(60, 0x11), 60);
        TRegEventLog log;
        try {
            Load(log, file);
            ADD_FAILURE() << "accepted";
        } catch (const EREventLogVersion&) {
            ADD_FAILURE() << "refused as an unsupported version";
        } catch (const EREventLogException& e) {
            EXPECT_EQ(e.Message(), "Файл поврежден");
        }
        EXPECT_TRUE(log.RecordsV2.empty());
        EXPECT_EQ(log.Capacity, 0u);
    }
    // 2185 slots do not fit an RLEU header's 16-bit size either.
    const HeaderFields h = Fields(Ver(1, 8, 0), 2185, 0, 0, 0);
    Bytes rleu{'R', 'L', 'E', 'U'};
    evfix::Append(rleu, evfix::HeaderV15(h, {}, 65550 & 0xFFFF));
    TRegEventLog log;
    EXPECT_THROW(Load(log, rleu), EREventLogVersion);
    // The largest ring both layouts hold is accepted.
    const Bytes big = Rev2File(Fields(Ver(2, 1, 60), 2184, 0, 0, 0), Bytes(2184 * 30, 0), 2184 * 30);
    TRegEventLog ok;
    Load(ok, big);
    EXPECT_EQ(ok.RecordsV2.size(), 2184u);
}

TEST(EventLogFile, Rev2WithoutInfoAndWithAShortRing) {
    // Ring item of two slots for a capacity of four: the rest reads empty.
    const Bytes ring = evfix::Ring(2, {{0, Event(1, {1, 2, 22})}, {1, Event(2, {2, 2, 22})}});
    const Bytes file = Rev2File(Fields(Ver(2, 1, 60), 4, 4, 3, 20), ring, 60);
    TRegEventLog log;
    Load(log, file);
    EXPECT_TRUE(log.Info.Empty);
    ASSERT_EQ(log.RecordsV2.size(), 4u);
    EXPECT_EQ(Tapes(log), (std::vector<std::uint32_t>{1, 2}));
    // Downward from slot 2: 2, 1, 0, 3; slot 1 gets 20 - 4 + 1.
    EXPECT_EQ(log.Items[1].EventId, 17u);
    EXPECT_EQ(log.Items[0].EventId, 18u);
}

TEST(EventLogFile, CountZeroStillWritesTheWholeRing) {
    TRegEventLog log;
    TakeFromDevice(log, Ver(2, 1, 60), UnsortedRing(4), 4, 0, 0);
    EXPECT_TRUE(log.Items.empty());
    const Bytes file = Save(log);
    EXPECT_EQ(file[44] | file[45] << 8, 120);
    TRegEventLog read;
    Load(read, file);
    EXPECT_EQ(read.RecordsV2.size(), 4u);
    EXPECT_TRUE(read.Items.empty());
}

TEST(EventLogFile, WriterRefusesBeforeWritingAnything) {
    rtl::TMemoryStream stream;
    // No device information on the REV2 path.
    TRegEventLog noInfo;
    noInfo.SetVersion(Ver(2, 1, 60));
    const Bytes header = evfix::HeaderV2(Fields(Ver(2, 1, 60), 2, 1, 0, 1));
    noInfo.SetHeaderFromDevice(header.data(), header.size());
    const Bytes ring = UnsortedRing(2);
    noInfo.SetRecordsFromDevice(ring.data(), ring.size());
    try {
        noInfo.SaveToStream(stream);
        ADD_FAILURE() << "written";
    } catch (const EREventLogException& e) {
        EXPECT_EQ(e.Message(), "EventLog: info is empty");
    }
    EXPECT_EQ(stream.Size(), 0);

    // Rings larger than the 16-bit size fields hold.
    TRegEventLog big;
    TakeFromDevice(big, Ver(2, 1, 60), ring, 2, 1, 0);
    big.RecordsV2.resize(2185);
    EXPECT_THROW(big.SaveToStream(stream), EREventLogException);
    TRegEventLog bigLegacy;
    bigLegacy.Version = Ver(1, 8, 0);
    bigLegacy.RecordsV15.resize(2185);
    EXPECT_THROW(bigLegacy.SaveToStream(stream), EREventLogException);
    EXPECT_EQ(stream.Size(), 0);
}

TEST(EventLogFile, UnsupportedNewVersionWritesNothing) {
    TRegEventLog log;
    TakeFromDevice(log, Ver(2, 1, 60), UnsortedRing(2), 2, 1, 0);
    log.Version = Ver(2, 1, 161);
    rtl::TMemoryStream stream;
    log.SaveToStream(stream);
    EXPECT_EQ(stream.Size(), 0);
}

TEST(EventLogFile, TruncatedFileRaisesTheStreamsReadError) {
    TRegEventLog device;
    TakeLegacy(device, UnsortedRing(5), 5, 4);
    Bytes file = Save(device);
    file.resize(file.size() - 1);
    TRegEventLog log;
    EXPECT_THROW(Load(log, file), rtl::EReadError);
}
