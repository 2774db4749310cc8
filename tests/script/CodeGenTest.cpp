// The code generator's emit operations: the exact text and the code-index
// step of each, for every cell size and optimisation level that changes it.

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "script/CodeGen.h"
#include "script/Staging.h"
#include "script/States.h"

namespace {

using namespace ksc;

class CodeGen : public scripttest::OpenCompilation {
protected:
    void SetUp() override {
        OpenCompilation::SetUp();
        state().Listing = Host.ksc_listopen("out.asm");
    }
    void Configure(int cell, int level) {
        state().Options.CellSize = cell;
        state().Options.OptimisationLevel = level;
    }
    std::string Written() const { return state().Listing->Content(); }
    // Runs step and gives what it wrote and how many cells it advanced.
    std::pair<std::string, std::int64_t> Emit(const std::function<void()>& step) {
        const std::size_t before = Written().size();
        const std::int64_t index = state().CodeIndex;
        step();
        return {Written().substr(before), (state().CodeIndex - index) / state().Options.CellSize};
    }
};

// The assembler's size of a line: one cell for the opcode, one per
// operand, a packed (".p") instruction carries its operand inside, and
// a case table entry is two cells.
std::int64_t AssembledCells(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::int64_t cells = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] != '\t' || line[1] == ';') continue;
        std::istringstream words(line.substr(0, line.find(';')));
        std::string opcode, operand;
        words >> opcode;
        if (opcode == "case" || opcode == "case.ovl") {
            cells += 2;  // a table entry: value and target
            continue;
        }
        ++cells;
        const bool packed = opcode.ends_with(".p") || opcode.find(".p.") != std::string::npos;
        if (packed) continue;
        while (words >> operand) ++cells;
    }
    return cells;
}

TEST_F(CodeGen, EachOperationWritesItsTextAndAdvancesByItsCells) {
    operand_value character;
    character.Kind = KIND_ARRAYCHAR;
    operand_value cell;
    cell.Kind = KIND_ARRAYCELL;
    symbol_record global;
    global.Value = 8;
    operand_value variable;
    variable.Kind = KIND_VARIABLE;
    variable.Symbol = &global;
    const struct {
        int Cell, Level;
        std::function<void()> Step;
        const char* Text;
        std::int64_t Cells;
    } cases[] = {
        {2, 1, [] { load_constant(0, REG_PRI); }, "\tconst.pri 0000\n", 2},
        {4, 1, [] { load_constant(0, REG_PRI); }, "\tconst.pri 00000000\n", 2},
        {8, 1, [] { load_constant(-1, REG_ALT); }, "\tconst.alt ffffffffffffffff\n", 2},
        {4, 2, [] { load_constant(0, REG_PRI); }, "\tzero.pri\n", 1},
        {4, 3, [] { load_constant(0, REG_ALT); }, "\tzero.alt\n", 1},
        {4, 3, [] { load_constant(7, REG_PRI); }, "\tconst.pri 00000007\n", 2},
        {4, 3, [] { stack_adjust(-16); }, "\tstack.p fff0\n", 1},
        {4, 3, [] { stack_adjust(40000); }, "\tstack 00009c40\n", 2},
        {4, 2, [] { stack_adjust(-16); }, "\tstack fffffff0\n", 2},
        {2, 3, [] { stack_adjust(-16); }, "\tstack.p f0\n", 1},
        {2, 3, [] { stack_adjust(128); }, "\tstack 0080\n", 2},
        {8, 3, [] { heap_adjust(-8); }, "\theap.p fffffff8\n", 1},
        {4, 3, [] { stack_adjust(0); }, "", 0},
        {4, 1, [] { add_constant(0); }, "", 0},
        {4, 1, [] { add_constant(1); }, "\tconst.alt 00000001\n\tadd\n", 3},
        {4, 2, [] { add_constant(1); }, "\tadd.c 00000001\n", 2},
        {4, 3, [] { add_constant(1); }, "\tadd.p.c 0001\n", 1},
        {4, 3, [] { add_constant(-32768); }, "\tadd.p.c 8000\n", 1},
        {4, 3, [] { add_constant(32768); }, "\tadd.c 00008000\n", 2},
        {4, 1, [] { push_constant(5); }, "\tconst.pri 00000005\n\tpush.pri\n", 3},
        {4, 2, [] { push_constant(5); }, "\tpush.c 00000005\n", 2},
        {4, 1, [&] { increment(character, true); },
         "\tpush.pri\n\tlodb.i 00000001\n\tinc.pri\n\tswap.alt\n\tstrb.i 00000001\n\txchg\n\tpop.alt\n", 9},
        {4, 1, [&] { increment(cell, false); }, "\tdec.i\n", 1},
        {4, 1, [&] { increment(variable, true); }, "\tpush.pri\n\tconst.pri 00000008\n\tinc.i\n\tpop.pri\n", 5},
        {4, 1, [&] { load_value(variable); }, "\tload.pri 00000008\n", 2},
        {4, 1, [&] { store_value(character); }, "\tstrb.i 00000001\n", 2},
        {4, 1, [] { operator_code(OP_MOD); }, "\tsdiv\n\txchg\n", 2},
        {4, 1, [] { operator_code(OP_SSHR); }, "\txchg\n\tsshr\n", 2},
        {4, 1, [] { operator_code(OP_NEQ); }, "\tneq\n", 1},
        {4, 1, [] { push_reverse(); }, "\tpushr.pri\n", 1},
        {4, 1, [] { relation_start(); }, "\tpush.pri\n\txchg\n", 2},
        {4, 1, [] { relation_join(); }, "\tswap.alt\n\tand\n\tpop.alt\n", 3},
        {4, 1, [] { arrays_equal(8, true); }, "\tcmps 00000008\n\tnot\n", 3},
        {4, 1, [] { arrays_equal(8, false); }, "\tcmps 00000008\n\tnot\n\tnot\n", 4},
        {4, 1, [] { store_heap_cell(); }, "\theap 00000004\n\tstor.i\n\txchg\n", 4},
        {4, 3, [] { store_heap_cell(); }, "\theap.p 0004\n\tstor.i\n\txchg\n", 3},
        {4, 1, [] { reset_stack(-8); }, "\tlctrl 5\n\tconst.alt fffffff8\n\tadd\n\tsctrl 4\n", 7},
        {4, 2, [] { reset_stack(-8); }, "\tlctrl 5\n\tadd.c fffffff8\n\tsctrl 4\n", 6},
        {4, 2, [] { reset_stack(0); }, "\tlctrl 5\n\tsctrl 4\n", 4},
        {4, 1, [] { emit_stack_alignment(16); },
         "\tlctrl 4\n\tconst.alt fffffff0\n\tand\n\tsctrl 4\n\tsctrl 5\n", 9},
        {4, 1, [] { address_to_cell(); }, "\tconst.alt 00000002\n\tshr\n", 3},
        {8, 1, [] { cell_to_address(REG_PRI); }, "\tshl.c.pri 0000000000000003\n", 2},
        {4, 1, [] { case_entry(true, 2, 26, false); }, "\tcasetbl\n\tcase 00000002 1a\n", 3},
        {4, 1, [] { jump_zero(10); }, "\tjzer a\n", 2},
        {4, 1, [] { halt(13); }, "\thalt 0000000d\n", 2},
        {4, 1, [] { emit_return(true); }, "\tretn\n", 1},
    };
    for (const auto& c : cases) {
        Configure(c.Cell, c.Level);
        const auto [text, cells] = Emit(c.Step);
        EXPECT_EQ(text, c.Text) << c.Cell << "/" << c.Level << " " << c.Text;
        EXPECT_EQ(cells, c.Cells) << c.Text;
        EXPECT_EQ(AssembledCells(text), cells) << c.Text;
    }
}

TEST_F(CodeGen, BoundsChecksOnlyWithRunTimeChecks) {
    state().Options.DebugLevel = 1;
    EXPECT_EQ(Emit([] { bounds_check(9); }).first, "\tbounds 00000009\n");
    state().Options.DebugLevel = 0;
    EXPECT_EQ(Emit([] { bounds_check(9); }), std::make_pair(std::string(), std::int64_t{0}));
}

TEST_F(CodeGen, CopyOfAnArrayOfArraysCountsWhatItWrites) {
    for (int level : {1, 2}) {
        Configure(4, level);
        const auto [text, cells] = Emit([] { copy_array_of_arrays(3, 5); });
        EXPECT_EQ(AssembledCells(text), cells) << level;
        EXPECT_NE(text.find("\tmovs 00000014\n"), std::string::npos) << text;
        EXPECT_NE(text.find(level == 1 ? "\tconst.pri 00000003\n\teq\n" : "\teq.c.alt 00000003\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find(level == 1 ? "\tconst.alt 00000000\n" : "\tzero.alt\n"), std::string::npos) << text;
        EXPECT_EQ(text.find(level == 1 ? "idxaddr" : "shl.c.alt"), std::string::npos) << text;
        EXPECT_EQ(text.substr(text.size() - 18), "\tpop.pri\n\tpop.alt\n");
    }
}

TEST_F(CodeGen, PaddingAndStackSize) {
    EXPECT_EQ(Emit(emit_data_padding).first, "\nSTKSIZE 00001000\n");
    // The alignment the command line allows is a multiple of the cell size;
    // a 3 only arrives here directly, and rounds the stack down.
    state().Options.DataAlignment = 3;
    state().CodeIndex = 0;
    EXPECT_EQ(Emit(emit_data_padding).first, "\nSTKSIZE 00000fff\n");

    state().Options.DataAlignment = 8;
    state().CodeIndex = 4;
    state().GlobalCells = 1;
    const auto [text, cells] = Emit(emit_data_padding);
    EXPECT_EQ(text, "\nCODE 0000\t; 00000004\n\tnop\n\nDATA 0000\t; 00000004\ndump 0 \nSTKSIZE 00001000\n");
    EXPECT_EQ(cells, 1);
    EXPECT_EQ(state().GlobalCells, 2);
}

TEST_F(CodeGen, ExitPointWithoutStates) {
    for (int level : {1, 3}) {
        reset_code_generator();
        Configure(4, level);
        state().CodeIndex = 0;
        std::pair<int, int> labels;
        const auto [text, cells] = Emit([&] { labels = emit_exit_points(); });
        EXPECT_EQ(text, level == 3 ? "\nCODE 0000\t; 00000000\n\thalt.p 0\t;program exit point\n\n"
                                   : "\nCODE 0000\t; 00000000\n\thalt 0\t;program exit point\n\n");
        EXPECT_EQ(cells, level == 3 ? 1 : 2);
        EXPECT_EQ(labels, std::make_pair(-1, -1));
        EXPECT_EQ(state().CodeGen.Pieces[PIECE_PROGRAM_EXIT].Size, cells * 4);
        EXPECT_EQ(state().CodeGen.Pieces[PIECE_WRONG_STATE].Start, -1);
    }
}

class StateSelectors : public CodeGen {
protected:
    // A function implemented for the automaton's first state of two.
    symbol_record& Function(const char* name) {
        NameValueItem& automaton = add_automaton("motor");
        const int a = automaton.Index;
        const int idle = static_cast<int>(add_state("idle", a).Value);
        add_state("busy", a);
        const int list = add_state_list({idle}, a);
        symbol_record& f = insert_symbol(name, 0, KIND_FUNCTION, STORAGE_GLOBAL, 0, USAGE_DEFINED | USAGE_READ);
        add_implementation(f, list, 0, 0);
        return f;
    }
    std::pair<std::string, std::int64_t> EmitProgramEnd(std::pair<int, int>& labels) {
        return Emit([&] {
            labels = emit_exit_points();
            emit_state_selectors(labels.first, labels.second);
        });
    }
};

TEST_F(StateSelectors, AnotherFunctionLackingAStateWarns) {
    Function("step");
    std::pair<int, int> labels;
    const auto [text, cells] = EmitProgramEnd(labels);
    EXPECT_GE(labels.first, 0);
    EXPECT_EQ(labels.second, -1);
    EXPECT_NE(text.find(";exit point for functions called from the wrong state\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\thalt 0000000d\n"), std::string::npos) << text;
    EXPECT_NE(text.find("dump 0\t; automaton motor\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("catch-all"), std::string::npos);
    EXPECT_EQ(AssembledCells(text), cells) << text;
    EXPECT_EQ(Numbers(), std::vector<int>{230});
}

TEST_F(StateSelectors, ExitGetsTheCatchAllWithoutWarning) {
    Function("exit");
    std::pair<int, int> labels;
    const auto [text, cells] = EmitProgramEnd(labels);
    EXPECT_GE(labels.second, 0);
    EXPECT_NE(text.find(";catch-all for undefined exit states\n"), std::string::npos) << text;
    EXPECT_EQ(state().CodeGen.Pieces[PIECE_EXIT_CATCH_ALL].Size, 2 * 4);
    EXPECT_EQ(AssembledCells(text), cells) << text;
    EXPECT_TRUE(Numbers().empty());
}

}  // namespace
