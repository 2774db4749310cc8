/*
 * Packs a CT configuration into device records, unpacks it again and renders it as text lines. The
 * firmware version picks the layout: 64 bytes with whole-number values before 2.0, 68 bytes with
 * floats and decimals from 2.0 on. WriteRecord gets the version from its caller, but ReadRecord
 * takes it from the owner's device information, so the owner must be bound before a record is
 * read.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "base/Regexceptions.h"
#include "base/Registratorutils.h"
#include "model/Regconfig.h"
#include "model/Regdescribetext.h"
#include "model/Regrecordbytes.h"
#include "platform/Format.h"
#include "platform/StringList.h"

namespace {

constexpr std::uint32_t V1_5 = RegVersion(1, 5, 0, 0);
constexpr std::uint32_t V1_9 = RegVersion(1, 9, 0, 0);
constexpr std::uint32_t V2_0 = RegVersion(2, 0, 0, 0);
constexpr std::uint32_t V2_1_25 = RegVersion(2, 1, 25, 0);
constexpr std::size_t LegacySize = 64;
constexpr std::size_t RecordSize2x = 68;

// Goes through memcpy because a pointer into a record need not be aligned for a 32-bit read.
std::int32_t LoadI32(const std::uint8_t* p) noexcept {
    std::int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void StoreI32(std::uint8_t* p, std::int32_t v) noexcept { std::memcpy(p, &v, sizeof v); }

// Toward zero; values beyond the 32-bit range saturate and NaN gives 0
// rather than an undefined conversion.
std::int32_t TruncToInt(float x) noexcept {
    if (std::isnan(x)) return 0;
    // A double holds each 32-bit integer exactly, so the limit checks are exact; a float would
    // round 2147483647 up to 2147483648. 12.9 becomes 12 and -12.9 becomes -12.
    const double t = std::trunc(static_cast<double>(x));
    if (t <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (t >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(t);
}

}  // namespace

// Value and Step share Digits, while each event has its own for its setpoint.
std::string TRegCTConfig::GetValueText() const { return FormatFloatPrec(Digits, Value); }
std::string TRegCTConfig::GetStepText() const { return FormatFloatPrec(Digits, Step); }

std::string TRegCTConfig::GetEventSetpointText(unsigned event) const {
    const TRegCounterEvent& e = Events.at(event);
    return FormatFloatPrec(e.Digits, e.Setpoint);
}

std::size_t TRegCTConfig::RecordSize(std::uint32_t version) noexcept {
    if (version < V1_5) return 0;
    return version < V2_0 ? LegacySize : RecordSize2x;
}

std::size_t TRegCTConfig::WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const {
    // Accepted are 1.5 up to but not including 1.9, and 2.0 up to but not including 2.1.25. The
    // checks come first, so out gains nothing when a version is refused.
    if (version < V1_5) throw EMervaneUnsupportedOldVer(version);
    if (version >= V1_9 && version < V2_0) throw EMervaneUnsupportedNewVer(version, MaxVersion1x);
    if (version >= V2_1_25) throw EMervaneUnsupportedNewVer(version, MaxVersion2x);
    // Zero-filled, so bytes that no field covers go out as zeros.
    std::uint8_t r[RecordSize2x] = {};
    if (version < V2_0) {
        r[0] = Source;
        StoreI32(r + 4, TruncToInt(Value));
        StringToFixedChars(Units, r + 8, 7);
        StringToFixedChars(Label, r + 16, 31);
        // Events take 8 bytes each from 48, so the second lies at 56 and two fill the record to
        // 64. Step and the Digits fields have no place in this layout.
        for (unsigned k = 0; k < Events.size(); ++k) {
            std::uint8_t* p = r + 48 + 8 * k;
            StoreI32(p, TruncToInt(Events[k].Setpoint));
            p[4] = Events[k].EventType;
            // Jobs narrow to one version-dependent byte here; ReadRecord turns it back with
            // DecodeEventJob.
            p[5] = EncodeEventJob(version, Events[k].Jobs[0]);
            p[6] = EncodeEventJob(version, Events[k].Jobs[1]);
        }
        AppendBytes(out, r, LegacySize);
        return LegacySize;
    }
    r[0] = Source;
    r[1] = Digits;
    StoreF(r + 4, Value);
    StoreF(r + 8, Step);
    StringToFixedChars(Units, r + 12, 7);
    StringToFixedChars(Label, r + 20, 23);
    for (unsigned k = 0; k < Events.size(); ++k) {
        // Events take 12 bytes each from 44: the second starts at 56 and ends at 68, its last two
        // bytes unused.
        std::uint8_t* p = r + 44 + 12 * k;
        StoreF(p, Events[k].Setpoint);
        p[4] = Events[k].EventType;
        p[5] = Events[k].Digits;
        StoreU16(p + 6, Events[k].Jobs[0]);
        StoreU16(p + 8, Events[k].Jobs[1]);
    }
    AppendBytes(out, r, RecordSize2x);
    return RecordSize2x;
}

void TRegCTConfig::ReadRecord(const std::uint8_t* r, std::size_t size) {
    // Without an owner the version counts as 0, which the next check refuses.
    const std::uint32_t v = Owner ? Owner->Info.FirmwareVersion : 0;
    if (v < V1_5) throw EMervaneUnsupportedOldVer(v);
    if (v > MaxVersion2x) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    if (v < V2_0) {
        if (size < LegacySize) throw EMervaneInvalid(10365u);
        Source = r[0];
        // The old record holds whole numbers, so the fields it lacks get matching values: no
        // decimals and a step of 1. A value of 12.7 written in this layout comes back as 12.
        Digits = 0;
        Value = static_cast<float>(LoadI32(r + 4));
        Step = 1.0f;
        FixedCharsToString(r + 8, 7, Units);
        FixedCharsToString(r + 16, 31, Label);
        for (unsigned k = 0; k < Events.size(); ++k) {
            const std::uint8_t* p = r + 48 + 8 * k;
            Events[k].Setpoint = static_cast<float>(LoadI32(p));
            Events[k].EventType = p[4];
            Events[k].Digits = 0;
            Events[k].Jobs[0] = DecodeEventJob(v, p[5]);
            Events[k].Jobs[1] = DecodeEventJob(v, p[6]);
        }
        return;
    }
    // Fields other than Source keep their present values on this path.
    if (size == LegacySize) {
        // A short record under a 2.x word carries nothing else we can trust.
        Source = r[0];
        return;
    }
    if (size != RecordSize2x) throw EMervaneInvalid(10441u);
    Source = r[0];
    Digits = r[1];
    Value = LoadF(r + 4);
    Step = LoadF(r + 8);
    FixedCharsToString(r + 12, 7, Units);
    FixedCharsToString(r + 20, 23, Label);
    for (unsigned k = 0; k < Events.size(); ++k) {
        const std::uint8_t* p = r + 44 + 12 * k;
        Events[k].Setpoint = LoadF(p);
        Events[k].EventType = p[4];
        Events[k].Digits = p[5];
        Events[k].Jobs[0] = LoadU16(p + 6);
        Events[k].Jobs[1] = LoadU16(p + 8);
    }
}

// Appends to whatever the list already holds. Source is taken as an analog input index.
bool DescribeCT(const TRegConfig& config, unsigned index, rtl::TStringList& lines) {
    const TRegCTConfig& ct = config.CT.at(index);
    lines.Add(rtl::Format("канал: %s", config.Info.GetOperandName({ckAI, ct.Source})));
    lines.Add(rtl::Format("значение: %s", ct.GetValueText()));
    lines.Add(rtl::Format("шаг: %s", ct.GetStepText()));
    lines.Add(rtl::Format("ед.изм.: %s", SingleQuoted(ct.Units)));
    return true;
}
