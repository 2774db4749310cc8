#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "archive/Dbprovider.h"
#include "records/Regtags.h"
#include "archive/SyncDbFixture.h"
#include "archive/Tapechannelmap.h"
#include "records/Regeventlog.h"
#include "records/Regreport.h"
#include "support/DeviceBuilder.h"

namespace {

using testsupport::DeviceBuilder;
using TItem = TRegEventLog::TRegEventItem;
using TOpt = std::optional<std::int64_t>;

struct Counters {
    int total = 0, added = 0, updated = 0;
};

class SyncDbMerge : public syncdbtest::SyncDbTest {
protected:
    // Four analog channels (two physical, two further ones with sources
    // 3/0 and 3/1), two discrete inputs, two totalisers, a timer.
    void SetUp() override {
        SyncDbTest::SetUp();
        auto info = DeviceBuilder(0x02015000).AI(2, 2).DI(2).Blocks(0, 0, 2, 1, 0).Make();
        ASSERT_TRUE(Db.AddDevice(0, 77, "M", Dev));
        Db.AddChannels(*info, &Map, Dev);
    }
    static rdt_stamp Stamp(unsigned day, unsigned hour) {
        return rdt_stamp{rdt_make_date(24, 5, std::uint8_t(day), 1), rdt_make_time(std::uint8_t(hour), 0, 0, 0)};
    }
    static TItem Event(std::uint32_t id, std::int8_t srcType, std::uint32_t channel, std::int8_t type = 1) {
        TItem e;
        e.EventId = id;
        e.SrcType = srcType;
        e.SrcChannel = channel;
        e.Type = type;
        e.Begin = Stamp(1 + id % 20, 10);
        return e;
    }
    Counters MergeLog(const TRegEventLog& log) {
        Counters c;
        EXPECT_EQ(Db.SyncEventLog(Map, log, Dev, c.total, c.added, c.updated), 0);
        return c;
    }
    std::int64_t Dev = -1;
    RegSync::TChannelMap Map;
};

TEST_F(SyncDbMerge, EventLogMergesOnceAndUpdatesOnlyProgress) {
    TRegEventLog log;
    log.Version = 0x02015000;
    log.LastId = 0x80000005u;
    log.Count = 4;
    TItem open = Event(0x80000002u, 1, 0);       // no end yet, not acknowledged
    TItem acked = Event(0x80000003u, 1, 1);      // ended and acknowledged
    acked.End = Stamp(acked.EventId % 20 + 1, 12);
    acked.Ack = true;
    TItem tape = Event(0x80000004u, 4, 0);       // schedule, tape and counter known
    tape.Tape = 0xFFFFFFFEu;
    tape.Gmc = 12;
    log.Items = {open, acked, tape};

    Counters first = MergeLog(log);
    EXPECT_EQ(first.total, 3);
    EXPECT_EQ(first.added, 3);
    EXPECT_EQ(first.updated, 0);
    EXPECT_EQ(Ints("SELECT tstop FROM eventlog ORDER BY event_id"), (std::vector<TOpt>{std::nullopt,
              std::int64_t(MbTimeStampToUInt64(MbTimeStampFromRegDate(acked.End))), std::nullopt}));
    EXPECT_EQ(Ints("SELECT tape FROM eventlog ORDER BY event_id"),
              (std::vector<TOpt>{std::nullopt, std::nullopt, 0xFFFFFFFELL}));
    EXPECT_EQ(Ints("SELECT tape_id FROM eventlog WHERE tape_id IS NOT NULL").size(), 0u);

    Counters again = MergeLog(log);
    EXPECT_EQ(again.total, 3);
    EXPECT_EQ(again.added + again.updated, 0);

    // Acknowledged since: updated though its end did not change. The
    // acknowledged one only moves when its end moves later.
    log.Items[0].Ack = true;
    log.Items[1].Ack = false;
    Counters ack = MergeLog(log);
    EXPECT_EQ(ack.updated, 1);
    EXPECT_EQ(Ints("SELECT ack FROM eventlog ORDER BY event_id"), (std::vector<TOpt>{1, 1, 0}));

    log.Items[1].End = Stamp(acked.EventId % 20 + 1, 13);
    log.Items[0].End = Stamp(open.EventId % 20 + 1, 11);
    Counters ended = MergeLog(log);
    EXPECT_EQ(ended.updated, 2);
    EXPECT_EQ(ended.added, 0);
    EXPECT_EQ(Ints("SELECT tstop FROM eventlog ORDER BY event_id")[0],
              std::int64_t(MbTimeStampToUInt64(MbTimeStampFromRegDate(log.Items[0].End))));
    EXPECT_EQ(Count("eventlog"), 3);

    // An event that differs in one key column is a new one.
    log.Items[2].Gmc = 13;
    EXPECT_EQ(MergeLog(log).added, 1);

    TRegEventLog empty;
    EXPECT_EQ(MergeLog(empty).total, 0);
}

TEST_F(SyncDbMerge, EventsFindTheirChannelBySourceOrByNumber) {
    struct Case {
        std::uint32_t firmware;
        std::int8_t srcType, aiType;
        std::uint32_t channel;
        std::int32_t kind;  // -1: no channel
        std::uint8_t index;
    };
    const Case cases[] = {
        {0x02012E00, 0, 3, 1, 0, 3},    // the further channel with source 3/1
        {0x02012DFF, 0, 3, 1, 0, 1},    // older firmware: analog channel 1
        {0x02015000, 1, 0, 0x101, 2, 1},  // low 8 bits of the channel
        {0x02015000, 2, 0, 1, 4, 1},
        {0x02015000, 5, 0, 0, 7, 0},
        {0x02015000, 4, 0, 0, -1, 0},   // schedule
        {0x02015000, 8, 0, 0, -1, 0},
        {0x02015000, -1, 0, 0, -1, 0},
        {0x02015000, 3, 0, 0, -1, 0},   // no counters on a totaliser device
    };
    std::uint32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.firmware << " src " << int(c.srcType));
        TRegEventLog log;
        log.Version = c.firmware;
        log.LastId = ++id;
        log.Count = 1;
        TItem e = Event(id, c.srcType, c.channel, 30);
        e.AiType = c.aiType;
        log.Items = {e};
        ASSERT_EQ(MergeLog(log).added, 1);
        const TOpt want = c.kind < 0 ? std::nullopt : TOpt(Map.FindId(c.kind, c.index));
        EXPECT_EQ(Ints("SELECT chinfo_id FROM eventlog WHERE event_id=" + std::to_string(id))[0], want);
    }
}

TEST_F(SyncDbMerge, EventValueStatesSurviveTheDatabase) {
    const std::uint32_t bits[] = {std::bit_cast<std::uint32_t>(2.5f), 0x7F800000u, 0xFF800000u, 0x7FC00000u,
                                  0xFFFFFFFFu};
    TRegEventLog log;
    log.Version = 0x02015000;
    log.LastId = 10;
    log.Count = 10;
    std::uint32_t id = 0;
    for (std::uint32_t b : bits) {
        TItem e = Event(++id, 2, 0, 0);  // a totaliser event has a value
        e.Value = std::bit_cast<float>(b);
        e.Prec = 2;
        log.Items.push_back(e);
    }
    TItem noValue = Event(++id, 4, 0);
    noValue.Value = 1.0f;
    log.Items.push_back(noValue);
    ASSERT_EQ(MergeLog(log).added, 6);

    Db::TQuery q(&Conn);
    q.SetSQL("SELECT value, prec FROM eventlog ORDER BY event_id");
    q.Open();
    for (const TItem& e : log.Items) {
        ASSERT_FALSE(q.Eof());
        if (!e.HasValue()) {
            EXPECT_TRUE(q.Fields(0).IsNull());
            EXPECT_TRUE(q.Fields(1).IsNull());
        } else {
            std::string ignored;
            int stored = -1;
            ClassifyValue(stored, q.Fields(0).AsFloat());
            EXPECT_EQ(stored, EventValueToText(2, ignored, e.Value)) << std::hex << std::bit_cast<std::uint32_t>(e.Value);
            EXPECT_EQ(q.Fields(1).AsInteger(), 2);
        }
        q.Next();
    }
}

class SyncDbReport : public SyncDbMerge {
protected:
    static TRegistratorReport::TReportItem Row(std::uint32_t time, std::uint32_t c0, double v0, std::uint32_t c1,
                                               double v1) {
        TRegistratorReport::TReportItem r;
        r.Time = time;
        r.Cells[0].Count = c0;
        r.Values[0] = v0;
        r.Cells[1].Count = c1;
        r.Values[1] = v1;
        return r;
    }
    Counters Merge(const TRegistratorReport& report) {
        Counters c;
        EXPECT_EQ(Db.SyncReport(Map, report, Dev, c.total, c.added, c.updated), 0);
        return c;
    }
};

TEST_F(SyncDbReport, ReportCellsInsertOnceAndUpdateOnlyWhenTheCounterGrew) {
    TRegistratorReport report;
    report.SetVersion(0x02015000);
    report.Header.TTLCount = 3;  // the third totaliser has no channel row
    report.Tables.assign(4, {});
    const std::uint32_t t0 = PackReportTime({2047, 12, 31, 22, 0});  // above 2^31
    const std::uint32_t t1 = PackReportTime({2047, 12, 31, 23, 0});
    report.Tables[0] = {Row(t0, 9, 9, 9, 9)};  // current values are not merged
    report.Tables[1] = {Row(t0, 5, 1.5, 0, 7), Row(t1, 6, 2.5, 3, 8)};
    report.Tables[3] = {Row(PackReportTime({2024, 5, 0, 0, 0}), 1, 4, 1, 5)};

    Counters first = Merge(report);
    EXPECT_EQ(first.total, 9);  // 3 rows × 3 totalisers
    EXPECT_EQ(first.added, 5);  // the empty cell and the missing channel stay out
    EXPECT_EQ(Count("report WHERE period=0"), 0);
    EXPECT_EQ(Ints("SELECT ntime FROM report WHERE period=1 ORDER BY ntime, chinfo_id"),
              (std::vector<TOpt>{t0, t1, t1}));

    Counters again = Merge(report);
    EXPECT_EQ(again.added + again.updated, 0);
    EXPECT_EQ(again.total, 9);

    // Value changed but the counter did not: kept; both changed: updated.
    report.Tables[1][0].Values[0] = 1.75;
    report.Tables[1][1].Values[0] = 3.5;
    report.Tables[1][1].Cells[0].Count = 7;
    Counters grown = Merge(report);
    EXPECT_EQ(grown.updated, 1);
    EXPECT_EQ(Ints("SELECT counter FROM report WHERE period=1 AND chinfo_id=" +
                   std::to_string(Map.FindId(4, 0)) + " ORDER BY ntime"),
              (std::vector<TOpt>{5, 7}));
    EXPECT_EQ(Texts("SELECT value FROM report WHERE period=1 AND chinfo_id=" + std::to_string(Map.FindId(4, 0)) +
                    " ORDER BY ntime"),
              (std::vector<std::string>{"1.5", "3.5"}));
}

TEST_F(SyncDbReport, ReportsThatCannotBeMergedCountNothing) {
    TRegistratorReport old;
    old.SetVersion(0x01080000);
    old.Header.TTLCount = 2;
    old.Tables.assign(4, {});
    old.Tables[1] = {Row(100, 1, 1, 1, 1)};
    Counters c = Merge(old);
    EXPECT_EQ(c.total + c.added + c.updated, 0);

    TRegistratorReport unbuilt;
    unbuilt.SetVersion(0x02015000);
    unbuilt.Header.TTLCount = 2;
    c = Merge(unbuilt);
    EXPECT_EQ(c.total, 0);
    EXPECT_EQ(Count("report"), 0);
}

class SyncDbTags : public SyncDbMerge {
protected:
    static void Field(TRegTags& tags, std::uint8_t type, const char* name) {
        TRegTagsFieldConfig f{};
        f.Type = type;
        std::memcpy(f.Name, name, std::strlen(name));
        tags.Fields.push_back(f);
    }
    static TRegTags::TRegTagItem Tag(std::uint32_t id, std::vector<std::string> values) {
        TRegTags::TRegTagItem t;
        t.Id = id;
        t.Time = 24u << 26 | 5u << 22 | id % 28 << 17 | 10u << 12;
        t.Values = std::move(values);
        return t;
    }
    Counters Merge(const TRegTags& tags) {
        Counters c;
        EXPECT_EQ(Db.SyncTags(Map, tags, Dev, c.total, c.added, c.updated), 0);
        return c;
    }
};

TEST_F(SyncDbTags, TagsMergeOnceAndFollowTheirText) {
    TRegTags tags;
    Field(tags, 1, "A");
    Field(tags, 1, "B");
    Field(tags, 2, "");
    tags.FieldCount = 3;
    tags.Items = {Tag(0x90000001u, {"1", "x;y", "v", ""}), Tag(0x90000002u, {"2", "z", "", ""})};
    tags.FirstItemId = 0x90000001u;
    tags.LastItemId = 0x90000002u;

    Counters first = Merge(tags);
    EXPECT_EQ(first.added, 2);
    EXPECT_EQ(Texts("SELECT description FROM labels ORDER BY tagid"),
              (std::vector<std::string>{"A=1;\"B=x;y\";[3]=v", "A=2;B=z;[3]="}));
    EXPECT_EQ(Ints("SELECT rtime FROM labels ORDER BY tagid")[0],
              std::int64_t(MbTimeStampToUInt64(RegSync::TagTimeToArchiveTime(tags.Items[0].Time))));

    Counters again = Merge(tags);
    EXPECT_EQ(again.total, 2);
    EXPECT_EQ(again.added + again.updated, 0);

    tags.Items[1].Values[1] = "w";
    Counters changed = Merge(tags);
    EXPECT_EQ(changed.updated, 1);
    EXPECT_EQ(Texts("SELECT description FROM labels ORDER BY tagid")[1], "A=2;B=w;[3]=");

    // The same id at another time is another tag.
    tags.Items[1].Time += 1;
    EXPECT_EQ(Merge(tags).added, 1);
    EXPECT_EQ(Count("labels"), 3);
}

}  // namespace
