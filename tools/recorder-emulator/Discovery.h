#pragma once
// The recorder's answer to the network discovery request: one datagram
// per recorder with its model, versions and two texts in code page 1251.
// Scripted bad answers follow the good ones, so a client's checks can be
// shown to drop exactly them.

#include <cstdint>
#include <optional>
#include <string>

#include "tools/recorder-emulator/EmulatorWire.h"

namespace emulator {

struct RecorderProfile;

struct DiscoveryIdentity {
    std::uint32_t Model = 21;
    std::uint32_t Firmware = 0;
    std::uint32_t Second = 0;
    std::uint16_t ReplyWord = 0;
    std::string Text1;  // 1251 bytes
    std::string Text2;
};

enum class DiscoveryFault {
    Short,         // 39 bytes
    StaleId,       // the identifier of an earlier request
    UnknownModel,  // model code 9
    TextPastEnd,   // text 1's length byte runs past the datagram
    Oversize,      // 1501 bytes
};

// The identity a recorder of the profile at the unit answers with.
DiscoveryIdentity MakeDiscoveryIdentity(const RecorderProfile& profile, std::uint8_t unit);

// The request's identifier when the datagram is a discovery request.
std::optional<std::uint32_t> ParseDiscoveryRequest(const Bytes& datagram);
Bytes BuildDiscoveryReply(std::uint32_t requestId, const DiscoveryIdentity& who,
                          std::optional<DiscoveryFault> fault = std::nullopt);

// std::invalid_argument for an unknown name: short, stale, model, text, oversize.
DiscoveryFault ParseDiscoveryFault(const std::string& name);

}  // namespace emulator
