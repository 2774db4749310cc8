// Records of analog outputs, discrete inputs and outputs and power supplies
// (tables 34 to 37), for every firmware layout.

#include <cstring>

#include "base/Regexceptions.h"
#include "base/Regfixed.h"
#include "base/Registratorutils.h"
#include "base/pdec.h"
#include "model/Regconfig.h"

namespace {


// Translates channel settings between objects and fixed-offset byte records whose size and meaning
// depend on the firmware version. Readers check version and size before copying fields out;
// writers build the record in a local buffer and append it to the output only once it is complete.
// Control types and input modes are stored as positions in lists held by the owner's device info,
// so a position has to be set before its code can be looked up, and that code then decides how the
// shared bytes are read. Offsets and version limits must agree between a reader, its writer and
// its size function.
constexpr std::size_t ExpressionChars = 119;
// One less than the distance to the next field: a label at offset 0 is followed by data at byte
// 24, as the legacy one of 31 is followed by data at byte 32.
constexpr std::size_t LabelChars = 23;
constexpr std::size_t LegacyLabelChars = 31;
constexpr std::int32_t Value7Limit = 9999999;

// Low byte first: the bytes 34 12 (hex) give 0x1234. Reading byte by byte also works at odd
// offsets, which the event records use.
std::uint16_t U16(const std::uint8_t* p) noexcept { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
// Each byte is widened to unsigned before shifting, since a top byte of 0x80 or more would
// otherwise be shifted into the sign bit of an int.
std::uint32_t U32(const std::uint8_t* p) noexcept {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// Copying with memcpy avoids an unaligned or aliased access. The bytes are taken in host order, so
// they match the integers here on a little-endian host.
float F32(const std::uint8_t* p) noexcept {
    float f;
    std::memcpy(&f, p, 4);
    return f;
}
// Keeps the low 16 bits and silently drops the rest: 0x12345 is stored as 45 23 (hex). Range
// checks are up to the caller.
void Put16(std::uint8_t* p, std::uint32_t v) noexcept {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) noexcept {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PutF32(std::uint8_t* p, float f) noexcept { std::memcpy(p, &f, 4); }

bool ConvertsJobs(std::uint32_t version) noexcept { return version > RegVersion(2, 1, 80, 0) && !IsFirmwareLine22(version); }

// The flags byte and both jobs as written: older firmware gets the jobs in
// its own form, with the logging and acknowledgement bits that go with them.
void ExportEvent(std::uint32_t version, std::uint8_t& flags, TRegJob& job1, TRegJob& job2) {
    // For these versions flags and jobs leave exactly as they came in.
    if (!ConvertsJobs(version)) return;
    // Bits 4-5 hold the logging value and bits 6-7 the acknowledgement value. Flags 0x9A split
    // into log 1, ack 2 and a low nibble of 0xA.
    std::uint8_t log = (flags >> 4) & 3;
    std::uint8_t ack = (flags >> 6) & 3;
    ConvertSourceForExport(job1, log, ack);
    ConvertSourceForExport(job2, log, ack);
    // The low nibble passes through unchanged, and masking to two bits keeps one field from
    // spilling into the other: 0xA with log 1 and ack 2 gives 0x9A again.
    flags = static_cast<std::uint8_t>((flags & 0x0F) | (log & 3) << 4 | (ack & 3) << 6);
}

// 7-byte event of discrete inputs and 8-byte one of analog outputs (spare
// before the jobs) and power supplies (spare after them).
void LoadEvent7(TRegChannelEvent& e, const std::uint8_t* p) noexcept {
    // Spare is not touched, because a 7-byte event has no place for it. A caller whose record has
    // a spare byte must load it separately.
    e.Flags = p[0];
    e.OnDelay = p[1];
    e.OffDelay = p[2];
    e.Jobs[0] = U16(p + 3);
    e.Jobs[1] = U16(p + 5);
}
// Conversion works on local copies, so the event in memory keeps its own form and can be written
// again for another version. With convert false the jobs are stored unconverted.
void StoreEvent7(std::uint32_t version, const TRegChannelEvent& e, std::uint8_t* p, bool convert) {
    std::uint8_t flags = e.Flags;
    TRegJob j1 = e.Jobs[0], j2 = e.Jobs[1];
    if (convert) ExportEvent(version, flags, j1, j2);
    p[0] = flags;
    p[1] = e.OnDelay;
    p[2] = e.OffDelay;
    Put16(p + 3, j1);
    Put16(p + 5, j2);
}

std::string ReadText(const std::uint8_t* p, std::size_t chars) {
    std::string text;
    FixedCharsToString(p, static_cast<int>(chars), text);
    return text;
}
std::string ReadAnsi(const std::uint8_t* p, std::size_t chars) {
    std::string text;
    FixedCharsToAnsi(p, static_cast<int>(chars), text);
    return text;
}

// The value is held to seven digits either way, and the raw number is stored together with the
// count of decimals that came back with it, since one has no meaning without the other.
void SetFromDouble(fixed::TValBase<std::int32_t>& value, double x, int decimals) {
    const auto [raw, d] = FixedFromDouble(x, decimals, decimals, -Value7Limit, Value7Limit);
    value.SetRaw(raw, d);
}

float AsFloat(const fixed::TValBase<std::int32_t>& value) { return static_cast<float>(value.AsDouble()); }

// A template so that plain int literals and the unsigned constants below can both be passed. The
// code travels in the exception and tells which check refused the data.
template <class T>
void Require(bool ok, T code) {
    if (!ok) throw EMervaneInvalid(static_cast<std::uint32_t>(code));
}

// Codes of writer refusals that mirror a reader's check.
constexpr std::uint32_t ErrAOWriteControlType = 5330;
// The protocol shares a byte with the serial interface and has only the upper four bits there, and
// the reader accepts 0 to 3, hence a refusal of its own.
constexpr std::uint32_t ErrAOWriteProtocol = 5331;
constexpr std::uint32_t ErrDOWriteControlType = 7801;

}  // namespace

// ---- Analog outputs ----

TRegAOCurrentRange AOCurrentRange(const TRegInfo& info) {
    // The values are matched by position, so their order has to follow the members of
    // TRegAOCurrentRange.
    return {info.AOSignalLow, info.AOSignalSecond, info.AOSignalHigh, info.AODigits};
}

// Turns the stored position into the device's code. Without an owner, or with a position past the
// end of the list, the result is -1, which the switches on it send to their default branch.
int TRegAOConfig::ControlCode() const {
    if (!Owner || ControlTypeIndex >= Owner->Info.AOControlTypes.size()) return -1;
    return Owner->Info.AOControlTypes[ControlTypeIndex];
}

bool TRegAOConfig::HasExpression() const {
    const int code = ControlCode();
    return code >= 1 && code <= 6;
}

std::size_t TRegAOConfig::RecordSize(std::uint32_t version) noexcept {
    if (version < RegVersion(1, 6, 0)) return 0;
    if (version < RegVersion(2, 1, 110) || IsFirmwareLine22(version)) return 160;
    return 248;
}

// The first 160 bytes have the same offsets in both layouts; the longer one adds connection, scale
// and external device data. Fields are assigned as they are read, so an exception from a later
// check leaves the object partly filled.
void TRegAOConfig::ReadRecord(std::uint32_t v, const std::uint8_t* r, std::size_t size) {
    if (v < RegVersion(1, 5, 0)) throw EMervaneUnsupportedOldVer(v);
    // Without an owner the list counts as empty, so the position check below refuses any record.
    // Code after that check can therefore rely on Owner being set.
    const std::size_t listSize = Owner ? Owner->Info.AOControlTypes.size() : 0;
    const bool oldLayout = v < RegVersion(2, 1, 110) || IsFirmwareLine22(v);
    if (oldLayout) {
        Require(size >= 160, 4914);
        Label = ReadText(r, LabelChars);
        Require(r[24] < listSize, 4920);
    } else {
        if (v > MaxVersion2x) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
        Require(size >= 248, 4970);
        Label = ReadText(r, LabelChars);
        Require(r[24] < listSize, 4976);
    }
    ControlTypeIndex = r[24];
    ArchiveSample = r[25];
    ArchivePeriod = r[26];
    // From 2.1.159 the four bytes at 28 hold a packed decimal, before that a float. Reading one
    // form as the other would give a meaningless number without any error.
    const bool packedError = !oldLayout && v >= RegVersion(2, 1, 159);
    if (packedError) {
        fixed::FromPackedDecimal(ErrorValue, U32(r + 28));
    } else {
        // The float is first brought into packed form within the seven-digit limit, so both
        // versions fill ErrorValue through the same conversion.
        const std::uint32_t word = pdec_from_float(F32(r + 28), 1, 6, -Value7Limit, Value7Limit);
        fixed::FromPackedDecimal(ErrorValue, word);
    }
    Expression = ReadAnsi(r + 32, ExpressionChars);
    Event.Flags = r[152];
    Event.OnDelay = r[153];
    Event.OffDelay = r[154];
    // The spare byte comes before the jobs here, which moves them to 156 and 158, so LoadEvent7
    // does not fit this record.
    Event.Spare = r[155];
    Event.Jobs[0] = U16(r + 156);
    Event.Jobs[1] = U16(r + 158);
    // The 160-byte record ends here. The fields below get fixed defaults, so that values from an
    // earlier read into the same object do not survive.
    if (oldLayout) {
        ErrorMode = 0;
        SerialProtocol = 0;
        SerialInterface = SerialDeviceAddress = ModbusRegisterType = ModbusRegisterAddress = 0;
        ModbusValueType = 0;
        RNetParam = RNetRegisterAddress = RNetChannel = RNetDecimals = 0;
        OwenValueType = 0;
        OwenHash = 0;
        ElemerChannel = 0;
        CANDeviceAddress = CANChannel = CANChannelType = CANParam = 0;
        EthProtocol = 0;
        EthIPAddress = 0xC0A80101;
        EthRegisterType = EthRegisterAddress = 0;
        EthValueType = 0;
        CANTx = false;
        return;
    }
    // Only 0 and 1 are accepted; a larger byte is read as 0 instead of refusing the record.
    ErrorMode = r[27] >= 2 ? 0 : r[27];
    // Bytes 160 to 167 are shared: their meaning depends on the control type, which is why
    // ControlTypeIndex had to be set first. Fields of the types not selected keep the values they
    // had.
    switch (ControlCode()) {
        case aoctRS485:
            SerialDeviceAddress = U32(r + 160);
            SerialInterface = r[164] & 0x0F;
            // The upper nibble is the protocol, the lower one the interface: 0x21 is protocol 2 on
            // interface 1. Checking here leaves protocol 3 as the only value that can reach the
            // default branch below.
            Require((r[164] >> 4) <= 3, 5023);
            SerialProtocol = r[164] >> 4;
            switch (SerialProtocol) {
                case 0:
                    // Two bits of register type with the value type above them: 0x0E gives
                    // register type 2 and value type 3.
                    ModbusRegisterType = r[165] & 3;
                    ModbusValueType = r[165] >> 2;
                    ModbusRegisterAddress = U16(r + 166);
                    break;
                case 1:
                    RNetParam = r[165];
                    RNetRegisterAddress = r[166];
                    RNetChannel = r[167] & 0x0F;
                    RNetDecimals = r[167] >> 4;
                    break;
                case 2:
                    OwenValueType = r[165];
                    OwenHash = U16(r + 166);
                    break;
                default: ElemerChannel = r[165]; break;
            }
            break;
        case aoctEthernet:
            EthIPAddress = U32(r + 160);
            EthProtocol = r[164];
            EthRegisterType = r[165] & 3;
            EthValueType = r[165] >> 2;
            EthRegisterAddress = U16(r + 166);
            break;
        case aoctCAN:
            CANDeviceAddress = r[160];
            CANChannel = r[164];
            CANChannelType = r[165];
            CANParam = U16(r + 166);
            break;
        case aoctRegulator:
            RegulatorIndex = r[164];
            RegulatorDeviceType = r[165];
            // The cast through a signed 16-bit type restores negative values: 0xFFFF becomes -1,
            // not 65535.
            PIDLow.Value = static_cast<std::int16_t>(U16(r + 172));
            PIDHigh.Value = static_cast<std::int16_t>(U16(r + 174));
            fixed::FromPackedDecimal(OutputLow, U32(r + 176));
            fixed::FromPackedDecimal(OutputHigh, U32(r + 180));
            break;
        default: break;
    }
    CANTx = r[168] != 0;
    const int kind = ChannelKind();
    if (kind == 0) {
        // For this kind the scale comes from the device's own current range, and the scale bytes
        // in the record are ignored.
        const TRegAOCurrentRange range = AOCurrentRange(Owner->Info);
        SetFromDouble(ScaleLow, range.Low, range.Digits);
        SetFromDouble(ScaleHigh, range.High, range.Digits);
        Units = "мА";
        Digits.Value = range.Digits;
    } else if (kind == 1) {
        fixed::FromPackedDecimal(ScaleLow, U32(r + 184));
        fixed::FromPackedDecimal(ScaleHigh, U32(r + 188));
        Units = ReadText(r + 192, 7);
        Digits.Value = r[169];
        ExtInterface = r[200];
        ExtReservedByte = r[201];
        ExtReservedWord = U16(r + 202);
        // The bytes from 204 on are shared by the interfaces. Interfaces 1 and 2 use the same
        // arrangement, and 0 has no data there.
        switch (ExtInterface) {
            case 0: break;
            case 1:
            case 2:
                ExtSerialProtocol = r[204];
                ExtSerialDeviceAddress = r[205];
                ExtSerialRegisterAddress = U16(r + 206);
                ExtSerialValueType = r[208];
                break;
            case 3:
                ExtEthProtocol = r[204];
                ExtEthDeviceAddress = r[205];
                ExtEthRegisterAddress = U16(r + 206);
                ExtEthIPAddress = U32(r + 208);
                break;
            case 4:
                ExtCANProtocol = r[204];
                ExtCANDeviceAddress = r[205];
                ExtCANChannel = r[206];
                break;
            default: throw EMervaneInvalid(5104u);
        }
    }
}

// Below 1.6.0 nothing is appended and the result is 0; otherwise it is the number of bytes added.
// The buffer is appended at the very end, so a refusal halfway leaves no partial record in the
// output.
std::size_t TRegAOConfig::WriteRecord(std::uint32_t v, std::vector<std::uint8_t>& out) const {
    if (v < RegVersion(1, 6, 0)) return 0;
    const bool oldLayout = v < RegVersion(2, 1, 110) || IsFirmwareLine22(v);
    if (!oldLayout && v > MaxVersion2x) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    // The reader refuses a control type outside the device's list, so such
    // a record is never written.
    if (Owner) Require(ControlTypeIndex < Owner->Info.AOControlTypes.size(), ErrAOWriteControlType);
    // The position is stored in one byte. This is the check that still applies when there is no
    // owner and so no list to compare with.
    Require(ControlTypeIndex <= 0xFF, ErrAOWriteControlType);
    const std::size_t size = oldLayout ? 160 : 248;
    // Starting from zeros gives a defined value to bytes that the chosen layout, control type or
    // interface does not fill.
    std::vector<std::uint8_t> rec(size, 0);
    std::uint8_t* r = rec.data();
    StringToFixedChars(Label, r, LabelChars);
    r[24] = static_cast<std::uint8_t>(ControlTypeIndex);
    r[25] = ArchiveSample;
    r[26] = ArchivePeriod;
    if (!oldLayout && v >= RegVersion(2, 1, 159))
        Put32(r + 28, fixed::ToPackedDecimal(ErrorValue));
    else
        PutF32(r + 28, AsFloat(ErrorValue));
    AnsiToFixedChars(Expression, r + 32, ExpressionChars);
    // Copies, since the method is const and ExportEvent changes what it is given.
    std::uint8_t flags = Event.Flags;
    TRegJob j1 = Event.Jobs[0], j2 = Event.Jobs[1];
    ExportEvent(v, flags, j1, j2);
    r[152] = flags;
    r[153] = Event.OnDelay;
    r[154] = Event.OffDelay;
    r[155] = Event.Spare;
    Put16(r + 156, j1);
    Put16(r + 158, j2);
    if (!oldLayout) {
        r[27] = ErrorMode;
        switch (ControlCode()) {
            case aoctRS485:
                Require(SerialProtocol <= 3, ErrAOWriteProtocol);
                Put32(r + 160, SerialDeviceAddress);
                r[164] = static_cast<std::uint8_t>((SerialInterface & 0x0F) | SerialProtocol << 4);
                switch (SerialProtocol) {
                    case 0:
                        // The reverse of the reader's split: register type 2 and value type 3 give
                        // 0x0E. The cast drops value type bits above the sixth.
                        r[165] = static_cast<std::uint8_t>((ModbusRegisterType & 3) | ModbusValueType << 2);
                        Put16(r + 166, ModbusRegisterAddress);
                        break;
                    case 1:
                        r[165] = static_cast<std::uint8_t>(RNetParam);
                        r[166] = static_cast<std::uint8_t>(RNetRegisterAddress);
                        r[167] = static_cast<std::uint8_t>((RNetChannel & 0x0F) | (RNetDecimals & 0x0F) << 4);
                        break;
                    case 2:
                        r[165] = static_cast<std::uint8_t>(OwenValueType);
                        Put16(r + 166, OwenHash);
                        break;
                    default: r[165] = static_cast<std::uint8_t>(ElemerChannel); break;
                }
                break;
            case aoctEthernet:
                Put32(r + 160, EthIPAddress);
                r[164] = EthProtocol;
                r[165] = static_cast<std::uint8_t>((EthRegisterType & 3) | EthValueType << 2);
                Put16(r + 166, EthRegisterAddress);
                break;
            case aoctCAN:
                r[160] = static_cast<std::uint8_t>(CANDeviceAddress);
                r[164] = static_cast<std::uint8_t>(CANChannel);
                r[165] = static_cast<std::uint8_t>(CANChannelType);
                Put16(r + 166, CANParam);
                break;
            case aoctRegulator:
                r[164] = static_cast<std::uint8_t>(RegulatorIndex);
                r[165] = RegulatorDeviceType;
                Put16(r + 172, static_cast<std::uint16_t>(PIDLow.Value));
                Put16(r + 174, static_cast<std::uint16_t>(PIDHigh.Value));
                Put32(r + 176, fixed::ToPackedDecimal(OutputLow));
                Put32(r + 180, fixed::ToPackedDecimal(OutputHigh));
                break;
            default: break;
        }
        r[168] = CANTx ? 1 : 0;
        const int kind = ChannelKind();
        if (kind == 0) {
            // Digits, limits and units are taken from the device's range and not from the object's
            // scale fields, so edits to those fields do not reach the record for this kind.
            const TRegAOCurrentRange range = AOCurrentRange(Owner->Info);
            r[169] = range.Digits;
            Put32(r + 184, pdec_from_float_decimals(range.Low, range.Digits));
            Put32(r + 188, pdec_from_float_decimals(range.High, range.Digits));
            StringToFixedChars("мА", r + 192, 7);
        } else if (kind == 1) {
            r[169] = static_cast<std::uint8_t>(Digits.Value);
            Put32(r + 184, fixed::ToPackedDecimal(ScaleLow));
            Put32(r + 188, fixed::ToPackedDecimal(ScaleHigh));
            StringToFixedChars(Units, r + 192, 7);
            // Refuses what the reader would reject, before a record with an unknown interface can
            // be produced.
            Require(ExtInterface <= 4, 5321);
            r[200] = ExtInterface;
            r[201] = ExtReservedByte;
            Put16(r + 202, ExtReservedWord);
            switch (ExtInterface) {
                case 1:
                case 2:
                    r[204] = ExtSerialProtocol;
                    r[205] = ExtSerialDeviceAddress;
                    Put16(r + 206, ExtSerialRegisterAddress);
                    r[208] = ExtSerialValueType;
                    break;
                case 3:
                    r[204] = ExtEthProtocol;
                    r[205] = ExtEthDeviceAddress;
                    Put16(r + 206, ExtEthRegisterAddress);
                    Put32(r + 208, ExtEthIPAddress);
                    break;
                case 4:
                    r[204] = ExtCANProtocol;
                    r[205] = ExtCANDeviceAddress;
                    r[206] = ExtCANChannel;
                    break;
                default: break;
            }
        }
    }
    AppendBytes(out, r, size);
    return size;
}

// ---- Discrete inputs ----

std::uint8_t TRegDIConfig::GetSignalType() const {
    // The mode is a position in this channel's own code list, so two channels may give the same
    // position different meanings. Zero is returned when the owner, channel or mode is not found,
    // and matches no source branch in the reader or writer.
    if (!Owner || Index >= Owner->Info.DIChannels.size()) return 0;
    const auto& codes = Owner->Info.DIChannels[Index].ModeCodes;
    return ModeIndex < codes.size() ? codes[ModeIndex] : 0;
}

// Versions 1.9.x go back to the 39-byte form, so the first test has to catch them before the later
// comparisons: 1.8.3 gives 44, 1.9.5 gives 39 and 1.10.0 gives 48. The writer chooses its layout
// by this size alone.
std::size_t TRegDIConfig::RecordSize(std::uint32_t v) {
    if (v < RegVersion(1, 8, 0) || (v >= RegVersion(1, 9, 0) && v < RegVersion(1, 10, 0))) return 39;
    if (v < RegVersion(1, 9, 0)) return 44;
    if (v <= MaxVersion1x) return 48;
    if (v < RegVersion(2, 1, 51)) return 52;
    if (v <= MaxVersion2x || IsFirmwareLine22(v)) return 172;
    throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
}

void TRegDIConfig::ReadRecord(const std::uint8_t* r, std::size_t size) {
    // The version comes from the owner, not from a parameter. Without an owner it is 0 and the
    // next line refuses the record, so Owner is set in everything that follows.
    const std::uint32_t v = Owner ? Owner->Info.FirmwareVersion : 0;
    if (v < RegVersion(1, 3, 0)) throw EMervaneUnsupportedOldVer(v);
    // An empty list for the reference to bind to when the channel is not in the device's list.
    static const std::vector<std::uint8_t> noModes;
    const auto& modes = Owner && Index < Owner->Info.DIChannels.size() ? Owner->Info.DIChannels[Index].ModeCodes
                                                                       : noModes;
    // A stored position inside the list is kept as it is. Whatever is stored, the result is a
    // position in the list or 0.
    auto modePosition = [&](std::uint8_t stored) -> std::uint8_t {
        if (stored < modes.size()) return stored;
        auto find = [&](std::uint8_t code) -> int {
            for (std::size_t i = 0; i < modes.size(); ++i)
                if (modes[i] == code) return static_cast<int>(i);
            return -1;
        };
        const int p = find(0);
        if (p < 0) return 0;
        const int q = find(static_cast<std::uint8_t>(p));
        return q < 0 ? 0 : static_cast<std::uint8_t>(q);
    };
    // Resets the parameters of every kind of source, because a record carries only those of its
    // own mode. It must run before the source bytes are read, or it would wipe them.
    auto clearSources = [&] {
        SerialProtocol = 0;
        SerialInterface = SerialDeviceAddress = ModbusRegisterType = ModbusRegisterAddress = ModbusBit = 0;
        RNetParam = RNetRegisterAddress = RNetChannel = RNetBit = 0;
        OwenValueType = 0;
        OwenHash = 0;
        EthProtocol = 0;
        EthIPAddress = 0xC0A80101;
        EthRegisterType = EthRegisterAddress = EthBit = 0;
        CANDeviceAddress = CANChannel = CANChannelType = CANParam = 0;
        ManualControl = 0;
        SensorType = 0;
    };
    // Three bytes for an event: the low nibble of flags, then two one-byte jobs decoded for this
    // version. The second event starts at p + 3. These layouts have no delays, so they become 0.
    auto legacyEvents = [&](const std::uint8_t* p) {
        for (unsigned k = 0; k < EventCount; ++k) {
            TRegChannelEvent& e = Events[k];
            e.Flags = p[3 * k] & 0x0F;
            e.OnDelay = e.OffDelay = 0;
            e.Jobs[0] = DecodeEventJob(v, p[3 * k + 1]);
            e.Jobs[1] = DecodeEventJob(v, p[3 * k + 2]);
        }
    };
    auto clearFilters = [&] { FilterMs.Value = FilterOn.Value = FilterOff.Value = 0; };

    if (v < RegVersion(1, 8, 0) || (v >= RegVersion(1, 9, 0) && v < RegVersion(1, 10, 0))) {
        Require(size >= 39, 6114);
        ModeIndex = modePosition(r[0]);
        Label = ReadText(r + 1, LegacyLabelChars);
        clearFilters();
        clearSources();
        legacyEvents(r + 33);
        return;
    }
    // Only 1.8.x gets here, as 1.9.x has already been handled above. Byte 33 holds the interface
    // in bit 0 and the address above it: 0x0B is interface 1, address 5. The register number is
    // cut to 10 bits.
    if (v < RegVersion(1, 9, 0)) {
        Require(size >= 44, 6193);
        Label = ReadText(r, LegacyLabelChars);
        ModeIndex = modePosition(r[32]);
        clearSources();
        clearFilters();
        SerialInterface = r[33] & 1;
        SerialDeviceAddress = r[33] >> 1;
        ModbusRegisterType = r[34] & 3;
        ModbusRegisterAddress = U16(r + 35) & 0x3FF;
        ModbusBit = r[37] & 0x0F;
        legacyEvents(r + 38);
        return;
    }
    if (v <= MaxVersion1x) {
        Require(size >= 48, 6273);
        Label = ReadText(r, LegacyLabelChars);
        ModeIndex = modePosition(r[32]);
        clearSources();
        clearFilters();
        SerialDeviceAddress = r[36];
        SerialInterface = r[37] & 1;
        // Byte 37 packs three fields, interface in bit 0, register type in bits 1-2 and bit number
        // in bits 3-7: 0x2D gives interface 1, type 2, bit 5.
        ModbusRegisterType = (r[37] >> 1) & 3;
        ModbusBit = r[37] >> 3;
        ModbusRegisterAddress = U16(r + 38);
        legacyEvents(r + 40);
        return;
    }
    // There is no layout for numbers between the last 1.x version and 2.0.0, so they are refused
    // here and not taken for a 2.x record.
    if (v < RegVersion(2, 0, 0)) throw EMervaneUnsupportedNewVer(v, MaxVersion1x);
    const bool wide = v >= RegVersion(2, 1, 51);
    if (wide) {
        if (v > MaxVersion2x && !IsFirmwareLine22(v)) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
        Require(size >= 172, 6500);
    } else {
        Require(size >= 52, 6357);
    }
    Label = ReadText(r, LabelChars);
    ModeIndex = modePosition(r[24]);
    FilterMs.SetRaw(r[25], 0);
    if (wide) {
        FilterOn.SetRaw(r[33], 2);
        FilterOff.SetRaw(r[34], 2);
    } else {
        // The narrow layout has a single filter byte that serves both directions, taken with three
        // decimals: 50 becomes 0.050.
        FilterOn.SetRaw(FilterMs.Value, 3);
        FilterOff.SetRaw(FilterMs.Value, 3);
    }
    clearSources();
    // Shared by signal type 3 and by protocol 1 of signal type 2, which keep these parameters in
    // the same three bytes.
    auto rnet = [&] {
        RNetParam = r[33];
        RNetRegisterAddress = r[34];
        RNetChannel = r[35] & 0x0F;
        RNetBit = r[35] >> 4;
    };
    // Depends on ModeIndex, set above. For a type with no branch here the source fields stay as
    // clearSources left them.
    switch (GetSignalType()) {
        case 1:
            if (wide && v >= RegVersion(2, 1, 128, 80)) SensorType = r[32];
            break;
        case 2:
            SerialInterface = r[32];
            SerialDeviceAddress = U32(r + 28);
            // Before 2.1.30 byte 26 is not consulted and protocol 0 is assumed, so the Modbus
            // fields are read.
            SerialProtocol = v >= RegVersion(2, 1, 30) ? r[26] : 0;
            switch (SerialProtocol) {
                case 0:
                    ModbusRegisterType = r[33] & 3;
                    ModbusBit = r[33] >> 2;
                    ModbusRegisterAddress = U16(r + 34);
                    break;
                case 1: rnet(); break;
                case 2:
                    OwenValueType = r[33];
                    OwenHash = U16(r + 34);
                    break;
                default: throw EMervaneVersion(v);
            }
            break;
        case 3:
            SerialInterface = r[32];
            SerialDeviceAddress = U32(r + 28);
            rnet();
            break;
        case 4:
            CANDeviceAddress = r[28];
            CANChannel = r[32];
            // The result is 0 or 1: a stored 2 becomes 1 and anything larger becomes 0. In the
            // narrow layout the field stays at the 0 set by clearSources.
            if (wide) CANChannelType = r[33] == 2 ? 1 : (r[33] > 2 ? 0 : r[33]);
            CANParam = U16(r + 34);
            break;
        case 5:
            if (wide && Owner->Info.HasChannelStateControl()) ManualControl = r[32];
            break;
        case 6:
            if (!wide) break;
            EthProtocol = r[26];
            EthIPAddress = U32(r + 28);
            EthRegisterType = r[33] & 3;
            EthBit = r[33] >> 2;
            EthRegisterAddress = U16(r + 34);
            break;
        default: break;
    }
    // Two 7-byte events fill bytes 36 to 42 and 43 to 49, and the expression follows directly at
    // 50 in the wide layout. A narrow record leaves Expression unchanged.
    LoadEvent7(Events[0], r + 36);
    LoadEvent7(Events[1], r + 43);
    if (wide) Expression = ReadAnsi(r + 50, ExpressionChars);
}

std::size_t TRegDIConfig::WriteRecord(std::uint32_t version, std::vector<std::uint8_t>& out) const {
    const std::size_t size = RecordSize(version);
    // Two versions are at work: the requested one selects the layout and the event conversion,
    // while the owner's decides how legacy jobs are encoded and which optional bytes are filled.
    // Without an owner they are the same.
    const std::uint32_t ov = Owner ? Owner->Info.FirmwareVersion : version;
    std::vector<std::uint8_t> rec(size, 0);
    std::uint8_t* r = rec.data();
    auto legacyEvents = [&](std::uint8_t* p) {
        for (unsigned k = 0; k < EventCount; ++k) {
            p[3 * k] = Events[k].Flags & 0x0F;
            p[3 * k + 1] = EncodeEventJob(ov, Events[k].Jobs[0]);
            p[3 * k + 2] = EncodeEventJob(ov, Events[k].Jobs[1]);
        }
    };
    if (size == 39) {
        r[0] = ModeIndex;
        StringToFixedChars(Label, r + 1, LegacyLabelChars);
        legacyEvents(r + 33);
    } else if (size == 44) {
        StringToFixedChars(Label, r, LegacyLabelChars);
        r[32] = ModeIndex;
        // Seven bits remain for the address; higher ones are lost in the cast. Address 5 on
        // interface 1 gives 0x0B, as the reader expects.
        r[33] = static_cast<std::uint8_t>((SerialInterface & 1) | SerialDeviceAddress << 1);
        r[34] = static_cast<std::uint8_t>(ModbusRegisterType & 3);
        Put16(r + 35, ModbusRegisterAddress & 0x3FF);
        r[37] = static_cast<std::uint8_t>(ModbusBit & 0x0F);
        legacyEvents(r + 38);
    } else if (size == 48) {
        StringToFixedChars(Label, r, LegacyLabelChars);
        r[32] = ModeIndex;
        r[36] = static_cast<std::uint8_t>(SerialDeviceAddress);
        r[37] = static_cast<std::uint8_t>((SerialInterface & 1) | (ModbusRegisterType & 3) << 1 | ModbusBit << 3);
        Put16(r + 38, ModbusRegisterAddress);
        legacyEvents(r + 40);
    } else {
        const bool wide = size == 172;
        StringToFixedChars(Label, r, LabelChars);
        r[24] = ModeIndex;
        r[25] = static_cast<std::uint8_t>(FilterMs.Value);
        // Set before the switch because both serial types need it. Types that use byte 32 for
        // something else overwrite it in their own branch.
        r[32] = static_cast<std::uint8_t>(SerialInterface);
        auto rnet = [&] {
            r[33] = static_cast<std::uint8_t>(RNetParam);
            r[34] = static_cast<std::uint8_t>(RNetRegisterAddress);
            r[35] = static_cast<std::uint8_t>((RNetChannel & 0x0F) | RNetBit << 4);
        };
        switch (GetSignalType()) {
            case 1:
                if (!wide) break;
                if (ov >= RegVersion(2, 1, 128, 80)) {
                    Require(SensorType < 2, 6912);
                    r[32] = SensorType;
                }
                if (ov >= RegVersion(2, 1, 159)) {
                    r[33] = static_cast<std::uint8_t>(FilterOn.Value);
                    r[34] = static_cast<std::uint8_t>(FilterOff.Value);
                }
                break;
            case 2:
                Put32(r + 28, SerialDeviceAddress);
                // With protocol 0 or older firmware, byte 26 stays zero and the Modbus form is
                // written, which is what the reader assumes in both cases.
                if (ov >= RegVersion(2, 1, 30) && SerialProtocol != 0) {
                    r[26] = SerialProtocol;
                    if (SerialProtocol == 1) {
                        rnet();
                    } else if (SerialProtocol == 2) {
                        r[33] = static_cast<std::uint8_t>(OwenValueType);
                        Put16(r + 34, OwenHash);
                    } else {
                        throw EMervaneVersion(ov);
                    }
                } else {
                    r[33] = static_cast<std::uint8_t>((ModbusRegisterType & 3) | ModbusBit << 2);
                    Put16(r + 34, ModbusRegisterAddress);
                }
                break;
            case 3:
                Put32(r + 28, SerialDeviceAddress);
                rnet();
                break;
            case 4:
                r[28] = static_cast<std::uint8_t>(CANDeviceAddress);
                r[32] = static_cast<std::uint8_t>(CANChannel);
                // Folds the value the same way as the reader, so writing and reading again gives
                // the same result.
                if (wide) r[33] = static_cast<std::uint8_t>(CANChannelType == 2 ? 1 : (CANChannelType > 2 ? 0 : CANChannelType));
                Put16(r + 34, CANParam);
                break;
            case 5:
                if (wide) r[32] = ManualControl;
                break;
            case 6:
                if (!wide) break;
                r[26] = EthProtocol;
                Put32(r + 28, EthIPAddress);
                r[33] = static_cast<std::uint8_t>((EthRegisterType & 3) | EthBit << 2);
                Put16(r + 34, EthRegisterAddress);
                break;
            default: break;
        }
        // Jobs are converted only in the wide layout, and ExportEvent then still checks the
        // version; the narrow layout gets them as held in memory.
        StoreEvent7(version, Events[0], r + 36, wide);
        StoreEvent7(version, Events[1], r + 43, wide);
        if (wide) AnsiToFixedChars(Expression, r + 50, ExpressionChars);
    }
    AppendBytes(out, r, size);
    return size;
}

// ---- Discrete outputs ----

int TRegDOConfig::ControlCode() const {
    if (!Owner || ControlTypeIndex >= Owner->Info.DOControlTypes.size()) return -1;
    return Owner->Info.DOControlTypes[ControlTypeIndex];
}

bool TRegDOConfig::HasExpression() const {
    const int code = ControlCode();
    return code == doctMath || code == doctManual || code == doctRegulator;
}

// Zero covers both versions before 1.10.6 and the gap from 2.0.0 up to 2.1.54. WriteRecord turns
// that zero into an exception, where the analog output writer just returns it.
std::size_t TRegDOConfig::RecordSize(std::uint32_t v) noexcept {
    if (v < RegVersion(1, 10, 6)) return 0;
    if (v < RegVersion(2, 0, 0)) return 36;
    if (v < RegVersion(2, 1, 54)) return 0;
    if (v < RegVersion(2, 1, 151) || IsFirmwareLine22(v)) return 148;
    return 220;
}

// The 36-byte record yields only a label, a control type and a cleared polarity, and the 148-byte
// one adds the expression. Mode, alarm and external device data exist in the 220-byte record
// alone; in the shorter ones those fields keep their earlier values.
void TRegDOConfig::ReadRecord(std::uint32_t v, const std::uint8_t* r, std::size_t size) {
    if (v < RegVersion(1, 10, 6)) throw EMervaneUnsupportedOldVer(v);
    if (v < RegVersion(2, 0, 0)) {
        Require(size >= 36, 7470);
        Label = ReadText(r, LegacyLabelChars);
        // Byte 32 flags external control; the position follows the device's
        // list, so that writing it back finds the code again.
        ControlTypeIndex = 0;
        if (r[32] == 1) {
            // Position 2 holds when there is no owner or its list lacks doctExternal. The search
            // does not stop at a hit, so the last matching entry counts.
            ControlTypeIndex = 2;
            if (Owner) {
                const auto& list = Owner->Info.DOControlTypes;
                for (std::size_t i = 0; i < list.size(); ++i)
                    if (list[i] == doctExternal) ControlTypeIndex = static_cast<std::uint32_t>(i);
            }
        }
        Polarity = 0;
        return;
    }
    if (v < RegVersion(2, 1, 54)) throw EMervaneUnsupportedOldVer(v);
    const std::size_t listSize = Owner ? Owner->Info.DOControlTypes.size() : 0;
    const bool wide = v >= RegVersion(2, 1, 151) && !IsFirmwareLine22(v);
    // The size must match exactly here, while the 36-byte branch above accepts a longer buffer.
    Require(size == (wide ? 220u : 148u), wide ? 7511 : 7497);
    Label = ReadText(r, LabelChars);
    Require(r[144] < listSize, wide ? 7517 : 7503);
    ControlTypeIndex = r[144];
    Expression = ReadAnsi(r + 24, ExpressionChars);
    if (!wide) {
        Polarity = 0;
        return;
    }
    // Unknown modes and polarities are read as 0 and do not fail. Mode is settled first because it
    // decides the meaning of byte 147 below.
    Mode = r[146] >= 7 ? 0 : r[146];
    Polarity = r[145] >= 2 ? 0 : r[145];
    switch (Mode) {
        case 1:
        case 3: {
            PWMDeviceType = r[149] >= 2 ? 0 : r[149];
            const std::uint16_t period = U16(r + 150), pulse = U16(r + 152);
            // Period and pulse are brought into 1 to 9999: a stored 0 becomes 1 and 12000 becomes
            // 9999.
            Period = period == 0 ? 1 : (period > 9999 ? 9999 : period);
            MinPulse = pulse == 0 ? 1 : (pulse > 9999 ? 9999 : pulse);
            // One byte carries both the switch and the value: 0 is off, and otherwise the duty is
            // the byte less one. So 1 means on with duty 0, and 51 means on with duty 50.
            AlarmDutyOn = r[147] == 0 ? 0 : 1;
            AlarmDuty.SetRaw(r[147] == 0 ? 0 : r[147] - 1, 0);
            break;
        }
        case 2:
        case 4:
            ActuatorDirection = r[149] > 1 ? 0 : r[149];
            AlarmState = r[147] >= 3 ? 0 : r[147];
            break;
        default: AlarmState = r[147] >= 3 ? 0 : r[147]; break;
    }
    const int code = ControlCode();
    // An index beyond the device's regulators falls back to 0. Owner can be used directly, as a
    // matching code can only come from its list.
    if (code == doctRegulator) RegulatorIndex = r[148] < Owner->Info.RegulatorCount ? r[148] : 0;
    Require(code < 5, 7588);
    if (IsExternal()) {
        ExtInterface = r[154];
        ExtReservedByte = r[155];
        // The reserved word lies after the address bytes 160 to 163, unlike in the analog output
        // record, where it precedes the interface data.
        ExtReservedWord = U16(r + 164);
        switch (ExtInterface) {
            case 0: break;
            case 1:
            case 2:
                ExtSerialProtocol = r[156];
                ExtSerialDeviceAddress = r[157];
                ExtSerialRegisterAddress = U16(r + 158);
                break;
            case 3:
                ExtEthProtocol = r[156];
                ExtEthRegisterAddress = U16(r + 158);
                ExtEthIPAddress = U32(r + 160);
                break;
            case 4:
                ExtCANProtocol = r[156];
                ExtCANDeviceAddress = r[157];
                ExtCANChannel = r[158];
                break;
            default: throw EMervaneInvalid(7618u);
        }
    }
}

// Follows the size returned by RecordSize. The output grows only at the end, so an exception from
// a check leaves it as it was.
std::size_t TRegDOConfig::WriteRecord(std::uint32_t v, std::vector<std::uint8_t>& out) const {
    const std::size_t size = RecordSize(v);
    if (size == 0) throw EMervaneUnsupportedOldVer(v);
    std::vector<std::uint8_t> rec(size, 0);
    std::uint8_t* r = rec.data();
    if (size == 36) {
        StringToFixedChars(Label, r, LegacyLabelChars);
        // This layout has room for the label and one flag only, so control types other than
        // doctExternal all become 0 and cannot be told apart when read back.
        r[32] = ControlCode() == doctExternal ? 1 : 0;
    } else {
        if (Owner) Require(ControlTypeIndex < Owner->Info.DOControlTypes.size(), ErrDOWriteControlType);
        Require(ControlTypeIndex <= 0xFF, ErrDOWriteControlType);
        StringToFixedChars(Label, r, LabelChars);
        AnsiToFixedChars(Expression, r + 24, ExpressionChars);
        r[144] = static_cast<std::uint8_t>(ControlTypeIndex);
    }
    if (size == 220) {
        // Stricter than the reader, which replaces an unknown mode by 0: here it is an error, so
        // the mode is not changed unnoticed on the way out.
        Require(Mode < 7, 7729);
        r[145] = Polarity;
        r[146] = Mode;
        switch (Mode) {
            case 1:
            case 3:
                r[149] = PWMDeviceType;
                Put16(r + 150, Period);
                Put16(r + 152, MinPulse);
                // The reverse of the reader's rule: duty 50 is stored as 51, which keeps a
                // switched-on duty of 0 distinct from off.
                r[147] = AlarmDutyOn == 0 ? 0 : static_cast<std::uint8_t>(AlarmDuty.Value + 1);
                break;
            case 2:
            case 4:
                r[149] = ActuatorDirection;
                r[147] = AlarmState;
                break;
            default: r[147] = AlarmState; break;
        }
        const int code = ControlCode();
        Require(code < 5, 7760);
        if (code == doctRegulator) r[148] = static_cast<std::uint8_t>(RegulatorIndex);
        if (IsExternal()) {
            Require(ExtInterface <= 4, 7790);
            r[154] = ExtInterface;
            r[155] = ExtReservedByte;
            Put16(r + 164, ExtReservedWord);
            switch (ExtInterface) {
                case 1:
                case 2:
                    r[156] = ExtSerialProtocol;
                    r[157] = ExtSerialDeviceAddress;
                    Put16(r + 158, ExtSerialRegisterAddress);
                    break;
                case 3:
                    r[156] = ExtEthProtocol;
                    Put16(r + 158, ExtEthRegisterAddress);
                    Put32(r + 160, ExtEthIPAddress);
                    break;
                case 4:
                    r[156] = ExtCANProtocol;
                    r[157] = ExtCANDeviceAddress;
                    r[158] = ExtCANChannel;
                    break;
                default: break;
            }
        }
    }
    AppendBytes(out, r, size);
    return size;
}

// ---- Power supplies ----

void TRegIPConfig::ReadRecord(std::uint32_t v, const std::uint8_t* r, std::size_t size) {
    if (v < RegVersion(1, 5, 0)) throw EMervaneUnsupportedOldVer(v);
    if (v > MaxVersion2x && !IsFirmwareLine22(v)) throw EMervaneUnsupportedNewVer(v, MaxVersion2x);
    Require(size >= 8, 8316);
    Event.Flags = r[0];
    Event.OnDelay = r[1];
    Event.OffDelay = r[2];
    Event.Jobs[0] = U16(r + 3);
    Event.Jobs[1] = U16(r + 5);
    Event.Spare = r[7];
}

std::size_t TRegIPConfig::WriteRecord(std::uint32_t v, std::vector<std::uint8_t>& out) const {
    // Not zeroed: StoreEvent7 fills bytes 0 to 6 and the line after it byte 7, so the whole array
    // is set before it is appended.
    std::uint8_t r[8];
    // Conversion is always requested here; whether the jobs really change depends on the version
    // test in ExportEvent.
    StoreEvent7(v, Event, r, true);
    r[7] = Event.Spare;
    AppendBytes(out, r, sizeof r);
    return sizeof r;
}
