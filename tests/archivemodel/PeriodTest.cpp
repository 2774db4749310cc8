#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Pieces.h"
#include "archive/Database.h"
#include "archivemodel/Regperiod.h"
#include "platform/Exception.h"
#include "support/TempDir.h"

using namespace RegArchive;
using namespace archivemodeltest;

namespace {

TEST(Period, RangeSpansAndColumns) {
    TRegPeriod p;
    p.SetScale(4);
    p.SetRangeStep(Start, Plus(Start, 36000), 100.0);
    EXPECT_EQ(p.SpanTenths, 36000);
    EXPECT_EQ(p.SpanMs, 3600000);
    EXPECT_EQ(p.Count, 36000);
    EXPECT_EQ(p.ColumnCount, 60);
    p.SetScale(0);
    EXPECT_EQ(p.ColumnCount, 36000);
    p.SetScale(8);
    EXPECT_EQ(p.ColumnCount, 7);  // 36000 / 4800, truncated

    p.SetScale(4);
    p.SetRangeStep(Plus(Start, 36000), Start, 100.0);
    EXPECT_EQ(p.SpanTenths, -36000);
    EXPECT_EQ(p.ColumnCount, -60);
    EXPECT_EQ(p.SpanMs, 3600000);

    p.SetRange(Start, Plus(Start, 600), 600);  // a tape's own tick count
    EXPECT_EQ(p.Count, 600);
    EXPECT_EQ(p.ColumnCount, 1);
    p.SetRangeStep(Start, Plus(Start, 600), 0);
    EXPECT_EQ(p.Count, 0);
}

TEST(Period, Unset) {
    struct Case {
        ArchiveTime Start, Stop;
        bool Unset;
    } cases[] = {{ArchiveTime(), ArchiveTime(), true},
                 {Start, ArchiveTime(), true},
                 {ArchiveTime(), Start, true},
                 {Start, Plus(Start, 10), false}};
    for (const Case& c : cases) {
        TRegPeriod p;
        p.SetRangeStep(c.Start, c.Stop, 100.0);
        EXPECT_EQ(p.IsUnset(), c.Unset) << c.Start.Value << " " << c.Stop.Value;
    }
}

TRegAnChannelItemPtr AnalogItem(std::int64_t chinfo, double high, bool onTrend = true, bool inGrid = true) {
    auto item = std::make_shared<TRegAnChannelItem>();
    item->ChinfoId = chinfo;
    item->Axis.High = high;
    item->ShowOnTrend = onTrend;
    item->ShowInGrid = inGrid;
    return item;
}

TRegDnChannelItemPtr DiscreteItem(std::int64_t chinfo, bool onTrend = true, bool inGrid = true) {
    auto item = std::make_shared<TRegDnChannelItem>();
    item->ChinfoId = chinfo;
    item->ShowOnTrend = onTrend;
    item->ShowInGrid = inGrid;
    return item;
}

TEST(Period, TrendListsShareEqualAxes) {
    TRegPeriod p;
    const auto a1 = AnalogItem(1, 100), a2 = AnalogItem(2, 50), a3 = AnalogItem(3, 100, true, false);
    const auto hidden = AnalogItem(4, 10, false);
    const auto d1 = DiscreteItem(5, false), d2 = DiscreteItem(6, true, false);
    p.AddItem(a1);
    p.AddItem(d1);
    p.AddItem(a2);
    p.AddItem(hidden);
    p.AddItem(a3);
    p.AddItem(d2);
    p.RebuildTrendLists();
    EXPECT_EQ(p.TrendAnalog, (std::vector<TRegAnChannelItemPtr>{a1, a2, a3}));
    ASSERT_EQ(p.Axes.size(), 2u);
    EXPECT_EQ(p.Axes[0], &a1->Axis);
    EXPECT_EQ(p.Axes[1], &a2->Axis);
    EXPECT_EQ(p.TrendDiscrete, (std::vector<TRegDnChannelItemPtr>{d2}));
    EXPECT_EQ(p.GridItems, (std::vector<TRegChannelItemPtr>{a1, d1, a2, hidden}));
    EXPECT_TRUE(p.HasChannels());

    for (const auto& item : p.AllItems) item->ShowOnTrend = false;
    p.RebuildTrendLists();
    EXPECT_FALSE(p.HasChannels());
    EXPECT_TRUE(p.Axes.empty());
    EXPECT_EQ(p.AllItems.size(), 6u);

    p.Clear();
    EXPECT_TRUE(p.AllItems.empty());
    EXPECT_TRUE(p.GridItems.empty());
    EXPECT_EQ(a1.use_count(), 1);  // the period let go of it
}

std::shared_ptr<TRegAnChannelData> Sized(std::int64_t dataId, std::size_t codes) {
    auto piece = Analog(Start, 60, 600, 1, std::vector<std::uint16_t>(codes, 7));
    piece->DataId = dataId;
    return piece;
}

TEST(DataCache, EvictsTheLeastRecentlyUsed) {
    TRegDataCache2 cache;
    for (std::uint32_t key = 1; key <= TRegDataCache2::SlotCount; ++key) cache.Add(key, Sized(key, 1));
    EXPECT_EQ(cache.Count(), 512u);
    EXPECT_EQ(cache.TotalBytes(), 1024);
    ASSERT_NE(cache.Find(1), nullptr);  // 1 becomes the most recent; 2 is now the oldest
    cache.Add(1000, Sized(1000, 1));
    EXPECT_EQ(cache.Count(), 512u);
    EXPECT_NE(cache.Find(1), nullptr);
    EXPECT_EQ(cache.Find(2), nullptr);
    EXPECT_NE(cache.Find(3), nullptr);
    EXPECT_NE(cache.Find(1000), nullptr);
    EXPECT_EQ(cache.TotalBytes(), 1024);

    cache.RemoveKey(3);
    cache.RemoveKey(3);
    EXPECT_EQ(cache.Find(3), nullptr);
    EXPECT_EQ(cache.Count(), 511u);
    while (cache.EvictOldest()) {
    }
    EXPECT_EQ(cache.Count(), 0u);
    EXPECT_EQ(cache.TotalBytes(), 0);
    EXPECT_FALSE(cache.EvictOldest());
    cache.Add(5, Sized(5, 3));  // an emptied cache takes pieces again
    EXPECT_EQ(cache.TotalBytes(), 6);
    cache.Clear();
    EXPECT_EQ(cache.Find(5), nullptr);
    EXPECT_EQ(cache.TotalBytes(), 0);
}

TEST(DataCache, ByteLimit) {
    TRegDataCache2 cache;
    cache.LimitBytes = 100;
    cache.Add(1, Sized(1, 30));  // 60 bytes
    cache.Add(2, Sized(2, 30));  // 120: over the limit, but only the next add evicts
    EXPECT_EQ(cache.TotalBytes(), 120);
    cache.Add(3, Sized(3, 5));
    EXPECT_EQ(cache.Find(1), nullptr);
    EXPECT_NE(cache.Find(2), nullptr);
    EXPECT_EQ(cache.TotalBytes(), 70);
    cache.LimitBytes = 0;  // no byte limit
    for (std::uint32_t k = 10; k < 20; ++k) cache.Add(k, Sized(k, 100));
    EXPECT_EQ(cache.Count(), 12u);
}

TEST(DataCache, AnEvictedPieceStaysWithItsHolders) {
    TRegDataCache2 cache;
    auto piece = Sized(1, 10);
    cache.Add(1, piece);
    cache.EvictOldest();
    EXPECT_EQ(piece.use_count(), 1);
    EXPECT_EQ(piece->Codes.size(), 10u);
}

// Rows of a trend query: chinfo, data id, gmc, and whether the row's
// stream is damaged. The source makes pieces of 60 s from Start, one code
// per tick, all codes `data_id`.
class Rows : public TChannelDataRows {
public:
    explicit Rows(Db::TQuery& q) : Q(q) {}
    std::int64_t RowChinfoId() const override { return Q.FieldByName("chinfo_id").AsLargeInt(); }
    std::int64_t RowDataId() const override { return Q.FieldByName("data_id").AsLargeInt(); }
    std::uint32_t RowGmc() const override { return static_cast<std::uint32_t>(Q.FieldByName("gmc").AsInteger()); }
    TRegChannelDataPtr CreateChannelData() override {
        ++Made;
        const auto gmc = RowGmc();
        auto piece = Analog(Start, 60, gmc, 1, {});
        piece->DataId = RowDataId();
        piece->ChinfoId = RowChinfoId();
        if (Q.FieldByName("bad").AsInteger()) piece->SetByteSize(7);  // an odd analog stream raises
        piece->Codes.assign(gmc, static_cast<std::uint16_t>(piece->DataId));
        return piece;
    }
    Db::TQuery& Q;
    int Made = 0;
};

struct TrendLoad : ::testing::Test {
    testsupport::TempDir Dir;
    Db::TConnection Connection;
    Db::TQuery Query{&Connection};
    TRegPeriod Period;

    void SetUp() override {
        Connection.SetProviderName("SQLite");
        Connection.SetDatabase(Dir.File("trend.db"));
        Connection.SpecificOptions().SetValue("ForceCreateDatabase", "True");
        Connection.Connect();
        Connection.ExecSQL("CREATE TABLE r (chinfo_id INTEGER, data_id INTEGER, gmc INTEGER, bad INTEGER)");
        Query.SetSQL("SELECT chinfo_id, data_id, gmc, bad FROM r ORDER BY rowid");
    }
    void Insert(std::int64_t chinfo, std::int64_t data, int gmc, int bad = 0) {
        Connection.ExecSQL("INSERT INTO r VALUES (" + std::to_string(chinfo) + "," + std::to_string(data) + "," +
                           std::to_string(gmc) + "," + std::to_string(bad) + ")");
    }
    int Load() {
        Period.ResetChannelData();
        Rows rows(Query);
        Db::ReadQuery(Query, [&] { Period.LoadChannelData(Query, rows); });
        return rows.Made;
    }
};

TEST_F(TrendLoad, SharedChannelsBadRowsAndGmcChanges) {
    const auto a = AnalogItem(1, 100), same = AnalogItem(1, 50), b = AnalogItem(2, 100);
    Period.AddItem(a);
    Period.AddItem(same);
    Period.AddItem(b);
    Insert(1, 11, 60);
    Insert(2, 21, 60, 1);  // damaged
    Insert(2, 22, 60);
    Insert(3, 31, 60);     // no item shows channel 3
    EXPECT_EQ(Load(), 3);
    ASSERT_EQ(a->Pieces.size(), 1u);
    EXPECT_EQ(a->Pieces[0], same->Pieces[0]);  // decoded once, shared through the cache
    ASSERT_EQ(b->Pieces.size(), 1u);
    EXPECT_EQ(b->Pieces[0]->DataId, 22);
    const TRegChannelDataPtr first = a->Pieces[0];

    EXPECT_EQ(Load(), 1);  // only the damaged row is tried again
    EXPECT_EQ(a->Pieces[0], first);

    Connection.ExecSQL("UPDATE r SET gmc = 120 WHERE data_id = 11");  // the tape grew
    EXPECT_EQ(Load(), 2);
    ASSERT_EQ(a->Pieces.size(), 1u);
    EXPECT_NE(a->Pieces[0], first);
    EXPECT_EQ(a->Pieces[0]->Gmc, 120u);
    EXPECT_EQ(a->Pieces[0], same->Pieces[0]);
}

// A cursor that leaves a cached piece releases its samples; the next load
// must decode it again rather than draw a gap, and the cache's byte count
// must follow what it added.
TEST_F(TrendLoad, CursorCrossingACachedPiece) {
    const auto a = AnalogItem(1, 100000);
    Period.AddItem(a);
    Insert(1, 11, 60);
    Insert(1, 12, 60);
    Load();
    ASSERT_EQ(a->Pieces.size(), 2u);
    a->Pieces[1]->TStart = a->Pieces[0]->TStop;  // back to back
    a->Pieces[1]->TStop = Plus(a->Pieces[1]->TStart, 600);
    a->Pieces[1]->Prepare();
    const double start = a->Pieces[0]->StartTime, stop = a->Pieces[1]->StopTime;
    a->RenderColumns(start, stop, 12, 10000);
    const std::vector<std::uint32_t> before = a->Columns;
    EXPECT_NE(before[0], ColumnEmpty);
    EXPECT_NE(before[11], ColumnEmpty);
    const std::int64_t bytes = Period.Cache.TotalBytes();
    EXPECT_EQ(bytes, 240);

    a->SetCursorTime(Plus(a->Pieces[0]->TStart, 10));
    EXPECT_TRUE(a->MoveCursor(700));  // into the second tape, which is loaded
    EXPECT_FALSE(a->Pieces[0]->Loaded);

    Load();
    a->Pieces[1]->TStart = a->Pieces[0]->TStop;
    a->Pieces[1]->TStop = Plus(a->Pieces[1]->TStart, 600);
    a->Pieces[1]->Prepare();
    a->RenderColumns(start, stop, 12, 10000);
    EXPECT_EQ(a->Columns, before);

    while (Period.Cache.EvictOldest()) {
    }
    EXPECT_EQ(Period.Cache.TotalBytes(), 0);
}

}  // namespace
