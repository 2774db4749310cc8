#pragma once
// The signal settings of one discrete input as the dialog shows them: the
// groups of controls a mode shows, the values they load from the channel,
// the ranges by device, and the checks and writes behind OK. Every check
// runs before the first write, so a refused OK leaves the channel as it was.

#include <cstdint>
#include <optional>
#include <string>

#include "configurator/core/Uicommon.h"

class TRegConfig;

inline constexpr const char* DIRegisterTypeNames[] = {"Discrete input", "Coil", "Input register",
                                                      "Holding register"};
inline constexpr const char* DIValueTypeNames[] = {"IEEE", "PIC", "Fixed_Dec", "Fixed_Bin", "UInt8", "UInt16",
                                                   "UInt32"};
inline constexpr const char* DISensorTypeNames[] = {"NAMUR", "сухой контакт"};
inline constexpr const char* DIModuleChannelTypeNames[] = {"ДВ", "Р"};

// What the dialog edits: the channel, the position in its mode list and
// the protocols of the polled modes.
struct TDISignalChoice {
    unsigned Channel = 0;
    int SignalPos = -1;
    std::uint8_t ModbusProtocol = 0;
    std::uint8_t EthProtocol = 0;
};

struct TDISignalLayout {
    std::uint8_t Mode = 0;
    std::string ChannelName;
    std::string SignalText;
    bool Filter1 = false, Filter2 = false, Sensor = false;
    bool Serial = false, Register = false, RNet = false, Hash = false;
    bool Module = false, Control = false, Ethernet = false;
};

struct TDISignalLimits {
    int Interfaces = 0;        // "1".."n"
    int ModuleChannelTypes = 1;
    int MaxModuleAddress = 31;
    int MaxModuleChannel = 31;
    static constexpr int MinDeviceAddress = 1, MaxDeviceAddress = 247;
    static constexpr int MaxRegisterAddress = 65535;
    static constexpr int MinBit = 1, MaxBit = 16;
    static constexpr int MaxRNetChannel = 15, MaxRNetRegister = 9999, MaxRNetBit = 31;
};

// The control values; spin edits hold what is shown (the device address
// and the bit numbers one above the stored values).
struct TDISignalForm {
    TNumberEditSetup Filter, FilterLH, FilterHL;
    int SensorType = -1;
    int Interface = -1;
    int DeviceAddress = 1;
    int RegisterType = -1;
    int RegisterAddress = 0;
    int BitNumber = 1;
    int RNetChannel = 0, RNetRegister = 0, RNetBit = 0;
    std::string Hash;
    int ValueType = -1;
    std::string IPAddress;
    int ModuleAddress = 0, ModuleChannelType = -1, ModuleChannel = 0;
    int StateControl = -1;
};

enum class TDISignalField { None, SensorType, Hash, IPAddress };

struct TDIFormError {
    TDISignalField Field = TDISignalField::None;
    std::string Message;
};

TDISignalLayout DISignalLayout(const TRegConfig& config, const TDISignalChoice& choice);
TDISignalLimits DISignalLimits(const TRegConfig& config);
TDISignalForm LoadDISignalForm(const TRegConfig& config, const TDISignalChoice& choice);
// The bit number applies to the word registers only.
bool DIRegisterHasBit(int registerType) noexcept;
// Checks everything the mode needs, then writes its fields, or nothing.
std::optional<TDIFormError> StoreDISignalForm(TRegConfig& config, const TDISignalChoice& choice,
                                              const TDISignalForm& form);
