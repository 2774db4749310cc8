// Tape data read piece by piece over TCP, UDP and a serial line with each
// tape-data message: the bytes must be what the recorder holds.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "ModbusMaster/ModbusRTU.h"
#include "operations/Regconfigop.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/RecorderEmulator.h"
#include "tools/recorder-emulator/RecorderFunctions.h"

using namespace Registrator;
using emulator::Bytes;

namespace {

constexpr std::uint8_t Unit = 3;

constexpr std::uint32_t V(unsigned a, unsigned b, unsigned c, unsigned d = 0) {
    return a << 24 | b << 16 | c << 8 | d;
}

enum class Link { Tcp, Udp, Pty };

// An emulated recorder on one link with the recorder functions of a
// profile and its archive; sub-functions of 0x67 may be overridden.
class ArchiveRecorder {
public:
    using Override = std::function<std::optional<Bytes>(const Bytes& request)>;

    ArchiveRecorder(const emulator::RecorderProfile& profile, Link link = Link::Tcp) {
        emulator::EmulatorOptions o;
        o.Unit = Unit;
        if (link == Link::Tcp) o.TcpPort = 0;
        if (link == Link::Udp) o.UdpPort = 0;
        if (link == Link::Pty)
            o.PtyLink = (std::filesystem::temp_directory_path() /
                         ("archive-" + std::to_string(::getpid()) + "-" + std::to_string(++Counter())))
                            .string();
        FEmu = std::make_unique<emulator::RecorderEmulator>(o);
        FEmu->Start();
        FStore = emulator::InstallRecorderProfile(FEmu->GetDevice(), profile);
        FArchive = emulator::InstallArchiveProfile(
            FEmu->GetDevice(), profile, link == Link::Pty ? emulator::MaxReplyPdu : emulator::MaxNetworkPdu);
        auto archive = FArchive;
        FEmu->GetDevice().SetHandler(0x67, [this, archive](const Bytes& request) {
            if (FOverride)
                if (auto reply = FOverride(request)) return *reply;
            return archive->Serve(request);
        });
        if (link == Link::Pty)
            FLink = std::make_unique<ModbusMaster::CModbusRTU>(FEmu->PtyLink(), 115200, ModbusMaster::mbpNone,
                                                               ModbusMaster::mbsOne);
        else
            FLink = std::make_unique<ModbusMaster::CModbusEth>(
                (link == Link::Tcp ? "mbtcp://127.0.0.1:" + std::to_string(FEmu->TcpPort())
                                   : "mbudp://127.0.0.1:" + std::to_string(FEmu->UdpPort())));
        FLink->Open();
    }
    ~ArchiveRecorder() {
        FLink->Close();
        FLink.reset();
        FEmu->Stop();
    }
    ModbusMaster::CBaseModbus& Transport() { return *FLink; }
    emulator::Device& Dev() { return FEmu->GetDevice(); }
    emulator::RecorderStore& Store() { return *FStore; }
    emulator::ArchiveStore& Archive() { return *FArchive; }
    void SetOverride(Override o) { FOverride = std::move(o); }
    std::vector<Bytes> Pdus() const {
        std::vector<Bytes> out;
        for (const auto& r : FEmu->GetDevice().Requests()) out.push_back(r.Pdu);
        return out;
    }

private:
    static int& Counter() {
        static int n = 0;
        return n;
    }
    std::unique_ptr<emulator::RecorderEmulator> FEmu;
    std::shared_ptr<emulator::RecorderStore> FStore;
    std::shared_ptr<emulator::ArchiveStore> FArchive;
    std::unique_ptr<ModbusMaster::CBaseModbus> FLink;
    Override FOverride;
};

// A conversation of that firmware whose pauses are only recorded.
struct Conversation {
    explicit Conversation(std::uint32_t firmware) {
        Op.FirmwareVersion = firmware;
        Op.Wait = [this](std::uint32_t ms) { Waits.push_back(ms); };
    }
    TRegConfigOp Op;
    std::vector<std::uint32_t> Waits;
};

[[maybe_unused]] void PutLE32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

namespace {

void SetArgument(ModbusMaster::TBaseModbusMessage& command, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) command.RequestData()[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Reads a tape to its end status; the piece count is bounded by the size.
Bytes DownloadTape(ModbusMaster::CBaseModbus& transport, ModbusMaster::TModbusReadTapeDataCommand2x& command,
                   std::uint32_t tape, std::size_t expectedSize) {
    Bytes out;
    for (std::size_t pieces = 0; pieces <= expectedSize + 1; ++pieces) {
        SetArgument(command, 1, tape);
        SetArgument(command, 5, static_cast<std::uint32_t>(out.size()));
        MBTransact(transport, Unit, command);
        if (command.Status() == emulator::TapeEndStatus) return out;
        EXPECT_EQ(command.Status(), 0);
        EXPECT_GT(command.ByteCount(), 0u);
        const std::uint8_t* data = dynamic_cast<ModbusMaster::TModbusReadTapeDataCommand3*>(&command)
                                       ? static_cast<ModbusMaster::TModbusReadTapeDataCommand3&>(command).TapeData()
                                       : static_cast<ModbusMaster::TModbusReadTapeDataCommand2&>(command).TapeData();
        out.insert(out.end(), data, data + command.ByteCount());
    }
    ADD_FAILURE() << "tape " << tape << " does not end";
    return out;
}

class TapeData : public ::testing::TestWithParam<std::tuple<Link, std::uint32_t>> {};

}  // namespace

TEST_P(TapeData, EqualsWhatTheRecorderHolds) {
    const auto& [link, firmware] = GetParam();
    auto profile = emulator::MakeRecorderProfile("2.1.160");
    profile.Archive.Tapes.resize(4);
    profile.Archive.Tapes[0].Data.clear();  // a tape without data ends at once
    ArchiveRecorder rec(profile, link);
    TRegConfigOp op;
    op.FirmwareVersion = firmware;
    const auto command = CreateTapeDataCommand(op);
    std::size_t largestPiece = 0;
    for (const auto& tape : profile.Archive.Tapes) {
        EXPECT_EQ(DownloadTape(rec.Transport(), *command, tape.Id, tape.Data.size()), tape.Data) << tape.Id;
        largestPiece = std::max<std::size_t>(largestPiece, command->ByteCount());
    }
    // Past the end and for an unknown tape the recorder answers with a status.
    SetArgument(*command, 1, profile.Archive.Tapes[1].Id);
    SetArgument(*command, 5, 1u << 20);
    MBTransact(rec.Transport(), Unit, *command);
    EXPECT_EQ(command->Status(), emulator::TapeEndStatus);
    EXPECT_EQ(command->ByteCount(), 0u);
    SetArgument(*command, 1, 1);
    SetArgument(*command, 5, 0);
    MBTransact(rec.Transport(), Unit, *command);
    EXPECT_EQ(command->Status(), emulator::TapeUnknownStatus);

    // Serial replies stay within a frame; the wide message uses the network buffer.
    std::size_t pieceLimit = 0;
    const bool wide = command->RequestData()[0] == 8;
    if (link == Link::Pty)
        pieceLimit = emulator::MaxReplyPdu - (wide ? 4 : 3);
    else
        pieceLimit = wide ? emulator::MaxNetworkPdu - 4 : 255;
    std::size_t largest = 0;
    for (const auto& tape : profile.Archive.Tapes) largest = std::max(largest, tape.Data.size());
    EXPECT_LE(largestPiece, pieceLimit);
    EXPECT_GT(largest, pieceLimit);  // the fixture does make the download piece-wise
}

INSTANTIATE_TEST_SUITE_P(Links, TapeData,
                         ::testing::Combine(::testing::Values(Link::Tcp, Link::Udp, Link::Pty),
                                            ::testing::Values(V(1, 8, 0), V(2, 1, 0), V(2, 1, 160))),
                         [](const auto& info) {
                             const Link link = std::get<0>(info.param);
                             const std::uint32_t v = std::get<1>(info.param);
                             return std::string(link == Link::Tcp ? "Tcp" : link == Link::Udp ? "Udp" : "Pty") +
                                    "_" + std::to_string(v >> 24) + "_" + std::to_string((v >> 16) & 0xFF) + "_" +
                                    std::to_string((v >> 8) & 0xFF);
                         });
