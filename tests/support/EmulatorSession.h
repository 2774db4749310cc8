#pragma once
// An emulated recorder in the test process on the links a test asks for,
// the recorder functions installed on it, and the master's link to it.
// The tests that talk to the emulator share this set-up so that every one
// of them starts, reaches and stops the device the same way.

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ModbusMaster/ModbusMaster.h"
#include "ModbusMaster/ModbusRTU.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/RecorderEmulator.h"
#include "tools/recorder-emulator/RecorderFunctions.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace testsupport {

enum class Link { Tcp, Udp, Pty };

inline const char* LinkName(Link link) { return link == Link::Tcp ? "Tcp" : link == Link::Udp ? "Udp" : "Pty"; }

// A path in the temporary folder for the link to a pseudo-terminal; the
// process id and a count keep parallel test processes and successive
// sessions of one process apart.
inline std::string PtyLinkPath(const std::string& tag) {
    static int count = 0;
    return (std::filesystem::temp_directory_path() /
            (tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(++count)))
        .string();
}

// The options of an emulator of `unit` serving the links: TCP and UDP on
// free loopback ports, a pseudo-terminal linked under `tag`.
inline emulator::EmulatorOptions EmulatorOn(std::initializer_list<Link> links, std::uint8_t unit,
                                            const std::string& tag = "emulator") {
    emulator::EmulatorOptions o;
    o.Unit = unit;
    for (const Link link : links) {
        if (link == Link::Tcp) o.TcpPort = 0;
        if (link == Link::Udp) o.UdpPort = 0;
        if (link == Link::Pty) o.PtyLink = PtyLinkPath(tag);
    }
    return o;
}

// The reply time-out of a test's own set-up traffic, such as reading the
// device information a fixture then serves a configuration for: a loaded
// machine may hold a thread back for longer than a link's second, and
// nothing the test checks depends on it.
inline constexpr std::uint32_t SetupReplyTimeoutMs = 10000;

// The largest reply the recorder fits into one frame of the link.
inline std::size_t MaxReplyPduOn(Link link) {
    return link == Link::Pty ? emulator::MaxReplyPdu : emulator::MaxNetworkPdu;
}

// The emulator runs from construction to destruction; the session's own
// link, once connected, is closed before the emulator stops.
class EmulatorSession {
public:
    explicit EmulatorSession(emulator::EmulatorOptions options)
        : FEmu(std::make_unique<emulator::RecorderEmulator>(std::move(options))) {
        FEmu->Start();
    }
    EmulatorSession(Link link, std::uint8_t unit, const std::string& tag = "emulator")
        : EmulatorSession(EmulatorOn({link}, unit, tag)) {}
    EmulatorSession(const EmulatorSession&) = delete;
    EmulatorSession& operator=(const EmulatorSession&) = delete;
    ~EmulatorSession() { Stop(); }

    // The recorder functions over an empty store.
    const std::shared_ptr<emulator::RecorderStore>& InstallRecorder() {
        FStore = std::make_shared<emulator::RecorderStore>();
        emulator::InstallRecorder(Dev(), FStore);
        return FStore;
    }
    // The recorder functions over a store filled from the profile.
    const std::shared_ptr<emulator::RecorderStore>& InstallProfile(const emulator::RecorderProfile& profile) {
        FStore = emulator::InstallRecorderProfile(Dev(), profile);
        return FStore;
    }

    // A master link to the emulator, not yet open.
    std::unique_ptr<ModbusMaster::CBaseModbus> NewLink(Link link) {
        if (link == Link::Pty)
            return std::make_unique<ModbusMaster::CModbusRTU>(FEmu->PtyLink(), 115200, ModbusMaster::mbpNone,
                                                              ModbusMaster::mbsOne);
        return std::make_unique<ModbusMaster::CModbusEth>(
            link == Link::Tcp ? "mbtcp://127.0.0.1:" + std::to_string(FEmu->TcpPort())
                              : "mbudp://127.0.0.1:" + std::to_string(FEmu->UdpPort()));
    }
    // Opens the session's own link; a reply time-out other than 0 is set
    // before the link opens, since a TCP connect waits that long too.
    ModbusMaster::CBaseModbus& Connect(Link link, std::uint32_t replyTimeoutMs = 0) {
        FLink = NewLink(link);
        if (replyTimeoutMs != 0) FLink->SetReplyTimeout(replyTimeoutMs);
        FLink->Open();
        return *FLink;
    }

    emulator::RecorderEmulator& Emulator() { return *FEmu; }
    const emulator::RecorderEmulator& Emulator() const { return *FEmu; }
    emulator::Device& Dev() { return FEmu->GetDevice(); }
    emulator::RecorderStore& Store() { return *FStore; }
    ModbusMaster::CBaseModbus& Transport() { return *FLink; }

    // The request PDUs the device received, in order.
    std::vector<emulator::Bytes> Pdus() const {
        std::vector<emulator::Bytes> out;
        for (const auto& r : FEmu->GetDevice().Requests()) out.push_back(r.Pdu);
        return out;
    }

protected:
    // Closes the session's link and stops the emulator; a second call does
    // nothing. A derived session whose handlers use its own members calls
    // it first in its destructor, so no request is served while they go.
    void Stop() {
        if (FLink) FLink->Close();
        FLink.reset();
        FEmu->Stop();
    }

private:
    std::unique_ptr<emulator::RecorderEmulator> FEmu;
    std::shared_ptr<emulator::RecorderStore> FStore;
    std::unique_ptr<ModbusMaster::CBaseModbus> FLink;
};

// A session whose recorder holds a profile's records and archive, the
// archive answering within the frames of `link`; a test's override sees
// every archive request first and answers those it returns a reply for.
class ArchiveSession : public EmulatorSession {
public:
    using Override = std::function<std::optional<emulator::Bytes>(const emulator::Bytes& request)>;

    ArchiveSession(const emulator::RecorderProfile& profile, Link link, std::uint8_t unit, const std::string& tag)
        : EmulatorSession(link, unit, tag) {
        InstallProfile(profile);
        FArchive = emulator::InstallArchiveProfile(Dev(), profile, MaxReplyPduOn(link));
        auto archive = FArchive;
        Dev().SetHandler(emulator::ArchiveFunction, [this, archive](const emulator::Bytes& request) {
            if (FOverride)
                if (auto reply = FOverride(request)) return *reply;
            return archive->Serve(request);
        });
    }

    ~ArchiveSession() { Stop(); }

    emulator::ArchiveStore& Archive() { return *FArchive; }
    void SetOverride(Override o) { FOverride = std::move(o); }

private:
    std::shared_ptr<emulator::ArchiveStore> FArchive;
    Override FOverride;
};

}  // namespace testsupport
