#include "model/Regvalues.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "base/Regfixed.h"
#include "base/pdec.h"

namespace fixed {

namespace {

constexpr std::int32_t I32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t I32Max = std::numeric_limits<std::int32_t>::max();

// 10^n for n in 0..18.
std::int64_t Pow10(int n) {
    std::int64_t p = 1;
    while (n-- > 0) p *= 10;
    return p;
}

}  // namespace

namespace detail {

void FitPair(std::int32_t& value, std::int32_t& decimals, std::int32_t d1, std::int32_t d2,
             std::int32_t min, std::int32_t max) {
    int d = decimals;
    FixedClamp(value, d, d1, d2, min, max);
    decimals = d;
}

void StoreFixed(std::int32_t& target, std::int32_t value, std::int32_t decimals,
                std::int32_t precision) {
    FitPair(value, decimals, precision, precision, I32Min, I32Max);
    target = value;
}

void StoreFloat(std::int32_t& target, std::int32_t& prec, std::int32_t value,
                std::int32_t decimals) {
    FitPair(value, decimals, 0, 9, I32Min, I32Max);
    target = value;
    prec = decimals;
}

void StoreDouble(double x, std::int32_t d1, std::int32_t d2, std::int32_t min, std::int32_t max,
                 std::int32_t& value, std::int32_t& decimals) {
    // Raises for NaN and infinities before anything is stored.
    const auto [v, d] = FixedFromDouble(x, d1, d2, min, max);
    value = v;
    decimals = d;
}

}  // namespace detail

template <class T>
double TValBase<T>::AsDouble() const {
    const std::int32_t p = this->Precision();
    if (p <= 0) return static_cast<double>(Value) * static_cast<double>(Pow10(-p < 10 ? -p : 10));
    return static_cast<double>(Value) / static_cast<double>(Pow10(p > 10 ? 10 : p));
}

template <class T>
std::string TValBase<T>::ToTextTrimmed() const {
    return FormatFixedTrim(Value, this->Precision());
}

template <class T>
std::string TValBase<T>::ToTextFixed() const {
    return FormatFixed(Value, this->Precision());
}

template class TValBase<std::int32_t>;

int Compare(const TValBase<std::int32_t>& a, const TValBase<std::int32_t>& b) {
    std::int64_t va = a.Value;
    std::int64_t vb = b.Value;
    const std::int32_t pa = a.Precision();
    const std::int32_t pb = b.Precision();
    // Stored precisions lie within 0..9, so the scaled values fit 64 bits.
    if (pa < pb)
        va *= Pow10(pb - pa);
    else if (pb < pa)
        vb *= Pow10(pa - pb);
    return va > vb ? 1 : (va < vb ? -1 : 0);
}

std::int32_t LowerLimitPrecision(const TValParamBase<std::int32_t>& type) {
    const bool oneNegative = (type.Min() < 0) != (type.Max() < 0);
    return oneNegative ? type.MinPrecision() : type.MaxPrecision();
}

bool IsValueInRange(const TValBase<std::int32_t>& value) {
    if (value.HasFixedPrecision()) return value.Min() <= value.Value && value.Value <= value.Max();
    // Every precision is one of 0..9 here, so each side scaled to the
    // largest of them still fits 64 bits.
    const std::int32_t p = value.Precision();
    const std::int32_t pMin = LowerLimitPrecision(value);
    const std::int32_t pMax = value.MinPrecision();
    const std::int32_t common = std::max({p, pMin, pMax});
    const auto scaled = [common](std::int64_t raw, std::int32_t precision) {
        return raw * Pow10(common - precision);
    };
    const std::int64_t v = scaled(value.Value, p);
    return scaled(value.Min(), pMin) <= v && v <= scaled(value.Max(), pMax);
}

std::string FixedToTextTrimmed(std::int32_t raw, std::int32_t precision) {
    return FormatFixedTrim(raw, precision);
}

std::uint32_t ToPackedDecimal(const TValBase<std::int32_t>& value) {
    return pdec_pack_fit(value.Value, value.Precision(), value.MinPrecision(),
                         value.MaxPrecision(), value.Min(), value.Max());
}

void FromPackedDecimal(TValBase<std::int32_t>& value, std::uint32_t word) {
    std::uint32_t raw = word & 0x0FFFFFFFu;
    if (raw & 0x08000000u) raw |= 0xF0000000u;
    value.SetRaw(static_cast<std::int32_t>(raw), static_cast<std::int32_t>((word >> 28) & 0x7u));
}

}  // namespace fixed
