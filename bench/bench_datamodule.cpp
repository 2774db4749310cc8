// 100 000 event-log rows of one day read by the viewer's event-log set,
// with its calculated times and the display texts of its text columns,
// beside a program of its own stepping the same SELECT with bare sqlite3
// and making the same texts of each row by the page's text rules (both
// sides' texts compared first);
// and a post of an edited row in that set beside a bare UPDATE.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "Eventarchive.h"
#include "Sides.h"
#include "archive/Archiveschema.h"
#include "archivemodel/Archivetime.h"
#include "archivemodel/Fieldtexts.h"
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

// Every display text of a row, as the event-log page shows them, each
// given to text().
template <class Text>
void ReadThroughModule(Viewer::TDataModule1& m, Text text) {
    m.qEventLog.ParamByName("tbegin").SetLargeInt(Stamp(10, 0));
    m.qEventLog.ParamByName("tend").SetLargeInt(Stamp(11, 0));
    m.qEventLog.Open();
    const char* shown[] = {"devname", "type", "src_type", "value", "StartTimeStr", "StopTimeStr", "chname"};
    std::size_t columns[std::size(shown)];
    for (std::size_t i = 0; i < std::size(shown); ++i) columns[i] = static_cast<std::size_t>(m.qEventLog.FieldIndex(shown[i]));
    for (std::size_t r = 0; r < m.qEventLog.RecordCount(); ++r)
        for (std::size_t c : columns) text(m.dsEventLog.CellText(r, c));
    m.qEventLog.Close();
}

// The same texts as a program of its own makes them: each row stepped,
// its columns read as values and written by the page's text rules.
class TBareEventRows {
public:
    TBareEventRows(sqlite3* db, const std::string& sql) : FDb(db), FSql(sql) {}

    // False when the statement lacks a column the page shows.
    template <class Text>
    bool List(Text text) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(FDb, FSql.c_str(), -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, Stamp(10, 0));
        sqlite3_bind_int64(st, 2, Stamp(11, 0));
        sqlite3_bind_int64(st, 3, 1);
        std::array<int, kColumns> at{};
        for (std::size_t k = 0; k < kColumns; ++k) {
            at[k] = -1;
            for (int i = 0; i < sqlite3_column_count(st); ++i)
                if (std::string(sqlite3_column_name(st, i)) == kNames[k]) at[k] = i;
            if (at[k] < 0) {
                sqlite3_finalize(st);
                return false;
            }
        }
        std::string t;
        const auto rule = [&](auto write, const auto&... values) {
            t.clear();
            write(values..., t);
            text(t);
        };
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (std::size_t k = 0; k < kColumns; ++k) Read(st, at[k], FValues[k]);
            const auto v = [this](TColumn c) -> const Db::TParam& { return FValues[c]; };
            rule(RegArchive::DeviceNameFieldText, v(DevName), v(Serial), v(Model));
            rule(RegArchive::EventTypeFieldText, v(Type));
            rule(RegArchive::EventSourceFieldText, v(SrcType), v(SrcChannel), v(AiType));
            rule(RegArchive::EventValueFieldText, v(Value), v(Prec));
            rule(RegArchive::EventTimeFieldText, v(TStart));
            rule(RegArchive::EventTimeFieldText, v(TStop));
            text(v(ChName).AsString());
        }
        sqlite3_finalize(st);
        return true;
    }

private:
    enum TColumn { DevName, Serial, Model, Type, SrcType, SrcChannel, AiType, Value, Prec, TStart, TStop, ChName };
    static constexpr std::size_t kColumns = 12;
    static constexpr const char* kNames[kColumns] = {"devname", "serial",      "model",   "type",
                                                     "src_type", "src_channel", "ai_type", "value",
                                                     "prec",     "tstart",      "tstop",   "chname"};

    static void Read(sqlite3_stmt* st, int column, Db::TParam& out) {
        switch (sqlite3_column_type(st, column)) {
            case SQLITE_INTEGER: out.SetLargeInt(sqlite3_column_int64(st, column)); break;
            case SQLITE_FLOAT: out.SetFloat(sqlite3_column_double(st, column)); break;
            case SQLITE_TEXT:
                out.SetString({reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                               static_cast<std::size_t>(sqlite3_column_bytes(st, column))});
                break;
            default: out.SetNull(Db::TFieldType::LargeInt);
        }
    }

    sqlite3* FDb;
    std::string FSql;
    std::vector<Db::TParam> FValues = std::vector<Db::TParam>(kColumns, Db::TParam("v"));
};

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
    TBareEventRows bare(db, sql);
    {
        std::vector<std::string> ours, theirs;
        ReadThroughModule(m, [&](const std::string& t) { ours.push_back(t); });
        const bool listed = bare.List([&](const std::string& t) { theirs.push_back(t); });
        if (!listed || ours != theirs || ours.size() != std::size_t{Rows} * 7) {
            const auto at = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end());
            const std::size_t i = static_cast<std::size_t>(at.first - ours.begin());
            std::fprintf(stderr, "%zu and %zu texts; text %zu: set [%s], bare [%s]\n", ours.size(), theirs.size(), i,
                         i < ours.size() ? ours[i].c_str() : "", i < theirs.size() ? theirs[i].c_str() : "");
            sqlite3_close(db);
            state.SkipWithError("the event-log set and the bare rows show different texts");
            return;
        }
    }
    benchsides::TSides sides;
    std::size_t a = 0, b = 0;
    for (auto _ : state)
        state.SetIterationTime(sides.Round([&] { ReadThroughModule(m, [&](const std::string& t) { a += t.size(); }); },
                                           [&] { bare.List([&](const std::string& t) { b += t.size(); }); }));
    sqlite3_close(db);
    benchmark::DoNotOptimize(a + b);
    state.SetItemsProcessed(state.iterations() * Rows);
    benchsides::Report(state, "BM_EventLogRows", "event-log set with texts / bare rows of the same texts (time)",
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
