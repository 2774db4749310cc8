// The comparison page of the largest pair (every section, four user tables
// of 2000 points a side) beside a bare comparison of the same pair writing
// the same page, byte for byte (Barecompare.h), and the page laid out by the
// HTML pane offscreen.

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <string>

#include "Barecompare.h"
#include "Sides.h"

#include "compare/Compareconfigs.h"
#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"
#include "ui/Htmlpane.h"

namespace {

constexpr std::uint32_t SummatorBit = 1u << 1, CounterBit = 1u << 2, TimerBit = 1u << 3, ScheduleBit = 1u << 0;

std::unique_ptr<TRegConfig> LargeSide(std::uint32_t firmware, float shift) {
    testsupport::ConfigBuilder builder(firmware);
    builder.AI(32).AO(8).DI(32).DO(16).PowerSupplies(4).Summators(8).Counters(8).Timers(8).Totalisers(8)
        .Regulators(8).Pages(8, 16).Schedule().Tablo().Schemes().UserTables(4).TagFields(8);
    builder.Device().Options(SummatorBit | CounterBit | TimerBit | ScheduleBit);
    auto c = builder.Make();
    c->ChannelsLoaded = c->ExtrasLoaded = c->TTLLoaded = c->TMRLoaded = c->CtlLoaded = c->ScheduleLoaded = 1;
    c->Info.UserTablePointsPerTable = TRegUserTableConfig::MaxTablePoints;
    for (auto& table : c->UserTables.Tables)
        for (unsigned k = 0; k < TRegUserTableConfig::MaxTablePoints; ++k) {
            table.AddPoint();
            table.Points.back() = {static_cast<float>(k), static_cast<float>(k) * 0.5f + shift * (k % 7 == 0)};
        }
    for (std::size_t i = 0; i < c->Ctl.size(); ++i) c->Ctl[i].Mode = static_cast<std::uint8_t>(1 + i % 2);
    for (std::size_t i = 0; i < c->AI.size(); ++i) c->AI[i].Label = "Вход " + std::to_string(i);
    return c;
}

struct TPair {
    std::unique_ptr<TRegConfig> Left = LargeSide(RegVersion(2, 1, 160), 0.0f);
    std::unique_ptr<TRegConfig> Right = LargeSide(RegVersion(2, 1, 151, 40), 1.0f);
};

const TPair& Pair() {
    static const TPair pair;
    return pair;
}

std::string Page() {
    std::string html;
    CompareConfigsToHtml(*Pair().Left, *Pair().Right, "левая.cfg", html, "правая.cfg");
    return html;
}

std::size_t RowsOf(const std::string& html) {
    std::size_t rows = 0;
    for (std::size_t at = html.find("<TD class=vname"); at != std::string::npos; at = html.find("<TD class=vname", at + 1))
        ++rows;
    return rows;
}

std::string BarePage() {
    std::string html;
    benchbare::BareComparePage(*Pair().Left, *Pair().Right, "левая.cfg", html, "правая.cfg");
    return html;
}

void BM_ComparePage(benchmark::State& state) {
    const std::string ours = Page(), bare = BarePage();
    if (const std::string difference = benchbare::FirstDifference(ours, bare); !difference.empty()) {
        state.SkipWithError(("the bare page differs from the page: " + difference).c_str());
        return;
    }
    const std::size_t rows = RowsOf(ours);
    benchsides::TSides sides;
    std::size_t bytes = 0;
    for (auto _ : state) {
        state.SetIterationTime(sides.Round(
            [&] {
                const std::string html = Page();
                bytes = html.size();
                benchmark::DoNotOptimize(html.data());
            },
            [&] {
                const std::string html = BarePage();
                benchmark::DoNotOptimize(html.data());
            }));
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["rows/s"] = benchmark::Counter(static_cast<double>(rows) * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["page KB"] = static_cast<double>(bytes) / 1024.0;
    benchsides::Report(state, "BM_ComparePage", "ours / bare comparison", benchsides::PerBlock(sides.A(), sides.B(), 2));
}
BENCHMARK(BM_ComparePage)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ComparePageInPane(benchmark::State& state) {
    const std::string html = Page();
    THtmlPane pane;
    pane.resize(632, 400);
    for (auto _ : state) {
        pane.SetDocumentSource(html);
        benchmark::DoNotOptimize(pane.LaidOut());
    }
    state.counters["page KB"] = static_cast<double>(html.size()) / 1024.0;
    state.counters["rows"] = static_cast<double>(RowsOf(html));
}
BENCHMARK(BM_ComparePageInPane)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return benchsides::RunAll(argc, argv);
}
