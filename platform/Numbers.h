#pragma once
// Integer and floating-point conversions to and from text. Text to number
// raises EConvertError ("'abc' is not a valid integer value"); the Try
// variants return false instead and the Def variants the default.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace rtl {

struct TFormatSettings;

std::string IntToStr(std::int64_t value);
std::string UIntToStr(std::uint64_t value);

// The decimal digits of value at p, at least minDigits of them with zeros
// in front (printf's %0*u); returns their end. p needs room for ten digits
// or minDigits, whichever is more.
char* PutDecimal(char* p, std::uint32_t value, unsigned minDigits) noexcept;
// The prefix, then the number's decimal digits: Format("%s%u") without
// parsing a format, for the many numbered names a device load builds.
std::string NumberedText(std::string_view prefix, std::uint32_t number);

// Upper-case hexadecimal with at least `digits` digits. A negative value
// shows its two's complement in the width of its own type: -1 of a 32-bit
// int is FFFFFFFF, of a 64-bit one FFFFFFFFFFFFFFFF.
std::string IntToHex32(std::uint32_t value, int digits);
std::string IntToHex64(std::uint64_t value, int digits);
template <std::integral T>
std::string IntToHex(T value, int digits) {
    if constexpr (sizeof(T) <= 4)
        return IntToHex32(static_cast<std::uint32_t>(value), digits);
    else
        return IntToHex64(static_cast<std::uint64_t>(value), digits);
}

// Decimal with an optional sign, or hexadecimal after "$", "0x" or "x"
// (hexadecimal may use the whole unsigned range: "$FFFFFFFF" is -1).
// Leading blanks are skipped; anything after the number is an error.
std::int32_t StrToInt(std::string_view text);
std::int64_t StrToInt64(std::string_view text);
std::int32_t StrToIntDef(std::string_view text, std::int32_t def);
std::int64_t StrToInt64Def(std::string_view text, std::int64_t def);
bool TryStrToInt(std::string_view text, std::int32_t& value);
bool TryStrToInt64(std::string_view text, std::int64_t& value);

// Decimal with the settings' decimal separator and an optional exponent;
// blanks around the number are allowed, thousand separators are not.
double StrToFloat(std::string_view text);
double StrToFloat(std::string_view text, const TFormatSettings& settings);
double StrToFloatDef(std::string_view text, double def);
bool TryStrToFloat(std::string_view text, double& value);
bool TryStrToFloat(std::string_view text, double& value, const TFormatSettings& settings);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// ffGeneral: `precision` significant digits, trailing zeros dropped, fixed
//   notation unless the integer part needs more than `precision` digits or
//   the value is below 0.0001; then "1.5E-5" with at least `digits` exponent
//   digits.
// ffExponent: "-d.dddE+dd", `precision` digits, at least `digits` (0-4)
//   exponent digits.
// ffFixed, ffNumber: `digits` (0-18) decimals, ffNumber with thousand
//   separators; when the integer part has more than `precision` digits the
//   value is written as ffGeneral.
// ffCurrency: as ffNumber, placed by the settings' currency formats.
// NaN and infinities are "NAN", "INF" and "-INF".
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& settings);
// FloatToStrF's text appended to out, without a string of its own.
void AppendFloatToStrF(std::string& out, double value, TFloatFormat format, int precision, int digits);
void AppendFloatToStrF(std::string& out, double value, TFloatFormat format, int precision, int digits,
                       const TFormatSettings& settings);
// ffGeneral with 15 significant digits.
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& settings);

}  // namespace rtl
