// The OPC server's copy of a recorder's tapes into the archive folder over
// a pseudo-terminal that the emulator paces at 115 200 baud, as line
// utilisation: the bytes of every request and reply frame on the line over
// what the line could carry in the time the copy took (ten bits a byte).
// What is missing from 1 is the turnaround of the exchanges and the
// millisecond the copy leaves the line free after each block.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "support/TempDir.h"
#include "tests/opc/server/RecorderBench.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"

namespace {

constexpr unsigned Baud = 115200;
constexpr std::size_t TapeBytes = 6000;
constexpr unsigned Tapes = 2;

// RTU frames: unit, PDU, CRC.
std::size_t LineBytes(const std::vector<emulator::LoggedRequest>& log)
{
    std::size_t n = 0;
    for (const auto& r : log)
        n += r.Pdu.size() + 3 + (r.Answered ? r.ReplySize + 3 : 0);
    return n;
}

void BM_ArchiveCopyOverThePty(benchmark::State& state)
{
    testsupport::TempDir dir;
    recorderbench::RecorderBench bench(testsupport::Link::Pty, Baud);
    const auto p = emulator::MakeRecorderProfile("2.1.160");
    bench.Add(1, p).SetCounts(emulator::ProfileCounts(p));
    emulator::ArchiveContent content;
    for (unsigned i = 0; i < Tapes; ++i) {
        emulator::EmulatedTape t;
        t.Id = 0x100 + i;
        t.Data = emulator::ForgeTapeBytes(t.Id, TapeBytes);
        content.Tapes.push_back(std::move(t));
    }
    auto store = std::make_shared<emulator::ArchiveStore>(std::move(content), emulator::MaxReplyPdu);
    emulator::InstallArchive(bench.emu.GetDevice(), store);
    bench.Start();
    bench.plant.Net("Line").syncDir = dir.Path.string();
    auto& device = bench.Device();
    device.sync = true;
    if (device.IdentifyForArchiveCopy() != 0) {
        state.SkipWithError("the recorder was not identified");
        return;
    }
    std::size_t bytes = 0;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(dir.Path / "Line");
        bench.emu.GetDevice().ClearLog();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        const int r = device.CopyArchiveTapes();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r != 0) {
            state.SkipWithError("the copy failed");
            return;
        }
        state.PauseTiming();
        bytes += LineBytes(bench.emu.GetDevice().Requests());
        state.ResumeTiming();
    }
    state.counters["line_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
    state.counters["utilisation"] = static_cast<double>(bytes) / (seconds * Baud / 10.0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * Tapes * TapeBytes);
}
BENCHMARK(BM_ArchiveCopyOverThePty)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

BENCHMARK_MAIN();
