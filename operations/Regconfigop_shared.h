#pragma once
// What the conversation's units share inside the library: version words,
// the capability bits of the option word, the record bases of the lists,
// the progress step and the failure prefix of a part.

#include <array>
#include <cstdint>

#include "model/Registratorinfo.h"
#include "operations/Regconfigop.h"
#include "platform/StringTable.h"

namespace Registrator::opshared {

constexpr std::uint32_t V(unsigned a, unsigned b, unsigned c, unsigned d = 0) { return RegVersion(a, b, c, d); }

inline std::uint32_t GetLE32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

// Capability bits of the option word (byte 112 of the device-information
// record holds bits 0-7).
enum : unsigned {
    capSchedule = 0,
    capTimers = 3,
    capTablo = 8,
    capTotalisers = 9,
    capCP = 10,
    capTags = 13,
    capSchemes = 14,
    capProgram = 15,
    capUserTables = 19,
    capVisualAlarm = 22,
    capKVD2v1 = 24,
    capRegulators = 25,
    capKVD2v2 = 27,
};
inline bool Has(const TRegInfo& info, unsigned bit) { return (info.Options >> bit) & 1u; }
inline bool InBoth(const TRegInfo& a, const TRegInfo& b, unsigned bit) { return Has(a, bit) && Has(b, bit); }

// Record-number bases of functions 101 and 102 by firmware.
enum : std::size_t { baseAI, baseDI, basePages, baseSM, baseCT, baseTMR, baseTags, baseCTL };
inline constexpr std::array<std::uint8_t, 8> Bases1x{16, 48, 112, 144, 160, 176, 0, 0};
inline constexpr std::array<std::uint8_t, 8> Bases2x{16, 80, 112, 144, 148, 152, 176, 128};

// Steps the progress; true when the callee asked to stop.
inline bool Report(const TRegProgressEvent& progress, std::int32_t position, std::int32_t maximum) {
    if (!progress) return false;
    bool cancel = false;
    progress(position, maximum, cancel);
    return cancel;
}

// Runs one part with its text in front of any failure; the failure stays
// reachable as the cause. A cancel is no failure of the part and passes as
// it is.
template <class F>
auto WithPrefix(int prefix, F&& part) -> decltype(part()) {
    try {
        return part();
    } catch (const ModbusMaster::EMBCancelError&) {
        throw;
    } catch (const rtl::Exception& e) {
        throw ERegRecordError(rtl::LoadStr(prefix) + e.Message());
    }
}

}  // namespace Registrator::opshared
