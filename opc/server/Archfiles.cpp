#include "opc/server/Archfiles.h"

#include <sys/stat.h>

#include <cstdio>

namespace opcserver {

bool CreateFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string StripTrailingBackslash(const std::string& path) {
    if (!path.empty() && path.back() == '/') return path.substr(0, path.size() - 1);
    return path;
}

bool IsCopyFolder(const std::string& path) { return !path.empty() && path.front() == '/'; }

std::string ParentFolder(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool CreateDirectoryChain(const std::string& path) {
    if (path.empty()) return false;
    if (path == "/") return true;
    const std::string folder = StripTrailingBackslash(path);
    if (IsFolder(folder)) return true;
    const std::string parent = ParentFolder(folder);
    if (parent == folder) return true;
    if (!CreateDirectoryChain(parent)) return false;
    return CreateFolder(folder);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool GetFileSize64(const std::string& path, std::uint64_t& size) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

std::string DeviceFolderPath(const std::string& folder, std::uint32_t number) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "/%.8u", number);
    return folder + tail;
}

std::string TapeFilePath(const std::string& folder, std::uint32_t number, std::uint32_t tape) {
    char tail[32];
    std::snprintf(tail, sizeof tail, "/%.8u/%.8X", number, tape);
    return folder + tail;
}

std::uint32_t ParseVersionText(const std::string& text) {
    unsigned major = 0, minor = 0, build = 0;
    if (std::sscanf(text.c_str(), "v%u.%u.%u", &major, &minor, &build) != 3) return 0;
    return ((major * 256u + minor) * 256u + build) * 256u;
}

}  // namespace opcserver
