#pragma once
// printf-style formatting over typed arguments, for the compiler's message
// texts and report lines: flags (- + space # 0), width and precision (also
// "*"), the conversions d i u x X o c s p and %%. Length modifiers (h, l,
// ll, z, I64) are accepted and ignored: each argument keeps its own width.
// A missing argument prints nothing and an argument of another kind is
// converted, so a text can never read past or misread its arguments.

#include <span>
#include <string>
#include <string_view>

#include "platform/Format.h"

namespace ksc {

std::string FormatC(std::string_view format, std::span<const rtl::FormatArg> args);

template <class... A>
std::string FormatCArgs(std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
        return FormatC(format, {});
    } else {
        const rtl::FormatArg list[] = {rtl::FormatArg(args)...};
        return FormatC(format, list);
    }
}

}  // namespace ksc
