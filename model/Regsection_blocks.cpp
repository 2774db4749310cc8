/*
 * Resets, copies and compares configuration blocks held by value: summators, counters, totalisers,
 * regulators and tag fields. Reset and copy overwrite the whole object, then put back what ties it
 * to its place: the owner and, for totalisers and regulators, the index. Equality leaves that tie
 * out, so blocks from different configurations or slots can match. Where stored bytes can differ
 * without mattering, such as the tail of a fixed text or an unused source setting, the comparison
 * skips them.
 */
#include <cstring>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"

namespace {

bool SameNumber(const fixed::TValBase<std::int32_t>& a, const fixed::TValBase<std::int32_t>& b) {
    return fixed::Compare(a, b) == 0;
}

// Zero-terminated texts within the first n bytes.
bool SameFixedText(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    // strncmp stops at the first zero the two share, so leftovers behind it do not count; with no
    // zero it stops after n bytes.
    return std::strncmp(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b), n) == 0;
}

}  // namespace

// ---- Summators and counters ----

void TRegSMConfig::SetDefaults() {
    // A default object has a null Owner, so the pointer is carried over the assignment.
    TRegConfig* const owner = Owner;
    *this = TRegSMConfig();
    Owner = owner;
}

void TRegSMConfig::Assign(const TRegSMConfig& other) {
    // The plain assignment also copies the other block's Owner, which would bind this one to the
    // wrong configuration.
    TRegConfig* const owner = Owner;
    *this = other;
    Owner = owner;
}

bool TRegSMConfig::operator==(const TRegSMConfig& o) const {
    // Value and the event set-points are floats compared exactly, so a NaN makes a block unequal
    // even to itself.
    return Source == o.Source && WorkMode == o.WorkMode && Period == o.Period && Digits == o.Digits &&
           Value == o.Value && Units == o.Units && Label == o.Label && Events == o.Events;
}

void TRegCTConfig::SetDefaults() {
    TRegConfig* const owner = Owner;
    *this = TRegCTConfig();
    Owner = owner;
}

void TRegCTConfig::Assign(const TRegCTConfig& other) {
    TRegConfig* const owner = Owner;
    *this = other;
    Owner = owner;
}

bool TRegCTConfig::operator==(const TRegCTConfig& o) const {
    return Source == o.Source && Digits == o.Digits && Value == o.Value && Step == o.Step &&
           Units == o.Units && Label == o.Label && Events == o.Events;
}

// ---- Totalisers ----

void TRegTTLConfig::SetDefaults() {
    TRegConfig* const owner = Owner;
    // The assignment resets Index to 0; without this, slot 3 would pass for slot 0.
    const std::uint8_t index = Index;
    *this = TRegTTLConfig();
    Owner = owner;
    Index = index;
}

void TRegTTLConfig::Assign(const TRegTTLConfig& other) {
    if (this == &other) return;
    TRegConfig* const owner = Owner;
    // Copying slot 0 onto slot 2 must leave Index at 2.
    const std::uint8_t index = Index;
    *this = other;
    Owner = owner;
    Index = index;
}

bool TRegTTLConfig::operator==(const TRegTTLConfig& o) const {
    if (SourceType != o.SourceType || WorkMode != o.WorkMode || TimeUnits != o.TimeUnits ||
        Function != o.Function || ReportStartHour != o.ReportStartHour || Digits != o.Digits ||
        Step != o.Step || Units != o.Units || Label != o.Label)
        return false;
    // Both sides have the same SourceType by now, so one switch serves both. Type 0 has no source
    // field to compare.
    switch (SourceType) {
        case 0: break;
        case 1:
            if (SourceChannel != o.SourceChannel) return false;
            break;
        case 2:
            if (Expression != o.Expression) return false;
            break;
        case 3:
            if (MbInterface != o.MbInterface || MbRegisterType != o.MbRegisterType ||
                MbRegister != o.MbRegister || MbValueType != o.MbValueType ||
                MbProtocol != o.MbProtocol || MbAddress != o.MbAddress)
                return false;
            break;
        // Reached only when both types agree and the shared settings match; types 4 and 5 simply
        // compare unequal above.
        default: throw EMervaneInvalid(11137u);
    }
    return Events == o.Events;
}

// ---- Regulators ----

void TRegCtlConfig::SetDefaults() {
    TRegConfig* const owner = Owner;
    const std::uint32_t index = Index;
    *this = TRegCtlConfig();
    Owner = owner;
    Index = index;
}

void TRegCtlConfig::Assign(const TRegCtlConfig& other) {
    if (this == &other) return;
    TRegConfig* const owner = Owner;
    const std::uint32_t index = Index;
    *this = other;
    Owner = owner;
    Index = index;
}

bool TRegCtlConfig::operator==(const TRegCtlConfig& o) const {
    if (Label != o.Label || Mode != o.Mode || SetpointSource != o.SetpointSource ||
        Feedback != o.Feedback || Actuator != o.Actuator || AntiWindup != o.AntiWindup ||
        AlarmAction != o.AlarmAction || ReservedByte != o.ReservedByte ||
        OperatorAccess != o.OperatorAccess)
        return false;
    // These types carry their number of decimals beside the value, so the raw integers alone do
    // not settle equality.
    if (!SameNumber(SetpointMin, o.SetpointMin) || !SameNumber(SetpointMax, o.SetpointMax) ||
        !SameNumber(SetpointRateLimit, o.SetpointRateLimit) ||
        !SameNumber(SetpointValue, o.SetpointValue) || !SameNumber(ErrorDeadband, o.ErrorDeadband) ||
        !SameNumber(Pb, o.Pb) || !SameNumber(Ti, o.Ti) || !SameNumber(Td, o.Td) ||
        !SameNumber(Kb, o.Kb) || !SameNumber(FFGain, o.FFGain) ||
        !SameNumber(ReservedValue, o.ReservedValue))
        return false;
    // Here the decimals are fixed by the type, so equal raw integers mean equal numbers.
    // OutRateLimit is the exception: it is a TRate with variable decimals.
    if (TdFilter.Value != o.TdFilter.Value || Kc.Value != o.Kc.Value || CPb.Value != o.CPb.Value ||
        OutBias.Value != o.OutBias.Value || OutLow.Value != o.OutLow.Value ||
        OutHigh.Value != o.OutHigh.Value || !SameNumber(OutRateLimit, o.OutRateLimit) ||
        AlarmValue.Value != o.AlarmValue.Value)
        return false;
    return MeoCycleTime.Value == o.MeoCycleTime.Value &&
           MeoFullTravelTime.Value == o.MeoFullTravelTime.Value &&
           MeoMinSwitchInterval.Value == o.MeoMinSwitchInterval.Value &&
           MeoBacklashTime.Value == o.MeoBacklashTime.Value && MeoOpened == o.MeoOpened &&
           MeoClosed == o.MeoClosed && MeoAlarmAction == o.MeoAlarmAction && Expression == o.Expression;
}

// ---- Tag fields ----

bool TRegTagFieldConfig::operator==(const TRegTagFieldConfig& o) const {
    // The limits are one below the array sizes of 24 and 220, so the last byte, where a
    // full-length text has its closing zero, does not take part.
    return Type == o.Type && SameFixedText(Name.data(), o.Name.data(), 23) &&
           SameFixedText(Params.data(), o.Params.data(), 219);
}
