#include "platform/Exception.h"

#include <cerrno>
#include <cstring>

namespace rtl {

namespace {

// strerror_r comes in two shapes; each overload accepts one of them.
[[maybe_unused]] const char* ErrorText(int result, const char* buffer) {
    return result == 0 ? buffer : nullptr;
}
[[maybe_unused]] const char* ErrorText(const char* result, const char*) { return result; }

}  // namespace

std::string SysErrorMessage(int code) {
    char buffer[256] = {};
    const char* text = ErrorText(strerror_r(code, buffer, sizeof buffer), buffer);
    if (text == nullptr || *text == '\0') return Format("Unknown error %d", code);
    return text;
}

void RaiseLastOSError() { RaiseLastOSError(errno); }

void RaiseLastOSError(int code) {
    if (code == 0) throw EOSError(0, "A call to an OS function failed");
    throw EOSError(code, Format("System Error.  Code: %d.\n%s", code, SysErrorMessage(code)));
}

}  // namespace rtl
