// 100 000 events of one recorder listed by the archive browser's event
// page: the fetch with its calculated columns, the display text of every
// shown column and the client-side order on two columns, beside a bare
// sqlite3 loop stepping the same SELECT on the same file.

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "Sides.h"
#include "archive/Archiveschema.h"
#include "archivemodel/Archivetime.h"
#include "viewer/core/Archivebrowser.h"

namespace {

constexpr int Rows = 100000;

std::int64_t Stamp(int tenths) {
    TMbTimeStamp s{0, 0, 0, 0, 10, 3, 2024};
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
        c.ExecSQL("INSERT INTO device (vendor, serial, model, name) VALUES (1, 1234, 'M1', 'Котельная');"
                  "INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index, name) VALUES (1, 0, 0, 0, 0, 'T1');");
        c.StartTransaction();
        Db::TQuery q(&c);
        q.SetSQL("INSERT INTO eventlog (device_id, event_id, alarm, ack, type, src_type, ai_type, src_channel, chinfo_id,"
                 " tstart, tstop, value, prec, comment) VALUES (1, :n, :n % 2, 0, :n % 20, :n % 3, 0, :n % 16, 1,"
                 " :t, :t2, :v, :n % 4, NULL)");
        for (int i = 0; i < Rows; ++i) {
            q.ParamByName("n").SetInteger(i);
            // Out of time order, so the sort has work to do.
            q.ParamByName("t").SetLargeInt(Stamp((i * 7919) % Rows * 8));
            q.ParamByName("t2").SetLargeInt(Stamp((i * 7919) % Rows * 8 + 5));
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

// Every shown text of every row, in the order of two sort columns.
std::size_t ListThroughBrowser(Viewer::TArchiveBrowser& b) {
    b.Refresh({});
    Viewer::TRowSetEditor& e = b.dsEventLog;
    e.SetIndexFieldNames("SrcChannel DESC;tstart ASC;");
    const auto& fields = Viewer::TArchiveBrowser::PageFields(Viewer::TBrowserPage::Events);
    std::vector<std::size_t> columns;
    for (const std::string& f : fields) columns.push_back(static_cast<std::size_t>(e.Set().FieldIndex(f)));
    std::size_t bytes = 0;
    for (std::size_t p = 0; p < e.RowCount(); ++p) {
        const std::size_t row = e.RowAt(p);
        for (std::size_t c : columns) bytes += e.CellText(row, c).size();
    }
    e.SetIndexFieldNames("tstart ASC;");
    return bytes;
}

std::size_t ReadBare(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    sqlite3_bind_int64(st, 1, 1);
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

void BM_ArchiveBrowserEvents(benchmark::State& state) {
    Db::TConnection c;
    c.SetProviderName("SQLite");
    c.SetDatabase(File().Path);
    c.Connect();
    Viewer::TArchiveBrowser b;
    b.SetConnection(&c);
    b.OpenDevices();
    b.Refresh({});
    if (b.dsEventLog.RowCount() != static_cast<std::size_t>(Rows)) {
        state.SkipWithError("the browser did not list every event");
        return;
    }
    // The same statement; its one marker is the recorder's :ID.
    const std::string sql = Db::ParseParameters(b.EventLogQuery.StatementText()).Text;
    sqlite3* db = nullptr;
    sqlite3_open_v2(File().Path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    benchsides::TSides sides;
    std::size_t x = 0, y = 0;
    for (auto _ : state)
        state.SetIterationTime(sides.Round([&] { x = ListThroughBrowser(b); }, [&] { y = ReadBare(db, sql); }));
    sqlite3_close(db);
    benchmark::DoNotOptimize(x + y);
    state.SetItemsProcessed(state.iterations() * Rows);
    benchsides::Report(state, "BM_ArchiveBrowserEvents", "browser event page with texts and two-column sort / bare sqlite3 (time)",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
}
BENCHMARK(BM_ArchiveBrowserEvents)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

RS_BENCH_MAIN();
