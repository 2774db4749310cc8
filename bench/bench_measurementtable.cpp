// The measurement table of one day of eight analog channels at 10 Hz (24
// tapes of an hour, written by the archive writer): the cells a screen of
// 30 rows shows at 1 000 scroll positions spread over the day, asked of the
// table's model as the view asks them, beside a bare loop that calls the
// channel items' own text routine for the same cells. The ratio is a speed:
// the bare loop's time over the model's (Sides.h).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Sides.h"
#include "archivemodel/ArchiveFixtures.h"
#include "archivemodel/Exportctx.h"
#include "archivemodel/Regarchive.h"
#include "archivemodel/TrendArchive.h"
#include "platform/DateTime.h"
#include "viewer/Measurementmodel.h"
#include "viewer/core/Periodtime.h"

namespace {

using namespace archivemodeltest;

constexpr unsigned Channels = 8;
constexpr unsigned Hours = 24;
constexpr std::uint32_t TicksPerTape = 36000;
constexpr int Positions = 1000;
constexpr int VisibleRows = 30;
const double Day = rtl::EncodeDate(2024, 5, 6);

struct TDayTable {
    TDayTable() {
        {
            TTrendArchiveWriter w(File(), TrendConfig(Channels, 0, 0, 0, 0));
            const std::int64_t dev = w.AddRecorder(4660);
            for (unsigned h = 0; h < Hours; ++h)
                if (!w.AddTape(dev, h + 1, Day + h / 24.0, TicksPerTape)) Failed = true;
        }
        ExecOn(File(),
               "INSERT INTO history (id, name, trenddirection) VALUES (1, 'day', 0);"
               "INSERT INTO history_ch (history_id, vindex, chinfo_id, lowvalue, highvalue, prec)"
               "  SELECT 1, ch_index, id, 0, 100, 2 FROM chinfo WHERE ch_type=0");
        Bound = std::make_unique<TBoundArchive>(File());
        if (!Bound->Archive.Open(false)) Failed = true;
        Bound->Archive.SetPeriod(Day, Day + 1);
        if (Period().GridItems.size() != Channels || Period().Count != 864'000) Failed = true;
    }
    std::string File() const { return Home.Dir.File("day.vtq"); }
    const RegArchive::TRegPeriod& Period() const { return Bound->Archive.Period; }
    // The top row of scroll position p.
    static int Top(int p) { return static_cast<int>(std::int64_t{p} * (864'000 - VisibleRows) / (Positions - 1)); }

    TTempDataHome Home;
    TScriptedPrompt Prompt;
    std::unique_ptr<TBoundArchive> Bound;
    RegArchive::TExportCtx Texts;
    bool Failed = false;
};

TDayTable& Shared() {
    static TDayTable t;
    return t;
}

std::size_t ModelCells(const Viewer::TMeasurementModel& model) {
    std::size_t chars = 0;
    const int columns = model.columnCount();
    for (int p = 0; p < Positions; ++p)
        for (int r = TDayTable::Top(p), end = r + VisibleRows; r < end; ++r)
            for (int c = 0; c < columns; ++c) chars += static_cast<std::size_t>(model.data(model.index(r, c)).toString().size());
    return chars;
}

std::size_t BareCells(const TDayTable& d) {
    std::size_t chars = 0;
    const RegArchive::TRegPeriod& period = d.Period();
    const TMbTimeStamp start = period.Start.Stamp();
    for (int p = 0; p < Positions; ++p)
        for (int r = TDayTable::Top(p), end = r + VisibleRows; r < end; ++r) {
            const RegArchive::ArchiveTime t(Viewer::RowTime(start, period.SpanMs, period.Count, r));
            for (const auto& item : period.GridItems) chars += item->TextAt(d.Texts, t).size();
        }
    return chars;
}

void BM_MeasurementTableScroll(benchmark::State& state) {
    TDayTable& d = Shared();
    if (d.Failed) {
        state.SkipWithError("the day's archive was not made");
        return;
    }
    Viewer::TMeasurementModel model(d.Period(), d.Texts);
    model.Rebuild(true);
    benchsides::TSides sides;
    for (auto _ : state)
        state.SetIterationTime(sides.Round([&] { benchmark::DoNotOptimize(ModelCells(model)); },
                                           [&] { benchmark::DoNotOptimize(BareCells(d)); }));
    state.counters["cells"] = static_cast<double>(Positions * VisibleRows * model.columnCount());
    benchsides::Report(state, "BM_MeasurementTableScroll", "bare TextAt loop time / table time",
                       benchsides::PerBlock(sides.B(), sides.A(), 2));
}
BENCHMARK(BM_MeasurementTableScroll)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

RS_BENCH_MAIN()
