// The internal names of user-defined operators and their readable forms.

#include <string>

#include "ScriptFixture.h"
#include "script/Declarations.h"

namespace {

using namespace ksc;

class OperatorNames : public scripttest::OpenCompilation {};

TEST_F(OperatorNames, TagsAroundTheOperatorAndBack) {
    const std::uint32_t ratio = add_tag("ratio");  // 1
    for (int i = 2; i < 10; ++i) add_tag("t" + std::to_string(i));
    const std::uint32_t hex = add_tag("hex");      // 10: a letter digit takes a "0" before it
    const std::uint32_t big = add_tag("Big");      // 11, strong
    ASSERT_EQ(ratio, 1u);
    ASSERT_EQ(hex, 10u);
    ASSERT_EQ(big, 11u | TagStrong);
    const struct {
        const char* Op;
        std::uint32_t First, Second;
        int Arguments;
        std::uint32_t Result;
        const char* Name;
        const char* Display;
    } cases[] = {
        {"+", ratio, ratio, 2, ratio, "1+1", "operator+(ratio:,ratio:)"},
        {"*", hex, 0, 2, hex, "0a*0", "operator*(hex:,_:)"},
        {"-", big, 0, 1, big, "-4000000b", "operator-(Big:)"},
        {"~", ratio, 0, 2, 0, "~1", "operator~(ratio:)"},  // the array and its count: unary all the same
        {"=", 0, 0, 1, hex, "0a=0", "hex:operator=(_:)"},
        {"<=", ratio, hex, 2, 1, "1<=0a", "operator<=(ratio:,hex:)"},
    };
    for (const auto& c : cases) {
        const std::string name = operator_name(c.Op, c.First, c.Second, c.Arguments, c.Result);
        EXPECT_EQ(name, c.Name) << c.Op;
        EXPECT_EQ(operator_display_name(name), c.Display) << c.Op;
    }
    // Plain function names, and names that only hold such characters, are
    // their own readable names.
    for (const char* plain : {"main", "@start", " operator&x", "1+", "+zz", "g=h1"}) {
        EXPECT_EQ(operator_display_name(plain), plain);
    }
}

}  // namespace
