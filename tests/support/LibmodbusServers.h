#pragma once
// A Modbus server written by others (libmodbus) on its own thread, over
// loopback TCP or over a serial line, for the masters' cross checks: unit
// 17, 100 holding and input registers, coils and discrete inputs.

#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>

namespace testsupport {

inline constexpr std::uint8_t LibmodbusUnit = 17;
inline constexpr int LibmodbusRegisters = 100;


// A libmodbus server on its own thread; a stop descriptor ends its waits.
class LibmodbusServer {
public:
    LibmodbusServer()
        : FMap(modbus_mapping_new(LibmodbusRegisters, LibmodbusRegisters, LibmodbusRegisters, LibmodbusRegisters)),
          FStop(::eventfd(0, EFD_CLOEXEC)) {
        for (int i = 0; i < LibmodbusRegisters; ++i) {
            FMap->tab_registers[i] = static_cast<std::uint16_t>(0x1000 + i);
            FMap->tab_input_registers[i] = static_cast<std::uint16_t>(0xA000 + i);
            FMap->tab_bits[i] = InitialCoil(i);
            FMap->tab_input_bits[i] = InitialInput(i);
        }
    }
    virtual ~LibmodbusServer() {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto w = ::write(FStop, &one, sizeof one);
        if (FThread.joinable()) FThread.join();
        if (FCtx) {
            modbus_close(FCtx);
            modbus_free(FCtx);
        }
        modbus_mapping_free(FMap);
        ::close(FStop);
    }
    std::uint16_t Holding(int i) const { return FMap->tab_registers[i]; }
    bool Coil(int i) const { return FMap->tab_bits[i] != 0; }
    // Coil i and discrete input i start as i % 3 == 0 and i % 2 == 0.
    static bool InitialCoil(int i) { return i % 3 == 0; }
    static bool InitialInput(int i) { return i % 2 == 0; }

protected:
    // Waits for the descriptor or the stop signal; true when readable.
    bool WaitReadable(int fd) const {
        pollfd p[2] = {{fd, POLLIN, 0}, {FStop, POLLIN, 0}};
        while (::poll(p, 2, -1) < 0)
            if (errno != EINTR) return false;
        return !(p[1].revents & POLLIN);
    }
    // Serves requests on the context's socket until it fails or stop.
    void ServeRequests() {
        std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (WaitReadable(modbus_get_socket(FCtx))) {
            const int n = modbus_receive(FCtx, query);
            if (n < 0) return;
            if (n > 0) modbus_reply(FCtx, query, n, FMap);
        }
    }

    modbus_t* FCtx = nullptr;
    modbus_mapping_t* FMap;
    int FStop;
    std::thread FThread;
};

class LibmodbusTcpServer : public LibmodbusServer {
public:
    LibmodbusTcpServer() {
        FCtx = modbus_new_tcp("127.0.0.1", 0);
        FListen = modbus_tcp_listen(FCtx, 1);
        sockaddr_in addr{};
        socklen_t len = sizeof addr;
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
        FPort = ntohs(addr.sin_port);
        FThread = std::thread([this] {
            while (WaitReadable(FListen)) {
                int listen = FListen;
                if (modbus_tcp_accept(FCtx, &listen) < 0) continue;
                ServeRequests();
                modbus_close(FCtx);  // the master hung up: wait for the next connection
            }
        });
    }
    ~LibmodbusTcpServer() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto w = ::write(FStop, &one, sizeof one);
        if (FThread.joinable()) FThread.join();
        ::close(FListen);
    }
    std::string Url() const { return "mbtcp://127.0.0.1:" + std::to_string(FPort); }

private:
    int FListen = -1;
    std::uint16_t FPort = 0;
};

// Two terminal pairs joined by a relay, so each side opens a device path:
// the server the one, the master the other.
class LibmodbusRtuServer : public LibmodbusServer {
public:
    LibmodbusRtuServer() {
        char a[256] = {}, b[256] = {};
        ::openpty(&FMasterA, &FSlaveA, a, nullptr, nullptr);
        ::openpty(&FMasterB, &FSlaveB, b, nullptr, nullptr);
        for (int fd : {FSlaveA, FSlaveB}) {
            termios tio{};
            ::tcgetattr(fd, &tio);
            ::cfmakeraw(&tio);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
        FMasterPath = b;
        FRelay = std::thread([this] { Relay(); });
        FCtx = modbus_new_rtu(a, 115200, 'N', 8, 1);
        modbus_set_slave(FCtx, LibmodbusUnit);
        if (modbus_connect(FCtx) != 0) return;
        FConnected = true;
        FThread = std::thread([this] { ServeRequests(); });
    }
    ~LibmodbusRtuServer() override {
        const std::uint64_t one = 1;
        [[maybe_unused]] auto w = ::write(FStop, &one, sizeof one);
        if (FThread.joinable()) FThread.join();
        if (FRelay.joinable()) FRelay.join();
        for (int fd : {FMasterA, FSlaveA, FMasterB, FSlaveB}) ::close(fd);
    }
    const std::string& MasterPath() const { return FMasterPath; }
    bool Connected() const { return FConnected; }

private:
    void Relay() {
        std::uint8_t buf[512];
        for (;;) {
            pollfd p[3] = {{FMasterA, POLLIN, 0}, {FMasterB, POLLIN, 0}, {FStop, POLLIN, 0}};
            if (::poll(p, 3, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (p[2].revents & POLLIN) return;
            for (int side = 0; side < 2; ++side) {
                if (!(p[side].revents & POLLIN)) continue;
                const ssize_t n = ::read(p[side].fd, buf, sizeof buf);
                if (n > 0) [[maybe_unused]] auto w = ::write(p[1 - side].fd, buf, static_cast<std::size_t>(n));
            }
        }
    }
    int FMasterA = -1, FSlaveA = -1, FMasterB = -1, FSlaveB = -1;
    std::string FMasterPath;
    std::thread FRelay;
    bool FConnected = false;
};

}  // namespace testsupport
