#pragma once
// Recorder discovery on the local network: one broadcast request, one
// reply datagram per recorder that heard it. The request is built and the
// replies are checked here; the window owns the socket.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace RegSynchronizer {

inline constexpr std::uint16_t DiscoveryPort = 2363;
inline constexpr std::size_t DiscoveryRequestSize = 24;
inline constexpr std::size_t DiscoveryReplyMinSize = 40;
// The receive buffer; a longer datagram is lost.
inline constexpr std::size_t DiscoveryReplyMaxSize = 1500;

std::array<std::uint8_t, DiscoveryRequestSize> BuildDiscoveryRequest(std::uint32_t RequestId);

// One accepted reply. Host is filled by the caller from the sender.
struct TDiscoveryReply {
    std::uint32_t ReplyWord = 0;
    // Text 2 when it is not empty, else text 1.
    std::string Name;
    // "text 2 / text 1 / vFIRMWARE / SECOND", the parts present.
    std::string Description;
};

// Checks a received datagram against the last request; nullopt drops it.
std::optional<TDiscoveryReply> ParseDiscoveryReply(std::span<const std::uint8_t> Data, std::uint32_t RequestId);

}  // namespace RegSynchronizer
