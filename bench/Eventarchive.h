#pragma once
// The event-log benchmarks' archive: one recorder with one channel, a view
// that shows it, and `rows` events in a temporary folder removed at the
// end; and the bare sqlite3 loop they are measured against.

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>

#include "archive/Archiveschema.h"
#include "archive/Database.h"

namespace benchevents {

struct TEventArchive {
    // Event i starts at start(i) and ends 5 tenths later (given as a stamp
    // function of tenths), its source kind is i % sourceKinds.
    TEventArchive(int rows, const std::function<std::int64_t(int tenths)>& stamp,
                  const std::function<int(int)>& startTenths, int sourceKinds) {
        std::string pattern = (std::filesystem::temp_directory_path() / "rs-bench-XXXXXX").string();
        Dir = ::mkdtemp(pattern.data());
        Path = Dir + "/events.vtq";
        Db::TConnection c;
        c.SetProviderName("SQLite");
        c.SetDatabase(Path);
        RegArchive::CreateDatabase(c);
        c.ExecSQL("INSERT INTO device (vendor, serial, model, name) VALUES (1, 1234, 'M1', '');"
                  "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, name) VALUES (1, 0, 0, 0, 0, 'T1');"
                  "INSERT INTO history (name) VALUES ('v');"
                  "INSERT INTO history_event (history_id, vindex, device_id) VALUES (1, 0, 1);");
        c.StartTransaction();
        Db::TQuery q(&c);
        q.SetSQL("INSERT INTO eventlog (device_id, event_id, alarm, ack, type, src_type, ai_type, src_channel, chinfo_id,"
                 " tstart, tstop, value, prec, comment) VALUES (1, :n, :n % 2, 0, :n % 20, :n % " +
                 std::to_string(sourceKinds) + ", 0, :n % 16, 1, :t, :t2, :v, :n % 4, NULL)");
        for (int i = 0; i < rows; ++i) {
            q.ParamByName("n").SetInteger(i);
            q.ParamByName("t").SetLargeInt(stamp(startTenths(i)));
            q.ParamByName("t2").SetLargeInt(stamp(startTenths(i) + 5));
            q.ParamByName("v").SetFloat(i * 0.37);
            q.Execute();
        }
        c.Commit();
    }
    ~TEventArchive() {
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }
    TEventArchive(const TEventArchive&) = delete;
    TEventArchive& operator=(const TEventArchive&) = delete;
    std::string Dir, Path;
};

// Steps every row of the statement with its markers bound in order,
// touching every column; the bytes of its texts.
inline std::size_t StepRows(sqlite3* db, const std::string& sql, std::initializer_list<std::int64_t> binds) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    int i = 0;
    for (std::int64_t v : binds) sqlite3_bind_int64(st, ++i, v);
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            if (sqlite3_column_type(st, c) == SQLITE_TEXT) bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
            else bytes += static_cast<std::size_t>(sqlite3_column_int64(st, c) & 1);
        }
    }
    sqlite3_finalize(st);
    return bytes;
}

}  // namespace benchevents
