#pragma once

// A TCP listener on the loopback address at a free port, for tests that
// need a peer which takes connections and never answers (or whose queue is
// full). Closed with the object.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace testsupport {

class TLoopbackListener {
public:
    // backlog as for listen(): 0 leaves room for about one waiting
    // connection, after which further ones stay under way.
    explicit TLoopbackListener(int backlog) {
        FSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof Address;
        if (FSocket < 0 || ::bind(FSocket, reinterpret_cast<sockaddr*>(&Address), length) != 0 ||
            ::listen(FSocket, backlog) != 0 ||
            ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&Address), &length) != 0) {
            if (FSocket >= 0) ::close(FSocket);
            throw std::runtime_error("loopback listener");
        }
    }
    TLoopbackListener(const TLoopbackListener&) = delete;
    TLoopbackListener& operator=(const TLoopbackListener&) = delete;
    ~TLoopbackListener() { ::close(FSocket); }

    std::uint16_t Port() const { return ntohs(Address.sin_port); }

    // Where the listener is, for a connect.
    sockaddr_in Address{};

private:
    int FSocket = -1;
};

}  // namespace testsupport
