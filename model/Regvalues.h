#pragma once
// Decimal settings held as scaled integers: a raw value and a number of
// decimals, the number being raw / 10^decimals. The limits bound the raw
// value, not the number. Editors, validators and record codecs treat every
// such setting alike through the virtual queries.

#include <cstdint>
#include <string>

namespace fixed {

template <class T>
class TValParamBase {
public:
    virtual T Min() const = 0;
    virtual T Max() const = 0;
    virtual bool HasFixedPrecision() const = 0;
    virtual bool IsInteger() const = 0;
    virtual ~TValParamBase() = default;
    virtual std::int32_t Precision() const = 0;
    virtual std::int32_t MinPrecision() const = 0;
    virtual std::int32_t MaxPrecision() const = 0;

protected:
    TValParamBase() = default;
    TValParamBase(const TValParamBase&) = default;
    TValParamBase& operator=(const TValParamBase&) = default;
};

template <class T>
class TValBase : public TValParamBase<T> {
public:
    T Value = 0;

    virtual void SetRaw(T value, std::int32_t decimals) = 0;
    // NaN and infinities raise rtl::EInvalidArgument ("NaN", "Inf") and
    // leave the value as it was.
    virtual void SetDouble(double x) = 0;

    double AsDouble() const;
    std::string ToTextTrimmed() const;
    std::string ToTextFixed() const;

protected:
    TValBase() = default;
    explicit TValBase(T value) : Value(value) {}
    TValBase(const TValBase&) = default;
    TValBase& operator=(const TValBase&) = default;
};

// 1 when a is larger, -1 when smaller, 0 when the numbers are equal
// (1.50 equals 1.5).
int Compare(const TValBase<std::int32_t>& a, const TValBase<std::int32_t>& b);

// The decimals at which a type's raw Min reads as its lower bound: the
// fewest when exactly one of Min and Max is negative, else the most (Max
// always reads at the fewest). So 1..99999 at 1 to 4 decimals spans
// 0.0001..9999.9 and -99999..99999 spans -9999.9..9999.9.
std::int32_t LowerLimitPrecision(const TValParamBase<std::int32_t>& type);

// Whether the number lies within its type's bounds: the raw limits for a
// fixed precision; for a variable one Min at LowerLimitPrecision and Max at
// the fewest decimals, compared exactly with the value at its own precision.
bool IsValueInRange(const TValBase<std::int32_t>& value);

// raw / 10^precision without trailing zero decimals, with the locale's
// decimal separator and a minus sign for negatives.
std::string FixedToTextTrimmed(std::int32_t raw, std::int32_t precision);

namespace detail {
void FitPair(std::int32_t& value, std::int32_t& decimals, std::int32_t d1, std::int32_t d2,
             std::int32_t min, std::int32_t max);
void StoreFixed(std::int32_t& target, std::int32_t value, std::int32_t decimals,
                std::int32_t precision);
void StoreFloat(std::int32_t& target, std::int32_t& prec, std::int32_t value,
                std::int32_t decimals);
void StoreDouble(double x, std::int32_t d1, std::int32_t d2, std::int32_t min, std::int32_t max,
                 std::int32_t& value, std::int32_t& decimals);
}  // namespace detail

template <class T, int P, T MIN, T MAX>
class TFixedPrec : public TValBase<T> {
    static_assert(MIN <= MAX);

public:
    TFixedPrec() : TValBase<T>((MIN <= 0 && 0 <= MAX) ? T(0) : MIN) {}
    explicit TFixedPrec(T raw) : TValBase<T>(raw) {}

    T Min() const override { return MIN; }
    T Max() const override { return MAX; }
    bool HasFixedPrecision() const override { return true; }
    bool IsInteger() const override { return P == 0; }
    std::int32_t Precision() const override { return P; }
    std::int32_t MinPrecision() const override { return P; }
    std::int32_t MaxPrecision() const override { return P; }

    void SetRaw(T value, std::int32_t decimals) override {
        detail::StoreFixed(this->Value, value, decimals, P);
    }
    void SetDouble(double x) override {
        std::int32_t v = 0, d = 0;
        detail::StoreDouble(x, P, P, MIN, MAX, v, d);
        this->Value = v;
    }
};

template <class T, int P1, int P2, T MIN, T MAX>
class TFloatPrec : public TValBase<T> {
    static_assert(P1 <= P2 && MIN <= MAX);

public:
    std::int32_t Prec = 0;

    TFloatPrec() = default;
    TFloatPrec(T raw, std::int32_t decimals) : TValBase<T>(raw), Prec(decimals) {}

    T Min() const override { return MIN; }
    T Max() const override { return MAX; }
    bool HasFixedPrecision() const override { return P1 == P2; }
    bool IsInteger() const override { return P1 == 0 && P2 == 0; }
    std::int32_t Precision() const override { return Prec; }
    std::int32_t MinPrecision() const override { return P1; }
    std::int32_t MaxPrecision() const override { return P2; }

    void SetRaw(T value, std::int32_t decimals) override {
        detail::StoreFloat(this->Value, Prec, value, decimals);
    }
    void SetDouble(double x) override {
        detail::StoreDouble(x, P1, P2, MIN, MAX, this->Value, Prec);
    }
};

// The run-time form: precision range and limits are fields.
template <class T>
class TFloatPrecEx : public TValBase<T> {
public:
    std::int32_t Prec = 0;
    std::int32_t MinPrec = 0;
    std::int32_t MaxPrec = 0;
    std::int32_t MinVal = 0;
    std::int32_t MaxVal = 0;

    TFloatPrecEx() = default;
    TFloatPrecEx(T value, std::int32_t prec, std::int32_t minPrec, std::int32_t maxPrec,
                 std::int32_t minVal, std::int32_t maxVal)
        : TValBase<T>(value), Prec(prec), MinPrec(minPrec), MaxPrec(maxPrec), MinVal(minVal),
          MaxVal(maxVal) {}
    // Takes the precision range and limits of `limits` and fits the pair
    // into them.
    TFloatPrecEx(T value, std::int32_t decimals, const TValParamBase<T>& limits)
        : MinPrec(limits.MinPrecision()), MaxPrec(limits.MaxPrecision()), MinVal(limits.Min()),
          MaxVal(limits.Max()) {
        detail::FitPair(value, decimals, MinPrec, MaxPrec, MinVal, MaxVal);
        this->Value = value;
        Prec = decimals;
    }

    T Min() const override { return MinVal; }
    T Max() const override { return MaxVal; }
    bool HasFixedPrecision() const override { return MinPrec == MaxPrec; }
    bool IsInteger() const override { return MinPrec == 0 && MaxPrec == 0; }
    std::int32_t Precision() const override { return Prec; }
    std::int32_t MinPrecision() const override { return MinPrec; }
    std::int32_t MaxPrecision() const override { return MaxPrec; }

    void SetRaw(T value, std::int32_t decimals) override {
        detail::StoreFloat(this->Value, Prec, value, decimals);
    }
    void SetDouble(double x) override {
        detail::StoreDouble(x, MinPrec, MaxPrec, MinVal, MaxVal, this->Value, Prec);
    }
};

// The packed decimal word of the records: raw value in bits 0-27, decimals
// in bits 28-30, bit 31 clear. Writing fits the pair into the value's
// precision range and limits first.
std::uint32_t ToPackedDecimal(const TValBase<std::int32_t>& value);
// Reads a packed word through SetRaw (sign-extended raw, decimals as stored).
void FromPackedDecimal(TValBase<std::int32_t>& value, std::uint32_t word);

extern template class TValBase<std::int32_t>;

}  // namespace fixed
