// A view of 8 analog channels over one day (24 tapes of an hour, written by
// the archive writer), each beside a bare loop that reads the same blobs
// through one prepared sqlite3 statement and decompresses them: at 1 Hz the
// archive model's tape list, and its trend loading with the piece cache cold
// and warm beside the same loop taking each channel's lowest and highest
// code of every pixel column; the rendering on the worker pool beside the
// same items rendered one after another on this thread, and the measurement
// export of the day by seconds beside a loop writing the numbers with
// std::to_chars; at 10 Hz the channel report's statistics beside a bare
// compensated sum. Ratios are times: ours over the other side's (Sides.h).

#include <benchmark/benchmark.h>
#include <lzo/lzo1b.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "Sides.h"
#include "archivemodel/ArchiveFixtures.h"
#include "archivemodel/Channelreport.h"
#include "archivemodel/Exportctx.h"
#include "archivemodel/Measurementexport.h"
#include "archivemodel/Regarchive.h"
#include "archive/Lzoblob.h"
#include "archive/Tapedataspl.h"
#include "archivemodel/TrendArchive.h"
#include "platform/DateTime.h"

namespace {

using namespace archivemodeltest;

constexpr unsigned Channels = 8;
constexpr unsigned Hours = 24;
constexpr std::uint32_t TicksPerTape = 36000;  // an hour of 100 ms ticks
const double Day = rtl::EncodeDate(2024, 5, 6);

struct TDayArchive {
    // tickDivider 10 (archive period code 2): 1 Hz; 1 (code 0): 10 Hz.
    explicit TDayArchive(std::uint32_t tickDivider) : Divider(tickDivider) {
        {
            TTrendArchiveWriter w(File(), TrendConfig(Channels, 0, 0, 0, Divider == 1 ? 0 : 2));
            const std::int64_t dev = w.AddRecorder(4660);
            for (unsigned h = 0; h < Hours; ++h)
                if (!w.AddTape(dev, h + 1, Day + h / 24.0, TicksPerTape)) Failed = true;
        }
        Resample();
        ExecOn(File(),
               "INSERT INTO history (id, name, trenddirection) VALUES (1, 'day', 0);"
               "INSERT INTO history_ch (history_id, vindex, chinfo_id, lowvalue, highvalue)"
               "  SELECT 1, ch_index, id, 0, 100 FROM chinfo WHERE ch_type=0");
        Bound = std::make_unique<TBoundArchive>(File());
        if (!Bound->Archive.Open(false)) Failed = true;
        Bound->Archive.SetPeriod(Day, Day + 1);
    }
    std::string File() const { return Home.Dir.File("day.vtq"); }
    // The forged samples are a steep ramp that no compressor shrinks, so the
    // writer stores them as they are; a measured signal (a slow wave with
    // noise) packed by the archive's codec takes their place.
    void Resample() {
        Db::TConnection c;
        c.SetProviderName("SQLite");
        c.SetDatabase(File());
        c.Connect();
        std::vector<std::pair<std::int64_t, std::int64_t>> rows;  // id, ch_index
        {
            Db::TQuery q(&c);
            q.SetSQL("SELECT id, ch_index FROM data");
            for (q.Open(); !q.Eof(); q.Next()) rows.emplace_back(q.Fields(0).AsLargeInt(), q.Fields(1).AsLargeInt());
        }
        std::mt19937 gen(540);
        std::normal_distribution<double> noise(0.0, 3.0);
        std::vector<std::uint16_t> codes(TicksPerTape / Divider + 1);
        std::vector<std::uint8_t> blob, work;
        Db::TQuery u(&c);
        u.SetSQL("UPDATE data SET tdata=:tdata WHERE id=:id");
        c.StartTransaction();
        for (const auto& [id, ch] : rows) {
            for (std::size_t i = 0; i < codes.size(); ++i) {
                const double v = 32767 + 20000 * std::sin((i + 1000.0 * static_cast<double>(ch)) / 600.0) + noise(gen);
                codes[i] = static_cast<std::uint16_t>(std::clamp(std::lround(v), 1L, 0xFFFDL));
            }
            RegSync::LzoPackBuffer(codes.data(), static_cast<std::uint32_t>(codes.size() * 2), blob, work);
            u.ParamByName("tdata").SetBlob(blob);
            u.ParamByName("id").SetLargeInt(id);
            u.Execute();
        }
        c.Commit();
    }
    RegArchive::TRegArchive& Archive() { return Bound->Archive; }

    std::uint32_t Divider;
    TTempDataHome Home;
    TScriptedPrompt Prompt;
    std::unique_ptr<TBoundArchive> Bound;
    bool Failed = false;
};

TDayArchive& Shared() {
    static TDayArchive a(10);
    return a;
}

TDayArchive& Shared10Hz() {
    static TDayArchive a(1);
    return a;
}

// The sqlite3 C API and liblzo2, nothing between.
class TBareLoop {
public:
    explicit TBareLoop(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &FDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
        sqlite3_prepare_v2(FDb, "SELECT tdata FROM data WHERE id=?", -1, &FBlob, nullptr);
        sqlite3_stmt* ids = nullptr;
        sqlite3_prepare_v2(FDb, "SELECT id, ch_index, vmin, vmax, vfmt FROM data ORDER BY id", -1, &ids, nullptr);
        while (sqlite3_step(ids) == SQLITE_ROW) {
            FIds.push_back(sqlite3_column_int64(ids, 0));
            FRows.push_back({sqlite3_column_int(ids, 1), sqlite3_column_double(ids, 2), sqlite3_column_double(ids, 3),
                             sqlite3_column_int(ids, 4)});
        }
        sqlite3_finalize(ids);
        lzo_init();
    }
    ~TBareLoop() {
        sqlite3_finalize(FBlob);
        sqlite3_close_v2(FDb);
    }
    // Decoded bytes of every blob.
    std::size_t Run() {
        std::size_t total = 0;
        FCodes.resize(FIds.size());
        for (std::size_t i = 0; i < FIds.size(); ++i) {
            sqlite3_bind_int64(FBlob, 1, FIds[i]);
            if (sqlite3_step(FBlob) == SQLITE_ROW) {
                const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(FBlob, 0));
                const auto n = static_cast<std::size_t>(sqlite3_column_bytes(FBlob, 0));
                std::uint32_t length = 0;
                std::memcpy(&length, p, 4);
                std::vector<std::uint16_t>& out = FCodes[i];
                if (length == 0) {
                    out.assign(reinterpret_cast<const std::uint16_t*>(p + 4),
                               reinterpret_cast<const std::uint16_t*>(p + n));
                    total += n - 4;
                } else {
                    out.assign(length / 2, 0);
                    lzo_uint produced = length;
                    if (lzo1b_decompress_safe(p + 4, n - 4, reinterpret_cast<lzo_bytep>(out.data()), &produced,
                                              nullptr) == LZO_E_OK)
                        total += produced;
                }
            }
            sqlite3_reset(FBlob);
        }
        return total;
    }
    bool Ready() const { return FBlob && !FIds.empty(); }
    // What the bare sides need of a data row.
    struct TRow {
        int Channel;
        double VMin, VMax;
        int VFmt;
    };
    // The decoded codes and the fields of every data row, in row id order
    // (hour by hour, so a channel's rows follow its time).
    const std::vector<std::vector<std::uint16_t>>& Codes() const { return FCodes; }
    const std::vector<TRow>& Rows() const { return FRows; }

private:
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FBlob = nullptr;
    std::vector<sqlite3_int64> FIds;
    std::vector<TRow> FRows;
    std::vector<std::vector<std::uint16_t>> FCodes;
};

std::size_t LoadedBytes(RegArchive::TRegArchive& a) {
    std::size_t n = 0;
    for (const auto& item : a.Period.AllItems)
        for (const auto& piece : item->Pieces) n += piece->ByteSize();
    return n;
}

// The bare side of the trend: the blobs decoded, then each channel's
// lowest and highest code of every pixel column, mapped to the chart's
// 1 .. 0xFFFE positions and packed low | high << 16 as the chart reads them.
class TBareTrend {
public:
    TBareTrend(TBareLoop& bare, std::int32_t msPerColumn, std::int32_t columns)
        : FBare(bare), FMsPerColumn(msPerColumn), FColumns(Channels, std::vector<std::uint32_t>(columns)) {}
    void Run() {
        FBare.Run();
        std::vector<unsigned> hours(Channels, 0);
        for (auto& c : FColumns) std::fill(c.begin(), c.end(), 0u);
        for (std::size_t r = 0; r < FBare.Rows().size(); ++r) {
            const auto& row = FBare.Rows()[r];
            const std::int64_t hourMs = std::int64_t{3600000} * hours[static_cast<std::size_t>(row.Channel)]++;
            Reduce(row, FBare.Codes()[r], hourMs, FColumns[static_cast<std::size_t>(row.Channel)]);
        }
    }

private:
    // One tape's codes into the columns it covers, on an axis of 0 .. 100.
    void Reduce(const TBareLoop::TRow& row, const std::vector<std::uint16_t>& codes, std::int64_t hourMs,
                std::vector<std::uint32_t>& columns) const {
        const double scale = 65534.0 * (row.VMax - row.VMin) / (100.0 * 65532.0);
        const double origin = row.VMin * 65534.0 / 100.0 + 1.0;
        const auto at = [&](std::uint16_t c) {
            return static_cast<std::uint32_t>(std::clamp((c - 1) * scale + origin, 1.0, 65534.0));
        };
        const auto n = static_cast<std::int64_t>(columns.size());
        std::int64_t open = -1;
        std::uint16_t lo = 0, hi = 0;
        for (std::size_t k = 0; k <= codes.size(); ++k) {
            const std::int64_t column =
                k < codes.size() ? (hourMs + std::int64_t{1000} * static_cast<std::int64_t>(k)) / FMsPerColumn : n;
            if (column == open) {
                lo = std::min(lo, codes[k]);
                hi = std::max(hi, codes[k]);
                continue;
            }
            if (open >= 0) columns[static_cast<std::size_t>(open)] = at(lo) | at(hi) << 16;
            if (column >= n) break;
            open = column;
            lo = hi = codes[k];
        }
    }

    TBareLoop& FBare;
    std::int32_t FMsPerColumn;
    std::vector<std::vector<std::uint32_t>> FColumns;
};

enum TSide { sdWarm, sdCold, sdTapeListCold };

void LoadAndRender(RegArchive::TRegArchive& a, TSide side) {
    if (side != sdWarm) a.Period.ClearCache();
    a.LoadTapeList();
    if (side == sdTapeListCold) return;
    a.ResetChannelFlags();
    a.LoadTrendData();
}

void BM_TrendLoad(benchmark::State& state) {
    const auto side = static_cast<TSide>(state.range(0));
    TDayArchive& d = Shared();
    TBareLoop bare(d.File());
    LoadAndRender(d.Archive(), sdCold);
    const std::size_t ours = LoadedBytes(d.Archive()), theirs = bare.Ready() ? bare.Run() : 0;
    if (d.Failed || ours != theirs || ours == 0 || !d.Prompt.Shown.empty()) {
        std::fprintf(stderr, "archive model %zu bytes, bare loop %zu, %zu messages\n", ours, theirs,
                     d.Prompt.Shown.size());
        state.SkipWithError("the archive model and the bare loop read different samples");
        return;
    }
    const auto& period = d.Archive().Period;
    TBareTrend trend(bare, period.ColumnTenths() * 100, period.ColumnCount);
    benchsides::TSides sides;
    for (auto _ : state)
        state.SetIterationTime(sides.Round([&] { LoadAndRender(d.Archive(), side); },
                                           [&] { side == sdTapeListCold ? void(bare.Run()) : trend.Run(); }));
    const char* names[] = {"warm", "cold", "tape list only, cold"};
    const std::string name = std::string("BM_TrendLoad/") + names[side];
    benchsides::Report(state, name, side == sdTapeListCold ? "tape list / bare blob loop" : "load and render / bare min-max loop", benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
}
BENCHMARK(BM_TrendLoad)->Arg(sdCold)->Arg(sdWarm)->Arg(sdTapeListCold)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_TrendRenderPool(benchmark::State& state) {
    TDayArchive& d = Shared();
    RegArchive::TRegArchive& a = d.Archive();
    a.SetPeriod(Day, Day + 1);
    a.Period.SetScale(0);  // 864 000 columns: the rendering dominates
    LoadAndRender(a, sdWarm);
    const auto& p = a.Period;
    auto serial = [&] {
        for (const auto& item : p.AllItems)
            RegArchive::RenderChannelItem(*item, p.StartTime, p.StopTime, p.ColumnCount, p.ColumnTenths() * 100);
    };
    auto pooled = [&] {
        a.ResetChannelFlags();
        a.LoadTrendData();
    };
    benchsides::TSides sides;
    for (auto _ : state) state.SetIterationTime(sides.Round(pooled, serial));
    benchsides::Report(state, "BM_TrendRenderPool", "pool / serial rendering", benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["serial ms"] = benchsides::MedianOf(sides.B()) * 1e3;
    state.counters["workers"] = RegSync::ProcessorCount();
    a.Period.SetScale(4);
}
BENCHMARK(BM_TrendRenderPool)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- measurement export -------------------------------------------------

// The bare side of the export: the blobs decoded as above, then per second
// the row number, a date and time made of integers and each channel's value
// with std::to_chars, through a 64 KiB buffer.
std::size_t BareExport(TBareLoop& bare, const std::string& file) {
    bare.Run();
    std::vector<std::vector<const std::vector<std::uint16_t>*>> tapes(Channels);
    std::vector<TBareLoop::TRow> fields(Channels);
    for (std::size_t i = 0; i < bare.Rows().size(); ++i) {
        const auto& row = bare.Rows()[i];
        tapes[static_cast<std::size_t>(row.Channel)].push_back(&bare.Codes()[i]);
        fields[static_cast<std::size_t>(row.Channel)] = row;
    }
    FILE* out = std::fopen(file.c_str(), "wb");
    if (!out) return 0;
    std::vector<char> buffer(65536);
    std::size_t used = 0, lines = 0;
    auto put = [&](const char* p, std::size_t n) {
        if (used + n > buffer.size()) {
            std::fwrite(buffer.data(), 1, used, out);
            used = 0;
        }
        std::memcpy(buffer.data() + used, p, n);
        used += n;
    };
    char cell[64];
    for (std::uint32_t second = 0; second < 86400; ++second) {
        char* e = std::to_chars(cell, cell + sizeof cell, second + 1).ptr;
        const unsigned h = second / 3600, m = second / 60 % 60, sec = second % 60;
        e += std::snprintf(e, 24, ";06.05.2024;%02u:%02u:%02u", h, m, sec);
        put(cell, static_cast<std::size_t>(e - cell));
        for (unsigned k = 0; k < Channels; ++k) {
            const auto& f = fields[k];
            const auto& codes = *tapes[k][second / 3600];
            const double step = (f.VMax - f.VMin) / 65532.0;
            const float v = static_cast<float>((codes[second % 3600] - 1) * step + f.VMin);
            cell[0] = ';';
            e = std::to_chars(cell + 1, cell + sizeof cell, v, std::chars_format::fixed, f.VFmt).ptr;
            put(cell, static_cast<std::size_t>(e - cell));
        }
        put("\r\n", 2);
        ++lines;
    }
    std::fwrite(buffer.data(), 1, used, out);
    std::fclose(out);
    return lines;
}

RegArchive::TExportValueCtx DayExport(TDayArchive& d) {
    RegArchive::TExportValueCtx s;
    s.SetSeparatorKind(1);
    s.Encoding = &TCsvEncoding::Default();
    s.DateFmt = "dd.mm.yyyy";
    s.TimeFmt = "hh:nn:ss";
    s.HistoryId = 1;
    Db::TQuery q(&d.Bound->Conn);
    q.SetSQL("SELECT chinfo_id FROM history_ch WHERE history_id=1");
    for (q.Open(); !q.Eof(); q.Next()) s.ChannelIds.push_back(q.Fields(0).AsInteger());
    q.Close();
    s.TBegin = Day;
    s.TEnd = Day + 1;
    s.Period = 10;
    s.FileName = d.Home.Dir.File("day.csv");
    return s;
}

std::size_t LinesOf(const std::string& file) {
    const std::string text = ReadBytes(file);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

void BM_ExportDay(benchmark::State& state) {
    TDayArchive& d = Shared();
    TBareLoop bare(d.File());
    const RegArchive::TExportValueCtx s = DayExport(d);
    const std::string bareFile = d.Home.Dir.File("bare.csv");
    std::atomic<std::int32_t> progress{0};
    RegArchive::ExportMeasurements(d.Bound->Conn, s, &progress, nullptr);
    if (d.Failed || progress != 100 || LinesOf(s.FileName) != 86401 || BareExport(bare, bareFile) != 86400 ||
        LinesOf(bareFile) != 86400) {
        state.SkipWithError("the export and the bare loop wrote different tables");
        return;
    }
    benchsides::TSides sides;
    for (auto _ : state)
        state.SetIterationTime(sides.Round([&] { RegArchive::ExportMeasurements(d.Bound->Conn, s, &progress, nullptr); },
                                           [&] { BareExport(bare, bareFile); }));
    benchsides::Report(state, "BM_ExportDay", "export / bare to_chars loop", benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
}
BENCHMARK(BM_ExportDay)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- channel report ------------------------------------------------------------

// The bare side of the report: the blobs decoded, then one compensated sum
// per channel over the values of every code.
double BareReport(TBareLoop& bare) {
    bare.Run();
    std::vector<double> sum(Channels), comp(Channels);
    for (std::size_t i = 0; i < bare.Rows().size(); ++i) {
        const auto& row = bare.Rows()[i];
        const double step = (row.VMax - row.VMin) / 65532.0;
        double& s = sum[static_cast<std::size_t>(row.Channel)];
        double& c = comp[static_cast<std::size_t>(row.Channel)];
        const auto& codes = bare.Codes()[i];
        for (std::size_t k = 0; k + 1 < codes.size(); ++k) {
            const std::uint16_t code = codes[k];
            if (code == 0 || code >= 0xFFFE) continue;
            const double y = ((code - 1) * step + row.VMin) - c;
            const double t = s + y;
            c = (t - s) - y;
            s = t;
        }
    }
    double all = 0;
    for (double s : sum) all += s;
    return all;
}

void LoadReport(TDayArchive& d, RegArchive::TRegReport& r, const std::vector<std::int64_t>& ids) {
    r.Clear();
    for (std::int64_t id : ids) r.Channels.emplace_back(id);
    r.SetPeriods(Day, Day + 1, 60);
    r.Load(d.Bound->Conn, Day, Day + 1, 1);
}

void BM_ReportDay10Hz(benchmark::State& state) {
    TDayArchive& d = Shared10Hz();
    TBareLoop bare(d.File());
    std::vector<std::int64_t> ids;
    for (std::int32_t id : DayExport(d).ChannelIds) ids.push_back(id);
    RegArchive::TRegReport r;
    LoadReport(d, r, ids);
    double ours = 0;
    for (const auto& ch : r.Channels)
        for (const auto& p : ch.Periods) ours += p.Sum;
    const double theirs = bare.Ready() ? BareReport(bare) : 0;
    if (d.Failed || r.Channels.size() != Channels || std::fabs(ours - theirs) > 1e-9 * std::fabs(theirs) || ours == 0) {
        std::fprintf(stderr, "report sum %.17g, bare sum %.17g\n", ours, theirs);
        state.SkipWithError("the report and the bare loop summed different values");
        return;
    }
    benchsides::TSides sides;
    for (auto _ : state)
        state.SetIterationTime(sides.Round([&] { LoadReport(d, r, ids); }, [&] { BareReport(bare); }));
    benchsides::Report(state, "BM_ReportDay10Hz", "report load / bare compensated sum",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
}
BENCHMARK(BM_ReportDay10Hz)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

RS_BENCH_MAIN();
