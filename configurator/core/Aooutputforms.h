#pragma once
// The source and control-interface settings of one analog output as the
// two dialogs that edit them show them: which controls a source kind
// shows, the values they load from the channel, and the checks and writes
// behind OK. The dialogs only bind widgets to these forms.
//
// A store checks the whole form before it writes a field, so a refused
// value leaves the channel exactly as it was.

#include <cstdint>
#include <optional>
#include <string>

#include "configurator/core/Uicommon.h"

class TRegAOConfig;
class TRegConfig;

// ---- Source dialog ----

// Limits of the CAN node controls: the device's channel types and ranges.
struct TAOCANLimits {
    int ChannelTypes = 1;  // "АВ", and "АЕ" when 2
    int MaxAddress = 31;
    int MaxChannel = 31;
};
TAOCANLimits AOCANLimits(const TRegInfo& info);

// The regulator's output device type exists only on firmware before
// 2.1.160.50 outside the 2.2.0 to 2.2.3 line; the same firmware keeps the
// regulator output range within 0 to 100 %.
bool HasAOOutputDeviceType(std::uint32_t firmware) noexcept;

// The four hexadecimal digits a hash is shown with, and the text read back
// as a hexadecimal number (its low 16 bits); none when it is no number.
std::string OwenHashText(std::uint16_t hash);
std::optional<std::uint16_t> ParseOwenHash(const std::string& text);

// Which groups of controls the source dialog shows.
struct TAOSignalLayout {
    int Kind = -1;  // TAOControlType of the signal, -1 beyond the list
    std::string SignalText;  // "Сигнал": the signal's name, ": " and its protocol
    bool Serial = false;          // interface and device address
    bool ModbusRegister = false;  // register type, address and value type
    bool RNet = false;            // channel, register address, decimal point
    bool Owen = false;            // hash and value type
    bool Elemer = false;          // channel
    bool IP = false;
    bool CAN = false;             // address, channel type, channel
    bool Regulator = false;       // regulator, range edits
    bool OutputDeviceType = false;
};

// What the controls of the source dialog hold. Spin-edit values are those
// shown (the device address one above the stored one); the range edits
// come with their set-up, and read back none when the user left them.
struct TAOSignalForm {
    int Interface = 0;  // position in "1".."n"
    int DeviceAddress = 1;
    int RegisterType = 0;  // the Modbus RTU or the Ethernet fields, by kind
    int RegisterAddress = 0;
    int ValueType = 0;
    int RNetChannel = 0;
    int RNetRegisterAddress = 0;
    int RNetDecimals = 0;
    std::string Hash;
    int OwenValueType = 0;
    int ElemerChannel = 0;
    std::string IPAddress;
    int CANAddress = 0;
    int CANChannelType = 0;
    int CANChannel = 0;
    int Regulator = 0;
    int OutputDeviceType = 0;
    TNumberEditSetup PIDLowSetup, PIDHighSetup, OutputLowSetup, OutputHighSetup;
    std::optional<double> PIDLow, PIDHigh, OutputLow, OutputHigh;
};

// The controls a refusal sends the user to.
enum class TAOSignalField { None, Hash, IPAddress, PIDLow, PIDHigh };

struct TAOFormError {
    TAOSignalField Field = TAOSignalField::None;
    std::string Message;
};

// The source the dialog edits: the channel and the choice of the frame's
// source menu, which the dialog hands back unchanged.
struct TAOSignalChoice {
    int TypeIndex = -1;
    std::uint8_t SerialProtocol = 0;
    std::uint8_t EthProtocol = 0;
};

TAOSignalLayout AOSignalLayout(const TRegConfig& config, const TAOSignalChoice& choice);
TAOSignalForm LoadAOSignalForm(const TRegConfig& config, unsigned channel, const TAOSignalChoice& choice);
// Checks the form and, when every check passes, writes the fields of the
// signal's kind into the channel; the first refusal otherwise.
std::optional<TAOFormError> StoreAOSignalForm(TRegConfig& config, unsigned channel,
                                              const TAOSignalChoice& choice, const TAOSignalForm& form);

// ---- Control interface dialog ----

struct TAOControlLimits {
    static constexpr int MinDeviceAddress = 1;
    static constexpr int MaxDeviceAddress = 247;
    static constexpr int MaxRegisterAddress = 65535;
    static constexpr int ValueTypes = 8;  // of the 15 Modbus value types
};

struct TAOControlForm {
    int Interface = -1;  // position in the device's interface list
    int Protocol = 0;
    int DeviceAddress = 1;
    int RegisterAddress = 0;
    int ValueType = 0;
};

TAOControlForm LoadAOControlForm(const TRegAOConfig& channel);
// The Modbus target settings are shown for the interface codes 1 and 2.
bool ShowsAOControlTarget(const TRegAOConfig& channel, int interfacePosition);
// Without a code for the chosen entry: "Выберите интерфейс". Otherwise the
// interface code and the target settings, hidden or not, are written held
// to their ranges.
std::optional<std::string> StoreAOControlForm(TRegAOConfig& channel, const TAOControlForm& form);
