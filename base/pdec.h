#pragma once
// Packed decimals of the recorder's records: a 28-bit two's-complement
// mantissa in bits 0-27 and the count of decimals (0-7) in bits 28-30; bit
// 31 is written as 0 and ignored when read. Limits [min, max] bound the raw
// mantissa, so they bound the significant digits, not the value.
// Also the classes of float bit patterns, which tell the recorder's marker
// values from numbers, and rounding with halves away from zero.

#include <cstdint>

// 10^i for i 0-8.
float pdec_pow10(int i);
// 10^i as a double: from a table where the power is exact (0 to 22), which
// is what std::pow gives there too, else std::pow.
double pdec_pow10_double(int i);
// m / 10^d.
long double pdec_scale(std::int32_t m, int d);
long double pdec_to_float(std::uint32_t word);
// x with d mod 8 decimals as an integer: the shortest decimal text of x
// rounded half away from zero (4.35f with one decimal is 44, not the 43 of
// its binary value), saturated to the int32 range.
std::int32_t pdec_scaled_int(float x, int d);
// Mantissa pdec_scaled_int(x, d) in 28 bits with d mod 8 decimals; a
// mantissa that needs more bits loses them (no range check).
std::uint32_t pdec_from_float_decimals(float x, int d);
// Digits of the integer part of |x|, at least 1.
int pdec_float_int_digits(float x);
int pdec_double_int_digits(double x);
// The product saturated to the int32 range.
std::int32_t pdec_sat_mul(std::int32_t a, std::int32_t b);
// Fits (m, d) into decimals [dl, dh] and raw limits [min, max], rounding
// dropped decimals half away from zero and trimming trailing zeros down to dl.
void pdec_clamp(std::int32_t& m, int& d, int dl, int dh, std::int32_t min, std::int32_t max);
std::uint32_t pdec_pack_fit(std::int32_t m, int d, int dl, int dh, std::int32_t min,
                            std::int32_t max);
// x with 8 significant digits, fitted; |x| >= 10^7 gives max or min with dl decimals.
std::uint32_t pdec_from_float(float x, int dl, int dh, std::int32_t min, std::int32_t max);
std::uint32_t pdec_from_double(double x, int dl, int dh, std::int32_t min, std::int32_t max);
// Compares the values, not the words: 1.5 (15, 1) equals 1.50 (150, 2).
int pdec_compare(std::uint32_t a, std::uint32_t b);

// 0 number (zeros and denormals included), 1 +inf, 2 -inf, 3 another NaN,
// 4 the all-ones word 0xFFFFFFFF.
int ieee_float_class(std::uint32_t bits);
// 3 all ones, 2 another NaN, 1 either infinity, 0 otherwise.
int ieee_float_class4(std::uint32_t bits);
// 4 both words all ones, 3 another NaN, 1 +inf, 2 -inf, 0 otherwise.
int ieee_double_class(std::uint32_t low, std::uint32_t high);
// Infinities count as numbers.
bool ieee_double_is_number(std::uint32_t low, std::uint32_t high);
// Only the quiet NaN with a zero payload, of either sign.
bool ieee_double_is_default_nan(std::uint32_t low, std::uint32_t high);
// 0 when the float unit keeps the marker patterns intact, else the number
// of the first failing check.
int ieee_float_selftest();

// Halves away from zero: 2.5 -> 3, -2.5 -> -3. Outside the target range
// the result saturates; NaN gives 0.
std::int32_t RoundFloat(float x);
std::int32_t RoundDouble(double x);
std::int64_t RoundDoubleToInt64(double x);
