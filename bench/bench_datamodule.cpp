// 100 000 event-log rows of one day read by the viewer's event-log set,
// with its calculated times and the display texts of its text columns,
// beside a bare sqlite3 loop stepping the same SELECT on the same file;
// and a post of an edited row in that set beside a bare UPDATE.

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

// A post of an edited event comment in the open set of 100 000 rows beside
// a bare prepared UPDATE of the same column on a connection of its own
// with the same synchronous mode.
void BM_EventCommentPost(benchmark::State& state) {
    Viewer::TDataModule1 m;
    m.InitSQLiteConnection();
    m.Connection1.SetDatabase(File().Path);
    m.Connection1.Connect();
    m.qView.Open();
    m.qEventLog.ParamByName("tbegin").SetLargeInt(Stamp(10, 0));
    m.qEventLog.ParamByName("tend").SetLargeInt(Stamp(11, 0));
    m.qEventLog.Open();
    if (m.qEventLog.RecordCount() != static_cast<std::size_t>(Rows)) {
        state.SkipWithError("the set did not read every event");
        return;
    }
    Db::TQuery mode(&m.Connection1);
    mode.SetSQL("PRAGMA synchronous");
    mode.Open();
    const std::string synchronous = "PRAGMA synchronous=" + mode.Fields(0).AsString();
    mode.Close();
    sqlite3* db = nullptr;
    sqlite3_stmt* update = nullptr;
    sqlite3_open_v2(File().Path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_exec(db, synchronous.c_str(), nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "UPDATE eventlog SET comment=? WHERE id=?", -1, &update, nullptr);
    benchsides::TSides sides;
    int round = 0;
    bool same = true;
    for (auto _ : state) {
        const std::size_t row = static_cast<std::size_t>(round * 7919 % Rows);
        const std::string text = "c" + std::to_string(round++);
        m.qEventLog.GotoBookmark(row);
        const std::int64_t id = m.qEventLog.FieldByName("id").AsLargeInt();
        state.SetIterationTime(sides.Round(
            [&] {
                m.dsEventLog.Edit();
                m.dsEventLog.FieldByName("comment").SetTextValue(text);
                m.dsEventLog.Post();
            },
            [&] {
                sqlite3_bind_text(update, 1, text.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(update, 2, id);
                sqlite3_step(update);
                sqlite3_reset(update);
            }));
        same &= m.qEventLog.FieldByName("comment").AsString() == text && m.qEventLog.RecordCount() == static_cast<std::size_t>(Rows);
    }
    sqlite3_finalize(update);
    sqlite3_close(db);
    if (!same) state.SkipWithError("the post did not leave the edited row in the set");
    state.counters["bare us"] = benchsides::MedianOf(sides.B()) * 1e6;
    benchsides::Report(state, "BM_EventCommentPost", "post in a set of 100 000 / bare prepared UPDATE (time)",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
}
BENCHMARK(BM_EventCommentPost)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

RS_BENCH_MAIN();
