/*
 * Encodes the discovery request and decodes the reply datagrams, with 32-bit fields least
 * significant byte first. The caller passes the same RequestId to both calls, so a reply that
 * echoes another id is dropped. Parsing checks the fixed head first and then walks the optional
 * texts with a moving offset. Nothing is kept between calls.
 */
#include "sync/Scaneth.h"

#include <string_view>

#include "base/cp1251.h"
#include "model/Registratorinfo.h"

namespace RegSynchronizer {

namespace {

void PutDWord(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Does no bounds check: ParseDiscoveryReply turns away anything under 40 bytes first, and its
// highest offset is 36.
std::uint32_t GetDWord(std::span<const std::uint8_t> d, std::size_t at) {
    return std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8 | std::uint32_t{d[at + 2]} << 16 |
           std::uint32_t{d[at + 3]} << 24;
}

// A length byte and its bytes; false when either lies past the end.
bool TakeText(std::span<const std::uint8_t> d, std::size_t& at, std::string& text) {
    if (at >= d.size()) return false;
    const std::size_t length = d[at++];
    // Here at is at most d.size(), so the subtraction cannot wrap. A length of 0 is valid and
    // gives an empty text.
    if (length > d.size() - at) return false;
    text = cp1251_to_utf8(std::string_view(reinterpret_cast<const char*>(d.data() + at), length));
    at += length;
    return true;
}

}  // namespace

std::array<std::uint8_t, DiscoveryRequestSize> BuildDiscoveryRequest(std::uint32_t RequestId) {
    std::array<std::uint8_t, DiscoveryRequestSize> r{};
    PutDWord(&r[0], 1);
    PutDWord(&r[4], DiscoveryRequestSize);
    PutDWord(&r[8], 21);
    // The top of the firmware band the recorder operations accept.
    PutDWord(&r[12], 0x0201A0FF);
    PutDWord(&r[16], 3);
    PutDWord(&r[20], RequestId);
    return r;
}

std::optional<TDiscoveryReply> ParseDiscoveryReply(std::span<const std::uint8_t> d, std::uint32_t RequestId) {
    if (d.size() < DiscoveryReplyMinSize) return std::nullopt;
    const std::uint32_t firmware = GetDWord(d, 12);
    if (GetDWord(d, 0) != 1 || GetDWord(d, 4) < DiscoveryReplyMinSize || firmware == 0 ||
        GetDWord(d, 32) != RequestId)
        return std::nullopt;
    if (!IsKnownModelCode(GetDWord(d, 8))) return std::nullopt;

    const std::uint32_t flags = GetDWord(d, 36);
    std::size_t at = DiscoveryReplyMinSize;
    std::string text1, text2;
    // Text 1 lies before text 2, and each call moves at past its text, so these two lines must
    // keep their order.
    if ((flags & 1) && !TakeText(d, at, text1)) return std::nullopt;
    if ((flags & 2) && !TakeText(d, at, text2)) return std::nullopt;

    TDiscoveryReply r;
    r.ReplyWord = std::uint32_t{d[20]} | std::uint32_t{d[21]} << 8;
    // Texts "A" and "B" give the name "B" and a description starting "B / A / v".
    r.Name = text2.empty() ? text1 : text2;
    r.Description = text2;
    if (!text1.empty()) {
        if (!r.Description.empty()) r.Description += " / ";
        r.Description += text1;
    }
    if (!r.Description.empty()) r.Description += " / ";
    r.Description += "v" + IPToText(firmware) + " / " + IPToText(GetDWord(d, 16));
    return r;
}

}  // namespace RegSynchronizer
