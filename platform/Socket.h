#pragma once
// Non-blocking IPv4 TCP and UDP sockets whose waits also watch an event, so
// a cancel from another thread ends them. Addresses are in host byte order.
// Calls that fail return -1 (or false) and leave the reason in errno.

#include <poll.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Sync.h"

namespace rtl {

// A dotted IPv4 address ("192.168.0.5"); false for anything else.
bool ParseIPv4(std::string_view text, std::uint32_t& address);

// An IPv6 address in its text form ("::1", "fe80::2"), without brackets.
bool IsIPv6Literal(std::string_view text);

// The first IPv4 address of a host name or dotted address. Returns 0, or the
// resolver's error code (see LookupErrorText). `canonical`, when given,
// receives the official name.
int LookupIPv4(const std::string& name, std::uint32_t& address, std::string* canonical = nullptr);

// The text, in Russian, for an error code of LookupIPv4.
std::string LookupErrorText(int code);

// This computer's host name; false when the system has none to give.
bool GetLocalHostName(std::string& name);

enum class TSocketType { Stream, Datagram };

enum class TSocketWait { Ready, Timeout, Cancelled, Failed };

class TSocket {
public:
    TSocket() noexcept = default;
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    ~TSocket();

    // A fresh non-blocking socket; closes the one held before.
    bool Create(TSocketType type);
    bool IsValid() const noexcept { return FHandle >= 0; }
    int Handle() const noexcept { return FHandle; }

    // 0 when connected at once, EINPROGRESS while under way, else the error.
    int Connect(std::uint32_t address, std::uint16_t port);
    // The error a connect under way ended with (0 for none).
    int PendingError() const;

    // Bytes moved; 0 when the peer has closed (stream) or for an empty
    // datagram; -1 with errno (EAGAIN: nothing ready yet). Never raises SIGPIPE.
    long Send(const void* data, std::size_t length);
    long Receive(void* buffer, std::size_t capacity);

    // Waits until the socket reports one of `events` (POLLIN, POLLOUT; errors
    // and hang-ups always), or `cancel` is set, for at most timeoutMs. A set
    // cancel event wins over a ready socket. `revents` gets what the socket reported.
    TSocketWait Wait(short events, TEvent* cancel, std::uint32_t timeoutMs, short& revents);

    void Shutdown() noexcept;
    void Close() noexcept;

private:
    int FHandle = -1;
};

}  // namespace rtl
