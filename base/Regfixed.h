#pragma once
// Scaled integers of the configuration model: texts, fitting into a
// field's limits, and conversion from a double.

#include <cstdint>
#include <string>
#include <utility>

// Integer digits of |x|, at least 1.
int FixedIntDigits(double x);
// value / 10^decimals with exactly `decimals` digits after the current
// decimal separator (none when decimals <= 0).
std::string FormatFixed(std::int32_t value, int decimals);
// The same without trailing zero decimals; 0 is "0".
std::string FormatFixedTrim(std::int32_t value, int decimals);
// pdec_clamp on the pair.
void FixedClamp(std::int32_t& value, int& decimals, int minDecimals, int maxDecimals,
                std::int32_t min, std::int32_t max);
// (value, decimals) of x with at most 9 significant digits, fitted into the
// limits. NaN raises rtl::EInvalidArgument("NaN"), an infinity ("Inf").
std::pair<std::int32_t, int> FixedFromDouble(double x, int minDecimals, int maxDecimals,
                                             std::int32_t min, std::int32_t max);
