#pragma once
// A bare Modbus/TCP client replaying the requests an emulator logged: the
// reference of the benchmarks that time a run of requests over loopback.

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "tools/recorder-emulator/EmulatorDevice.h"

namespace benchbare {

// Reads n bytes whole; false when the peer closes or fails first.
inline bool RecvAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// Replays logged requests over TCP, one connection per logged connection,
// each request sent whole and its reply read whole before the next.
class ReplayClient {
public:
    ReplayClient(std::uint16_t port, std::vector<emulator::LoggedRequest> log) : FPort(port), FLog(std::move(log)) {}
    ~ReplayClient() { Close(); }

    // Sees each request's PDU and its reply's, function code first; false
    // from it ends the run.
    using TExchange = std::function<bool(const std::vector<std::uint8_t>& request, const std::uint8_t* reply,
                                         std::size_t size)>;

    // False when a reply does not come or the hook refuses one.
    bool Run(const TExchange& seen = {}) {
        std::uint64_t connection = 0;
        for (const auto& r : FLog) {
            if (!r.Answered) continue;
            if (FFd < 0 || r.Connection != connection) {
                Close();
                if (!Connect()) return false;
                connection = r.Connection;
            }
            std::vector<std::uint8_t> frame{std::uint8_t(r.Transaction >> 8), std::uint8_t(r.Transaction), 0, 0,
                                            std::uint8_t((r.Pdu.size() + 1) >> 8), std::uint8_t(r.Pdu.size() + 1),
                                            r.Unit};
            frame.insert(frame.end(), r.Pdu.begin(), r.Pdu.end());
            if (!SendAll(frame.data(), frame.size())) return false;
            std::uint8_t head[7];
            if (!RecvAll(FFd, head, sizeof head)) return false;
            const std::size_t length = std::size_t(head[4]) << 8 | head[5];
            if (length == 0) return false;
            const std::size_t rest = length - 1;
            FReply.resize(rest);
            if (!RecvAll(FFd, FReply.data(), rest)) return false;
            if (seen && !seen(r.Pdu, FReply.data(), rest)) return false;
        }
        Close();
        return true;
    }

private:
    bool Connect() {
        FFd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (FFd < 0) return false;
        const int one = 1;
        ::setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(FPort);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(FFd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
    }
    void Close() {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
    }
    bool SendAll(const std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            const ssize_t k = ::send(FFd, p, n, MSG_NOSIGNAL);
            if (k <= 0) return false;
            p += k;
            n -= static_cast<std::size_t>(k);
        }
        return true;
    }

    std::uint16_t FPort;
    std::vector<emulator::LoggedRequest> FLog;
    std::vector<std::uint8_t> FReply;
    int FFd = -1;
};

}  // namespace benchbare
