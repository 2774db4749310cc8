// Folder import into a fresh ".vtq": files and bytes per second for a
// folder of one recorder's tapes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "archive/Regfolderimport.h"
#include "archive/Regsyncdb.h"
#include "support/FolderForge.h"

namespace {

namespace ff = folderforge;

void BM_FolderImportTapes(benchmark::State& state) {
    const auto files = static_cast<unsigned>(state.range(0));
    const auto ticks = static_cast<std::uint32_t>(state.range(1));
    std::string dir = (std::filesystem::temp_directory_path() / "rs-bench-XXXXXX").string();
    if (!::mkdtemp(dir.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string folder = dir + "/tapes/";
    std::int64_t bytes = 0;
    for (unsigned i = 0; i < files; ++i) {
        const auto tape = ff::TapeFile(0, ff::SerialA, 0x100 + i, ticks);
        ff::WriteFile(folder + std::to_string(i) + ".540", tape);
        bytes += std::int64_t(tape.size());
    }
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = dir + "/archive" + std::to_string(round++) + ".vtq";
        Db::TConnection conn;
        conn.SetProviderName("SQLite");
        conn.SetDatabase(name);
        RegArchive::CreateDatabase(conn);
        RegSync::TRegSyncDB db;
        db.SetConnection(&conn);
        state.ResumeTiming();

        const bool done = RegSync::ImportArchiveDirectory(db, folder, RegSync::ikTapes, false, nullptr, nullptr);
        benchmark::DoNotOptimize(done);

        state.PauseTiming();
        db.SetConnection(nullptr);
        conn.Disconnect();
        std::filesystem::remove(name);
        state.ResumeTiming();
    }
    state.counters["files/s"] = benchmark::Counter(double(files), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] =
        benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    std::filesystem::remove_all(dir);
}
// Wall time: the import waits on the file system and the splitter's workers,
// which the main thread's CPU time leaves out of the rates.
BENCHMARK(BM_FolderImportTapes)->Args({50, 600})->Args({20, 6000})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
