#pragma once
// The archive requests an emulated recorder received, read back from its
// log: the tape-data requests with their fields, and counts by sub-function.

#include <cstdint>
#include <optional>
#include <vector>

#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/EmulatorWire.h"

namespace testsupport {

struct TapeRequest {
    std::uint8_t Sub = 0;
    std::uint32_t Tape = 0;
    std::uint32_t Offset = 0;
};

// A request of the tape-data sub-functions (3, 7, 8): tape id, offset.
inline std::optional<TapeRequest> AsTapeData(const emulator::Bytes& pdu) {
    if (pdu.size() < 10 || pdu[0] != emulator::ArchiveFunction || (pdu[1] != 3 && pdu[1] != 7 && pdu[1] != 8))
        return std::nullopt;
    return TapeRequest{pdu[1], emulator::GetDWordLE(pdu, 2), emulator::GetDWordLE(pdu, 6)};
}

inline std::vector<TapeRequest> TapeRequests(const ArchiveSession& rec) {
    std::vector<TapeRequest> out;
    for (const auto& pdu : rec.Pdus())
        if (auto t = AsTapeData(pdu)) out.push_back(*t);
    return out;
}

inline int ArchiveRequests(const ArchiveSession& rec, std::uint8_t sub) {
    int n = 0;
    for (const auto& p : rec.Pdus()) n += p.size() >= 2 && p[0] == emulator::ArchiveFunction && p[1] == sub;
    return n;
}

}  // namespace testsupport
