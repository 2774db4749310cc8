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
    explicit TDivisor32(std::uint32_t d) noexcept : FDivisor(d), FMultiplier(UINT64_MAX / d) {}

    // n / d exactly for every 32-bit n, with no branch for d = 1 or a power
    // of two: the multiplier is 2^64 / d rounded down (below it when d
    // divides 2^64), and n + 1 makes up for that; the error of either is
    // under 2^-32 of a quotient step.
    std::uint32_t Quotient(std::uint32_t n) const noexcept {
        const std::uint64_t above = std::uint64_t {n} + 1;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(FMultiplier) * above) >> 64);
    }
    std::uint32_t Divisor() const noexcept { return FDivisor; }

private:
    std::uint32_t FDivisor = 1;
    std::uint64_t FMultiplier = UINT64_MAX;
};

}  // namespace opcserver
