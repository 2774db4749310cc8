#include "platform/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/Exception.h"
#include "platform/FormatSettings.h"

namespace rtl {

std::string IntToStr(std::int64_t value) { return std::to_string(value); }
std::string UIntToStr(std::uint64_t value) { return std::to_string(value); }

namespace {

std::string Hex(std::uint64_t value, int digits) {
    static constexpr char HexDigits[] = "0123456789ABCDEF";
    char buffer[16];
    int n = 0;
    do {
        buffer[n++] = HexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    std::string out;
    if (digits > n) out.assign(static_cast<std::size_t>(std::min(digits, 64) - n), '0');
    while (n > 0) out += buffer[--n];
    return out;
}

// Parses what the library's integer conversion accepts into a value of
// `bits` bits; false on any other text or on overflow.
bool ParseInteger(std::string_view text, int bits, std::int64_t& result) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    bool hex = false;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hex = true;
        i += 2;
    }
    if (i == text.size()) return false;
    const std::uint64_t unsignedMax =
        bits == 64 ? std::numeric_limits<std::uint64_t>::max() : 0xFFFFFFFFull;
    // Decimal stays within the signed range; hexadecimal may fill all bits.
    const std::uint64_t limit = hex ? unsignedMax : (unsignedMax >> 1) + (negative ? 1 : 0);
    const std::uint64_t base = hex ? 16 : 10;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        std::uint64_t digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint64_t>(c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<std::uint64_t>(c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<std::uint64_t>(c - 'A' + 10);
        else
            return false;
        if (value > (limit - digit) / base) return false;
        value = value * base + digit;
    }
    if (negative) value = ~value + 1;
    result = bits == 64 ? static_cast<std::int64_t>(value)
                        : static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(value)));
    return true;
}

[[noreturn]] void InvalidInteger(std::string_view text) {
    throw EConvertError(Format("'%s' is not a valid integer value", text));
}

}  // namespace

std::string IntToHex32(std::uint32_t value, int digits) { return Hex(value, digits); }
std::string IntToHex64(std::uint64_t value, int digits) { return Hex(value, digits); }

bool TryStrToInt(std::string_view text, std::int32_t& value) {
    std::int64_t v;
    if (!ParseInteger(text, 32, v)) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

bool TryStrToInt64(std::string_view text, std::int64_t& value) {
    return ParseInteger(text, 64, value);
}

std::int32_t StrToInt(std::string_view text) {
    std::int32_t v;
    if (!TryStrToInt(text, v)) InvalidInteger(text);
    return v;
}

std::int64_t StrToInt64(std::string_view text) {
    std::int64_t v;
    if (!TryStrToInt64(text, v)) InvalidInteger(text);
    return v;
}

std::int32_t StrToIntDef(std::string_view text, std::int32_t def) {
    std::int32_t v;
    return TryStrToInt(text, v) ? v : def;
}

std::int64_t StrToInt64Def(std::string_view text, std::int64_t def) {
    std::int64_t v;
    return TryStrToInt64(text, v) ? v : def;
}

bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings) {
    std::size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    // Rewritten with '.' for from_chars, which is independent of the C locale.
    std::string plain;
    std::size_t i = b;
    const auto digits = [&] {
        std::size_t n = 0;
        while (i < e && text[i] >= '0' && text[i] <= '9') {
            plain += text[i++];
            ++n;
        }
        return n;
    };
    if (i < e && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') plain += '-';
        ++i;
    }
    std::size_t mantissa = digits();
    if (i < e && text[i] == settings.DecimalSeparator) {
        plain += '.';
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < e && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < e && (text[i] == '+' || text[i] == '-')) plain += text[i++];
        if (digits() == 0) return false;
    }
    if (i != e) return false;
    double v;
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), v);
    if (ec != std::errc() || end != plain.data() + plain.size()) return false;
    value = v;
    return true;
}

bool TryStrToFloat(std::string_view text, double& value) {
    return TryStrToFloat(text, value, FormatSettings());
}

double StrToFloat(std::string_view text, const TFormatSettings& settings) {
    double v;
    if (!TryStrToFloat(text, v, settings))
        throw EConvertError(Format("'%s' is not a valid floating point value", text));
    return v;
}

double StrToFloat(std::string_view text) { return StrToFloat(text, FormatSettings()); }

double StrToFloatDef(std::string_view text, double def) {
    double v;
    return TryStrToFloat(text, v) ? v : def;
}

namespace {

// A finite value as decimal digits: value = 0.Digits * 10^Exponent. The
// digits come from the value rounded to 18 significant digits (the extended
// precision the library worked in) and are then rounded half away from zero
// to what the format keeps, so 0.125 shows as 0.13 with two decimals.
struct FloatDigits {
    bool Negative = false;
    int Exponent = 0;
    std::string Digits;  // no trailing zeros; empty for zero
};

constexpr int MaxDigits = 18;
constexpr int NoLimit = 1 << 20;

FloatDigits ToDigits(double value, int precision, int decimals) {
    FloatDigits r;
    if (value == 0) return r;
    char buffer[64];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                   std::chars_format::scientific, MaxDigits - 1);
    const std::string_view text(buffer, static_cast<std::size_t>(res.ptr - buffer));
    const std::size_t ePos = text.find('e');
    std::string digits;
    for (std::size_t i = 0; i < ePos; ++i)
        if (text[i] != '.') digits += text[i];
    int exp10 = 0;
    std::from_chars(text.data() + ePos + (text[ePos + 1] == '+' ? 2 : 1), text.data() + text.size(),
                    exp10);
    int exponent = exp10 + 1;
    const int keep = std::min({precision, MaxDigits,
                               decimals >= NoLimit ? NoLimit : exponent + decimals});
    if (keep < 0) return r;
    const bool up = keep < static_cast<int>(digits.size()) && digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
        if (i >= 0) {
            ++digits[static_cast<std::size_t>(i)];
        } else {
            digits.insert(digits.begin(), '1');
            digits.pop_back();
            if (digits.empty()) digits.push_back('1');
            ++exponent;
        }
    }
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty()) return r;
    r.Negative = value < 0;
    r.Exponent = exponent;
    r.Digits = std::move(digits);
    return r;
}

char DigitAt(const FloatDigits& r, int i) {
    return i >= 0 && i < static_cast<int>(r.Digits.size()) ? r.Digits[static_cast<std::size_t>(i)] : '0';
}

std::string ExponentText(int exponent, bool plusSign, int minDigits) {
    std::string out = exponent < 0 ? "-" : plusSign ? "+" : "";
    std::string number = std::to_string(exponent < 0 ? -exponent : exponent);
    if (static_cast<int>(number.size()) < minDigits)
        out.append(static_cast<std::size_t>(minDigits) - number.size(), '0');
    return out + number;
}

std::string General(double value, int precision, int digits, const TFormatSettings& settings) {
    const FloatDigits r = ToDigits(value, precision, NoLimit);
    if (r.Digits.empty()) return "0";
    std::string out = r.Negative ? "-" : "";
    const int count = static_cast<int>(r.Digits.size());
    if (r.Exponent > precision || r.Exponent < -3) {
        out += r.Digits[0];
        if (count > 1) {
            out += settings.DecimalSeparator;
            out.append(r.Digits, 1);
        }
        return out + 'E' + ExponentText(r.Exponent - 1, false, digits);
    }
    if (r.Exponent <= 0) {
        out += '0';
        out += settings.DecimalSeparator;
        out.append(static_cast<std::size_t>(-r.Exponent), '0');
        return out + r.Digits;
    }
    for (int i = 0; i < r.Exponent; ++i) out += DigitAt(r, i);
    if (count > r.Exponent) {
        out += settings.DecimalSeparator;
        out.append(r.Digits, static_cast<std::size_t>(r.Exponent));
    }
    return out;
}

std::string Exponent(double value, int precision, int digits, const TFormatSettings& settings) {
    const FloatDigits r = ToDigits(value, precision, NoLimit);
    std::string out = r.Negative ? "-" : "";
    out += DigitAt(r, 0);
    if (precision > 1) {
        out += settings.DecimalSeparator;
        for (int i = 1; i < precision; ++i) out += DigitAt(r, i);
    }
    return out + 'E' + ExponentText(r.Digits.empty() ? 0 : r.Exponent - 1, true, digits);
}

// The unsigned fixed-point text with `digits` decimals; nullopt-like empty
// result when the integer part needs more than `precision` digits.
bool Fixed(double value, int precision, int digits, bool thousands,
           const TFormatSettings& settings, std::string& out, bool& negative) {
    const FloatDigits r = ToDigits(value, precision, digits);
    if (r.Exponent > precision) return false;
    negative = r.Negative;
    std::string integer;
    if (r.Exponent <= 0) integer = "0";
    for (int i = 0; i < r.Exponent; ++i) {
        if (thousands && i > 0 && (r.Exponent - i) % 3 == 0) integer += settings.ThousandSeparator;
        integer += DigitAt(r, i);
    }
    out = integer;
    if (digits > 0) {
        out += settings.DecimalSeparator;
        for (int i = 0; i < digits; ++i) out += DigitAt(r, r.Exponent + i);
    }
    return true;
}

std::string Currency(const std::string& number, bool negative, const TFormatSettings& settings) {
    static constexpr const char* Positive[] = {"C#", "#C", "C #", "# C"};
    static constexpr const char* Negative[] = {"(C#)", "-C#",  "C-#",  "C#-",  "(#C)",  "-#C",
                                               "#-C",  "#C-",  "-# C", "-C #", "# C-",  "C #-",
                                               "C -#", "#- C", "(C #)", "(# C)"};
    const char* pattern = negative ? Negative[std::clamp(settings.NegCurrFormat, 0, 15)]
                                   : Positive[std::clamp(settings.CurrencyFormat, 0, 3)];
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (*p == 'C')
            out += settings.CurrencyString;
        else if (*p == '#')
            out += number;
        else
            out += *p;
    }
    return out;
}

}  // namespace

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    precision = std::clamp(precision, 1, MaxDigits);
    switch (format) {
        case ffExponent:
            return Exponent(value, precision, std::clamp(digits, 0, 4), settings);
        case ffFixed:
        case ffNumber:
        case ffCurrency: {
            std::string number;
            bool negative = false;
            if (!Fixed(value, precision, std::clamp(digits, 0, MaxDigits), format != ffFixed,
                       settings, number, negative))
                return General(value, precision, std::clamp(digits, 0, 4), settings);
            if (format == ffCurrency) return Currency(number, negative, settings);
            return negative ? "-" + number : number;
        }
        case ffGeneral:
        default:
            return General(value, precision, std::clamp(digits, 0, 4), settings);
    }
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(value, format, precision, digits, FormatSettings());
}

std::string FloatToStr(double value, const TFormatSettings& settings) {
    return FloatToStrF(value, ffGeneral, 15, 0, settings);
}

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings()); }

}  // namespace rtl
