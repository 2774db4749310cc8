// recorder-emulator: serves the device side until SIGINT or SIGTERM.

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <exception>
#include <iostream>
#include <system_error>

#include "tools/recorder-emulator/DemoPlant.h"
#include "tools/recorder-emulator/DemoProfile.h"
#include "tools/recorder-emulator/DeviceKinds.h"
#include "tools/recorder-emulator/EmulatorCommandLine.h"
#include "tools/recorder-emulator/RemoteIndicator.h"

namespace {

// The profile a recorder of that device kind serves; none for other kinds.
std::optional<emulator::RecorderProfile> RecorderKindProfile(const emulator::DeviceArg& d) {
    using namespace emulator;
    const auto names = RecorderProfileNames();
    if (d.Kind != DemoProfileName && std::find(names.begin(), names.end(), d.Kind) == names.end())
        return std::nullopt;
    const std::uint32_t serial = ParseFactoryNumber(d.Arg).value_or(0);
    if (d.Kind == DemoProfileName) return MakeDemoProfile(serial);
    RecorderProfile p = MakeRecorderProfile(d.Kind);
    if (serial != 0) p.FactoryNumber = serial;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace emulator;
    CommandLine cl;
    try {
        cl = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::cerr << "recorder-emulator: " << e.what() << '\n' << Usage;
        return 2;
    }
    if (cl.Help) {
        std::cout << Usage << '\n' << ProfileList();
        return 0;
    }
    // Blocked before any thread starts, so only sigwait below sees them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        RecorderEmulator emu(cl.Options);
        if (cl.Profile == IndicatorProfileName) {
            InstallIndicator(emu.GetDevice(), cl.Options.PtyBaud);
        } else if (!cl.Profile.empty()) {
            const bool plant = cl.Profile == PlantProfileName;
            const bool demo = plant || cl.Profile == DemoProfileName;
            const RecorderProfile profile = plant  ? MakePlantProfile({cl.Days, rtl::Now()})
                                            : demo ? MakeDemoProfile()
                                                   : MakeServedProfile(cl.Profile);
            // A serial link bounds every reply; the shorter pieces serve the other links too.
            const auto recorder = InstallRecorderKind(emu.GetDevice(), profile, "",
                                                      cl.Options.PtyLink.empty() ? MaxNetworkPdu : MaxReplyPdu);
            if (plant) {
                InstallPlantRecords(*recorder.Store);
                RunPlantValues(emu.GetDevice(), recorder.Live, profile);
            }
            else if (demo)
                InstallDemoRecords(*recorder.Store);
            if (!cl.TapeFaults.empty()) {
                ArchiveContent content = recorder.Archive->Content();
                for (const auto& f : cl.TapeFaults) ApplyTapeFault(content, f);
                recorder.Archive->SetContent(std::move(content));
            }
            emu.AddDiscoveryIdentity(MakeDiscoveryIdentity(profile, cl.Options.Unit));
        }
        RegisterDeviceKind(DemoProfileName, InstallDemoKind);
        const std::size_t maxReplyPdu = cl.Options.PtyLink.empty() ? MaxNetworkPdu : MaxReplyPdu;
        for (const auto& d : cl.Devices) {
            if (d.Unit == cl.Options.Unit) throw std::invalid_argument("--device: unit " + std::to_string(d.Unit) + " is the --unit");
            InstallDeviceKind(emu.AddDevice(d.Unit), d.Kind, d.Arg, maxReplyPdu);
            if (const auto profile = RecorderKindProfile(d)) emu.AddDiscoveryIdentity(MakeDiscoveryIdentity(*profile, d.Unit));
        }
        for (DiscoveryFault fault : cl.DiscoveryFaults) emu.AddDiscoveryFault(fault);
        for (const auto& [unit, gate] : cl.Lines) emu.SetLineGate(unit, gate);
        for (const auto& f : cl.Faults) emu.GetDevice().AddFault(f);
        for (const auto& [function, pdu] : cl.Replies) emu.GetDevice().ScriptReply(function, pdu);
        emu.Start();
        if (cl.Options.TcpPort) std::cout << "tcp " << emu.TcpPort() << '\n';
        if (cl.Options.UdpPort) std::cout << "udp " << emu.UdpPort() << '\n';
        if (cl.Options.DiscoveryPort) std::cout << "discovery " << emu.DiscoveryPort() << '\n';
        if (!cl.Options.PtyLink.empty()) std::cout << "pty " << emu.PtyLink() << ' ' << emu.PtyPath() << '\n';
        std::cout << "ready" << std::endl;
        int sig = 0;
        sigwait(&signals, &sig);
        emu.Stop();
        std::cout << "requests " << emu.GetDevice().RequestCount() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "recorder-emulator: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
