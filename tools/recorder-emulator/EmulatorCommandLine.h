#pragma once
// The program's command line:
//   --tcp PORT --udp PORT --pty LINK --baud N --unit N --registers N
//   --profile NAME                                   (a firmware line, "demo" or "plant")
//   --days N                                         (the "plant" archive's length)
//   --fault KIND[:PARAM][@FUNCTION][#NTH][*COUNT]   (repeatable)
//   --reply FUNCTION:HEXDATA                         (repeatable)
//   --device UNIT:KIND[:ARG]                         (repeatable; one more device)
//   --discovery PORT --discovery-fault NAME          (network discovery answers)
//   --line UNIT:BAUD[:PARITY[:STOP]]                 (the unit's serial settings)
//   --tape-fault KIND[:PARAM[:AFTER]][@TAPE]         (repeatable; the --profile's tapes)
// A port of 0 picks a free one; the program prints the ports it bound.

#include <string>
#include <utility>
#include <vector>

#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/RecorderEmulator.h"

namespace emulator {

struct DeviceArg {
    std::uint8_t Unit = 0;
    std::string Kind;
    std::string Arg;
};

struct CommandLine {
    EmulatorOptions Options;
    std::vector<Fault> Faults;
    std::vector<std::pair<std::uint8_t, Bytes>> Replies;  // function, reply PDU
    std::string Profile;  // empty: registers only
    unsigned Days = 1;    // of the plant's archive
    std::vector<DeviceArg> Devices;
    std::vector<DiscoveryFault> DiscoveryFaults;
    std::vector<std::pair<std::uint8_t, LineGate>> Lines;
    std::vector<TapeFault> TapeFaults;
    bool Help = false;
};

// std::invalid_argument with a message naming the offending option.
CommandLine ParseCommandLine(const std::vector<std::string>& args);
Fault ParseFault(const std::string& text);
DeviceArg ParseDeviceArg(const std::string& text);
std::pair<std::uint8_t, LineGate> ParseLineGate(const std::string& text);
TapeFault ParseTapeFault(const std::string& text);

extern const char* const Usage;
// What each --profile plays, after the usage in the help.
std::string ProfileList();

}  // namespace emulator
