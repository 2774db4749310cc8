#pragma once
// Root passes every file mode check, so a test of what a user may not
// read or write gives up, for its scope, the capabilities that let root
// pass them: for the calling thread only, and only from the effective set,
// so they come back at the end. Other users have none to give up.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>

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

}  // namespace testsupport
