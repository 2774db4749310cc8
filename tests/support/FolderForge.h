#pragma once
// Deterministic native archive trees for the folder import: tapes of two
// recorders (one with a smaller copy in a subfolder that the root's copy
// replaces), a tape with a damaged check word, event logs of a known and
// of an unknown recorder, an empty event log, a report of a third recorder,
// a tags file, a hidden tape,
// archive information files with CR LF and with LF only, and a folder two
// levels down that the import must not see.

#include <cstdint>
#include <string>
#include <vector>

#include "support/InfoBlockForge.h"

class TRegConfig;

namespace folderforge {

using forge::Bytes;

inline constexpr std::uint32_t Firmware = 0x02019D00;  // 2.1.157.0
inline constexpr std::uint32_t SerialA = 1111;
inline constexpr std::uint32_t SerialB = 2222;
inline constexpr std::uint32_t SerialUnknown = 3333;
// A recorder that only the report file of the tree describes.
inline constexpr std::uint32_t SerialReport = 4444;

// A recorder with two analog inputs, one discrete input, every channel
// recorded on each tick.
void MakeConfig(TRegConfig& config, unsigned analogInputs = 2);

// A whole tape file of that recorder: header, configuration blocks and
// `samples` ticks of predictable records.
Bytes TapeFile(std::uint8_t vendor, std::uint32_t serial, std::uint32_t tapeId, std::uint32_t samples,
               unsigned analogInputs = 2);

// "reg.ari" lines joined by `lineEnd`, the last one ended too.
std::string ArchiveInfo(std::uint32_t serial, const std::string& version, std::uint32_t endId,
                        std::uint32_t baseId, const std::string& lineEnd = "\r\n");

// Event-log files: a 2.x log with its device information, and an old
// layout log, which carries none.
Bytes EventLogFile(std::uint32_t serial, unsigned events);
Bytes LegacyEventLogFile(std::uint32_t serial, unsigned events);
Bytes TagsFile(std::uint32_t serial, unsigned tags);
// A totaliser report of a recorder with two totalisers, its device
// information included: the current row, two hours, a day and a month; the
// second totaliser's cell is empty (count 0) in the current and the month row.
// `infoTotalisers` below 2 gives information that lists fewer totalisers than
// the report carries.
Bytes ReportFile(std::uint32_t serial, unsigned infoTotalisers = 2);

void WriteFile(const std::string& path, const Bytes& bytes);
void WriteFile(const std::string& path, const std::string& text);

// The tree described above under `root` (made when missing).
// Root: A-00000010.540 (20 ticks), A-00000011.540, A-00000012.540 with a
// flipped check byte, B-00000020.540, .hidden.540, A.evt, empty.evt,
// unknown.evt, R.rpt (serial SerialReport), A.tag, reg.ari (CR LF, serial A,
// admits tape 0x10 only).
// sub/: A-00000010.540 (10 ticks, the smaller copy), reg.ari (LF only).
// sub/deeper/: B-00000099.540.
void MakeTree(const std::string& root);

}  // namespace folderforge
