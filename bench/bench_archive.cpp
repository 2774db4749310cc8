// Storing tapes into an archive file made by the project's schema and set up
// as the loader opens it (write-ahead journal, synchronous NORMAL).
//
// The reference is a bare sqlite3 loop on a second file made alike:
// prepared statements, one transaction per tape, the tape row and the
// same 13 columns of every data row the writer stores, the same blobs. The
// writer's database step (look-up, blocks, inserts, commit) runs beside it
// with 0, 10,000 and 100,000 tapes of the recorder already stored, so the
// cost of the look-up as the archive grows shows. The whole AddTape (parse,
// split, compress, store) is set beside a program doing the same with the
// tape reader, bare liblzo2 and the bare loop. The same step on a file
// with a write-ahead journal and on one with a rollback journal is a note
// of both times. Ratios are times: ours over the reference's, by blocks of
// rounds (Sides.h).

#include <benchmark/benchmark.h>
#include <lzo/lzo1b.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <array>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Sides.h"
#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "archive/Dbprovider.h"
#include "archive/Lzoblob.h"
#include "archive/Regsyncdb.h"
#include "archive/Regsyncobj.h"
#include "archive/Tapechannelmap.h"
#include "archive/Tapedataspl.h"
#include "model/Regconfig.h"
#include "platform/Stream.h"
#include "records/Regtape.h"
#include "support/ConfigBuilder.h"
#include "support/TapeForge.h"

namespace {

using forge::Bytes;

constexpr std::uint32_t Fw = 0x02019D00;
constexpr std::uint32_t Samples = 3600;

std::unique_ptr<TRegConfig> MakeConfig() {
    auto cfg = std::make_unique<TRegConfig>();
    testsupport::ConfigBuilder b(Fw);
    b.AI(8).AO(2).DI(8).DO(4).Totalisers(2).Pages(4, 16);
    b.Build(*cfg);
    for (auto& c : cfg->AI) c.ArchivePeriod = 0;
    for (auto& c : cfg->AO) c.ArchivePeriod = 0;
    for (auto& c : cfg->DI) c.ModeIndex = 1;
    cfg->DIOLogSpeed = 0;
    return cfg;
}

Bytes TapeFile(const TRegConfig& cfg) {
    forge::Stamp start, stop;
    start.Year = stop.Year = 2024;
    stop.Hours = Samples * cfg.Info.TimeStepMs / 3600000;
    stop.Minutes = Samples * cfg.Info.TimeStepMs / 60000 % 60;
    stop.Seconds = Samples * cfg.Info.TimeStepMs / 1000 % 60;
    return forge::WholeTapeV2(cfg, Fw, 0, 1, 1, Samples, start, stop);
}

std::unique_ptr<rtl::TMemoryStream> StreamOf(const Bytes& file) {
    auto s = std::make_unique<rtl::TMemoryStream>();
    s->Write(file.data(), static_cast<std::int32_t>(file.size()));
    s->SetPosition(0);
    return s;
}

// An archive with one recorder and `stored` tape rows of it (tape rows
// only: the look-up reads the tape table).
struct Archive {
    Archive(bool writeAhead, std::int64_t stored) {
        std::string pattern = (std::filesystem::temp_directory_path() / "rs-bench-XXXXXX").string();
        Dir = ::mkdtemp(pattern.data());
        Conn.SetProviderName("SQLite");
        Conn.SetDatabase(File());
        RegArchive::CreateDatabase(Conn);
        if (writeAhead)
            RegArchive::PrepareForWriting(Conn);
        else
            Conn.ExecSQL("PRAGMA journal_mode=DELETE");
        SetSQLiteSyncOff(Conn);
        Db.SetConnection(&Conn);
        Cfg = MakeConfig();
        Db.AddDevice(0, 1, "M", Dev);
        Db.AddChannels(Cfg->Info, &Map, Dev);
        Conn.ExecSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                     std::to_string(stored) +
                     ") INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver) "
                     "SELECT " + std::to_string(Dev) + ", i, 1, 0, 0, 1, 1000.0, 0 FROM n WHERE " +
                     std::to_string(stored) + " > 0");
        NextId = static_cast<std::uint32_t>(stored) + 1;
    }
    ~Archive() {
        Db.SetConnection(nullptr);
        Conn.Disconnect();
        std::filesystem::remove_all(Dir);
    }
    std::string File() const { return (Dir / "bench.vtq").string(); }

    std::filesystem::path Dir;
    Db::TConnection Conn;
    RegSync::TRegSyncDB Db;
    std::unique_ptr<TRegConfig> Cfg;
    std::int64_t Dev = -1;
    RegSync::TChannelMap Map;
    std::uint32_t NextId = 1;
};

// One tape parsed and split once, as AddTape does it before the database
// step, with its information and configuration blocks.
struct ParsedTape {
    explicit ParsedTape(const Bytes& file) : Size(static_cast<std::uint32_t>(file.size())) {
        auto s = StreamOf(file);
        View.ReadHeader(*s);
        const std::int64_t p1 = s->Position();
        View.Config.LoadInfoBlock(*s, View.Config.Info.FirmwareVersion);
        const std::int64_t p2 = s->Position();
        View.Config.LoadChannelBlock(*s);
        const std::int64_t p3 = s->Position();
        View.ReadEventItems(*s);
        View.ReadChannelTable(*s);
        Spl.Attach(View);
        View.ReadSamples(*s, Data);
        Spl.Split(View, Data);
        Info.assign(file.begin() + p1, file.begin() + p2);
        Cfg.assign(file.begin() + p2, file.begin() + p3);
    }

    // The writer's database step for a new tape number.
    void Store(Archive& a, std::uint32_t tapeId) {
        View.TapeId = tapeId;
        a.Conn.StartTransaction();
        if (!a.Db.FindTape(tapeId, Size, a.Dev, View.SampleCount, true)) {
            rtl::TMemoryStream info, cfg;
            info.WriteBuffer(Info.data(), static_cast<std::int64_t>(Info.size()));
            cfg.WriteBuffer(Cfg.data(), static_cast<std::int64_t>(Cfg.size()));
            a.Db.InsertTape(View, RegSync::BlockCrc32(Info.data(), static_cast<std::uint32_t>(Info.size())), a.Dev,
                            info, RegSync::BlockCrc32(Cfg.data(), static_cast<std::uint32_t>(Cfg.size())), cfg, Size,
                            a.Map, Spl);
        }
        a.Conn.Commit();
    }

    std::uint32_t Size;
    TRegViewTape View;
    TRegTapeData Data;
    RegSync::TRegTapeDataSpl Spl;
    Bytes Info, Cfg;
};

// The reference: the sqlite3 C API and nothing between.
class BareLoop {
public:
    explicit BareLoop(const std::string& file) {
        if (sqlite3_open_v2(file.c_str(), &FDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return;
        // The same file semantics as the writer's connection.
        sqlite3_exec(FDb, "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(FDb,
                           "INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver, "
                           "info_id, cfg_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &FTape, nullptr);
        sqlite3_prepare_v2(FDb,
                           "INSERT INTO data (tape_id, chinfo_id, ch_type, ch_index, s_type, s_index, vmin, v0, "
                           "v100, vmax, vfmt, mcnt, tdata) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &FData, nullptr);
    }
    ~BareLoop() {
        sqlite3_finalize(FTape);
        sqlite3_finalize(FData);
        sqlite3_close_v2(FDb);
    }
    bool Ready() const { return FTape && FData; }

    // The data rows of one tape: every blob the splitter made for a channel
    // of the map (the writer skips the same ones).
    int Store(const ParsedTape& t, const Archive& a, std::uint32_t tapeId) {
        TGroups groups;
        for (std::size_t g = 0; g < groups.size(); ++g) groups[g] = &t.Spl.Packed(g);
        return Store(groups, t.Size, t.View.SampleCount, a, tapeId);
    }
    using TGroups = std::array<const RegSync::TRegTapeDataSpl::TBufferList*, RegSync::TRegTapeDataSpl::GroupCount>;
    int Store(const TGroups& groups, std::uint32_t size, std::int64_t samples, const Archive& a,
              std::uint32_t tapeId) {
        int rows = 0;
        sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr);
        const std::int64_t values[] = {a.Dev, tapeId, size, 0, 1, samples};
        for (int i = 0; i < 6; ++i) sqlite3_bind_int64(FTape, i + 1, values[i]);
        sqlite3_bind_double(FTape, 7, 1000.0);
        sqlite3_bind_int64(FTape, 8, Fw);
        sqlite3_bind_int64(FTape, 9, 1);
        sqlite3_bind_int64(FTape, 10, 1);
        Step(FTape);
        const sqlite3_int64 row = sqlite3_last_insert_rowid(FDb);
        for (std::size_t g = 0; g < RegSync::TRegTapeDataSpl::GroupCount; ++g) {
            const auto& packed = *groups[g];
            for (std::size_t i = 0; i < packed.size(); ++i) {
                const std::int64_t channel = a.Map.FindId(static_cast<std::int32_t>(g), static_cast<std::uint8_t>(i));
                if (packed[i].empty() || channel < 0) continue;
                sqlite3_bind_int64(FData, 1, row);
                sqlite3_bind_int64(FData, 2, channel);
                sqlite3_bind_int(FData, 3, static_cast<int>(g));
                sqlite3_bind_int64(FData, 4, static_cast<sqlite3_int64>(i));
                sqlite3_bind_int(FData, 5, 0);
                sqlite3_bind_int64(FData, 6, static_cast<sqlite3_int64>(i));
                for (int k = 7; k <= 10; ++k) sqlite3_bind_double(FData, k, 0.5 * k);
                sqlite3_bind_int(FData, 11, 2);
                sqlite3_bind_int(FData, 12, 1);
                sqlite3_bind_blob(FData, 13, packed[i].data(), static_cast<int>(packed[i].size()), SQLITE_STATIC);
                Step(FData);
                ++rows;
            }
        }
        sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
        return rows;
    }

private:
    static void Step(sqlite3_stmt* s) {
        sqlite3_step(s);
        sqlite3_reset(s);
    }
    sqlite3* FDb = nullptr;
    sqlite3_stmt* FTape = nullptr;
    sqlite3_stmt* FData = nullptr;
};

// What a program of its own does with a tape file: reads it (with the
// recorder library's reader, the only one of the format), cuts the samples
// into one payload per channel, compresses each with liblzo2 on this
// thread (stored as it is when that does not shrink it) and inserts the
// rows with the bare loop's prepared statements.
class BareTape {
public:
    BareTape() : FWork(LZO1B_99_MEM_COMPRESS) { lzo_init(); }
    int Add(const Bytes& file, BareLoop& bare, const Archive& a, std::uint32_t tapeId) {
        auto s = StreamOf(file);
        TRegViewTape view;
        view.ReadHeader(*s);
        view.Config.LoadInfoBlock(*s, view.Config.Info.FirmwareVersion);
        view.Config.LoadChannelBlock(*s);
        view.ReadEventItems(*s);
        view.ReadChannelTable(*s);
        TRegTapeData data;
        view.ReadSamples(*s, data);
        Pack(0, data.AICodes);
        Pack(1, data.AOCodes);
        Pack(2, data.DIBits);
        Pack(3, data.DOBits);
        BareLoop::TGroups groups;
        for (std::size_t g = 0; g < groups.size(); ++g) groups[g] = &FGroups[g];
        return bare.Store(groups, static_cast<std::uint32_t>(file.size()), view.SampleCount, a, tapeId);
    }
    const RegSync::TRegTapeDataSpl::TBufferList& Packed(std::size_t g) const { return FGroups[g]; }

private:
    template <class T>
    void Pack(std::size_t g, const std::vector<std::vector<T>>& channels) {
        auto& out = FGroups[g];
        out.resize(channels.size());
        for (std::size_t i = 0; i < channels.size(); ++i) {
            const auto* p = reinterpret_cast<const unsigned char*>(channels[i].data());
            const lzo_uint n = channels[i].size() * sizeof(T);
            auto& blob = out[i];
            blob.clear();
            if (n == 0) continue;
            blob.resize(4 + n + n / 16 + 67);
            lzo_uint packed = 0;
            const bool shrinks = n > RegSync::LzoStoredLimit &&
                                 lzo1b_99_compress(p, n, blob.data() + 4, &packed, FWork.data()) == LZO_E_OK &&
                                 packed < n;
            const std::uint32_t head = shrinks ? static_cast<std::uint32_t>(n) : 0;
            std::memcpy(blob.data(), &head, 4);
            if (!shrinks) std::memcpy(blob.data() + 4, p, n), packed = n;
            blob.resize(4 + packed);
        }
    }
    std::vector<unsigned char> FWork;
    std::array<RegSync::TRegTapeDataSpl::TBufferList, RegSync::TRegTapeDataSpl::GroupCount> FGroups;
};

std::int64_t RowsOfTape(Archive& a, std::uint32_t tapeId) {
    Db::TQuery q(&a.Conn);
    q.SetSQL("SELECT count(*) FROM data JOIN tape ON data.tape_id = tape.ID WHERE tape.tape_id = :t");
    q.ParamByName("t").SetLargeInt(tapeId);
    q.Open();
    return q.Fields(0).AsLargeInt();
}

// Each side has an archive file of its own, made alike, so neither finds
// its page cache made stale by the other's commits, as a writer alone on
// its file never does. Both store one tape first; they must write the same
// rows.
struct Pair {
    explicit Pair(std::int64_t stored) : Ours(true, stored), Theirs(true, stored), Bare(Theirs.File()) {}
    bool SameRows(benchmark::State& state, ParsedTape& t) {
        if (!Bare.Ready()) {
            state.SkipWithError("the bare loop cannot open its archive");
            return false;
        }
        const std::uint32_t id = Ours.NextId++;
        t.Store(Ours, id);
        const int bareRows = Bare.Store(t, Theirs, Theirs.NextId++);
        if (RowsOfTape(Ours, id) != bareRows || bareRows == 0) {
            state.SkipWithError("the writer and the bare loop store different rows");
            return false;
        }
        return true;
    }
    Archive Ours, Theirs;
    BareLoop Bare;
};

void BM_DatabaseStep(benchmark::State& state) {
    Pair p(state.range(0));
    ParsedTape t(TapeFile(*p.Ours.Cfg));
    if (!p.SameRows(state, t)) return;
    benchsides::TSides sides;
    for (auto _ : state) {
        const std::uint32_t ours = p.Ours.NextId++, theirs = p.Theirs.NextId++;
        state.SetIterationTime(
            sides.Round([&] { t.Store(p.Ours, ours); }, [&] { p.Bare.Store(t, p.Theirs, theirs); }));
    }
    benchsides::Report(state, "BM_DatabaseStep/" + std::to_string(state.range(0)), "writer step / bare loop",
                       benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
}

void BM_AddTape(benchmark::State& state) {
    Pair p(0);
    ParsedTape t(TapeFile(*p.Ours.Cfg));
    if (!p.SameRows(state, t)) return;
    const Bytes file = TapeFile(*p.Ours.Cfg);
    BareTape bareTape;
    bareTape.Add(file, p.Bare, p.Theirs, p.Theirs.NextId++);
    for (std::size_t g = 0; g < RegSync::TRegTapeDataSpl::GroupCount; ++g)
        if (bareTape.Packed(g) != t.Spl.Packed(g)) {
            state.SkipWithError("the bare packer made other blobs than the splitter");
            return;
        }
    RegSync::TRegSyncObj0 lock;
    TRegViewTape view;
    TRegTapeData data;
    RegSync::TRegTapeDataSpl spl;
    benchsides::TSides sides;
    for (auto _ : state) {
        const std::uint32_t theirs = p.Theirs.NextId++;
        auto s = StreamOf(file);
        Registrator::TTapeRec rec;
        rec.Tape = p.Ours.NextId++;  // a new tape each time; the header's number is not looked up
        rec.Size = static_cast<std::uint32_t>(file.size());
        RegSync::TRegTape tape(rec, p.Ours.Map, false, s.get(), p.Ours.Dev);
        bool stored = false;
        state.SetIterationTime(sides.Round([&] { stored = p.Ours.Db.AddTape(lock, view, data, spl, tape); },
                                           [&] { bareTape.Add(file, p.Bare, p.Theirs, theirs); }));
        if (!stored) {
            state.SkipWithError("tape not stored");
            break;
        }
    }
    benchsides::Report(state, "BM_AddTape", "whole AddTape / bare read, pack, insert", benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
}

void BM_Journal(benchmark::State& state) {
    Archive wal(true, 0), rollback(false, 0);
    ParsedTape t(TapeFile(*wal.Cfg));
    benchsides::TSides sides;
    for (auto _ : state) {
        const std::uint32_t a = wal.NextId++, b = rollback.NextId++;
        state.SetIterationTime(sides.Round([&] { t.Store(wal, a); }, [&] { t.Store(rollback, b); }));
    }
    const double walMs = benchsides::MedianOf(sides.A()) * 1e3, rollbackMs = benchsides::MedianOf(sides.B()) * 1e3;
    state.counters["write-ahead ms"] = walMs;
    state.counters["rollback ms"] = rollbackMs;
    char text[160];
    std::snprintf(text, sizeof text, "writer step %.3f ms with a write-ahead journal, %.3f ms with a rollback one",
                  walMs, rollbackMs);
    benchsides::Note("BM_Journal", text);
}

}  // namespace

BENCHMARK(BM_DatabaseStep)
    ->Arg(0)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(150)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddTape)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Journal)->Iterations(60)->UseManualTime()->Unit(benchmark::kMillisecond);

RS_BENCH_MAIN();
