#include "base/Regfixed.h"

#include <cmath>
#include <limits>

#include "base/pdec.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"

int FixedIntDigits(double x) { return pdec_double_int_digits(x); }

std::string FormatFixed(std::int32_t value, int decimals) {
    // 64 bits: the magnitude of INT32_MIN does not fit 32.
    const std::int64_t v = value;
    std::string digits = std::to_string(v < 0 ? -v : v);
    std::string out = v < 0 ? "-" : "";
    if (decimals <= 0) return out + digits;
    const std::size_t d = static_cast<std::size_t>(decimals);
    if (digits.size() <= d) digits.insert(0, d + 1 - digits.size(), '0');
    out.append(digits, 0, digits.size() - d);
    out += rtl::FormatSettings().DecimalSeparator;
    out.append(digits, digits.size() - d, d);
    return out;
}

std::string FormatFixedTrim(std::int32_t value, int decimals) {
    if (value == 0) return "0";
    while (decimals > 0 && value % 10 == 0) {
        value /= 10;
        --decimals;
    }
    return FormatFixed(value, decimals);
}

void FixedClamp(std::int32_t& value, int& decimals, int minDecimals, int maxDecimals,
                std::int32_t min, std::int32_t max) {
    pdec_clamp(value, decimals, minDecimals, maxDecimals, min, max);
}

std::pair<std::int32_t, int> FixedFromDouble(double x, int minDecimals, int maxDecimals,
                                             std::int32_t min, std::int32_t max) {
    if (std::isnan(x)) throw rtl::EInvalidArgument("NaN");
    if (std::isinf(x)) throw rtl::EInvalidArgument("Inf");
    const int n = FixedIntDigits(x);
    if (n >= 9) return {x > 0 ? max : min, minDecimals};
    int d = 9 - n;
    const double y = x * pdec_pow10_double(d);
    std::int32_t v;
    if (y < -2147483648.0)
        v = std::numeric_limits<std::int32_t>::min();
    else if (y > 2147483647.0)
        v = std::numeric_limits<std::int32_t>::max();
    else
        v = RoundDouble(y);
    pdec_clamp(v, d, minDecimals, maxDecimals, min, max);
    return {v, d};
}
