#pragma once
// The two dialogs of a discrete output without their widgets: the signal
// settings (what drives the output, the PWM period and minimal pulse and,
// on older firmware, the PWM device type) and the interface through which
// an output on an external device is driven. A store checks before it
// writes, so a refused OK leaves the output as it was.

#include <optional>
#include <string>

#include "configurator/core/Uicommon.h"

class TRegConfig;
class TRegDOConfig;

// ---- Signal dialog ----

inline constexpr const char* DOOutputDeviceTexts[] = {"нагреватель", "холодильник"};

struct TDOSignalLayout {
    std::string ChannelName;
    std::string ControlText;
    std::string ModeText;
    bool Regulator = false;  // the output is driven by a regulator
    std::string RegulatorText;
    bool PWM = false;         // the period and pulse rows
    bool DeviceType = false;  // the PWM device type row
};

struct TDOSignalForm {
    TNumberEditSetup Period, MinPulse;  // seconds, 1 to 9999 device time steps
    int DeviceType = -1;
};

// controlIndex is the position of the output's control source in the
// device's list, as the frame hands it over.
TDOSignalLayout DOSignalLayout(const TRegConfig& config, unsigned channel, int controlIndex);
TDOSignalForm LoadDOSignalForm(const TRegConfig& config, unsigned channel);
// Outside a PWM mode nothing is written. Otherwise both numbers are held
// to their edits' range; a pulse not below the period is refused.
std::optional<std::string> StoreDOSignalForm(TRegConfig& config, unsigned channel, double period, double minPulse,
                                             int deviceType);

// ---- Control interface dialog ----

struct TDOControlLimits {
    static constexpr int MinDeviceAddress = 1;
    static constexpr int MaxDeviceAddress = 247;
    static constexpr int MaxRegisterAddress = 65535;
};

struct TDOControlForm {
    int Interface = -1;  // position in the device's interface list
    int Protocol = 0;
    int DeviceAddress = 1;
    int RegisterAddress = 0;
};

TDOControlForm LoadDOControlForm(const TRegDOConfig& output);
// The serial target rows belong to the interface codes 1 and 2.
bool ShowsDOControlTarget(const TRegDOConfig& output, int interfacePosition);
// Without a code for the chosen entry: "Выберите интерфейс". Otherwise the
// interface code and the target, hidden or not, are written held to their
// ranges; the protocol and register type have one entry each and stay.
std::optional<std::string> StoreDOControlForm(TRegDOConfig& output, const TDOControlForm& form);
