// A firmware image of 1 MiB uploaded to the emulator as the upgrade does it,
// in chunks of 246 bytes: over the pseudo-terminal at a declared 115200 baud,
// where the figure is the line's use (the time its bytes take on such a
// line over the time the upload took), and over loopback TCP, where it is
// the wall time over the time the emulator itself spent on the requests.
// Both come per block of 64 KiB.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "ModbusMaster/MBCommand.h"
#include "ModbusMaster/ModbusMaster.h"
#include "ModbusMaster/ModbusRTU.h"
#include "Sides.h"
#include "base/Vystream.h"
#include "tools/recorder-emulator/RecorderEmulator.h"
#include "tools/recorder-emulator/UpgradeFunction.h"

namespace {

constexpr std::uint8_t UpgradeBenchUnit = 1;
constexpr unsigned UpgradeBenchBaud = 115200;
constexpr std::uint32_t ImageSize = 1 << 20;
constexpr std::uint32_t BlockSize = 1 << 16;

std::vector<std::uint8_t> BenchImage() {
    std::vector<std::uint8_t> image(ImageSize);
    for (std::uint32_t i = 0; i < ImageSize; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 5);
    return image;
}

struct TBlockTimes {
    std::vector<double> Seconds;     // wall time of each block
    std::vector<double> LineBytes;   // serial frames of each block, both ways
};

// The upload loop of the upgrade thread: the chunks from offset 0, then
// the install command.
TBlockTimes Upload(ModbusMaster::CBaseModbus& link, std::vector<std::uint8_t>& image, benchmark::State& state) {
    TBlockTimes times;
    VyStream::TFixedMemoryStream stream(image.data(), static_cast<std::int32_t>(image.size()));
    ModbusMaster::TUpgradeWriteCommand chunk;
    auto began = std::chrono::steady_clock::now();
    double bytes = 0;
    std::uint32_t blockEnd = BlockSize;
    for (std::uint32_t offset = 0; offset < ImageSize;) {
        const std::uint32_t n = chunk.SetChunk(offset, stream);
        link.Transact(UpgradeBenchUnit, chunk);
        if (chunk.Status() != 0) {
            state.SkipWithError("a chunk was refused");
            return times;
        }
        // Unit, function, sub-function, offset, length, bytes, CRC; the
        // reply is unit, function, result, CRC.
        bytes += (n + 10) + 5;
        offset += n;
        if (offset >= blockEnd || offset == ImageSize) {
            blockEnd += BlockSize;
            const auto now = std::chrono::steady_clock::now();
            times.Seconds.push_back(std::chrono::duration<double>(now - began).count());
            times.LineBytes.push_back(bytes);
            began = now;
            bytes = 0;
        }
    }
    ModbusMaster::TUpgradeStartCommand start(ImageSize);
    link.Transact(UpgradeBenchUnit, start);
    if (start.Status() != 0) state.SkipWithError("the image was not installed");
    return times;
}

// Whether the image arrived whole, and the figures.
void Finish(benchmark::State& state, const emulator::UpgradeStore& store, const std::vector<std::uint8_t>& image,
            const std::string& name, const std::string& label, const std::vector<double>& ratios) {
    if (store.Image() != image) state.SkipWithError("the image arrived spoilt");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * ImageSize);
    benchsides::Report(state, name, label, ratios);
}

void BM_UpgradeOverPty(benchmark::State& state) {
    emulator::EmulatorOptions options;
    options.PtyLink = "/tmp/bench-upgrade-" + std::to_string(::getpid());
    options.PtyBaud = UpgradeBenchBaud;
    emulator::RecorderEmulator emu(options);
    auto store = emulator::InstallUpgrade(emu.GetDevice());
    emu.Start();
    auto image = BenchImage();
    std::vector<double> use;
    for (auto _ : state) {
        ModbusMaster::CModbusRTU link(emu.PtyLink(), UpgradeBenchBaud, ModbusMaster::mbpNone, ModbusMaster::mbsOne);
        link.Open();
        const TBlockTimes t = Upload(link, image, state);
        for (std::size_t i = 0; i < t.Seconds.size(); ++i)
            use.push_back(t.LineBytes[i] * 10.0 / UpgradeBenchBaud / t.Seconds[i]);
        link.Close();
    }
    Finish(state, *store, image, "BM_UpgradeOverPty", "line utilisation (line time / elapsed)", use);
    emu.Stop();
}
BENCHMARK(BM_UpgradeOverPty)->Iterations(1)->Unit(benchmark::kSecond);

void BM_UpgradeOverTcp(benchmark::State& state) {
    emulator::EmulatorOptions options;
    options.TcpPort = 0;
    emulator::RecorderEmulator emu(options);
    auto store = emulator::InstallUpgrade(emu.GetDevice());
    emu.Start();
    auto image = BenchImage();
    std::vector<double> ratio;
    for (auto _ : state) {
        ModbusMaster::CModbusEth link("mbtcp://127.0.0.1:" + std::to_string(emu.TcpPort()));
        link.Open();
        emu.GetDevice().ClearLog();
        const auto began = std::chrono::steady_clock::now();
        const TBlockTimes t = Upload(link, image, state);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        const double service = std::chrono::duration<double>(emu.GetDevice().ServiceTime()).count();
        if (service > 0) ratio.push_back(wall / service);
        state.counters["wall_s"] = wall;
        state.counters["service_s"] = service;
        link.Close();
    }
    Finish(state, *store, image, "BM_UpgradeOverTcp", "wall time / emulator service time", ratio);
    emu.Stop();
}
BENCHMARK(BM_UpgradeOverTcp)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

RS_BENCH_MAIN();
