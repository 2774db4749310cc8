#pragma once
// The archive file type for the desktop: a desktop entry that opens
// "*.vtq" files with the running viewer and a shared-mime-info package
// naming the type, under a data folder ($XDG_DATA_HOME for the user, the
// machine's folder when run as root).

#include <string>
#include <vector>

namespace Viewer {

inline constexpr const char* ArchiveMimeType = "application/x-vtq";
inline constexpr const char* DesktopFileName = "tallo.desktop";
inline constexpr const char* MimePackageName = "tallo-vtq.xml";

// The desktop entry's Exec value for the program: the path quoted with
// what the entry format needs escaped, then the file argument.
std::string DesktopExecLine(const std::string& executable);
std::string DesktopEntryText(const std::string& executable);
std::string MimePackageText();

// The user's data folder ($XDG_DATA_HOME, else ~/.local/share) and the
// machine's; empty when none can be found.
std::string UserDataHome();
inline constexpr const char* MachineDataHome = "/usr/local/share";

// Writes both files under dataHome (each through a temporary file and a
// rename, so an old entry stays whole until the new one is complete) and
// refreshes the folder's caches with the desktop's tools where they are
// installed. Each failure is added to `failures` as a sentence naming the
// file; true when both files were written. The first failure's system
// error code goes to *errorCode when it is still 0.
bool WriteFileTypeEntries(const std::string& dataHome, const std::string& executable,
                          std::vector<std::string>& failures, int* errorCode = nullptr);

// The user's entries alone, what a running viewer can always do.
bool RegisterUserFileTypes(const std::string& executable, std::vector<std::string>& failures,
                           int* errorCode = nullptr);
// The registration: the machine's entries first when running as root,
// then the user's, which are written even when the machine's fail.
bool RegisterFileTypes(const std::string& executable, std::vector<std::string>& failures,
                       int* errorCode = nullptr);

}  // namespace Viewer
