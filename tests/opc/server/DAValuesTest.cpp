#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "opc/server/DAValues.h"

using namespace opcserver;

TEST(DAValues, FloatQualityFromBitPattern) {
    struct Case {
        std::uint32_t bits;
        std::uint16_t quality;
    };
    const Case cases[] = {
        {0xFFFFFFFF, 0x20}, {0x7FC00000, 0x10}, {0xFFC00000, 0x10}, {0x7FC00001, 0x10},
        {0x7F800001, 0x10}, {0xFFFFFFFE, 0x10}, {0xFF800000, 0x01}, {0x7F800000, 0x02},
        {0x3FC00000, 0xC0}, {0x00000000, 0xC0}, {0x80000000, 0xC0}, {0x7F7FFFFF, 0xC0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(FloatQuality(std::bit_cast<float>(c.bits)), c.quality);
    }
}

TEST(DAValues, SetFloatValueWithAndWithoutReplacement) {
    struct Case {
        std::uint32_t bits;
        bool replace;
        std::uint16_t quality;
        float stored;
    };
    const Case cases[] = {
        {0x3FC00000, true, 0xC0, 1.5f},  {0x7F800000, true, 0x02, 0.0f}, {0xFF800000, true, 0x01, 0.0f},
        {0x7FC00001, true, 0x10, 0.0f},  {0x7F800000, false, 0x02, INFINITY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        Value value = Value::FromR8(9);
        std::uint16_t quality = 0;
        SetFloatValue(NanReplacement{c.replace, 0.0f}, std::bit_cast<float>(c.bits), value, quality);
        EXPECT_EQ(quality, c.quality);
        ASSERT_EQ(value.Type(), VarType::R4);
        EXPECT_EQ(value.AsFloat(), c.stored);
    }
    // Waiting for data leaves the caller's value, even with replacement on.
    Value value = Value::FromUI2(7);
    std::uint16_t quality = 0;
    SetFloatValue(NanReplacement{true, 0.0f}, std::bit_cast<float>(0xFFFFFFFFu), value, quality);
    EXPECT_EQ(quality, 0x20);
    EXPECT_EQ(value, Value::FromUI2(7));
}

TEST(DAValues, SetDoubleValueFollowsTheFloatRules) {
    Value value;
    std::uint16_t quality = 0;
    SetDoubleValue({}, -INFINITY, value, quality);
    EXPECT_EQ(quality, 0x01);
    SetDoubleValue({}, INFINITY, value, quality);
    EXPECT_EQ(quality, 0x02);
    SetDoubleValue({true, 5.0f}, std::nan("7"), value, quality);
    EXPECT_EQ(quality, 0x10);
    EXPECT_EQ(value, Value::FromR8(5.0));
    value = Value::FromDate(1.0);
    SetDoubleValue({true, 5.0f}, 45000.25, value, quality);
    EXPECT_EQ(quality, 0xC0);
    EXPECT_EQ(value, Value::FromDate(45000.25));
    value = Value::FromR8(3);
    SetDoubleValue({true, 5.0f}, std::bit_cast<double>(0xFFFFFFFFFFFFFFFFull), value, quality);
    EXPECT_EQ(quality, 0x20);
    EXPECT_EQ(value, Value::FromR8(3));
}

TEST(DAValues, ErrorTextsAndLocales) {
    EXPECT_EQ(ErrorTextId(0xC0048300), 200u);
    EXPECT_EQ(ErrorTextId(0xC0048306), 206u);
    EXPECT_EQ(ErrorTextId(0xC0048400), 207u);
    EXPECT_EQ(ErrorTextId(0xC0048406), 213u);
    EXPECT_EQ(ErrorTextId(0xC0048408), 214u);
    EXPECT_FALSE(ErrorTextId(0xC0048407));
    EXPECT_FALSE(ErrorTextId(0xC0048307));
    EXPECT_FALSE(ErrorTextId(S_OK));
    auto locales = DALocales();
    EXPECT_EQ(std::vector<std::uint32_t>(locales.begin(), locales.end()),
              (std::vector<std::uint32_t>{0, 9, 0x800, 0x400, 0x409, 0x419, 0x19}));
}
