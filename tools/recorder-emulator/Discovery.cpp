#include "tools/recorder-emulator/Discovery.h"

#include <stdexcept>

#include "tools/recorder-emulator/RecorderProfile.h"

namespace emulator {

namespace {

std::uint32_t DWordAt(const Bytes& d, std::size_t at) {
    return std::uint32_t{d[at]} | std::uint32_t{d[at + 1]} << 8 | std::uint32_t{d[at + 2]} << 16 |
           std::uint32_t{d[at + 3]} << 24;
}

void Append(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

DiscoveryIdentity MakeDiscoveryIdentity(const RecorderProfile& profile, std::uint8_t unit) {
    DiscoveryIdentity who;
    who.Firmware = profile.Firmware;
    who.Second = profile.Measuring;
    who.ReplyWord = unit;
    who.Text1 = profile.ProductCode;
    // "Зав. № " in 1251, then the factory number.
    who.Text2 = "\xC7\xE0\xE2. \xB9 " + std::to_string(profile.FactoryNumber);
    return who;
}

std::optional<std::uint32_t> ParseDiscoveryRequest(const Bytes& d) {
    if (d.size() != 24 || DWordAt(d, 0) != 1 || DWordAt(d, 4) != 24) return std::nullopt;
    return DWordAt(d, 20);
}

Bytes BuildDiscoveryReply(std::uint32_t requestId, const DiscoveryIdentity& who, std::optional<DiscoveryFault> fault) {
    Bytes out;
    Append(out, 1);
    Append(out, 40);
    Append(out, fault == DiscoveryFault::UnknownModel ? 9 : who.Model);
    Append(out, who.Firmware);
    Append(out, who.Second);
    out.push_back(static_cast<std::uint8_t>(who.ReplyWord));
    out.push_back(static_cast<std::uint8_t>(who.ReplyWord >> 8));
    out.resize(32, 0);
    Append(out, fault == DiscoveryFault::StaleId ? requestId - 1 : requestId);
    Append(out, 3);  // both texts follow
    for (const std::string* text : {&who.Text1, &who.Text2}) {
        out.push_back(static_cast<std::uint8_t>(text->size()));
        out.insert(out.end(), text->begin(), text->end());
    }
    if (fault == DiscoveryFault::TextPastEnd) {
        out.resize(40);
        out.push_back(5);
        out.push_back('A');
    } else if (fault == DiscoveryFault::Short) {
        out.resize(39);
    } else if (fault == DiscoveryFault::Oversize) {
        out.resize(1501, 0);
    }
    return out;
}

DiscoveryFault ParseDiscoveryFault(const std::string& name) {
    if (name == "short") return DiscoveryFault::Short;
    if (name == "stale") return DiscoveryFault::StaleId;
    if (name == "model") return DiscoveryFault::UnknownModel;
    if (name == "text") return DiscoveryFault::TextPastEnd;
    if (name == "oversize") return DiscoveryFault::Oversize;
    throw std::invalid_argument("--discovery-fault: no fault \"" + name + "\" (short, stale, model, text, oversize)");
}

}  // namespace emulator
