#pragma once
// Small checks shared by the record codec tests.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace testsupport {

// The message of the exception of kind E that the action raises, or a
// marker text when it raises another kind or nothing.
template <class E>
std::string ThrownText(const std::function<void()>& action) {
    try {
        action();
    } catch (const E& e) {
        return e.Message();
    } catch (...) {
        return "other exception";
    }
    return "no exception";
}

inline float FloatAt(const std::vector<std::uint8_t>& r, std::size_t offset) {
    float f;
    std::memcpy(&f, &r[offset], 4);
    return f;
}

}  // namespace testsupport
