#include "loader/Nativefolder.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdio>

#include "loader/Consoleoutput.h"
#include "loader/Porlynet.h"
#include "model/Registratorinfo.h"
#include "operations/Tapefile.h"
#include "platform/FileSystem.h"

std::string DeviceFolderName(std::uint32_t factoryNumber) {
    char text[16];
    std::snprintf(text, sizeof text, "%.8u", static_cast<unsigned>(factoryNumber));
    return text;
}

std::string DeviceFolderPath(const std::string& target, std::uint32_t factoryNumber) {
    return rtl::IncludeTrailingPathDelimiter(target) + DeviceFolderName(factoryNumber);
}

std::string TapeFileName(std::uint32_t tapeId) {
    char text[16];
    std::snprintf(text, sizeof text, "%.8X.540", static_cast<unsigned>(tapeId));
    return text;
}

std::string RecordFileBaseName(TRecordFileKind kind, rtl::TDateTime time) {
    return rtl::FormatDateTime(kind == TRecordFileKind::Report ? "yymmddhh" : "mmddhhnn", time);
}

const char* RecordFileExt(TRecordFileKind kind) {
    switch (kind) {
        case TRecordFileKind::EventLog: return ".evt";
        case TRecordFileKind::Report: return ".rpt";
        case TRecordFileKind::Tags: break;
    }
    return ".tag";
}

TTapeTrailer TapeFileTrailer(std::uint32_t firmwareVersion, std::uint16_t dataCrc) {
    TTapeTrailer trailer;
    if (firmwareVersion < RegVersion(1, 9, 0, 0)) {
        trailer.Bytes = LegacyTapeCrcBytes(dataCrc);
        trailer.Size = 2;
    } else if (firmwareVersion < RegVersion(2, 0, 0, 0)) {
        trailer.Bytes = {0xFF, 0xFF};
        trailer.Size = 2;
    }
    return trailer;
}

bool CommitTempFile(const std::string& tempName, const std::string& finalName) {
    // rename() replaces the old file atomically: deleting it first would
    // lose it whenever the move then fails.
    return std::rename(tempName.c_str(), finalName.c_str()) == 0;
}

namespace {
// The guarded file of the moment, so that a guard inside another hands the
// outer one's file back to the interruption when it ends.
std::string GuardedNow;
}  // namespace

TTempFileGuard::TTempFileGuard(std::string name) : FName(std::move(name)), FOuter(GuardedNow) {
    GuardedNow = FName;
    SetInterruptCleanupFile(FName);
}

TTempFileGuard::~TTempFileGuard() {
    GuardedNow = FOuter;
    SetInterruptCleanupFile(FOuter);
    if (!FKeep && rtl::FileExists(FName)) rtl::DeleteFile(FName);
}

namespace {

bool IsDeviceFolderName(const std::string& name) {
    if (name.size() < 8) return false;
    for (char c : name)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

int CheckSourceFolder(const std::string& folder, std::uint8_t types, bool recorderFolder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0) {
        ConFWPrintf(stderr, "Error: source directory \"%s\" not found\n", folder.c_str());
        return ExitBadSource;
    }
    if (!S_ISDIR(st.st_mode)) {
        ConFWPrintf(stderr, "Error: source \"%s\" is a file, not a directory\n", folder.c_str());
        return ExitBadSource;
    }
    if (!recorderFolder) return 0;
    const std::string root = rtl::IncludeTrailingPathDelimiter(folder);
    static const char* const masks[] = {"*.540", "*.evt", "*.rpt", "*.tag"};
    for (int k = 0; k < 4; ++k)
        if ((types & (1u << k)) && !rtl::FindFileEntries(root, masks[k]).empty()) return 0;
    std::string recorders;
    for (const auto& rec : rtl::FindFiles(root, "*", rtl::faDirectory))
        if ((rec.Attr & rtl::faDirectory) && IsDeviceFolderName(rec.Name))
            recorders += (recorders.empty() ? "" : ", ") + root + rec.Name;
    if (recorders.empty()) return 0;
    ConFWPrintf(stderr,
                "Error: \"%s\" holds recorder folders, not their files; give one of them as the source: %s\n",
                folder.c_str(), recorders.c_str());
    return ExitBadSource;
}
