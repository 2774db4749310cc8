/*
 * Resets, copies and compares the settings of analog outputs, discrete inputs, discrete outputs
 * and power supplies. Defaults come from the member initialisers of the classes. The channel
 * classes share templates that keep Owner and Index, since these bind a record to its place in the
 * configuration. Owner and Index are not compared themselves, yet the outputs use them to look up
 * their kind in the device information, and the kind decides which fields count.
 */
#include "model/Regconfig.h"

namespace {

// For values that go through fixed::Compare; the TFixedPrec fields, whose decimals are part of the
// type, are compared by their raw Value instead.
bool SameNumber(const fixed::TValBase<std::int32_t>& a, const fixed::TValBase<std::int32_t>& b) {
    return fixed::Compare(a, b) == 0;
}

// Resets a record to a fresh one of its class; the binding stays.
template <class T>
void ResetKeepingOwner(T& record) {
    auto* const owner = record.Owner;
    const auto index = record.Index;
    // T() clears Owner and Index too, hence the copies taken above. A field added to a class is
    // reset here without further code.
    record = T();
    record.Owner = owner;
    record.Index = index;
}

template <class T>
void AssignKeepingOwner(T& target, const T& source) {
    if (&target == &source) return;
    auto* const owner = target.Owner;
    const auto index = target.Index;
    // The whole-object copy brings the source's Owner and Index along; without the restore the
    // target would look up its kind at the source's place.
    target = source;
    target.Owner = owner;
    target.Index = index;
}

// Only the fields of the interface in use count. The serial and Ethernet
// fields differ between the output kinds and come from the caller.
template <class T, class SameSerial, class SameEth>
bool SameExternalTarget(const T& a, const T& b, SameSerial sameSerial, SameEth sameEth) {
    // The reserved fields count whatever the interface is.
    if (a.ExtInterface != b.ExtInterface || a.ExtReservedByte != b.ExtReservedByte ||
        a.ExtReservedWord != b.ExtReservedWord)
        return false;
    switch (a.ExtInterface) {
        case 1:
        // Codes 1 and 2 share the serial fields, but 1 against 2 has already failed the interface
        // check above.
        case 2: return sameSerial();
        case 3: return sameEth();
        case 4:
            return a.ExtCANProtocol == b.ExtCANProtocol && a.ExtCANDeviceAddress == b.ExtCANDeviceAddress &&
                   a.ExtCANChannel == b.ExtCANChannel;
        // Other codes have no target fields to compare, so leftovers in them are ignored.
        default: return true;
    }
}

}  // namespace

// ---- Analog outputs ----

void TRegAOConfig::SetDefaults() { ResetKeepingOwner(*this); }

void TRegAOConfig::Assign(const TRegAOConfig& other) { AssignKeepingOwner(*this, other); }

int TRegAOConfig::ChannelKind() const {
    if (!Owner || Index >= Owner->Info.AOChannels.size()) return -1;
    return Owner->Info.AOChannels[Index].Kind;
}

// The field lists are passed as lambdas because an analog output also has a value type and an
// Ethernet device address, which a discrete output lacks. The lambdas run within this call, so
// capturing by reference is enough.
bool TRegAOConfig::ExternalTargetEquals(const TRegAOConfig& o) const {
    return SameExternalTarget(
        *this, o,
        [&] {
            return ExtSerialProtocol == o.ExtSerialProtocol && ExtSerialDeviceAddress == o.ExtSerialDeviceAddress &&
                   ExtSerialRegisterAddress == o.ExtSerialRegisterAddress &&
                   ExtSerialValueType == o.ExtSerialValueType;
        },
        [&] {
            return ExtEthProtocol == o.ExtEthProtocol && ExtEthDeviceAddress == o.ExtEthDeviceAddress &&
                   ExtEthRegisterAddress == o.ExtEthRegisterAddress && ExtEthIPAddress == o.ExtEthIPAddress;
        });
}

// Fields of protocols not in use count as well, so a differing Modbus address makes two outputs
// unequal even if neither reads it. Outputs at different places can be equal.
bool TRegAOConfig::operator==(const TRegAOConfig& o) const {
    if (Label != o.Label || ControlTypeIndex != o.ControlTypeIndex || ArchiveSample != o.ArchiveSample ||
        ArchivePeriod != o.ArchivePeriod || ErrorMode != o.ErrorMode ||
        !SameNumber(ErrorValue, o.ErrorValue))
        return false;
    if (SerialProtocol != o.SerialProtocol || SerialInterface != o.SerialInterface ||
        SerialDeviceAddress != o.SerialDeviceAddress || ModbusRegisterType != o.ModbusRegisterType ||
        ModbusRegisterAddress != o.ModbusRegisterAddress || ModbusValueType != o.ModbusValueType ||
        RNetParam != o.RNetParam || RNetRegisterAddress != o.RNetRegisterAddress ||
        RNetChannel != o.RNetChannel || RNetDecimals != o.RNetDecimals ||
        OwenValueType != o.OwenValueType || OwenHash != o.OwenHash || ElemerChannel != o.ElemerChannel)
        return false;
    if (CANDeviceAddress != o.CANDeviceAddress || CANChannel != o.CANChannel ||
        CANChannelType != o.CANChannelType || CANParam != o.CANParam || EthProtocol != o.EthProtocol ||
        EthIPAddress != o.EthIPAddress || EthRegisterType != o.EthRegisterType ||
        EthValueType != o.EthValueType || EthRegisterAddress != o.EthRegisterAddress)
        return false;
    if (Expression != o.Expression || CANTx != o.CANTx || RegulatorIndex != o.RegulatorIndex ||
        RegulatorDeviceType != o.RegulatorDeviceType || PIDLow.Value != o.PIDLow.Value ||
        PIDHigh.Value != o.PIDHigh.Value || !SameNumber(OutputLow, o.OutputLow) ||
        !SameNumber(OutputHigh, o.OutputHigh))
        return false;
    // Each side looks up its kind through its own Owner and Index. A copy without an owner has
    // kind -1 and so differs from a bound output whose kind is known.
    const int kind = ChannelKind();
    if (kind != o.ChannelKind()) return false;
    // Scale, decimals and units are the channel's own only on a scaled
    // output; with the kind unknown they are compared too, to miss nothing.
    if (kind == 1 || kind < 0) {
        if (!SameNumber(ScaleLow, o.ScaleLow) || !SameNumber(ScaleHigh, o.ScaleHigh) ||
            Digits.Value != o.Digits.Value || Units != o.Units)
            return false;
    }
    // The target is compared for every kind of output, and Event includes its spare byte.
    return ExternalTargetEquals(o) && Event == o.Event;
}

// ---- Discrete inputs ----

void TRegDIConfig::SetDefaults() { ResetKeepingOwner(*this); }

void TRegDIConfig::Assign(const TRegDIConfig& other) { AssignKeepingOwner(*this, other); }

// Covers every field but Owner and Index, including those the current mode does not use;
// SignalParamsEqual is the narrower comparison. Unlike with Assign, a new field has to be added
// here by hand.
bool TRegDIConfig::operator==(const TRegDIConfig& o) const {
    return Label == o.Label && ModeIndex == o.ModeIndex && FilterMs.Value == o.FilterMs.Value &&
           FilterOn.Value == o.FilterOn.Value && FilterOff.Value == o.FilterOff.Value &&
           SerialProtocol == o.SerialProtocol && SerialInterface == o.SerialInterface &&
           SerialDeviceAddress == o.SerialDeviceAddress && ModbusRegisterType == o.ModbusRegisterType &&
           ModbusRegisterAddress == o.ModbusRegisterAddress && ModbusBit == o.ModbusBit &&
           RNetParam == o.RNetParam && RNetRegisterAddress == o.RNetRegisterAddress &&
           RNetChannel == o.RNetChannel && RNetBit == o.RNetBit && OwenValueType == o.OwenValueType &&
           OwenHash == o.OwenHash && CANDeviceAddress == o.CANDeviceAddress &&
           CANChannel == o.CANChannel && CANChannelType == o.CANChannelType && CANParam == o.CANParam &&
           EthProtocol == o.EthProtocol && EthIPAddress == o.EthIPAddress &&
           EthRegisterType == o.EthRegisterType && EthRegisterAddress == o.EthRegisterAddress &&
           EthBit == o.EthBit && ManualControl == o.ManualControl && SensorType == o.SensorType &&
           Expression == o.Expression && Events == o.Events;
}

// ---- Discrete outputs ----

void TRegDOConfig::SetDefaults() { ResetKeepingOwner(*this); }

void TRegDOConfig::Assign(const TRegDOConfig& other) { AssignKeepingOwner(*this, other); }

bool TRegDOConfig::IsExternal() const {
    return Owner && Index < Owner->Info.DOChannels.size() && Owner->Info.DOChannels[Index].Kind == 2;
}

bool TRegDOConfig::ExternalTargetEquals(const TRegDOConfig& o) const {
    return SameExternalTarget(
        *this, o,
        [&] {
            return ExtSerialProtocol == o.ExtSerialProtocol && ExtSerialDeviceAddress == o.ExtSerialDeviceAddress &&
                   ExtSerialRegisterAddress == o.ExtSerialRegisterAddress;
        },
        [&] {
            return ExtEthProtocol == o.ExtEthProtocol && ExtEthRegisterAddress == o.ExtEthRegisterAddress &&
                   ExtEthIPAddress == o.ExtEthIPAddress;
        });
}

bool TRegDOConfig::operator==(const TRegDOConfig& o) const {
    if (Label != o.Label || ControlTypeIndex != o.ControlTypeIndex || Expression != o.Expression ||
        Mode != o.Mode || Polarity != o.Polarity || AlarmState != o.AlarmState ||
        AlarmDutyOn != o.AlarmDutyOn || AlarmDuty.Value != o.AlarmDuty.Value ||
        PWMDeviceType != o.PWMDeviceType || Period != o.Period || MinPulse != o.MinPulse ||
        ActuatorDirection != o.ActuatorDirection || RegulatorIndex != o.RegulatorIndex)
        return false;
    // Target fields take part only when both outputs are driven over an interface. Without an
    // owner IsExternal is false and they are ignored.
    if (IsExternal() && o.IsExternal()) return ExternalTargetEquals(o);
    return true;
}

// ---- Power supplies ----

void TRegIPConfig::SetDefaults() {
    // Only Event is reset; Label stays as it is. The shared reset does not fit, as this class has
    // no Owner or Index. Spare is put back because it is a byte of the device record that is
    // carried unchanged.
    const std::uint8_t spare = Event.Spare;
    Event = TRegChannelEvent();
    Event.Spare = spare;
}
