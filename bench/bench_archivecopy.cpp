// The archive copy of 200 tapes of 8 channels (about 100 KB of samples a
// tape) into a fresh target, against a bare loop that inserts the same
// blobs into the same kind of target with one prepared statement in one
// transaction. The ratio of the two is the copy's overhead.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"
#include "viewer/core/ImportFixture.h"

namespace {

constexpr int Tapes = 200;
constexpr int Channels = 8;
constexpr std::size_t SampleBytes = 100 * 1024 / Channels;

struct TSource {
    testsupport::TempDir Dir;
    std::string Path = Dir.File("source.vtq");
    std::vector<std::string> Blobs;  // tape-major, as the copy writes them

    TSource() {
        Db::TConnection c;
        importtest::OpenSQLite(c, Path);
        importtest::AddDevice(c, 100, "M");
        c.StartTransaction();
        Db::TQuery channel(&c);
        channel.SetSQL("INSERT INTO chinfo (device_id, ch_type, ch_index, s_type, s_index) VALUES (1, 0, :i, 0, :i)");
        for (int i = 0; i < Channels; ++i) {
            channel.ParamByName("i").SetInteger(i);
            channel.Execute();
        }
        Db::TQuery tape(&c), data(&c);
        tape.SetSQL("INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver) "
                    "VALUES (1, :n, 100000, :n, :n, 1, 0, 1)");
        data.SetSQL("INSERT INTO data (tape_id, chinfo_id, ch_type, ch_index, tdata) VALUES (:t, :c, 0, :i, :d)");
        std::uint32_t seed = 1;
        for (int t = 1; t <= Tapes; ++t) {
            tape.ParamByName("n").SetInteger(t);
            tape.Execute();
            for (int i = 0; i < Channels; ++i) {
                std::string bytes(SampleBytes, '\0');
                for (char& b : bytes) b = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
                data.ParamByName("t").SetLargeInt(tape.LastInsertId());
                data.ParamByName("c").SetInteger(i + 1);
                data.ParamByName("i").SetInteger(i);
                data.ParamByName("d").SetBlob(bytes.data(), bytes.size());
                data.Execute();
                Blobs.push_back(std::move(bytes));
            }
        }
        c.Commit();
    }
};

TSource& Source() {
    static TSource source;
    return source;
}

void BM_ArchiveCopyTapes(benchmark::State& state) {
    TSource& src = Source();
    Db::TConnection source;
    source.SetProviderName("SQLite");
    source.SetDatabase(src.Path);
    source.Connect();
    const Viewer::TImportSnapshot snapshot = Viewer::ReadImportSnapshot(source);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = src.Dir.File("copy" + std::to_string(round++) + ".vtq");
        Db::TConnection target;
        importtest::OpenSQLite(target, name);
        importtest::TTestImport copy;
        copy.SetConnections(&source, &target);
        state.ResumeTiming();

        copy.RunCopy(snapshot, true, false, false, false);

        state.PauseTiming();
        if (!copy.LastError().empty()) state.SkipWithError(copy.LastError().c_str());
        copy.TerminateAndWait();
        target.Disconnect();
        std::filesystem::remove(name);
        state.ResumeTiming();
    }
    state.counters["tapes/s"] = benchmark::Counter(Tapes, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_BareBlobInsert(benchmark::State& state) {
    TSource& src = Source();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = src.Dir.File("bare" + std::to_string(round++) + ".vtq");
        {
            Db::TConnection target;
            importtest::OpenSQLite(target, name);
        }
        sqlite3* db = nullptr;
        sqlite3_open(name.c_str(), &db);
        state.ResumeTiming();

        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO data (tape_id, chinfo_id, ch_type, ch_index, tdata) VALUES (?, ?, 0, ?, ?)",
                           -1, &insert, nullptr);
        for (std::size_t k = 0; k < src.Blobs.size(); ++k) {
            sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(k / Channels + 1));
            sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(k % Channels + 1));
            sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(k % Channels));
            sqlite3_bind_blob(insert, 4, src.Blobs[k].data(), static_cast<int>(src.Blobs[k].size()), SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);

        state.PauseTiming();
        sqlite3_close(db);
        std::filesystem::remove(name);
        state.ResumeTiming();
    }
    state.counters["tapes/s"] = benchmark::Counter(Tapes, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_ArchiveCopyTapes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_BareBlobInsert)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
