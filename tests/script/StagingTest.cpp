// The staging buffer (cutting back, reordering, what reaches the file in
// which pass) and the peephole engine on a small set of test rules.

#include <cstdint>
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "script/CodeGen.h"
#include "script/Staging.h"

namespace {

using namespace ksc;

class Staging : public scripttest::OpenCompilation {
protected:
    void SetUp() override {
        OpenCompilation::SetUp();
        state().Listing = Host.ksc_listopen("out.asm");
        state().Options.OptimisationLevel = 0;
    }
    std::string Written() const { return state().Listing->Content(); }
    static void Part(int k) { stage_mark_byte(static_cast<unsigned char>(MarkPart + k)); }
};

TEST_F(Staging, GroupPartsComeOutHighestFirstAndNested) {
    stage_begin(true);
    stage_write("\tbefore\n");
    stage_mark_byte(MarkGroupStart);
    Part(0);
    stage_write("\tA\n");
    Part(1);
    stage_write("\tB\n");
    stage_mark_byte(MarkGroupStart);
    Part(0);
    stage_write("\tC\n");
    Part(1);
    stage_write("\tD\n");
    stage_mark_byte(MarkGroupEnd);
    Part(2);
    stage_write("\tE\n");
    stage_mark_byte(MarkGroupEnd);
    stage_write("\tafter\n");
    EXPECT_TRUE(state().Preprocessor.StagingPending);
    stage_flush(0);
    EXPECT_EQ(Written(), "\tbefore\n\tE\n\tB\n\tD\n\tC\n\tA\n\tafter\n");
    EXPECT_FALSE(state().Preprocessor.StagingPending);
}

TEST_F(Staging, OpenLinesAreContinuedAndWrittenWhenComplete) {
    stage_write("\tpush");
    EXPECT_EQ(Written(), "");
    stage_write(".pri\n");
    EXPECT_EQ(Written(), "\tpush.pri\n");
    stage_begin(true);
    stage_write("\tconst.pri ");
    emit_number(5, false, true);
    stage_flush(0);
    EXPECT_EQ(Written(), "\tpush.pri\n\tconst.pri 00000005\n");
}

TEST_F(Staging, SetDropsTextAndRestoresTheCodeIndex) {
    stage_begin(true);
    load_constant(1, REG_PRI);
    std::size_t index = 0;
    std::int64_t code = 0;
    ASSERT_TRUE(stage_get(index, code));
    EXPECT_EQ(code, 8);
    push_register(REG_PRI);
    load_constant(2, REG_PRI);
    EXPECT_EQ(state().CodeIndex, 20);
    stage_set(index, code);
    EXPECT_EQ(state().CodeIndex, 8);
    stage_flush(0);
    EXPECT_EQ(Written(), "\tconst.pri 00000001\n");
    stage_begin(false);
    EXPECT_FALSE(stage_get(index, code));
}

TEST_F(Staging, ScanningPassWritesNothingButCountsCode) {
    state().Pass = PASS_SCAN;
    state().Options.OptimisationLevel = 2;
    peephole_init({{"push.pri!pop.pri!", "nop!", 1, 0}});
    stage_begin(true);
    push_register(REG_PRI);
    pop_register(REG_PRI);
    stage_flush(0);
    push_register(REG_PRI);  // not staged
    stage_begin(false);
    push_register(REG_PRI);
    EXPECT_EQ(Written(), "");
    // Unoptimised sizes: the rule applies only where text is written.
    EXPECT_EQ(state().CodeIndex, 4 * 4);
}

TEST_F(Staging, ARequestAboveTheLimitIsFatal) {
    stage_begin(true);
    const std::string line = "\t" + std::string(99, 'x') + "\n";
    EXPECT_TRUE(Abandons([&] {
        for (int i = 0; i < 300; ++i) stage_write(line);
    }));
    std::vector<int> shown;
    for (int n : Numbers()) {
        if (n > 0) shown.push_back(n);
    }
    EXPECT_EQ(shown, std::vector<int>{102});
    EXPECT_LE(state().Staging.Buffer.size(), StagingLimit);
}

class Peephole : public Staging {
protected:
    void SetUp() override {
        Staging::SetUp();
        state().Options.OptimisationLevel = 3;
        peephole_init({
            {"inc.pri!inc.pri!", "add.p.c 2!", 1, 1},         // 0
            {"const.alt +1!add!", "inc.pri!", 1, 1},          // 1
            {"add.c -1!", "dec.pri!", 0, 1},                  // 2
            {"const.pri %0!", "const.p.pri %0!", 0, 1},       // 3
            {"load.pri %1!stor.pri %1!", "load.pri %1!", 1, 1},  // 4
            {"nop!", "nop!nop!", 0, 0},                        // 5: longer, never applied
            {"\x02", "", 0, 0},
            {"push.pri!pop.alt!", "copy.c #1!", 1, -1},       // level 2
            {"\x03", "", 0, 0},
            {"swap.pri!swap.pri!", "nop!", 1, 0},             // level 3
        });
    }
    // Lines as the staging buffer holds them.
    static std::string Lines(std::initializer_list<const char*> lines) {
        std::string s;
        for (const char* l : lines) {
            s += l;
            s += '\0';
        }
        return s;
    }
    // Runs the engine over lines; the resulting text and the cells saved.
    std::pair<std::string, std::int64_t> Run(const std::string& lines) {
        std::string text = lines;
        std::size_t end = text.size();
        const std::int64_t before = state().CodeIndex;
        std::string out;
        peephole_run(text, 0, end, [&](std::string_view line) { out += line; });
        for (std::size_t i = end; i < lines.size(); ++i) {
            EXPECT_EQ(static_cast<unsigned char>(text[i]), 0xCC) << "freed byte " << i;
        }
        return {out, (before - state().CodeIndex) / state().Options.CellSize};
    }
};

TEST_F(Peephole, PackedPlaceholderTakesOnlyTheHalfCellRange) {
    const struct {
        const char* Line;
        const char* Result;
    } cases[] = {
        {"\tconst.pri 00007fff\n", "\tconst.p.pri 7fff\n"},
        {"\tconst.pri ffff8000\n", "\tconst.p.pri 8000\n"},
        {"\tconst.pri 00000000\n", "\tconst.p.pri 0\n"},
        {"\tconst.pri 00008000\n", "\tconst.pri 00008000\n"},
        {"\tconst.pri 7fff+1\n", "\tconst.pri 7fff+1\n"},
        {"\tconst.pri 10+20\t; a sum\n", "\tconst.p.pri 0030\n"},
        {"\tconst.pri l.5\n", "\tconst.pri l.5\n"},
    };
    for (const auto& c : cases) {
        const auto [text, saved] = Run(Lines({c.Line}));
        EXPECT_EQ(text, c.Result) << c.Line;
        EXPECT_EQ(saved, std::string(c.Line) == c.Result ? 0 : 1) << c.Line;
    }
}

TEST_F(Peephole, FullWidthNumbersAndRepeatedSlots) {
    EXPECT_EQ(Run(Lines({"\tconst.alt 00000001\n", "\tadd\n"})), std::make_pair(std::string("\tinc.pri\n"), std::int64_t{2}));
    EXPECT_EQ(Run(Lines({"\tconst.alt 00000002\n", "\tadd\n"})).second, 0);
    EXPECT_EQ(Run(Lines({"\tADD.C ffffffff\n"})).first, "\tdec.pri\n");
    EXPECT_EQ(Run(Lines({"\tload.pri 00000010\n", "\tstor.pri 00000010\n"})).first, "\tload.pri 00000010\n");
    EXPECT_EQ(Run(Lines({"\tload.pri 00000010\n", "\tstor.pri 00000014\n"})).second, 0);
    // A replacement one operand longer than the match.
    EXPECT_EQ(Run(Lines({"\tpush.pri\n", "\tpop.alt\n"})), std::make_pair(std::string("\tcopy.c 00000001\n"), std::int64_t{0}));
}

TEST_F(Peephole, MatchedLinesAreRetriedAndSweepsRepeat) {
    // Same line: the result of rule 1 is caught by rule 0 at once.
    EXPECT_EQ(Run(Lines({"\tconst.alt 00000001\n", "\tadd\n", "\tinc.pri\n"})),
              std::make_pair(std::string("\tadd.p.c 2\n"), std::int64_t{4}));
    // Earlier line: only the next sweep sees the new pair.
    EXPECT_EQ(Run(Lines({"\tinc.pri\n", "\tconst.alt 00000001\n", "\tadd\n"})),
              std::make_pair(std::string("\tadd.p.c 2\n"), std::int64_t{4}));
}

TEST_F(Peephole, LongerReplacementsAreNeverApplied) {
    EXPECT_EQ(Run(Lines({"\tnop\n", "\tnop\n"})), std::make_pair(std::string("\tnop\n\tnop\n"), std::int64_t{0}));
}

TEST_F(Peephole, LevelsStopAtTheirMarkers) {
    const std::string lines = Lines({"\tswap.pri\n", "\tswap.pri\n", "\tpush.pri\n", "\tpop.alt\n", "\tadd.c ffffffff\n"});
    const struct {
        int Level;
        const char* Result;
    } cases[] = {
        {0, "\tswap.pri\n\tswap.pri\n\tpush.pri\n\tpop.alt\n\tadd.c ffffffff\n"},
        {1, "\tswap.pri\n\tswap.pri\n\tpush.pri\n\tpop.alt\n\tdec.pri\n"},
        {2, "\tswap.pri\n\tswap.pri\n\tcopy.c 00000001\n\tdec.pri\n"},
        {3, "\tnop\n\tcopy.c 00000001\n\tdec.pri\n"},
    };
    for (const auto& c : cases) {
        state().Options.OptimisationLevel = c.Level;
        EXPECT_EQ(Run(lines).first, c.Result) << c.Level;
    }
}

TEST_F(Peephole, FlushOptimisesStagedTextAndLowersTheCodeIndex) {
    state().Options.CellSize = 8;
    stage_begin(true);
    load_constant(1, REG_ALT);
    operator_code(OP_ADD);
    EXPECT_EQ(state().CodeIndex, 3 * 8);
    stage_flush(0);
    EXPECT_EQ(Written(), "\tinc.pri\n");
    EXPECT_EQ(state().CodeIndex, 8);
}

}  // namespace
