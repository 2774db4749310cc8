/*
 * Runs emulated recorders behind TCP, UDP, a pseudo-terminal and a discovery socket, the network
 * ones on loopback. Start opens the links asked for and then gives each its thread; TCP adds a
 * thread per connection. Each link cuts its input into frames, passes the PDU to the Device chosen
 * by unit, and sends the Reply after any delay it asks for. One event descriptor ends the waits of
 * all threads, and Stop signals it, joins the threads and only then closes the descriptors.
 * Devices, line gates and discovery entries are read without a lock, so they have to be set before
 * Start.
 */
#include "tools/recorder-emulator/RecorderEmulator.h"

#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <chrono>
#include <system_error>
#include <utility>

namespace emulator {

namespace {

// Call it straight after the failing call, before anything else can change errno.
[[noreturn]] void ThrowErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The value -1 means "not open" throughout, so closing twice does nothing the second time.
void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Port 0 lets the kernel choose; bound receives the port really in use, read back from the socket.
int BindLoopback(int type, std::uint16_t port, std::uint16_t& bound) {
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) ThrowErrno("socket");
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (type == SOCK_STREAM && ::listen(fd, 16) != 0)) {
        // Kept aside because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        throw std::system_error(err, std::generic_category(),
                                "bind 127.0.0.1:" + std::to_string(port));
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    bound = ntohs(addr.sin_port);
    return fd;
}

}  // namespace

RecorderEmulator::RecorderEmulator(EmulatorOptions options)
    : FOptions(std::move(options)), FDevice(FOptions.Unit, FOptions.Registers) {}

// The returned reference stays valid as more devices are added, since the map owns each one
// through a pointer.
Device& RecorderEmulator::AddDevice(std::uint8_t unit) {
    if (unit == FDevice.Unit() || FMoreDevices.count(unit))
        throw std::invalid_argument("unit " + std::to_string(unit) + " has a device already");
    auto& slot = FMoreDevices[unit];
    slot = std::make_unique<Device>(unit, FOptions.Registers);
    return *slot;
}

Device& RecorderEmulator::DeviceAt(std::uint8_t unit) {
    // Written before Start only, so the links read it without a lock.
    const auto it = FMoreDevices.find(unit);
    // A unit with no entry of its own goes to the main device, so callers that need an exact match
    // compare the unit themselves.
    return it == FMoreDevices.end() ? FDevice : *it->second;
}

RecorderEmulator::~RecorderEmulator() { Stop(); }

void RecorderEmulator::Start() {
    if (FRunning) return;
    // Nobody reads this descriptor, so a single write leaves it readable for every thread that
    // polls it.
    FStopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (FStopFd < 0) ThrowErrno("eventfd");
    // Set before the links are opened, because Stop returns at once when it is false and would
    // clean up nothing after a failure.
    FRunning = true;
    try {
        // What counts is whether a port was given, not its value: port 0 still opens the link.
        if (FOptions.TcpPort) OpenTcp();
        if (FOptions.UdpPort) OpenUdp();
        if (!FOptions.PtyLink.empty()) OpenPty();
        if (FOptions.DiscoveryPort)
            FDiscoveryFd = BindLoopback(SOCK_DGRAM, *FOptions.DiscoveryPort, FDiscoveryPort);
    } catch (...) {
        Stop();
        throw;
    }
    // Threads start only once every link is open, so an error while opening has no running thread
    // to deal with.
    if (FTcpFd >= 0) FAcceptThread = std::thread([this] { AcceptLoop(); });
    if (FUdpFd >= 0) FUdpThread = std::thread([this] { UdpLoop(); });
    if (FPtyMaster >= 0) FSerialThread = std::thread([this] { SerialLoop(); });
    if (FDiscoveryFd >= 0) FDiscoveryThread = std::thread([this] { DiscoveryLoop(); });
}

void RecorderEmulator::AddDiscoveryIdentity(DiscoveryIdentity who) { FDiscoveryIdentities.push_back(std::move(who)); }

void RecorderEmulator::AddDiscoveryFault(DiscoveryFault fault) { FDiscoveryFaults.push_back(fault); }

void RecorderEmulator::SetLineGate(std::uint8_t unit, LineGate gate) { FLineGates[unit] = gate; }

void RecorderEmulator::Stop() {
    if (!FRunning) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(FStopFd, &one, sizeof one);
    // The accept thread is the one that adds connections, so after this join the list below can no
    // longer grow.
    for (std::thread* t : {&FAcceptThread, &FUdpThread, &FSerialThread, &FDiscoveryThread})
        if (t->joinable()) t->join();
    {
        std::lock_guard lock(FConnectionsLock);
        // The lock may be held during these joins because the connection threads do not take it.
        for (auto& c : FConnections)
            if (c.Thread.joinable()) c.Thread.join();
        FConnections.clear();
    }
    // Closed after the joins: a descriptor closed under a running thread could have its number
    // reused for something else.
    CloseFd(FTcpFd);
    CloseFd(FUdpFd);
    CloseFd(FDiscoveryFd);
    CloseFd(FPtyMaster);
    CloseFd(FPtySlave);
    if (FLinkCreated) ::unlink(FOptions.PtyLink.c_str());
    FLinkCreated = false;
    // The stop signal goes last; a later Start makes a fresh one that is not yet signalled.
    CloseFd(FStopFd);
    FRunning = false;
}

// False means a timeout, a poll error or the stop signal, so a caller with a timeout has to ask
// which. The stop signal wins over waiting data.
bool RecorderEmulator::WaitReadable(int fd, int timeoutMs) const {
    pollfd fds[2] = {{fd, POLLIN, 0}, {FStopFd, POLLIN, 0}};
    for (;;) {
        const int n = ::poll(fds, 2, timeoutMs);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || (fds[1].revents & POLLIN)) return false;
        // Hang-up and error count as readable, so that the caller's next read reports them.
        return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
}

// Waits on the stop signal alone: true when the time has passed, false when stopped early.
bool RecorderEmulator::Pause(unsigned ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    pollfd stop{FStopFd, POLLIN, 0};
    for (;;) {
        // Rounded up: a pause never ends before its time.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        // A signal can end poll early; the next round then waits only for what is left of the
        // time.
        const int n = ::poll(&stop, 1, static_cast<int>(left.count()));
        if (n > 0) return false;
    }
}

void RecorderEmulator::OpenTcp() { FTcpFd = BindLoopback(SOCK_STREAM, *FOptions.TcpPort, FTcpPort); }

void RecorderEmulator::OpenUdp() { FUdpFd = BindLoopback(SOCK_DGRAM, *FOptions.UdpPort, FUdpPort); }

void RecorderEmulator::OpenPty() {
    char name[256] = {};
    if (::openpty(&FPtyMaster, &FPtySlave, name, nullptr, nullptr) != 0) ThrowErrno("openpty");
    ::fcntl(FPtyMaster, F_SETFD, FD_CLOEXEC);
    ::fcntl(FPtyMaster, F_SETFL, ::fcntl(FPtyMaster, F_GETFL) | O_NONBLOCK);
    ::fcntl(FPtySlave, F_SETFD, FD_CLOEXEC);
    // Raw at once: an echoing line discipline would send each request back
    // to the master as if it were a reply. The slave stays open here so the
    // master end never sees a hang-up between the client's opens.
    termios tio{};
    if (::tcgetattr(FPtySlave, &tio) != 0) ThrowErrno("tcgetattr");
    ::cfmakeraw(&tio);
    if (::tcsetattr(FPtySlave, TCSANOW, &tio) != 0) ThrowErrno("tcsetattr");
    FPtyPath = name;
    // Only a link left by an earlier run (one into /dev/pts) is replaced;
    // a file or a link to anything else is never touched.
    struct stat st {};
    if (::lstat(FOptions.PtyLink.c_str(), &st) == 0) {
        char target[256] = {};
        // The result is not zero-terminated, so the length n bounds the comparison. Anything that
        // is not a link gives -1 and is refused with the rest.
        const ssize_t n = S_ISLNK(st.st_mode) ? ::readlink(FOptions.PtyLink.c_str(), target, sizeof target - 1) : -1;
        if (n <= 0 || std::string_view(target, static_cast<std::size_t>(n)).substr(0, 9) != "/dev/pts/")
            throw std::system_error(EEXIST, std::generic_category(), FOptions.PtyLink + " exists");
        ::unlink(FOptions.PtyLink.c_str());
    }
    if (::symlink(FPtyPath.c_str(), FOptions.PtyLink.c_str()) != 0) ThrowErrno("symlink " + FOptions.PtyLink);
    // Stop removes the path only when this is set, so a failed attempt cannot delete somebody
    // else's file.
    FLinkCreated = true;
}

namespace {

// Reads exactly n bytes unless the peer closes, an error comes or the stop
// signal is given.
template <class Wait>
bool ReadExact(int fd, std::uint8_t* buffer, std::size_t n, Wait wait) {
    // A frame may arrive in several pieces; got counts what is already in the buffer.
    std::size_t got = 0;
    while (got < n) {
        // The wait comes before each read, so a peer that sends half a frame and falls silent
        // cannot keep Stop waiting.
        if (!wait()) return false;
        const ssize_t r = ::recv(fd, buffer + got, n - got, MSG_DONTWAIT);
        if (r == 0) return false;
        if (r < 0) {
            // Readiness can prove false by the time of the read; go back and wait again.
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// Sockets need send with MSG_NOSIGNAL, so that a closed peer gives an error instead of SIGPIPE.
// The terminal is no socket and takes write.
bool WriteAll(int fd, const Bytes& data, int stopFd, bool socket) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t w = socket ? ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT)
                                 : ::write(fd, data.data() + sent, data.size() - sent);
        if (w > 0) {
            sent += static_cast<std::size_t>(w);
            continue;
        }
        if (w < 0 && errno != EAGAIN && errno != EINTR) return false;
        // The output buffer is full: wait for room or for the stop signal, with no time limit.
        pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
        if (fds[1].revents & POLLIN) return false;
    }
    return true;
}

}  // namespace

// Joins threads that have already reported their end, so the join is short and running connections
// are not waited for.
void RecorderEmulator::ReapConnections() {
    std::lock_guard lock(FConnectionsLock);
    for (auto it = FConnections.begin(); it != FConnections.end();) {
        if (it->Done.load()) {
            it->Thread.join();
            it = FConnections.erase(it);
        } else {
            ++it;
        }
    }
}

void RecorderEmulator::AcceptLoop() {
    while (WaitReadable(FTcpFd, -1)) {
        const int fd = ::accept4(FTcpFd, nullptr, nullptr, SOCK_CLOEXEC);
        // The client may have gone between poll and accept; that is no reason to end the loop.
        if (fd < 0) continue;
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Done before the lock below is taken, as this call takes the same one. It keeps ended
        // connections from piling up on a long run.
        ReapConnections();
        const std::uint64_t number = ++FConnectionCount;
        std::lock_guard lock(FConnectionsLock);
        // The thread keeps a pointer to this entry, so the container must leave its elements in
        // place while others are added and erased.
        Connection& c = FConnections.emplace_back();
        c.Thread = std::thread([this, fd, number, &c] { ServeConnection(fd, number, &c); });
    }
}

void RecorderEmulator::ServeConnection(int fd, std::uint64_t number, Connection* self) {
    auto wait = [&] { return WaitReadable(fd, -1); };
    std::uint8_t head[NetworkHeadSize];
    Bytes pdu;
    while (ReadExact(fd, head, sizeof head, wait)) {
        const NetworkHead h = ParseNetworkHead(head);
        // A head that is not Modbus leaves no way to find the next frame.
        if (h.Protocol != 0 || h.Length < 2 || h.Length > MaxNetworkPdu + 1) break;
        // Length counts the unit, which came with the head: a length of 6 leaves 5 bytes to read.
        // The lower limit of 2 ensures a function byte.
        pdu.resize(h.Length - 1u);
        if (!ReadExact(fd, pdu.data(), pdu.size(), wait)) break;
        const Reply r = DeviceAt(h.Unit).Serve(LinkKind::Tcp, number, h.Transaction, h.Unit, pdu);
        // Tested before Send, so a reply that asks for the connection to be closed is not sent.
        if (r.CloseConnection) break;
        if (!r.Send) continue;
        if (r.DelayMs && !Pause(r.DelayMs)) break;
        if (!WriteAll(fd, BuildNetworkFrame(r.Transaction, r.Unit, r.Pdu), FStopFd, true)) break;
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    // The last use of self: once this is set, the accept thread may join this thread and erase the
    // entry.
    self->Done = true;
}

void RecorderEmulator::UdpLoop() {
    // The 64 spare bytes let an overlong datagram show its excess: the largest frame is 7 + 1451 =
    // 1458 bytes, and anything longer fails the length test instead of being cut to fit.
    Bytes datagram(NetworkHeadSize + MaxNetworkPdu + 64);
    while (WaitReadable(FUdpFd, -1)) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(FUdpFd, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLen);
        // Head and function byte at least; the signed comparison also drops a failed receive.
        if (n < static_cast<ssize_t>(NetworkHeadSize + 1)) continue;
        const NetworkHead h = ParseNetworkHead(datagram);
        // The datagram must hold exactly one frame. Six bytes come before those Length counts, so
        // a length of 6 needs 12 bytes in all.
        if (h.Protocol != 0 || h.Length < 2 || h.Length > MaxNetworkPdu + 1 ||
            static_cast<std::size_t>(h.Length) + 6 != static_cast<std::size_t>(n))
            continue;
        const Bytes pdu(datagram.begin() + NetworkHeadSize, datagram.begin() + n);
        const Reply r = DeviceAt(h.Unit).Serve(LinkKind::Udp, 0, h.Transaction, h.Unit, pdu);
        if (!r.Send) continue;
        // This thread serves the whole link, so a delayed reply also holds back the datagrams that
        // follow it.
        if (r.DelayMs && !Pause(r.DelayMs)) break;
        const Bytes out = BuildNetworkFrame(r.Transaction, r.Unit, r.Pdu);
        ::sendto(FUdpFd, out.data(), out.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
}

// Answers one request with several datagrams: first a reply for each identity, in the order they
// were added, then one for each fault.
void RecorderEmulator::DiscoveryLoop() {
    // Big enough to take a request padded past its size, which is then refused.
    Bytes datagram(2048);
    while (WaitReadable(FDiscoveryFd, -1)) {
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = ::recvfrom(FDiscoveryFd, datagram.data(), datagram.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n <= 0) continue;
        const auto id = ParseDiscoveryRequest(Bytes(datagram.begin(), datagram.begin() + n));
        if (!id) continue;
        auto send = [&](const Bytes& out) {
            ::sendto(FDiscoveryFd, out.data(), out.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), fromLen);
        };
        for (const auto& who : FDiscoveryIdentities) send(BuildDiscoveryReply(*id, who));
        // The faulty replies are built from the first identity, so without one there is nothing to
        // spoil.
        if (FDiscoveryIdentities.empty()) continue;
        for (DiscoveryFault fault : FDiscoveryFaults) send(BuildDiscoveryReply(*id, FDiscoveryIdentities.front(), fault));
    }
}

namespace {

// Terminal speeds are codes, not necessarily the rate itself, hence the table. A speed it lacks
// gives 0, which matches no gate with a real baud.
unsigned TerminalBaud(speed_t speed) {
    static const std::pair<speed_t, unsigned> table[] = {
        {B300, 300},     {B600, 600},     {B1200, 1200},     {B2400, 2400},     {B4800, 4800},
        {B9600, 9600},   {B19200, 19200}, {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
        {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
    for (const auto& [s, baud] : table)
        if (s == speed) return baud;
    return 0;
}

}  // namespace

// A unit without a gate hears the line at any setting.
bool RecorderEmulator::LineOpenFor(std::uint8_t unit) const {
    const auto it = FLineGates.find(unit);
    if (it == FLineGates.end()) return true;
    // Terminal settings belong to the terminal and not to a descriptor, so what the client set is
    // visible through the slave end held here.
    return LineMatchesGate(FPtySlave, it->second);
}

bool LineMatchesGate(int SlaveFd, const LineGate& gate) {
    termios tio{};
    if (::tcgetattr(SlaveFd, &tio) != 0) return false;
    const bool twoStops = (tio.c_cflag & CSTOPB) != 0;
    const bool odd = (tio.c_cflag & PARODD) != 0;
    return TerminalBaud(::cfgetospeed(&tio)) == gate.Baud && twoStops == (gate.StopBits == 2) &&
           odd == (gate.Parity == 1);
}

FrameProtocol* RecorderEmulator::OwnFramesAt(std::uint8_t unit) {
    Device& device = DeviceAt(unit);
    // DeviceAt falls back to the main device; without this comparison, frames for an unknown
    // address would be read in the main device's own format.
    return device.Unit() == unit ? device.OwnFrames() : nullptr;
}

void RecorderEmulator::ServeSerialFrame(const Bytes& frame) {
    // These frames go round the CRC test below, because their form is the device's own affair.
    if (!frame.empty() && OwnFramesAt(frame[0])) {
        if (!LineOpenFor(frame[0])) return;
        const std::optional<Bytes> answer = DeviceAt(frame[0]).ServeOwnFrame(frame);
        if (!answer) return;
        // Waits as long as both frames would take on a real line: 8 bytes asked and 12 answered at
        // 9600 baud make 200 bits, about 20.8 ms.
        if (FOptions.PtyBaud) std::this_thread::sleep_for(LineTime(frame.size() + answer->size(), FOptions.PtyBaud));
        WriteAll(FPtyMaster, *answer, FStopFd, false);
        return;
    }
    // The address of a damaged frame proves nothing, so the main device counts it whatever unit it
    // names.
    if (!SerialFrameValid(frame)) {
        FDevice.CountDiscardedFrame();
        return;
    }
    // Drops the unit in front and the two CRC bytes behind; the CRC test has ensured there are at
    // least four bytes.
    const Bytes pdu(frame.begin() + 1, frame.end() - 2);
    if (frame[0] == 0) {
        // Every device on the line hears a broadcast and none answers it.
        if (LineOpenFor(FDevice.Unit())) FDevice.Serve(LinkKind::Serial, 0, 0, 0, pdu);
        // Each device is judged by its own gate, so a broadcast reaches only those whose settings
        // match the line.
        for (auto& [unit, device] : FMoreDevices)
            if (LineOpenFor(unit)) device->Serve(LinkKind::Serial, 0, 0, 0, pdu);
        return;
    }
    // A device on other line settings hears only noise.
    if (!LineOpenFor(frame[0])) return;
    Device& device = DeviceAt(frame[0]);
    // Taken before the request: a device answers a change of speed at the old one.
    const unsigned baud = device.LineBaud() ? device.LineBaud() : FOptions.PtyBaud;
    const Reply r = device.Serve(LinkKind::Serial, 0, 0, frame[0], pdu);
    if (!r.Send) return;
    if (r.DelayMs && !Pause(r.DelayMs)) return;
    Bytes out = BuildSerialFrame(r.Unit, r.Pdu);
    // Spoilt after the frame is built, so only the high CRC byte is wrong and unit and PDU stay
    // intact.
    if (r.SpoilCrc) out.back() ^= 0x5A;
    if (baud) std::this_thread::sleep_for(LineTime(frame.size() + out.size(), baud));
    WriteAll(FPtyMaster, out, FStopFd, false);
}

// Collects bytes in pending and cuts frames from it in two ways: as soon as the length is known
// and reached, or when the line has been silent for SerialGapMs.
void RecorderEmulator::SerialLoop() {
    Bytes pending;
    std::uint8_t chunk[512];
    for (;;) {
        // With nothing pending there is no frame to end, so the wait has no limit and its failure
        // can be taken as the stop.
        const int timeout = pending.empty() ? -1 : static_cast<int>(FOptions.SerialGapMs);
        if (!WaitReadable(FPtyMaster, timeout)) {
            if (pending.empty()) return;  // stopped
            // With bytes pending, the failed wait may be silence or the stop; a poll without
            // waiting tells them apart.
            pollfd stop{FStopFd, POLLIN, 0};
            if (::poll(&stop, 1, 0) > 0) return;
            // The line fell silent: whatever came is one frame, good or not.
            ServeSerialFrame(pending);
            pending.clear();
            continue;
        }
        const ssize_t n = ::read(FPtyMaster, chunk, sizeof chunk);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) {
            // No client has the slave open; our own descriptor keeps it from
            // hanging up, so this is only a short pause.
            if (!Pause(10)) return;
            continue;
        }
        pending.insert(pending.end(), chunk, chunk + n);
        // Take every complete frame the bytes hold: sized by the function
        // where it can be, else by the first CRC match of what has come.
        for (;;) {
            // No valid frame is this long, so the whole buffer goes and counts as one discarded
            // frame.
            if (pending.size() > MaxSerialFrame) {
                FDevice.CountDiscardedFrame();
                pending.clear();
                break;
            }
            if (pending.empty()) break;
            // A device with frames of its own is known by its address byte.
            const FrameProtocol* own = OwnFramesAt(pending[0]);
            std::optional<std::size_t> want = own ? std::optional(own->FrameLength(pending)) : SerialRequestLength(pending);
            // More than 256 bytes are thrown away above, so a longer announced length could never
            // be reached; the cap lets such a frame be taken at 256.
            if (want && *want > MaxSerialFrame) want = MaxSerialFrame;
            std::size_t take = 0;
            if (want) {
                // The rest may still be on its way; if it does not come, the silence above hands
                // over what there is.
                if (pending.size() < *want) break;
                take = *want;
            } else if (pending.size() >= 4 && SerialFrameValid(pending)) {
                // The length is unknown but the CRC fits, so all the bytes so far are taken as one
                // frame.
                take = pending.size();
            } else {
                break;
            }
            ServeSerialFrame(Bytes(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(take)));
            // Bytes behind the frame stay and are looked at in the next pass as the start of
            // another.
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(take));
        }
    }
}

}  // namespace emulator
