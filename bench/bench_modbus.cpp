// Exchanges per second over loopback TCP against the emulator: the master
// side by side with libmodbus's client doing the same reads in the same
// run, and the ratio of the two rates for each read size.

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "tools/recorder-emulator/RecorderEmulator.h"

namespace {

constexpr std::uint8_t Unit = 1;
emulator::RecorderEmulator* Emulator = nullptr;

class TReadHolding : public ModbusMaster::TBaseModbusMessage {
public:
    TReadHolding(std::uint16_t address, std::uint16_t count) : FCount(count) {
        SetRequestFunction(3);
        ModbusMaster::PduSetWordBE(Request(), 0, address);
        ModbusMaster::PduSetWordBE(Request(), 2, count);
        SetRequestLength(6);
    }
    bool ParseReply() override {
        return ReplyDataLength() == 1u + 2u * FCount && ReplyData()[0] == 2 * FCount;
    }
    std::uint16_t Value(std::size_t i) const { return ModbusMaster::PduGetWordBE(Reply(), 1 + 2 * i); }

private:
    std::uint16_t FCount;
};

std::string Url() { return "mbtcp://127.0.0.1:" + std::to_string(Emulator->TcpPort()); }

// Each iteration does the same read with both clients, one right after the
// other, so load that comes and goes on the machine falls on both alike.
// The benchmark's own time is the master's; the counters give libmodbus's
// rate and the ratio of the master's rate to it.
void BM_ReadHoldingSideBySide(benchmark::State& state) {
    const auto count = static_cast<std::uint16_t>(state.range(0));
    ModbusMaster::CModbusEth master(Url());
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", Emulator->TcpPort());
    modbus_set_slave(ctx, Unit);
    if (modbus_connect(ctx) != 0) {
        state.SkipWithError("libmodbus cannot connect");
        modbus_free(ctx);
        return;
    }
    std::uint16_t values[125];
    using Clock = std::chrono::steady_clock;
    double masterSeconds = 0, libmodbusSeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        TReadHolding read(0, count);
        master.Transact(Unit, read);
        const auto t1 = Clock::now();
        const int got = modbus_read_registers(ctx, 0, count, values);
        const auto t2 = Clock::now();
        if (read.Value(count - 1u) != count - 1u || got != count || values[count - 1] != count - 1) {
            state.SkipWithError("a read came back wrong");
            break;
        }
        const double m = std::chrono::duration<double>(t1 - t0).count();
        masterSeconds += m;
        libmodbusSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(m);
    }
    state.SetItemsProcessed(state.iterations());
    if (masterSeconds > 0 && libmodbusSeconds > 0) {
        state.counters["libmodbus_per_second"] = static_cast<double>(state.iterations()) / libmodbusSeconds;
        state.counters["ratio"] = libmodbusSeconds / masterSeconds;
    }
    modbus_close(ctx);
    modbus_free(ctx);
}

BENCHMARK(BM_ReadHoldingSideBySide)
    ->Arg(1)
    ->Arg(10)
    ->Arg(125)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5);

// The console's report, then the median ratio of each read size.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
            auto rate = r.counters.find("items_per_second");
            auto peer = r.counters.find("libmodbus_per_second");
            auto ratio = r.counters.find("ratio");
            if (rate == r.counters.end() || peer == r.counters.end() || ratio == r.counters.end()) continue;
            char line[256];
            std::snprintf(line, sizeof line, "%s: master %.0f, libmodbus %.0f exchanges/s, ratio %.2f",
                          r.run_name.str().c_str(), rate->second.value, peer->second.value, ratio->second.value);
            FLines.emplace_back(line);
        }
    }
    void PrintRatios() const {
        std::printf("\n");
        for (const auto& line : FLines) std::printf("%s\n", line.c_str());
    }

private:
    std::vector<std::string> FLines;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    emulator::EmulatorOptions options;
    options.Unit = Unit;
    options.TcpPort = 0;
    emulator::RecorderEmulator emu(options);
    emu.Start();
    for (std::uint16_t i = 0; i < 125; ++i) emu.GetDevice().SetHoldingRegister(i, i);
    Emulator = &emu;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    emu.Stop();
    return 0;
}
