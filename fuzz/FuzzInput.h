#pragma once
// What every fuzz target shares: a read-only stream straight over the
// fuzzer's buffer (so a read past the input is an ASan report, not a
// silent zero), a cursor that takes selector bytes off the front, and a
// sink that forces every decoded byte to be read.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace fuzz {

// A reader must never write into its input: the stream refuses writes.
using TInputStream = rtl::TMemoryView;

class TCursor {
public:
    TCursor(const std::uint8_t* data, std::size_t size) : FData(data), FSize(size) {}

    std::uint8_t Byte() {
        if (FSize == 0) return 0;
        --FSize;
        return *FData++;
    }
    std::uint32_t Word32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(Byte()) << (8 * i);
        return v;
    }
    // Up to n bytes as text.
    std::string Text(std::size_t n) {
        n = n < FSize ? n : FSize;
        std::string s(reinterpret_cast<const char*>(FData), n);
        FData += n;
        FSize -= n;
        return s;
    }
    const std::uint8_t* Data() const noexcept { return FData; }
    std::size_t Size() const noexcept { return FSize; }

private:
    const std::uint8_t* FData;
    std::size_t FSize;
};

// Folds bytes into a global the optimiser cannot drop, so every byte a
// reader hands out is actually read under ASan.
void Touch(const void* data, std::size_t size);
template <class T>
void TouchValue(const T& value) {
    Touch(&value, sizeof value);
}
inline void TouchText(const std::string& s) { Touch(s.data(), s.size()); }

// A reader broke its promise: abort so libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what);
inline void Require(bool ok, const char* what) {
    if (!ok) Fail(what);
}

}  // namespace fuzz
