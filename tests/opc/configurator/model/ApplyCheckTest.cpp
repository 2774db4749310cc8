#include <gtest/gtest.h>

#include "opc/configurator/model/Quandreloapply.h"

namespace {

TEST(ApplyCheck, StripBlanksDropsEveryControlByteAndKeepsLetters) {
    EXPECT_EQ(StripBlanks(" пн,\tср \r\n"), "пн,ср");
    EXPECT_EQ(StripBlanks(std::string_view("1\x01" "5", 3)), "15");
    EXPECT_EQ(StripBlanks(""), "");
}

TEST(ApplyCheck, MinuteAndHourAreOneIntegerWithBlanksOnlyBefore) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {{"5", true}, {" 5", true}, {"  30", true}, {"5 ", false}, {"", false}, {" ", false},
                 {"*", false}, {"0,30", false}, {"1-5", false}, {"\t5", false}, {"12345678901", false}};
    for (const Case& c : cases) EXPECT_EQ(IsIntegerText(c.text), c.ok) << '"' << c.text << '"';
}

TEST(ApplyCheck, TheFirstFaultyFieldIsReportedAndNothingIsStoredForIt) {
    struct Case {
        std::array<std::string, 5> typed;
        int fault;
    } cases[] = {
        {{"*", "0", "*", "*", "*"}, 0},
        {{"0,30", "0", "*", "*", "*"}, 0},
        {{"5 ", "0", "*", "*", "*"}, 0},
        {{"60", "0", "*", "*", "*"}, 0},
        {{"0", "x", "*", "xyz", "*"}, 1},  // hour and month wrong: the hour is named
        {{"0", "24", "*", "*", "*"}, 1},
        {{"0", "0", "32", "*", "*"}, 2},
        {{"0", "0", "*", "13", "*"}, 3},
        {{"0", "0", "*", "*", "8"}, 4},
        {{"0", "0", "1,15", "янв-мар", "пн, ср"}, -1},
    };
    for (const Case& c : cases) {
        std::array<std::string, 5> stripped{"keep"};
        EXPECT_EQ(CheckSchedule(c.typed, stripped), c.fault) << c.typed[0] << " " << c.typed[1];
        if (c.fault >= 0) {
            EXPECT_EQ(stripped[0], "keep");
        }
    }
}

TEST(ApplyCheck, APassingScheduleIsStoredStripped) {
    std::array<std::string, 5> stripped;
    ASSERT_EQ(CheckSchedule({" 5", " 3", " 1, 15", "янв - мар", "пн, ср"}, stripped), -1);
    const std::array<std::string, 5> expected{"5", "3", "1,15", "янв-мар", "пн,ср"};
    EXPECT_EQ(stripped, expected);
}

}  // namespace
