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
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Baretape.h"
#include "Sides.h"
#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "archive/Dbprovider.h"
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

// The reference: the sqlite3 C API and nothing between, one transaction
// per tape.
class BareLoop {
public:
    explicit BareLoop(const std::string& file) : FWriter(file) {}
    bool Ready() const { return FWriter.Ready(); }
    // The blobs the splitter made of a parsed tape.
    int Store(const ParsedTape& t, const Archive& a, std::uint32_t tapeId) {
        benchbare::TGroups groups;
        for (std::size_t g = 0; g < groups.size(); ++g) groups[g] = &t.Spl.Packed(g);
        FWriter.Begin();
        const int rows = FWriter.StoreTape(groups, t.Size, t.View.SampleCount, a.Dev, a.Map, tapeId);
        FWriter.Commit();
        return rows;
    }
    // The whole tape file: read, packed and stored as a program of its own
    // does it, its information and configuration blocks too.
    int Add(const Bytes& file, const Archive& a, std::uint32_t tapeId) {
        FTape.Read(file.data(), file.size());
        FWriter.Begin();
        const std::int64_t info = FWriter.StoreInfo(FTape.Info.data(), FTape.Info.size());
        const std::int64_t cfg = FWriter.StoreConfig(FTape.Cfg.data(), FTape.Cfg.size());
        const int rows =
            FWriter.StoreTape(FTape.Groups(), FTape.Size, FTape.View.SampleCount, a.Dev, a.Map, tapeId, info, cfg);
        FWriter.Commit();
        return rows;
    }
    const benchbare::TBareTape& Tape() const { return FTape; }

private:
    benchbare::TBareWriter FWriter;
    benchbare::TBareTape FTape;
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
    p.Bare.Add(file, p.Theirs, p.Theirs.NextId++);
    for (std::size_t g = 0; g < RegSync::TRegTapeDataSpl::GroupCount; ++g)
        if (p.Bare.Tape().Packed(g) != t.Spl.Packed(g)) {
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
                                           [&] { p.Bare.Add(file, p.Theirs, theirs); }));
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
