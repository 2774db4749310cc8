// Delvorin, the OPC server: registers itself or runs until told to stop.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GatewayChild.h"
#include "opc/server/ItemFeed.h"
#include "opc/server/Module.h"
#include "opc/server/Registration.h"
#include "opc/server/ServerEvents.h"
#include "opc/server/ServiceNotify.h"

using namespace opcserver;

namespace {

const char Usage[] =
    "usage: delvorin [-RegServer | -Service | -UnregServer]\n"
    "  -RegServer, -R    write the server's rates; install the systemd unit when SERVICE is set\n"
    "  -Service, -S      the same, and install the unit in any case\n"
    "  -UnregServer, -U  stop and remove the unit (the settings stay)\n"
    "Switches start with - or /, in any letter case. Without one the server runs,\n"
    "in the foreground or under systemd, serving its items on the socket of\n"
    "$RS_DELVORIN_FEED (else the unit's runtime folder), and runs the OPC UA\n"
    "gateway of $RS_DELVORIN_GATEWAY with $RS_DELVORIN_NODE as its child. Signals:\n"
    "  SIGTERM, SIGINT   stop\n"
    "  SIGUSR1           pause polling, history, archive copies and clock setting\n"
    "  SIGUSR2           continue\n";

int Register(RegSwitch which)
{
    Registrar registrar;
    const HRESULT hr = which == RegSwitch::Unregister ? registrar.UnregisterServer()
                                                      : registrar.RegisterServer(which == RegSwitch::Service);
    if (Failed(hr) && hr != E_FAIL) // E_FAIL: the failure has been told already
        std::fprintf(stderr, "%s: registration failed (0x%08X)\n", ServiceName, unsigned(hr));
    return Failed(hr) ? 1 : 0;
}

int Run()
{
    // Every thread made from here on inherits the mask, so the signals come
    // only through the descriptor.
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2})
        sigaddset(&signals, s);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    const int fd = ::signalfd(-1, &signals, SFD_CLOEXEC);
    if (fd < 0) {
        ReportError("Service stopped: no signal descriptor");
        return 1;
    }
    SetEventEcho(!UnderServiceManager());

    CModule module;
    ItemFeed feed(module.space, module.hist);
    module.registerClassObjects = [&] { return feed.Start(FeedPath()); };
    module.revokeClassObjects = [&] { feed.Stop(); };
    const HRESULT started = module.StartRunning();
    if (Failed(started)) {
        LogEvent("Service stopped");
        ::close(fd);
        return 1;
    }
    delvorin::GatewayChild gateway(delvorin::FindGateway(FeedPath(), module.da.minUpdateRate));
    gateway.Start();
    NotifyServiceManager("READY=1");
    for (bool running = true; running;) {
        signalfd_siginfo info{};
        const ssize_t n = ::read(fd, &info, sizeof info);
        if (n != sizeof info)
            continue;
        switch (info.ssi_signo) {
        case SIGUSR1: module.OnPause(); break;
        case SIGUSR2: module.OnContinue(); break;
        default: running = false;
        }
    }
    NotifyServiceManager("STOPPING=1");
    gateway.Stop();
    module.StopRunning();
    LogEvent("Service stopped");
    ::close(fd);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    for (const std::string& a : args)
        if (a == "--help" || a == "-h" || a == "-?" || a == "/?") {
            std::fputs(Usage, stdout);
            return 0;
        }
    if (const RegSwitch which = ScanSwitches(args); which != RegSwitch::None)
        return Register(which);
    return Run();
}
