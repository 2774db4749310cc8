#include "platform/Format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Exception.h"
#include "platform/FormatSettings.h"

namespace {

using rtl::FormatArg;

struct Case {
    const char* Format;
    std::vector<FormatArg> Args;
    std::string Expected;
};

void ExpectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases)
        EXPECT_EQ(rtl::FormatV(c.Format, c.Args), c.Expected) << "format: " << c.Format;
}

TEST(Format, FirmwareVersionLinesWithIndexedArguments) {
    const char* text =
        "Варноко-ТиЭЛ-208Д:\t2.0.0 - %3:u.%4:u.%5:u\n"
        "Варноко-ТиЭЛ-Р9:  \t2.0.0 - %3:u.%4:u.%5:u\n"
        "Варноко-ТиЭЛ-Р4,3:\t%6:u.%7:u.%8:u - %0:u.%1:u.%2:u";
    EXPECT_EQ(rtl::Format(text, 1u, 10u, 20u, 2u, 1u, 160u, 1u, 3u, 0u),
              "Варноко-ТиЭЛ-208Д:\t2.0.0 - 2.1.160\n"
              "Варноко-ТиЭЛ-Р9:  \t2.0.0 - 2.1.160\n"
              "Варноко-ТиЭЛ-Р4,3:\t1.3.0 - 1.10.20");
}

TEST(Format, IndexSetsThePositionForFollowingSpecifiers) {
    ExpectCases({
        {"%1:.2d%0:s", {"x", 5}, "05x"},
        {"%1:s %s", {"a", "b", "c"}, "b c"},
        {"%2:s %0:s %s", {"a", "b", "c"}, "c a b"},
        {"%s %0:s %s", {"a", "b"}, "a a b"},
        {"%*:s", {1, "a", "b"}, "a"},
    });
}

TEST(Format, Integers) {
    ExpectCases({
        {"%d", {42}, "42"},
        {"%D", {-42}, "-42"},
        {"%5d|", {42}, "   42|"},
        {"%-5d|", {42}, "42   |"},
        {"%.3d", {-5}, "-005"},
        {"%5.3d", {7}, "  007"},
        {"%.0d", {0}, "0"},
        {"%d", {std::int64_t{-9223372036854775807 - 1}}, "-9223372036854775808"},
        {"%d", {std::uint64_t{18446744073709551615u}}, "18446744073709551615"},
        {"%d", {true}, "1"},
        {"%u", {std::int32_t{-1}}, "4294967295"},
        {"%u", {std::int64_t{-1}}, "18446744073709551615"},
        {"%u", {std::int16_t{-1}}, "4294967295"},
        {"%x", {255}, "FF"},
        {"%X", {std::uint8_t{10}}, "A"},
        {"%x", {std::int32_t{-1}}, "FFFFFFFF"},
        {"%x", {std::int64_t{-2}}, "FFFFFFFFFFFFFFFE"},
        {"%.4x", {255}, "00FF"},
        {"%8.4x|", {0xABu}, "    00AB|"},
        {"%*d", {4, 7}, "   7"},
        {"%-*.*d|", {5, 2, 3}, "03   |"},
        {"100%%", {}, "100%"},
    });
}

TEST(Format, TextWidthAndPrecisionCountCharacters) {
    ExpectCases({
        {"%s", {"abc"}, "abc"},
        {"%5s|", {"абв"}, "  абв|"},
        {"%-4s|", {"ё"}, "ё   |"},
        {"%.2s", {"абв"}, "аб"},
        {"%.5s", {"аб"}, "аб"},
        {"%.0s|", {"abc"}, "|"},
        {"%2s", {"длинный"}, "длинный"},
        {"%s%s", {'a', std::string("bc")}, "abc"},
        {"%s", {static_cast<const char*>(nullptr)}, ""},
    });
}

TEST(Format, FloatsUseTheSettingsSeparators) {
    ExpectCases({
        {"%f", {1234.567}, "1234,57"},
        {"%.0f", {2.5}, "3"},
        {"%.2f", {0.125}, "0,13"},
        {"%.1f", {-0.04}, "0,0"},
        {"%8.2f|", {3.14159}, "    3,14|"},
        {"%-8.1f|", {-3.14159}, "-3,1    |"},
        {"%e", {1234.5}, "1,23450000000000E+003"},
        {"%.3e", {-0.000123456}, "-1,23E-004"},
        {"%g", {0.5}, "0,5"},
        {"%g", {1e20}, "1E020"},
        {"%.3g", {1234.0}, "1,23E003"},
        {"%n", {1234567.891}, "1\u00A0234\u00A0567,89"},
        {"%.0n", {999.5}, "1\u00A0000"},
        {"%m", {1234.5}, "1\u00A0234,50 р."},
        {"%m", {-5.0}, "-5,00 р."},
        {"%.0m", {7.0f}, "7 р."},
        {"%f", {1e20}, "1E20"},
    });
    // Width counts the no-break space as one character.
    EXPECT_EQ(rtl::Format("%8n|", 1234.0), "1\u00A0234,00|");
    EXPECT_EQ(rtl::Format("%9n|", 1234.0), " 1\u00A0234,00|");
}

TEST(Format, ExplicitAndScopedSettings) {
    rtl::TFormatSettings dot;
    dot.DecimalSeparator = '.';
    dot.ThousandSeparator = ",";
    EXPECT_EQ(rtl::Format(dot, "%.2f %n", 1.5, 1234.5), "1.50 1,234.50");
    {
        rtl::ScopedFormatSettings scoped(dot);
        EXPECT_EQ(rtl::Format("%.1f", 2.25), "2.3");
    }
    EXPECT_EQ(rtl::Format("%.1f", 2.25), "2,3");
}

TEST(Format, Pointer) {
    const void* p = reinterpret_cast<const void*>(std::uintptr_t{0x1234ABCD});
    EXPECT_EQ(rtl::Format("%p", p), std::string(sizeof(void*) * 2 - 8, '0') + "1234ABCD");
}

TEST(Format, WrongOrMissingArgumentsRaiseConvertError) {
    struct Bad {
        const char* Format;
        std::vector<FormatArg> Args;
        std::string Message;
    };
    const std::vector<Bad> cases = {
        {"%d", {"x"}, "Format '%d' invalid or incompatible with argument"},
        {"%x", {1.5}, "Format '%x' invalid or incompatible with argument"},
        {"%s", {5}, "Format '%s' invalid or incompatible with argument"},
        {"%f", {1}, "Format '%f' invalid or incompatible with argument"},
        {"%p", {1}, "Format '%p' invalid or incompatible with argument"},
        {"%*d", {"w", 1}, "Format '%*d' invalid or incompatible with argument"},
        {"a %q", {1}, "Format 'a %q' invalid or incompatible with argument"},
        {"50%", {}, "Format '50%' invalid or incompatible with argument"},
        {"%5", {1}, "Format '%5' invalid or incompatible with argument"},
        {"%99999999999d", {1}, "Format '%99999999999d' invalid or incompatible with argument"},
        {"%d", {}, "No argument for format '%d'"},
        {"%d %d", {1}, "No argument for format '%d %d'"},
        {"%2:d", {1, 2}, "No argument for format '%2:d'"},
        {"%*d", {3}, "No argument for format '%*d'"},
    };
    for (const Bad& c : cases) {
        try {
            rtl::FormatV(c.Format, c.Args);
            ADD_FAILURE() << "no error for " << c.Format;
        } catch (const rtl::EConvertError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

}  // namespace
