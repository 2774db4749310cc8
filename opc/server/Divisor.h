#pragma once
// Division of 32-bit numbers by a divisor fixed for a long time (a block
// size, a sampling period) by one multiplication: a hardware division costs
// several times as much, and the tape reads divide on every sample.

#include <cstdint>

namespace opcserver {

class TDivisor32 {
public:
    TDivisor32() = default;
    // d must not be 0.
    explicit TDivisor32(std::uint32_t d) noexcept : FDivisor(d), FMultiplier(d == 1 ? 0 : UINT64_MAX / d + 1) {}

    // n / d exactly for every 32-bit n: the multiplier is 2^64 / d rounded
    // up, whose error times n stays below 2^64.
    std::uint32_t Quotient(std::uint32_t n) const noexcept {
        if (FMultiplier == 0) return n;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(FMultiplier) * n) >> 64);
    }
    std::uint32_t Divisor() const noexcept { return FDivisor; }

private:
    std::uint32_t FDivisor = 1;
    std::uint64_t FMultiplier = 0;
};

}  // namespace opcserver
