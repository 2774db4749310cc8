// The archive synchronisation against emulated recorders over loopback
// TCP, into a fresh archive each time.
// BM_SyncVsLoader: one host with the demo recorder; "sync/loader" is the
// run's wall time over the loader program's download of the same recorder
// into its own fresh archive, timed in the same iteration.
// BM_Hosts: N hosts of one recorder each, run together; with N = 3,
// "together/slowest" is the run's wall time over the slowest of the three
// run alone (1 when hosts and writer overlap perfectly, 3 when nothing does).
// The last argument 0 keeps the run's pauses and waits (20 ms after each
// recorder, 1 s between looks at the writer's queue); 1 cuts them to 0, to
// show the transfer and the writer alone.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "bench/RunProgram.h"
#include "base/Workthreadunit.h"
#include "sync/Regsynchronizer.h"
#include "sync/Synclist.h"
#include "tools/recorder-emulator/DemoProfile.h"
#include "tools/recorder-emulator/RecorderEmulator.h"
#include "tools/recorder-emulator/RecorderFunctions.h"

namespace {

using namespace RegSynchronizer;
using Clock = std::chrono::steady_clock;

int RunPorlynet(std::vector<std::string> args) { return RunProgram(PORLYNET_PROGRAM, std::move(args)); }

struct Recorder {
    explicit Recorder(const emulator::RecorderProfile& profile) {
        emulator::EmulatorOptions o;
        o.Unit = 1;
        o.TcpPort = 0;
        Emu = std::make_unique<emulator::RecorderEmulator>(o);
        Emu->Start();
        emulator::InstallDemoRecords(*emulator::InstallRecorderProfile(Emu->GetDevice(), profile));
        emulator::InstallArchiveProfile(Emu->GetDevice(), profile, emulator::MaxNetworkPdu);
    }
    ~Recorder() { Emu->Stop(); }
    std::string Url() const { return "mbtcp://127.0.0.1:" + std::to_string(Emu->TcpPort()); }
    std::unique_ptr<emulator::RecorderEmulator> Emu;
};

// The demo recorder with its own factory number (and so its own device row).
emulator::RecorderProfile Demo(std::uint32_t serial) {
    auto p = emulator::MakeDemoProfile();
    const auto cfg = emulator::WholeTapeConfig(p.Firmware);
    p.FactoryNumber = serial;
    const auto tapes = p.Archive.Tapes.size();
    emulator::BuildProfileRecords(p);
    p.Archive.Tapes.clear();
    for (unsigned i = 0; i < tapes; ++i)
        p.Archive.Tapes.push_back(emulator::WholeTape(*cfg, p.Firmware, serial, i, 600, 2));
    return p;
}

struct Scratch {
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "rs-bench-sync-XXXXXX").string();
        Dir = ::mkdtemp(pattern.data());
    }
    ~Scratch() { std::filesystem::remove_all(Dir); }
    std::string NewArchive(const std::string& name) {
        const std::string path = (Dir / name).string();
        std::filesystem::remove(path);
        Db::TConnection conn;
        conn.SetProviderName("SQLite");
        conn.SetDatabase(path);
        RegArchive::CreateDatabase(conn);
        conn.Disconnect();
        return path;
    }
    std::filesystem::path Dir;
};

// One run of the synchroniser over the recorders' hosts; the wall time in
// seconds, negative when the run did not end.
double SyncRun(const std::vector<Recorder*>& recorders, const std::string& archive, bool realWaits) {
    Db::TConnection conn;
    conn.SetProviderName("SQLite");
    conn.SetDatabase(archive);
    conn.Connect();
    TMainThreadDispatch dispatch;
    TSyncList list;
    for (Recorder* r : recorders) {
        auto d = std::make_unique<TSyncDeviceItem>();
        d->Interface = 1;
        d->Host = r->Url();
        d->Address = 1;
        list.Add(std::move(d));
    }
    list.BuildHosts();
    bool finished = false;
    double seconds = -1;
    {
        TRegSynchronizer sync(dispatch);
        sync.DB.SetConnection(&conn);
        sync.OnFinish = [&](TRegSynchronizer&) { finished = true; };
        if (!realWaits)
            sync.WaitHook = [](TSyncWait k, std::uint32_t ms) { return k == TSyncWait::DatabaseLock ? ms : 0u; };
        const auto began = Clock::now();
        sync.Start(list);
        const auto end = began + std::chrono::minutes(2);
        while (!finished && Clock::now() < end) {
            dispatch.PendingEvent().WaitFor(5);
            dispatch.CheckSynchronize();
        }
        if (finished) seconds = std::chrono::duration<double>(Clock::now() - began).count();
        sync.DB.SetConnection(nullptr);
    }
    return seconds;
}

void BM_SyncVsLoader(benchmark::State& state) {
    Recorder rec(emulator::MakeDemoProfile());
    Scratch scratch;
    double sync = 0, loader = 0;
    for (auto _ : state) {
        const double s = SyncRun({&rec}, scratch.NewArchive("sync.vtq"), state.range(0) == 0);
        const std::string db = scratch.NewArchive("loader.vtq");
        const auto began = Clock::now();
        const int code = RunPorlynet({"-vtq=" + db, "-t=data,event,report,tags", "-m=tcp", "-a=1", rec.Url()});
        const double l = std::chrono::duration<double>(Clock::now() - began).count();
        if (s < 0 || code != 0) {
            state.SkipWithError("a download did not end");
            break;
        }
        sync += s;
        loader += l;
    }
    if (loader > 0) state.counters["sync/loader"] = sync / loader;
    state.counters["sync ms"] = benchmark::Counter(sync * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["loader ms"] = benchmark::Counter(loader * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_Hosts(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<Recorder*> all;
    for (std::size_t i = 0; i < n; ++i) {
        recorders.push_back(std::make_unique<Recorder>(Demo(static_cast<std::uint32_t>(5000 + i))));
        all.push_back(recorders.back().get());
    }
    Scratch scratch;
    double together = 0, slowest = 0;
    for (auto _ : state) {
        const double t = SyncRun(all, scratch.NewArchive("all.vtq"), state.range(1) == 0);
        double alone = 0;
        for (Recorder* r : all) alone = std::max(alone, SyncRun({r}, scratch.NewArchive("one.vtq"), state.range(1) == 0));
        if (t < 0 || alone <= 0) {
            state.SkipWithError("a run did not end");
            break;
        }
        together += t;
        slowest += alone;
    }
    if (slowest > 0) state.counters["together/slowest"] = together / slowest;
    state.counters["together ms"] = benchmark::Counter(together * 1e3, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_SyncVsLoader)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Hosts)->Args({3, 0})->Args({3, 1})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
