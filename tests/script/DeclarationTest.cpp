// The declaration loop and constant declarations.

#include <string>
#include <vector>

#include "SourceFixture.h"
#include "script/Declarations.h"

namespace {

using namespace ksc;

class Declarations : public scripttest::SourceCompilation {
protected:
    void Run(const std::string& source) {
        Open(source + "\n");
        parse_declarations();
    }
    std::int64_t ValueOf(const char* name) {
        const symbol_record* s = find_constant(name);
        EXPECT_NE(s, nullptr) << name;
        return s != nullptr ? s->Value : -999;
    }
    int GroupOf(const char* name) {
        const symbol_record* s = find_constant(name);
        return s != nullptr ? s->Index : -1;
    }
};

TEST_F(Declarations, GroupItemsCountOnFromThePreviousValue) {
    Run("const { A = 0, B, C = 10, D }");
    EXPECT_EQ(Diagnostics(), std::vector<int>{});
    EXPECT_EQ(ValueOf("A"), 0);
    EXPECT_EQ(ValueOf("B"), 1);
    EXPECT_EQ(ValueOf("C"), 10);
    EXPECT_EQ(ValueOf("D"), 11);
    for (const char* name : {"A", "B", "C", "D"}) EXPECT_EQ(GroupOf(name), 1) << name;
}

TEST_F(Declarations, GroupsAreNumberedInOrderAndMayStandAmongItems) {
    Run("const X = 3, { P = 5, Q }, Y = X * 2\nconst { R = -1, S }");
    EXPECT_EQ(Diagnostics(), std::vector<int>{});
    EXPECT_EQ(ValueOf("X"), 3);
    EXPECT_EQ(ValueOf("Q"), 6);
    EXPECT_EQ(ValueOf("Y"), 6);
    EXPECT_EQ(ValueOf("S"), 0);
    EXPECT_EQ(GroupOf("X"), 0);
    EXPECT_EQ(GroupOf("P"), 1);
    EXPECT_EQ(GroupOf("R"), 2);
}

TEST_F(Declarations, AGroupWithoutAFirstValueStartsAtOne) {
    Run("const { A, B }");
    EXPECT_EQ(Diagnostics(), std::vector<int>{91});
    EXPECT_EQ(ValueOf("A"), 1);
    EXPECT_EQ(ValueOf("B"), 2);
}

TEST_F(Declarations, TagsOfItemsAndValues) {
    Run("const Fixed:{ H = Fixed:1, Plain:K = Plain:4 }\nconst Fixed:M = 2");
    EXPECT_EQ(Diagnostics(), std::vector<int>{213});
    const symbol_record* h = find_constant("H");
    const symbol_record* k = find_constant("K");
    ASSERT_NE(h, nullptr);
    ASSERT_NE(k, nullptr);
    EXPECT_NE(h->Tag & TagIdMask, k->Tag & TagIdMask);
    EXPECT_EQ(find_constant("M")->Tag & TagIdMask, h->Tag & TagIdMask);
}

TEST_F(Declarations, LoopErrors) {
    const struct {
        const char* Source;
        std::vector<int> Numbers;
    } cases[] = {
        {"{", {55}},
        {"}", {54}},
        {"const A = 1\nconst A = 2", {201}},
        {"const true = 3", {21}},
        {"const 5 = 3", {20}},
        {"const A 4", {1}},
        {"+ 1 2 3\nconst B = 1", {10}},
    };
    for (const auto& c : cases) {
        Run(c.Source);
        EXPECT_EQ(Diagnostics(), c.Numbers) << c.Source;
        Host.ClearMessages();
        TearDown();
        SetUp();
    }
}

}  // namespace
