#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "opc/configurator/model/Cronunit.h"

namespace {

using namespace Cron;
using Items = std::vector<TCronRangeItem>;

const TCronRangeItem Star{true, 0, 0};
TCronRangeItem R(std::int32_t from, std::int32_t to) { return {false, from, to}; }
TCronRangeItem V(std::int32_t v) { return {false, v, v}; }

struct Case {
    TCronField field;
    const char* text;
    bool ok;
    Items items;  // on success
    std::size_t end = std::string::npos;  // where the cursor stops on success; npos: the text's end
};

TEST(CronParser, FieldsAsTheConfiguratorAndTheServerReadThem) {
    const Case cases[] = {
        {cfMinute, "*", true, {Star}},
        {cfMinute, "  *  ", true, {Star}},
        {cfMinute, "*5", true, {Star}, 1},
        {cfMinute, "*,3", true, {Star}, 1},
        {cfMinute, "*/5", true, {Star}, 1},
        {cfMinute, "5", true, {V(5)}},
        {cfMinute, "05", true, {V(5)}},
        {cfMinute, "0005", true, {V(5)}},
        {cfMinute, "1-5", true, {R(1, 5)}},
        {cfMinute, "1,3,5-7", true, {V(1), V(3), R(5, 7)}},
        {cfMinute, "50-10", true, {R(50, 10)}},  // kept as written, covers nothing
        {cfMinute, "5,5,1-9", true, {V(5), V(5), R(1, 9)}},
        {cfMinute, "59", true, {V(59)}},
        {cfMinute, "60", false, {}},
        {cfMinute, "4294967301", false, {}},  // wraps to 5 in 32 bits
        {cfMinute, "99999999999999999999", false, {}},
        {cfMinute, "0-30/5", false, {}},
        {cfMinute, "-5", false, {}},
        {cfMinute, "+5", false, {}},
        {cfMinute, "5-", false, {}},
        {cfMinute, "5-,6", false, {}},
        {cfMinute, ",5", false, {}},
        {cfMinute, "5,", false, {}},
        {cfMinute, "5,,6", false, {}},
        {cfMinute, "5 ,6", true, {V(5)}, 2},
        {cfMinute, "5, 6", false, {}},
        {cfMinute, "5 x", true, {V(5)}, 2},
        {cfMinute, "5\t6", true, {V(5)}, 1},  // a tab ends the field but is no blank
        {cfMinute, "", false, {}},
        {cfMinute, "   ", false, {}},
        {cfMinute, "a", false, {}},
        {cfMinute, "5a", false, {}},
        {cfMinute, "5.", false, {}},
        {cfHour, "23", true, {V(23)}},
        {cfHour, "24", false, {}},
        {cfHour, "x", false, {}},
        {cfDayOfMonth, "0", false, {}},
        {cfDayOfMonth, "31", true, {V(31)}},
        {cfDayOfMonth, "1,15", true, {V(1), V(15)}},
        {cfDayOfMonth, "янв", false, {}},
        {cfMonth, "янв", true, {V(1)}},
        {cfMonth, "Янв", true, {V(1)}},
        {cfMonth, "ЯНВ", true, {V(1)}},
        {cfMonth, "янв-мар", true, {R(1, 3)}},
        {cfMonth, "1-мар", true, {R(1, 3)}},
        {cfMonth, "ДЕК-фев", true, {R(12, 2)}},
        {cfMonth, "янв,июл", true, {V(1), V(7)}},
        {cfMonth, "12", true, {V(12)}},
        {cfMonth, "13", false, {}},
        {cfMonth, "январь", false, {}},
        {cfMonth, "янв5", false, {}},
        {cfMonth, "5янв", false, {}},
        {cfMonth, "jan", false, {}},
        {cfMonth, "ян", false, {}},
        {cfMonth, "\xD1\x8F\xFF", false, {}},  // invalid UTF-8 in a name
        {cfDayOfWeek, "пн-пт", true, {R(1, 5)}},
        {cfDayOfWeek, "сб,вс", true, {V(6), V(7)}},
        {cfDayOfWeek, "ВС", true, {V(7)}},
        {cfDayOfWeek, "7", true, {V(7)}},
        {cfDayOfWeek, "0", false, {}},
        {cfDayOfWeek, "янв", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("field ") + std::to_string(c.field) + " text \"" + c.text + "\"");
        const std::string text = c.text;
        const TCronFieldBounds& bounds = CronFieldBounds(c.field);
        Items items;
        std::size_t pos = 0;
        const bool ok = ParseCronField(text, pos, bounds.lowest, bounds.highest, bounds.names, items);
        ASSERT_EQ(ok, c.ok);
        if (!ok) continue;
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(pos, c.end == std::string::npos ? text.size() : c.end);
    }
}

TEST(CronParser, ParsesALineFieldByFieldAndAppendsToTheCallersList) {
    const std::string line = "0 3  * янв-мар пн,ср";
    std::size_t pos = 0;
    std::vector<Items> fields(5);
    for (int f = cfMinute; f <= cfDayOfWeek; ++f) {
        const TCronFieldBounds& bounds = CronFieldBounds(static_cast<TCronField>(f));
        ASSERT_TRUE(ParseCronField(line, pos, bounds.lowest, bounds.highest, bounds.names, fields[f])) << f;
    }
    EXPECT_EQ(pos, line.size());
    EXPECT_EQ(fields[cfHour], Items{V(3)});
    EXPECT_EQ(fields[cfDayOfMonth], Items{Star});
    EXPECT_EQ(fields[cfMonth], Items{R(1, 3)});
    EXPECT_EQ(fields[cfDayOfWeek], (Items{V(1), V(3)}));

    // A failure keeps what was read before the fault in the caller's list.
    Items items{V(42)};
    EXPECT_FALSE(ParseCronText(cfDayOfWeek, "1,2,x", items));
    EXPECT_EQ(items, (Items{V(42), V(1), V(2)}));
}

TEST(CronParser, TheFiveChecksUseTheirFieldsBoundsAndNames) {
    const struct {
        bool (*check)(std::string_view);
        const char* good;
        const char* bad;
    } checks[] = {
        {CheckCronMinute, "59", "60"},
        {CheckCronHour, "0-23", "0-24"},
        {CheckCronDayOfMonth, "31", "0"},
        {CheckCronMonth, "фев-12", "пн"},
        {CheckCronDayOfWeek, "Пн-7", "фев"},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.good);
        EXPECT_TRUE(c.check(c.good));
        EXPECT_FALSE(c.check(c.bad));
        EXPECT_TRUE(c.check(std::string(c.good) + " ???"));  // behind the field nothing counts
    }
}

}  // namespace
