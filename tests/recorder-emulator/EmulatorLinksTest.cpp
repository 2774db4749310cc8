// The emulator's links driven by plain sockets and a terminal, without the
// master, so a fault on either side cannot hide behind the other.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "support/ProgramProcess.h"
#include "tools/recorder-emulator/RecorderEmulator.h"

extern char** environ;

using namespace emulator;

namespace {

// Guards against a hang; no test relies on how long anything takes.
constexpr int GuardMs = 5000;

class Fd {
public:
    explicit Fd(int fd = -1) : FFd(fd) {}
    Fd(Fd&& o) noexcept : FFd(std::exchange(o.FFd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        std::swap(FFd, o.FFd);
        return *this;
    }
    ~Fd() {
        if (FFd >= 0) ::close(FFd);
    }
    int Get() const { return FFd; }

private:
    int FFd;
};

Fd Connect(int type, std::uint16_t port) {
    Fd fd(::socket(AF_INET, type, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::system_error(errno, std::generic_category(), "connect");
    return fd;
}

void Send(const Fd& fd, const Bytes& data) {
    ASSERT_EQ(::write(fd.Get(), data.data(), data.size()), static_cast<ssize_t>(data.size()));
}

// Reads until n bytes came, the peer closed or the guard ran out.
Bytes Receive(const Fd& fd, std::size_t n, int guardMs = GuardMs) {
    Bytes out;
    std::uint8_t buf[2048];
    while (out.size() < n) {
        pollfd p{fd.Get(), POLLIN, 0};
        if (::poll(&p, 1, guardMs) <= 0) break;
        const ssize_t r = ::read(fd.Get(), buf, std::min(sizeof buf, n - out.size()));
        if (r <= 0) break;
        out.insert(out.end(), buf, buf + r);
    }
    return out;
}

Bytes Datagram(const Fd& fd, int guardMs = GuardMs) {
    pollfd p{fd.Get(), POLLIN, 0};
    if (::poll(&p, 1, guardMs) <= 0) return {};
    Bytes buf(2048);
    const ssize_t r = ::recv(fd.Get(), buf.data(), buf.size(), 0);
    buf.resize(r > 0 ? static_cast<std::size_t>(r) : 0);
    return buf;
}

Bytes ReadHolding(std::uint16_t address, std::uint16_t count) {
    Bytes pdu{3};
    PutWordBE(pdu, address);
    PutWordBE(pdu, count);
    return pdu;
}

std::string TempLink(const char* tag) {
    return (std::filesystem::temp_directory_path() /
            ("emu-" + std::string(tag) + "-" + std::to_string(::getpid())))
        .string();
}

Fd OpenTerminal(const std::string& path) {
    Fd fd(::open(path.c_str(), O_RDWR | O_NOCTTY));
    if (fd.Get() < 0) throw std::system_error(errno, std::generic_category(), path);
    termios tio{};
    ::tcgetattr(fd.Get(), &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd.Get(), TCSANOW, &tio);
    return fd;
}

class EmulatorLinks : public ::testing::Test {
protected:
    void StartWith(EmulatorOptions o) {
        FEmu = std::make_unique<RecorderEmulator>(std::move(o));
        FEmu->Start();
    }
    void TearDown() override {
        if (FEmu) FEmu->Stop();
    }
    Device& Dev() { return FEmu->GetDevice(); }
    std::unique_ptr<RecorderEmulator> FEmu;
};

}  // namespace

TEST_F(EmulatorLinks, TcpEchoesTransactionsOverManyRequestsAndConnections) {
    EmulatorOptions o;
    o.Unit = 3;
    o.TcpPort = 0;
    StartWith(o);
    ASSERT_NE(FEmu->TcpPort(), 0);
    Dev().SetHoldingRegister(10, 0x1234);

    Fd a = Connect(SOCK_STREAM, FEmu->TcpPort());
    Fd b = Connect(SOCK_STREAM, FEmu->TcpPort());
    for (std::uint16_t tid : {std::uint16_t{7}, std::uint16_t{0xFFFF}, std::uint16_t{0}}) {
        Send(a, BuildNetworkFrame(tid, 3, ReadHolding(10, 1)));
        EXPECT_EQ(Receive(a, 11), BuildNetworkFrame(tid, 3, Bytes{3, 2, 0x12, 0x34}));
    }
    // Two requests in one segment are two exchanges.
    Bytes both = BuildNetworkFrame(100, 3, Bytes{6, 0, 10, 0xAB, 0xCD});
    const Bytes second = BuildNetworkFrame(101, 3, ReadHolding(10, 1));
    both.insert(both.end(), second.begin(), second.end());
    Send(b, both);
    EXPECT_EQ(Receive(b, 12 + 11), [] {
        Bytes r = BuildNetworkFrame(100, 3, Bytes{6, 0, 10, 0xAB, 0xCD});
        const Bytes s = BuildNetworkFrame(101, 3, Bytes{3, 2, 0xAB, 0xCD});
        r.insert(r.end(), s.begin(), s.end());
        return r;
    }());

    const auto log = Dev().Requests();
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0].Connection, 1u);
    EXPECT_EQ(log[1].Transaction, 0xFFFF);
    EXPECT_EQ(log[3].Connection, 2u);
    EXPECT_EQ(log[3].Link, LinkKind::Tcp);
    EXPECT_EQ(FEmu->TcpConnections(), 2u);
}

TEST_F(EmulatorLinks, TcpClosesOnHeadsThatAreNotModbus) {
    EmulatorOptions o;
    o.TcpPort = 0;
    StartWith(o);
    const Bytes heads[] = {
        {0, 1, 0, 1, 0, 6, 1, 3, 0, 0, 0, 1},  // protocol 1
        {0, 1, 0, 0, 0, 1, 1},                 // nothing behind the unit
        {0, 1, 0, 0, 0x05, 0xAD, 1},           // longer than any request
    };
    for (const auto& h : heads) {
        Fd c = Connect(SOCK_STREAM, FEmu->TcpPort());
        Send(c, h);
        EXPECT_TRUE(Receive(c, 1).empty());  // closed without a reply
    }
    EXPECT_EQ(Dev().RequestCount(), 0u);
}

TEST_F(EmulatorLinks, TcpFaultsCloseOrStaySilent) {
    EmulatorOptions o;
    o.TcpPort = 0;
    StartWith(o);
    Dev().AddFault({FaultKind::CloseConnection, 3, 1, 1});
    Dev().AddFault({FaultKind::Delay, 3, 2, 1, 50});
    Fd c = Connect(SOCK_STREAM, FEmu->TcpPort());
    Send(c, BuildNetworkFrame(1, 1, ReadHolding(0, 1)));
    EXPECT_TRUE(Receive(c, 1).empty());
    Fd d = Connect(SOCK_STREAM, FEmu->TcpPort());
    Send(d, BuildNetworkFrame(2, 1, ReadHolding(0, 1)));
    EXPECT_EQ(Receive(d, 11), BuildNetworkFrame(2, 1, Bytes{3, 2, 0, 0}));
    // A request for another unit gets nothing, and the connection stays.
    Send(d, BuildNetworkFrame(3, 2, ReadHolding(0, 1)));
    Send(d, BuildNetworkFrame(4, 1, ReadHolding(0, 1)));
    EXPECT_EQ(Receive(d, 11), BuildNetworkFrame(4, 1, Bytes{3, 2, 0, 0}));
}

TEST_F(EmulatorLinks, UdpOneDatagramInOneOut) {
    EmulatorOptions o;
    o.UdpPort = 0;
    StartWith(o);
    ASSERT_NE(FEmu->UdpPort(), 0);
    Dev().SetInputRegister(0, 0x0042);
    Fd u = Connect(SOCK_DGRAM, FEmu->UdpPort());
    // A datagram whose length field disagrees with its size is dropped.
    Bytes wrong = BuildNetworkFrame(1, 1, Bytes{4, 0, 0, 0, 1});
    wrong[5] = 5;
    Send(u, wrong);
    Send(u, BuildNetworkFrame(2, 1, Bytes{4, 0, 0, 0, 1}));
    EXPECT_EQ(Datagram(u), BuildNetworkFrame(2, 1, Bytes{4, 2, 0, 0x42}));
    Dev().AddFault({FaultKind::WrongTransaction});
    Send(u, BuildNetworkFrame(9, 1, Bytes{4, 0, 0, 0, 1}));
    EXPECT_EQ(Datagram(u), BuildNetworkFrame(10, 1, Bytes{4, 2, 0, 0x42}));
    const auto log = Dev().Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Link, LinkKind::Udp);
    EXPECT_EQ(log[1].Fault, FaultKind::WrongTransaction);
}

TEST_F(EmulatorLinks, SerialFramesOverTheTerminal) {
    EmulatorOptions o;
    o.Unit = 4;
    o.PtyLink = TempLink("serial");
    StartWith(o);
    Dev().SetHoldingRegister(1, 0xCAFE);
    Dev().ScriptReply(100, Bytes{100, 0, 1, 2});
    Fd t = OpenTerminal(FEmu->PtyLink());

    Send(t, BuildSerialFrame(4, ReadHolding(1, 1)));
    EXPECT_EQ(Receive(t, 7), BuildSerialFrame(4, Bytes{3, 2, 0xCA, 0xFE}));

    // A request in two pieces is still one request.
    const Bytes write = BuildSerialFrame(4, Bytes{16, 0, 1, 0, 1, 2, 0xBE, 0xEF});
    Send(t, Bytes(write.begin(), write.begin() + 5));
    Send(t, Bytes(write.begin() + 5, write.end()));
    EXPECT_EQ(Receive(t, 8), BuildSerialFrame(4, Bytes{16, 0, 1, 0, 1}));
    EXPECT_EQ(Dev().HoldingRegister(1), 0xBEEF);

    // A function the device cannot size is taken at its CRC.
    Send(t, BuildSerialFrame(4, Bytes{100, 7, 8, 9}));
    EXPECT_EQ(Receive(t, 7), BuildSerialFrame(4, Bytes{100, 0, 1, 2}));

    // Another unit, a broadcast and a frame with a bad CRC get nothing; the
    // request after them is answered alone.
    Bytes spoilt = BuildSerialFrame(4, ReadHolding(1, 1));
    spoilt.back() ^= 1;
    Send(t, BuildSerialFrame(5, ReadHolding(1, 1)));
    Send(t, BuildSerialFrame(0, Bytes{6, 0, 2, 0, 9}));
    Send(t, spoilt);
    Send(t, BuildSerialFrame(4, ReadHolding(2, 1)));
    EXPECT_EQ(Receive(t, 7), BuildSerialFrame(4, Bytes{3, 2, 0, 9}));
    EXPECT_EQ(Dev().DiscardedFrames(), 1u);
    const auto log = Dev().Requests();
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[3].Unit, 5);
    EXPECT_FALSE(log[4].Answered);
    EXPECT_EQ(log[5].Link, LinkKind::Serial);
}

TEST_F(EmulatorLinks, SerialFaults) {
    EmulatorOptions o;
    o.PtyLink = TempLink("faults");
    StartWith(o);
    Dev().AddFault({FaultKind::BadCrc, 3, 1, 1});
    Dev().AddFault({FaultKind::WrongUnit, 3, 2, 1});
    Dev().AddFault({FaultKind::Exception, 3, 3, 1, 2});
    Fd t = OpenTerminal(FEmu->PtyLink());
    Send(t, BuildSerialFrame(1, ReadHolding(0, 1)));
    const Bytes bad = Receive(t, 7);
    ASSERT_EQ(bad.size(), 7u);
    EXPECT_FALSE(SerialFrameValid(bad));
    EXPECT_EQ(Bytes(bad.begin(), bad.begin() + 5), (Bytes{1, 3, 2, 0, 0}));
    Send(t, BuildSerialFrame(1, ReadHolding(0, 1)));
    EXPECT_EQ(Receive(t, 7), BuildSerialFrame(2, Bytes{3, 2, 0, 0}));
    Send(t, BuildSerialFrame(1, ReadHolding(0, 1)));
    EXPECT_EQ(Receive(t, 5), BuildSerialFrame(1, Bytes{0x83, 2}));
}

TEST_F(EmulatorLinks, StopRemovesTheLink) {
    const std::string link = TempLink("stop");
    EmulatorOptions o;
    o.PtyLink = link;
    RecorderEmulator emu(o);
    emu.Start();
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(link).string(), emu.PtyPath());
    emu.Stop();
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
}

TEST_F(EmulatorLinks, OnlyAStaleTerminalLinkIsReplaced) {
    namespace fs = std::filesystem;
    const std::string link = TempLink("existing");
    // Left by an earlier run: replaced.
    fs::create_symlink("/dev/pts/4095", link);
    {
        EmulatorOptions o;
        o.PtyLink = link;
        RecorderEmulator emu(o);
        emu.Start();
        EXPECT_EQ(fs::read_symlink(link).string(), emu.PtyPath());
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));

    // A file, or a link to anything else, stays as it is and Start fails
    // with nothing left running.
    const std::string other = TempLink("other");
    std::ofstream(other) << "keep me";
    for (bool asLink : {false, true}) {
        if (asLink)
            fs::create_symlink(other, link);
        else
            fs::copy_file(other, link);
        EmulatorOptions o;
        o.PtyLink = link;
        o.TcpPort = 0;
        RecorderEmulator emu(o);
        EXPECT_THROW(emu.Start(), std::system_error) << asLink;
        EXPECT_EQ(fs::is_symlink(link), asLink);
        std::ifstream in(link);
        std::string text;
        std::getline(in, text);
        EXPECT_EQ(text, "keep me") << asLink;
        fs::remove(link);
    }
    fs::remove(other);
}

TEST(EmulatorProgram, ServesAsAProcessUntilTerminated) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = testsupport::EmulatorProgram();
    std::vector<std::string> args = {program, "--tcp", "0", "--unit", "9", "--fault", "exception:3@3#2"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    FILE* stream = ::fdopen(out[0], "r");
    ASSERT_NE(stream, nullptr);

    char line[256];
    unsigned port = 0;
    while (std::fgets(line, sizeof line, stream)) {
        std::sscanf(line, "tcp %u", &port);
        if (std::string(line) == "ready\n") break;
    }
    ASSERT_NE(port, 0u);
    {
        Fd c = Connect(SOCK_STREAM, static_cast<std::uint16_t>(port));
        Send(c, BuildNetworkFrame(1, 9, ReadHolding(0, 1)));
        EXPECT_EQ(Receive(c, 11), BuildNetworkFrame(1, 9, Bytes{3, 2, 0, 0}));
        Send(c, BuildNetworkFrame(2, 9, ReadHolding(0, 1)));
        EXPECT_EQ(Receive(c, 9), BuildNetworkFrame(2, 9, Bytes{0x83, 3}));
    }
    ::kill(pid, SIGTERM);
    std::string rest;
    while (std::fgets(line, sizeof line, stream)) rest += line;
    std::fclose(stream);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(rest, "requests 2\n");
}

TEST(EmulatorProgram, RefusesABadCommandLine) {
    const std::string program = testsupport::EmulatorProgram();
    std::vector<std::string> args = {program, "--tcp", "http"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
