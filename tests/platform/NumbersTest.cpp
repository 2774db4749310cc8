#include "platform/Numbers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"

namespace {

TEST(Numbers, IntegerToText) {
    EXPECT_EQ(rtl::IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
    EXPECT_EQ(rtl::IntToStr(-7), "-7");
    EXPECT_EQ(rtl::UIntToStr(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(rtl::IntToHex(255, 4), "00FF");
    EXPECT_EQ(rtl::IntToHex(0xABCDEF, 2), "ABCDEF");
    EXPECT_EQ(rtl::IntToHex(std::uint8_t{0}, 0), "0");
    EXPECT_EQ(rtl::IntToHex(std::int32_t{-1}, 0), "FFFFFFFF");
    EXPECT_EQ(rtl::IntToHex(std::int16_t{-1}, 4), "FFFFFFFF");
    EXPECT_EQ(rtl::IntToHex(std::int64_t{-1}, 2), "FFFFFFFFFFFFFFFF");
    EXPECT_EQ(rtl::IntToHex(std::uint64_t{0x1234}, 8), "00001234");
}

// Against printf's %0*u: the edges of the range and of each digit count,
// and random values, at every least width up to twelve; nothing is written
// past the end returned.
TEST(Numbers, PutDecimalAgreesWithPrintf) {
    std::vector<std::uint32_t> values = {0, 1, 9, 10, 99, 100, 999, 1000, 65535, 999999999, 1000000000,
                                         std::numeric_limits<std::uint32_t>::max()};
    std::mt19937 rng(42);
    for (int i = 0; i < 2000; ++i) values.push_back(static_cast<std::uint32_t>(rng()) >> (rng() % 32));
    for (std::uint32_t v : values) {
        for (unsigned width = 0; width <= 12; ++width) {
            char expected[32];
            std::snprintf(expected, sizeof expected, "%0*u", static_cast<int>(width), v);
            char out[32];
            std::fill(std::begin(out), std::end(out), '#');
            char* end = rtl::PutDecimal(out, v, width);
            ASSERT_EQ(std::string(out, static_cast<std::size_t>(end - out)), expected) << v << " width " << width;
            EXPECT_EQ(*end, '#');
        }
    }
}

TEST(Numbers, NumberedTextAgreesWithTheFormat) {
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"", 0}, {"a", 1}, {"ДВ", 9}, {"ip", 10}, {"Рег", 99}, {"СМ", 100}, {"x", 65535}, {"DO", 4294967295u},
        // Prefixes at and past the longest built on the stack, with the widest number.
        {"Канал вход No", 4294967295u}, {"Канал вход №", 4294967295u}, {"Дискретный вход канала №", 7},
    };
    for (const auto& [prefix, n] : cases) EXPECT_EQ(rtl::NumberedText(prefix, n), rtl::Format("%s%u", prefix, n));
}

TEST(Numbers, TextToInteger) {
    struct Case {
        const char* Text;
        std::int32_t Value;
    };
    const Case good[] = {
        {"123", 123},         {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"2147483647", 2147483647}, {"+5", 5},
        {"  42", 42},         {"007", 7},
        {"$FF", 255},         {"0x1f", 31},
        {"X10", 16},          {"$FFFFFFFF", -1},
        {"$80000000", std::numeric_limits<std::int32_t>::min()},
        {"-$10", -16},        {"0", 0},
    };
    for (const Case& c : good) {
        EXPECT_EQ(rtl::StrToInt(c.Text), c.Value) << c.Text;
        std::int32_t v = 0;
        EXPECT_TRUE(rtl::TryStrToInt(c.Text, v)) << c.Text;
        EXPECT_EQ(v, c.Value);
    }
    const char* bad[] = {"",    " ",     "abc", "12 ",  "1 2",   "2147483648", "-2147483649",
                         "$100000000", "0x", "$",  "1.5", "--1", "+",  "\t1", "1e3", "$G"};
    for (const char* text : bad) {
        std::int32_t v = 99;
        EXPECT_FALSE(rtl::TryStrToInt(text, v)) << text;
        EXPECT_EQ(rtl::StrToIntDef(text, -3), -3) << text;
        EXPECT_THROW(rtl::StrToInt(text), rtl::EConvertError) << text;
    }
    try {
        rtl::StrToInt("abc");
        ADD_FAILURE();
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(e.Message(), "'abc' is not a valid integer value");
    }
}

TEST(Numbers, TextToInt64) {
    EXPECT_EQ(rtl::StrToInt64("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(rtl::StrToInt64("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(rtl::StrToInt64("$FFFFFFFFFFFFFFFF"), -1);
    EXPECT_EQ(rtl::StrToInt64("4294967296"), 4294967296LL);
    EXPECT_EQ(rtl::StrToInt64Def("9223372036854775808", 1), 1);
    EXPECT_EQ(rtl::StrToInt64Def("$10000000000000000", 2), 2);
    EXPECT_THROW(rtl::StrToInt64("12x"), rtl::EConvertError);
}

TEST(Numbers, TextToFloatWithTheDecimalSeparator) {
    struct Case {
        const char* Text;
        double Value;
    };
    const Case good[] = {{"1,5", 1.5},     {" -2,25 ", -2.25}, {"1e3", 1000},  {"1,5E-2", 0.015},
                         {",5", 0.5},      {"5,", 5},          {"+7", 7},      {"0", 0},
                         {"1,7976931348623157e308", std::numeric_limits<double>::max()}};
    for (const Case& c : good) {
        EXPECT_EQ(rtl::StrToFloat(c.Text), c.Value) << c.Text;
        double v = 0;
        EXPECT_TRUE(rtl::TryStrToFloat(c.Text, v)) << c.Text;
    }
    const char* bad[] = {"1.5", "",   "abc", "1 000", "1\u00A0000", "1e", "1e+", ",",
                         "1,5,", "1e400", "nan", "inf", "- 1",  "0x10", "1,5x"};
    for (const char* text : bad) {
        double v = 0;
        EXPECT_FALSE(rtl::TryStrToFloat(text, v)) << text;
        EXPECT_THROW(rtl::StrToFloat(text), rtl::EConvertError) << text;
    }
    try {
        rtl::StrToFloat("1.5");
        ADD_FAILURE();
    } catch (const rtl::EConvertError& e) {
        EXPECT_EQ(e.Message(), "'1.5' is not a valid floating point value");
    }
    rtl::TFormatSettings dot;
    dot.DecimalSeparator = '.';
    EXPECT_EQ(rtl::StrToFloat("1.5", dot), 1.5);
    EXPECT_THROW(rtl::StrToFloat("1,5", dot), rtl::EConvertError);
    EXPECT_EQ(rtl::StrToFloatDef("x", 2.5), 2.5);
}

TEST(Numbers, FloatToStrGeneralFifteenDigits) {
    struct Case {
        double Value;
        const char* Text;
    };
    const Case cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {1.5, "1,5"},
        {-2.25, "-2,25"},
        {0.1 + 0.2, "0,3"},
        {1.0 / 3, "0,333333333333333"},
        {2.0 / 3, "0,666666666666667"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {999999999999999.9, "1E15"},
        {0.0001, "0,0001"},
        {0.00001, "1E-5"},
        {1.5e-7, "1,5E-7"},
        {1e100, "1E100"},
        {-1.25e-100, "-1,25E-100"},
        {100, "100"},
        {std::numeric_limits<double>::quiet_NaN(), "NAN"},
        {std::numeric_limits<double>::infinity(), "INF"},
        {-std::numeric_limits<double>::infinity(), "-INF"},
    };
    for (const Case& c : cases) EXPECT_EQ(rtl::FloatToStr(c.Value), c.Text) << c.Text;
}

TEST(Numbers, FloatToStrFFormats) {
    struct Case {
        double Value;
        rtl::TFloatFormat Format;
        int Precision, Digits;
        const char* Text;
    };
    const Case cases[] = {
        {1234.5678, rtl::ffFixed, 15, 2, "1234,57"},
        {0.5, rtl::ffFixed, 15, 0, "1"},
        {-0.5, rtl::ffFixed, 15, 0, "-1"},
        {0.125, rtl::ffFixed, 15, 2, "0,13"},
        // The binary values lie just below the half.
        {2.675, rtl::ffFixed, 15, 2, "2,67"},
        {1.005, rtl::ffFixed, 15, 2, "1,00"},
        {0.004, rtl::ffFixed, 15, 2, "0,00"},
        {-0.004, rtl::ffFixed, 15, 2, "0,00"},
        {0.005, rtl::ffFixed, 15, 2, "0,01"},
        {9.999, rtl::ffFixed, 15, 2, "10,00"},
        {1.23456789, rtl::ffFixed, 4, 6, "1,235000"},
        {1e20, rtl::ffFixed, 15, 2, "1E20"},
        {1234.5678, rtl::ffNumber, 15, 2, "1\u00A0234,57"},
        {123456789, rtl::ffNumber, 15, 0, "123\u00A0456\u00A0789"},
        {-1234567, rtl::ffNumber, 15, 1, "-1\u00A0234\u00A0567,0"},
        {100, rtl::ffNumber, 15, 0, "100"},
        {999.5, rtl::ffNumber, 15, 0, "1\u00A0000"},
        {1234.5, rtl::ffExponent, 4, 2, "1,235E+03"},
        {0, rtl::ffExponent, 3, 0, "0,00E+0"},
        {-0.00012, rtl::ffExponent, 2, 4, "-1,2E-0004"},
        {9.96, rtl::ffExponent, 2, 1, "1,0E+1"},
        {12345.0, rtl::ffGeneral, 3, 2, "1,23E04"},
        {1e5, rtl::ffGeneral, 6, 0, "100000"},
        {0.000123, rtl::ffGeneral, 15, 0, "0,000123"},
        {0.1, rtl::ffGeneral, 18, 0, "0,100000000000000006"},
        {0.1, rtl::ffGeneral, 40, 0, "0,100000000000000006"},
        {1234.5, rtl::ffCurrency, 15, 2, "1\u00A0234,50 р."},
        {-1234.5, rtl::ffCurrency, 15, 0, "-1\u00A0235 р."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rtl::FloatToStrF(c.Value, c.Format, c.Precision, c.Digits), c.Text) << c.Text;
}

// ffFixed by its definition: the value's 18 significant digits, rounded
// half away from zero to the decimals (or the precision), "." between.
std::string FixedByDefinition(double value, int precision, int decimals) {
    char buffer[64];
    const auto res = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 17);
    const std::string text(buffer, res.ptr);
    std::string digits;
    for (char c : text.substr(0, text.find('e')))
        if (c != '.') digits += c;
    int exponent = std::stoi(text.substr(text.find('e') + 1)) + 1;
    const int keep = std::min(precision, exponent + decimals);
    if (value == 0 || keep < 0) digits.clear();
    const bool up = keep >= 0 && keep < static_cast<int>(digits.size()) && digits[keep] >= '5';
    digits.resize(static_cast<std::size_t>(std::max(keep, 0)));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && digits[i] == '9') digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            digits.insert(digits.begin(), '1');
            ++exponent;
        }
    }
    if (digits.find_first_not_of('0') == std::string::npos) {
        digits.clear();
        exponent = 0;
    }
    if (exponent > precision) return "general";
    std::string out = !digits.empty() && value < 0 ? "-" : "";
    const auto at = [&](int i) { return i >= 0 && i < static_cast<int>(digits.size()) ? digits[i] : '0'; };
    if (exponent <= 0) out += '0';
    for (int i = 0; i < exponent; ++i) out += at(i);
    if (decimals > 0) out += '.';
    for (int i = 0; i < decimals; ++i) out += at(exponent + i);
    return out;
}

// The export's cells (single-precision values, 7 digits) and doubles near
// the halves of their last kept digit, against the definition; each text
// appended after what the output already holds.
TEST(Numbers, FixedAgreesWithItsDefinition) {
    rtl::TFormatSettings s;
    s.DecimalSeparator = '.';
    std::mt19937_64 rng(65532);
    std::vector<double> values = {2.675, 1.005, 0.125, 0.045, 1e15 + 0.5, 999999.95, 0.99999999999999989};
    for (int i = 0; i < 4000; ++i) {
        const double code = static_cast<double>(rng() % 65533);
        values.push_back(static_cast<float>(code * (250.0 / 65532.0) - 50.0));
        values.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) / 1000 + 0.0005);
        values.push_back(std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 60)));
        // A few units of the last place beside a half of a kept digit, where
        // a double product cannot tell the side.
        double near = (static_cast<double>(rng() % 10000000) + 0.5) / std::pow(10.0, static_cast<int>(rng() % 7));
        for (int k = 0; k < 3; ++k) {
            values.push_back(near);
            near = std::nextafter(near, rng() % 2 ? 1e300 : 0.0);
        }
    }
    for (double v : values) {
        for (int precision : {7, 15, 18}) {
            for (int decimals = 0; decimals <= 6; ++decimals) {
                const std::string expected = FixedByDefinition(v, precision, decimals);
                std::string out = "kept;";
                rtl::AppendFloatToStrF(out, v, rtl::ffFixed, precision, decimals, s);
                if (expected == "general") {
                    EXPECT_EQ(out, "kept;" + rtl::FloatToStrF(v, rtl::ffGeneral, precision, decimals, s));
                    continue;
                }
                ASSERT_EQ(out, "kept;" + expected) << std::setprecision(17) << v << " p" << precision << " d" << decimals;
            }
        }
    }
}

// The groups of the integer part with separators of every length, up to
// the most digits a value keeps.
TEST(Numbers, ThousandsWithSeparatorsOfEveryLength) {
    struct Case {
        const char* separator;
        double value;
        int digits;
        const char* text;
    };
    const Case cases[] = {
        {"", 9007199254740992.0, 2, "9007199254740992,00"},
        {"'", 9007199254740992.0, 0, "9'007'199'254'740'992"},
        {"\u00A0", -9007199254740992.0, 1, "-9\u00A0007\u00A0199\u00A0254\u00A0740\u00A0992,0"},
        {"<-->", 123456789012345678.0, 18, "123<-->456<-->789<-->012<-->345<-->680,000000000000000000"},
        {"<--->", 9007199254740992.0, 0, "9<--->007<--->199<--->254<--->740<--->992"},
        {"<--->", 999.5, 0, "1<--->000"},
        {"'", 12.5, 3, "12,500"},
    };
    rtl::TFormatSettings s;
    s.DecimalSeparator = ',';
    for (const Case& c : cases) {
        s.ThousandSeparator = c.separator;
        std::string out = "kept;";
        rtl::AppendFloatToStrF(out, c.value, rtl::ffNumber, 18, c.digits, s);
        EXPECT_EQ(out, std::string("kept;") + c.text) << c.separator << " " << c.value;
    }
}

TEST(Numbers, CurrencyPlacements) {
    rtl::TFormatSettings s;
    s.CurrencyString = "$";
    s.ThousandSeparator = ",";
    s.DecimalSeparator = '.';
    const char* positive[] = {"$1.50", "1.50$", "$ 1.50", "1.50 $"};
    for (int f = 0; f < 4; ++f) {
        s.CurrencyFormat = f;
        EXPECT_EQ(rtl::FloatToStrF(1.5, rtl::ffCurrency, 15, 2, s), positive[f]);
    }
    const char* negative[] = {"($1.50)", "-$1.50",  "$-1.50",  "$1.50-",  "(1.50$)", "-1.50$",
                              "1.50-$",  "1.50$-",  "-1.50 $", "-$ 1.50", "1.50 $-", "$ 1.50-",
                              "$ -1.50", "1.50- $", "($ 1.50)", "(1.50 $)"};
    for (int f = 0; f < 16; ++f) {
        s.NegCurrFormat = f;
        EXPECT_EQ(rtl::FloatToStrF(-1.5, rtl::ffCurrency, 15, 2, s), negative[f]);
    }
}

TEST(Numbers, FifteenDigitTextRoundTrips) {
    const double values[] = {0.1, -2.5, 123456.789, 1e-10, 6.02214076e23, 1.0 / 7, 0.0001,
                             987654321012345.0};
    for (double v : values) {
        const std::string text = rtl::FloatToStr(v);
        const double back = rtl::StrToFloat(text);
        EXPECT_EQ(rtl::FloatToStr(back), text);
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-14) << text;
    }
}

}  // namespace
