// Loading and saving a large configuration file: every section filled, a
// 256 KB program image and schemes with pictures.

#include <benchmark/benchmark.h>

#include <cstring>

#include "model/Regconfig.h"
#include "support/ConfigBuilder.h"

namespace {

constexpr std::uint32_t V(unsigned a, unsigned b, unsigned c) { return RegVersion(a, b, c); }

std::unique_ptr<TRegConfig> LargeConfig() {
    auto c = testsupport::ConfigBuilder(V(2, 1, 160))
                 .AI(32)
                 .AO(8)
                 .DI(32)
                 .DO(16)
                 .PowerSupplies(4)
                 .Timers(8)
                 .Totalisers(8)
                 .Regulators(8)
                 .Pages(8, 16)
                 .Schedule()
                 .Tablo()
                 .Schemes()
                 .UserTables(8)
                 .TagFields(8)
                 .Make();
    c->Info.FactoryNumber = 1;
    for (std::size_t i = 0; i < c->AI.size(); ++i) c->AI[i].Label = "Analog input " + std::to_string(i);
    for (std::size_t i = 0; i < c->DI.size(); ++i) c->DI[i].Label = "Discrete input " + std::to_string(i);
    for (auto& page : c->DisplayPages)
        for (std::size_t s = 0; s < page.Channels.size(); ++s) page.Channels[s].Channel = {ckAI, std::uint32_t(s)};
    c->KSX.Program.assign(256 * 1024, 0x5A);
    for (auto& page : c->MS.Pages) {
        page.Header[3] = 1;  // picture format: a picture needs one to be saved
        page.Picture.assign(64 * 1024, 0x11);
    }
    return c;
}

std::vector<std::uint8_t> SaveBytes(const TRegConfig& c) {
    rtl::TMemoryStream s;
    c.SaveToStream(s);
    std::vector<std::uint8_t> b(static_cast<std::size_t>(s.Size()));
    std::memcpy(b.data(), s.Memory(), b.size());
    return b;
}

void BM_SaveLargeConfig(benchmark::State& state) {
    auto c = LargeConfig();
    std::size_t bytes = 0;
    try {
        bytes = SaveBytes(*c).size();
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    for (auto _ : state) {
        rtl::TMemoryStream s;
        c->SaveToStream(s);
        benchmark::DoNotOptimize(s.Memory());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_SaveLargeConfig)->Unit(benchmark::kMillisecond);

void BM_LoadLargeConfig(benchmark::State& state) {
    std::vector<std::uint8_t> file;
    try {
        file = SaveBytes(*LargeConfig());
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    rtl::TMemoryStream s;
    s.WriteBuffer(file.data(), static_cast<std::int64_t>(file.size()));
    for (auto _ : state) {
        s.SetPosition(0);
        TRegConfig c;
        c.LoadFromStream(s);
        benchmark::DoNotOptimize(c.Empty);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
}
BENCHMARK(BM_LoadLargeConfig)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
