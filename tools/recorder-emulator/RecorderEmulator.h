#pragma once
// The emulator's links: loopback TCP (a thread per connection), loopback
// UDP and the far end of a pseudo-terminal pair, all serving one Device,
// or several at their own units, as on a shared line.

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tools/recorder-emulator/Discovery.h"
#include "tools/recorder-emulator/EmulatorDevice.h"

namespace emulator {

struct EmulatorOptions {
    std::uint8_t Unit = 1;
    std::size_t Registers = 0x10000;
    std::optional<std::uint16_t> TcpPort;  // 0 picks a free port
    std::optional<std::uint16_t> UdpPort;  // 0 picks a free port
    std::string PtyLink;                   // symbolic link to the terminal's slave; empty for none
    // Silence that ends a serial request whose length the device cannot
    // tell from its function code and whose CRC does not yet match.
    unsigned SerialGapMs = 20;
    // Declared baud of the terminal: each reply waits the time the request
    // and the reply would take on such a line. 0: no pacing.
    unsigned PtyBaud = 0;
    // Answers discovery requests on loopback UDP; 0 picks a free port.
    std::optional<std::uint16_t> DiscoveryPort;
};

// The line settings a device on the terminal was set up for. A pty keeps
// the speed, CSTOPB and PARODD of what the client set but clears PARENB,
// so even parity cannot be told from none.
struct LineGate {
    unsigned Baud = 0;
    int Parity = 0;  // 0 none, 1 odd, 2 even
    int StopBits = 1;
};

// Whether the terminal whose slave side is open as SlaveFd is now set as
// the gate asks (what a pty keeps of it).
bool LineMatchesGate(int SlaveFd, const LineGate& gate);

class RecorderEmulator {
public:
    explicit RecorderEmulator(EmulatorOptions options);
    RecorderEmulator(const RecorderEmulator&) = delete;
    RecorderEmulator& operator=(const RecorderEmulator&) = delete;
    ~RecorderEmulator();

    // Binds and starts every link asked for; std::system_error when one
    // cannot be set up (nothing is left running then).
    void Start();
    // Ends every link and connection and removes the link to the terminal.
    void Stop();

    Device& GetDevice() { return FDevice; }
    // One more device on the same links, at its own unit; before Start.
    // std::invalid_argument when the unit is taken.
    Device& AddDevice(std::uint8_t unit);
    // The device at the unit; the first one for a unit no device has.
    Device& DeviceAt(std::uint8_t unit);
    std::uint16_t TcpPort() const { return FTcpPort; }
    std::uint16_t UdpPort() const { return FUdpPort; }
    // The terminal's slave device, and the link pointing at it.
    const std::string& PtyPath() const { return FPtyPath; }
    const std::string& PtyLink() const { return FOptions.PtyLink; }
    std::uint64_t TcpConnections() const { return FConnectionCount.load(); }
    std::uint16_t DiscoveryPort() const { return FDiscoveryPort; }

    // Before Start: a recorder answering discovery requests, in the order
    // added; bad answers sent after the good ones.
    void AddDiscoveryIdentity(DiscoveryIdentity who);
    void AddDiscoveryFault(DiscoveryFault fault);
    // Before Start: the unit answers on the terminal only while its settings match.
    void SetLineGate(std::uint8_t unit, LineGate gate);

private:
    struct Connection {
        std::thread Thread;
        std::atomic<bool> Done{false};
    };

    void OpenTcp();
    void OpenUdp();
    void OpenPty();
    void AcceptLoop();
    void ServeConnection(int fd, std::uint64_t number, Connection* self);
    void UdpLoop();
    void DiscoveryLoop();
    void SerialLoop();
    // Whether the terminal's present settings let the unit hear its request.
    bool LineOpenFor(std::uint8_t unit) const;
    void ServeSerialFrame(const Bytes& frame);
    // The protocol of the device at exactly that unit when it has frames of its own.
    FrameProtocol* OwnFramesAt(std::uint8_t unit);
    // Waits for the descriptor to become readable or the stop signal; true
    // when readable. Negative timeout waits without end.
    bool WaitReadable(int fd, int timeoutMs) const;
    // Sleeps, cut short by the stop signal; false when stopped.
    bool Pause(unsigned ms) const;
    void ReapConnections();

    EmulatorOptions FOptions;
    Device FDevice;
    std::map<std::uint8_t, std::unique_ptr<Device>> FMoreDevices;
    int FStopFd = -1;
    int FTcpFd = -1;
    int FUdpFd = -1;
    int FDiscoveryFd = -1;
    int FPtyMaster = -1;
    int FPtySlave = -1;
    bool FLinkCreated = false;
    std::uint16_t FTcpPort = 0;
    std::uint16_t FUdpPort = 0;
    std::uint16_t FDiscoveryPort = 0;
    std::vector<DiscoveryIdentity> FDiscoveryIdentities;
    std::vector<DiscoveryFault> FDiscoveryFaults;
    std::map<std::uint8_t, LineGate> FLineGates;
    std::string FPtyPath;
    std::thread FAcceptThread, FUdpThread, FSerialThread, FDiscoveryThread;
    std::mutex FConnectionsLock;
    std::list<Connection> FConnections;
    std::atomic<std::uint64_t> FConnectionCount{0};
    bool FRunning = false;
};

}  // namespace emulator
