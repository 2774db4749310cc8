#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/Regfixed.h"
#include "platform/Exception.h"
#include "platform/FormatSettings.h"

namespace {

TEST(Fixed, Texts) {
    rtl::ScopedFormatSettings scoped;
    scoped.Settings().DecimalSeparator = ',';
    struct Case {
        std::int32_t Value;
        int Decimals;
        const char* Plain;
        const char* Trimmed;
    };
    const Case cases[] = {
        {12345, 3, "12,345", "12,345"},
        {12300, 3, "12,300", "12,3"},
        {1000, 3, "1,000", "1"},
        {0, 2, "0,00", "0"},
        {-5, 2, "-0,05", "-0,05"},
        {-5, 1, "-0,5", "-0,5"},
        {7, 0, "7", "7"},
        {-120, 2, "-1,20", "-1,2"},
        {5, -1, "5", "5"},
        {std::numeric_limits<std::int32_t>::min(), 9, "-2,147483648", "-2,147483648"},
        {1, 12, "0,000000000001", "0,000000000001"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFixed(c.Value, c.Decimals), c.Plain) << c.Value << '/' << c.Decimals;
        EXPECT_EQ(FormatFixedTrim(c.Value, c.Decimals), c.Trimmed) << c.Value << '/' << c.Decimals;
    }
    scoped.Settings().DecimalSeparator = '.';
    EXPECT_EQ(FormatFixed(12345, 2), "123.45");
}

TEST(Fixed, FromDouble) {
    struct Case {
        double X;
        int Dl, Dh;
        std::int32_t Min, Max;
        std::int32_t Value;
        int Decimals;
    };
    const Case cases[] = {
        {1234567890.0, 0, 3, -2147483647 - 1, 2147483647, 2147483647, 0},
        {-1234567890.0, 1, 3, -2147483647 - 1, 2147483647, -2147483647 - 1, 1},
        {-0.0001234, 0, 9, -999999999, 999999999, -1234, 7},
        {3.14159, 0, 2, -99999, 99999, 314, 2},
        {2.5, 0, 0, -99999, 99999, 3, 0},
        {0.0, 1, 4, -10, 10, 0, 1},
        {12.5, 0, 3, -100, 100, 13, 0},     // limits bound the mantissa: decimals go first
        {1234.0, 0, 3, -100, 100, 100, 0},  // over max even without decimals
    };
    for (const Case& c : cases) {
        const auto [v, d] = FixedFromDouble(c.X, c.Dl, c.Dh, c.Min, c.Max);
        EXPECT_EQ(v, c.Value) << c.X;
        EXPECT_EQ(d, c.Decimals) << c.X;
    }
    std::int32_t v = 1234;
    int d = 2;
    FixedClamp(v, d, 0, 1, -99999, 99999);
    EXPECT_EQ(v, 123);
    EXPECT_EQ(d, 1);
    EXPECT_EQ(FixedIntDigits(-10.0), 2);
}

TEST(Fixed, NanAndInfinityRaise) {
    const struct {
        double X;
        const char* Message;
    } cases[] = {{std::nan(""), "NaN"}, {INFINITY, "Inf"}, {-INFINITY, "Inf"}};
    for (const auto& c : cases) {
        try {
            FixedFromDouble(c.X, 0, 3, -1000, 1000);
            ADD_FAILURE() << "no error for " << c.Message;
        } catch (const rtl::EInvalidArgument& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

}  // namespace
