#pragma once
// A unit folder and a systemctl that only records its arguments, both
// fresh for the scope: registration under test never reaches the
// machine's service manager.

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace testsupport {

class SystemdRecorder {
public:
    // exitCode: what the recording systemctl answers.
    explicit SystemdRecorder(int exitCode = 0)
    {
        std::filesystem::create_directories(units.Path);
        const std::string script = bin.File("systemctl");
        std::ofstream(script) << "#!/bin/sh\necho \"$*\" >> '" << Log() << "'\nexit " << exitCode << "\n";
        ::chmod(script.c_str(), 0755);
        Keep("PATH", oldPath_);
        Keep("RS_SYSTEMD_UNIT_DIR", oldUnits_);
        const std::string path = bin.Path.string() + (oldPath_ ? ":" + *oldPath_ : "");
        ::setenv("PATH", path.c_str(), 1);
        ::setenv("RS_SYSTEMD_UNIT_DIR", units.Path.c_str(), 1);
    }
    SystemdRecorder(const SystemdRecorder&) = delete;
    SystemdRecorder& operator=(const SystemdRecorder&) = delete;
    ~SystemdRecorder()
    {
        Restore("PATH", oldPath_);
        Restore("RS_SYSTEMD_UNIT_DIR", oldUnits_);
    }

    std::string Log() const { return bin.File("calls.log"); }
    // The systemctl calls so far, one argument line each.
    std::vector<std::string> Calls() const
    {
        std::ifstream in(Log());
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    std::string Unit() const { return units.File("delvorin.service"); }
    std::optional<std::string> UnitText() const
    {
        std::ifstream in(Unit());
        if (!in)
            return std::nullopt;
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    TempDir bin;
    TempDir units;

private:
    static void Keep(const char* name, std::optional<std::string>& old)
    {
        if (const char* v = std::getenv(name))
            old = v;
    }
    static void Restore(const char* name, const std::optional<std::string>& old)
    {
        if (old)
            ::setenv(name, old->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::optional<std::string> oldPath_, oldUnits_;
};

} // namespace testsupport
