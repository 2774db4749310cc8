/*
 * Builds a source and a target archive whose rows overlap on purpose, so that one run of the copy
 * meets new, equal, differing and repeated rows. The archives struct opens and fills both SQLite
 * files and hands the connections to the copy; a test passes a snapshot to RunCopy, which blocks
 * until the copy thread reports its end, and then reads the target back. Row ids in the scripts
 * are literal numbers that rest on insertion order in a new database, so an insert added in the
 * middle shifts the ids after it.
 */
#pragma once
// Two archive files for the archive copy: a source with three recorders,
// tapes, blocks, events, records, labels and views, and a target that
// already holds part of it with its own differences; the copy thread with
// a poll hook that can cancel at a chosen row; a dump of every table.

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Regsyncdb.h"
#include "support/TempDir.h"
#include "viewer/core/Importthread.h"

namespace importtest {

inline void Exec(Db::TConnection& c, const std::string& sql) { c.ExecSQL(sql); }

// An empty result and a NULL both come back as -1, so a test can expect -1 for a row that must not
// be there.
inline std::int64_t Scalar(Db::TConnection& c, const std::string& sql) {
    Db::TQuery q(&c);
    q.SetSQL(sql);
    return Db::ReadQuery(q, [&] { return q.Eof() || q.Fields(0).IsNull() ? std::int64_t{-1} : q.Fields(0).AsLargeInt(); });
}

inline std::string Text(Db::TConnection& c, const std::string& sql) {
    Db::TQuery q(&c);
    q.SetSQL(sql);
    return Db::ReadQuery(q, [&] { return q.Eof() ? std::string("<none>") : q.Fields(0).AsString(); });
}

// Every row of every table, as text, in id order.
inline std::map<std::string, std::vector<std::string>> Dump(Db::TConnection& c) {
    // A table without rows gets no key at all, because the entry is made by the first push_back.
    // NULL is written as a word to keep it apart from an empty string.
    std::map<std::string, std::vector<std::string>> dump;
    for (const char* table : {"device", "chinfo", "tape", "tapeinfo", "tapecfg", "data", "eventlog", "report",
                              "labels", "history", "history_ch", "history_event", "params"}) {
        Db::TQuery q(&c);
        q.SetSQL(std::string("SELECT * FROM ") + table + " ORDER BY 1");
        Db::ReadQuery(q, [&] {
            for (; !q.Eof(); q.Next()) {
                std::string row;
                for (std::size_t i = 0; i < q.FieldCount(); ++i)
                    row += (q.Fields(i).IsNull() ? std::string("NULL") : q.Fields(i).AsString()) + "|";
                dump[table].push_back(row);
            }
        });
    }
    return dump;
}

// Provider and path are set first, since the schema is created through this same connection.
inline void OpenSQLite(Db::TConnection& c, const std::string& path) {
    c.SetProviderName("SQLite");
    c.SetDatabase(path);
    RegArchive::CreateDatabase(c);
}

// A device made the way the downloader makes it.
inline std::int64_t AddDevice(Db::TConnection& c, std::uint32_t serial, const std::string& model) {
    RegSync::TRegSyncDB db;
    db.SetConnection(&c);
    // Stays -1 unless AddDevice fills it in. The first argument below is the vendor, which the
    // snapshot test reads back as 1.
    std::int64_t id = -1;
    db.AddDevice(1, serial, model, id);
    return id;
}

// The copy thread whose poll at the n-th row of one kind cancels the run.
class TTestImport : public Viewer::TImportThread {
public:
    Viewer::TImportPoint CancelPoint = Viewer::TImportPoint::Tape;
    // Counts from 1 and looks only at polls of CancelPoint: 1 cancels at the first such row.
    int CancelAt = 0;  // 0: never
    // Filled under FLock during a run; read it after RunCopy has returned.
    std::vector<std::string> Messages;

    // Runs the copy and waits for its end; false when it would not start.
    bool RunCopy(Viewer::TImportSnapshot snapshot, bool tapes = true, bool events = true, bool labels = true,
                 bool records = true) {
        Messages.clear();
        // Restarted for each run, so CancelAt means the n-th row of this run and not of the
        // object's lifetime.
        FPolls = 0;
        {
            std::lock_guard lock(FLock);
            // Must be cleared before Start: a true left from an earlier run would end the wait
            // below at once.
            FDone = false;
        }
        OnMessage = [this](TWorkThread*, const std::string& text) {
            std::lock_guard lock(FLock);
            Messages.push_back(text);
        };
        OnDone = [this](TWorkThread*, bool) {
            std::lock_guard lock(FLock);
            FDone = true;
            FDoneSignal.notify_all();
        };
        // Without a started thread no OnDone would arrive, so a refused start has to leave before
        // the wait.
        if (!Start(tapes, events, labels, records, std::move(snapshot))) return false;
        std::unique_lock lock(FLock);
        // The predicate covers a copy that finishes before the wait begins: FDone is then already
        // true and the missed notification does no harm.
        FDoneSignal.wait(lock, [this] { return FDone; });
        return true;
    }

protected:
    bool Cancelled(Viewer::TImportPoint point) override {
        // The order of the conditions matters: FPolls grows only when CancelAt is set and the
        // point matches. With CancelAt 2 at Tape, the first tape poll makes it 1, event polls
        // leave it alone, and the second tape poll makes it 2 and cancels, once. Cancel comes
        // before the base is asked, so this same poll can already see the request.
        if (CancelAt > 0 && point == CancelPoint && ++FPolls == CancelAt) Cancel();
        return TImportThread::Cancelled(point);
    }

private:
    int FPolls = 0;
    std::mutex FLock;
    std::condition_variable FDoneSignal;
    bool FDone = false;
};

}  // namespace importtest

namespace importtest {

// Event key columns with event_id n: the rest fixed.
inline std::string EventRow(int device, int n, int ack, const std::string& tstop, const std::string& comment,
                            const std::string& chinfo = "NULL") {
    // tstop, comment and chinfo are pasted in as SQL, so a caller passes NULL bare and text with
    // its own quotes, as in "'a'". The start time is 1000 + n, which gives events with the same n
    // equal key columns in both archives. The closing semicolon lets rows be joined into one
    // script.
    return "INSERT INTO eventlog (device_id, event_id, tape, gmc, alarm, type, src_type, ai_type, src_channel, "
           "tstart, ack, tstop, comment, chinfo_id, value, prec) VALUES (" +
           std::to_string(device) + ", " + std::to_string(n) + ", 1, 1, 0, 3, 0, 0, 0, " + std::to_string(1000 + n) +
           ", " + std::to_string(ack) + ", " + tstop + ", " + comment + ", " + chinfo + ", 1.5, 1);";
}

inline std::string TapeRow(int device, int tapeId, int size, int gmc, const std::string& info,
                           const std::string& cfg) {
    // tapeId is the recorder's tape number, not the row's id. In both fill scripts the two agree
    // because tapes are inserted in number order from 1. info and cfg are SQL text, so "NULL" is a
    // valid value.
    return "INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver, info_id, cfg_id) "
           "VALUES (" + std::to_string(device) + ", " + std::to_string(tapeId) + ", " + std::to_string(size) +
           ", 10, 20, " + std::to_string(gmc) + ", 0.5, 3, " + info + ", " + cfg + ");";
}

inline std::string DataRow(int tape, int chinfo, int chType, int chIndex, const std::string& bytes) {
    // Here tape is the id of the tape row and chinfo the id of the channel row. Unlike the other
    // row builders this one adds the quotes around bytes itself. chIndex fills both ch_index and
    // s_index.
    return "INSERT INTO data (tape_id, chinfo_id, ch_type, ch_index, s_type, s_index, vmin, v0, v100, vmax, vfmt, "
           "mcnt, tdata) VALUES (" + std::to_string(tape) + ", " + std::to_string(chinfo) + ", " +
           std::to_string(chType) + ", " + std::to_string(chIndex) + ", 0, " + std::to_string(chIndex) +
           ", -1, 0, 100, 101, 2, 7, CAST('" + bytes + "' AS BLOB));";
}

// The source: recorders 100 and 200 with data, 300 only in the view.
inline void FillSource(Db::TConnection& c) {
    // The three calls give ids 1, 2 and 3 in this order, and the script below names the recorders
    // by those ids.
    AddDevice(c, 100, "M1");
    AddDevice(c, 200, "M2");
    AddDevice(c, 300, "M3");
    // The channels get ids 1 to 6 as inserted: 1, 2 and 3 belong to recorder 100, 4 to recorder
    // 200, 5 and 6 to recorder 300. Recorder 300 gets no UPDATE, so its name stays as AddDevice
    // left it.
    std::string sql =
        "UPDATE device SET name='Котёл', swver=5, hwver=2, info_id=77, chinfo=1 WHERE id=1;"
        "UPDATE device SET name='Второй', swver=7, hwver=1, info_id=78, chinfo=1 WHERE id=2;"
        "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, data, name) VALUES (1, 0, 0, 0, 0, 11, 'T1');"
        "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, data, name) VALUES (1, 0, 1, 0, 1, 12, 'T2');"
        "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, data, name) VALUES (1, 4, 0, 0, 0, 13, 'S1');"
        "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, data, name) VALUES (2, 0, 0, 0, 0, 14, 'X1');"
        "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, data, name) VALUES (3, 0, 0, 0, 0, 15, 'Y1');"
        "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, data, name) VALUES (3, 2, 0, 0, 0, 16, 'Y2');"
        "INSERT INTO tapeinfo (id, data) VALUES (1001, CAST('I1' AS BLOB));"
        "INSERT INTO tapecfg (id, data) VALUES (2001, CAST('C1' AS BLOB));"
        "INSERT INTO tapecfg (id, data) VALUES (2002, CAST('C2' AS BLOB));";
    // Tapes 1 to 4 also exist in the target with other sizes or sample counts, while 5 to 8 do
    // not. Block 1009 of tape 6 is in neither archive; block 3001 of tape 8 is in the target only.
    sql += TapeRow(1, 1, 200, 5, "1001", "2002") + TapeRow(1, 2, 100, 5, "1001", "2002") +
           TapeRow(1, 3, 100, 9, "1001", "2002") + TapeRow(1, 4, 50, 9, "1001", "2002") +
           TapeRow(1, 5, 100, 1, "1001", "2001") + TapeRow(1, 6, 100, 1, "1009", "2001") +
           TapeRow(2, 7, 100, 1, "1001", "2001") + TapeRow(1, 8, 100, 1, "3001", "2001");
    // The text names its origin: "S3-2" is tape 3, source channel 2. A test can thus tell from the
    // bytes alone which rows arrived.
    for (int tape = 1; tape <= 6; ++tape)
        sql += DataRow(tape, 1, 0, 0, "S" + std::to_string(tape) + "-1") +
               DataRow(tape, 2, 0, 1, "S" + std::to_string(tape) + "-2");
    sql += DataRow(7, 4, 0, 0, "S7-4") + DataRow(8, 1, 0, 0, "S8-1");
    // Event 6 is on source channel 2, which the target lacks before the copy. Event 7 is written
    // twice with equal columns, to show that the copy keeps one.
    sql += EventRow(1, 1, 1, "10", "'a'") + EventRow(1, 2, 0, "30", "NULL") + EventRow(1, 3, 0, "40", "'y'") +
           EventRow(1, 4, 0, "5", "'same'") + EventRow(1, 5, 0, "NULL", "NULL") + EventRow(1, 6, 0, "7", "NULL", "2") +
           EventRow(1, 7, 0, "8", "'twice'") + EventRow(1, 7, 0, "8", "'twice'");
    // These numbers repeat those of recorder 100, so the events are distinct only if the recorder
    // is part of the key.
    sql += EventRow(2, 1, 0, "1", "NULL") + EventRow(2, 2, 0, "2", "NULL") + EventRow(2, 3, 0, "3", "NULL");
    // The records sit on source channel 3. The channels of the first view are inserted with vindex
    // 1 before 0, so row order and display order differ, and its third channel belongs to recorder
    // 300.
    sql +=
        "INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES (3, 1, 1, 5, 9);"
        "INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES (3, 1, 2, 6, 2);"
        "INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES (3, 1, 3, 6, 2);"
        "INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES (3, 1, 4, 7, 1);"
        "INSERT INTO labels (device_id, chinfo_id, type, tagid, rtime, username, description)"
        "  VALUES (1, 1, 1, 0, 500, 'op', 'new');"
        "INSERT INTO labels (device_id, chinfo_id, type, tagid, rtime, username, description)"
        "  VALUES (1, 2, 2, 0, 500, 'other', 'x');"
        "INSERT INTO labels (type, rtime, username, description) VALUES (1, 600, 'u', 'b');"
        "INSERT INTO labels (type, rtime, username, description) VALUES (2, 700, 'v', 'c');"
        "INSERT INTO history (name, trenddirection, timedirection, trendmode, tagfmt, anaxisfmt, dnaxisfmt)"
        "  VALUES ('Общий', 1, 0, 2, 't', 'a', 'd');"
        "INSERT INTO history (name, trenddirection) VALUES ('Есть', 1);"
        "INSERT INTO history_ch (history_id, vindex, chinfo_id, lowvalue, highvalue, prec, units, description, color,"
        "  gridmode, gridparam, gridstcount, axispos, loff, uoff)"
        "  VALUES (1, 1, 1, 0, 100, 1, '°C', 'd1', 255, 2, 0.5, 4, 0.25, 1.5, 2.5);"
        "INSERT INTO history_ch (history_id, vindex, chinfo_id, lowvalue, highvalue, prec, units, gridmode, loff)"
        "  VALUES (1, 0, 2, -5, 5, 2, 'bar', 1, -0.5);"
        "INSERT INTO history_ch (history_id, vindex, chinfo_id, gridstcount) VALUES (1, 2, 6, 9);"
        "INSERT INTO history_ch (history_id, vindex, chinfo_id) VALUES (2, 0, 4);"
        "INSERT INTO history_event (history_id, vindex, device_id) VALUES (1, 0, 3);"
        "INSERT INTO history_event (history_id, vindex, device_id) VALUES (1, 1, 1);";
    c.ExecSQL(sql);
}

// The target: recorder 100 with two of its channels, four of its tapes,
// part of its events, records and labels, two blocks and a view "Есть".
inline void FillTarget(Db::TConnection& c) {
    AddDevice(c, 100, "M1");
    // Channel ids differ from the source by design: id 2 is ch_type 4 here but ch_type 0, index 1
    // there. An id copied over without mapping would land on the wrong channel.
    std::string sql =
        "UPDATE device SET name='Свой', chinfo=1 WHERE id=1;"
        "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, name) VALUES (1, 0, 0, 0, 0, 'own');"
        "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, name) VALUES (1, 4, 0, 0, 0, 'ownS');"
        "INSERT INTO tapecfg (id, data) VALUES (2001, CAST('C1' AS BLOB));"
        "INSERT INTO tapeinfo (id, data) VALUES (3001, CAST('I3' AS BLOB));";
    // None of these tapes has an information block, so an info_id of 1001 in the target can only
    // have come from the source.
    sql += TapeRow(1, 1, 100, 5, "NULL", "2001") + TapeRow(1, 2, 100, 5, "NULL", "2001") +
           TapeRow(1, 3, 100, 4, "NULL", "2001") + TapeRow(1, 4, 100, 1, "NULL", "2001");
    for (int tape = 1; tape <= 4; ++tape) sql += DataRow(tape, 1, 0, 0, "old" + std::to_string(tape));
    // Row ids 1 to 4 equal the event numbers here, which lets a test check that rows were updated
    // in place.
    sql += EventRow(1, 1, 0, "10", "'a'") + EventRow(1, 2, 1, "20", "NULL") + EventRow(1, 3, 1, "50", "'x'") +
           EventRow(1, 4, 0, "5", "'same'");
    // The records sit on channel 2, the target's counterpart of source channel 3. The view is
    // stored without channels, so one added by the copy would show.
    sql +=
        "INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES (2, 1, 1, 5, 1);"
        "INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES (2, 1, 2, 5, 1);"
        "INSERT INTO report (chinfo_id, period, ntime, value, counter) VALUES (2, 1, 3, 5, 3);"
        "INSERT INTO labels (device_id, type, tagid, rtime, username, description) VALUES (1, 1, 0, 500, 'op', 'old');"
        "INSERT INTO labels (type, rtime, username, description) VALUES (1, 600, 'u', 'a');"
        "INSERT INTO history (name) VALUES ('Есть');";
    c.ExecSQL(sql);
}

// Both archives in a fresh folder, with the copy bound to them.
struct TImportArchives {
    TImportArchives() {
        OpenSQLite(Source, Dir.File("source.vtq"));
        OpenSQLite(Target, Dir.File("target.vtq"));
        FillSource(Source);
        FillTarget(Target);
        Copy.SetConnections(&Source, &Target);
    }
    // Stops the thread while the whole struct is still alive. The thread's callbacks and its
    // Cancelled override use members of TTestImport, which are gone before a base class destructor
    // runs.
    ~TImportArchives() { Copy.TerminateAndWait(); }
    // Recorders 100 and 200 chosen, every view.
    Viewer::TImportSnapshot Chosen() {
        Viewer::TImportSnapshot s = Viewer::ReadImportSnapshot(Source);
        // The snapshot lists recorders in id order, so cutting it to two drops recorder 300.
        s.Devices.resize(2);
        return s;
    }
    // Declared first, hence destroyed last, after the connections that have files open in it.
    testsupport::TempDir Dir;
    Db::TConnection Source;
    Db::TConnection Target;
    TTestImport Copy;
};

}  // namespace importtest

namespace importtest {

// Sources the copy refuses: the change to a good source and the message.
struct TRefusedVersion {
    const char* Sql;
    const char* Message;
};
// The stored text goes into the message unchanged, and a missing version row has a message of its
// own. The values 5 and 7 lie on either side of the accepted 6.
inline constexpr TRefusedVersion RefusedVersions[] = {
    {"UPDATE params SET value='5' WHERE name='version'", "Неподдерживаемая версия БД (5)\nТребуется обновление"},
    {"UPDATE params SET value='7' WHERE name='version'", "Неподдерживаемая версия БД (7)\nТребуется обновление"},
    // Compared as text: "06" is not "6".
    {"UPDATE params SET value='06' WHERE name='version'", "Неподдерживаемая версия БД (06)\nТребуется обновление"},
    {"DELETE FROM params WHERE name='version'", "Некорректная версия базы данных"},
};

}  // namespace importtest
