/*
 * Moves the signal source settings of one discrete input between the configuration and a plain
 * form structure. The layout function turns the chosen list position into a mode code and from it
 * decides which groups of fields apply; loading and storing both ask it again, so all three follow
 * the same mode. Loading fills the form whatever the mode, while storing writes just the fields of
 * the current mode and protocol. Device addresses and bit numbers count from 1 in the form and
 * from 0 in the configuration. A refused form comes back as an error naming the field, with the
 * configuration unchanged.
 */
#include "configurator/core/Disignalform.h"

#include <algorithm>

#include "configurator/core/Aooutputforms.h"
#include "model/Regconfig.h"
#include "platform/Format.h"
#include "platform/StringTable.h"

namespace {

const char* const DIProtocolTexts[] = {"Modbus RTU", "RNet", "Owen"};
const char* const DIEthTexts[] = {"Modbus TCP", "Modbus UDP"};
const char* const SensorTypeMissing = "Выберите тип сенсора";
const char* const IPAddressRefused = "Ошибка. Некорректный IP адрес";

template <class T>
T HeldTo(int value, int low, int high) {
    // The clamp works on signed int before the conversion; a negative entry converted first would
    // become a huge unsigned number and end up at the upper limit.
    return static_cast<T>(std::clamp(value, low, high));
}

template <std::size_t N>
std::string DIFormText(unsigned index, const char* const (&texts)[N]) {
    // An index past the table shows as its number in braces, for example "{5}", instead of reading
    // beyond the array.
    return index < N ? texts[index] : rtl::Format("{%d}", int(index));
}

// A drop-down with nothing selected is written as such: the byte gets -1.
std::uint8_t IndexByte(int index) { return static_cast<std::uint8_t>(index); }

}  // namespace

bool DIRegisterHasBit(int registerType) noexcept { return registerType == 2 || registerType == 3; }

TDISignalLimits DISignalLimits(const TRegConfig& config) {
    const TRegInfo& info = config.Info;
    TDISignalLimits limits;
    limits.Interfaces = int(info.SerialPortCount);
    // Held to 1 or 2 whatever the device reports; storing uses this count minus one as the highest
    // type index.
    limits.ModuleChannelTypes = std::clamp(int(info.GetDISignalCount()), 1, 2);
    limits.MaxModuleAddress = info.GetSignalMaskWide();
    limits.MaxModuleChannel = info.GetSignalMask();
    return limits;
}

TDISignalLayout DISignalLayout(const TRegConfig& config, const TDISignalChoice& choice) {
    const TRegInfo& info = config.Info;
    const TRegDIConfig& di = config.DI.at(choice.Channel);
    const auto& channel = info.DIChannels.at(choice.Channel);
    TDISignalLayout layout;
    layout.ChannelName = channel.Name;
    // A position of -1 (nothing selected) or past the list gives mode 0, which falls to the
    // default branch and switches no group on.
    const bool inList = choice.SignalPos >= 0 && std::size_t(choice.SignalPos) < channel.ModeCodes.size();
    layout.Mode = inList ? channel.ModeCodes[std::size_t(choice.SignalPos)] : 0;
    // The names are bounds-checked separately from the codes, so a shorter name list gives an
    // empty text rather than a bad access.
    const std::string name =
        inList && std::size_t(choice.SignalPos) < channel.ModeNames.size() ? channel.ModeNames[choice.SignalPos] : "";
    layout.SignalText = name;
    switch (layout.Mode) {
        case 1: {
            std::string input;
            if (di.GetPhysicalInputName(input)) layout.SignalText += " (вход: " + input + ")";
            // From firmware 2.1.20 exactly one of the two filter groups is switched on: the
            // separate on and off times when the device has input signals, else the single time.
            // Older firmware gets neither here.
            if (info.FirmwareVersion >= RegVersion(2, 1, 20)) {
                layout.Filter2 = info.HasDIInputSignal();
                layout.Filter1 = !layout.Filter2;
            }
            layout.Sensor = di.IsNamurSensor();
            break;
        }
        case 2:
            // The protocol decides which one of the three field groups accompanies the serial
            // settings; an unknown protocol leaves just those and shows its number in the text.
            layout.SignalText = rtl::Format("%s: %s", name, DIFormText(choice.ModbusProtocol, DIProtocolTexts));
            layout.Serial = true;
            layout.Register = choice.ModbusProtocol == 0;
            layout.RNet = choice.ModbusProtocol == 1;
            layout.Hash = choice.ModbusProtocol == 2;
            break;
        case 3: layout.Serial = layout.RNet = true; break;
        case 4: layout.Module = true; break;
        case 5: layout.Control = info.HasChannelStateControl(); break;
        case 6:
            layout.Ethernet = layout.Register = true;
            // Guards the two-entry text table; with any other protocol the text stays the plain
            // mode name.
            if (choice.EthProtocol <= 1)
                layout.SignalText = rtl::Format("%s: %s", name, DIEthTexts[choice.EthProtocol]);
            break;
        case 11:
            layout.SignalText = rtl::Format("%s: %s", name, DIFormText(choice.ModbusProtocol, DIProtocolTexts));
            // Unlike mode 2, the register fields are on for every protocol; the protocol only
            // affects the text.
            layout.Serial = layout.Register = true;
            break;
        default: break;
    }
    return layout;
}

TDISignalForm LoadDISignalForm(const TRegConfig& config, const TDISignalChoice& choice) {
    const TRegDIConfig& di = config.DI.at(choice.Channel);
    // Modbus registers over Ethernet and over serial are kept in separate configuration fields but
    // share the form's register fields, so the mode decides which set is shown.
    const bool ethernet = DISignalLayout(config, choice).Mode == 6;
    TDISignalForm form;
    form.Filter = SetupSpinEditUnscaled(di.FilterMs);
    form.FilterLH = SetupSpinEditUnscaled(di.FilterOn);
    form.FilterHL = SetupSpinEditUnscaled(di.FilterOff);
    // A sensor type without a name in the table becomes -1, no selection, which storing refuses
    // for a NAMUR input until the user picks one.
    form.SensorType = di.IsNamurSensor() && di.SensorType < std::size(DISensorTypeNames) ? di.SensorType : -1;
    form.Interface = int(di.SerialInterface);
    // Shown one higher than stored: 4 in the configuration appears as 5, and StoreSerial takes the
    // one off again.
    form.DeviceAddress = int(di.SerialDeviceAddress) + 1;
    form.RegisterType = int(ethernet ? di.EthRegisterType : di.ModbusRegisterType);
    form.RegisterAddress = int(ethernet ? di.EthRegisterAddress : di.ModbusRegisterAddress);
    // Bits also count from 1 in the form, so stored bit 0 shows as 1.
    form.BitNumber = int(ethernet ? di.EthBit : di.ModbusBit) + 1;
    form.RNetChannel = int(di.RNetChannel);
    form.RNetRegister = int(di.RNetRegisterAddress);
    form.RNetBit = int(di.RNetBit);
    form.Hash = OwenHashText(di.OwenHash);
    form.ValueType = int(di.OwenValueType);
    form.IPAddress = IPToText(di.EthIPAddress);
    form.ModuleAddress = int(di.CANDeviceAddress);
    form.ModuleChannelType = int(di.CANChannelType);
    form.ModuleChannel = int(di.CANChannel);
    form.StateControl = di.ManualControl;
    return form;
}

namespace {

void StoreSerial(TRegDIConfig& di, const TDISignalForm& form) {
    // A drop-down without a selection gives -1, which is stored as 0, the first entry.
    di.SerialInterface = std::uint32_t(std::max(form.Interface, 0));
    // Clamped in the form's numbering first and reduced by one afterwards, so the lower limit must
    // be at least 1 or the unsigned result would wrap.
    di.SerialDeviceAddress =
        HeldTo<std::uint32_t>(form.DeviceAddress, TDISignalLimits::MinDeviceAddress, TDISignalLimits::MaxDeviceAddress) - 1;
}

void StoreModbus(TRegDIConfig& di, const TDISignalForm& form) {
    di.ModbusRegisterType = std::uint32_t(std::max(form.RegisterType, 0));
    di.ModbusRegisterAddress = HeldTo<std::uint32_t>(form.RegisterAddress, 0, TDISignalLimits::MaxRegisterAddress);
    // The same order as for the device address: clamp the shown number, then shift it to count
    // from 0.
    di.ModbusBit = HeldTo<std::uint32_t>(form.BitNumber, TDISignalLimits::MinBit, TDISignalLimits::MaxBit) - 1;
}

void StoreRNet(TRegDIConfig& di, const TDISignalForm& form) {
    // These three are stored as shown, with no shift, matching how they are loaded.
    di.RNetChannel = HeldTo<std::uint32_t>(form.RNetChannel, 0, TDISignalLimits::MaxRNetChannel);
    di.RNetRegisterAddress = HeldTo<std::uint32_t>(form.RNetRegister, 0, TDISignalLimits::MaxRNetRegister);
    di.RNetBit = HeldTo<std::uint32_t>(form.RNetBit, 0, TDISignalLimits::MaxRNetBit);
}

}  // namespace

// Each mode makes its checks before its first assignment, so an error never leaves the input half
// changed. Numbers out of range are pulled to the nearest limit rather than refused; only a
// missing sensor type, a bad hash and a bad IP address give an error. An empty result means the
// form was accepted.
std::optional<TDIFormError> StoreDISignalForm(TRegConfig& config, const TDISignalChoice& choice,
                                              const TDISignalForm& form) {
    TRegDIConfig& di = config.DI.at(choice.Channel);
    const TRegInfo& info = config.Info;
    const TDISignalLimits limits = DISignalLimits(config);
    switch (DISignalLayout(config, choice).Mode) {
        case 1:
            if (di.IsNamurSensor() && form.SensorType < 0)
                return TDIFormError{TDISignalField::SensorType, SensorTypeMissing};
            // The same device test as in the layout picks the filter fields, so the values written
            // are those of the group that was on show.
            if (info.HasDIInputSignal()) {
                StoreNumericEdit(form.FilterLH.Value, di.FilterOn);
                StoreNumericEdit(form.FilterHL.Value, di.FilterOff);
            } else {
                StoreNumericEdit(form.Filter.Value, di.FilterMs);
            }
            if (di.IsNamurSensor()) di.SensorType = IndexByte(form.SensorType);
            return std::nullopt;
        case 2: {
            // Filled only for protocol 2, so a present value later also tells that the Owen fields
            // are to be written.
            std::optional<std::uint16_t> hash;
            if (choice.ModbusProtocol == 2 && !(hash = ParseOwenHash(form.Hash)))
                return TDIFormError{TDISignalField::Hash, rtl::Format(rtl::LoadStr(46), form.Hash)};
            StoreSerial(di, form);
            if (choice.ModbusProtocol == 0) StoreModbus(di, form);
            if (choice.ModbusProtocol == 1) StoreRNet(di, form);
            if (hash) {
                di.OwenHash = *hash;
                di.OwenValueType = std::uint32_t(std::max(form.ValueType, 0));
            }
            return std::nullopt;
        }
        case 3:
            StoreSerial(di, form);
            StoreRNet(di, form);
            return std::nullopt;
        case 4:
            di.CANDeviceAddress = HeldTo<std::uint32_t>(form.ModuleAddress, 0, limits.MaxModuleAddress);
            // The limit is a count, hence the minus one: a device with one channel type always
            // stores 0.
            di.CANChannelType = HeldTo<std::uint32_t>(form.ModuleChannelType, 0, limits.ModuleChannelTypes - 1);
            di.CANChannel = HeldTo<std::uint32_t>(form.ModuleChannel, 0, limits.MaxModuleChannel);
            return std::nullopt;
        case 5:
            // Without state control in the device the setting keeps its old value, and the form is
            // still accepted.
            if (info.HasChannelStateControl()) di.ManualControl = IndexByte(form.StateControl);
            return std::nullopt;
        case 6:
            // Any other Ethernet protocol stores nothing, not even the address, and reports no
            // error.
            if (choice.EthProtocol <= 1) {
                // Parsed into a local first, so refused text does not overwrite the stored
                // address.
                std::uint32_t ip = 0;
                if (!TextToIP(form.IPAddress, ip)) return TDIFormError{TDISignalField::IPAddress, IPAddressRefused};
                di.EthIPAddress = ip;
                di.EthRegisterType = std::uint32_t(std::max(form.RegisterType, 0));
                di.EthRegisterAddress = HeldTo<std::uint32_t>(form.RegisterAddress, 0, TDISignalLimits::MaxRegisterAddress);
                di.EthBit = HeldTo<std::uint32_t>(form.BitNumber, TDISignalLimits::MinBit, TDISignalLimits::MaxBit) - 1;
            }
            return std::nullopt;
        case 11:
            StoreSerial(di, form);
            StoreModbus(di, form);
            return std::nullopt;
        // Modes without fields here, including mode 0 for no selection, have nothing to write and
        // count as accepted.
        default: return std::nullopt;
    }
}
