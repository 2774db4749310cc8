#pragma once
// The configuration a recorder holds, part by part as record bytes, and
// where a recorder of each firmware keeps each part: record numbers of
// functions 101 and 107, configuration records 1 to 4 of function 105, or
// the program and scheme blocks of older firmware.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/recorder-emulator/EmulatorWire.h"

namespace emulator {

class RecorderStore;
struct RecorderProfile;

struct ConfigParts {
    Bytes General;
    std::vector<Bytes> AI, AO, DI, DO, IP, Pages, SM, CT, TTL, TMR, Ctl, TagFields;
    // Single records.
    std::optional<Bytes> Tablo, Schedule, CP, KVD2v1;
    // Configuration records, or blocks where the firmware keeps them so.
    std::optional<Bytes> KVD2v2, UserTables, Program, Schemes;
};

// Firmware below 2.1.127.0 and the 2.2 line keep program and schemes as
// blocks (scheme block on 105 and 106).
bool KeepsBlocks(std::uint32_t firmware);
// Below 2.1.110.0 the program block goes on 107 and 108, which then carry
// no record lists.
bool ProgramBlockOn107(std::uint32_t firmware);

// Puts every part at its place for the firmware. Below 2.0.0.0 counters and
// totalisers share the numbers from 160; the totalisers are kept there, as
// the report download expects them.
void InstallConfiguration(RecorderStore& store, std::uint32_t firmware, const ConfigParts& parts);

// The lines the configuration read runs against: "1.9", "2.1.100",
// "2.1.127", "2.2.2"; their information records carry the capabilities of
// every optional part their firmware has, and no summators or counters
// (their records end before these lines). std::invalid_argument otherwise.
std::vector<std::string> ConfigProfileNames();
RecorderProfile MakeConfigProfile(const std::string& name);

}  // namespace emulator
