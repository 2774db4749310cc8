// The loader program downloading the demo recorder. Over loopback TCP: the
// wall time against the emulator's own service time summed over the
// exchanges, the floor the link leaves ("wall/service"). Over a
// pseudo-terminal paced at a declared 115200 baud: the line utilisation,
// bytes both ways on the line over what the line could carry in that time.
// Argument: the target, 0 a native folder, 1 a new archive database.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/Archiveschema.h"
#include "archive/Database.h"
#include "bench/RunProgram.h"
#include "tools/recorder-emulator/DemoProfile.h"
#include "tools/recorder-emulator/RecorderEmulator.h"

namespace {

constexpr unsigned Baud = 115200;

int RunPorlynet(std::vector<std::string> args) { return RunProgram(PORLYNET_PROGRAM, std::move(args)); }

struct DemoRecorder {
    explicit DemoRecorder(bool pty) {
        std::string pattern = (std::filesystem::temp_directory_path() / "rs-bench-XXXXXX").string();
        Dir = ::mkdtemp(pattern.data());
        emulator::EmulatorOptions o;
        if (pty) {
            o.PtyLink = (Dir / "tty").string();
            o.PtyBaud = Baud;
        } else {
            o.TcpPort = 0;
        }
        Emu = std::make_unique<emulator::RecorderEmulator>(o);
        Emu->Start();
        const auto profile = emulator::MakeDemoProfile();
        emulator::InstallDemoRecords(*emulator::InstallRecorderProfile(Emu->GetDevice(), profile));
        emulator::InstallArchiveProfile(Emu->GetDevice(), profile, pty ? emulator::MaxReplyPdu : emulator::MaxNetworkPdu);
        Source = pty ? std::vector<std::string>{"-m=rtu", "-b=" + std::to_string(Baud), "-p=none", o.PtyLink}
                     : std::vector<std::string>{"-m=tcp", "mbtcp://127.0.0.1:" + std::to_string(Emu->TcpPort())};
    }
    ~DemoRecorder() {
        Emu->Stop();
        std::filesystem::remove_all(Dir);
    }
    // A fresh target of the kind, its switch.
    std::string NewTarget(int kind) {
        const auto target = Dir / "target";
        std::filesystem::remove_all(target);
        if (kind == 0) return "-dir=" + target.string();
        std::filesystem::create_directories(target);
        Db::TConnection conn;
        conn.SetProviderName("SQLite");
        conn.SetDatabase((target / "demo.vtq").string());
        RegArchive::CreateDatabase(conn);
        conn.Disconnect();
        return "-vtq=" + (target / "demo.vtq").string();
    }
    std::vector<std::string> Args(const std::string& target) const {
        std::vector<std::string> a{target, "-t=data,event,report,tags"};
        a.insert(a.end(), Source.begin(), Source.end());
        return a;
    }

    std::filesystem::path Dir;
    std::unique_ptr<emulator::RecorderEmulator> Emu;
    std::vector<std::string> Source;
};

// One download per iteration; the timing covers the program's whole run.
template <class AfterRun>
void Download(benchmark::State& state, DemoRecorder& rec, AfterRun after) {
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = rec.NewTarget(static_cast<int>(state.range(0)));
        rec.Emu->GetDevice().ClearLog();
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        const int code = RunPorlynet(rec.Args(target));
        const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - began;
        if (code != 0) {
            state.SkipWithError(("porlynet ended with " + std::to_string(code)).c_str());
            break;
        }
        after(wall.count());
    }
}

void BM_DownloadTcp(benchmark::State& state) {
    DemoRecorder rec(false);
    double wall = 0, service = 0, exchanges = 0;
    Download(state, rec, [&](double seconds) {
        wall += seconds;
        service += std::chrono::duration<double>(rec.Emu->GetDevice().ServiceTime()).count();
        exchanges += double(rec.Emu->GetDevice().RequestCount());
    });
    if (service > 0) state.counters["wall/service"] = wall / service;
    state.counters["exchanges"] = benchmark::Counter(exchanges, benchmark::Counter::kAvgIterations);
    state.counters["service ms"] = benchmark::Counter(service * 1e3, benchmark::Counter::kAvgIterations);
}

void BM_DownloadPty115200(benchmark::State& state) {
    DemoRecorder rec(true);
    double wall = 0, lineBytes = 0;
    Download(state, rec, [&](double seconds) {
        wall += seconds;
        // Unit, PDU and CRC each way.
        for (const auto& r : rec.Emu->GetDevice().Requests())
            lineBytes += double(r.Pdu.size() + 3 + (r.Answered ? r.ReplySize + 3 : 0));
    });
    if (wall > 0) state.counters["line utilisation"] = lineBytes / (wall * Baud / 10.0);
    state.counters["line bytes"] = benchmark::Counter(lineBytes, benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_DownloadTcp)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadPty115200)->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
