#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "archive/SyncDbFixture.h"
#include "archive/Tapechannelmap.h"
#include "base/crc32.h"
#include "support/DeviceBuilder.h"

namespace {

using syncdbtest::SyncDbTest;
using testsupport::DeviceBuilder;

constexpr std::uint32_t Fw2 = 0x02015000;  // 2.1.80.0

TEST_F(SyncDbTest, VendorCodesZeroAndTwoFindEachOther) {
    struct Case {
        std::uint8_t stored, asked;
        bool found;
    };
    const Case cases[] = {{0, 2, true}, {2, 0, true}, {0, 0, true}, {1, 1, true},
                          {1, 0, false}, {1, 2, false}, {0, 1, false}, {5, 5, true}, {5, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.stored) << " asked as " << int(c.asked));
        const std::uint32_t serial = 1000u + c.stored * 10u + c.asked;
        std::int64_t added = -1, found = -1;
        ASSERT_TRUE(Db.AddDevice(c.stored, serial, "M", added));
        EXPECT_EQ(Db.FindDevice(c.asked, serial, found), c.found);
        if (c.found) {
            EXPECT_EQ(found, added);
        }
    }
}

TEST_F(SyncDbTest, AddDeviceKeepsAnExistingRowAndLeavesModelAndFlagNullUntilSet) {
    std::int64_t first = -1, again = -1;
    ASSERT_TRUE(Db.AddDevice(0, 0x80000001u, "", first));
    EXPECT_FALSE(Db.AddDevice(2, 0x80000001u, "other", again));
    EXPECT_EQ(again, first);
    EXPECT_EQ(Count("device"), 1);
    EXPECT_EQ(Ints("SELECT serial FROM device"), (std::vector<std::optional<std::int64_t>>{0x80000001LL}));
    EXPECT_EQ(Ints("SELECT model IS NULL FROM device")[0], 1);
    EXPECT_EQ(Ints("SELECT chinfo FROM device")[0], std::nullopt);
    Db.SetDeviceChInfo(first);
    EXPECT_EQ(Ints("SELECT chinfo FROM device")[0], 1);
    EXPECT_EQ(Ints("SELECT info_id FROM device")[0], std::nullopt);
}

TEST_F(SyncDbTest, AnUnknownProviderWritesNothing) {
    Db::TConnection other;
    other.SetProviderName("Other");
    RegSync::TRegSyncDB db;
    db.SetConnection(&other);
    RegSync::TChannelMap map;
    map.Add(9, 9, 9, 9, 9);
    // The channel walks look at the provider before anything else.
    db.AddChannels(*DeviceBuilder(Fw2).AI(2).Make(), &map, 1);
    EXPECT_EQ(map.Count(), 0);
    EXPECT_FALSE(db.SyncChannels(*DeviceBuilder(Fw2).AI(2).Make(), map, 1));
}

// (summators, counters, totalisers) → rows of kind 4 and 5.
TEST_F(SyncDbTest, ChannelRowsFollowTheDeviceCounts) {
    struct Case {
        unsigned summators, counters, totalisers;
        std::int64_t kind4, kind5;
    };
    const Case cases[] = {{2, 5, 3, 3, 0}, {2, 5, 0, 2, 5}, {0, 0, 0, 0, 0}};
    std::uint32_t serial = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.summators << "/" << c.counters << "/" << c.totalisers);
        auto info = DeviceBuilder(Fw2)
                        .AI(3, 2)
                        .AO(1, 1)
                        .DI(2, 0x05)
                        .DO(1, 1, 2)
                        .PowerSupplies(2)
                        .Blocks(c.summators, c.counters, c.totalisers, 1, 0)
                        .Make();
        std::int64_t dev = -1;
        ASSERT_TRUE(Db.AddDevice(0, serial++, "M", dev));
        RegSync::TChannelMap map;
        map.Add(99, 0, 1, 0, 0);  // emptied first
        Db.AddChannels(*info, &map, dev);
        const std::string of = " FROM chinfo WHERE device_id=" + std::to_string(dev);
        auto kind = [&](int k) { return Count("chinfo WHERE device_id=" + std::to_string(dev) +
                                              " AND ch_type=" + std::to_string(k)); };
        EXPECT_EQ(kind(0), 5);
        EXPECT_EQ(kind(1), 2);
        EXPECT_EQ(kind(2), 2);
        EXPECT_EQ(kind(3), 2);
        EXPECT_EQ(kind(4), c.kind4);
        EXPECT_EQ(kind(5), c.kind5);
        EXPECT_EQ(kind(6), 2);
        EXPECT_EQ(kind(7), 1);

        // The map holds exactly the rows, in the order written.
        const auto ids = Ints("SELECT ID" + of + " ORDER BY ID");
        ASSERT_EQ(std::size_t(map.Count()), ids.size());
        RegSync::TChannelMap loaded;
        EXPECT_FALSE(Db.LoadChannelMap(0, 7, dev, loaded));
        ASSERT_EQ(std::size_t(loaded.Count()), ids.size());
        for (int k = 0; k <= 7; ++k)
            for (std::uint8_t i = 0; i < 5; ++i) EXPECT_EQ(map.FindId(k, i), loaded.FindId(k, i));

        // Sources and data: analog channels carry the entry's source and
        // signal word, the others their own index.
        const auto& ai = info->AIChannels;
        EXPECT_EQ(Ints("SELECT s_type" + of + " AND ch_type=0 ORDER BY ch_index"),
                  (std::vector<std::optional<std::int64_t>>{ai[0].Kind, ai[1].Kind, ai[2].Kind, ai[3].Kind,
                                                            ai[4].Kind}));
        EXPECT_EQ(Ints("SELECT s_index" + of + " AND ch_type=0 AND ch_index=4")[0], ai[4].Number);
        EXPECT_EQ(Ints("SELECT data" + of + " AND ch_type=0 AND ch_index=1")[0], std::int64_t(ai[1].SignalMask));
        EXPECT_EQ(Ints("SELECT data" + of + " AND ch_type=2 AND ch_index=1")[0],
                  std::int64_t(info->DIChannels[1].RawModeByte));
        EXPECT_EQ(Ints("SELECT s_type" + of + " AND ch_type=3 AND ch_index=1")[0], info->DOChannels[1].Kind);
        EXPECT_EQ(Ints("SELECT s_index" + of + " AND ch_type=6 AND ch_index=1")[0], 1);
        EXPECT_EQ(Count("chinfo WHERE device_id=" + std::to_string(dev) + " AND ch_type>0 AND data IS NOT NULL"),
                  2);  // only the discrete inputs
    }
}

TEST_F(SyncDbTest, AddChannelsWithoutAMapAndSyncChannelsAddOnlyWhatIsMissing) {
    auto small = DeviceBuilder(Fw2).AI(2).Blocks(0, 0, 2, 0, 0).Make();
    auto large = DeviceBuilder(Fw2).AI(2).DI(3).Blocks(0, 0, 4, 0, 0).Make();
    std::int64_t dev = -1;
    ASSERT_TRUE(Db.AddDevice(0, 7, "M", dev));
    Db.AddChannels(*small, nullptr, dev);
    EXPECT_EQ(Count("chinfo"), 4);

    RegSync::TChannelMap map;
    Db.LoadChannelMap(0, 7, dev, map);
    EXPECT_TRUE(Db.SyncChannels(*small, map, dev));
    EXPECT_EQ(Count("chinfo"), 4);

    EXPECT_TRUE(Db.SyncChannels(*large, map, dev));
    EXPECT_EQ(Count("chinfo"), 9);
    EXPECT_EQ(map.Count(), 9);
    RegSync::TChannelMap loaded;
    Db.LoadChannelMap(0, 7, dev, loaded);
    EXPECT_EQ(loaded.FindId(2, 2), map.FindId(2, 2));
    EXPECT_EQ(loaded.FindId(4, 3), map.FindId(4, 3));
    EXPECT_GE(map.FindId(4, 3), 0);
}

class SyncDbTapes : public SyncDbTest {
protected:
    void SetUp() override {
        SyncDbTest::SetUp();
        ASSERT_TRUE(Db.AddDevice(0, 1, "M", Dev));
    }
    // A stored tape row with two sample rows.
    std::int64_t Store(std::uint32_t tapeId, std::uint32_t size, std::uint32_t gmc) {
        Db::TQuery q(&Conn);
        q.SetSQL("INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver) "
                 "VALUES (:d, :t, :s, 0, 0, :g, 100, 0)");
        q.ParamByName("d").SetLargeInt(Dev);
        q.ParamByName("t").SetLargeInt(tapeId);
        q.ParamByName("s").SetLargeInt(size);
        q.ParamByName("g").SetLargeInt(gmc);
        q.Execute();
        const std::int64_t id = q.LastInsertId();
        Db::TQuery d(&Conn);
        d.SetSQL("INSERT INTO data (tape_id, chinfo_id, ch_type, ch_index) VALUES (:t, 0, 0, 0)");
        d.ParamByName("t").SetLargeInt(id);
        d.Execute();
        d.Execute();
        return id;
    }
    std::int64_t Dev = -1;
};

TEST_F(SyncDbTapes, FindTapeKeepsACopyAtLeastAsLargeAndDeletesASmallerOne) {
    struct Case {
        std::uint32_t storedSize, storedGmc, size, gmc;
        bool found;
    };
    const Case cases[] = {
        {1000, 50, 1000, 50, true},   // the same tape
        {1000, 50, 900, 40, true},    // a smaller download
        {900, 50, 1000, 50, false},   // grown in size
        {1000, 40, 1000, 50, false},  // grown in samples
        {2000, 40, 1000, 50, false},  // larger file but fewer samples
        {0xFFFFFFF0u, 50, 0xFFFFFFFFu, 50, false},
    };
    std::uint32_t tapeId = 0x80000000u;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.storedSize << "/" << c.storedGmc << " vs " << c.size << "/" << c.gmc);
        const std::int64_t row = Store(++tapeId, c.storedSize, c.storedGmc);
        const std::string mine = "WHERE tape_id=" + std::to_string(row);
        EXPECT_EQ(Db.FindTape(tapeId, c.size, Dev, c.gmc, false), c.found);
        EXPECT_EQ(Count("tape WHERE ID=" + std::to_string(row)), 1);  // a look-up alone deletes nothing
        EXPECT_EQ(Db.FindTape(tapeId, c.size, Dev, c.gmc, true), c.found);
        EXPECT_EQ(Count("tape WHERE ID=" + std::to_string(row)), c.found ? 1 : 0);
        EXPECT_EQ(Count("data " + mine), c.found ? 2 : 0);
    }
    EXPECT_FALSE(Db.FindTape(12345, 1, Dev, 1, true));
    EXPECT_FALSE(Db.FindTape(tapeId, 1, Dev + 1, 1, true));  // another device's tape
}

TEST_F(SyncDbTapes, StoredTapeRangeKeepsUnsignedOrderAboveTwoToThe31) {
    Store(0x7FFFFFFFu, 10, 1);
    Store(0x80000000u, 20, 2);
    Store(0x80000001u, 30, 3);
    Store(0xFFFFFFFEu, 40, 4);
    RegSync::TRegSyncDB::TStoredTapeMap map;
    map[5] = {9, 9};  // not emptied
    EXPECT_TRUE(Db.LoadStoredTapes(0x7FFFFFFFu, 0x80000001u, map, Dev));
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map.at(0x80000000u).filesize, 20u);
    EXPECT_EQ(map.at(0x80000001u).gmc, 3u);
    EXPECT_EQ(map.count(0xFFFFFFFEu), 0u);
    EXPECT_EQ(map.at(5).gmc, 9u);
    RegSync::TRegSyncDB::TStoredTapeMap top;
    Db.LoadStoredTapes(0x80000001u, 0xFFFFFFFFu, top, Dev);
    EXPECT_EQ(top.size(), 2u);
    EXPECT_TRUE(Db.FindTape(0xFFFFFFFEu, 40, Dev, 4, false));
}

TEST(SyncDbCrc, BlockCrcIsTheSystemsCrcFromZero) {
    const std::string text = "123456789";
    EXPECT_EQ(RegSync::BlockCrc32(text.data(), 9), 0x2DFD2D88u);
    EXPECT_EQ(RegSync::BlockCrc32(text.data(), 0), 0u);
}

TEST_F(SyncDbTest, EqualBlocksShareARowAndACollidingBlockGetsItsOwn) {
    const std::vector<std::uint8_t> a{1, 2, 3}, b{1, 2, 4};
    const std::uint32_t crcA = RegSync::BlockCrc32(a.data(), 3);
    EXPECT_EQ(Db.StoreBlock(false, crcA, a), std::int32_t(crcA));
    EXPECT_EQ(Db.StoreBlock(false, crcA, a), std::int32_t(crcA));
    EXPECT_EQ(Count("tapeinfo"), 1);
    // b under a's id, as a CRC collision would bring it.
    const std::int32_t other = Db.StoreBlock(false, crcA, b);
    EXPECT_NE(other, std::int32_t(crcA));
    EXPECT_EQ(Db.StoreBlock(false, crcA, b), other);
    EXPECT_EQ(Count("tapeinfo"), 2);
    EXPECT_EQ(Texts("SELECT hex(data) FROM tapeinfo WHERE id=" + std::to_string(other))[0], "010204");
    // Each table keys its own blocks.
    EXPECT_EQ(Db.StoreBlock(true, crcA, b), std::int32_t(crcA));
    EXPECT_EQ(Count("tapecfg"), 1);
    // The top id wraps to the bottom of the signed range.
    EXPECT_EQ(Db.StoreBlock(true, 0x7FFFFFFFu, a), 0x7FFFFFFF);
    EXPECT_EQ(Db.StoreBlock(true, 0x7FFFFFFFu, b), std::int32_t(0x80000000u));
}

TEST(SyncDbTagTime, PackedFieldsBecomeTheArchiveTime) {
    struct Case {
        unsigned year, month, day, hour, minute, second;
    };
    for (const Case c : {Case{2000, 1, 1, 0, 0, 0}, Case{2024, 12, 31, 23, 59, 59}, Case{2063, 15, 31, 31, 63, 63}}) {
        const std::uint32_t packed = (c.year - 2000) << 26 | c.month << 22 | c.day << 17 | c.hour << 12 |
                                     c.minute << 6 | c.second;
        const TMbTimeStamp t = RegSync::TagTimeToArchiveTime(packed);
        EXPECT_EQ(t.Year, c.year);
        EXPECT_EQ(t.Month, c.month);
        EXPECT_EQ(t.Day, c.day);
        EXPECT_EQ(t.Hours, c.hour);
        EXPECT_EQ(t.Minutes, c.minute);
        EXPECT_EQ(t.Seconds, c.second);
        EXPECT_EQ(t.Hundredths, 0);
    }
}

}  // namespace
