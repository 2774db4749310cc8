#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/pdec.h"

namespace {

std::uint32_t Word(std::int32_t mantissa, int decimals) {
    return static_cast<std::uint32_t>(decimals) << 28 |
           (static_cast<std::uint32_t>(mantissa) & 0x0FFFFFFFu);
}

std::uint32_t Bits(float f) {
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

TEST(PackedDecimal, Decode) {
    EXPECT_EQ(pdec_to_float(0x1FFFFFFFu), -0.1L);
    EXPECT_EQ(pdec_to_float(0x8000000Au), 10.0L);  // bit 31 ignored
    EXPECT_EQ(pdec_to_float(Word(-134217728, 0)), -134217728.0L);
    EXPECT_EQ(pdec_to_float(Word(134217727, 7)), 134217727.0L / 10000000.0L);
    EXPECT_EQ(pdec_scale(-125, 2), -1.25L);
    EXPECT_EQ(pdec_pow10(8), 1e8f);
}

TEST(PackedDecimal, EncodeWithFixedDecimals) {
    EXPECT_EQ(pdec_from_float_decimals(1.25f, 2), 0x2000007Du);
    EXPECT_EQ(pdec_from_float_decimals(-1.25f, 2), 0x2FFFFF83u);
    // Decimals are taken mod 8, and the mantissa keeps only 28 bits.
    EXPECT_EQ(pdec_from_float_decimals(1.25f, 10), 0x2000007Du);
    EXPECT_EQ(pdec_from_float_decimals(268435456.0f, 0), 0x00000000u);
    EXPECT_EQ(pdec_scaled_int(2.5f, 0), 3);
    EXPECT_EQ(pdec_scaled_int(-0.125f, 2), -13);
}

// A typed value is rounded as the decimal the user typed, not as the binary
// float just below or above it.
TEST(PackedDecimal, EncodeRoundsTheTypedDecimal) {
    struct Case {
        float X;
        int Decimals;
        std::int32_t Mantissa;
    };
    const Case cases[] = {
        {4.35f, 1, 44},      // 4.3499999 in binary
        {-4.35f, 1, -44},
        {1.005f, 2, 101},    // 1.00499999 in binary
        {2.675f, 2, 268},    // 2.67499995 in binary
        {0.125f, 2, 13},
        {-0.125f, 2, -13},
        {0.5f, 0, 1},
        {-2.5f, 0, -3},
        {0.49f, 0, 0},
        {4.34f, 1, 43},
        {-9.9997f, 3, -10000},
        {123456.7f, 1, 1234567},
        {1e-9f, 7, 0},
        {0.00000005f, 7, 1},
        {0.0f, 3, 0},
        {1.5f, 9, 15},       // decimals mod 8: one
        {0.1f, 3, 100},      // 0.100000001 in binary
        {-0.3f, 7, -3000000},
        {8388607.5f, 0, 8388608},
        {268435456.0f, 0, 268435456},  // whole numbers keep their digits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pdec_scaled_int(c.X, c.Decimals), c.Mantissa) << c.X << " with " << c.Decimals;
        EXPECT_EQ(pdec_from_float_decimals(c.X, c.Decimals), Word(c.Mantissa, c.Decimals % 8))
            << c.X << " with " << c.Decimals;
    }
    // Beyond the int32 range the value saturates before the 28-bit cut.
    EXPECT_EQ(pdec_scaled_int(3e9f, 0), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(pdec_scaled_int(-3e30f, 2), std::numeric_limits<std::int32_t>::min());
}

TEST(PackedDecimal, EncodeWithSignificantDigits) {
    struct Case {
        double X;
        int Dl, Dh;
        std::int32_t Min, Max;
        std::int32_t Mantissa;
        int Decimals;
    };
    const Case cases[] = {
        {123.456, 0, 7, -99999999, 99999999, 123456, 3},
        {25000000.0, 2, 7, -99999999, 99999999, 99999999, 2},
        {-25000000.0, 2, 7, -99999999, 99999999, -99999999, 2},
        {0.0, 1, 5, -100, 100, 0, 1},
        {1.5, 0, 7, -99999, 99999, 15, 1},
        {-0.001, 0, 2, -999, 999, 0, 0},  // below the last decimal: zero
        {9999999.0, 0, 7, -99999999, 99999999, 9999999, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pdec_from_double(c.X, c.Dl, c.Dh, c.Min, c.Max), Word(c.Mantissa, c.Decimals))
            << c.X;
        EXPECT_EQ(pdec_from_float(static_cast<float>(c.X), c.Dl, c.Dh, c.Min, c.Max),
                  Word(c.Mantissa, c.Decimals))
            << c.X;
    }
}

TEST(PackedDecimal, Clamp) {
    struct Case {
        std::int32_t M;
        int D, Dl, Dh;
        std::int32_t Min, Max;
        std::int32_t OutM;
        int OutD;
    };
    const Case cases[] = {
        {0, 3, 1, 5, -100, 100, 0, 1},
        {1234, 2, 0, 1, -99999, 99999, 123, 1},
        {5000000, 0, 0, 3, -99999, 99999, 99999, 0},
        {-5000000, 0, 0, 3, -99999, 99999, -99999, 0},
        {1235, 3, 0, 2, -99999, 99999, 124, 2},  // half away from zero
        {-1235, 3, 0, 2, -99999, 99999, -124, 2},
        {-1234, 3, 0, 2, -99999, 99999, -123, 2},
        {123456, 3, 0, 7, -9999, 9999, 1235, 1},  // decimals dropped to fit max
        {5, 0, 2, 4, -99999, 99999, 500, 2},      // raised to the minimum decimals
        {-7, 1, 0, 3, 0, 100, 0, 0},              // negative into a non-negative field
        {3, 2, 0, 2, 10, 100, 1, 1},              // raised to a positive minimum (0.10), trimmed
        {1500, 3, 1, 3, -9999, 9999, 15, 1},      // trailing zeros trimmed to dl
        {2147483647, 0, 3, 3, -2147483647 - 1, 2147483647, 2147483647, 3},  // saturated product
        {0, 9, 0, 9, -2147483647 - 1, 2147483647, 0, 0},  // a zero keeps no decimals
        {0, 1, 2, 7, -100, 100, 0, 2},                    // but the least it may have
        {0, 2, 0, 3, 10, 100, 1, 2},                      // the positive minimum, trimmed
        {-1200, 3, 1, 5, -99999, 99999, -12, 1},          // fitting already: only trimmed
        {1234, 2, 0, 5, -99999, 99999, 1234, 2},
        {100, 2, 0, 9, 100, 100, 1, 0},                   // at both limits
    };
    for (const Case& c : cases) {
        std::int32_t m = c.M;
        int d = c.D;
        pdec_clamp(m, d, c.Dl, c.Dh, c.Min, c.Max);
        EXPECT_EQ(m, c.OutM) << c.M << " / " << c.D;
        EXPECT_EQ(d, c.OutD) << c.M << " / " << c.D;
        EXPECT_EQ(pdec_pack_fit(c.M, c.D, c.Dl, c.Dh, c.Min, c.Max), Word(c.OutM, c.OutD));
    }
    EXPECT_EQ(pdec_sat_mul(100000, 100000), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(pdec_sat_mul(-100000, 100000), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(pdec_sat_mul(-3, 7), -21);
}

TEST(PackedDecimal, CompareValues) {
    EXPECT_EQ(pdec_compare(Word(15, 1), Word(150, 2)), 0);
    EXPECT_EQ(pdec_compare(Word(-1, 1), Word(0, 0)), -1);
    EXPECT_EQ(pdec_compare(Word(0, 0), Word(-1, 1)), 1);
    EXPECT_EQ(pdec_compare(Word(1, 0), Word(9999999, 7)), 1);
    EXPECT_EQ(pdec_compare(Word(-134217728, 0), Word(134217727, 7)), -1);
    EXPECT_EQ(pdec_compare(Word(10, 0) | 0x80000000u, Word(10, 0)), 0);
}

TEST(PackedDecimal, IntegerDigits) {
    struct Case {
        double X;
        int Digits;
    };
    const Case cases[] = {{0, 1},        {9.99, 1},  {-9.99, 1},   {10, 2},    {-10, 2},
                          {99.999, 2},   {100, 3},   {999.9, 3},   {1000, 4},  {1e7, 8},
                          {12345678, 8}, {1e15, 16}, {1e300, 301}, {5e-300, 1}};
    for (const Case& c : cases) EXPECT_EQ(pdec_double_int_digits(c.X), c.Digits) << c.X;
    // Past the float power table: 10^9 and the largest float.
    EXPECT_EQ(pdec_float_int_digits(1e9f), 10);
    EXPECT_EQ(pdec_float_int_digits(std::numeric_limits<float>::max()), 39);
    EXPECT_EQ(pdec_float_int_digits(100.0f), 3);
    EXPECT_EQ(pdec_float_int_digits(-9.99f), 1);
}

// The powers taken from the table are the very doubles the library's pow
// gives, so no value read or written changes by a bit; the digit counts meet
// each power and its neighbours on both sides.
TEST(PackedDecimal, PowersOfTenFromTheTableAreThoseOfPow) {
    for (int i = -30; i <= 320; ++i)
        ASSERT_EQ(pdec_pow10_double(i), std::pow(10.0, i)) << "10^" << i;
    for (int d = 0; d <= 30; ++d)
        for (std::int32_t m : {1, -7, 123456789, -134217728, 2147483647})
            ASSERT_EQ(pdec_scale(m, d), static_cast<long double>(m) / std::pow(10.0L, static_cast<long double>(d)))
                << m << " / 10^" << d;
    for (int k = 1; k <= 22; ++k) {
        const double p = std::pow(10.0, k);
        EXPECT_EQ(pdec_double_int_digits(p), k + 1) << "10^" << k;
        EXPECT_EQ(pdec_double_int_digits(std::nextafter(p, 0.0)), k) << "just under 10^" << k;
        EXPECT_EQ(pdec_double_int_digits(-std::nextafter(p, 1e300)), k + 1) << "just over -10^" << k;
    }
}

TEST(PackedDecimal, Rounding) {
    struct Case {
        double X;
        std::int64_t R;
    };
    const Case doubles[] = {
        {2.5, 3},
        {-2.5, -3},
        {0.5, 1},
        {-0.5, -1},
        {0.49, 0},
        {0.4999, 0},
        {-0.49, 0},
        {1048576.5, 1048577},
        {2147483646.5, 2147483647},
        {-2147483648.0, -2147483648LL},
        {2147483648.0, 2147483647},
        {-3e9, -2147483648LL},
        {1e300, 2147483647},
    };
    for (const Case& c : doubles) EXPECT_EQ(RoundDouble(c.X), c.R) << c.X;
    EXPECT_EQ(RoundDouble(std::nan("")), 0);
    EXPECT_EQ(RoundDouble(-INFINITY), std::numeric_limits<std::int32_t>::min());

    EXPECT_EQ(RoundFloat(2.5f), 3);
    EXPECT_EQ(RoundFloat(-2.5f), -3);
    EXPECT_EQ(RoundFloat(0.4999f), 0);
    EXPECT_EQ(RoundFloat(3e9f), std::numeric_limits<std::int32_t>::max());

    EXPECT_EQ(RoundDoubleToInt64(4503599627370495.5), 4503599627370496LL);
    EXPECT_EQ(RoundDoubleToInt64(-2.5), -3);
    EXPECT_EQ(RoundDoubleToInt64(1e19), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(RoundDoubleToInt64(-1e19), std::numeric_limits<std::int64_t>::min());
}

TEST(FloatClass, SinglePatterns) {
    struct Case {
        std::uint32_t Bits;
        int Class, Class4;
    };
    const Case cases[] = {
        {0x00000000u, 0, 0}, {0x80000000u, 0, 0}, {0x00000001u, 0, 0}, {0x3F800000u, 0, 0},
        {0x7F7FFFFFu, 0, 0}, {0x7F800000u, 1, 1}, {0xFF800000u, 2, 1}, {0x7FC00000u, 3, 2},
        {0x7F800001u, 3, 2}, {0xFFC00000u, 3, 2}, {0xFFFFFFFEu, 3, 2}, {0xFFFFFFFFu, 4, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ieee_float_class(c.Bits), c.Class) << std::hex << c.Bits;
        EXPECT_EQ(ieee_float_class4(c.Bits), c.Class4) << std::hex << c.Bits;
    }
    EXPECT_EQ(ieee_float_class(Bits(std::numeric_limits<float>::quiet_NaN())), 3);
    EXPECT_EQ(ieee_float_selftest(), 0);
}

TEST(FloatClass, DoublePatterns) {
    struct Case {
        std::uint32_t Low, High;
        int Class;
        bool Number, DefaultNan;
    };
    const Case cases[] = {
        {0, 0, 0, true, false},
        {0, 0x3FF00000u, 0, true, false},
        {0, 0x7FF00000u, 1, true, false},
        {0, 0xFFF00000u, 2, true, false},
        {1, 0x7FF00000u, 3, false, false},
        {0, 0x7FF80000u, 3, false, true},
        {0, 0xFFF80000u, 3, false, true},
        {1, 0x7FF80000u, 3, false, false},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 4, false, false},
        {0xFFFFFFFFu, 0x7FEFFFFFu, 0, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ieee_double_class(c.Low, c.High), c.Class) << std::hex << c.High << ' ' << c.Low;
        EXPECT_EQ(ieee_double_is_number(c.Low, c.High), c.Number)
            << std::hex << c.High << ' ' << c.Low;
        EXPECT_EQ(ieee_double_is_default_nan(c.Low, c.High), c.DefaultNan) << std::hex << c.High;
    }
}

}  // namespace
