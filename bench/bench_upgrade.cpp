// A firmware image of 1 MiB uploaded to the emulator as the upgrade does it,
// in chunks of 246 bytes: over the pseudo-terminal at a declared 115200 baud,
// where the figure is the line's use (the time its bytes take on such a
// line over the time the upload took), per block of 64 KiB; and over
// loopback TCP, where it is the upload's time over what loopback takes for
// the same bytes and round trips: a bare client replaying the upload's
// requests to a bare peer that does the recorder's work for each chunk
// (reads its offset and length, keeps it in order in an image of its own)
// and answers with the recorder's result, in alternating rounds (Sides.h).
// The bare peer's image is compared with the upload's before the rounds.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ModbusMaster/MBCommand.h"
#include "ModbusMaster/ModbusMaster.h"
#include "ModbusMaster/ModbusRTU.h"
#include "Replayclient.h"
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

// A peer of its own on loopback that answers the requests of each
// connection, in the log's order: an upgrade request as the recorder does
// it (a chunk taken into the image in order, the start checked against the
// image's size) with its result, any other with a reply of the size the
// emulator gave it.
class TBareReplier {
public:
    explicit TBareReplier(const std::vector<emulator::LoggedRequest>& log) {
        for (const auto& r : log)
            if (r.Answered) FReplySizes.push_back(r.ReplySize);
        FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof a;
        if (::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(FListen, 1) != 0 ||
            ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &size) != 0)
            return;
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this] { Serve(); });
    }
    ~TBareReplier() {
        FStop = true;
        ::shutdown(FListen, SHUT_RDWR);
        if (FThread.joinable()) FThread.join();
        ::close(FListen);
    }
    TBareReplier(const TBareReplier&) = delete;
    TBareReplier& operator=(const TBareReplier&) = delete;
    std::uint16_t Port() const { return FPort; }
    // The image the chunks made, and whether every upgrade request succeeded.
    std::vector<std::uint8_t> Image() const {
        std::lock_guard lock(FLock);
        return FImage;
    }
    bool AllTaken() const {
        std::lock_guard lock(FLock);
        return FRefused == 0;
    }

private:
    static std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
        return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
               std::uint32_t{b[at + 3]} << 24;
    }
    // The recorder's result of an upgrade PDU (function, sub-function, ...).
    std::uint8_t Upgrade(const std::vector<std::uint8_t>& pdu) {
        std::lock_guard lock(FLock);
        std::uint8_t result = 0xFF;
        if (pdu.size() >= 7 && pdu[1] == 1) {
            const std::uint32_t offset = Le32(pdu, 2);
            const std::size_t n = pdu[6];
            if (n <= emulator::MaxUpgradeChunk && pdu.size() == 7 + n) {
                if (offset == 0) FImage.clear();
                result = offset == FImage.size() ? 0 : emulator::UpgradeOutOfOrder;
                if (result == 0) FImage.insert(FImage.end(), pdu.begin() + 7, pdu.end());
            }
        } else if (pdu.size() == 6 && pdu[1] == 2) {
            result = Le32(pdu, 2) == FImage.size() ? 0 : emulator::UpgradeSizeMismatch;
        }
        FRefused += result != 0;
        return result;
    }

    void Serve() {
        std::vector<std::uint8_t> frame;
        while (!FStop) {
            const int fd = ::accept(FListen, nullptr, nullptr);
            if (fd < 0) return;
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            for (std::size_t next = 0;; ++next) {
                std::uint8_t head[7];
                if (!benchbare::RecvAll(fd, head, sizeof head)) break;
                frame.resize((std::size_t(head[4]) << 8 | head[5]) - 1);
                if (!benchbare::RecvAll(fd, frame.data(), frame.size())) break;
                const std::uint8_t function = frame.empty() ? 0 : frame[0];
                const bool upgrade = function == emulator::UpgradeFunction;
                const std::uint8_t result = upgrade ? Upgrade(frame) : 0;
                const std::size_t reply = upgrade ? 2 : next < FReplySizes.size() ? FReplySizes[next] : 2;
                frame.assign(7 + reply, 0);
                std::copy(head, head + 4, frame.begin());
                frame[4] = static_cast<std::uint8_t>((reply + 1) >> 8);
                frame[5] = static_cast<std::uint8_t>(reply + 1);
                frame[6] = head[6];
                frame[7] = function;
                if (upgrade) frame[8] = result;
                if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) break;
            }
            ::close(fd);
        }
    }

    std::vector<std::size_t> FReplySizes;
    mutable std::mutex FLock;
    std::vector<std::uint8_t> FImage;
    unsigned FRefused = 0;
    int FListen = -1;
    std::uint16_t FPort = 0;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

void BM_UpgradeOverTcp(benchmark::State& state) {
    emulator::EmulatorOptions options;
    options.TcpPort = 0;
    emulator::RecorderEmulator emu(options);
    auto store = emulator::InstallUpgrade(emu.GetDevice());
    emu.Start();
    auto image = BenchImage();
    const auto ours = [&] {
        ModbusMaster::CModbusEth link("mbtcp://127.0.0.1:" + std::to_string(emu.TcpPort()));
        link.Open();
        Upload(link, image, state);
        link.Close();
    };
    // One upload gives the requests and replies to replay.
    emu.GetDevice().ClearLog();
    ours();
    const std::vector<emulator::LoggedRequest> log = emu.GetDevice().Requests();
    const TBareReplier peer(log);
    benchbare::ReplayClient replay(peer.Port(), log);
    bool replayed = replay.Run();
    if (!replayed || peer.Image() != image || !peer.AllTaken()) {
        state.SkipWithError("the bare peer did not take the image the upload sent");
        emu.Stop();
        return;
    }
    benchsides::TSides sides;
    for (auto _ : state) {
        if (state.error_occurred()) break;
        emu.GetDevice().ClearLog();
        state.SetIterationTime(sides.Round(ours, [&] { replayed = replay.Run() && replayed; }));
    }
    if (!replayed) state.SkipWithError("the bare peer did not answer the replay");
    state.counters["requests"] = static_cast<double>(log.size());
    state.counters["bare ms"] = benchsides::MedianOf(sides.B()) * 1e3;
    Finish(state, *store, image, "BM_UpgradeOverTcp", "upload / bare loopback replay", benchsides::PerBlock(sides.A(), sides.B(), 2));
    emu.Stop();
}
BENCHMARK(BM_UpgradeOverTcp)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

RS_BENCH_MAIN();
