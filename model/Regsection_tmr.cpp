#include "base/Regexceptions.h"
#include "base/Registratorutils.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"

namespace {

constexpr std::uint32_t V1_5 = RegVersion(1, 5, 0, 0);
constexpr std::uint32_t V1_6 = RegVersion(1, 6, 0, 0);
constexpr std::uint32_t V2_0 = RegVersion(2, 0, 0, 0);
constexpr std::uint32_t V2_1_80 = RegVersion(2, 1, 80, 0);

constexpr std::size_t LegacySize = 44;
constexpr std::size_t RecordSize2x = 40;

// A 1.x record shorter than its layout; the 2.x reader has its own code.
constexpr std::uint32_t ErrShortLegacyRecord = 11305;
constexpr std::uint32_t ErrShortRecord = 11310;

bool Is1x(std::uint32_t v) noexcept { return v < V2_0; }

}  // namespace

std::size_t TRegTMRConfig::RecordSize(std::uint32_t v) noexcept {
    if (v < V1_6) return 0;
    if (v <= MaxVersion1x) return LegacySize;
    if (v < V2_0) return 0;
    return RecordSize2x;
}

std::size_t TRegTMRConfig::WriteRecord(std::uint32_t v, std::vector<std::uint8_t>& out) const {
    if (v < V1_5) throw EMervaneUnsupportedOldVer(v);
    if (v < V1_6) return 0;
    if (Is1x(v)) {
        if (v > MaxVersion1x) throw EMervaneUnsupportedNewVer(v, MaxVersion1x);
        std::uint8_t r[LegacySize] = {};
        r[0] = Repeat;
        StoreU32(r + 4, Time);
        StringToFixedChars(Label, r + 8, 31);
        for (unsigned k = 0; k < Jobs.size(); ++k) r[40 + k] = EncodeEventJob(v, Jobs[k]);
        AppendBytes(out, r, sizeof r);
        return LegacySize;
    }
    if (v > MaxVersion2x && !IsFirmwareLine22(v)) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    std::uint8_t r[RecordSize2x] = {};
    std::uint8_t log = static_cast<std::uint8_t>(LogMode & 3);
    std::uint8_t ack = static_cast<std::uint8_t>(AckMode & 3);
    std::array<TRegJob, 4> jobs = Jobs;
    // Firmware of this range keeps logging and acknowledgement in the flags
    // byte, so jobs that ask for them turn into flags.
    if (v > V2_1_80 && !IsFirmwareLine22(v))
        for (TRegJob& job : jobs) ConvertSourceForExport(job, log, ack);
    r[0] = Repeat;
    r[1] = static_cast<std::uint8_t>((log & 3) | (ack & 3) << 2);
    StoreU32(r + 4, Time);
    StringToFixedChars(Label, r + 8, 23);
    for (unsigned k = 0; k < jobs.size(); ++k) StoreU16(r + 32 + 2 * k, jobs[k]);
    AppendBytes(out, r, sizeof r);
    return RecordSize2x;
}

void TRegTMRConfig::ReadRecord(std::uint32_t v, const std::uint8_t* r, std::size_t size) {
    if (v < V1_5) throw EMervaneUnsupportedOldVer(v);
    if (Is1x(v)) {
        if (size < LegacySize) throw EMervaneInvalid(ErrShortLegacyRecord);
        std::array<TRegJob, 4> jobs{};
        // Decoded first: a job byte the version cannot take leaves the timer as it was.
        for (unsigned k = 0; k < jobs.size(); ++k) jobs[k] = DecodeEventJob(v, r[40 + k]);
        Repeat = r[0];
        Time = LoadU32(r + 4);
        FixedCharsToString(r + 8, 31, Label);
        LogMode = 0;
        AckMode = 0;
        Jobs = jobs;
        return;
    }
    if (v > MaxVersion2x && !IsFirmwareLine22(v)) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    if (size < RecordSize2x) throw EMervaneInvalid(ErrShortRecord);
    Repeat = r[0];
    LogMode = r[1] & 3u;
    AckMode = (r[1] >> 2) & 3u;
    Time = LoadU32(r + 4);
    FixedCharsToString(r + 8, 23, Label);
    for (unsigned k = 0; k < Jobs.size(); ++k) Jobs[k] = LoadU16(r + 32 + 2 * k);
}
