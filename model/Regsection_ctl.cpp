/*
 * Translates regulator settings to and from a fixed 248-byte device record, and provides texts and
 * range checks for them. Mode steers most of it: 0 is an unused regulator, of which just the label
 * is stored, while 1 and 2 fill some of the same bytes with different fields. Reading keeps raw
 * numbers without clamping, so the InRange methods and the bounds checks in the text getters deal
 * with odd contents afterwards. Units and channel names come through Owner.
 */
#include <iterator>

#include "base/Regexceptions.h"
#include "base/Registratorutils.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"
#include "platform/StringTable.h"

namespace {

constexpr std::uint32_t V2_1_150 = RegVersion(2, 1, 150, 0);
constexpr std::uint32_t V2_1_160_28 = RegVersion(2, 1, 160, 28);

constexpr std::size_t CtlRecordSize = 248;
constexpr std::size_t ExpressionChars = 119;
// Pb of 1.0 with one decimal: older firmware wants it even in an unused record.
constexpr std::uint32_t PackedPbOne = 10u | 1u << 28;

constexpr std::uint32_t ErrRecordSize = 11597;
constexpr std::uint32_t ErrReadMode = 11632;
constexpr std::uint32_t ErrWriteMode = 11755;

const char* const AntiWindupTexts[] = {"нет", "обратн. интегр-е", "блокир. интегр-я"};
const char* const AlarmActionTexts[] = {"сохр. тек. знач.", "уст. значение"};
const char* const MeoAlarmActionTexts[] = {"сохр. тек. знач.", "открыть", "закрыть"};
const char* const AccessTexts[] = {"нет", "есть", "пароль"};
const std::string OffText = "0 <выкл.>";

template <std::size_t N>
std::string TextOf(unsigned value, const char* const (&texts)[N]) {
    return EnumText(static_cast<int>(value), texts, static_cast<int>(N));
}

// Reinterprets the 16 bits as signed: 0xFFF6 reads as -10. Writing needs no counterpart, since
// converting -10 to 16 unsigned bits gives 0xFFF6 again.
std::int16_t LoadS16(const std::uint8_t* p) noexcept { return static_cast<std::int16_t>(LoadU16(p)); }

void StorePacked(std::uint8_t* p, const fixed::TValBase<std::int32_t>& value) {
    StoreU32(p, fixed::ToPackedDecimal(value));
}

void LoadPacked(const std::uint8_t* p, fixed::TValBase<std::int32_t>& value) {
    fixed::FromPackedDecimal(value, LoadU32(p));
}

TRegChannelRef LoadRef(const std::uint8_t* p) noexcept { return {p[0], p[1]}; }

// Index takes one byte in the record, so just 0 to 255 survive a round trip.
void StoreRef(std::uint8_t* p, const TRegChannelRef& ref) noexcept {
    p[0] = ref.Kind;
    p[1] = static_cast<std::uint8_t>(ref.Index);
}

// Shared by reading and writing, so both refuse the same versions. Firmware of the 2.2 line is
// reported as too old, because HasCtlRecords is false for it.
void CheckVersionWindow(std::uint32_t v) {
    if (!HasCtlRecords(v)) throw EMervaneUnsupportedOldVer(v);
    if (v > MaxVersion2x) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
}

// Both limits belong to the range. Fits any type with Value, Min() and Max().
template <class V>
bool InRange(const V& value) noexcept {
    return value.Value >= value.Min() && value.Value <= value.Max();
}

}  // namespace

bool HasCtlRecords(std::uint32_t version) noexcept {
    return version >= V2_1_150 && !IsFirmwareLine22(version);
}

// Compares just the alarm settings that matter in the mode. In mode 1 the value counts only with
// action 1, so two regulators with action 0 and different AlarmValue are equal. In mode 0 there is
// nothing further to compare.
bool TRegCtlConfig::AlarmActionEquals(const TRegCtlConfig& o) const {
    if (Mode != o.Mode) return false;
    if (Mode == 1) return AlarmAction == o.AlarmAction && (AlarmAction != 1 || AlarmValue.Value == o.AlarmValue.Value);
    if (Mode == 2) return MeoAlarmAction == o.MeoAlarmAction;
    return true;
}

// ---- Record ----

std::size_t TRegCtlConfig::RecordSize(std::uint32_t version) noexcept {
    return HasCtlRecords(version) ? CtlRecordSize : 0;
}

void TRegCtlConfig::ReadRecord(std::uint32_t v, const std::uint8_t* r, std::size_t size) {
    CheckVersionWindow(v);
    // With the exact size ensured, the last expression byte, at 128 + 119 - 1 = 246, lies inside
    // the buffer.
    if (size != CtlRecordSize) throw EMervaneInvalid(ErrRecordSize);
    // Checked before anything is taken, so a refused record changes nothing.
    if (r[24] > 2) throw EMervaneInvalid(ErrReadMode);
    FixedCharsToString(r, 23, Label);
    Mode = r[24];
    // The remaining fields keep what the object held before; the rest of the record is not looked
    // at.
    if (Mode == 0) return;

    SetpointSource = LoadRef(r + 26);
    Feedback = r[28];
    // ReservedByte and ReservedValue are carried along so that a used record keeps them when it is
    // read and written back.
    ReservedByte = r[33];
    OperatorAccess = LoadU16(r + 34);
    LoadPacked(r + 36, SetpointMin);
    LoadPacked(r + 40, SetpointMax);
    LoadPacked(r + 44, SetpointRateLimit);
    LoadPacked(r + 48, SetpointValue);
    LoadPacked(r + 52, ErrorDeadband);
    LoadPacked(r + 56, Pb);
    LoadPacked(r + 60, Ti);
    LoadPacked(r + 72, FFGain);
    LoadPacked(r + 76, ReservedValue);
    LoadPacked(r + 92, OutRateLimit);
    CPb.Value = LoadU16(r + 84);
    OutBias.Value = LoadS16(r + 86);

    // From here the modes reuse the same bytes: 64 to 71 hold two packed 32-bit values, Td and Kb,
    // in mode 1 but four 16-bit times in mode 2. Fields of the other mode are not touched and may
    // still hold earlier values.
    if (Mode == 1) {
        Actuator = LoadRef(r + 29);
        AntiWindup = r[31];
        AlarmAction = r[32];
        LoadPacked(r + 64, Td);
        LoadPacked(r + 68, Kb);
        TdFilter.Value = LoadU16(r + 80);
        Kc.Value = LoadU16(r + 82);
        OutLow.Value = LoadS16(r + 88);
        OutHigh.Value = LoadS16(r + 90);
        AlarmValue.Value = LoadS16(r + 96);
    } else {
        MeoOpened = LoadRef(r + 29);
        MeoAlarmAction = r[32];
        MeoCycleTime.Value = LoadU16(r + 64);
        MeoFullTravelTime.Value = LoadU16(r + 66);
        MeoMinSwitchInterval.Value = LoadU16(r + 68);
        MeoBacklashTime.Value = LoadU16(r + 70);
        MeoClosed = LoadRef(r + 80);
    }
    FixedCharsToAnsi1251(r + 128, ExpressionChars, Expression);
}

std::size_t TRegCtlConfig::WriteRecord(std::uint32_t v, std::vector<std::uint8_t>& out) const {
    CheckVersionWindow(v);
    // Zero-filled, so bytes that the mode does not use go out as 0 rather than with leftovers of
    // the other mode.
    std::uint8_t r[CtlRecordSize] = {};
    StringToFixedChars(Label, r, 23);
    r[24] = Mode;
    if (Mode == 0) {
        // Offset 56 is where Pb lies in a used record.
        if (v < V2_1_160_28) StoreU32(r + 56, PackedPbOne);
        AppendBytes(out, r, sizeof r);
        return CtlRecordSize;
    }
    // Refused before anything is appended, so out keeps its length. A mode of 3 would otherwise be
    // written with the layout of mode 2.
    if (Mode > 2) throw EMervaneInvalid(ErrWriteMode);

    StoreRef(r + 26, SetpointSource);
    r[28] = static_cast<std::uint8_t>(Feedback);
    r[33] = ReservedByte;
    StoreU16(r + 34, OperatorAccess);
    StorePacked(r + 36, SetpointMin);
    StorePacked(r + 40, SetpointMax);
    StorePacked(r + 44, SetpointRateLimit);
    StorePacked(r + 48, SetpointValue);
    StorePacked(r + 52, ErrorDeadband);
    StorePacked(r + 56, Pb);
    StorePacked(r + 60, Ti);
    StorePacked(r + 72, FFGain);
    StorePacked(r + 76, ReservedValue);
    StorePacked(r + 92, OutRateLimit);
    StoreU16(r + 84, CPb.Value);
    StoreU16(r + 86, OutBias.Value);

    // These offsets must mirror ReadRecord; a field moved on one side alone would be read back as
    // something else.
    if (Mode == 1) {
        StoreRef(r + 29, Actuator);
        r[31] = AntiWindup;
        r[32] = AlarmAction;
        StorePacked(r + 64, Td);
        StorePacked(r + 68, Kb);
        StoreU16(r + 80, TdFilter.Value);
        StoreU16(r + 82, Kc.Value);
        StoreU16(r + 88, OutLow.Value);
        StoreU16(r + 90, OutHigh.Value);
        StoreU16(r + 96, AlarmValue.Value);
    } else {
        StoreRef(r + 29, MeoOpened);
        r[32] = MeoAlarmAction;
        StoreU16(r + 64, MeoCycleTime.Value);
        StoreU16(r + 66, MeoFullTravelTime.Value);
        StoreU16(r + 68, MeoMinSwitchInterval.Value);
        StoreU16(r + 70, MeoBacklashTime.Value);
        StoreRef(r + 80, MeoClosed);
    }
    AnsiToFixedChars(Expression, r + 128, ExpressionChars);
    AppendBytes(out, r, sizeof r);
    return CtlRecordSize;
}

// ---- Texts ----

std::string TRegCtlConfig::GetName() const { return ListText(static_cast<int>(Index), InfoOf(Owner).RegulatorNames); }

std::string TRegCtlConfig::ModeText() const {
    return EnumValueText(InfoOf(Owner).PIDModes, static_cast<TRegPIDMode>(Mode));
}

// Builds "name <mode> (label)"; the label part is dropped when it is empty or the regulator is
// unused.
std::string TRegCtlConfig::GetDescriptionText() const {
    std::string text = GetName() + " <" + ModeText() + ">";
    if (Mode != 0 && !Label.empty()) text += " (" + Label + ")";
    return text;
}

std::string TRegCtlConfig::GetNoneText() { return rtl::LoadStr(1750); }

// ckNone is tested first, so the text for no source needs no owner. A real source without an owner
// gives an empty text.
std::string TRegCtlConfig::GetSetpointSourceText() const {
    if (SetpointSource.Kind == ckNone) return GetNoneText();
    return Owner ? Owner->GetChannelName(SetpointSource) : std::string();
}

std::string TRegCtlConfig::GetSetpointSourceFullText() const {
    if (SetpointSource.Kind == ckNone) return GetNoneText();
    return Owner ? Owner->GetChannelFullName(SetpointSource) : std::string();
}

std::string TRegCtlConfig::GetFeedbackUnitsText() const {
    // Feedback comes from a record byte and may lie beyond the inputs.
    if (!Owner || Feedback >= Owner->AI.size()) return {};
    return Owner->GetAIUnits(Feedback);
}

std::string TRegCtlConfig::GetValueWithUnitsText(const TValue& value) const {
    std::string text = value.ToTextTrimmed();
    const std::string units = GetFeedbackUnitsText();
    if (!units.empty()) text += " " + units;
    return text;
}

// A stored 0 shows as switched off. Otherwise a number text of 5 gives "5 бар/сек" with the units
// "бар", and "5 1/сек" when there are no units.
std::string TRegCtlConfig::GetRateWithUnitsText(const TValue& value) const {
    if (value.Value == 0) return OffText;
    const std::string units = GetFeedbackUnitsText();
    return value.ToTextTrimmed() + (units.empty() ? std::string(" 1/сек") : " " + units + "/сек");
}

std::string TRegCtlConfig::GetPercentText(const TValue& value) { return value.ToTextTrimmed() + " %"; }

std::string TRegCtlConfig::GetPercentRateText(const TValue& value) {
    if (value.Value == 0) return OffText;
    return value.ToTextTrimmed() + " %/сек";
}

// The action bytes are stored as read, hence the checks against the table sizes. A byte beyond its
// table, or a mode other than 1 and 2, gives an empty text.
std::string TRegCtlConfig::GetAlarmActionText() const {
    if (Mode == 1 && AlarmAction < std::size(AlarmActionTexts)) return AlarmActionTexts[AlarmAction];
    if (Mode == 2 && MeoAlarmAction < std::size(MeoAlarmActionTexts)) return MeoAlarmActionTexts[MeoAlarmAction];
    return {};
}

std::string TRegCtlConfig::GetAlarmText() const {
    std::string text = GetAlarmActionText();
    // Action 1 is the one that sets a value, so the value is shown with it.
    if (Mode == 1 && AlarmAction == 1) text += ": " + AlarmValueText();
    return text;
}

std::string TRegCtlConfig::AntiWindupText() const { return TextOf(AntiWindup, AntiWindupTexts); }

// Each field has two bits, field 0 the lowest pair: with OperatorAccess 0b1001 the pairs are 1 for
// field 0 and 2 for field 1. Code 3 counts as 0, which also keeps the result within the three
// entries of AccessTexts.
std::uint8_t TRegCtlConfig::GetAccessLevel(unsigned field) const noexcept {
    if (field > afCoeff) return 0;
    const unsigned level = (OperatorAccess >> (2 * field)) & 3u;
    return static_cast<std::uint8_t>(level == 3 ? 0 : level);
}

std::string TRegCtlConfig::GetAccessLevelText(unsigned field) const {
    return AccessTexts[GetAccessLevel(field)];
}

// The time fields are counts of steps, which the device information turns into text.
std::string TRegCtlConfig::MeoCycleTimeText() const { return InfoOf(Owner).TimeStepsToText(MeoCycleTime.Value); }
std::string TRegCtlConfig::MeoFullTravelTimeText() const {
    return InfoOf(Owner).TimeStepsToText(MeoFullTravelTime.Value);
}
std::string TRegCtlConfig::MeoMinSwitchIntervalText() const {
    return InfoOf(Owner).TimeStepsToText(MeoMinSwitchInterval.Value);
}
std::string TRegCtlConfig::MeoBacklashTimeText() const { return InfoOf(Owner).TimeStepsToText(MeoBacklashTime.Value); }

// ---- Checks ----

bool TRegCtlConfig::IsCPbInRange() const noexcept { return InRange(CPb); }
bool TRegCtlConfig::IsMeoCycleTimeInRange() const noexcept { return InRange(MeoCycleTime); }
bool TRegCtlConfig::IsMeoFullTravelTimeInRange() const noexcept { return InRange(MeoFullTravelTime); }
bool TRegCtlConfig::IsMeoMinSwitchIntervalInRange() const noexcept { return InRange(MeoMinSwitchInterval); }
bool TRegCtlConfig::IsMeoBacklashTimeInRange() const noexcept { return InRange(MeoBacklashTime); }

// An empty expression passes, but result still says ExprErrEmpty, so a caller that needs an
// expression must look there.
bool TRegCtlConfig::CheckExpression(TRegInfo::TRegExprCheckResult& result) const {
    result = InfoOf(Owner).CheckExpression(Expression, 0);
    return result.Type == ExprOk || result.Type == ExprErrEmpty;
}
