// 100 000 events of one recorder listed by the archive browser's event
// page: the fetch with its calculated columns, the display text of every
// shown column and the client-side order on two columns, beside a program
// of its own that steps the same SELECT with bare sqlite3 into rows of
// plain fields, orders them on the same two columns and makes the same
// texts by the page's text rules. Both sides' texts are compared first.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "Eventarchive.h"
#include "Sides.h"
#include "archivemodel/Archivetime.h"
#include "archivemodel/Fieldtexts.h"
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

// Every shown text of every row, in the editor's order (two sort columns),
// each given to text().
template <class Text>
void ListThroughBrowser(Viewer::TArchiveBrowser& b, Text text) {
    b.Refresh({});
    Viewer::TRowSetEditor& e = b.dsEventLog;
    const auto& fields = Viewer::TArchiveBrowser::PageFields(Viewer::TBrowserPage::Events);
    std::vector<std::size_t> columns;
    for (const std::string& f : fields) columns.push_back(static_cast<std::size_t>(e.Set().FieldIndex(f)));
    for (std::size_t p = 0; p < e.RowCount(); ++p) {
        const std::size_t row = e.RowAt(p);
        for (std::size_t c : columns) text(e.CellText(row, c));
    }
}

// The page as a program of its own lists it: the rows stepped into plain
// fields, ordered by source (its kind, analog type and channel as one key)
// descending, then start, keeping the fetched order of ties, as the grid's
// markers ask; then the shown columns' texts in the page's order.
class TBareEventPage {
public:
    TBareEventPage(sqlite3* db, const std::string& sql) : FDb(db), FSql(sql) {}

    template <class Text>
    void List(std::int64_t device, Text text) {
        FRows.clear();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(FDb, FSql.c_str(), -1, &st, nullptr);
        sqlite3_bind_int64(st, 1, device);
        const TColumns c(st);
        while (sqlite3_step(st) == SQLITE_ROW) {
            TRow& r = FRows.emplace_back();
            r.EventId = sqlite3_column_int64(st, c.EventId);
            r.SrcType = sqlite3_column_int64(st, c.SrcType);
            r.AiType = sqlite3_column_int64(st, c.AiType);
            r.SrcChannel = sqlite3_column_int64(st, c.SrcChannel);
            r.TStart = sqlite3_column_int64(st, c.TStart);
            r.TStop = sqlite3_column_int64(st, c.TStop);
            r.Alarm = sqlite3_column_int64(st, c.Alarm);
            r.Ack = sqlite3_column_int64(st, c.Ack);
            r.Type = sqlite3_column_int64(st, c.Type);
            r.Value = sqlite3_column_double(st, c.Value);
            r.Prec = sqlite3_column_int64(st, c.Prec);
            r.ChName = TextOf(st, c.ChName);
            r.Comment = TextOf(st, c.Comment);
            r.Source = RegArchive::MakeVersion3(static_cast<std::uint8_t>(r.SrcType), static_cast<std::uint8_t>(r.AiType),
                                                static_cast<std::uint8_t>(r.SrcChannel));
        }
        sqlite3_finalize(st);
        FOrder.resize(FRows.size());
        std::iota(FOrder.begin(), FOrder.end(), std::size_t{0});
        std::stable_sort(FOrder.begin(), FOrder.end(), [this](std::size_t a, std::size_t b) {
            const TRow& x = FRows[a];
            const TRow& y = FRows[b];
            return x.Source != y.Source ? x.Source > y.Source : x.TStart < y.TStart;
        });
        Db::TParam v[3] = {Db::TParam("a"), Db::TParam("b"), Db::TParam("c")};
        std::string t;
        const auto rule = [&](auto write, const auto&... values) {
            t.clear();
            write(values..., t);
            text(t);
        };
        for (const std::size_t i : FOrder) {
            const TRow& r = FRows[i];
            text(std::to_string(r.EventId));
            v[0].SetLargeInt(r.SrcType), v[1].SetLargeInt(r.SrcChannel), v[2].SetLargeInt(r.AiType);
            rule(RegArchive::EventSourceFieldText, v[0], v[1], v[2]);
            text(r.ChName.value_or(std::string()));
            v[0].SetLargeInt(r.TStart);
            rule(RegArchive::EventTimeFieldText, v[0]);
            v[0].SetLargeInt(r.TStop);
            rule(RegArchive::EventTimeFieldText, v[0]);
            text(r.Alarm ? "1" : "0");
            text(r.Ack ? "1" : "0");
            v[0].SetLargeInt(r.Type);
            rule(RegArchive::EventTypeFieldText, v[0]);
            v[0].SetFloat(r.Value), v[1].SetLargeInt(r.Prec);
            rule(RegArchive::EventValueFieldText, v[0], v[1]);
            text(r.Comment.value_or(std::string()));
        }
    }

private:
    struct TRow {
        std::int64_t EventId, SrcType, AiType, SrcChannel, TStart, TStop, Alarm, Ack, Type, Prec;
        double Value;
        std::optional<std::string> ChName, Comment;
        std::uint32_t Source;
    };
    struct TColumns {
        explicit TColumns(sqlite3_stmt* st) {
            const auto at = [st](const char* name) {
                for (int i = 0; i < sqlite3_column_count(st); ++i)
                    if (std::string(sqlite3_column_name(st, i)) == name) return i;
                return -1;
            };
            EventId = at("event_id"), SrcType = at("src_type"), AiType = at("ai_type"), SrcChannel = at("src_channel");
            TStart = at("tstart"), TStop = at("tstop"), Alarm = at("alarm"), Ack = at("ack"), Type = at("type");
            Value = at("value"), Prec = at("prec"), ChName = at("chname"), Comment = at("comment");
        }
        int EventId, SrcType, AiType, SrcChannel, TStart, TStop, Alarm, Ack, Type, Value, Prec, ChName, Comment;
    };
    static std::optional<std::string> TextOf(sqlite3_stmt* st, int column) {
        if (sqlite3_column_type(st, column) == SQLITE_NULL) return std::nullopt;
        return std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, column)),
                           static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
    }

    sqlite3* FDb;
    std::string FSql;
    std::vector<TRow> FRows;
    std::vector<std::size_t> FOrder;
};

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
    TBareEventPage bare(db, sql);
    {
        std::vector<std::string> ours, theirs;
        ListThroughBrowser(b, [&](const std::string& t) { ours.push_back(t); });
        bare.List(1, [&](const std::string& t) { theirs.push_back(t); });
        if (ours != theirs) {
            const auto at = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end());
            const std::size_t i = static_cast<std::size_t>(at.first - ours.begin());
            std::fprintf(stderr, "text %zu: browser [%s], bare [%s]\n", i, i < ours.size() ? ours[i].c_str() : "",
                         i < theirs.size() ? theirs[i].c_str() : "");
            sqlite3_close(db);
            state.SkipWithError("the browser and the bare page show different texts");
            return;
        }
    }
    benchsides::TSides sides;
    std::size_t x = 0, y = 0;
    for (auto _ : state)
        state.SetIterationTime(sides.Round([&] { ListThroughBrowser(b, [&](const std::string& t) { x += t.size(); }); },
                                           [&] { bare.List(1, [&](const std::string& t) { y += t.size(); }); }));
    sqlite3_close(db);
    benchmark::DoNotOptimize(x + y);
    state.SetItemsProcessed(state.iterations() * Rows);
    benchsides::Report(state, "BM_ArchiveBrowserEvents", "browser event page / bare page of the same texts and order (time)",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
}
BENCHMARK(BM_ArchiveBrowserEvents)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

RS_BENCH_MAIN();
