#include "opc/server/Value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace opcserver {

namespace {

constexpr std::uint32_t LangRussian = 0x19;

bool ParseNumber(std::string text, char separator, double& out)
{
    std::size_t first = text.find_first_not_of(" \t");
    std::size_t last = text.find_last_not_of(" \t");
    if (first == std::string::npos)
        return false;
    text = text.substr(first, last - first + 1);
    // The other separator is no decimal point in this locale.
    char other = separator == ',' ? '.' : ',';
    if (text.find(other) != std::string::npos)
        return false;
    for (char& c : text)
        if (c == separator)
            c = '.';
    const char* begin = text.data();
    if (*begin == '+')
        ++begin;
    auto [ptr, ec] = std::from_chars(begin, text.data() + text.size(), out);
    return ec == std::errc() && ptr == text.data() + text.size();
}

std::string FormatNumber(double v, char separator)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    std::string s(buf);
    for (char& c : s)
        if (c == '.')
            c = separator;
    return s;
}

template <typename T>
HRESULT Integral(double v, T& out)
{
    double r = std::nearbyint(v);
    if (std::isnan(r) || r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
        return DISP_E_OVERFLOW;
    out = static_cast<T>(r);
    return 0;
}

} // namespace

void Value::SetR4(float v)
{
    *this = Number(VarType::R4, v);
}

void Value::SetR8(double v)
{
    *this = Number(VarType::R8, v);
}

void Value::SetDate(double days)
{
    *this = Number(VarType::Date, days);
}

char DecimalSeparator(std::uint32_t locale)
{
    return (locale & 0x3FF) == LangRussian ? ',' : '.';
}

HRESULT Value::ToNumber(std::uint32_t locale, double& out) const
{
    switch (type_) {
    case VarType::Empty: out = 0; return 0;
    case VarType::Bool: out = AsBool() ? -1 : 0; return 0;
    case VarType::I2: out = AsSigned(); return 0;
    case VarType::UI1:
    case VarType::UI2:
    case VarType::UI4:
    case VarType::UInt: out = AsUnsigned(); return 0;
    case VarType::R4: out = AsFloat(); return 0;
    case VarType::R8:
    case VarType::Date: out = AsDouble(); return 0;
    case VarType::BStr: return ParseNumber(AsString(), DecimalSeparator(locale), out) ? 0 : DISP_E_TYPEMISMATCH;
    }
    return DISP_E_TYPEMISMATCH;
}

HRESULT Value::ChangeType(VarType to, std::uint32_t locale, Value& out) const
{
    if (to == type_) {
        out = *this;
        return 0;
    }
    if (to == VarType::BStr) {
        std::string s;
        switch (type_) {
        case VarType::Empty: break;
        case VarType::Bool: s = AsBool() ? "True" : "False"; break;
        case VarType::I2: s = std::to_string(AsSigned()); break;
        case VarType::R4: s = FormatNumber(AsFloat(), DecimalSeparator(locale)); break;
        case VarType::R8:
        case VarType::Date: s = FormatNumber(AsDouble(), DecimalSeparator(locale)); break;
        default: s = std::to_string(AsUnsigned()); break;
        }
        out = FromString(std::move(s));
        return 0;
    }
    double v = 0;
    if (type_ == VarType::BStr && to == VarType::Bool) {
        const std::string& s = AsString();
        if (s == "True" || s == "true") {
            out = FromBool(true);
            return 0;
        }
        if (s == "False" || s == "false") {
            out = FromBool(false);
            return 0;
        }
    }
    if (HRESULT hr = ToNumber(locale, v))
        return hr;
    HRESULT hr = 0;
    switch (to) {
    case VarType::Empty: out = Value(); return 0;
    case VarType::Bool: out = FromBool(v != 0); return 0;
    case VarType::R4:
        if (std::isfinite(v) && std::fabs(v) > std::numeric_limits<float>::max())
            return DISP_E_OVERFLOW;
        out = FromR4(static_cast<float>(v));
        return 0;
    case VarType::R8: out = FromR8(v); return 0;
    case VarType::Date: out = FromDate(v); return 0;
    case VarType::I2: {
        std::int16_t r;
        if ((hr = Integral(v, r)) == 0)
            out = FromI2(r);
        return hr;
    }
    case VarType::UI1: {
        std::uint8_t r;
        if ((hr = Integral(v, r)) == 0)
            out = FromUI1(r);
        return hr;
    }
    case VarType::UI2: {
        std::uint16_t r;
        if ((hr = Integral(v, r)) == 0)
            out = FromUI2(r);
        return hr;
    }
    case VarType::UI4:
    case VarType::UInt: {
        std::uint32_t r;
        if ((hr = Integral(v, r)) == 0)
            out = to == VarType::UI4 ? FromUI4(r) : FromUInt(r);
        return hr;
    }
    case VarType::BStr: break;
    }
    return DISP_E_TYPEMISMATCH;
}

} // namespace opcserver
