// The code expressions compile to, staged at optimisation level 0 so that
// the text is the code generator's own.

#include <string>
#include <vector>

#include "SourceFixture.h"
#include "script/Expression.h"
#include "script/Staging.h"

namespace {

using namespace ksc;

class ExpressionCode : public scripttest::SourceCompilation {
protected:
    // Compiles source (one expression) over globals a, b and c at 0, 4, 8
    // and the array "list"; the text written.
    void Declare(const std::string& source) {
        Open(source + "\n");
        state().Listing = Host.ksc_listopen("out.asm");
        state().Options.OptimisationLevel = 0;
        for (const char* name : {"a", "b", "c"}) {
            insert_symbol(name, 4 * (name[0] - 'a'), KIND_VARIABLE, STORAGE_GLOBAL, 0, USAGE_DEFINED);
        }
        const int lengths[] = {4};
        add_array_symbol("list", 12, KIND_ARRAY, STORAGE_GLOBAL, 0, lengths, nullptr, 1, false);
    }
    std::string Compile(const std::string& source, int* kind = nullptr) {
        Declare(source);
        stage_begin(true);
        std::int64_t value = 0;
        std::uint32_t tag = 0;
        const int k = parse_expression(value, tag, nullptr);
        if (kind != nullptr) *kind = k;
        stage_flush(0);
        stage_begin(false);
        return state().Listing->Content();
    }
    void Restart() {
        Host.ClearMessages();
        TearDown();
        SetUp();
    }
};

TEST_F(ExpressionCode, OperandsMeetInAltAndPri) {
    const struct {
        const char* Source;
        const char* Text;
    } cases[] = {
        // Bitwise binds tighter than comparison: (a & b) == c.
        {"a & b == c",
         "\tload.pri 00000000\n\tpush.pri\n\tload.pri 00000004\n\tpop.alt\n\tand\n"
         "\tpush.pri\n\tload.pri 00000008\n\tpop.alt\n\teq\n"},
        // A constant right operand of "+" goes to ALT, the push taken back.
        {"a + 5", "\tload.pri 00000000\n\tconst.alt 00000005\n\tadd\n"},
        // Of "-" to PRI, the left value popped into ALT.
        {"a - 5", "\tload.pri 00000000\n\tpush.pri\n\tconst.pri 00000005\n\tpop.alt\n\tsub\n"},
        // A constant left operand is not pushed.
        {"5 - a", "\tload.pri 00000000\n\tconst.alt 00000005\n\tsub\n"},
        {"a < b < c",
         "\tload.pri 00000000\n\tpush.pri\n\tload.pri 00000004\n\tpop.alt\n\txchg\n\tsless\n"
         "\tpush.pri\n\txchg\n\tpush.pri\n\tload.pri 00000008\n\tpop.alt\n\txchg\n\tsless\n"
         "\tswap.alt\n\tand\n\tpop.alt\n"},
        {"-a", "\tload.pri 00000000\n\tneg\n"},
        {"2 * 3 + a", "\tload.pri 00000000\n\tconst.alt 00000006\n\tadd\n"},
    };
    for (const auto& c : cases) {
        Restart();
        EXPECT_EQ(Compile(c.Source), c.Text) << c.Source;
        EXPECT_TRUE(Diagnostics().empty()) << c.Source;
    }
}

TEST_F(ExpressionCode, ConstantsFoldAndLeaveNoCode) {
    int kind = 0;
    EXPECT_EQ(Compile("(7 % -2 + (1 < 3 < 2)) * a", &kind), "\tload.pri 00000000\n\tconst.alt ffffffff\n\tsmul\n");
    EXPECT_EQ(kind, KIND_EXPRESSION);
    Restart();
    EXPECT_EQ(Compile("1 < 2 < 3 && 2 > 1", &kind), "");
    EXPECT_EQ(kind, KIND_CONSTANT);
}

TEST_F(ExpressionCode, ShortCircuitJumpsOut) {
    const std::string text = Compile("a || b");
    EXPECT_EQ(text,
              "\tload.pri 00000000\n\tjnz 0\n\tload.pri 00000004\n\tjnz 0\n\tconst.pri 00000000\n\tjump 1\n"
              "l.0\n\tconst.pri 00000001\nl.1\n");
}

TEST_F(ExpressionCode, AssignmentStoresAndWarnsOfSelfAssignment) {
    const struct {
        const char* Source;
        const char* Text;
        std::vector<int> Messages;
    } cases[] = {
        {"a = b", "\tload.pri 00000004\n\tstor 00000000\n", {}},
        {"a = b = 3", "\tconst.pri 00000003\n\tstor 00000004\n\tstor 00000000\n", {}},
        {"a += 2", "\tload.pri 00000000\n\tconst.alt 00000002\n\tadd\n\tstor 00000000\n", {}},
        {"a -= b", "\tload.pri 00000000\n\tpush.pri\n\tload.pri 00000004\n\tpop.alt\n\tsub\n\tstor 00000000\n", {}},
        {"a = a", "\tload.pri 00000000\n\tstor 00000000\n", {226}},
        {"a = a + 0", "\tload.pri 00000000\n\tconst.alt 00000000\n\tadd\n\tstor 00000000\n", {}},
        {"5 = a", "\tload.pri 00000000\n", {22}},
    };
    for (const auto& c : cases) {
        Restart();
        EXPECT_EQ(Compile(c.Source), c.Text) << c.Source;
        EXPECT_EQ(Diagnostics(), c.Messages) << c.Source;
    }
}

TEST_F(ExpressionCode, TestsJumpOnTheirCondition) {
    const struct {
        const char* Source;
        bool JumpWhenTrue;
        const char* Text;
        std::vector<int> Messages;
    } cases[] = {
        {"(a == 1)", false, "\tload.pri 00000000\n\tconst.alt 00000001\n\teq\n\tjzer 7\n", {}},
        {"(a = 1)", false, "\tconst.pri 00000001\n\tstor 00000000\n\tjzer 7\n", {211}},
        // The last of a list decides; a bare variable before it has no effect to compile.
        {"(b, a)", true, "\tload.pri 00000000\n\tjnz 7\n", {}},
        {"(1)", false, "", {206}},
        {"(0)", false, "\tjump 7\n", {205}},
        {"(list)", false, "", {33}},
    };
    for (const auto& c : cases) {
        Restart();
        Declare(c.Source);
        stage_begin(true);
        parse_test(7, true, c.JumpWhenTrue);
        stage_flush(0);
        stage_begin(false);
        EXPECT_EQ(state().Listing->Content(), c.Text) << c.Source;
        EXPECT_EQ(Diagnostics(), c.Messages) << c.Source;
    }
}

TEST_F(ExpressionCode, AnArrayIsNoOperand) {
    Compile("list + 1");
    EXPECT_EQ(Diagnostics(), std::vector<int>{33});
    Restart();
    Compile("a && list");
    EXPECT_EQ(Diagnostics(), std::vector<int>{33});
}

}  // namespace
