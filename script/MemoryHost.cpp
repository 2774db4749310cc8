#include "script/MemoryHost.h"

namespace ksc {

std::optional<std::string> MemoryHost::File(const std::string& name) const {
    const auto it = FFiles.find(name);
    if (it == FFiles.end()) return std::nullopt;
    return it->second;
}

SourceHandle MemoryHost::ksc_srcopen(const std::string& name) {
    const auto it = FFiles.find(name);
    if (it == FFiles.end()) return nullptr;
    return std::make_unique<SourceFile>(name, it->second, false);
}

SourceHandle MemoryHost::ksc_srccreate(const std::string& name) {
    FFiles[name].clear();
    return std::make_unique<SourceFile>(name, std::string(), true);
}

SourceHandle MemoryHost::ksc_srctemp(const std::string& prefix) {
    std::string name;
    for (int i = static_cast<int>(FTempNames.size()) + 1;; ++i) {
        name = prefix + std::to_string(i) + ".tmp";
        if (!FFiles.contains(name)) break;
    }
    FTempNames.push_back(name);
    return ksc_srccreate(name);
}

bool MemoryHost::ksc_srcclose(SourceHandle file) {
    if (file && file->Writing()) FFiles[file->Name()] = file->Bytes();
    return true;
}

bool MemoryHost::StoreFile(const std::string& name, std::string_view bytes) {
    FFiles[name] = std::string(bytes);
    return true;
}

bool MemoryHost::AddMessage(const TCompilerMsg& message) {
    KscHost::AddMessage(message);
    return FStopAt != 0 && message.Number == FStopAt;
}

}  // namespace ksc
