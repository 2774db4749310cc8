#include "script/FileHost.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>

#include "platform/Exception.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"

namespace ksc {

SourceHandle FileHost::ksc_srcopen(const std::string& name) {
    // An included name that is no file (a pipe) must not hold the compile.
    std::string bytes;
    try {
        bytes = rtl::ReadFileBytes(name);
    } catch (const rtl::Exception&) {
        return nullptr;
    }
    return std::make_unique<SourceFile>(name, std::move(bytes), false);
}

SourceHandle FileHost::ksc_srccreate(const std::string& name) {
    // Created now, so a file that cannot be made is known before anything is written.
    // A name that is there but no file (a pipe would hold the open) is refused.
    int error = 0;
    if (!rtl::NotAFileReason(name, &error).empty() && error != ENOENT) return nullptr;
    std::FILE* f = std::fopen(name.c_str(), "wb");
    if (f == nullptr) return nullptr;
    std::fclose(f);
    return std::make_unique<SourceFile>(name, std::string(), true);
}

SourceHandle FileHost::ksc_srctemp(const std::string& prefix) {
    std::string pattern = rtl::GetTempDir() + prefix + "XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return nullptr;
    ::close(fd);
    return std::make_unique<SourceFile>(pattern, std::string(), true);
}

bool FileHost::ksc_srcclose(SourceHandle file) {
    if (!file || !file->Writing()) return true;
    return StoreFile(file->Name(), file->Bytes());
}

void FileHost::ksc_srcremove(const std::string& name) { ::unlink(name.c_str()); }

bool FileHost::StoreFile(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

}  // namespace ksc
