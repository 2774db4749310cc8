/*
 * Checks how fixed-point numbers, kept as a raw integer plus a count of decimals, are set,
 * compared, printed and packed into 32-bit words. SetDouble fits its input to the limits of the
 * type, while SetRaw stores what it is given after rescaling or normalising, even outside those
 * limits. ToPackedDecimal applies precision range and limits before writing; FromPackedDecimal
 * only normalises. Tests that expect text first pin the format settings, since the decimal
 * separator is shared state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/Regvalues.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"

using namespace fixed;

namespace {

using Tenths1To250 = TFixedPrec<int, 1, 1, 250>;
using Float1To4Pos = TFloatPrec<int, 1, 4, 1, 99999>;
using Float1To4NonNeg = TFloatPrec<int, 1, 4, 0, 99999>;
using Float1To6 = TFloatPrec<int, 1, 6, -9999999, 9999999>;

rtl::TFormatSettings PointSettings() {
    rtl::TFormatSettings s;
    s.DecimalSeparator = '.';
    return s;
}

}  // namespace

TEST(FixedValues, DefaultsAndQueries) {
    // A fixed value starts at zero if the limits allow it, otherwise at the limit nearest to zero:
    // 100 for 100..22000, but 0 for -1000..1000.
    EXPECT_EQ((TFixedPrec<int, 2, 100, 22000>().Value), 100);
    EXPECT_EQ((TFixedPrec<int, 1, -1000, 1000>().Value), 0);
    EXPECT_EQ(Tenths1To250().Value, 1);
    // A floating precision value starts at raw 0 with 0 decimals, even though its lower limit is
    // 1.
    const TFloatPrec<int, 1, 6, 1, 9999999> f;
    EXPECT_EQ(f.Value, 0);
    EXPECT_EQ(f.Precision(), 0);
    const TFloatPrecEx<int> ex;
    for (int field : {ex.Value, ex.Prec, ex.MinPrec, ex.MaxPrec, ex.MinVal, ex.MaxVal}) EXPECT_EQ(field, 0);

    // Binding to a const reference keeps the temporary alive to the end of the test, and the
    // queries go through the base class.
    const TValParamBase<int>& fixedBase = Tenths1To250();
    EXPECT_TRUE(fixedBase.HasFixedPrecision());
    EXPECT_FALSE(fixedBase.IsInteger());
    EXPECT_EQ(fixedBase.Min(), 1);
    EXPECT_EQ(fixedBase.Max(), 250);
    EXPECT_TRUE((TFixedPrec<int, 0, 0, 100>().IsInteger()));

    const Float1To4Pos range;
    EXPECT_FALSE(range.HasFixedPrecision());
    EXPECT_EQ(range.MinPrecision(), 1);
    EXPECT_EQ(range.MaxPrecision(), 4);
    // The arguments are value, precision, lowest and highest precision, then the limits. Equal
    // lowest and highest precision make the value count as fixed.
    const TFloatPrecEx<int> fixedEx(0, 2, 2, 2, 0, 10);
    EXPECT_TRUE(fixedEx.HasFixedPrecision());
    EXPECT_FALSE(fixedEx.IsInteger());
}

TEST(FixedValues, FixedPrecSetDoubleAndSetRaw) {
    struct Case {
        double x;
        int raw;
    } cases[] = {{3.14159, 31}, {0.0, 1}, {-5.0, 1}, {1e10, 250}, {25.0, 250}, {25.04, 250},
                 {0.15, 2}};
    // The input is rounded to one decimal and clamped to 1..250. 0.15 must give 2 although its
    // binary form lies slightly below 0.15.
    for (const auto& c : cases) {
        Tenths1To250 v;
        v.SetDouble(c.x);
        EXPECT_EQ(v.Value, c.raw) << c.x;
        EXPECT_EQ(v.Precision(), 1);
    }

    struct RawCase {
        int raw, decimals, stored;
    } raws[] = {{314, 2, 31}, {5, 0, 50}, {0, 3, 0}, {315, 2, 32}, {-315, 2, -32}, {9999, 1, 9999}};
    // SetRaw rescales to the one decimal of the type, with halves going away from zero: 315/2 is
    // 3.15 and becomes 32, -315/2 becomes -32.
    for (const auto& c : raws) {
        Tenths1To250 v;
        v.SetRaw(c.raw, c.decimals);
        EXPECT_EQ(v.Value, c.stored) << c.raw << "/" << c.decimals;  // never clamped to the limits
    }
}

TEST(FixedValues, FloatPrecSetDouble) {
    struct Case {
        double x;
        int raw, decimals;
    } pos[] = {{0.00001, 1, 4}, {123456789.0, 99999, 1}, {1.5, 15, 1}, {1.23456, 12346, 4},
               {9999.96, 99999, 1}};
    // The fewest decimals that hold the value are kept: 1.5 is 15/1, while 1.23456 needs four and
    // rounds to 12346/4. 9999.96 would round to 10000.0 at one decimal, so it ends at the limit
    // 99999/1.
    for (const auto& c : pos) {
        Float1To4Pos v;
        v.SetDouble(c.x);
        EXPECT_EQ(v.Value, c.raw) << c.x;
        EXPECT_EQ(v.Prec, c.decimals) << c.x;
    }
    Float1To4NonNeg nonNeg;
    nonNeg.SetDouble(-1.0);
    EXPECT_EQ(nonNeg.Value, 0);
    // A clamped zero gets the lowest precision of the type, 1, unlike a default-constructed value,
    // which has 0.
    EXPECT_EQ(nonNeg.Prec, 1);

    Float1To6 wide;
    wide.SetDouble(-2.5);
    EXPECT_EQ(wide.Value, -25);
    EXPECT_EQ(wide.Prec, 1);
}

TEST(FixedValues, SetDoubleRefusesNaNAndInfinityAndKeepsValue) {
    Float1To6 v(1234, 2);
    try {
        v.SetDouble(std::numeric_limits<double>::quiet_NaN());
        // FAIL leaves the test at once, so the later checks run only if the exception came.
        FAIL() << "NaN accepted";
    } catch (const rtl::EInvalidArgument& e) {
        EXPECT_EQ(e.Message(), "NaN");
    }
    try {
        v.SetDouble(-std::numeric_limits<double>::infinity());
        FAIL() << "infinity accepted";
    } catch (const rtl::EInvalidArgument& e) {
        EXPECT_EQ(e.Message(), "Inf");
    }
    // The refusal must come before either field is changed.
    EXPECT_EQ(v.Value, 1234);
    EXPECT_EQ(v.Prec, 2);

    Tenths1To250 f;
    f.SetRaw(77, 1);
    EXPECT_THROW(f.SetDouble(std::numeric_limits<double>::infinity()), rtl::EInvalidArgument);
    EXPECT_EQ(f.Value, 77);
}

TEST(FixedValues, FloatPrecSetRawNormalises) {
    struct Case {
        int raw, decimals, value, prec;
    } cases[] = {{1500, 3, 15, 1}, {100, 2, 1, 0}, {0, 5, 0, 0}, {7, 12, 0, 0},
                 {15, 10, 2, 9},   {-120, 1, -12, 0}, {5, -1, 50, 0}};
    // Trailing zeros are dropped with their decimals, so 1500/3 becomes 15/1. More than nine
    // decimals are first rounded to nine: 15/10 becomes 2/9, and 7/12 vanishes to 0/0. Negative
    // decimals multiply: 5/-1 is 50/0.
    for (const auto& c : cases) {
        Float1To4Pos v;  // limits and precision range are not applied
        v.SetRaw(c.raw, c.decimals);
        EXPECT_EQ(v.Value, c.value) << c.raw << "/" << c.decimals;
        EXPECT_EQ(v.Prec, c.prec) << c.raw << "/" << c.decimals;
    }
    TFloatPrecEx<int> ex(0, 0, 1, 4, 0, 100);
    ex.SetRaw(123456, 4);
    EXPECT_EQ(ex.Value, 123456);  // out of [0, 100] but stored as read
    EXPECT_EQ(ex.Prec, 4);
}

TEST(FixedValues, FloatPrecExTakesLimitsOfAnotherValue) {
    const Float1To4Pos limits;
    const TFloatPrecEx<int> ex(5, 0, limits);  // 5 raised to the lowest precision
    EXPECT_EQ(ex.MinPrec, 1);
    EXPECT_EQ(ex.MaxPrec, 4);
    EXPECT_EQ(ex.MinVal, 1);
    EXPECT_EQ(ex.MaxVal, 99999);
    EXPECT_EQ(ex.Value, 50);
    EXPECT_EQ(ex.Prec, 1);

    TFloatPrecEx<int> runtime(0, 0, 1, 6, -9999999, 9999999);
    runtime.SetDouble(0.5);
    EXPECT_EQ(runtime.Value, 5);
    EXPECT_EQ(runtime.Prec, 1);
}

TEST(FixedValues, CompareIsNumeric) {
    struct Case {
        int a, da, b, db, result;
    } cases[] = {{150, 2, 15, 1, 0}, {-1, 0, 5, 1, -1}, {16, 1, 150, 2, 1},
                 {0, 0, 0, 3, 0},    {-5, 1, -50, 2, 0}, {2147483647, 0, 2147483647, 9, 1}};
    for (const auto& c : cases) {
        const Float1To6 a(c.a, c.da), b(c.b, c.db);
        // The last case scales 2147483647 by 10^9 to reach a common precision, about 2.1e18, which
        // needs 64-bit arithmetic.
        EXPECT_EQ(Compare(a, b), c.result) << c.a << "/" << c.da << " vs " << c.b << "/" << c.db;
        // Swapping the arguments must only turn the sign.
        EXPECT_EQ(Compare(b, a), -c.result);
    }
    // Across kinds: a fixed value compares by its fixed precision.
    EXPECT_EQ(Compare(Tenths1To250(25), Float1To6(25, 1)), 0);
}

TEST(FixedValues, AsDoubleAndTexts) {
    rtl::ScopedFormatSettings pinned(PointSettings());
    EXPECT_DOUBLE_EQ(Float1To6(-25, 1).AsDouble(), -2.5);
    EXPECT_DOUBLE_EQ(Tenths1To250(31).AsDouble(), 3.1);

    EXPECT_EQ(Float1To6(-5, 1).ToTextTrimmed(), "-0.5");
    EXPECT_EQ(Float1To6(1500, 3).ToTextTrimmed(), "1.5");
    EXPECT_EQ(Float1To6(0, 2).ToTextTrimmed(), "0");
    // The fixed form keeps as many decimals as the value stores, including zeros, where the
    // trimmed form would give -1.5.
    EXPECT_EQ(Float1To6(-150, 2).ToTextFixed(), "-1.50");
    EXPECT_EQ(Float1To6(5, 2).ToTextFixed(), "0.05");
    EXPECT_EQ(Float1To6(0, 2).ToTextFixed(), "0.00");
}

TEST(FixedValues, TextsUseTheLocaleSeparator) {
    // The default settings are the users' own: a comma.
    rtl::ScopedFormatSettings defaults{rtl::TFormatSettings()};
    EXPECT_EQ(Float1To6(-150, 2).ToTextFixed(), "-1,50");
    EXPECT_EQ(Float1To6(25, 1).ToTextTrimmed(), "2,5");
}

TEST(FixedValues, PackedDecimalWords) {
    Float1To6 v;
    v.SetDouble(-2.5);
    // The top hex digit carries the precision, 1, and the low 28 bits hold -25 in two's
    // complement, 0xFFFFFE7.
    EXPECT_EQ(ToPackedDecimal(v), 0x1FFFFFE7u);

    // Writing fits into the precision range and limits first.
    EXPECT_EQ(ToPackedDecimal(Float1To4Pos(5, 0)), 0x10000032u);        // 5 -> 5.0
    EXPECT_EQ(ToPackedDecimal(Float1To4Pos(1234567, 2)), 0x1001869Fu);  // -> 99999 / 1
    EXPECT_EQ(ToPackedDecimal(Float1To4Pos(123456, 6)), 0x400004D3u);   // -> 1235 / 4

    struct Word {
        std::uint32_t word;
        int value, prec;
    } words[] = {{0x1FFFFFE7u, -25, 1}, {0x30000FA0u, 4, 0}, {0x9000000Fu, 15, 1},
                 {0x08000000u, -134217728, 0}};
    // Reading sign-extends 28 bits and normalises: 0x30000FA0 is 4000/3, stored as 4/0. Bit 31
    // takes no part in the precision, so a top digit of 9 reads as 1. The last word is the lowest
    // 28-bit value and stays, though far below the type's limit.
    for (const auto& w : words) {
        Float1To6 r;
        FromPackedDecimal(r, w.word);
        EXPECT_EQ(r.Value, w.value) << std::hex << w.word;
        EXPECT_EQ(r.Prec, w.prec) << std::hex << w.word;
    }
}
