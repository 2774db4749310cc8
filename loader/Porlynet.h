#pragma once
// The console archive loader: its main routine, the download of one
// recorder's archive and the conversion of a native folder into CSV files.
// The result of every routine is the process exit code.

#include <string>

namespace ModbusMaster {
class CBaseModbus;
}
class TRegSync;

// Exit codes the loader adds where a run would otherwise end with 0
// although part of the work failed.
inline constexpr int ExitTapesFailed = 3;        // a tape was given up or the tape stage broke off
inline constexpr int ExitRecordStageFailed = 4;  // an event-log, report or tags stage failed
inline constexpr int ExitNotSupported = 1;       // a directory source with a native-folder target
inline constexpr int ExitImportFailed = 1;       // a file of a directory source not imported
inline constexpr int ExitDamagedFile = 16;       // a file of a directory source is damaged

// Exit codes of the signal handlers.
inline constexpr int ExitInterrupted = 100;  // SIGINT, SIGHUP
inline constexpr int ExitTerminated = 101;   // SIGTERM

extern const char* const PorlynetUsage;

// The firmware lines the loader reads, one per line without a final line
// end; empty when the text is not there.
std::string GetSupportedFirmwareText();

// The whole run, from the command line (program path first) to the exit
// code. The arguments are the process's own: a password in them is wiped
// once read (HidePasswordArguments).
int PorlynetMain(int argc, char** argv);

// Overwrites the value of every "-pass=" or "/pass=" argument in place, so
// that the process list (/proc/PID/cmdline, readable by every user) stops
// showing the password; the parser keeps its own copy.
void HidePasswordArguments(int argc, char** argv);

// SIGINT, SIGHUP and SIGTERM print their line, delete the file being
// written under a temporary name (if any) and end the process at once.
void InstallPorlynetSignalHandlers();

// Into an archive database the first signal is only asked for: the run
// stops at its next step with 100 or 101 (0 while none came), and the
// archive is closed on the way out. A second signal ends it at once.
int PorlynetStopCode();

// The temporary file an interruption deletes; an empty name: none.
void SetInterruptCleanupFile(const std::string& path);

// One recorder's archive into the job's target over an opened transport.
int DownloadArchive(TRegSync& job, ModbusMaster::CBaseModbus& transport);

// Every selected file of a native archive folder into the job's CSV folder.
int ConvertDirectoryToCsv(TRegSync& job, const std::string& source);
