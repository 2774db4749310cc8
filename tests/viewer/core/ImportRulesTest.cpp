// The archive copy's rules, row by row, after one run over the fixture.

#include <gtest/gtest.h>

#include "ImportFixture.h"

namespace {

using namespace importtest;

class ImportRules : public ::testing::Test {
protected:
    // Each test gets new archives and its own run, so tests can't affect one another. A copy that
    // would not start fails here, and the test body is then skipped.
    void SetUp() override { ASSERT_TRUE(A.Copy.RunCopy(A.Chosen())); }
    std::int64_t Num(const std::string& sql) { return Scalar(A.Target, sql); }
    std::string Str(const std::string& sql) { return Text(A.Target, sql); }
    // The target id of recorder `serial`'s channel.
    std::int64_t Channel(int serial, int chType, int chIndex) {
        // Looks the channel up by serial, type and number because target ids depend on the order
        // in which the copy inserts. A channel that does not exist gives -1, which is why
        // existence is tested as greater than 0.
        return Num("SELECT chinfo.id FROM chinfo JOIN device ON device.id=device_id WHERE serial=" +
                   std::to_string(serial) + " AND ch_type=" + std::to_string(chType) +
                   " AND ch_index=" + std::to_string(chIndex));
    }
    TImportArchives A;
};

TEST_F(ImportRules, RunEndsWithoutErrorAndReportsWhatItAddedAndLeftOut) {
    // Updates count together with inserts. Tapes: 1, 3, 4, 5, 7 and 8. Events: six of recorder
    // 100, where 4 is unchanged and 7 counts once, plus three of recorder 200. Records: hours 2
    // and 4. Labels: two updated and two new. Recorders 200 and 300 are added, and the channels
    // are one for 100, one for 200 and two for 300.
    const std::vector<std::string> expected = {
        "Импорт данных...",
        "Импорт видов...",
        "Импортировано лент: 6, событий: 9, итоговых записей: 2, меток: 4, видов: 1",
        "Добавлено регистраторов: 2, каналов: 4",
        "Лента 00000006 регистратора №100 пропущена: в источнике нет её блока описания или конфигурации",
        "Вид \"Есть\" пропущен: вид с таким именем уже есть",
    };
    EXPECT_EQ(A.Copy.Messages, expected);
    EXPECT_EQ(A.Copy.LastError(), "");
    EXPECT_EQ(A.Copy.Summary().TapesCopied, 6);
    // Both are back at zero after the run, although it did match recorders and insert blocks.
    EXPECT_EQ(A.Copy.MappedDevices(), 0u);
    EXPECT_EQ(A.Copy.InsertedBlocks(), 0u);
}

TEST_F(ImportRules, DevicesAreMatchedByVendorAndSerialAndCompleted) {
    // Recorder 100 was there before; 200 and 300 came with the copy.
    EXPECT_EQ(Num("SELECT count(*) FROM device"), 3);
    // The stored recorder keeps its name and gains the channel it lacked.
    EXPECT_EQ(Str("SELECT name FROM device WHERE serial=100"), "Свой");
    // The source calls this channel "T1"; the stored name wins.
    EXPECT_EQ(Str("SELECT name FROM chinfo WHERE id=" + std::to_string(Channel(100, 0, 0))), "own");
    EXPECT_EQ(Str("SELECT name FROM chinfo WHERE id=" + std::to_string(Channel(100, 0, 1))), "T2");
    // Its own two channels and the added "T2".
    EXPECT_EQ(Num("SELECT count(*) FROM chinfo JOIN device ON device.id=device_id WHERE serial=100"), 3);
    // A created recorder gets the source's own columns and channels.
    EXPECT_EQ(Str("SELECT name || '/' || swver || '/' || hwver || '/' || info_id || '/' || chinfo || '/' || model "
                  "FROM device WHERE serial=200"),
              "Второй/7/1/78/1/M2");
    EXPECT_EQ(Str("SELECT data || name FROM chinfo WHERE id=" + std::to_string(Channel(200, 0, 0))), "14X1");
    // Recorder 300 was not chosen, but a copied view uses it.
    EXPECT_GT(Channel(300, 0, 0), 0);
    EXPECT_GT(Channel(300, 2, 0), 0);
    EXPECT_EQ(Str("SELECT coalesce(name, 'NULL') FROM device WHERE serial=300"), "NULL");
}

TEST_F(ImportRules, TapesFollowSizeThenSampleCount) {
    const struct {
        int TapeId;
        std::int64_t Size, Gmc;  // -1: not in the target
        const char* Samples;     // the tape's data rows, in id order
    } cases[] = {
        {1, 200, 5, "S1-1,S1-2"},    // larger source: replaced with its data
        {2, 100, 5, "old2"},         // equal size and count: left
        {3, 100, 9, "S3-1,S3-2"},    // equal size, more samples: replaced
        {4, 50, 9, "S4-1,S4-2"},     // smaller but more samples: replaced
        {5, 100, 1, "S5-1,S5-2"},    // new
        {6, -1, -1, "<none>"},       // its information block is nowhere
        {7, 100, 1, "S7-4"},         // the second recorder's
        {8, 100, 1, "S8-1"},         // its block only the target has
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.TapeId);
        // The tape number alone is enough here, since the fixture gives no number to both
        // recorders.
        const std::string where = " FROM tape WHERE tape_id=" + std::to_string(c.TapeId);
        EXPECT_EQ(Num("SELECT filesize" + where), c.Size);
        EXPECT_EQ(Num("SELECT gmc" + where), c.Gmc);
        EXPECT_EQ(Str("SELECT group_concat(CAST(tdata AS TEXT)) FROM (SELECT tdata FROM data WHERE tape_id=(SELECT id" +
                      where + ") ORDER BY id)"),
                  std::string(c.Samples) == "<none>" ? "" : c.Samples);
    }
    // Replaced copies took their old samples along.
    EXPECT_EQ(Num("SELECT count(*) FROM data"), 11);
    EXPECT_EQ(Num("SELECT count(*) FROM data WHERE tape_id NOT IN (SELECT id FROM tape)"), 0);
    // Samples land on the target's channels of the same kind and number.
    EXPECT_EQ(Num("SELECT chinfo_id FROM data WHERE CAST(tdata AS TEXT)='S5-2'"), Channel(100, 0, 1));
    EXPECT_EQ(Num("SELECT chinfo_id FROM data WHERE CAST(tdata AS TEXT)='S7-4'"), Channel(200, 0, 0));
    // Checks that the remaining columns of a new tape and its data arrive unchanged, using the
    // constants from TapeRow and DataRow.
    EXPECT_EQ(Str("SELECT vmin || '/' || v100 || '/' || vmax || '/' || vfmt || '/' || mcnt || '/' || tstime || '/' || "
                  "tstart FROM data JOIN tape ON tape.id=data.tape_id WHERE CAST(tdata AS TEXT)='S5-1'"),
              "-1.0/100.0/101.0/2/7/0.5/10");
}

TEST_F(ImportRules, SharedBlocksAreInsertedOnceAndStoredOnesKept) {
    // 1001 comes from the source and 3001 was in the target only. Below, 2001 is in both and must
    // appear once.
    EXPECT_EQ(Str("SELECT group_concat(id || ':' || CAST(data AS TEXT)) FROM (SELECT * FROM tapeinfo ORDER BY id)"),
              "1001:I1,3001:I3");
    EXPECT_EQ(Str("SELECT group_concat(id || ':' || CAST(data AS TEXT)) FROM (SELECT * FROM tapecfg ORDER BY id)"),
              "2001:C1,2002:C2");
    // Tapes 1, 3, 4, 5 and 7. Tape 2 was left with its NULL, and tape 8 refers to 3001.
    EXPECT_EQ(Num("SELECT count(*) FROM tape WHERE info_id=1001"), 5);
}

TEST_F(ImportRules, EventsMergeWithoutLosingAcknowledgementOrStop) {
    // The three fields are merged one by one, not row against row. Event 3 shows it: 1/50/x in the
    // target and 0/40/y in the source give 1/50/y, with two fields from the target and one from
    // the source.
    const struct {
        int EventId;
        const char* Row;  // ack/tstop/comment
    } cases[] = {
        {1, "1/10/a"},        // acknowledged in the source
        {2, "1/30/NULL"},     // later stop; the stored acknowledgement stays
        {3, "1/50/y"},        // comment only: the later stop and the acknowledgement stay
        {4, "0/5/same"},      // the same
        {5, "0/NULL/NULL"},   // new
        {6, "0/7/NULL"},      // new, on a channel the target gained
        {7, "0/8/twice"},     // twice in the source, once here
    };
    const std::string dev = "(SELECT id FROM device WHERE serial=100)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.EventId);
        // The recorder is needed in the condition because recorder 200 has events 1 to 3 as well.
        const std::string where = " FROM eventlog WHERE device_id=" + dev + " AND event_id=" + std::to_string(c.EventId);
        EXPECT_EQ(Num("SELECT count(*)" + where), 1);
        EXPECT_EQ(Str("SELECT ack || '/' || coalesce(tstop, 'NULL') || '/' || coalesce(comment, 'NULL')" + where), c.Row);
    }
    // The stored rows were updated in place.
    EXPECT_EQ(Str("SELECT group_concat(event_id) FROM (SELECT event_id FROM eventlog WHERE id<=4 ORDER BY id)"),
              "1,2,3,4");
    EXPECT_EQ(Num("SELECT count(*) FROM eventlog WHERE event_id=5 AND chinfo_id IS NULL AND tape_id IS NULL"), 1);
    // The source row refers to channel id 2, so it must now carry the id of the channel added for
    // "T2".
    EXPECT_EQ(Num("SELECT chinfo_id FROM eventlog WHERE event_id=6 AND device_id=" + dev), Channel(100, 0, 1));
    EXPECT_EQ(Num("SELECT count(*) FROM eventlog WHERE device_id=(SELECT id FROM device WHERE serial=200)"), 3);
}

TEST_F(ImportRules, RecordsChangeOnlyForAnotherValueWithMoreCounts) {
    // The target's own rows before the copy are 5/1, 5/1 and 5/3; the source brings 5/9, 6/2, 6/2
    // and 7/1. Only hour 2 meets both conditions for an update.
    const struct {
        int NTime;
        const char* Row;  // value/counter
    } cases[] = {
        {1, "5.0/1"},  // same value, more counts in the source: left
        {2, "6.0/2"},  // another value, more counts: updated
        {3, "5.0/3"},  // another value, fewer counts: left
        {4, "7.0/1"},  // new
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.NTime);
        // If a record were stored twice, group_concat would return both values with a comma and
        // the comparison would fail.
        EXPECT_EQ(Str("SELECT group_concat(value || '/' || counter) FROM report WHERE chinfo_id=" +
                      std::to_string(Channel(100, 4, 0)) + " AND ntime=" + std::to_string(c.NTime)),
                  c.Row);
    }
    EXPECT_EQ(Num("SELECT count(*) FROM report"), 4);
}

TEST_F(ImportRules, LabelsMatchByTagTimeAndUser) {
    // Label 1 keeps its id and its empty channel while the description changes from "old" to
    // "new". Id 2 is the target's label without a recorder, so the first new label gets 3.
    EXPECT_EQ(Str("SELECT group_concat(id || ':' || username || ':' || description || ':' || type || ':' || "
                  "coalesce(chinfo_id, 'NULL')) FROM (SELECT * FROM labels WHERE device_id IS NOT NULL ORDER BY id)"),
              "1:op:new:1:NULL,3:other:x:2:" + std::to_string(Channel(100, 0, 1)));
    // Labels without a recorder have to match too, although NULL never equals NULL in SQL. The one
    // at 600 appears once, with the source's text.
    EXPECT_EQ(Str("SELECT group_concat(rtime || ':' || username || ':' || description || ':' || type) "
                  "FROM (SELECT * FROM labels WHERE device_id IS NULL ORDER BY id)"),
              "600:u:b:1,700:v:c:2");
}

TEST_F(ImportRules, ViewsKeepOrderGridAndAxisAndUseEveryDeviceTheyShow) {
    EXPECT_EQ(Num("SELECT count(*) FROM history"), 2);
    // The skipped view has a channel in the source; nothing of it may be added to the stored view
    // of the same name.
    EXPECT_EQ(Num("SELECT count(*) FROM history_ch WHERE history_id=(SELECT id FROM history WHERE name='Есть')"), 0);
    const std::int64_t view = Num("SELECT id FROM history WHERE name='Общий'");
    // Reads as trenddirection 1, timedirection 0, trendmode 2 and the three formats t, a and d.
    EXPECT_EQ(Str("SELECT trenddirection || timedirection || trendmode || tagfmt || anaxisfmt || dnaxisfmt "
                  "FROM history WHERE id=" + std::to_string(view)),
              "102tad");
    // Without coalesce a single NULL would turn the whole joined row into NULL, and group_concat
    // would drop it. The rows are ordered by id, not by vindex, so the result also shows that the
    // copy inserted them in display order.
    const std::string channels =
        "SELECT group_concat(row, ';') FROM (SELECT vindex || '|' || chinfo_id || '|' || coalesce(lowvalue, '') || '|' "
        "|| coalesce(highvalue, '') || '|' || coalesce(prec, '') || '|' || coalesce(units, '') || '|' || "
        "coalesce(description, '') || '|' || coalesce(color, '') || '|' || coalesce(gridmode, '') || '|' || "
        "coalesce(gridparam, '') || '|' || coalesce(gridstcount, '') || '|' || coalesce(axispos, '') || '|' || "
        "coalesce(loff, '') || '|' || coalesce(uoff, '') AS row FROM history_ch WHERE history_id=" +
        std::to_string(view) + " ORDER BY id)";
    // Columns left empty in the source stay empty, as in the last channel, where only gridstcount
    // 9 is set. That channel belongs to recorder 300, whose id comes from the recorder added for
    // this view.
    EXPECT_EQ(Str(channels), "0|" + std::to_string(Channel(100, 0, 1)) + "|-5.0|5.0|2|bar|||1||||-0.5|;" + "1|" +
                                 std::to_string(Channel(100, 0, 0)) + "|0.0|100.0|1|°C|d1|255|2|0.5|4|0.25|1.5|2.5;" +
                                 "2|" + std::to_string(Channel(300, 2, 0)) + "|||||||||9|||");
    // The order 300, 100 follows vindex in the source and not the recorder ids.
    EXPECT_EQ(Str("SELECT group_concat(serial) FROM (SELECT serial FROM history_event JOIN device ON "
                  "device.id=device_id WHERE history_id=" + std::to_string(view) + " ORDER BY history_event.id)"),
              "300,100");
}

// Reads the source only, without a run. The full list has three recorders; the rule tests above
// cut it to two.
TEST(ImportSnapshot, ListsEveryDeviceAndViewInIdOrder) {
    TImportArchives a;
    const Viewer::TImportSnapshot s = Viewer::ReadImportSnapshot(a.Source);
    ASSERT_EQ(s.Devices.size(), 3u);
    EXPECT_EQ(s.Devices[1].Serial, 200);
    EXPECT_EQ(s.Devices[1].Model, "M2");
    EXPECT_EQ(s.Devices[1].Vendor, 1);
    ASSERT_EQ(s.Views.size(), 2u);
    EXPECT_EQ(s.Views[0].Name, "Общий");
    // Columns follow the view's fields from its name on: 3 is trendmode, 6 is dnaxisfmt and 4 is
    // tagfmt, which the second view leaves NULL.
    EXPECT_EQ(s.Views[0].Columns[3].AsLargeInt(), 2);
    EXPECT_EQ(s.Views[0].Columns[6].AsString(), "d");
    EXPECT_TRUE(s.Views[1].Columns[4].IsNull());
}

}  // namespace
