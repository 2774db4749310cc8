#pragma once
// A host whose files live in memory: the sources a caller puts in, the
// files the compiler writes (the kept assembler text or listing, the
// temporary input) stored by name. For tests, fuzzing and benchmarks.

#include <map>
#include <optional>

#include "script/Host.h"

namespace ksc {

class MemoryHost : public KscHost {
public:
    void PutFile(const std::string& name, std::string bytes) { FFiles[name] = std::move(bytes); }
    std::optional<std::string> File(const std::string& name) const;
    const std::map<std::string, std::string>& Files() const noexcept { return FFiles; }
    // Names of the temporary files ever handed out.
    const std::vector<std::string>& TempNames() const noexcept { return FTempNames; }
    // Ask the compiler to stop at the message with this number (0: never).
    void StopAt(int number) { FStopAt = number; }

    SourceHandle ksc_srcopen(const std::string& name) override;
    SourceHandle ksc_srccreate(const std::string& name) override;
    SourceHandle ksc_srctemp(const std::string& prefix) override;
    bool ksc_srcclose(SourceHandle file) override;
    void ksc_srcremove(const std::string& name) override { FFiles.erase(name); }

protected:
    bool StoreFile(const std::string& name, std::string_view bytes) override;
    bool AddMessage(const TCompilerMsg& message) override;

private:
    std::map<std::string, std::string> FFiles;
    std::vector<std::string> FTempNames;
    int FStopAt = 0;
};

}  // namespace ksc
