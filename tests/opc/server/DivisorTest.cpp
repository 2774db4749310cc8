// Division by one multiplication against the hardware's, where an error of
// the multiplier would show first: divisors of one, powers of two, odd and
// near 2^32, and numbers about the multiples of the divisor up to 2^32 - 1.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "opc/server/Divisor.h"

using opcserver::TDivisor32;

TEST(Divisor32, QuotientsAsTheHardwareGives) {
    const std::uint32_t divisors[] = {1,   2,     3,     5,          7,          50,         250,       600,
                                      641, 13200, 64000, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (const std::uint32_t d : divisors) {
        const TDivisor32 div(d);
        EXPECT_EQ(div.Divisor(), d);
        const std::uint64_t top = UINT32_MAX / d * std::uint64_t {d};  // the last multiple
        std::vector<std::uint64_t> around = {0, d, 2ull * d, top, top - d};
        std::vector<std::uint32_t> ns = {UINT32_MAX, UINT32_MAX - 1};
        for (const std::uint64_t m : around)
            for (const int delta : {-1, 0, 1})
                if (m + delta <= UINT32_MAX && (delta >= 0 || m > 0)) ns.push_back(static_cast<std::uint32_t>(m + delta));
        for (int i = 0; i < 1000; ++i) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            ns.push_back(static_cast<std::uint32_t>(x));
        }
        for (const std::uint32_t n : ns) ASSERT_EQ(div.Quotient(n), n / d) << n << " / " << d;
    }
    // Made by default, it divides by one.
    EXPECT_EQ(TDivisor32().Quotient(UINT32_MAX), UINT32_MAX);
    EXPECT_EQ(TDivisor32().Divisor(), 1u);
}
