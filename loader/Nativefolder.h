#pragma once
// Names and rules of the native archive folder: one folder per recorder
// under the target, one file per tape and per event-log, report and tags
// download. The folder import and the folder-to-CSV conversion read the
// same names, so they must not change.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/DateTime.h"

// The factory number as at least eight decimal digits.
std::string DeviceFolderName(std::uint32_t factoryNumber);
// The target folder with the device folder's name, no closing delimiter.
std::string DeviceFolderPath(const std::string& target, std::uint32_t factoryNumber);

// The tape id as eight upper-case hexadecimal digits and ".540".
std::string TapeFileName(std::uint32_t tapeId);
inline constexpr const char* TapeTempFileName = "tape.tmp";

enum class TRecordFileKind { EventLog, Report, Tags };

// The base name from the record's time: "mmddhhnn" for event logs and
// tags (no year: the same minute of another year finds the earlier file),
// "yymmddhh" for reports. A time that cannot be formatted raises
// rtl::EConvertError.
std::string RecordFileBaseName(TRecordFileKind kind, rtl::TDateTime time);
// ".evt", ".rpt" or ".tag".
const char* RecordFileExt(TRecordFileKind kind);
inline constexpr const char* TempFileExt = ".tmp";

// What closes a tape file after the data: below 1.9.0.0 the CRC-16/MODBUS
// of the data bytes (low byte first), from 1.9.0.0 below 2.0.0.0 the bytes
// FF FF, from 2.0.0.0 nothing.
struct TTapeTrailer {
    std::array<std::uint8_t, 2> Bytes{};
    std::size_t Size = 0;
};
// dataCrc is the CRC-16/MODBUS of the tape data (UpdateCRC16 from 0xFFFF);
// only firmware below 1.9.0.0 uses it.
TTapeTrailer TapeFileTrailer(std::uint32_t firmwareVersion, std::uint16_t dataCrc);

// Gives a completely written temporary file its final name, replacing a
// file of that name in one step, so the final name always holds a whole
// file. False on failure (errno tells why); the temporary file then stays.
bool CommitTempFile(const std::string& tempName, const std::string& finalName);

// A file written under a temporary name: deleted when the guard ends
// unless kept, and by an interruption (SIGINT, SIGHUP, SIGTERM) meanwhile,
// so no half-written or empty temporary file is left behind.
class TTempFileGuard {
public:
    explicit TTempFileGuard(std::string name);
    ~TTempFileGuard();
    TTempFileGuard(const TTempFileGuard&) = delete;
    TTempFileGuard& operator=(const TTempFileGuard&) = delete;
    // The file is whole and stays (its rename failed).
    void Keep() { FKeep = true; }

private:
    std::string FName;
    std::string FOuter;
    bool FKeep = false;
};

// Exit code of a source that is not a folder of native archive files.
inline constexpr int ExitBadSource = 44;

// 0 when `folder` is a folder; else, after a text on standard error,
// ExitBadSource. With recorderFolder set the folder must itself hold the
// files (masks of the kinds in `types`: 1 tapes, 2 event logs, 4 reports,
// 8 tags) and is refused when it holds none of them but recorder folders,
// as the top folder of a download does: those are named in the text.
int CheckSourceFolder(const std::string& folder, std::uint8_t types, bool recorderFolder);
