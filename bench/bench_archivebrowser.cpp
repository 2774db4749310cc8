// 100 000 events of one recorder listed by the archive browser's event
// page: the fetch with its calculated columns, the display text of every
// shown column and the client-side order on two columns, beside a bare
// sqlite3 loop stepping the same SELECT on the same file.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "Eventarchive.h"
#include "Sides.h"
#include "archivemodel/Archivetime.h"
#include "viewer/core/Archivebrowser.h"

namespace {

constexpr int Rows = 100000;

std::int64_t Stamp(int tenths) {
    TMbTimeStamp s{0, 0, 0, 0, 10, 3, 2024};
    MbTimeStampAddTenths(s, tenths);
    return RegArchive::ArchiveTime(s).ColumnValue();
}

benchevents::TEventArchive& File() {
    // Out of time order, so the sort has work to do.
    static benchevents::TEventArchive file(Rows, Stamp, [](int i) { return (i * 7919) % Rows * 8; }, 3);
    return file;
}

// Every shown text of every row, in the editor's order (two sort columns).
std::size_t ListThroughBrowser(Viewer::TArchiveBrowser& b) {
    b.Refresh({});
    Viewer::TRowSetEditor& e = b.dsEventLog;
    const auto& fields = Viewer::TArchiveBrowser::PageFields(Viewer::TBrowserPage::Events);
    std::vector<std::size_t> columns;
    for (const std::string& f : fields) columns.push_back(static_cast<std::size_t>(e.Set().FieldIndex(f)));
    std::size_t bytes = 0;
    for (std::size_t p = 0; p < e.RowCount(); ++p) {
        const std::size_t row = e.RowAt(p);
        for (std::size_t c : columns) bytes += e.CellText(row, c).size();
    }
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
    // The grid's markers: every refresh sorts the fetched rows by them.
    b.dsEventLog.SetIndexFieldNames("SrcChannel DESC;tstart ASC;");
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
        state.SetIterationTime(sides.Round([&] { x = ListThroughBrowser(b); }, [&] { y = benchevents::StepRows(db, sql, {1}); }));
    sqlite3_close(db);
    benchmark::DoNotOptimize(x + y);
    state.SetItemsProcessed(state.iterations() * Rows);
    benchsides::Report(state, "BM_ArchiveBrowserEvents", "browser event page with texts and two-column sort / bare sqlite3 (time)",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
}
BENCHMARK(BM_ArchiveBrowserEvents)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

RS_BENCH_MAIN();
