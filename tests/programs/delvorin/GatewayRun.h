#pragma once
// What the tests that run the server with its OPC UA gateway share: a free
// loopback port for the endpoint and the project's own Node.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace delvorintest {

inline const std::string GatewayNode = GATEWAY_NODE;
inline const std::string GatewayScripts = GATEWAY_CLIENT_SCRIPTS;

// A loopback port nobody holds at the moment.
inline std::uint16_t FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The node_modules folder the project's Node lies in, for NODE_PATH.
inline std::string GatewayModules()
{
    return std::filesystem::path(GatewayNode).parent_path().parent_path().parent_path().string();
}

} // namespace delvorintest
