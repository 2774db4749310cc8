#pragma once
// What a recorder of one firmware line says about itself: identification
// objects, version words, brand, factory number, option bits, and the raw
// information records (function 100) laid out byte by byte as that
// firmware sends them. The counts are kept too, so tests can state what a
// reader of the records must find.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <optional>

#include "tools/recorder-emulator/ArchiveFunctions.h"
#include "tools/recorder-emulator/ConfigProfiles.h"
#include "tools/recorder-emulator/EmulatorWire.h"

namespace emulator {

struct RecorderProfile {
    std::string Name;  // the firmware line, "2.1.160"

    // Identification objects 0, 1, 2 (function 43/14).
    std::string Vendor;
    std::string ProductCode;
    std::string Revision;

    std::uint32_t Firmware = 0;
    std::uint32_t Measuring = 0;  // firmware of the measuring part
    std::uint32_t Hardware = 0;
    std::int8_t Brand = 0;        // the brand a reader must end with
    std::uint32_t FactoryNumber = 0;
    std::uint32_t Options = 0;

    unsigned Signals = 0;       // signal descriptors
    unsigned AI = 0;            // analog-input capability entries
    unsigned PhysicalAI = 0;
    unsigned DI = 0;            // discrete-input entries
    unsigned DO = 0;
    unsigned ExtraDO = 0;
    unsigned AO = 0;
    unsigned PowerSupplies = 0;
    unsigned Pages = 0;
    unsigned Summators = 0, Counters = 0, Totalisers = 0, Timers = 0, Regulators = 0;

    // Function 100 records by number: 0 general, 1 device, then signal
    // descriptors, analog inputs, discrete inputs and outputs where the
    // firmware keeps them.
    std::map<std::uint8_t, Bytes> InfoRecords;
    // Totaliser configuration records (function 101 from 160) in the size
    // of this firmware.
    std::map<std::uint8_t, Bytes> TotaliserRecords;
    // Tapes, event log, reports (function 0x67).
    ArchiveContent Archive;
    // The configuration the recorder holds, when one is served.
    std::optional<ConfigParts> Config;
    // Data bytes of the successive block-read replies from offset 0; the
    // last size repeats. Empty: 246.
    std::vector<std::size_t> BlockPieces;

    // Record numbers of the capability lists of this firmware.
    std::uint8_t SignalBase() const { return 208; }
    std::uint8_t AIBase() const { return 16; }
    std::uint8_t DIBase() const;
    std::uint8_t DOBase() const;
};

// The archive tick of the lines below 1.10, as their long general record
// states it.
inline constexpr unsigned LongFormTickMs = 100;

// The option bit of a recorder that keeps a tags archive.
inline constexpr std::uint32_t TagsArchiveOption = 0x2000;

inline constexpr std::uint32_t Version(unsigned major, unsigned minor, unsigned build, unsigned sub = 0) {
    return major << 24 | minor << 16 | build << 8 | sub;
}

// The lines every suite runs against; "1.6" and "1.8" are made too, for
// their live and archive sides only.
std::vector<std::string> RecorderProfileNames();
// std::invalid_argument for a line without a profile.
RecorderProfile MakeRecorderProfile(const std::string& name);

// The information, totaliser and archive contents anew from the fields,
// for a profile whose counts or firmware a test has changed.
void BuildProfileRecords(RecorderProfile& profile);
// The capability bits a recorder with the profile's totalisers and timers
// sets (113.1 and 112.3), which the configuration file goes by.
void SetCountedCapabilities(RecorderProfile& profile);

// The device-information record of a firmware with the given fields, in
// the length that firmware sends (for gate tests that vary one field).
Bytes BuildDeviceInfoRecord(const RecorderProfile& profile);

}  // namespace emulator
