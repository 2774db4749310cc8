#pragma once
// Root passes every file mode check, so a test of what a user may not
// read or write gives up, for its scope, the capabilities that let root
// pass them: for the calling thread only, and only from the effective set,
// so they come back at the end. Other users have none to give up.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <utility>

namespace testsupport {

class WithoutFileOverride {
public:
    WithoutFileOverride() {
        if (::syscall(SYS_capget, &FHeader, FSaved) != 0) throw std::runtime_error("capget failed");
        __user_cap_data_struct reduced[2] = {FSaved[0], FSaved[1]};
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) reduced[0].effective &= ~(1u << cap);
        if (::syscall(SYS_capset, &FHeader, reduced) != 0) throw std::runtime_error("capset failed");
    }
    ~WithoutFileOverride() { ::syscall(SYS_capset, &FHeader, FSaved); }
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;

private:
    __user_cap_header_struct FHeader{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct FSaved[2]{};
};

// A folder of mode 0555 that the calling thread may not write into, as
// root too, for the object's life; then writable again, so that its
// temporary parent can go.
class WriteProtectedFolder {
public:
    explicit WriteProtectedFolder(std::filesystem::path folder) : FFolder(std::move(folder)) {
        std::filesystem::permissions(FFolder, static_cast<std::filesystem::perms>(0555));
        FAsUser.emplace();
    }
    ~WriteProtectedFolder() {
        FAsUser.reset();
        std::filesystem::permissions(FFolder, std::filesystem::perms::owner_all);
    }
    WriteProtectedFolder(const WriteProtectedFolder&) = delete;
    WriteProtectedFolder& operator=(const WriteProtectedFolder&) = delete;

private:
    std::filesystem::path FFolder;
    std::optional<WithoutFileOverride> FAsUser;
};

}  // namespace testsupport
