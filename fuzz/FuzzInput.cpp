/*
 * XORs the bytes it is given into a volatile sink, and ends a failed check with a message and an
 * abort.
 */
#include "fuzz/FuzzInput.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

volatile std::uint8_t gSink = 0;

void Touch(const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    std::uint8_t x = 0;
    for (std::size_t i = 0; i < size; ++i) x ^= p[i];
    gSink = gSink ^ x;
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz: %s\n", what);
    std::abort();
}

}  // namespace fuzz
