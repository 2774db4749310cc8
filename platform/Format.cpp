/*
 * Builds a text from a format and a list of typed arguments. FormatV makes a Formatter for a
 * single call; its Run copies plain text and hands each % to Specifier, which reads the index,
 * alignment, width and precision and lets Convert turn the argument into text. They share FNext,
 * the position of the next argument, so the order of reading decides which argument goes where. A
 * specifier that is malformed or does not suit its argument raises EConvertError.
 */
#include "platform/Format.h"

#include <algorithm>

#include "platform/Exception.h"
#include "platform/FormatSettings.h"
#include "platform/Numbers.h"

namespace rtl {

namespace {

// Widths beyond this are a broken format, not a request for megabytes of blanks.
constexpr int MaxWidth = 1 << 16;

// Counts the bytes that are not UTF-8 continuation bytes, so that padding goes by characters: "Да"
// is 4 bytes but 2 code points.
std::size_t CodePoints(std::string_view s) {
    std::size_t n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

// The first `count` code points of s.
std::string_view HeadCodePoints(std::string_view s, std::size_t count) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            // Cuts only where a new code point starts, so no character is split: 3 from "Привет"
            // gives the 6 bytes of "При".
            if (n == count) return s.substr(0, i);
            ++n;
        }
    }
    return s;
}

// Precision is a minimum for integers: "7" with 3 becomes "007", while longer digits, or a
// precision of -1, change nothing.
std::string WithMinDigits(std::string digits, int precision) {
    if (precision > static_cast<int>(digits.size()))
        digits.insert(0, static_cast<std::size_t>(precision) - digits.size(), '0');
    return digits;
}

class Formatter {
public:
    Formatter(std::string_view format, std::span<const FormatArg> args,
              const TFormatSettings& settings)
        : FFormat(format), FArgs(args), FSettings(settings) {}

    std::string Run() {
        std::string out;
        out.reserve(FFormat.size() + 16);
        std::size_t i = 0;
        while (i < FFormat.size()) {
            const std::size_t percent = FFormat.find('%', i);
            out.append(FFormat.substr(i, percent == std::string_view::npos ? std::string_view::npos
                                                                           : percent - i));
            if (percent == std::string_view::npos) break;
            i = percent + 1;
            // "%%" is a literal percent sign and takes no argument.
            if (i < FFormat.size() && FFormat[i] == '%') {
                out += '%';
                ++i;
                continue;
            }
            Specifier(i, out);
        }
        return out;
    }

private:
    [[noreturn]] void Invalid() const {
        // The faulty format goes in as an argument, so its own percent signs are not parsed again.
        throw EConvertError(Format("Format '%s' invalid or incompatible with argument", FFormat));
    }

    const FormatArg& Next() {
        if (FNext >= FArgs.size())
            throw EConvertError(Format("No argument for format '%s'", FFormat));
        return FArgs[FNext++];
    }

    std::int64_t IntegerArg() {
        const FormatArg& a = Next();
        if (a.GetKind() == FormatArg::Kind::Signed) return a.Signed();
        // Capped before the cast, so that a huge unsigned value cannot turn negative. Only widths,
        // precisions and indexes come through here, not printed values.
        if (a.GetKind() == FormatArg::Kind::Unsigned)
            return static_cast<std::int64_t>(std::min<std::uint64_t>(a.Unsigned(), MaxWidth));
        Invalid();
    }

    // A decimal number or '*'; -1 when neither stands at i.
    int Number(std::size_t& i) {
        if (i < FFormat.size() && FFormat[i] == '*') {
            ++i;
            const std::int64_t v = IntegerArg();
            // A negative argument counts as if no number were given; it does not ask for left
            // alignment.
            return v < 0 ? -1 : static_cast<int>(std::min<std::int64_t>(v, MaxWidth));
        }
        if (i >= FFormat.size() || FFormat[i] < '0' || FFormat[i] > '9') return -1;
        int v = 0;
        for (; i < FFormat.size() && FFormat[i] >= '0' && FFormat[i] <= '9'; ++i) {
            v = v * 10 + (FFormat[i] - '0');
            // Testing after each digit also keeps v from overflowing: it is at most 65536 before
            // the next multiplication by 10.
            if (v > MaxWidth) Invalid();
        }
        return v;
    }

    void Specifier(std::size_t& i, std::string& out) {
        // An index is a number (or '*') followed by ':'; look before taking
        // a '*' argument, which would otherwise belong to the width.
        std::size_t j = i;
        if (j < FFormat.size() && FFormat[j] == '*') {
            ++j;
        } else {
            while (j < FFormat.size() && FFormat[j] >= '0' && FFormat[j] <= '9') ++j;
        }
        if (j > i && j < FFormat.size() && FFormat[j] == ':') {
            const int index = Number(i);
            if (index < 0) Invalid();
            // The index moves the shared position, so later specifiers carry on from there: "%1:s
            // %s" prints arguments 1 and 2, counted from 0. An index past the end is caught by
            // Next.
            FNext = static_cast<std::size_t>(index);
            ++i;  // ':'
        }
        bool left = false;
        if (i < FFormat.size() && FFormat[i] == '-') {
            left = true;
            ++i;
        }
        // Width, precision and value are read in this order, so "%*.*f" takes three arguments: the
        // width, the precision, then the number.
        const int width = Number(i);
        int precision = -1;
        if (i < FFormat.size() && FFormat[i] == '.') {
            ++i;
            precision = Number(i);
            // A point without a number means precision 0, unlike no point at all, which leaves -1
            // and lets Convert choose its default.
            if (precision < 0) precision = 0;
        }
        if (i >= FFormat.size()) Invalid();
        char type = FFormat[i++];
        // Type letters work in either case; the lower-case ones are raised by 0x20.
        if (type >= 'a' && type <= 'z') type = static_cast<char>(type - 0x20);
        std::string text = Convert(type, precision);
        const std::size_t length = CodePoints(text);
        // Width only pads. A longer text is kept whole.
        if (width > 0 && length < static_cast<std::size_t>(width)) {
            const std::string pad(static_cast<std::size_t>(width) - length, ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }

    std::string Convert(char type, int precision) {
        switch (type) {
            case 'D':
            case 'U':
            case 'X': {
                const FormatArg& a = Next();
                std::string digits;
                bool negative = false;
                if (a.GetKind() == FormatArg::Kind::Signed) {
                    const std::int64_t v = a.Signed();
                    if (type == 'D') {
                        negative = v < 0;
                        // Negating as unsigned also works for the lowest 64-bit value, whose
                        // magnitude, 9223372036854775808, does not fit in int64_t.
                        digits = UIntToStr(negative ? 0 - static_cast<std::uint64_t>(v)
                                                    : static_cast<std::uint64_t>(v));
                    } else {
                        // The two's complement in the argument's own width.
                        const std::uint64_t bits =
                            a.Wide() ? static_cast<std::uint64_t>(v)
                                     : static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
                        // For -1, U prints 4294967295 from a 32-bit argument and
                        // 18446744073709551615 from a wide one.
                        digits = type == 'U' ? UIntToStr(bits) : IntToHex64(bits, 0);
                    }
                } else if (a.GetKind() == FormatArg::Kind::Unsigned) {
                    digits = type == 'X' ? IntToHex64(a.Unsigned(), 0) : UIntToStr(a.Unsigned());
                } else {
                    Invalid();
                }
                // Zeros are added before the sign, so -7 with precision 3 gives "-007".
                digits = WithMinDigits(std::move(digits), precision);
                return negative ? "-" + digits : digits;
            }
            case 'S': {
                const FormatArg& a = Next();
                if (a.GetKind() != FormatArg::Kind::String) Invalid();
                std::string_view s = a.String();
                // For strings precision is a maximum, counted in code points.
                if (precision >= 0) s = HeadCodePoints(s, static_cast<std::size_t>(precision));
                return std::string(s);
            }
            case 'P': {
                const FormatArg& a = Next();
                if (a.GetKind() != FormatArg::Kind::Pointer) Invalid();
                // Two hex digits per byte, so a 64-bit pointer is filled up to 16.
                return IntToHex64(reinterpret_cast<std::uintptr_t>(a.Pointer()),
                                  static_cast<int>(sizeof(void*) * 2));
            }
            case 'E':
            case 'F':
            case 'G':
            case 'N':
            case 'M': {
                const FormatArg& a = Next();
                // Integers are not converted: passing 5 to %f raises EConvertError.
                if (a.GetKind() != FormatArg::Kind::Float) Invalid();
                const double v = static_cast<double>(a.Float());
                // For E and G the precision is the third argument of FloatToStrF, 15 by default.
                // For F, N and M that one stays 18 and the precision is the fourth: 2 by default,
                // or the settings' CurrencyDecimals for M.
                switch (type) {
                    case 'E':
                        return FloatToStrF(v, ffExponent, precision < 0 ? 15 : precision, 3,
                                           FSettings);
                    case 'G':
                        return FloatToStrF(v, ffGeneral, precision < 0 ? 15 : precision, 3,
                                           FSettings);
                    case 'F':
                        return FloatToStrF(v, ffFixed, 18, precision < 0 ? 2 : precision, FSettings);
                    case 'N':
                        return FloatToStrF(v, ffNumber, 18, precision < 0 ? 2 : precision, FSettings);
                    default:
                        return FloatToStrF(v, ffCurrency, 18,
                                           precision < 0 ? FSettings.CurrencyDecimals : precision,
                                           FSettings);
                }
            }
            default:
                Invalid();
        }
    }

    std::string_view FFormat;
    std::span<const FormatArg> FArgs;
    // The format, the arguments and the settings are only referred to, so they must outlive the
    // Formatter; FormatV uses it up within one expression.
    const TFormatSettings& FSettings;
    std::size_t FNext = 0;
};

}  // namespace

std::string FormatV(std::string_view format, std::span<const FormatArg> args,
                    const TFormatSettings& settings) {
    return Formatter(format, args, settings).Run();
}

std::string FormatV(std::string_view format, std::span<const FormatArg> args) {
    // The current FormatSettings() are fetched at each call.
    return FormatV(format, args, FormatSettings());
}

}  // namespace rtl
