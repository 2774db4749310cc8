// 100 000 event-log rows of one day read by the viewer's event-log set,
// with its calculated times and the display texts of its text columns,
// beside a bare sqlite3 loop stepping the same SELECT on the same file.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "Sides.h"
#include "archive/Archiveschema.h"
#include "archivemodel/Archivetime.h"
#include "viewer/core/Datamodule.h"

namespace {

constexpr int Rows = 100000;

std::int64_t Stamp(int day, int tenths) {
    TMbTimeStamp s{0, 0, 0, 0, static_cast<std::uint8_t>(day), 3, 2024};
    MbTimeStampAddTenths(s, tenths);
    return RegArchive::ArchiveTime(s).ColumnValue();
}

struct TFile {
    TFile() {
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
                 " tstart, tstop, value, prec, comment) VALUES (1, :n, :n % 2, 0, :n % 20, :n % 9, 0, :n % 16, 1,"
                 " :t, :t2, :v, :n % 4, NULL)");
        for (int i = 0; i < Rows; ++i) {
            q.ParamByName("n").SetInteger(i);
            q.ParamByName("t").SetLargeInt(Stamp(10, i * 8));
            q.ParamByName("t2").SetLargeInt(Stamp(10, i * 8 + 5));
            q.ParamByName("v").SetFloat(i * 0.37);
            q.Execute();
        }
        c.Commit();
    }
    ~TFile() {
        std::error_code ignored;
        std::filesystem::remove_all(Dir, ignored);
    }
    std::string Dir, Path;
};

TFile& File() {
    static TFile file;
    return file;
}

// Every display text of a row, as the event-log page shows them.
std::size_t ReadThroughModule(Viewer::TDataModule1& m) {
    m.qEventLog.ParamByName("tbegin").SetLargeInt(Stamp(10, 0));
    m.qEventLog.ParamByName("tend").SetLargeInt(Stamp(11, 0));
    m.qEventLog.Open();
    const char* shown[] = {"devname", "type", "src_type", "value", "StartTimeStr", "StopTimeStr", "chname"};
    std::size_t columns[std::size(shown)];
    for (std::size_t i = 0; i < std::size(shown); ++i) columns[i] = static_cast<std::size_t>(m.qEventLog.FieldIndex(shown[i]));
    std::size_t bytes = 0;
    for (std::size_t r = 0; r < m.qEventLog.RecordCount(); ++r)
        for (std::size_t c : columns) bytes += m.dsEventLog.CellText(r, c).size();
    m.qEventLog.Close();
    return bytes;
}

std::size_t ReadBare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, Stamp(10, 0));
    sqlite3_bind_int64(st, 2, Stamp(11, 0));
    sqlite3_bind_int64(st, 3, 1);
    std::size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int n = sqlite3_column_count(st);
        for (int i = 0; i < n; ++i) {
            if (sqlite3_column_type(st, i) == SQLITE_TEXT) bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, i));
            else bytes += static_cast<std::size_t>(sqlite3_column_int64(st, i) & 1);
        }
    }
    sqlite3_finalize(st);
    return bytes;
}

void BM_EventLogRows(benchmark::State& state) {
    Viewer::TDataModule1 m;
    m.InitSQLiteConnection();
    m.Connection1.SetDatabase(File().Path);
    m.Connection1.Connect();
    m.qView.Open();
    // The same statement; its markers are :tbegin, :tend and the view's :ID.
    const std::string sql = Db::ParseParameters(m.qEventLog.StatementText()).Text;
    sqlite3* db = nullptr;
    sqlite3_open_v2(File().Path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    benchsides::TSides sides;
    std::size_t a = 0, b = 0;
    for (auto _ : state)
        state.SetIterationTime(sides.Round([&] { a = ReadThroughModule(m); }, [&] { b = ReadBare(db, sql); }));
    sqlite3_close(db);
    benchmark::DoNotOptimize(a + b);
    state.SetItemsProcessed(state.iterations() * Rows);
    benchsides::Report(state, "BM_EventLogRows", "event-log set with texts / bare sqlite3 (time)",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
}
BENCHMARK(BM_EventLogRows)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

RS_BENCH_MAIN();
