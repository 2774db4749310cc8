#include "opc/server/DAValues.h"

#include <bit>
#include <cmath>

namespace opcserver {

namespace {

constexpr std::uint32_t FloatAllOnes = 0xFFFFFFFFu;
constexpr std::uint64_t DoubleAllOnes = 0xFFFFFFFFFFFFFFFFull;

struct ErrorText {
    HRESULT code;
    std::uint32_t id;
};

constexpr std::array<ErrorText, 15> ErrorTexts{{
    {0xC0048300, 200}, {0xC0048301, 201}, {0xC0048302, 202}, {0xC0048303, 203}, {0xC0048304, 204},
    {0xC0048305, 205}, {0xC0048306, 206}, {0xC0048400, 207}, {0xC0048401, 208}, {0xC0048402, 209},
    {0xC0048403, 210}, {0xC0048404, 211}, {0xC0048405, 212}, {0xC0048406, 213}, {0xC0048408, 214},
}};

constexpr std::array<std::uint32_t, 7> Locales{0, 9, 0x800, 0x400, 0x409, 0x419, 0x19};

template <typename T>
std::uint16_t SpecialQuality(T v)
{
    // Any NaN is a failed sensor, whatever its payload.
    if (std::isnan(v))
        return QualitySensorFailure;
    if (std::isinf(v))
        return v < 0 ? QualityBadLowLimited : QualityBadHighLimited;
    return QualityGoodValue;
}

bool IsBad(std::uint16_t quality) { return (quality & 0xC0) == 0; }

} // namespace

std::uint16_t FloatQuality(float v)
{
    if (std::bit_cast<std::uint32_t>(v) == FloatAllOnes)
        return QualityWaitingForData;
    return SpecialQuality(v);
}

std::uint16_t DoubleQuality(double v)
{
    if (std::bit_cast<std::uint64_t>(v) == DoubleAllOnes)
        return QualityWaitingForData;
    return SpecialQuality(v);
}

void SetFloatValue(const NanReplacement& replacement, float v, Value& value, std::uint16_t& quality)
{
    quality = FloatQuality(v);
    if (quality == QualityWaitingForData)
        return;
    value.SetR4(IsBad(quality) && replacement.on ? replacement.value : v);
}

void SetDoubleValue(const NanReplacement& replacement, double v, Value& value, std::uint16_t& quality)
{
    quality = DoubleQuality(v);
    if (quality == QualityWaitingForData)
        return;
    double stored = IsBad(quality) && replacement.on ? double(replacement.value) : v;
    // A date item stays a date.
    if (value.Type() == VarType::Date)
        value.SetDate(stored);
    else
        value.SetR8(stored);
}

std::optional<std::uint32_t> ErrorTextId(HRESULT code)
{
    for (const ErrorText& e : ErrorTexts)
        if (e.code == code)
            return e.id;
    return std::nullopt;
}

std::span<const std::uint32_t> DALocales() { return Locales; }

} // namespace opcserver
