// The bounds of fixed-point value types: whether a value lies within them
// and how they read as text.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/Regvalues.h"

using namespace fixed;

namespace {

// The value is held through its base pointer so that fixed and floating precision types can share
// one table.
struct BoundsCase {
    const char* type;
    std::shared_ptr<TValBase<int>> value;
    std::string lower, upper;
};

// The bounds come from T's template arguments, so a default-constructed value is enough to ask for
// them.
template <class T>
std::shared_ptr<TValBase<int>> Make() {
    return std::make_shared<T>();
}

// A lower bound is read at LowerLimitPrecision, not at the lowest precision: raw 1 with 1 to 4
// decimals becomes 0,0001, while -99999 becomes -9999,9.
std::string LowerText(const TValBase<int>& v) { return FixedToTextTrimmed(v.Min(), LowerLimitPrecision(v)); }
// The upper bound is read at the lowest precision, where a raw number is worth the most: 99999 at
// one decimal is 9999,9.
std::string UpperText(const TValBase<int>& v) { return FixedToTextTrimmed(v.Max(), v.MinPrecision()); }

}  // namespace

TEST(FixedRange, BoundsOfTheRegulatorValueTypesAsText) {
    const std::vector<BoundsCase> cases = {
        {"float 1-6 signed", Make<TFloatPrec<int, 1, 6, -9999999, 9999999>>(), "-999999,9", "999999,9"},
        {"float 1-4 from 0", Make<TFloatPrec<int, 1, 4, 0, 99999>>(), "0", "9999,9"},
        {"float 1-4 from 1", Make<TFloatPrec<int, 1, 4, 1, 99999>>(), "0,0001", "9999,9"},
        {"float 1-4 signed", Make<TFloatPrec<int, 1, 4, -99999, 99999>>(), "-9999,9", "9999,9"},
        {"fixed 4", Make<TFixedPrec<int, 4, 0, 10000>>(), "0", "1"},
        {"fixed 1 word", Make<TFixedPrec<int, 1, 0, 65535>>(), "0", "6553,5"},
        {"fixed 3", Make<TFixedPrec<int, 3, 100, 10000>>(), "0,1", "10"},
        {"fixed 1 signed", Make<TFixedPrec<int, 1, -1000, 1000>>(), "-100", "100"},
    };
    for (const BoundsCase& c : cases) {
        EXPECT_EQ(LowerText(*c.value), c.lower) << c.type;
        EXPECT_EQ(UpperText(*c.value), c.upper) << c.type;
    }
}

TEST(FixedRange, ValuesAgainstTheirBounds) {
    struct Case {
        std::int32_t raw, precision;
        bool inside;
    };
    // Pb: 0.0001 .. 9999.9 at 1 to 4 decimals.
    const std::vector<Case> pb = {
        {1, 4, true},      {0, 4, false},       {0, 1, false},     {99999, 1, true},  {999990, 2, true},
        {999991, 2, false}, {100000, 1, false}, {99999, 0, false}, {9999, 0, true},   {-1, 4, false},
    };
    // Both bounds are inclusive: 999990/2 is 9999.90 and passes, 999991/2 is 9999.91 and fails.
    // Precision 0 lies below the type's lowest precision, yet 9999/0 passes, because the check
    // concerns the number and not its precision.
    for (const Case& c : pb) {
        TFloatPrec<int, 1, 4, 1, 99999> v(c.raw, c.precision);
        EXPECT_EQ(IsValueInRange(v), c.inside) << c.raw << "/" << c.precision;
    }
    // FF gain: -9999.9 .. 9999.9; the lower bound is read at one decimal.
    const std::vector<Case> gain = {{-99999, 1, true}, {-999990, 2, true}, {-999991, 2, false}, {-100000, 1, false}};
    for (const Case& c : gain) {
        TFloatPrec<int, 1, 4, -99999, 99999> v(c.raw, c.precision);
        EXPECT_EQ(IsValueInRange(v), c.inside) << c.raw << "/" << c.precision;
    }
    // Fixed precision compares the raw values alone.
    for (const Case& c : {Case{10000, 4, true}, Case{10001, 4, false}, Case{0, 4, true}, Case{-1, 4, false}}) {
        // The constructor takes the raw value alone; the precision in the case serves no purpose
        // here.
        TFixedPrec<int, 4, 0, 10000> v(c.raw);
        EXPECT_EQ(IsValueInRange(v), c.inside) << c.raw;
    }
    // Extremes of the stored precision stay exact in 64 bits.
    TFloatPrec<int, 0, 9, -2000000000, 2000000000> wide(2000000000, 9);
    // 2000000000 at nine decimals is 2.0. Bringing the bound to that scale gives 2e18, which still
    // fits a signed 64-bit integer.
    EXPECT_TRUE(IsValueInRange(wide));
    TFloatPrec<int, 0, 9, -2000000000, 2000000000> wider(2000000000, 0);
    // Without decimals the value equals the upper bound itself.
    EXPECT_TRUE(IsValueInRange(wider));
}

TEST(FixedRange, TrimmedText) {
    struct Case {
        std::int32_t raw, precision;
        std::string text;
    };
    // Trimming removes zeros after the separator but leaves those of the whole part: -1000/1 gives
    // -100, not -1.
    for (const Case& c : {Case{12500, 3, "12,5"}, Case{-5, 1, "-0,5"}, Case{0, 4, "0"}, Case{100, 2, "1"},
                          Case{-1000, 1, "-100"}, Case{7, 0, "7"}})
        EXPECT_EQ(FixedToTextTrimmed(c.raw, c.precision), c.text) << c.raw << "/" << c.precision;
}
