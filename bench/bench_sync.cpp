// The archive synchronisation against emulated recorders over loopback
// TCP, into a fresh archive each time; the sides of each comparison run in
// turns (bench/Sides.h), so the ratios come with their spread.
// BM_SyncVsLoader: one host with the demo recorder; "sync / loader" is the
// run's wall time over the loader program's download of the same recorder
// into its own fresh archive, in the same rounds; the loader's process
// start-up (a run that only prints its usage) is timed too, and "sync /
// loader after start-up" takes it off the loader's time.
// BM_Hosts: three hosts of one recorder each; "together / slowest alone"
// is the run over all three at once over the slowest of the three run
// alone in the same round (1 when hosts and writer overlap perfectly, 3
// when nothing does).
// BM_Links/N: N recorders on N links in one run, with the run's real
// waits, over the loader's downloads of the same recorders one after the
// other into one archive.
// BM_Lines: eight recorders on eight pseudo-terminals paced at 115 200 baud
// in one run, over the slowest of them run alone.
// The argument 0 keeps the run's pauses and waits (20 ms between two
// recorders of a link, 1 s between looks at the writer's queue); 1 cuts
// them to 0, to show the transfer and the writer alone.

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

#include "Sides.h"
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

constexpr unsigned Baud = 115200;

// An emulated recorder on loopback TCP, or on a pseudo-terminal paced at
// Baud whose slave is linked at ptyLink.
struct Recorder {
    explicit Recorder(const emulator::RecorderProfile& profile, const std::string& ptyLink = "") : Pty(!ptyLink.empty()) {
        emulator::EmulatorOptions o;
        o.Unit = 1;
        if (Pty) {
            o.PtyLink = ptyLink;
            o.PtyBaud = Baud;
        } else {
            o.TcpPort = 0;
        }
        Emu = std::make_unique<emulator::RecorderEmulator>(o);
        Emu->Start();
        emulator::InstallDemoRecords(*emulator::InstallRecorderProfile(Emu->GetDevice(), profile));
        emulator::InstallArchiveProfile(Emu->GetDevice(), profile, Pty ? emulator::MaxReplyPdu : emulator::MaxNetworkPdu);
    }
    ~Recorder() { Emu->Stop(); }
    std::string Url() const { return Pty ? Emu->PtyLink() : "mbtcp://127.0.0.1:" + std::to_string(Emu->TcpPort()); }
    bool Pty;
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
        RegArchive::CreateArchiveFile(path);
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
    // As the viewer opens its archive for a download.
    RegArchive::PrepareForWriting(conn);
    TMainThreadDispatch dispatch;
    TSyncList list;
    for (Recorder* r : recorders) {
        auto d = std::make_unique<TSyncDeviceItem>();
        d->Interface = r->Pty ? 0 : 1;
        d->Host = r->Url();
        d->BaudRate = Baud;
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
    const bool realWaits = state.range(0) == 0;
    benchsides::TSides sides;
    bool ok = true;
    for (auto _ : state) {
        const std::string syncDb = scratch.NewArchive("sync.vtq"), loaderDb = scratch.NewArchive("loader.vtq");
        state.SetIterationTime(sides.Round(
            [&] { ok &= SyncRun({&rec}, syncDb, realWaits) >= 0; },
            [&] { ok &= RunPorlynet({"-vtq=" + loaderDb, "-t=data,event,report,tags", "-m=tcp", "-a=1", rec.Url()}) == 0; },
            [&] { ok &= RunPorlynet({"-help"}) == 0; }));
        if (!ok) {
            state.SkipWithError("a download did not end");
            return;
        }
    }
    std::vector<double> afterStart;
    for (std::size_t i = 0; i < sides.B().size(); ++i) afterStart.push_back(sides.B()[i] - sides.Times(2)[i]);
    const std::string name = "BM_SyncVsLoader/" + std::to_string(state.range(0));
    benchsides::Report(state, name, "sync / loader (time)", benchsides::PerBlock(sides.A(), sides.B(), 3));
    benchsides::Report(state, name, "sync / loader after start-up (time)", benchsides::PerBlock(sides.A(), afterStart, 3));
    state.counters["sync ms"] = benchsides::MedianOf(sides.A()) * 1e3;
    state.counters["loader ms"] = benchsides::MedianOf(sides.B()) * 1e3;
    state.counters["start-up ms"] = benchsides::MedianOf(sides.Times(2)) * 1e3;
}

void BM_Hosts(benchmark::State& state) {
    constexpr std::size_t Hosts = 3;
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<Recorder*> all;
    for (std::size_t i = 0; i < Hosts; ++i) {
        recorders.push_back(std::make_unique<Recorder>(Demo(static_cast<std::uint32_t>(5000 + i))));
        all.push_back(recorders.back().get());
    }
    Scratch scratch;
    const bool realWaits = state.range(0) == 0;
    benchsides::TSides sides;
    bool ok = true;
    for (auto _ : state) {
        std::vector<std::string> dbs;
        for (std::size_t i = 0; i <= Hosts; ++i) dbs.push_back(scratch.NewArchive("run" + std::to_string(i) + ".vtq"));
        const auto alone = [&](std::size_t i) { return [&, i] { ok &= SyncRun({all[i]}, dbs[i + 1], realWaits) >= 0; }; };
        state.SetIterationTime(
            sides.Round([&] { ok &= SyncRun(all, dbs[0], realWaits) >= 0; }, alone(0), alone(1), alone(2)));
        if (!ok) {
            state.SkipWithError("a run did not end");
            return;
        }
    }
    std::vector<double> slowest(sides.A().size(), 0.0);
    for (std::size_t h = 1; h <= Hosts; ++h)
        for (std::size_t r = 0; r < slowest.size(); ++r) slowest[r] = std::max(slowest[r], sides.Times(h)[r]);
    const std::string name = "BM_Hosts/" + std::to_string(state.range(0));
    benchsides::Report(state, name, "together / slowest alone (time)",
                       benchsides::PerBlock(sides.A(), slowest, Hosts + 1));
    state.counters["together ms"] = benchsides::MedianOf(sides.A()) * 1e3;
    state.counters["slowest alone ms"] = benchsides::MedianOf(slowest) * 1e3;
}

// N recorders, each on a link of its own, in one run of the synchroniser
// with its real waits, against what a user would do without it: the
// loader's download of each recorder in turn into one archive.
void BM_Links(benchmark::State& state) {
    const auto links = static_cast<std::size_t>(state.range(0));
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<Recorder*> all;
    for (std::size_t i = 0; i < links; ++i) {
        recorders.push_back(std::make_unique<Recorder>(emulator::MakeDemoProfile(static_cast<std::uint32_t>(6000 + i))));
        all.push_back(recorders.back().get());
    }
    Scratch scratch;
    benchsides::TSides sides;
    bool ok = true;
    for (auto _ : state) {
        const std::string syncDb = scratch.NewArchive("sync.vtq"), loaderDb = scratch.NewArchive("loader.vtq");
        state.SetIterationTime(sides.Round([&] { ok &= SyncRun(all, syncDb, true) >= 0; },
                                           [&] {
                                               for (Recorder* r : all)
                                                   ok &= RunPorlynet({"-vtq=" + loaderDb, "-t=data,event,report,tags",
                                                                      "-m=tcp", "-a=1", r->Url()}) == 0;
                                           }));
        if (!ok) {
            state.SkipWithError("a download did not end");
            return;
        }
    }
    const std::string name = "BM_Links/" + std::to_string(links);
    benchsides::Report(state, name, "sync / loader in turn (time)", benchsides::PerBlock(sides.A(), sides.B(), 2));
    state.counters["sync ms"] = benchsides::MedianOf(sides.A()) * 1e3;
    state.counters["loader in turn ms"] = benchsides::MedianOf(sides.B()) * 1e3;
}

// Eight recorders, each on a serial line of its own at 115 200 baud, in one
// run, against the slowest of the lines downloaded alone.
void BM_Lines(benchmark::State& state) {
    constexpr std::size_t Lines = 8;
    Scratch scratch;
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<Recorder*> all;
    for (std::size_t i = 0; i < Lines; ++i) {
        recorders.push_back(std::make_unique<Recorder>(emulator::MakeDemoProfile(static_cast<std::uint32_t>(7000 + i)),
                                                       (scratch.Dir / ("tty" + std::to_string(i))).string()));
        all.push_back(recorders.back().get());
    }
    std::vector<double> together, slowest;
    bool ok = true;
    for (auto _ : state) {
        double alone = 0;
        for (Recorder* r : all) {
            const double t = SyncRun({r}, scratch.NewArchive("alone.vtq"), true);
            ok &= t >= 0;
            alone = std::max(alone, t);
        }
        slowest.push_back(alone);
        together.push_back(SyncRun(all, scratch.NewArchive("together.vtq"), true));
        ok &= together.back() >= 0;
        state.SetIterationTime(together.back());
        if (!ok) {
            state.SkipWithError("a run did not end");
            return;
        }
    }
    benchsides::Report(state, "BM_Lines", "together / slowest alone (time)", benchsides::PerBlock(together, slowest, 1));
    state.counters["together ms"] = benchsides::MedianOf(together) * 1e3;
    state.counters["slowest alone ms"] = benchsides::MedianOf(slowest) * 1e3;
}

// Rounds: a multiple of the number of sides, so every side goes first
// equally often.
BENCHMARK(BM_SyncVsLoader)->Arg(0)->Arg(1)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hosts)->Arg(0)->Arg(1)->Iterations(24)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Links)->Arg(1)->Arg(4)->Arg(8)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lines)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

RS_BENCH_MAIN();
