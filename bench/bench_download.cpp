// The loader program downloading the demo recorder. Over loopback TCP the
// reference is a minimal client that replays the loader's own request
// sequence (the emulator's request log of a download) over the same kind of
// link and waits for each reply, once in this process and once in a child
// process of its own, as the loader is; the loader's process start-up (a run that
// only prints its usage) is timed in the same rounds and reported apart, and
// the ratio takes it off the loader's time. Over a pseudo-terminal paced at
// a declared 115200 baud: the line utilisation, bytes both ways on the line
// over what the line could carry in that time. Argument: the target, 0 a
// native folder, 1 a new archive database.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include "tools/recorder-emulator/DemoProfile.h"
#include "tools/recorder-emulator/RecorderEmulator.h"

namespace {

constexpr unsigned Baud = 115200;

// Processor seconds (user and system) of the last run.
double LastRunCpu = 0;

int RunPorlynet(std::vector<std::string> args) { return RunProgram(PORLYNET_PROGRAM, std::move(args), &LastRunCpu); }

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

// Replays logged requests over TCP, one connection per logged connection,
// each request sent whole and its reply read whole before the next.
class ReplayClient {
public:
    ReplayClient(std::uint16_t port, std::vector<emulator::LoggedRequest> log) : FPort(port), FLog(std::move(log)) {}
    ~ReplayClient() { Close(); }

    // False when a reply does not come.
    bool Run() {
        std::uint64_t connection = 0;
        for (const auto& r : FLog) {
            if (!r.Answered) continue;
            if (FFd < 0 || r.Connection != connection) {
                Close();
                if (!Connect()) return false;
                connection = r.Connection;
            }
            std::vector<std::uint8_t> frame{std::uint8_t(r.Transaction >> 8), std::uint8_t(r.Transaction), 0, 0,
                                            std::uint8_t((r.Pdu.size() + 1) >> 8), std::uint8_t(r.Pdu.size() + 1),
                                            r.Unit};
            frame.insert(frame.end(), r.Pdu.begin(), r.Pdu.end());
            if (!SendAll(frame.data(), frame.size())) return false;
            std::uint8_t head[7];
            if (!ReadAll(head, sizeof head)) return false;
            const std::size_t rest = (std::size_t(head[4]) << 8 | head[5]) - 1;
            FReply.resize(rest);
            if (!ReadAll(FReply.data(), rest)) return false;
        }
        Close();
        return true;
    }

private:
    bool Connect() {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (FFd < 0) return false;
        const int one = 1;
        ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(FPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(FFd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    }
    void Close() {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
    }
    bool SendAll(const std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            const ssize_t k = ::send(FFd, p, n, MSG_NOSIGNAL);
            if (k <= 0) return false;
            p += k;
            n -= static_cast<std::size_t>(k);
        }
        return true;
    }
    bool ReadAll(std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            const ssize_t k = ::recv(FFd, p, n, 0);
            if (k <= 0) return false;
            p += k;
            n -= static_cast<std::size_t>(k);
        }
        return true;
    }

    std::uint16_t FPort;
    std::vector<emulator::LoggedRequest> FLog;
    std::vector<std::uint8_t> FReply;
    int FFd = -1;
};

// The replay run in a child process of its own, as the loader runs: waking
// a peer thread of one's own process is cheaper than waking another
// process, so the in-process replay flatters the reference. The child times
// its own run (no fork or exit in it) and hands the seconds back through a
// pipe; a negative figure is a failed run.
double ReplayInChild(ReplayClient& replay) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        ::close(fds[0]);
        bool ok = false;
        double seconds = benchsides::Seconds([&] { ok = replay.Run(); });
        if (!ok) seconds = -1;
        const bool sent = ::write(fds[1], &seconds, sizeof seconds) == static_cast<ssize_t>(sizeof seconds);
        ::_exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    double seconds = -1;
    if (::read(fds[0], &seconds, sizeof seconds) != static_cast<ssize_t>(sizeof seconds)) seconds = -1;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds : -1;
}

void BM_DownloadTcp(benchmark::State& state) {
    DemoRecorder rec(false);
    const int kind = static_cast<int>(state.range(0));
    // One download gives the sequence to replay.
    rec.Emu->GetDevice().ClearLog();
    if (RunPorlynet(rec.Args(rec.NewTarget(kind))) != 0) {
        state.SkipWithError("porlynet failed");
        return;
    }
    ReplayClient replay(rec.Emu->TcpPort(), rec.Emu->GetDevice().Requests());
    const std::size_t exchanges = rec.Emu->GetDevice().RequestCount();
    benchsides::TSides sides;
    std::vector<double> cpu, childReplay;
    bool ok = true;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string target = rec.NewTarget(kind);
        state.ResumeTiming();
        state.SetIterationTime(sides.Round(
                                           [&] {
                                               ok &= RunPorlynet(rec.Args(target)) == 0;
                                               cpu.push_back(LastRunCpu);
                                           },
                                           [&] { ok &= replay.Run(); },
                                           [&] { ok &= RunPorlynet({"-help"}) == 0; },
                                           [&] {
                                               childReplay.push_back(ReplayInChild(replay));
                                               ok &= childReplay.back() >= 0;
                                           }));
        if (!ok) {
            state.SkipWithError("a download or its replay failed");
            return;
        }
    }
    std::vector<double> loader;
    for (std::size_t i = 0; i < sides.A().size(); ++i) loader.push_back(sides.A()[i] - sides.Times(2)[i]);
    const std::string name = "BM_DownloadTcp/" + std::to_string(kind);
    benchsides::Report(state, name, "loader after start-up / replay (time)", benchsides::PerBlock(loader, sides.B(), 3));
    benchsides::Report(state, name, "loader after start-up / replay in a process of its own (time)",
                       benchsides::PerBlock(loader, childReplay, 3));
    state.counters["exchanges"] = static_cast<double>(exchanges);
    state.counters["replay ms"] = benchsides::MedianOf(sides.B()) * 1e3;
    state.counters["replay in own process ms"] = benchsides::MedianOf(childReplay) * 1e3;
    state.counters["start-up ms"] = benchsides::MedianOf(sides.Times(2)) * 1e3;
    state.counters["loader cpu ms"] = benchsides::MedianOf(cpu) * 1e3;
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

BENCHMARK(BM_DownloadTcp)->Arg(0)->Arg(1)->Iterations(45)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DownloadPty115200)->Arg(0)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

RS_BENCH_MAIN();
