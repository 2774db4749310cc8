#include "platform/Socket.h"

#include "platform/Exception.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace rtl {

bool ParseIPv4(std::string_view text, std::uint32_t& address) {
    if (text.empty() || text.size() > 15) return false;
    char buffer[16];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    in_addr a {};
    if (::inet_pton(AF_INET, buffer, &a) != 1) return false;
    address = ntohl(a.s_addr);
    return true;
}

bool IsIPv6Literal(std::string_view text) {
    if (text.empty() || text.size() >= INET6_ADDRSTRLEN) return false;
    char buffer[INET6_ADDRSTRLEN];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    in6_addr a {};
    return ::inet_pton(AF_INET6, buffer, &a) == 1;
}

int LookupIPv4(const std::string& name, std::uint32_t& address, std::string* canonical) {
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_flags = canonical ? AI_CANONNAME : 0;
    addrinfo* list = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &list);
    if (rc != 0) return rc;
    int result = EAI_NONAME;
    for (const addrinfo* p = list; p != nullptr; p = p->ai_next) {
        if (p->ai_family != AF_INET || p->ai_addr == nullptr) continue;
        address = ntohl(reinterpret_cast<const sockaddr_in*>(p->ai_addr)->sin_addr.s_addr);
        if (canonical) *canonical = list->ai_canonname ? list->ai_canonname : name;
        result = 0;
        break;
    }
    ::freeaddrinfo(list);
    return result;
}

std::string LookupErrorText(int code) {
    // The resolver's own texts are English; a user reads these.
    switch (code) {
        case EAI_NONAME: return "Имя узла не найдено";
        case EAI_AGAIN: return "Временный сбой поиска имени узла";
        case EAI_FAIL: return "Неустранимый сбой поиска имени узла";
        case EAI_NODATA: return "У имени узла нет адреса";
        case EAI_ADDRFAMILY: return "У имени узла нет адреса IPv4";
        case EAI_MEMORY: return SysErrorMessage(ENOMEM);
        case EAI_SYSTEM: return SysErrorMessage(errno);
        default: return Format("Ошибка поиска имени узла с кодом %d", code);
    }
}

bool GetLocalHostName(std::string& name) {
    char buffer[260] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0 || buffer[0] == '\0') return false;
    name = buffer;
    return true;
}

TSocket::~TSocket() { Close(); }

bool TSocket::Create(TSocketType type) {
    Close();
    const int kind = type == TSocketType::Stream ? SOCK_STREAM : SOCK_DGRAM;
    const int protocol = type == TSocketType::Stream ? IPPROTO_TCP : IPPROTO_UDP;
    FHandle = ::socket(AF_INET, kind | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol);
    return FHandle >= 0;
}

int TSocket::Connect(std::uint32_t address, std::uint16_t port) {
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    int rc;
    do {
        rc = ::connect(FHandle, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    } while (rc != 0 && errno == EINTR);
    return rc == 0 ? 0 : errno;
}

int TSocket::PendingError() const {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(FHandle, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

long TSocket::Send(const void* data, std::size_t length) {
    ssize_t n;
    do {
        n = ::send(FHandle, data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EWOULDBLOCK) errno = EAGAIN;
    return static_cast<long>(n);
}

long TSocket::Receive(void* buffer, std::size_t capacity) {
    ssize_t n;
    do {
        n = ::recv(FHandle, buffer, capacity, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n < 0 && errno == EWOULDBLOCK) errno = EAGAIN;
    return static_cast<long>(n);
}

TSocketWait TSocket::Wait(short events, TEvent* cancel, std::uint32_t timeoutMs, short& revents) {
    revents = 0;
    pollfd fd {FHandle, events, 0};
    TEvent* list[1] = {cancel};
    int signalled = -1;
    const TWaitResult r = WaitForEventsAndFds(std::span<TEvent* const>(list, cancel ? 1 : 0),
                                              std::span<pollfd>(&fd, 1), timeoutMs, &signalled);
    revents = fd.revents;
    switch (r) {
        case wrSignaled: return signalled == 0 ? TSocketWait::Cancelled : TSocketWait::Ready;
        case wrTimeout: return TSocketWait::Timeout;
        default: return TSocketWait::Failed;
    }
}

void TSocket::Shutdown() noexcept {
    if (FHandle >= 0) ::shutdown(FHandle, SHUT_RDWR);
}

void TSocket::Close() noexcept {
    if (FHandle >= 0) {
        const int saved = errno;  // callers raise with the error that made them close
        ::close(FHandle);
        errno = saved;
    }
    FHandle = -1;
}

}  // namespace rtl
