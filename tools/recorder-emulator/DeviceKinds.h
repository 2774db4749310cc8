#pragma once
// What a device added by --device UNIT:KIND[:ARG] is. Every recorder
// profile is a kind (ARG: its factory number), and so is the input/output
// module "io-module", the transmitter "transmitter" and the controllers
// "controller-5x2" and "controller-5x4"; the program and later features
// register more.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/recorder-emulator/EmulatorDevice.h"
#include "tools/recorder-emulator/RecorderFunctions.h"
#include "tools/recorder-emulator/RecorderProfile.h"

namespace emulator {

// Sets the device up; maxReplyPdu bounds the replies of the links served.
// std::invalid_argument for an argument the kind cannot take.
using DeviceInstaller = std::function<void(Device& device, const std::string& arg, std::size_t maxReplyPdu)>;

// Replaces a kind of that name.
void RegisterDeviceKind(const std::string& name, DeviceInstaller installer);
std::vector<std::string> DeviceKindNames();
// std::invalid_argument for a kind nobody registered.
void InstallDeviceKind(Device& device, const std::string& kind, const std::string& arg, std::size_t maxReplyPdu);

// A recorder of the profile with its records and archive; the store of
// its records, for those a profile cannot carry.
std::shared_ptr<RecorderStore> InstallRecorderKind(Device& device, RecorderProfile profile, const std::string& arg,
                                                   std::size_t maxReplyPdu);
// A recorder kind's argument: its factory number; none when empty.
// std::invalid_argument for anything else.
std::optional<std::uint32_t> ParseFactoryNumber(const std::string& arg);

}  // namespace emulator
