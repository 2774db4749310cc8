#pragma once
// An emulated recorder with its archive on every link, and a conversation
// whose waits are recorded instead of slept, for the archive download tests.

#include <cstdint>
#include <vector>

#include "operations/Regconfigop.h"
#include "support/EmulatorSession.h"
#include "tools/recorder-emulator/ArchiveFunctions.h"

namespace testsupport {

using namespace Registrator;
using emulator::Bytes;

constexpr std::uint8_t Unit = 3;

constexpr std::uint32_t V(unsigned a, unsigned b, unsigned c, unsigned d = 0) {
    return a << 24 | b << 16 | c << 8 | d;
}

// An emulated recorder on one link with the recorder functions of a
// profile and its archive, and the master's link to it open.
class ArchiveRecorder : public ArchiveSession {
public:
    explicit ArchiveRecorder(const emulator::RecorderProfile& profile, Link link = Link::Tcp)
        : ArchiveSession(profile, link, Unit, "archive") {
        Connect(link);
    }
};

// The requests of one archive sub-function the device saw, as PDUs.
inline std::vector<Bytes> ArchiveRequests(const ArchiveRecorder& rec, std::uint8_t sub) {
    std::vector<Bytes> out;
    for (const auto& p : rec.Pdus())
        if (p.size() >= 2 && p[0] == emulator::ArchiveFunction && p[1] == sub) out.push_back(p);
    return out;
}

// A conversation of that firmware whose pauses are only recorded.
struct Conversation {
    explicit Conversation(std::uint32_t firmware) {
        Op.FirmwareVersion = firmware;
        Op.Wait = [this](std::uint32_t ms) { Waits.push_back(ms); };
    }
    TRegConfigOp Op;
    std::vector<std::uint32_t> Waits;
};

inline void PutLE32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace testsupport
