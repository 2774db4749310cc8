// Discovery replies as they arrive from the network: a datagram is either
// dropped or yields a reply whose texts come from inside it, and the same
// bytes always give the same answer.

#include <span>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "sync/Scaneth.h"

using fuzz::Require;
using RegSynchronizer::ParseDiscoveryReply;

namespace {
// The identifier the seeds answer to.
constexpr std::uint32_t RequestId = 0xCAFE0001;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The socket's buffer cuts a longer datagram.
    if (size > RegSynchronizer::DiscoveryReplyMaxSize) size = RegSynchronizer::DiscoveryReplyMaxSize;
    const std::span<const std::uint8_t> datagram(data, size);
    const auto reply = ParseDiscoveryReply(datagram, RequestId);
    if (!reply) return 0;
    Require(size >= RegSynchronizer::DiscoveryReplyMinSize, "a short datagram was taken");
    Require(data[32] == 0x01 && data[33] == 0x00 && data[34] == 0xFE && data[35] == 0xCA,
            "a reply to another request was taken");
    Require(!ParseDiscoveryReply(datagram, RequestId + 1), "a reply was taken for a request it does not answer");
    fuzz::TouchText(reply->Name);
    fuzz::TouchText(reply->Description);
    Require(reply->Description.find(reply->Name) != std::string::npos, "the name is not part of the description");
    Require(reply->Description.find(" / v") != std::string::npos || reply->Description.rfind("v", 0) == 0,
            "the description lacks the firmware");
    const std::vector<std::uint8_t> copy(data, data + size);
    const auto again = ParseDiscoveryReply(copy, RequestId);
    Require(again && again->Name == reply->Name && again->Description == reply->Description &&
                again->ReplyWord == reply->ReplyWord,
            "the same datagram parsed twice differs");
    return 0;
}
