// Folder import of one recorder's tapes into a fresh archive, beside a
// program of its own that lists the folder, reads each file whole, parses
// and packs it (Baretape.h) and inserts its rows with prepared statements in
// one transaction. The recorder's device and channel rows are made for the
// reference before its clock starts: a handful of rows either way. Ratio:
// times, ours over the reference's; counters: files and bytes per second.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Baretape.h"
#include "Sides.h"
#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "archive/Regfolderimport.h"
#include "archive/Regsyncdb.h"
#include "model/Regconfig.h"
#include "support/FolderForge.h"

namespace {

namespace ff = folderforge;

// A fresh archive file; with `device`, the recorder's rows already in it.
struct Fresh {
    Fresh(const std::string& name, bool device) : Name(name) {
        Conn.SetProviderName("SQLite");
        Conn.SetDatabase(name);
        RegArchive::CreateDatabase(Conn);
        Db.SetConnection(&Conn);
        if (!device) return;
        TRegConfig cfg;
        ff::MakeConfig(cfg);
        Db.AddDevice(0, ff::SerialA, cfg.Info.GetModelName(), Dev);
        Db.AddChannels(cfg.Info, &Map, Dev);
    }
    ~Fresh() {
        Db.SetConnection(nullptr);
        Conn.Disconnect();
        std::filesystem::remove(Name);
    }
    std::int64_t DataRows() {
        Db::TQuery q(&Conn);
        q.SetSQL("SELECT count(*) FROM data");
        q.Open();
        return q.Fields(0).AsLargeInt();
    }
    std::string Name;
    Db::TConnection Conn;
    RegSync::TRegSyncDB Db;
    std::int64_t Dev = -1;
    RegSync::TChannelMap Map;
};

// The reference: every "*.540" of the folder stored; returns the data rows.
int BareImport(const std::string& folder, Fresh& archive) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ".540") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    benchbare::TBareWriter writer(archive.Name);
    benchbare::TBareTape tape;
    int rows = 0;
    writer.Begin();
    for (const auto& path : files) {
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        tape.Read(bytes.data(), bytes.size());
        const std::int64_t info = writer.StoreInfo(tape.Info.data(), tape.Info.size());
        const std::int64_t cfg = writer.StoreConfig(tape.Cfg.data(), tape.Cfg.size());
        rows += writer.StoreTape(tape.Groups(), tape.Size, tape.View.SampleCount, archive.Dev, archive.Map,
                                 tape.View.TapeId, info, cfg);
    }
    writer.Commit();
    return rows;
}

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
    {
        Fresh ours(dir + "/check-ours.vtq", false), theirs(dir + "/check-theirs.vtq", true);
        const bool done = RegSync::ImportArchiveDirectory(ours.Db, folder, RegSync::ikTapes, false, nullptr, nullptr);
        const int bareRows = BareImport(folder, theirs);
        if (!done || bareRows == 0 || ours.DataRows() != bareRows || theirs.DataRows() != bareRows) {
            state.SkipWithError("the import and the bare program stored different rows");
            std::filesystem::remove_all(dir);
            return;
        }
    }
    benchsides::TSides sides;
    int round = 0;
    for (auto _ : state) {
        const std::string n = std::to_string(round++);
        Fresh ours(dir + "/ours" + n + ".vtq", false), theirs(dir + "/theirs" + n + ".vtq", true);
        state.SetIterationTime(sides.Round(
            [&] {
                benchmark::DoNotOptimize(
                    RegSync::ImportArchiveDirectory(ours.Db, folder, RegSync::ikTapes, false, nullptr, nullptr));
            },
            [&] { benchmark::DoNotOptimize(BareImport(folder, theirs)); }));
    }
    state.counters["files/s"] = benchmark::Counter(double(files), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
    benchsides::Report(state, "BM_FolderImportTapes/" + std::to_string(files) + "x" + std::to_string(ticks),
                       "import / bare parse and insert", benchsides::PerBlock(sides.A(), sides.B(), 2));
    std::filesystem::remove_all(dir);
}
// Wall time: the import waits on the file system and the splitter's workers.
BENCHMARK(BM_FolderImportTapes)
    ->Args({50, 600})
    ->Args({20, 6000})
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

RS_BENCH_MAIN();
