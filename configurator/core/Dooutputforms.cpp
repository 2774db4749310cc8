/*
 * Moves a discrete output's settings between the configuration and plain form structs for two
 * dialogs. The load functions read the stored values into a form, and the store functions take the
 * edited values back, returning an error text or nullopt. The PWM range is worked out in one
 * helper used on both sides, so the edits and the store apply the same limits. The mode is read
 * from the channel on every call and decides which PWM fields are loaded, shown or written.
 */
#include "configurator/core/Dooutputforms.h"

#include <algorithm>

#include "configurator/core/Aooutputforms.h"
#include "model/Regconfig.h"

namespace {

constexpr int DOMinPWMSteps = 1, DOMaxPWMSteps = 9999;
const char* const DOPulseError = "Значение минимальной ширины импульса должно быть меньше периода ШИМ";
const char* const DONoInterfaceError = "Выберите интерфейс";

bool IsPWMOutputMode(std::uint8_t mode) { return mode == domPWMHeat || mode == domPWMCool; }

// The limits follow the device's own time step: if a step lasts 0.1 s, the edit runs from 0.1 to
// 999.9 s in steps of 0.1. The value is passed on without clamping.
TNumberEditSetup PWMSecondsSetup(const TRegInfo& info, double seconds) {
    TNumberEditSetup s;
    s.Decimals = 1;
    s.Increment = double(info.TimeStepsToSeconds(1));
    s.Min = double(info.TimeStepsToSeconds(DOMinPWMSteps));
    s.Max = double(info.TimeStepsToSeconds(DOMaxPWMSteps));
    s.Value = seconds;
    s.DisplayFormat = FixedDisplayFormat(1);
    return s;
}

bool DOHasDeviceTypeRow(const TRegConfig& config, const TRegDOConfig& output) {
    return IsPWMOutputMode(output.Mode) && HasAOOutputDeviceType(config.Info.FirmwareVersion);
}

}  // namespace

TDOSignalLayout DOSignalLayout(const TRegConfig& config, unsigned channel, int controlIndex) {
    const TRegInfo& info = config.Info;
    const TRegDOConfig& output = config.DO.at(channel);
    TDOSignalLayout layout;
    if (channel < info.DOChannels.size()) layout.ChannelName = info.DOChannels[channel].Name;
    if (controlIndex >= 0 && controlIndex < info.DOControlTypeNames.Count())
        layout.ControlText = info.DOControlTypeNames[controlIndex];
    layout.ModeText = output.ModeText();
    // -1 stands for an index outside the type list. The sign is tested before the cast to size_t,
    // and the name list above has its own bound.
    const int code = controlIndex >= 0 && std::size_t(controlIndex) < info.DOControlTypes.size()
                         ? int(info.DOControlTypes[std::size_t(controlIndex)])
                         : -1;
    layout.Regulator = code == doctRegulator;
    if (layout.Regulator && output.RegulatorIndex < config.Ctl.size())
        layout.RegulatorText = config.Ctl[output.RegulatorIndex].GetDescriptionText();
    layout.PWM = IsPWMOutputMode(output.Mode);
    layout.DeviceType = DOHasDeviceTypeRow(config, output);
    return layout;
}

TDOSignalForm LoadDOSignalForm(const TRegConfig& config, unsigned channel) {
    const TRegDOConfig& output = config.DO.at(channel);
    TDOSignalForm form;
    form.Period = PWMSecondsSetup(config.Info, output.GetPeriod());
    form.MinPulse = PWMSecondsSetup(config.Info, output.GetMinPulse());
    // A stored type beyond the known texts leaves the form at -1, which the store below clamps to
    // 0.
    if (DOHasDeviceTypeRow(config, output) && output.PWMDeviceType < std::size(DOOutputDeviceTexts))
        form.DeviceType = output.PWMDeviceType;
    return form;
}

std::optional<std::string> StoreDOSignalForm(TRegConfig& config, unsigned channel, double period, double minPulse,
                                             int deviceType) {
    TRegDOConfig& output = config.DO.at(channel);
    if (!IsPWMOutputMode(output.Mode)) return std::nullopt;
    const TNumberEditSetup range = PWMSecondsSetup(config.Info, 0);
    // Both values are clamped before they are compared, so the check sees what would be written.
    // With a top of 999.9 s, a period of 2000 and a pulse of 1500 both become 999.9 and are
    // refused as equal.
    period = std::clamp(period, range.Min, range.Max);
    minPulse = std::clamp(minPulse, range.Min, range.Max);
    if (minPulse >= period) return std::string(DOPulseError);
    output.SetPeriod(period);
    output.SetMinPulse(minPulse);
    if (DOHasDeviceTypeRow(config, output))
        output.PWMDeviceType = std::uint8_t(std::clamp(deviceType, 0, int(std::size(DOOutputDeviceTexts)) - 1));
    return std::nullopt;
}

TDOControlForm LoadDOControlForm(const TRegDOConfig& output) {
    TDOControlForm form;
    form.Interface = output.GetInterfaceIndex(output.ExtInterface);
    form.Protocol = output.ExtSerialProtocol;
    form.DeviceAddress = output.ExtSerialDeviceAddress;
    form.RegisterAddress = output.ExtSerialRegisterAddress;
    return form;
}

bool ShowsDOControlTarget(const TRegDOConfig& output, int interfacePosition) {
    std::uint8_t code = 0;
    // The code is read only after the lookup has succeeded.
    return output.GetInterfaceByIndex(interfacePosition, code) && (code == 1 || code == 2);
}

std::optional<std::string> StoreDOControlForm(TRegDOConfig& output, const TDOControlForm& form) {
    std::uint8_t code = 0;
    if (!output.GetInterfaceByIndex(form.Interface, code)) return std::string(DONoInterfaceError);
    using L = TDOControlLimits;
    output.ExtInterface = code;
    output.ExtSerialDeviceAddress =
        std::uint8_t(std::clamp(form.DeviceAddress, L::MinDeviceAddress, L::MaxDeviceAddress));
    // Clamping happens on the int, before narrowing: 70000 is stored as 65535, where a bare cast
    // would wrap to 4464.
    output.ExtSerialRegisterAddress = std::uint16_t(std::clamp(form.RegisterAddress, 0, L::MaxRegisterAddress));
    return std::nullopt;
}
