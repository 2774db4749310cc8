// Exchanges per second over loopback TCP against the emulator: the master,
// and the OPC server's own master, each side by side with libmodbus's
// client doing the same reads in the same rounds, and the ratio of the two
// rates for each read size.

#include <benchmark/benchmark.h>
#include <modbus.h>

#include <string>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "Sides.h"
#include "opc/server/ModbusTransport.h"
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

// libmodbus's client on the emulator; null (the benchmark skipped) when it cannot connect.
modbus_t* ConnectLibmodbus(benchmark::State& state) {
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", Emulator->TcpPort());
    modbus_set_slave(ctx, Unit);
    if (modbus_connect(ctx) == 0) return ctx;
    state.SkipWithError("libmodbus cannot connect");
    modbus_free(ctx);
    return nullptr;
}

std::string Url() { return "mbtcp://127.0.0.1:" + std::to_string(Emulator->TcpPort()); }

// Each iteration does the same read with both clients, the one that goes
// first alternating, so load that comes and goes on the machine falls on
// both alike. The benchmark's own time is the master's; the ratio is the
// master's rate over libmodbus's, with its quartiles.
void BM_ReadHoldingSideBySide(benchmark::State& state) {
    const auto count = static_cast<std::uint16_t>(state.range(0));
    ModbusMaster::CModbusEth master(Url());
    modbus_t* ctx = ConnectLibmodbus(state);
    if (!ctx) return;
    std::uint16_t values[125];
    benchsides::TSides sides;
    for (auto _ : state) {
        TReadHolding read(0, count);
        int got = 0;
        state.SetIterationTime(sides.Round([&] { master.Transact(Unit, read); },
                                           [&] { got = modbus_read_registers(ctx, 0, count, values); }));
        if (read.Value(count - 1u) != count - 1u || got != count || values[count - 1] != count - 1) {
            state.SkipWithError("a read came back wrong");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    double peer = 0;
    for (double t : sides.B()) peer += t;
    if (peer > 0) state.counters["libmodbus_per_second"] = static_cast<double>(sides.B().size()) / peer;
    benchsides::Report(state, "BM_ReadHoldingSideBySide/" + std::to_string(count), "master / libmodbus (speed)",
                       benchsides::PerBlock(sides.B(), sides.A(), 2));
    modbus_close(ctx);
    modbus_free(ctx);
}

BENCHMARK(BM_ReadHoldingSideBySide)
    ->Arg(1)
    ->Arg(10)
    ->Arg(125)
    ->Iterations(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The OPC server's master: one message, reused as the server's poll does.
void BM_OpcReadHoldingSideBySide(benchmark::State& state) {
    const auto count = static_cast<std::uint16_t>(state.range(0));
    opcserver::CModbusEth master;
    if (master.SetUrl("mbtcp://127.0.0.1:" + std::to_string(Emulator->TcpPort())) != opcserver::S_OK) {
        state.SkipWithError("bad url");
        return;
    }
    modbus_t* ctx = ConnectLibmodbus(state);
    if (!ctx) return;
    std::uint16_t values[125];
    benchsides::TSides sides;
    opcserver::TModbusCommand3 read(0, count);
    for (auto _ : state) {
        opcserver::HRESULT result = 0;
        int got = 0;
        state.SetIterationTime(sides.Round([&] { result = master.Transact(Unit, read, 1000, 0); },
                                           [&] { got = modbus_read_registers(ctx, 0, count, values); }));
        if (result != opcserver::S_OK || read.GetWord(count - 1u) != count - 1u || got != count ||
            values[count - 1] != count - 1) {
            state.SkipWithError("a read came back wrong");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    benchsides::Report(state, "BM_OpcReadHoldingSideBySide/" + std::to_string(count), "opc master / libmodbus (speed)",
                       benchsides::PerBlock(sides.B(), sides.A(), 2));
    master.Close();
    modbus_close(ctx);
    modbus_free(ctx);
}

BENCHMARK(BM_OpcReadHoldingSideBySide)
    ->Arg(1)
    ->Arg(125)
    ->Iterations(4000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchsides::PrintLines();
    emu.Stop();
    return 0;
}
