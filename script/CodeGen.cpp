#include "script/CodeGen.h"

#include "script/Lexer.h"
#include "script/Messages.h"
#include "script/Staging.h"
#include "script/State.h"

namespace ksc {

namespace {

CodeGenState& Gen() { return state().CodeGen; }
int Cell() { return state().Options.CellSize; }
int Level() { return state().Options.OptimisationLevel; }
bool Listing() { return state().Options.ListingOnly; }

void Cells(int n) { state().CodeIndex += static_cast<std::int64_t>(n) * Cell(); }

// One instruction without operand.
void Op(std::string_view text, int cells = 1) {
    stage_write(text);
    Cells(cells);
}

// One instruction with a number operand.
void Operand(std::string_view text, std::int64_t value, int cells = 2, bool half = false) {
    stage_write(text);
    stage_write(number_text(value, half));
    stage_write("\n");
    Cells(cells);
}

}  // namespace

std::string label_text(int label) {
    static constexpr char Digits[] = "0123456789abcdef";
    std::string s;
    auto v = static_cast<unsigned>(label);
    do {
        s.insert(s.begin(), Digits[v % 16]);
        v /= 16;
    } while (v != 0);
    return s;
}

namespace {

std::string LabelText(int label) { return label_text(label); }

void LabelOp(std::string_view text, int label) {
    stage_write(text);
    stage_write(LabelText(label));
    stage_write("\n");
    Cells(2);
}

bool Local(const symbol_record& s) { return s.Storage == STORAGE_LOCAL; }

// Stack and heap may take the packed form only outside staged text, which
// may still be reordered.
bool PackedAdjustment(std::int64_t v) { return Level() == 3 && !state().Staging.On && fits_packed(v); }

void Section(code_section wanted, int file, std::string_view word, std::int64_t offset) {
    CompilerState& cs = state();
    CodeGenState& g = cs.CodeGen;
    if (cs.Pass == PASS_SKIP_OUTPUT || (g.Section == wanted && g.SectionFile == file)) return;
    stage_write("\n");
    stage_write(word);
    stage_write(number_text(file, true));
    stage_write("\t; ");
    stage_write(number_text(offset, false));
    stage_write("\n");
    g.Section = wanted;
    g.SectionFile = file;
}

}  // namespace

std::string number_text(std::int64_t value, bool half) {
    static constexpr char Digits[] = "0123456789abcdef";
    const int digits = 2 * Cell();
    std::string s(static_cast<std::size_t>(digits), '0');
    auto v = static_cast<std::uint64_t>(value);
    for (int i = digits - 1; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = Digits[v & 15];
    return half ? s.substr(static_cast<std::size_t>(Cell())) : s;
}

void emit_number(std::int64_t value, bool half, bool newline) {
    stage_write(number_text(value, half));
    if (newline) stage_write("\n");
}

std::int64_t sign_extend_cell(std::uint64_t raw) {
    const int bits = 8 * Cell();
    if (bits >= 64) return static_cast<std::int64_t>(raw);
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    raw &= mask;
    if (raw & (std::uint64_t{1} << (bits - 1))) raw |= ~mask;
    return static_cast<std::int64_t>(raw);
}

bool fits_packed(std::int64_t v) {
    const std::int64_t limit = std::int64_t{1} << (4 * Cell() - 1);
    return v >= -limit && v < limit;
}

int cell_shift() { return Cell() == 2 ? 1 : Cell() == 4 ? 2 : 3; }
bool overlays_on() { return state().Options.OverlaySize > 0; }

int make_label() { return Gen().Labels++; }

void reset_code_generator() {
    CodeGenState& g = Gen();
    g.Section = SECTION_NONE;
    g.SectionFile = -1;
    g.NextNative = 0;
}

void begin_code_section(int file) { Section(SECTION_CODE, file, "CODE ", state().CodeIndex); }

void begin_data_section(int file) {
    const CompilerState& cs = state();
    const auto queued = static_cast<std::int64_t>(cs.LiteralQueue.size());
    Section(SECTION_DATA, file, "DATA ", (cs.GlobalCells - queued) * Cell());
}

void emit_label(int label) {
    stage_write("l.");
    stage_write(LabelText(label));
    if (!state().Staging.On) {
        stage_write("\t\t; ");
        stage_write(number_text(state().CodeIndex, false));
    }
    stage_write("\n");
}

void emit_line_break(bool flag) {
    const CompilerState& cs = state();
    if (Listing()) {
        stage_write("\t; line ");
        stage_write(number_text(cs.CurrentLine, false));
        stage_write("\n");
    }
    if ((cs.Options.DebugLevel & 2) || (flag && (cs.Options.DebugLevel & 1))) {
        stage_write("\tbreak\t; ");
        stage_write(number_text(cs.CodeIndex, false));
        stage_write("\n");
        Cells(1);
    }
}

void emit_marker_expression() { stage_write("\t;$exp\n"); }
void emit_marker_parameter() { stage_write("\t;$par\n"); }

void emit_marker_local(std::string_view name, std::int64_t value) {
    stage_write("\t;$lcl ");
    stage_write(name);
    stage_write(" ");
    stage_write(number_text(value, false));
    stage_write("\n");
}

void emit_function_start(std::string_view displayName, int overlayIndex) {
    stage_write("\tproc");
    if (Listing()) {
        stage_write("\t; ");
        stage_write(displayName);
    }
    if (overlays_on()) {
        stage_write("/");
        stage_write(number_text(overlayIndex, false));
    }
    stage_write("\n");
    Cells(1);
}

void emit_stack_alignment(int alignment) {
    Op("\tlctrl 4\n", 2);
    Operand("\tconst.alt ", -static_cast<std::int64_t>(alignment));
    Op("\tand\n");
    Op("\tsctrl 4\n", 2);
    Op("\tsctrl 5\n", 2);
}

void emit_newline() { stage_write("\n"); }

void load_value(operand_value& operand) {
    if (operand.Kind == KIND_ARRAYCELL) {
        Op("\tload.i\n");
    } else if (operand.Kind == KIND_ARRAYCHAR) {
        Operand("\tlodb.i ", 1);
    } else if (operand.Symbol != nullptr) {
        symbol_record& s = *operand.Symbol;
        if (s.Kind == KIND_REFERENCE) Operand(Local(s) ? "\tlref.s.pri " : "\tlref.pri ", s.Value);
        else Operand(Local(s) ? "\tload.s.pri " : "\tload.pri ", s.Value);
        mark_usage(s, USAGE_READ);
    }
}

void load_address(const symbol_record& s, machine_register r, std::uint8_t kind) {
    const bool pri = r == REG_PRI;
    if (kind == KIND_REFERENCE || kind == KIND_REFARRAY) Operand(pri ? "\tload.s.pri " : "\tload.s.alt ", s.Value);
    else if (Local(s)) Operand(pri ? "\taddr.pri " : "\taddr.alt ", s.Value);
    else Operand(pri ? "\tconst.pri " : "\tconst.alt ", s.Value);
    mark_usage(const_cast<symbol_record&>(s), USAGE_READ);
}

void store_value(operand_value& operand) {
    if (operand.Kind == KIND_ARRAYCELL) {
        Op("\tstor.i\n");
    } else if (operand.Kind == KIND_ARRAYCHAR) {
        Operand("\tstrb.i ", 1);
    } else if (operand.Symbol != nullptr) {
        symbol_record& s = *operand.Symbol;
        if (s.Kind == KIND_REFERENCE) {
            Operand("\tsref.s ", s.Value);
        } else {
            Operand(Local(s) ? "\tstor.s " : "\tstor ", s.Value);
            mark_usage(s, USAGE_WRITTEN);
        }
    }
}

void load_global(std::int64_t address, machine_register r) {
    Operand(r == REG_PRI ? "\tload.pri " : "\tload.alt ", address);
}
void store_global(std::int64_t address) { Operand("\tstor ", address); }
void copy_block(std::int64_t bytes) { Operand("\tmovs ", bytes); }

void fill_array(const symbol_record& array, std::int64_t value, std::int64_t bytes) {
    load_constant(value, REG_PRI);
    if (array.Kind == KIND_REFARRAY) Operand("\tload.s.alt ", array.Value);
    else if (Local(array)) Operand("\taddr.alt ", array.Value);
    else Operand("\tconst.alt ", array.Value);
    Operand("\tfill ", bytes);
}

void load_constant(std::int64_t value, machine_register r) {
    const bool pri = r == REG_PRI;
    if (Level() >= 2 && value == 0) Op(pri ? "\tzero.pri\n" : "\tzero.alt\n");
    else Operand(pri ? "\tconst.pri " : "\tconst.alt ", value);
}

void push_constant(std::int64_t value) {
    if (Level() < 2) {
        Operand("\tconst.pri ", value);
        Op("\tpush.pri\n");
    } else {
        Operand("\tpush.c ", value);
    }
}

void push_register(machine_register r) { Op(r == REG_PRI ? "\tpush.pri\n" : "\tpush.alt\n"); }
void pop_register(machine_register r) { Op(r == REG_PRI ? "\tpop.pri\n" : "\tpop.alt\n"); }
void push_reverse() { Op("\tpushr.pri\n"); }
void exchange() { Op("\txchg\n"); }
void swap_stack_top() { Op("\tswap.pri\n"); }
void cell_to_address(machine_register r) { Operand(r == REG_PRI ? "\tshl.c.pri " : "\tshl.c.alt ", cell_shift()); }

void address_to_cell() {
    Operand("\tconst.alt ", cell_shift());
    Op("\tshr\n");
}

void align_character() { Operand("\talign.pri ", 1); }

void store_heap_cell() {
    if (Level() == 3 && !state().Staging.On) Operand("\theap.p ", Cell(), 1, true);
    else Operand("\theap ", Cell());
    Op("\tstor.i\n");
    Op("\txchg\n");
}

void constant_heap_cell(std::int64_t value) {
    Operand("\tconst.pri ", value);
    store_heap_cell();
}

void operator_code(operator_routine op) {
    static constexpr std::array<const char*, OP_COUNT> Texts = {
        "\tsmul\n", "\tsdiv\n", "\tsdiv\n\txchg\n", "\tadd\n", "\tsub\n", "\txchg\n\tshl\n",
        "\txchg\n\tsshr\n", "\txchg\n\tshr\n", "\tand\n", "\txor\n", "\tor\n", "\txchg\n\tsleq\n",
        "\txchg\n\tsgeq\n", "\txchg\n\tsless\n", "\txchg\n\tsgrtr\n", "\teq\n", "\tneq\n",
    };
    static constexpr std::array<int, OP_COUNT> Sizes = {1, 1, 2, 1, 1, 2, 2, 2, 1, 1, 1, 2, 2, 2, 2, 1, 1};
    Op(Texts[op], Sizes[op]);
}

void logical_not() { Op("\tnot\n"); }
void negate() { Op("\tneg\n"); }
void invert() { Op("\tinvert\n"); }
void emit_nop() { Op("\tnop\n"); }

void relation_start() {
    Op("\tpush.pri\n");
    Op("\txchg\n");
}

void relation_join() {
    Op("\tswap.alt\n");
    Op("\tand\n");
    Op("\tpop.alt\n");
}

void arrays_equal(std::int64_t bytes, bool equal) {
    Operand("\tcmps ", bytes);
    Op("\tnot\n");
    if (!equal) Op("\tnot\n");
}

void add_constant(std::int64_t value) {
    if (value == 0) return;
    if (Level() < 2) {
        Operand("\tconst.alt ", value);
        Op("\tadd\n");
    } else if (Level() == 3 && fits_packed(value)) {
        Operand("\tadd.p.c ", value, 1, true);
    } else {
        Operand("\tadd.c ", value);
    }
}

void increment(operand_value& operand, bool up) {
    if (operand.Kind == KIND_ARRAYCELL) {
        Op(up ? "\tinc.i\n" : "\tdec.i\n");
    } else if (operand.Kind == KIND_ARRAYCHAR) {
        // The character loads through PRI and stores through ALT: the
        // address waits on the stack while PRI steps the character, then
        // trades places with ALT, whose own value comes back at the end.
        Op("\tpush.pri\n");
        Operand("\tlodb.i ", 1);
        Op(up ? "\tinc.pri\n" : "\tdec.pri\n");
        Op("\tswap.alt\n");
        Operand("\tstrb.i ", 1);
        Op("\txchg\n");
        Op("\tpop.alt\n");
    } else if (operand.Symbol != nullptr) {
        const symbol_record& s = *operand.Symbol;
        Op("\tpush.pri\n");
        if (s.Kind == KIND_REFERENCE) Operand("\tload.s.pri ", s.Value);
        else if (Local(s)) Operand("\taddr.pri ", s.Value);
        else Operand("\tconst.pri ", s.Value);
        Op(up ? "\tinc.i\n" : "\tdec.i\n");
        Op("\tpop.pri\n");
    }
}

void jump(int label) { LabelOp("\tjump ", label); }
void jump_zero(int label) { LabelOp("\tjzer ", label); }
void jump_not_zero(int label) { LabelOp("\tjnz ", label); }
void halt(int code) { Operand("\thalt ", code); }

void bounds_check(std::int64_t maximum) {
    if (state().Options.DebugLevel & 1) Operand("\tbounds ", maximum);
}

void emit_return(bool popArguments) {
    if (overlays_on()) Op("\tretn.ovl\n");
    else Op(popArguments ? "\tretn\n" : "\tret\n");
}

void call_native(symbol_record& native, int arguments) {
    CompilerState& cs = state();
    if (cs.Pass == PASS_GENERATE && !(native.Usage & USAGE_READ) && native.Index >= 0) {
        native.Value = cs.CodeGen.NextNative++;
    }
    stage_write("\tsysreq ");
    stage_write(number_text(native.Value, false));
    if (Listing()) {
        stage_write("\t; ");
        stage_write(native.Name);
    }
    stage_write("\n");
    Cells(2);
    stack_adjust(static_cast<std::int64_t>(arguments + 1) * Cell());
}

void emit_call(std::string_view target, bool label, std::string_view displayName) {
    stage_write(overlays_on() ? "\tcall.ovl " : "\tcall ");
    if (label) stage_write("l.");
    stage_write(target);
    const bool plainName = !target.empty() && (is_name_start(target[0]) || target[0] == state().Options.ControlChar);
    if (Listing() && (label || overlays_on() || !plainName)) {
        stage_write("\t; ");
        stage_write(displayName);
    }
    stage_write("\n");
    Cells(2);
}

void call_function(const symbol_record& f, std::string_view displayName) {
    if (overlays_on()) emit_call(number_text(f.Index, false), false, displayName);
    else emit_call(f.Name, false, displayName);
}

void stack_adjust(std::int64_t bytes) {
    if (bytes == 0) return;
    if (PackedAdjustment(bytes)) Operand("\tstack.p ", bytes, 1, true);
    else Operand("\tstack ", bytes);
}

void heap_adjust(std::int64_t bytes) {
    if (bytes == 0) return;
    if (PackedAdjustment(bytes)) Operand("\theap.p ", bytes, 1, true);
    else Operand("\theap ", bytes);
}

void reset_stack(std::int64_t offset) {
    Op("\tlctrl 5\n", 2);
    if (offset < 0) {
        if (Level() >= 2) {
            Operand("\tadd.c ", offset);
        } else {
            Operand("\tconst.alt ", offset);
            Op("\tadd\n");
        }
    }
    Op("\tsctrl 4\n", 2);
}

void emit_switch(int label, bool overlays) { LabelOp(overlays ? "\tswitch.ovl " : "\tswitch ", label); }

void case_entry(bool first, std::int64_t value, int label, bool overlays) {
    if (first) Op(overlays ? "\tcasetbl.ovl\n" : "\tcasetbl\n");
    stage_write(overlays ? "\tcase.ovl " : "\tcase ");
    stage_write(number_text(value, false));
    stage_write(" ");
    stage_write(LabelText(label));
    stage_write("\n");
    Cells(2);
}

}  // namespace ksc
