// Replies of a remote text panel to each of the configurator's requests,
// checked as the panel master checks what the line delivered. The first
// byte picks the request, the second the panel address and a request
// parameter; the rest is the reply as read, 8 to 256 bytes. The reply
// buffer's room behind the reply is poisoned, so that a check reading past
// the bytes that came is an ASan report.

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "configurator/core/CPMaster.h"
#include "fuzz/FuzzInput.h"

using namespace CPMaster;
using fuzz::Require;

namespace {

std::unique_ptr<TBaseCPMessage> MakeMessage(std::uint8_t kind, std::uint8_t parameter) {
    switch (kind % 5) {
        case 0: return std::make_unique<TCPFindCmd>();
        case 1: return std::make_unique<TCPReadBrightnessCmd>();
        case 2: return std::make_unique<TCPWriteBrightnessCmd>(parameter);
        case 3: return std::make_unique<TCPWriteAddressBaudrateCmd>(parameter, parameter % 5);
        default: return std::make_unique<TBaseCPMessage>();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::TCursor in(data, size);
    const std::uint8_t kind = in.Byte(), address = in.Byte();
    const std::size_t count = std::min(in.Size(), CPReplySize);
    if (count < 8) return 0;  // the master refuses a short reply before it looks
    const auto message = MakeMessage(kind, address);
    Require(TCPMaster::FrameRequest(address, *message), "a request of the configurator does not fit its frame");
    std::memcpy(message->Reply, in.Data(), count);
    ASAN_POISON_MEMORY_REGION(message->Reply + count, CPReplySize - count);
    const int result = TCPMaster::CheckReply(*message, count);
    ASAN_UNPOISON_MEMORY_REGION(message->Reply + count, CPReplySize - count);
    Require(result == cpOk || result == cpBadReply, "a result the check does not give");
    if (result == cpOk) {
        const std::uint8_t* r = message->Reply;
        Require(r[0] == CPStartMarker && r[count - 1] == CPEndMarker, "a reply without its markers passed");
        Require(cp_checksum16(r + 1, count - 4) == (r[count - 3] | r[count - 2] << 8), "a reply with a bad sum passed");
        Require(message->ReplyLength == count - 4, "the reply length is not what came");
    }
    return 0;
}
