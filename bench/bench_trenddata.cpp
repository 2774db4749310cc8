// A view of 8 analog channels over one day at 1 Hz (24 tapes of an hour,
// written by the archive writer): the archive model's tape list and trend
// rendering with the piece cache cold and warm, beside a bare loop that
// reads the same blobs through one prepared sqlite3 statement and
// decompresses them; and the rendering on the worker pool beside the same
// items rendered one after another on this thread. Ratios are speeds: the
// other side's time over ours (Sides.h).

#include <benchmark/benchmark.h>
#include <lzo/lzo1b.h>
#include <sqlite3.h>

#include <algorithm>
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
#include "archivemodel/Regarchive.h"
#include "archive/Lzoblob.h"
#include "archive/Tapedataspl.h"
#include "archivemodel/TrendArchive.h"
#include "platform/DateTime.h"

namespace {

using namespace archivemodeltest;

constexpr unsigned Channels = 8;
constexpr unsigned Hours = 24;
constexpr std::uint32_t TicksPerTape = 36000;  // of 100 ms; a sample every tenth
const double Day = rtl::EncodeDate(2024, 5, 6);

struct TDayArchive {
    TDayArchive() {
        {
            TTrendArchiveWriter w(File(), TrendConfig(Channels, 0, 0, 0, 2));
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
        std::vector<std::uint16_t> codes(TicksPerTape / 10 + 1);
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

    TTempDataHome Home;
    TScriptedPrompt Prompt;
    std::unique_ptr<TBoundArchive> Bound;
    bool Failed = false;
};

TDayArchive& Shared() {
    static TDayArchive a;
    return a;
}

// The sqlite3 C API and liblzo2, nothing between.
class TBareLoop {
public:
    explicit TBareLoop(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &FDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return;
        sqlite3_prepare_v2(FDb, "SELECT tdata FROM data WHERE id=?", -1, &FBlob, nullptr);
        sqlite3_stmt* ids = nullptr;
        sqlite3_prepare_v2(FDb, "SELECT id FROM data ORDER BY id", -1, &ids, nullptr);
        while (sqlite3_step(ids) == SQLITE_ROW) FIds.push_back(sqlite3_column_int64(ids, 0));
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

private:
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FBlob = nullptr;
    std::vector<sqlite3_int64> FIds;
    std::vector<std::vector<std::uint16_t>> FCodes;
};

std::size_t LoadedBytes(RegArchive::TRegArchive& a) {
    std::size_t n = 0;
    for (const auto& item : a.Period.AllItems)
        for (const auto& piece : item->Pieces) n += piece->ByteSize();
    return n;
}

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
    benchsides::TSides sides;
    for (auto _ : state)
        state.SetIterationTime(sides.Round([&] { LoadAndRender(d.Archive(), side); }, [&] { bare.Run(); }));
    const char* names[] = {"warm", "cold", "tape list only, cold"};
    const std::string name = std::string("BM_TrendLoad/") + names[side];
    benchsides::Report(state, name, side == sdTapeListCold ? "tape list / bare blob loop" : "load and render / bare blob loop", benchsides::PerBlock(sides.B(), sides.A(), 2));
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
    benchsides::Report(state, "BM_TrendRenderPool", "pool / serial rendering", benchsides::PerBlock(sides.B(), sides.A(), 2));
    state.counters["serial ms"] = benchsides::MedianOf(sides.B()) * 1e3;
    state.counters["workers"] = RegSync::ProcessorCount();
    a.Period.SetScale(4);
}
BENCHMARK(BM_TrendRenderPool)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

RS_BENCH_MAIN();
