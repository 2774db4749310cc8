#pragma once
// A folder seen read-only, as on read-only media: root passes every file
// mode check, so the refusal has to come from the file system itself. A
// child process takes a mount namespace of its own, binds the folder onto
// itself read-only there and runs the body; what the body returns (or the
// exception it raises) comes back as text. The mount goes with the child.

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "support/ChildRun.h"

namespace testsupport {

struct TReadOnlyMountRun {
    bool Mounted = false;  // false: Result says why the mount could not be made
    std::string Result;
};

inline TReadOnlyMountRun RunInReadOnlyMount(const std::string& folder, const std::function<std::string()>& body) {
    const TChildRun run = RunInChild(
        [&]() -> std::string {
            if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
                ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                return std::string("mount: ") + std::strerror(errno);
            return {};
        },
        body);
    return {run.Ran, run.Result};
}

}  // namespace testsupport
