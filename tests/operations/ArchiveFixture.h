#pragma once
// An emulated recorder with its archive on every link, and a conversation
// whose waits are recorded instead of slept, for the archive download tests.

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

namespace testsupport {

using namespace Registrator;
using emulator::Bytes;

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

inline void PutLE32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace testsupport
