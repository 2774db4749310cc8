// 100 000 event-log rows of one day read by the viewer's event-log set,
// with its calculated times and the display texts of its text columns,
// beside a bare sqlite3 loop stepping the same SELECT on the same file.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "Eventarchive.h"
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

benchevents::TEventArchive& File() {
    static benchevents::TEventArchive file(Rows, [](int tenths) { return Stamp(10, tenths); }, [](int i) { return i * 8; }, 9);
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
        state.SetIterationTime(sides.Round([&] { a = ReadThroughModule(m); }, [&] { b = benchevents::StepRows(db, sql, {Stamp(10, 0), Stamp(11, 0), 1}); }));
    sqlite3_close(db);
    benchmark::DoNotOptimize(a + b);
    state.SetItemsProcessed(state.iterations() * Rows);
    benchsides::Report(state, "BM_EventLogRows", "event-log set with texts / bare sqlite3 (time)",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
}
BENCHMARK(BM_EventLogRows)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

RS_BENCH_MAIN();
