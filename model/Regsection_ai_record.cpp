// The record of table 33 in the seven layouts of the firmware lines.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/Regexceptions.h"
#include "base/Regfixed.h"
#include "base/Registratorutils.h"
#include "base/pdec.h"
#include "model/Regconfig.h"
#include "model/Regrecordbytes.h"

namespace {


// Converts the settings of one analog input to and from the fixed byte record of each supported
// firmware version. A version first selects a layout; offset tables then let the 1.x layouts share
// one reader and writer, and the 2.x layouts share the code for fields that depend on the signal
// type, with separate code for their common parts and events. Writing takes its version from the
// caller, reading takes it from the owner, which must be set. Readers settle the signal type
// first, because the same bytes mean different things for different signals, and reset optional
// fields before loading those the record holds.
enum class Layout { L13, L16, L18, L110, L20, L21, L21159 };

// Also the size of the working buffer in WriteRecord, so it must stay the largest of all layout
// sizes.
constexpr std::size_t Size2x = 248;

Layout LayoutOf(std::uint32_t v) {
    if (v < RegVersion(1, 3, 0)) throw EMervaneUnsupportedOldVer(v);
    if (v < RegVersion(1, 6, 0)) return Layout::L13;
    if (v < RegVersion(1, 8, 0)) return Layout::L16;
    if (v < RegVersion(1, 9, 0)) return Layout::L18;
    if (v < RegVersion(1, 10, 0)) return Layout::L16;
    if (v <= MaxVersion1x) return Layout::L110;
    // Reached only by versions above the last known 1.x and below 2.0.0, which have no known
    // layout.
    if (v < RegVersion(2, 0, 0)) throw EMervaneUnsupportedNewVer(v, MaxVersion1x);
    if (v < RegVersion(2, 1, 0)) return Layout::L20;
    if (v < RegVersion(2, 1, 159)) return Layout::L21;
    if (v <= MaxVersion2x) return Layout::L21159;
    // Tested after the known 2.x range, so versions of this line above it get the 2.1 layout
    // instead of being refused as too new.
    if (IsFirmwareLine22(v)) return Layout::L21;
    throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
}

// These sizes must agree with Size in the 1.x layout tables and with TRegAIConfig::RecordSize,
// which repeats them by version.
std::size_t SizeOf(Layout l) noexcept {
    switch (l) {
        case Layout::L13: return 187;
        case Layout::L16: return 246;
        case Layout::L18: return 244;
        default: return Size2x;
    }
}

float AsSingle(const fixed::TValBase<std::int32_t>& value) { return static_cast<float>(value.AsDouble()); }

// A value that is no number (an unset slot of the device, FF FF FF in the
// event blocks) keeps the member's reset value instead of aborting the load.
void SetFromSingle(fixed::TValBase<std::int32_t>& value, float f, std::int32_t resetRaw, std::int32_t resetDecimals) {
    if (std::isfinite(f))
        value.SetDouble(f);
    else
        value.SetRaw(resetRaw, resetDecimals);
}

void ReadText(const std::uint8_t* p, int n, std::string& text) { FixedCharsToString(p, n, text); }

// The 8-bit expression: at most n bytes, the rest of the area zero.
void ReadExpression(const std::uint8_t* p, int n, std::string& text) { FixedCharsToAnsi(p, n, text); }
void WriteExpression(const std::string& text, std::uint8_t* p, int n) { AnsiToFixedChars(text, p, n); }

// Keeps a stored code only if the device's list has it. An unknown code becomes that of the first
// entry: with codes 2, 3 and 4, a stored 7 is read as 2. The empty list is handled first, since it
// has no first entry to fall back on.
std::uint8_t ListChecked(std::uint8_t value, const rtl::TStringList& list) {
    if (list.Count() == 0) return 0;
    if (list.IndexOfObject(static_cast<std::intptr_t>(value)) >= 0) return value;
    return static_cast<std::uint8_t>(list.Objects(0));
}

// Folds the stored codes to 0 and 1: 2 becomes 1 and anything higher 0. Reader and writer both
// apply it, and applying it twice changes nothing more.
std::uint32_t MapCANChannelType(std::uint32_t stored) noexcept {
    if (stored <= 1) return stored;
    return stored == 2 ? 1 : 0;
}

bool WritesEventModes(std::uint32_t v) noexcept { return v >= RegVersion(2, 1, 80) && !IsFirmwareLine22(v); }
// The bound is exclusive, unlike the one above: 2.1.80 itself writes the event modes but leaves
// the jobs unconverted.
bool ConvertsJobs(std::uint32_t v) noexcept { return v > RegVersion(2, 1, 80) && !IsFirmwareLine22(v); }

// Fitted into the device's descriptor limits, as the device stores it.
void Fit(const fixed::TFloatPrecEx<int>& value, const fixed::TFloatPrecEx<int>& limits, std::int32_t& raw,
         int& decimals) {
    raw = value.Value;
    decimals = value.Prec;
    // Works on the caller's copies, so a record can hold a clamped value while the event keeps
    // what was entered.
    FixedClamp(raw, decimals, limits.MinPrec, limits.MaxPrec, limits.MinVal, limits.MaxVal);
}

float ScaledSingle(std::int32_t raw, int decimals) {
    return static_cast<float>(static_cast<double>(pdec_scale(raw, decimals)));
}

// Copies the limits but not the value. It has to run before a setter, because the setters and
// ResetValue below use the limits held in the value itself.
void TakeLimits(fixed::TFloatPrecEx<int>& value, const fixed::TFloatPrecEx<int>& limits) {
    value.MinPrec = limits.MinPrec;
    value.MaxPrec = limits.MaxPrec;
    value.MinVal = limits.MinVal;
    value.MaxVal = limits.MaxVal;
}

void ResetValue(fixed::TFloatPrecEx<int>& v) {
    // Zero is used when the range spans it from below, otherwise the lower limit: a range of -100
    // to 100 resets to 0, one of 5 to 100 resets to 5.
    v.Value = (v.MinVal < 0 && v.MaxVal >= 0) ? 0 : v.MinVal;
    v.Prec = v.MinPrec;
}

void SetEventSingle(fixed::TFloatPrecEx<int>& value, float f) {
    if (std::isfinite(f))
        value.SetDouble(f);
    else
        ResetValue(value);
}

// A raw value with the decimals the record holds, as they are: the writer
// fits them into the device's precision range, and a read that dropped
// trailing zero decimals would show "5" for the "5,0" written.
void SetStoredPair(fixed::TFloatPrecEx<int>& value, std::int32_t raw, int decimals) {
    value.Value = raw;
    value.Prec = decimals;
}

// Three bytes keep all of a single but its low byte; the decimals stored
// beside them say which value was meant (0.9 would come back as 0.899994).
void SetTruncatedSingle(fixed::TFloatPrecEx<int>& value, float f, int decimals) {
    // Infinities and NaN are sorted out first, since they have no decimal form to round to.
    if (!std::isfinite(f)) {
        ResetValue(value);
        return;
    }
    // The stored count comes from a nibble and can be up to 15, so it is first brought into the
    // device's range. Passing it as both the lowest and highest precision then makes the result
    // use exactly that many decimals.
    const int d = std::clamp(decimals, value.MinPrec, value.MaxPrec);
    fixed::detail::StoreDouble(f, d, d, value.MinVal, value.MaxVal, value.Value, value.Prec);
}

}  // namespace

// ---- Field places of the 1.x layouts ----

enum class TRegAISerial1x { None, Packed18, Packed110 };

// Where a 1.x layout keeps each field, -1 where it has none. One reader and
// one writer serve the four layouts, so no field can drift between them.
struct TRegAILayout1x {
    // The smallest record Read1x accepts; a longer one is read by its first bytes.
    std::size_t Size;
    std::uint32_t ShortRecord;  // refusal of a shorter record
    std::uint8_t FunctionLimit;  // the first function code refused
    // 1.3 keeps every field whatever the signal type, checks neither the
    // thermocouple nor the cold-junction list and has no flow block.
    bool Typed;
    int Signal, RangeLow, RangeHigh, ArchiveSample, ArchivePeriod, Filter;
    // Selects the bit packing of the serial fields; their offsets are in WriteSerial1x and
    // ReadSerial1x, not in this table.
    TRegAISerial1x Serial;
    int Wiring, Pyrometer, TCType, CJMode, CJTemperature, RTDType;
    // Without NominalValue the nominal is always a list position; with both,
    // the first hardware generation still gives the position.
    int NominalIndex, WireResistance, NominalValue;
    // Used for the second hardware generation, whose raw nominal must be one the device lists.
    std::uint32_t NominalRefused;  // a raw nominal outside the device's list
    std::uint32_t NoRawNominal;  // the hardware stores no raw nominal
    int Function, Units, ScaleLow, ScaleHigh;
    int ScaleLowDecimals, ScaleHighDecimals;  // -1: both in the nibbles of the first
    // Area is the offset; the other two are the expression lengths for writing and reading, which
    // differ in the 1.8 layout, with 119 and 120.
    int Area, AreaWrite, AreaRead;  // the expression or flow block
    int Events;
    // Selects 12-byte event blocks with both decimals in one byte; otherwise the blocks have 13
    // bytes and a byte for each count of decimals.
    bool Events12;
};

namespace {

// The only layout that is not typed: temperature, nominal and expression have bytes of their own,
// so they are stored whatever the signal. Function codes 0 to 3 are accepted.
constexpr TRegAILayout1x Layout13{
    .Size = 187, .ShortRecord = 720, .FunctionLimit = 4, .Typed = false,
    .Signal = 32, .RangeLow = 33, .RangeHigh = 37, .ArchiveSample = 41, .ArchivePeriod = 42, .Filter = -1,
    .Serial = TRegAISerial1x::None,
    .Wiring = 43, .Pyrometer = -1, .TCType = 44, .CJMode = 45, .CJTemperature = 46, .RTDType = 50,
    .NominalIndex = 51, .WireResistance = -1, .NominalValue = -1, .NominalRefused = 0, .NoRawNominal = 0,
    .Function = 116, .Units = 117, .ScaleLow = 125, .ScaleHigh = 130, .ScaleLowDecimals = 129, .ScaleHighDecimals = 134,
    .Area = 52, .AreaWrite = 63, .AreaRead = 63, .Events = 135, .Events12 = false};

// The cold-junction temperature takes bytes 46 to 49, and the wire resistance and raw nominal
// share them at 46 and 48. This is why a typed layout stores only what belongs to the current
// signal.
constexpr TRegAILayout1x Layout16{
    .Size = 246, .ShortRecord = 840, .FunctionLimit = 5, .Typed = true,
    .Signal = 32, .RangeLow = 33, .RangeHigh = 37, .ArchiveSample = 41, .ArchivePeriod = 42, .Filter = 193,
    .Serial = TRegAISerial1x::None,
    .Wiring = 43, .Pyrometer = 52, .TCType = 44, .CJMode = 45, .CJTemperature = 46, .RTDType = 50,
    .NominalIndex = 51, .WireResistance = 46, .NominalValue = 48, .NominalRefused = 899, .NoRawNominal = 0,
    .Function = 174, .Units = 175, .ScaleLow = 183, .ScaleHigh = 188, .ScaleLowDecimals = 187, .ScaleHighDecimals = 192,
    .Area = 53, .AreaWrite = 120, .AreaRead = 120, .Events = 194, .Events12 = false};

// The nominal exists only as a list position here, so there is no place for a wire resistance
// either.
constexpr TRegAILayout1x Layout18{
    .Size = 244, .ShortRecord = 1008, .FunctionLimit = 5, .Typed = true,
    .Signal = 40, .RangeLow = 32, .RangeHigh = 36, .ArchiveSample = 41, .ArchivePeriod = 42, .Filter = 43,
    .Serial = TRegAISerial1x::Packed18,
    .Wiring = 44, .Pyrometer = 45, .TCType = 46, .CJMode = 47, .CJTemperature = 48, .RTDType = 52,
    .NominalIndex = 53, .WireResistance = -1, .NominalValue = -1, .NominalRefused = 0, .NoRawNominal = 0,
    .Function = 54, .Units = 60, .ScaleLow = 188, .ScaleHigh = 192, .ScaleLowDecimals = 55, .ScaleHighDecimals = 56,
    .Area = 68, .AreaWrite = 119, .AreaRead = 120, .Events = 196, .Events12 = true};

// There is no list position for the nominal, so a device of the first hardware generation is
// refused for a resistance thermometer. Bytes 52 to 55 hold either the cold-junction temperature
// or the wire resistance and nominal.
constexpr TRegAILayout1x Layout110{
    .Size = 248, .ShortRecord = 1157, .FunctionLimit = 5, .Typed = true,
    .Signal = 40, .RangeLow = 32, .RangeHigh = 36, .ArchiveSample = 42, .ArchivePeriod = 43, .Filter = 41,
    .Serial = TRegAISerial1x::Packed110,
    .Wiring = 48, .Pyrometer = 49, .TCType = 50, .CJMode = 51, .CJTemperature = 52, .RTDType = 56,
    .NominalIndex = -1, .WireResistance = 52, .NominalValue = 54, .NominalRefused = 1212, .NoRawNominal = 1221,
    .Function = 58, .Units = 180, .ScaleLow = 188, .ScaleHigh = 192, .ScaleLowDecimals = 59, .ScaleHighDecimals = -1,
    .Area = 60, .AreaWrite = 119, .AreaRead = 119, .Events = 196, .Events12 = false};

// The two serial packings differ in bit widths, not only in place.
void WriteSerial1x(TRegAISerial1x form, const TRegAIConfig& ai, std::uint8_t* r) {
    switch (form) {
        case TRegAISerial1x::None: break;
        case TRegAISerial1x::Packed18:
            // Bit 0 is the interface and bits 1 to 7 the address: interface 1 with address 5 gives
            // 11.
            r[57] = static_cast<std::uint8_t>((ai.SerialInterface & 1) | (ai.SerialDeviceAddress & 0x7F) << 1);
            // Two bits of register type, ten of address and four of value type. Type 1, address
            // 100 and value type 2 give 1 + 400 + 8192 = 8593. The masks keep an oversized field
            // from spilling into its neighbours, at the price of its upper bits.
            StoreU16(r + 58, (ai.ModbusRegisterType & 3) | (ai.ModbusRegisterAddress & 0x3FF) << 2 |
                                 static_cast<std::uint32_t>(ai.ModbusValueType & 0x0F) << 12);
            break;
        case TRegAISerial1x::Packed110:
            r[44] = static_cast<std::uint8_t>(ai.SerialDeviceAddress);
            // Bit 0 is the interface, bits 1 and 2 the register type and bits 3 to 7 the value
            // type: 1, 2 and 4 give 1 + 4 + 32 = 37. The register address has a word of its own
            // and keeps all 16 bits.
            r[45] = static_cast<std::uint8_t>((ai.SerialInterface & 1) | (ai.ModbusRegisterType & 3) << 1 |
                                              (ai.ModbusValueType & 0x1F) << 3);
            StoreU16(r + 46, ai.ModbusRegisterAddress);
            break;
    }
}

// Undoes the packings above. For a layout without serial fields it assigns nothing, so the caller
// must have run ResetSources first.
void ReadSerial1x(TRegAISerial1x form, const std::uint8_t* r, TRegAIConfig& ai) {
    switch (form) {
        case TRegAISerial1x::None: break;
        case TRegAISerial1x::Packed18: {
            const std::uint16_t modbus = LoadU16(r + 58);
            ai.SerialInterface = r[57] & 1;
            ai.SerialDeviceAddress = r[57] >> 1;
            ai.ModbusRegisterType = modbus & 3;
            ai.ModbusRegisterAddress = (modbus >> 2) & 0x3FF;
            ai.ModbusValueType = static_cast<std::uint8_t>(r[59] >> 4);
            break;
        }
        case TRegAISerial1x::Packed110:
            ai.SerialDeviceAddress = r[44];
            ai.SerialInterface = r[45] & 1;
            ai.ModbusRegisterType = (r[45] >> 1) & 3;
            ai.ModbusValueType = static_cast<std::uint8_t>(r[45] >> 3);
            ai.ModbusRegisterAddress = LoadU16(r + 46);
            break;
    }
}

}  // namespace

// ---- Shared steps ----

std::uint32_t TRegAIConfig::OwnerVersion() const noexcept { return Owner ? Owner->Info.FirmwareVersion : 0; }

// Used in refusal messages, so a missing owner or an index outside the device gives an empty name,
// not a second failure.
std::string TRegAIConfig::InputName() const {
    if (!Owner || Index >= Owner->Info.AIChannels.size()) return std::string();
    return Owner->Info.AIChannels[Index].Name;
}

// The record stores a position in this input's own signal list, not a signal type. A position
// beyond the list is replaced by that of type 0, or by 0 if the input has no such type. The
// returned type decides how the rest of the record is read, so readers call this before any field
// that depends on the signal.
std::uint8_t TRegAIConfig::RepairSignal(std::uint8_t stored) {
    const TRegInfo& info = Owner->Info;
    std::size_t count = 0;
    if (Index < info.AIChannels.size())
        count = std::min<std::size_t>(info.AIChannels[Index].SignalCount, TRegInfo::TRegAIChannelInfo::MaxSignals);
    if (stored < count) {
        Signal = stored;
    } else {
        const int off = Index < info.AIChannels.size() ? info.IndexOfAIChannelSignalType(Index, 0) : -1;
        Signal = off >= 0 ? static_cast<std::uint8_t>(off) : 0;
    }
    return GetSignalType();
}

// Goes the other way, from a signal type to its position on this input. The two refusal codes
// separate a device that lacks the type altogether from an input that does not offer it.
std::uint8_t TRegAIConfig::SignalPositionOf(std::uint8_t type, std::uint32_t noDevice, std::uint32_t noInput) const {
    const TRegInfo& info = Owner->Info;
    if (info.IndexOfSignalType(type) < 0) throw EMervaneInvalid(noDevice);
    const int position = Index < info.AIChannels.size() ? info.IndexOfAIChannelSignalType(Index, type) : -1;
    if (position < 0) throw EMervaneInvalid(noInput);
    return static_cast<std::uint8_t>(position);
}

// A record holds the source fields of one signal type only. Readers call this first, so that the
// others do not keep values from an earlier load.
void TRegAIConfig::ResetSources() {
    SerialProtocol = 0;
    SerialInterface = SerialDeviceAddress = 0;
    ModbusRegisterType = ModbusRegisterAddress = 0;
    ModbusValueType = 0;
    RNetParam = RNetRegisterAddress = RNetChannel = RNetDecimals = 0;
    OwenValueType = 0;
    OwenHash = 0;
    ElemerChannel = 0;
    CANDeviceAddress = CANChannel = CANChannelType = 0;
    CANParam = 0;
    EthProtocol = 0;
    EthIPAddress = 0xC0A80101;
    EthRegisterType = 0;
    EthValueType = 0;
    EthRegisterAddress = 0;
}

// Does for the pulse and frequency fields what ResetSources does for the sources. The weight of
// raw 10 with one decimal is also the fallback ReadArea2x uses for a stored weight that is no
// number.
void TRegAIConfig::ResetPulseFields() {
    MinFrequency.Value = 1;
    FrequencyFilter.Value = 0;
    MinFrequencyIndex = 0;
    PulseSync = 0;
    PulseCountTime = 2;
    PulseFilter.Value = 0;
    PulseWeight = fixed::TFloatPrec<int, 1, 6, 1, 9999999>(10, 1);
    CounterType = 0;
}

// Follows the ladder of LayoutOf but does not refuse versions that are too new: everything from
// 1.10 on gives 248. The last return is thus reached only by 1.9, which has the size of 1.6.
std::size_t TRegAIConfig::RecordSize(std::uint32_t version) {
    if (version < RegVersion(1, 3, 0)) throw EMervaneUnsupportedOldVer(version);
    if (version >= RegVersion(1, 10, 0)) return Size2x;
    if (version < RegVersion(1, 6, 0)) return 187;
    if (version < RegVersion(1, 8, 0)) return 246;
    if (version < RegVersion(1, 9, 0)) return 244;
    return 246;
}

// The version is that of the record to be produced and may differ from the owner's. The bytes are
// built in a local buffer and appended at the end, so a refusal on the way leaves the output
// untouched.
std::size_t TRegAIConfig::WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const {
    const Layout layout = LayoutOf(version);
    // The zeros matter: bytes without a field must be zero, and WriteProtocol adds its nibble with
    // an OR.
    std::uint8_t r[Size2x] = {};
    switch (layout) {
        case Layout::L13: Write1x(Layout13, version, r); break;
        case Layout::L16: Write1x(Layout16, version, r); break;
        case Layout::L18: Write1x(Layout18, version, r); break;
        case Layout::L110: Write1x(Layout110, version, r); break;
        case Layout::L20: Write2x(version, r, false); break;
        case Layout::L21: Write2x(version, r, true); break;
        case Layout::L21159: Write21159(version, r); break;
    }
    const std::size_t size = SizeOf(layout);
    AppendBytes(out, r, size);
    return size;
}

// The layout follows the owner's firmware version, and the methods called from here use Owner
// without testing it again. A refusal found halfway, such as a bad function code, leaves the
// fields already read in place.
void TRegAIConfig::ReadRecord(const std::uint8_t* bytes, std::size_t size) {
    if (!Owner) throw EMervaneUnsupportedOldVer(0u);
    switch (LayoutOf(Owner->Info.FirmwareVersion)) {
        case Layout::L13: Read1x(Layout13, bytes, size); break;
        case Layout::L16: Read1x(Layout16, bytes, size); break;
        case Layout::L18: Read1x(Layout18, bytes, size); break;
        case Layout::L110: Read1x(Layout110, bytes, size); break;
        case Layout::L20: Read2x(bytes, size, false); break;
        case Layout::L21: Read2x(bytes, size, true); break;
        case Layout::L21159: Read21159(bytes, size); break;
    }
}

// ---- Events ----

void TRegAIConfig::WriteEvents14(std::uint32_t version, std::uint8_t* r, bool layout21) const {
    const TRegInfo& device = InfoOf(Owner);
    for (unsigned k = 0; k < EventCount; ++k) {
        const TRegAIEvent& e = Events[k];
        // Four blocks of 14 bytes from 192 end at 248, exactly the record size.
        std::uint8_t* p = r + 192 + 14 * k;
        std::int32_t spRaw, hyRaw;
        int spDec, hyDec;
        Fit(e.Setpoint, device.FilterValueRange, spRaw, spDec);
        Fit(e.Hysteresis, device.FilterWindowRange, hyRaw, hyDec);
        std::uint8_t single[4];
        StoreF(single, ScaledSingle(spRaw, spDec));
        // Skips the lowest byte of the little-endian single and keeps the sign, the exponent and
        // the upper mantissa: 0.9 has the bytes 66 66 66 3F and is stored as 66 66 3F. The
        // decimals in p[7] let the reader restore the value.
        std::memcpy(p, single + 1, 3);
        StoreF(single, ScaledSingle(hyRaw, hyDec));
        std::memcpy(p + 3, single + 1, 3);
        std::uint8_t log = static_cast<std::uint8_t>(e.LogMode);
        std::uint8_t ack = static_cast<std::uint8_t>(e.AckMode);
        // Copies, because the conversion works on the jobs and modes in place while the event
        // itself must not change.
        TRegJob jobs[2] = {e.Jobs[0], e.Jobs[1]};
        if (layout21 && ConvertsJobs(version))
            for (TRegJob& job : jobs) ConvertSourceForExport(job, log, ack);
        std::uint8_t typeByte = static_cast<std::uint8_t>(e.Type) & 0x0F;
        // Built after the conversion, so it carries the modes the conversion leaves. Bits 0 to 3
        // are the type, 4 and 5 the log mode, 6 and 7 the acknowledge mode: type 3, log 1 and
        // acknowledge 2 give 0x93.
        if (layout21 && WritesEventModes(version)) typeByte |= static_cast<std::uint8_t>((log & 3) << 4 | (ack & 3) << 6);
        p[6] = typeByte;
        // Setpoint decimals go into the low nibble and hysteresis decimals into the high one: 1
        // and 2 give 0x21.
        p[7] = static_cast<std::uint8_t>((spDec & 0x0F) | (hyDec & 0x0F) << 4);
        p[8] = e.OnDelay;
        p[9] = e.OffDelay;
        StoreU16(p + 10, jobs[0]);
        StoreU16(p + 12, jobs[1]);
    }
}

void TRegAIConfig::ReadEvents14(const std::uint8_t* r, bool modes) {
    const TRegInfo& info = Owner->Info;
    for (unsigned k = 0; k < EventCount; ++k) {
        TRegAIEvent& e = Events[k];
        const std::uint8_t* p = r + 192 + 14 * k;
        // The limits come from the device, not the record, and must be in place before
        // SetTruncatedSingle clamps against them.
        TakeLimits(e.Setpoint, info.FilterValueRange);
        TakeLimits(e.Hysteresis, info.FilterWindowRange);
        for (int v = 0; v < 2; ++v) {
            const std::uint8_t* b = p + 3 * v;
            // The missing low byte is taken as zero, except for three FF bytes: those become an
            // all-ones word, which is a NaN, and SetTruncatedSingle then resets the value.
            const std::uint8_t low = (b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF) ? 0xFF : 0;
            const std::uint8_t single[4] = {low, b[0], b[1], b[2]};
            SetTruncatedSingle(v == 0 ? e.Setpoint : e.Hysteresis, LoadF(single), v == 0 ? p[7] & 0x0F : p[7] >> 4);
        }
        e.Type = static_cast<std::int8_t>(p[6] & 0x0F);
        // The 2.0 layout has no mode bits, so both modes are cleared for it, whatever the upper
        // nibble holds.
        e.LogMode = modes ? (p[6] >> 4) & 3 : 0;
        e.AckMode = modes ? (p[6] >> 6) & 3 : 0;
        e.OnDelay = p[8];
        e.OffDelay = p[9];
        e.Jobs[0] = LoadU16(p + 10);
        e.Jobs[1] = LoadU16(p + 12);
    }
}

void TRegAIConfig::WriteEvents16(std::uint32_t version, std::uint8_t* r) const {
    const TRegInfo& device = InfoOf(Owner);
    for (unsigned k = 0; k < EventCount; ++k) {
        const TRegAIEvent& e = Events[k];
        std::uint8_t* p = r + 184 + 16 * k;
        std::int32_t spRaw, hyRaw;
        int spDec, hyDec;
        Fit(e.Setpoint, device.FilterValueRange, spRaw, spDec);
        Fit(e.Hysteresis, device.FilterWindowRange, hyRaw, hyDec);
        // The setpoint takes 25 bits in two's complement, its decimals bits 25 to 27 and the
        // hysteresis decimals bits 28 and 29. Raw 50 with one decimal in both gives 0x12000032.
        // Bits 30 and 31 stay zero, so a written word can never look like the all-ones mark of an
        // unset slot.
        StoreU32(p, (static_cast<std::uint32_t>(spRaw) & 0x1FFFFFFu) | (static_cast<std::uint32_t>(spDec) & 7u) << 25 |
                        (static_cast<std::uint32_t>(hyDec) & 3u) << 28);
        StoreU16(p + 4, static_cast<std::uint32_t>(hyRaw));
        std::uint8_t log = static_cast<std::uint8_t>(e.LogMode);
        std::uint8_t ack = static_cast<std::uint8_t>(e.AckMode);
        TRegJob jobs[2] = {e.Jobs[0], e.Jobs[1]};
        if (ConvertsJobs(version))
            for (TRegJob& job : jobs) ConvertSourceForExport(job, log, ack);
        // Every version with this layout gets the mode bits, so there is no version test as in
        // WriteEvents14. The skipped bytes 6, 7 and 9 stay zero.
        p[8] = static_cast<std::uint8_t>((static_cast<std::uint8_t>(e.Type) & 0x0F) | (log & 3) << 4 | (ack & 3) << 6);
        p[10] = e.OnDelay;
        p[11] = e.OffDelay;
        StoreU16(p + 12, jobs[0]);
        StoreU16(p + 14, jobs[1]);
    }
}

void TRegAIConfig::ReadEvents16(const std::uint8_t* r) {
    const TRegInfo& info = Owner->Info;
    for (unsigned k = 0; k < EventCount; ++k) {
        TRegAIEvent& e = Events[k];
        const std::uint8_t* p = r + 184 + 16 * k;
        TakeLimits(e.Setpoint, info.FilterValueRange);
        TakeLimits(e.Hysteresis, info.FilterWindowRange);
        const std::uint32_t word = LoadU32(p);
        // Has to be tested before unpacking, which would otherwise give a setpoint of -1 with 7
        // decimals.
        if (word == 0xFFFFFFFFu) {
            // An all-ones word is the device's unset slot, not a value.
            ResetValue(e.Setpoint);
            ResetValue(e.Hysteresis);
        } else {
            std::uint32_t raw = word & 0x1FFFFFFu;
            // Bit 24 is the sign of the 25-bit value; copying it into the upper seven bits turns
            // 0x1FFFFFF into -1.
            if (raw & 0x1000000u) raw |= 0xFE000000u;
            SetStoredPair(e.Setpoint, static_cast<std::int32_t>(raw), static_cast<int>((word >> 25) & 7u));
            SetStoredPair(e.Hysteresis, LoadU16(p + 4), static_cast<int>((word >> 28) & 3u));
        }
        e.Type = static_cast<std::int8_t>(p[8] & 0x0F);
        e.LogMode = (p[8] >> 4) & 3;
        e.AckMode = (p[8] >> 6) & 3;
        e.OnDelay = p[10];
        e.OffDelay = p[11];
        e.Jobs[0] = LoadU16(p + 12);
        e.Jobs[1] = LoadU16(p + 14);
    }
}

void TRegAIConfig::WriteEvents1x(std::uint8_t* r, bool e12) const {
    const TRegInfo& device = InfoOf(Owner);
    // Job codes depend on the firmware version and are encoded for the owner's, the version
    // ReadEvents1x also uses to decode them.
    const std::uint32_t jobVersion = OwnerVersion();
    for (unsigned k = 0; k < EventCount; ++k) {
        const TRegAIEvent& e = Events[k];
        std::int32_t spRaw, hyRaw;
        int spDec, hyDec;
        Fit(e.Setpoint, device.FilterValueRange, spRaw, spDec);
        Fit(e.Hysteresis, device.FilterWindowRange, hyRaw, hyDec);
        const std::uint8_t job1 = EncodeEventJob(jobVersion, e.Jobs[0]);
        const std::uint8_t job2 = EncodeEventJob(jobVersion, e.Jobs[1]);
        // The two forms differ in order as well as size: the 12-byte one starts with the values,
        // the 13-byte one with the type, which puts its singles at the odd offset 1 and at 6.
        if (e12) {
            std::uint8_t* p = r + 12 * k;
            StoreF(p, ScaledSingle(spRaw, spDec));
            StoreF(p + 4, ScaledSingle(hyRaw, hyDec));
            p[8] = static_cast<std::uint8_t>(e.Type);
            p[9] = static_cast<std::uint8_t>((spDec & 0x0F) | (hyDec & 0x0F) << 4);
            p[10] = job1;
            p[11] = job2;
        } else {
            std::uint8_t* p = r + 13 * k;
            p[0] = static_cast<std::uint8_t>(e.Type);
            StoreF(p + 1, ScaledSingle(spRaw, spDec));
            p[5] = static_cast<std::uint8_t>(spDec);
            StoreF(p + 6, ScaledSingle(hyRaw, hyDec));
            p[10] = static_cast<std::uint8_t>(hyDec);
            p[11] = job1;
            p[12] = job2;
        }
    }
}

void TRegAIConfig::ReadEvents1x(const std::uint8_t* r, bool e12) {
    const TRegInfo& info = Owner->Info;
    const std::uint32_t v = info.FirmwareVersion;
    for (unsigned k = 0; k < EventCount; ++k) {
        TRegAIEvent& e = Events[k];
        TakeLimits(e.Setpoint, info.FilterValueRange);
        TakeLimits(e.Hysteresis, info.FilterWindowRange);
        const std::uint8_t* p = e12 ? r + 12 * k : r + 13 * k;
        // These forms store all four bytes of each single, so the value is taken from it directly
        // and the stored decimals are not read.
        const float sp = LoadF(e12 ? p : p + 1);
        const float hy = LoadF(e12 ? p + 4 : p + 6);
        SetEventSingle(e.Setpoint, sp);
        SetEventSingle(e.Hysteresis, hy);
        e.Type = static_cast<std::int8_t>(e12 ? p[8] : p[0]);
        e.Jobs[0] = DecodeEventJob(v, e12 ? p[10] : p[11]);
        e.Jobs[1] = DecodeEventJob(v, e12 ? p[11] : p[12]);
        // Neither form has delays, so they are cleared and do not keep those of an earlier load.
        e.OnDelay = 0;
        e.OffDelay = 0;
    }
}

// ---- Field places of the 2.x layouts ----

// Where each 2.x layout keeps the fields of the signal types, -1 where it
// has none. One reader and one writer serve the three layouts.
struct TRegAIArea2x {
    // 2.1.159 on keeps whole bytes and packed decimals where the older
    // layouts keep nibbles and singles, and has the counter signals 16 to 18.
    bool Packed;
    // Many of these offsets coincide within one layout, because a record holds the fields of a
    // single signal type. A new field must stay clear only of those written for the same type and
    // of the common fields.
    int Wiring, Pyrometer, TCType, CJMode, CJTemperature, RTDType;
    int NominalIndex, WireResistance, Nominal;
    std::uint32_t NoNominalIndex;  // refusal of the first hardware generation
    std::uint32_t NoRawNominal;  // refusal of the later generations
    int FunctionChannel;  // kind, then index
    int Protocol;  // without Packed the high nibble of the function byte
    int SerialInterface, SerialAddress, SerialValue, SerialRegister;
    int RNetParam, RNetRegister, RNetChannel;
    // Before 2.1.30 an RNet value travels as the manual signal: the refusals
    // of a device, then of an input, that lacks the signal taken instead.
    std::uint32_t ManualAsRNet[2], RNetAsManual[2];
    // With -1 the manual value is neither written nor read; ReadArea2x then sets ManualControl to
    // 0.
    int Manual;
    int CANAddress, CANChannel, CANType, CANParam;
    int MinFrequency, FrequencyFilter, FrequencyIndex;
    int PulseSync, PulseFilter, PulseWeight, CounterType;  // the count time or weight decimals follow the sync
    int EthValue, EthRegister, EthIP;
};

namespace {

// CAN, frequency, pulse and Ethernet signals have no places here, and the code skips them. All
// versions of this layout precede 2.1.30, so the protocol nibble at 46 is never used and the
// function keeps the whole byte.
constexpr TRegAIArea2x Area20{
    .Packed = false,
    .Wiring = 36, .Pyrometer = 37, .TCType = 38, .CJMode = 39, .CJTemperature = 40, .RTDType = 44,
    .NominalIndex = 45, .WireResistance = -1, .Nominal = -1, .NoNominalIndex = 0, .NoRawNominal = 1480,
    .FunctionChannel = -1, .Protocol = 46,
    .SerialInterface = 52, .SerialAddress = 48, .SerialValue = 53, .SerialRegister = 54,
    .RNetParam = 53, .RNetRegister = 54, .RNetChannel = 55, .ManualAsRNet = {1431, 1434}, .RNetAsManual = {2762, 2765},
    .Manual = -1, .CANAddress = -1, .CANChannel = -1, .CANType = -1, .CANParam = -1,
    .MinFrequency = -1, .FrequencyFilter = -1, .FrequencyIndex = -1,
    .PulseSync = -1, .PulseFilter = -1, .PulseWeight = -1, .CounterType = -1,
    .EthValue = -1, .EthRegister = -1, .EthIP = -1};

// Bytes 48 to 55 are shared by the serial, CAN, pulse and Ethernet fields, and 40 to 43 by the
// cold-junction temperature and the pair of wire resistance and nominal.
constexpr TRegAIArea2x Area21{
    .Packed = false,
    .Wiring = 36, .Pyrometer = 37, .TCType = 38, .CJMode = 39, .CJTemperature = 40, .RTDType = 44,
    .NominalIndex = 45, .WireResistance = 40, .Nominal = 42, .NoNominalIndex = 0, .NoRawNominal = 0,
    .FunctionChannel = 52, .Protocol = 46,
    .SerialInterface = 52, .SerialAddress = 48, .SerialValue = 53, .SerialRegister = 54,
    .RNetParam = 53, .RNetRegister = 54, .RNetChannel = 55, .ManualAsRNet = {1683, 1686}, .RNetAsManual = {2940, 2943},
    .Manual = 52, .CANAddress = 48, .CANChannel = 52, .CANType = 53, .CANParam = 54,
    .MinFrequency = 52, .FrequencyFilter = 54, .FrequencyIndex = -1,
    .PulseSync = 52, .PulseFilter = 54, .PulseWeight = 48, .CounterType = -1,
    .EthValue = 53, .EthRegister = 54, .EthIP = 48};

// The signal fields are packed into bytes 48 to 55, so even wiring, pyrometer and thermocouple
// type share byte 48. Without a list position for the nominal, the first hardware generation is
// refused when reading a resistance thermometer.
constexpr TRegAIArea2x Area21159{
    .Packed = true,
    .Wiring = 48, .Pyrometer = 48, .TCType = 48, .CJMode = 49, .CJTemperature = 50, .RTDType = 49,
    .NominalIndex = -1, .WireResistance = 50, .Nominal = 52, .NoNominalIndex = 2103, .NoRawNominal = 0,
    .FunctionChannel = 48, .Protocol = 48,
    .SerialInterface = 49, .SerialAddress = 50, .SerialValue = 51, .SerialRegister = 52,
    .RNetParam = -1, .RNetRegister = 51, .RNetChannel = 52, .ManualAsRNet = {0, 0}, .RNetAsManual = {3247, 3250},
    .Manual = 48, .CANAddress = 49, .CANChannel = 50, .CANType = 51, .CANParam = -1,
    .MinFrequency = 48, .FrequencyFilter = 50, .FrequencyIndex = 48,
    .PulseSync = 48, .PulseFilter = 50, .PulseWeight = 52, .CounterType = 49,
    .EthValue = 49, .EthRegister = 50, .EthIP = 52};

// In the older layouts the function shares the byte: 0x21 means protocol 2 and function 1.
std::uint8_t ReadProtocol(const TRegAIArea2x& a, const std::uint8_t* r) {
    return a.Packed ? r[a.Protocol] : static_cast<std::uint8_t>(r[a.Protocol] >> 4);
}

// Without Packed the nibble is only added, so the function must already be in the byte and the
// upper nibble must be clear. Write2x therefore sets byte 46 before it calls WriteArea2x.
void WriteProtocol(const TRegAIArea2x& a, std::uint8_t protocol, std::uint8_t* r) {
    if (a.Packed)
        r[a.Protocol] = protocol;
    else
        r[a.Protocol] = static_cast<std::uint8_t>(r[a.Protocol] | (protocol & 0x0F) << 4);
}

}  // namespace

// Writes only the fields of signal type t, since other types use the same bytes. The signal byte
// comes in as the input's own position and is replaced where an RNet source has to be stored as
// the manual signal, so callers put it into the record only after this call.
void TRegAIConfig::WriteArea2x(const TRegAIArea2x& a, std::uint32_t v, std::uint8_t t, std::uint8_t* r,
                               std::uint8_t& signalByte) const {
    const TRegInfo& info = InfoOf(Owner);

    const auto writeModbus = [&] {
        // Two bits of register type and six of value type: type 1 with value type 2 gives 9.
        r[a.SerialValue] = static_cast<std::uint8_t>((ModbusRegisterType & 3) | (ModbusValueType & 0x3F) << 2);
        StoreU16(r + a.SerialRegister, ModbusRegisterAddress);
    };
    const auto writeRNet = [&] {
        if (a.RNetParam >= 0) r[a.RNetParam] = static_cast<std::uint8_t>(RNetParam);
        r[a.RNetRegister] = static_cast<std::uint8_t>(RNetRegisterAddress);
        r[a.RNetChannel] = static_cast<std::uint8_t>((RNetChannel & 0x0F) | (RNetDecimals & 0x0F) << 4);
    };
    // Looked up only when needed, because SignalPositionOf throws if the device or the input has
    // no manual signal.
    const auto rnetAsManual = [&] { signalByte = SignalPositionOf(11, a.RNetAsManual[0], a.RNetAsManual[1]); };

    switch (t) {
        case 4: r[a.Wiring] = Wiring; break;
        case 5: r[a.Pyrometer] = PyrometerType; break;
        case 6:
            r[a.TCType] = TCType;
            r[a.CJMode] = CJMode;
            // The packed layout stores the raw number with two decimals in 16 bits, so 25.00
            // becomes 2500; the older ones store a single.
            if (a.Packed)
                StoreU16(r + a.CJTemperature, static_cast<std::uint32_t>(CJTemperature.Value));
            else
                StoreF(r + a.CJTemperature, AsSingle(CJTemperature));
            break;
        case 7:
            r[a.Wiring] = Wiring;
            r[a.RTDType] = RTDType;
            // Where the layout has a raw nominal, the version word decides between it, together
            // with the wire resistance, and a position in the device's list.
            if (a.Nominal >= 0 && TRegInfo::IsExtendedVersionWord(v)) {
                StoreU16(r + a.WireResistance, static_cast<std::uint32_t>(WireResistance.Value));
                StoreU16(r + a.Nominal, static_cast<std::uint32_t>(Nominal.Value));
            } else if (a.NominalIndex >= 0) {
                r[a.NominalIndex] = static_cast<std::uint8_t>(info.IndexOfNominal(Nominal));
            }
            break;
        case 8:
            if (a.FunctionChannel >= 0 && info.HasAIFunction()) {
                r[a.FunctionChannel] = FunctionChannel.Kind;
                r[a.FunctionChannel + 1] = static_cast<std::uint8_t>(FunctionChannel.Index);
            }
            break;
        case 10:
            if (a.Packed)
                r[a.SerialAddress] = static_cast<std::uint8_t>(SerialDeviceAddress);
            else
                StoreU32(r + a.SerialAddress, SerialDeviceAddress);
            r[a.SerialInterface] = static_cast<std::uint8_t>(SerialInterface);
            // These versions have no protocol field. A source with protocol 1 is marked by the
            // manual signal instead, and all others are written as Modbus.
            if (v < RegVersion(2, 1, 30)) {
                if (SerialProtocol == 1) {
                    writeRNet();
                    rnetAsManual();
                } else {
                    writeModbus();
                }
                break;
            }
            WriteProtocol(a, SerialProtocol, r);
            switch (SerialProtocol) {
                case 0: writeModbus(); break;
                case 1:
                    writeRNet();
                    if (info.FirmwareVersion < RegVersion(2, 1, 30)) rnetAsManual();
                    break;
                case 2:
                    r[a.SerialValue] = static_cast<std::uint8_t>(OwenValueType);
                    StoreU16(r + a.SerialRegister, static_cast<std::uint16_t>(OwenHash));
                    break;
                case 3: r[a.SerialValue] = static_cast<std::uint8_t>(ElemerChannel); break;
                // A protocol above 3 has no field layout, so the write fails instead of producing
                // a record that could not be read back.
                default: throw EMervaneVersion(info.FirmwareVersion);
            }
            break;
        case 11:
            if (a.Manual >= 0) r[a.Manual] = ManualControl;
            break;
        case 12:
            if (a.CANChannel < 0) break;
            r[a.CANAddress] = static_cast<std::uint8_t>(CANDeviceAddress);
            r[a.CANChannel] = static_cast<std::uint8_t>(CANChannel);
            r[a.CANType] = static_cast<std::uint8_t>(MapCANChannelType(CANChannelType));
            if (a.CANParam >= 0) StoreU16(r + a.CANParam, CANParam);
            break;
        case 13:
            if (a.MinFrequency < 0) break;
            StoreU16(r + a.MinFrequency, static_cast<std::uint32_t>(MinFrequency.Value));
            StoreU16(r + a.FrequencyFilter, static_cast<std::uint32_t>(FrequencyFilter.Value));
            break;
        case 14:
            if (a.PulseSync < 0) break;
            // The packed form gives sync and count time a byte each and the weight a packed
            // decimal. The older one puts both into one byte, leaving the next for the decimals of
            // a weight stored as a single.
            if (a.Packed) {
                r[a.PulseSync] = PulseSync;
                r[a.PulseSync + 1] = PulseCountTime;
                StoreU32(r + a.PulseWeight, fixed::ToPackedDecimal(PulseWeight));
            } else {
                r[a.PulseSync] = static_cast<std::uint8_t>((PulseSync & 0x0F) | (PulseCountTime & 0x0F) << 4);
                StoreF(r + a.PulseWeight, AsSingle(PulseWeight));
                r[a.PulseSync + 1] = static_cast<std::uint8_t>(PulseWeight.Prec);
            }
            StoreU16(r + a.PulseFilter, static_cast<std::uint32_t>(PulseFilter.Value));
            break;
        case 15:
            if (a.EthIP < 0) break;
            WriteProtocol(a, EthProtocol, r);
            r[a.EthValue] = static_cast<std::uint8_t>((EthRegisterType & 3) | (EthValueType & 0x3F) << 2);
            StoreU16(r + a.EthRegister, EthRegisterAddress);
            StoreU32(r + a.EthIP, EthIPAddress);
            break;
        case 16:
            // Types 16 to 18 have places only in the packed layout; for the others the signal
            // bytes stay zero.
            if (!a.Packed) break;
            r[a.FrequencyIndex] = MinFrequencyIndex;
            StoreU16(r + a.FrequencyFilter, static_cast<std::uint32_t>(FrequencyFilter.Value));
            break;
        case 17:
            if (!a.Packed) break;
            r[a.PulseSync] = PulseSync;
            StoreU16(r + a.PulseFilter, static_cast<std::uint32_t>(PulseFilter.Value));
            break;
        case 18:
            if (!a.Packed) break;
            r[a.CounterType] = CounterType;
            StoreU16(r + a.PulseFilter, static_cast<std::uint32_t>(PulseFilter.Value));
            break;
        default: break;
    }
}

// Assigns only the members of signal type t. The callers reset the source and pulse fields
// beforehand, so what is not read here has its default.
void TRegAIConfig::ReadArea2x(const TRegAIArea2x& a, const std::uint8_t* r, std::uint8_t t) {
    const TRegInfo& info = Owner->Info;
    const std::uint32_t v = info.FirmwareVersion;

    const auto readModbus = [&] {
        ModbusRegisterType = r[a.SerialValue] & 3;
        ModbusValueType = r[a.SerialValue] >> 2;
        ModbusRegisterAddress = LoadU16(r + a.SerialRegister);
    };
    const auto readRNet = [&] {
        if (a.RNetParam >= 0) RNetParam = r[a.RNetParam];
        RNetRegisterAddress = r[a.RNetRegister];
        RNetChannel = r[a.RNetChannel] & 0x0F;
        RNetDecimals = r[a.RNetChannel] >> 4;
    };

    switch (t) {
        case 4: Wiring = ListChecked(r[a.Wiring], info.WiringNames); break;
        case 5: PyrometerType = ListChecked(r[a.Pyrometer], info.PyrometerNames); break;
        case 6:
            TCType = ListChecked(r[a.TCType], info.ThermocoupleNames);
            CJMode = ListChecked(r[a.CJMode], info.ColdJunctionNames);
            // The cast to a signed 16-bit number keeps temperatures below zero: 0xFF9C is -100, or
            // -1.00 with two decimals.
            if (a.Packed)
                CJTemperature.SetRaw(static_cast<std::int16_t>(LoadU16(r + a.CJTemperature)), 2);
            else
                SetFromSingle(CJTemperature, LoadF(r + a.CJTemperature), 0, 2);
            break;
        case 7: {
            Wiring = ListChecked(r[a.Wiring], info.WiringNames);
            RTDType = ListChecked(r[a.RTDType], info.RTDTypeNames);
            const unsigned generation = info.GetHardwareGeneration();
            // The hardware generation decides what the record holds: the first a position in the
            // nominal list, the second a raw nominal, the third a raw nominal and a wire
            // resistance. A layout without the place that is needed refuses the record.
            if (generation == 0) {
                if (a.NominalIndex < 0) throw EMervaneInvalid(a.NoNominalIndex);
                Nominal.Value = RoundDouble(info.GetNominalAt(r[a.NominalIndex]));
                WireResistance.Value = 0;
            } else if (a.Nominal < 0) {
                throw EMervaneInvalid(a.NoRawNominal);
            } else if (generation <= 2) {
                Nominal.Value = LoadU16(r + a.Nominal);
                WireResistance.Value = generation == 2 ? LoadU16(r + a.WireResistance) : 0;
            }
            break;
        }
        case 8:
            if (a.FunctionChannel >= 0 && info.HasAIFunction())
                FunctionChannel = {r[a.FunctionChannel], r[a.FunctionChannel + 1]};
            break;
        case 10:
            SerialInterface = r[a.SerialInterface];
            SerialDeviceAddress = a.Packed ? r[a.SerialAddress] : LoadU32(r + a.SerialAddress);
            // Before 2.1.30 this signal type means Modbus only; an RNet source arrives as type 11
            // and is handled there.
            if (v < RegVersion(2, 1, 30)) {
                SerialProtocol = 0;
                readModbus();
                break;
            }
            SerialProtocol = ReadProtocol(a, r);
            switch (SerialProtocol) {
                case 0: readModbus(); break;
                case 1: readRNet(); break;
                case 2:
                    OwenValueType = r[a.SerialValue];
                    OwenHash = static_cast<std::int16_t>(LoadU16(r + a.SerialRegister));
                    break;
                case 3: ElemerChannel = r[a.SerialValue]; break;
                // Refused here, because the remaining bytes cannot be interpreted without knowing
                // the protocol.
                default: throw EMervaneInvalid(1632, InputName(), unsigned(SerialProtocol));
            }
            break;
        case 11:
            if (v >= RegVersion(2, 1, 30)) {
                // A device without channel state control gets 0, whatever the byte holds.
                ManualControl = a.Manual >= 0 && info.HasChannelStateControl() ? r[a.Manual] : 0;
            } else {
                // Undoes the substitution made when writing: on this old firmware type 11 marks an
                // RNet source, so the signal chosen by RepairSignal is replaced by the position of
                // type 10. The 32-bit address is right here because the packed layout starts only
                // at 2.1.159.
                Signal = SignalPositionOf(10, a.ManualAsRNet[0], a.ManualAsRNet[1]);
                SerialProtocol = 1;
                SerialInterface = r[a.SerialInterface];
                SerialDeviceAddress = LoadU32(r + a.SerialAddress);
                readRNet();
            }
            break;
        case 12:
            if (a.CANChannel < 0) break;
            CANDeviceAddress = r[a.CANAddress];
            CANChannel = r[a.CANChannel];
            CANChannelType = MapCANChannelType(r[a.CANType]);
            if (a.CANParam >= 0) CANParam = LoadU16(r + a.CANParam);
            break;
        case 13:
            if (a.MinFrequency < 0) break;
            MinFrequency.Value = LoadU16(r + a.MinFrequency);
            FrequencyFilter.Value = LoadU16(r + a.FrequencyFilter);
            break;
        case 14:
            if (a.PulseSync < 0) break;
            if (a.Packed) {
                PulseSync = r[a.PulseSync];
                PulseCountTime = r[a.PulseSync + 1];
            } else {
                PulseSync = r[a.PulseSync] & 0x0F;
                PulseCountTime = r[a.PulseSync] >> 4;
            }
            PulseFilter.Value = LoadU16(r + a.PulseFilter);
            if (a.Packed)
                fixed::FromPackedDecimal(PulseWeight, LoadU32(r + a.PulseWeight));
            else
                SetFromSingle(PulseWeight, LoadF(r + a.PulseWeight), 10, 1);
            break;
        case 15:
            if (a.EthIP < 0) break;
            EthProtocol = ReadProtocol(a, r);
            EthRegisterType = r[a.EthValue] & 3;
            EthValueType = r[a.EthValue] >> 2;
            EthRegisterAddress = LoadU16(r + a.EthRegister);
            EthIPAddress = LoadU32(r + a.EthIP);
            break;
        case 16:
            if (!a.Packed) break;
            MinFrequencyIndex = r[a.FrequencyIndex];
            FrequencyFilter.Value = LoadU16(r + a.FrequencyFilter);
            break;
        case 17:
            if (!a.Packed) break;
            PulseSync = r[a.PulseSync];
            PulseFilter.Value = LoadU16(r + a.PulseFilter);
            break;
        case 18:
            if (!a.Packed) break;
            CounterType = r[a.CounterType];
            PulseFilter.Value = LoadU16(r + a.PulseFilter);
            break;
        default: break;
    }
}

// ---- Layout 2.0 and 2.1 ----

void TRegAIConfig::Write2x(std::uint32_t v, std::uint8_t* r, bool layout21) const {
    const TRegInfo& info = InfoOf(Owner);
    const std::uint8_t t = GetSignalType();
    // A working copy, as WriteArea2x may replace it; byte 32 is filled only near the end.
    std::uint8_t signalByte = Signal;

    StringToFixedChars(Label, r, 23);
    StoreF(r + 24, AsSingle(RangeLow));
    StoreF(r + 28, AsSingle(RangeHigh));
    r[33] = ArchiveSample;
    r[34] = ArchivePeriod;
    r[35] = GetFilterIndex();
    if (layout21) {
        // The high nibble is the protocol, written with the signal's fields.
        r[46] = static_cast<std::uint8_t>(Function & 0x0F);
        // Digits go into the low nibble and the time unit into the high one. The 2.0 layout uses
        // the same byte for the decimals of both scale ends.
        r[47] = static_cast<std::uint8_t>((Digits & 0x0F) | (TimeUnit & 0x0F) << 4);
        if (info.HasAIRmsFilter()) r[45] = static_cast<std::uint8_t>(RmsPeriod);
    } else {
        r[46] = Function;
        r[47] = static_cast<std::uint8_t>((ScaleLow.Prec & 0x0F) | (ScaleHigh.Prec & 0x0F) << 4);
    }
    StringToFixedChars(Units, r + 56, 7);
    StoreF(r + 184, AsSingle(ScaleLow));
    StoreF(r + 188, AsSingle(ScaleHigh));

    WriteArea2x(layout21 ? Area21 : Area20, v, t, r, signalByte);

    // The area runs from 64 to 183, up to the scale limits at 184, and holds one thing at a time:
    // flow settings, an expression, a table or a rate period.
    std::uint8_t* u = r + 64;
    if (t == 9) {
        if (layout21 && v >= RegVersion(2, 1, 156) && !IsFirmwareLine22(v))
            FlowParams.WriteRecord(u);
        else
            FlowParams.WriteLegacyRecord(u);
    } else if (!layout21) {
        if (t != 15 && t < 19) WriteExpression(Expression, u, 119);
    } else if (t < 19) {
        // Older 2.1 firmware has only the expression here, so it is written whatever the function.
        // From 2.1.65 the function decides what the area means.
        if (v < RegVersion(2, 1, 65)) {
            WriteExpression(Expression, u, 119);
        } else if (Function == 4) {
            WriteExpression(Expression, u, 119);
        } else if (Function == 5) {
            u[0] = TablePointCount;
            u[1] = TableChannel;
            // All slots are written, not only the used ones. Each point takes 8 bytes after a
            // 4-byte head, so the second X lies at u + 12.
            for (unsigned k = 0; k < TablePointLimit; ++k) {
                StoreF(u + 4 + 8 * k, TablePoints[k].X);
                StoreF(u + 8 + 8 * k, TablePoints[k].Y);
            }
        } else if (Function == 6 && v >= RegVersion(2, 1, 131)) {
            StoreU16(u, RatePeriod);
        }
    }

    // In 2.1 the top bit carries CANTx, which leaves seven bits for the signal: position 5 with
    // CANTx set gives 0x85. This must follow WriteArea2x, which may have changed the position.
    r[32] = layout21 ? static_cast<std::uint8_t>((signalByte & 0x7F) | (CANTx & 1) << 7) : signalByte;
    WriteEvents14(v, r, layout21);
}

// One reader for both layouts; the version tests further down also send a 2.0 record along the
// older paths.
void TRegAIConfig::Read2x(const std::uint8_t* r, std::size_t size, bool layout21) {
    // A longer 2.0 record counts its first bytes; 2.1 takes the exact size.
    if (layout21 ? size != Size2x : size < Size2x) throw EMervaneInvalid(layout21 ? 1534u : 1327u);
    const TRegInfo& info = Owner->Info;
    const std::uint32_t v = info.FirmwareVersion;
    ReadText(r, 23, Label);
    // The top bit is CANTx in 2.1 and has to be masked off, or a set bit would look like a
    // position beyond the list.
    const std::uint8_t t = RepairSignal(layout21 ? r[32] & 0x7F : r[32]);
    SetFromSingle(RangeLow, LoadF(r + 24), 0, 1);
    SetFromSingle(RangeHigh, LoadF(r + 28), 100, 1);
    ArchiveSample = r[33];
    ArchivePeriod = r[34];
    const std::uint8_t function = layout21 ? r[46] & 0x0F : r[46];
    // The accepted codes are 0 to 4 in 2.0 and 0 to 6 in 2.1, where the mask removes the protocol
    // nibble first.
    if (function >= (layout21 ? 7 : 5)) throw EMervaneInvalid(1631, InputName(), unsigned(function));
    Function = function;
    ReadText(r + 56, 7, Units);
    SetFromSingle(ScaleLow, LoadF(r + 184), 0, 1);
    SetFromSingle(ScaleHigh, LoadF(r + 188), 1000, 1);
    if (layout21) {
        Digits = r[47] & 0x0F;
        TimeUnit = r[47] >> 4;
    } else {
        // 2.0 keeps a count of decimals for each scale end, and the smaller one becomes the single
        // digit setting: 0x31 gives 1.
        Digits = std::min(r[47] & 0x0F, r[47] >> 4);
        TimeUnit = 0;
    }
    SetFilter(r[35]);
    // These resets must come before ReadArea2x, which would otherwise have its results wiped.
    ResetSources();
    ResetPulseFields();
    ManualControl = 0;
    Expression.clear();
    if (layout21) {
        RmsPeriod = info.HasAIRmsFilter() ? r[45] : 0;
        TablePointCount = 0;
        TableChannel = 0;
        TablePoints = {};
    }

    ReadArea2x(layout21 ? Area21 : Area20, r, t);

    // 2.0 firmware is older than the table, rate and 100-byte flow forms.
    const std::uint8_t* u = r + 64;
    if (t == 9) {
        // The same condition as in Write2x; the two must change together, because the flow forms
        // keep their fields in different places.
        if (v >= RegVersion(2, 1, 156) && !IsFirmwareLine22(v))
            FlowParams.ReadRecord(u, 120);
        else
            FlowParams.ReadLegacyRecord(u, 120);
    } else if (v < RegVersion(2, 1, 65)) {
        ReadExpression(u, 119, Expression);
    } else if (Function == 4) {
        ReadExpression(u, 119, Expression);
    } else if (Function == 5) {
        // The count is limited to the slots the object has, and a channel number the device does
        // not have becomes 0.
        TablePointCount = std::min<std::uint8_t>(u[0], TablePointLimit);
        TableChannel = u[1] < info.AIChannels.size() ? u[1] : 0;
        for (unsigned k = 0; k < TablePointLimit; ++k) {
            TablePoints[k].X = LoadF(u + 4 + 8 * k);
            TablePoints[k].Y = LoadF(u + 8 + 8 * k);
        }
    } else if (Function == 6 && v >= RegVersion(2, 1, 131)) {
        RatePeriod = LoadU16(u);
    }
    CANTx = layout21 ? r[32] >> 7 : 0;
    ReadEvents14(r, layout21);
}

// ---- Layout 2.1.159 ----

void TRegAIConfig::Write21159(std::uint32_t v, std::uint8_t* r) const {
    const TRegInfo& info = InfoOf(Owner);
    const std::uint8_t t = GetSignalType();
    std::uint8_t signalByte = Signal;

    StringToFixedChars(Label, r, 23);
    r[25] = ArchivePeriod;
    r[26] = ArchiveSample;
    // This layout has no place for table points, so function 5 is stored as 0 for ordinary
    // signals; Read21159 makes the same replacement.
    r[27] = (Function == 5 && t < 19 && t != 9) ? 0 : Function;
    std::uint32_t period = 0;
    if (FilterType != 0) {
        const auto it = info.FilterLimits.find(static_cast<TRegAIFilterType>(FilterType));
        // A filter type the device does not list has no known limit, so the write is refused.
        if (it == info.FilterLimits.end()) throw EMervaneInvalid(3200u);
        // An active filter gets a period of at least 1 and at most the device's limit: 0 becomes
        // 1, and 80 with a limit of 50 becomes 50. Without a filter the period is stored as 0.
        period = std::min<std::uint32_t>(FilterPeriod == 0 ? 1 : FilterPeriod, it->second);
    }
    StoreU16(r + 28, period);
    r[30] = FilterType;
    // Bit 0 is CANTx, bits 1 to 3 the time unit and bits 4 to 7 the digits: 1, 2 and 3 give 0x35.
    r[31] = static_cast<std::uint8_t>((CANTx & 1) | (TimeUnit & 7) << 1 | (Digits & 0x0F) << 4);
    StoreU32(r + 32, fixed::ToPackedDecimal(ScaleLow));
    StoreU32(r + 36, fixed::ToPackedDecimal(ScaleHigh));
    StringToFixedChars(Units, r + 40, 7);

    WriteArea2x(Area21159, v, t, r, signalByte);

    std::uint8_t* u = r + 64;
    if (info.HasAIRmsFilter()) StoreU16(u, RmsPeriod);
    if (t == 9) {
        FlowParams.WriteRecord(u);
    } else if (t < 19) {
        // The input range has no fixed place in this layout. It is stored in the area for
        // functions 1 to 3 only, and for the others the range is not kept.
        switch (Function) {
            case 1:
            case 2:
            case 3:
                StoreU32(u, fixed::ToPackedDecimal(RangeLow));
                StoreU32(u + 4, fixed::ToPackedDecimal(RangeHigh));
                break;
            case 4: WriteExpression(Expression, u, 119); break;
            case 6: StoreU16(u, RatePeriod); break;
            default: break;
        }
    }
    // Written after WriteArea2x, which may have replaced the position. CANTx is in byte 31 here,
    // so the signal has the whole byte.
    r[24] = signalByte;
    WriteEvents16(v, r);
}

void TRegAIConfig::Read21159(const std::uint8_t* r, std::size_t size) {
    if (size != Size2x) throw EMervaneInvalid(1882u);
    ReadText(r, 23, Label);
    // Needed early: the type it returns selects the fields for ReadArea2x and tells whether the
    // area holds flow settings.
    const std::uint8_t t = RepairSignal(r[24]);
    ArchivePeriod = r[25];
    ArchiveSample = r[26];
    if (r[27] >= 7) throw EMervaneInvalid(1631, InputName(), unsigned(r[27]));
    Function = r[27];
    ReadText(r + 40, 7, Units);
    fixed::FromPackedDecimal(ScaleLow, LoadU32(r + 32));
    fixed::FromPackedDecimal(ScaleHigh, LoadU32(r + 36));
    Digits = r[31] >> 4;
    TimeUnit = (r[31] >> 1) & 7;
    CANTx = r[31] & 1;
    // Type and period are stored separately here, so they are taken as they are and not through
    // SetFilter, which the older layouts use with an index.
    FilterType = r[30];
    FilterPeriod = LoadU16(r + 28);
    // Set first, because only functions 1 to 3 load a range from the area; the others are left
    // with zero.
    RangeLow = TRegValue7(0, 1);
    RangeHigh = TRegValue7(0, 1);
    ResetSources();
    ResetPulseFields();
    ManualControl = 0;
    RmsPeriod = 0;
    Expression.clear();
    TablePointCount = 0;
    TableChannel = 0;
    TablePoints = {};

    ReadArea2x(Area21159, r, t);

    const std::uint8_t* u = r + 64;
    if (t == 9) {
        // 120 is the length of the area, from byte 64 up to the events at 184, not that of the
        // flow record.
        FlowParams.ReadRecord(u, 120);
    } else {
        switch (Function) {
            case 1:
            case 2:
            case 3:
                fixed::FromPackedDecimal(RangeLow, LoadU32(u));
                fixed::FromPackedDecimal(RangeHigh, LoadU32(u + 4));
                break;
            case 4: ReadExpression(u, 119, Expression); break;
            // The area holds no points, so a table function found in a record is dropped, as in
            // the writer.
            case 5: Function = 0; break;
            case 6: RatePeriod = LoadU16(u); break;
            default: break;
        }
    }
    ReadEvents16(r);
}

// ---- Layouts of the 1.x line ----

void TRegAIConfig::Write1x(const TRegAILayout1x& l, std::uint32_t v, std::uint8_t* r) const {
    const TRegInfo& info = InfoOf(Owner);
    const std::uint8_t t = GetSignalType();
    // Says whether a field is stored for this record: always in 1.3, elsewhere only for its own
    // signal type. Without it the temperature and the nominal would overwrite each other where
    // they share bytes.
    const auto stored = [&](std::uint8_t type) { return !l.Typed || t == type; };
    StringToFixedChars(Label, r, 31);
    r[l.Signal] = Signal;
    StoreF(r + l.RangeLow, AsSingle(RangeLow));
    StoreF(r + l.RangeHigh, AsSingle(RangeHigh));
    r[l.ArchiveSample] = ArchiveSample;
    r[l.ArchivePeriod] = ArchivePeriod;
    if (l.Filter >= 0) r[l.Filter] = GetFilterIndex();
    WriteSerial1x(l.Serial, *this, r);
    r[l.Wiring] = Wiring;
    if (l.Pyrometer >= 0) r[l.Pyrometer] = PyrometerType;
    r[l.TCType] = TCType;
    r[l.CJMode] = CJMode;
    if (stored(6)) StoreF(r + l.CJTemperature, AsSingle(CJTemperature));
    r[l.RTDType] = RTDType;
    if (stored(7)) {
        // The raw pair is used if the layout has no list position, as in 1.10, or if it has both
        // places and the version word is an extended one. Otherwise the nominal is written as a
        // list position.
        if (l.NominalValue >= 0 && (l.NominalIndex < 0 || TRegInfo::IsExtendedVersionWord(v))) {
            StoreU16(r + l.WireResistance, static_cast<std::uint32_t>(WireResistance.Value));
            StoreU16(r + l.NominalValue, static_cast<std::uint32_t>(Nominal.Value));
        } else {
            r[l.NominalIndex] = static_cast<std::uint8_t>(info.IndexOfNominal(Nominal));
        }
    }
    std::uint8_t* area = r + l.Area;
    // The 1.3 layout always has an expression here. In the others type 9 puts the legacy flow
    // record in its place, and types 12, 15 and those from 19 on leave the area zero.
    if (!l.Typed)
        WriteExpression(Expression, area, l.AreaWrite);
    else if (t == 9)
        FlowParams.WriteLegacyRecord(area);
    else if (t != 12 && t != 15 && t < 19)
        WriteExpression(Expression, area, l.AreaWrite);
    r[l.Function] = Function;
    StringToFixedChars(Units, r + l.Units, 7);
    StoreF(r + l.ScaleLow, AsSingle(ScaleLow));
    StoreF(r + l.ScaleHigh, AsSingle(ScaleHigh));
    // Separate bytes for the two counts of decimals, or both in one byte in 1.10, where 1 and 3
    // give 0x31.
    if (l.ScaleHighDecimals >= 0) {
        r[l.ScaleLowDecimals] = static_cast<std::uint8_t>(ScaleLow.Prec);
        r[l.ScaleHighDecimals] = static_cast<std::uint8_t>(ScaleHigh.Prec);
    } else {
        r[l.ScaleLowDecimals] = static_cast<std::uint8_t>((ScaleLow.Prec & 0x0F) | (ScaleHigh.Prec & 0x0F) << 4);
    }
    WriteEvents1x(r + l.Events, l.Events12);
}

void TRegAIConfig::Read1x(const TRegAILayout1x& l, const std::uint8_t* r, std::size_t size) {
    // Checked against the layout before any byte is read; extra bytes at the end are ignored.
    if (size < l.Size) throw EMervaneInvalid(l.ShortRecord);
    const TRegInfo& info = Owner->Info;
    const std::uint8_t t = RepairSignal(r[l.Signal]);
    const auto stored = [&](std::uint8_t type) { return !l.Typed || t == type; };
    ReadText(r, 31, Label);
    SetFromSingle(RangeLow, LoadF(r + l.RangeLow), 0, 1);
    SetFromSingle(RangeHigh, LoadF(r + l.RangeHigh), 100, 1);
    ArchiveSample = r[l.ArchiveSample];
    ArchivePeriod = r[l.ArchivePeriod];
    Wiring = ListChecked(r[l.Wiring], info.WiringNames);
    // Only typed layouts check these codes against the device's lists; 1.3 keeps them as stored.
    TCType = l.Typed ? ListChecked(r[l.TCType], info.ThermocoupleNames) : r[l.TCType];
    CJMode = l.Typed ? ListChecked(r[l.CJMode], info.ColdJunctionNames) : r[l.CJMode];
    if (stored(6))
        SetFromSingle(CJTemperature, LoadF(r + l.CJTemperature), 0, 2);
    else
        CJTemperature.Value = 0;
    RTDType = ListChecked(r[l.RTDType], info.RTDTypeNames);
    WireResistance.Value = 0;
    // Layouts with list positions ask whether the nominal is stored at all, which in 1.3 it always
    // is; those with a raw nominal hold it for type 7 only. Without one, the device's default
    // applies.
    if (l.NominalValue < 0 ? !stored(7) : t != 7) {
        // The record holds no nominal for this signal.
        Nominal.Value = DefaultNominal(&info);
    } else if (l.NominalValue < 0) {
        Nominal.Value = RoundDouble(info.GetNominalAt(r[l.NominalIndex]));
    } else {
        // The first generation reads a list position, the second a raw nominal that the device
        // must support, later ones a raw nominal with a wire resistance. The resistance was set to
        // 0 above, so it stays 0 for the first two.
        switch (info.GetHardwareGeneration()) {
            case 0:
                if (l.NominalIndex < 0) throw EMervaneInvalid(l.NoRawNominal);
                Nominal.Value = RoundDouble(info.GetNominalAt(r[l.NominalIndex]));
                break;
            case 1: {
                fixed::TFixedPrec<int, 2, 100, 22000> raw(LoadU16(r + l.NominalValue));
                if (!info.IsNominalSupported(raw)) throw EMervaneInvalid(l.NominalRefused);
                Nominal.Value = raw.Value;
                break;
            }
            default:
                Nominal.Value = LoadU16(r + l.NominalValue);
                WireResistance.Value = LoadU16(r + l.WireResistance);
                break;
        }
    }
    if (l.Pyrometer >= 0) PyrometerType = ListChecked(r[l.Pyrometer], info.PyrometerNames);
    // The limit is the first refused code, so 1.3 accepts 0 to 3 and the other layouts 0 to 4.
    if (r[l.Function] >= l.FunctionLimit) throw EMervaneInvalid(1631, InputName(), unsigned(r[l.Function]));
    Function = r[l.Function];
    // The 1.x records have no table, so points from an earlier load are cleared.
    TablePointCount = 0;
    TableChannel = 0;
    TablePoints = {};
    ReadText(r + l.Units, 7, Units);
    SetFromSingle(ScaleLow, LoadF(r + l.ScaleLow), 0, 1);
    SetFromSingle(ScaleHigh, LoadF(r + l.ScaleHigh), 1000, 1);
    const std::uint8_t decimals = r[l.ScaleLowDecimals];
    // Both scale ends have their own count of decimals, but there is one digit setting, so the
    // smaller is taken. In 1.10 the two are the nibbles of one byte.
    Digits = l.ScaleHighDecimals >= 0 ? std::min(decimals, r[l.ScaleHighDecimals])
                                      : std::min(decimals & 0x0F, decimals >> 4);
    TimeUnit = 0;
    SetFilter(l.Filter >= 0 ? r[l.Filter] : 0);
    // Has to precede ReadSerial1x, which changes nothing for layouts without serial fields and
    // relies on these defaults.
    ResetSources();
    ReadSerial1x(l.Serial, r, *this);
    ManualControl = 0;
    CANTx = 0;
    const std::uint8_t* area = r + l.Area;
    // The 1.3 area is always an expression, so neither the pulse fields nor the flow settings are
    // touched for it.
    if (!l.Typed) {
        ReadExpression(area, l.AreaRead, Expression);
    } else {
        ResetPulseFields();
        Expression.clear();
        if (t == 9)
            FlowParams.ReadLegacyRecord(area, 120);
        else
            ReadExpression(area, l.AreaRead, Expression);
    }
    // Passes the start of the event blocks, not of the record: ReadEvents1x counts from there,
    // while the 2.x event readers add their own offset.
    ReadEvents1x(r + l.Events, l.Events12);
}
