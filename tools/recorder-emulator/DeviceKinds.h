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
#include "tools/recorder-emulator/RecorderLive.h"
#include "tools/recorder-emulator/RecorderProfile.h"
#include "tools/recorder-emulator/UpgradeFunction.h"

namespace emulator {

// Sets the device up; maxReplyPdu bounds the replies of the links served.
// std::invalid_argument for an argument the kind cannot take.
using DeviceInstaller = std::function<void(Device& device, const std::string& arg, std::size_t maxReplyPdu)>;

// Replaces a kind of that name.
void RegisterDeviceKind(const std::string& name, DeviceInstaller installer);
std::vector<std::string> DeviceKindNames();
// std::invalid_argument for a kind nobody registered.
void InstallDeviceKind(Device& device, const std::string& kind, const std::string& arg, std::size_t maxReplyPdu);

// The parts of a served recorder that the program's switches and the
// records a profile cannot carry reach.
struct ServedRecorder {
    std::shared_ptr<RecorderStore> Store;
    std::shared_ptr<RecorderLive> Live;
    std::shared_ptr<UpgradeStore> Upgrade;
    std::shared_ptr<ArchiveStore> Archive;
};

// A recorder of the profile whole: its records and the configuration it
// holds, its clock running from the computer's and set by clock records
// and clock writes, live values that change from poll to poll, the
// firmware upload and the archive. ARG: its factory number, or empty.
ServedRecorder InstallRecorderKind(Device& device, RecorderProfile profile, const std::string& arg,
                                   std::size_t maxReplyPdu);
// A recorder kind's argument: its factory number; none when empty.
// std::invalid_argument for anything else.
std::optional<std::uint32_t> ParseFactoryNumber(const std::string& arg);

}  // namespace emulator
