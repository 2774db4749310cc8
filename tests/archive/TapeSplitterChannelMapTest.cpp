#include <gtest/gtest.h>

#include <memory>

#include "archive/Database.h"
#include "archive/Tapechannelmap.h"
#include "platform/Stream.h"
#include "support/TempFolder.h"

namespace {

using namespace RegSync;

TEST(ChannelMap, LookUpsTakeTheFirstMatch) {
    TChannelMap map;
    EXPECT_EQ(map.FindId(0, 0), -1);
    EXPECT_EQ(map.FindIdBySource(0, 0), -1);
    EXPECT_EQ(map.DeviceId, -1);
    map.Add(0, 1, 11, 0, 1);
    map.Add(2, 1, 21, 3, 7);
    map.Add(0, 1, 12, 3, 8);  // same channel again
    map.Add(0x10000, 1, 13, 4, 4);
    EXPECT_EQ(map.Count(), 4);
    EXPECT_EQ(map.FindId(0, 1), 11);
    EXPECT_EQ(map.FindId(2, 1), 21);
    EXPECT_EQ(map.FindId(0x10000, 1), 13) << "the kind compares in 32 bits";
    EXPECT_EQ(map.FindId(1, 1), -1);
    EXPECT_EQ(map.FindIdBySource(3, 8), 12);
    EXPECT_EQ(map.FindIdBySource(3, 9), -1);
    EXPECT_TRUE(map.Contains(0, 1, 3, 8));
    EXPECT_FALSE(map.Contains(0, 1, 3, 7));
    map.DeviceId = 5;
    map.Clear();
    EXPECT_EQ(map.Count(), 0);
    EXPECT_EQ(map.DeviceId, 5);
}

class ChannelMapRows : public testsupport::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        Conn.SetProviderName("SQLite");
        Conn.SetDatabase(Name("a.vtq"));
        Conn.SpecificOptions().SetValue("ForceCreateDatabase", "True");
        Conn.Connect();
        Conn.ExecSQL(
            "CREATE TABLE chinfo (ID INTEGER PRIMARY KEY AUTOINCREMENT, device_id INTEGER, ch_type INTEGER, "
            "ch_index INTEGER, s_type INTEGER, s_index INTEGER, data BLOB)");
    }
    Db::TConnection Conn;
};

TEST_F(ChannelMapRows, LoadKeepsTheLowBytes) {
    Conn.ExecSQL(
        "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index) VALUES "
        "(1, 0, 300, 0, 3), (1, 2, 4, 259, 260), (1, 7, 0, 0, 0)");
    TChannelMap map;
    map.Add(9, 9, 99, 9, 9);
    map.DeviceId = 1;
    Db::TQuery q(&Conn);
    q.SetSQL("SELECT ID, ch_type, ch_index, s_type, s_index FROM chinfo ORDER BY ID");
    q.Open();
    EXPECT_FALSE(map.LoadFromDataSet(q));
    ASSERT_EQ(map.Count(), 3);
    EXPECT_EQ(map.Items(0).ChIndex, 44);
    EXPECT_EQ(map.FindId(0, 44), 1);
    EXPECT_EQ(map.FindIdBySource(3, 4), 2);
    EXPECT_EQ(map.FindId(7, 0), 3);
    EXPECT_EQ(map.FindId(9, 9), -1) << "the old list is gone";
    EXPECT_EQ(map.DeviceId, 1);
}

TEST_F(ChannelMapRows, EmptyRowsAndMissingColumns) {
    TChannelMap map;
    map.Add(1, 1, 1, 1, 1);
    Db::TQuery q(&Conn);
    q.SetSQL("SELECT ID, ch_type, ch_index, s_type, s_index FROM chinfo");
    q.Open();
    EXPECT_FALSE(map.LoadFromDataSet(q));
    EXPECT_EQ(map.Count(), 0);

    map.Add(1, 1, 1, 1, 1);
    Db::TQuery partial(&Conn);
    partial.SetSQL("SELECT ID, ch_type, ch_index FROM chinfo");
    partial.Open();
    EXPECT_THROW(map.LoadFromDataSet(partial), Db::EDatabaseError);
    EXPECT_EQ(map.Count(), 0);
}

// Counts its own destruction.
class WatchedStream : public rtl::TMemoryStream {
public:
    explicit WatchedStream(int& gone) : FGone(gone) {}
    ~WatchedStream() override { ++FGone; }

private:
    int& FGone;
};

TEST(RegTape, OwnershipMovesWithTheCopy) {
    Registrator::TTapeRec rec;
    rec.Tape = 17;
    rec.Size = 4096;
    rec.Name = "tape 17";
    TChannelMap map;
    map.Add(0, 0, 5, 0, 0);
    map.DeviceId = 3;

    int gone = 0;
    {
        auto* stream = new WatchedStream(gone);
        std::unique_ptr<TRegTape> source = std::make_unique<TRegTape>(rec, map, true, stream, 3);
        TRegTape copy(*source);
        EXPECT_EQ(copy.Stream(), stream);
        EXPECT_TRUE(copy.OwnsStream());
        EXPECT_EQ(source->Stream(), nullptr);
        EXPECT_FALSE(source->OwnsStream());
        EXPECT_EQ(copy.Rec.Tape, 17u);
        EXPECT_EQ(copy.Rec.Size, 4096u);
        EXPECT_EQ(copy.Rec.Name, "tape 17");
        EXPECT_EQ(copy.ChannelMap.FindId(0, 0), 5);
        EXPECT_EQ(copy.ChannelMap.DeviceId, 3);
        EXPECT_EQ(copy.DeviceId, 3);
        source.reset();
        EXPECT_EQ(gone, 0) << "the source no longer owns the stream";
    }
    EXPECT_EQ(gone, 1);

    WatchedStream kept(gone);
    { TRegTape borrowed(rec, map, false, &kept, 3); }
    EXPECT_EQ(gone, 1) << "a borrowed stream outlives the tape";
}

}  // namespace
