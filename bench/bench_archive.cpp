// Storing tapes into an archive file: the whole writer (parse, split and
// compress, blocks, tape and sample rows, one transaction per tape) against
// a plain loop that inserts the same compressed blobs with one prepared
// statement in one transaction. Argument: PRAGMA synchronous (1 NORMAL,
// 2 FULL).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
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

Bytes TapeFile(const TRegConfig& cfg, std::uint32_t id) {
    forge::Stamp start, stop;
    start.Year = stop.Year = 2024;
    stop.Hours = Samples * cfg.Info.TimeStepMs / 3600000;
    stop.Minutes = Samples * cfg.Info.TimeStepMs / 60000 % 60;
    stop.Seconds = Samples * cfg.Info.TimeStepMs / 1000 % 60;
    return forge::WholeTapeV2(cfg, Fw, 0, 1, id, Samples, start, stop);
}

struct Archive {
    explicit Archive(int synchronous) {
        std::string pattern = (std::filesystem::temp_directory_path() / "rs-bench-XXXXXX").string();
        Dir = ::mkdtemp(pattern.data());
        Conn.SetProviderName("SQLite");
        Conn.SetDatabase((Dir / "bench.vtq").string());
        RegArchive::CreateDatabase(Conn);
        Conn.ExecSQL("PRAGMA synchronous=" + std::to_string(synchronous));
        Db.SetConnection(&Conn);
        Cfg = MakeConfig();
        Db.AddDevice(0, 1, "M", Dev);
        Db.AddChannels(Cfg->Info, &Map, Dev);
    }
    ~Archive() {
        Db.SetConnection(nullptr);
        Conn.Disconnect();
        std::filesystem::remove_all(Dir);
    }
    std::filesystem::path Dir;
    Db::TConnection Conn;
    RegSync::TRegSyncDB Db;
    std::unique_ptr<TRegConfig> Cfg;
    std::int64_t Dev = -1;
    RegSync::TChannelMap Map;
};

std::size_t RawBytes(const TRegTapeData& d) {
    std::size_t n = 0;
    for (const auto& c : d.AICodes) n += c.size() * 2;
    for (const auto& c : d.AOCodes) n += c.size() * 2;
    for (const auto& c : d.DIBits) n += c.size() * 4;
    for (const auto& c : d.DOBits) n += c.size() * 4;
    return n;
}

void BM_AddTape(benchmark::State& state) {
    Archive a(static_cast<int>(state.range(0)));
    RegSync::TRegSyncObj0 lock;
    TRegViewTape view;
    TRegTapeData data;
    RegSync::TRegTapeDataSpl spl;
    const Bytes file = TapeFile(*a.Cfg, 1);
    std::uint32_t id = 1;
    std::size_t raw = 0;
    for (auto _ : state) {
        rtl::TMemoryStream s;
        s.Write(file.data(), static_cast<std::int32_t>(file.size()));
        s.SetPosition(0);
        Registrator::TTapeRec rec;
        rec.Tape = id++;  // a new tape each time; the header's id is not used for the look-up
        rec.Size = static_cast<std::uint32_t>(file.size());
        RegSync::TRegTape tape(rec, a.Map, false, &s, a.Dev);
        if (!a.Db.AddTape(lock, view, data, spl, tape)) state.SkipWithError("tape not stored");
        raw += RawBytes(data);
    }
    state.counters["tapes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["raw MB/s"] = benchmark::Counter(double(raw) / 1e6, benchmark::Counter::kIsRate);
}

void BM_PlainBlobInsert(benchmark::State& state) {
    Archive a(static_cast<int>(state.range(0)));
    TRegViewTape view;
    TRegTapeData data;
    RegSync::TRegTapeDataSpl spl;
    const Bytes file = TapeFile(*a.Cfg, 1);
    {
        rtl::TMemoryStream s;
        s.Write(file.data(), static_cast<std::int32_t>(file.size()));
        s.SetPosition(0);
        view.ReadHeader(s);
        view.Config.LoadInfoBlock(s, view.Config.Info.FirmwareVersion);
        view.Config.LoadChannelBlock(s);
        view.ReadEventItems(s);
        view.ReadChannelTable(s);
        spl.Attach(view);
        view.ReadSamples(s, data);
        spl.Split(view, data);
    }
    const std::size_t raw = RawBytes(data);
    Db::TQuery tape(&a.Conn), blob(&a.Conn);
    tape.SetSQL("INSERT INTO tape (device_id, tape_id, filesize, tstart, tstop, gmc, tstime, swver) VALUES (:d, "
                ":t, 0, 0, 0, 0, 0, 0)");
    blob.SetSQL("INSERT INTO data (tape_id, chinfo_id, ch_type, ch_index, tdata) VALUES (:t, 0, :g, :i, :b)");
    std::int64_t id = 1;
    for (auto _ : state) {
        a.Conn.StartTransaction();
        tape.ParamByName("d").SetLargeInt(a.Dev);
        tape.ParamByName("t").SetLargeInt(id++);
        tape.Execute();
        blob.ParamByName("t").SetLargeInt(tape.LastInsertId());
        for (std::size_t g = 0; g < RegSync::TRegTapeDataSpl::GroupCount; ++g) {
            const auto& packed = spl.Packed(g);
            for (std::size_t i = 0; i < packed.size(); ++i) {
                if (packed[i].empty()) continue;
                blob.ParamByName("g").SetInteger(static_cast<std::int32_t>(g));
                blob.ParamByName("i").SetLargeInt(static_cast<std::int64_t>(i));
                blob.ParamByName("b").SetBlob(packed[i]);
                blob.Execute();
            }
        }
        a.Conn.Commit();
    }
    state.counters["tapes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["raw MB/s"] =
        benchmark::Counter(double(raw) * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_AddTape)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainBlobInsert)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
