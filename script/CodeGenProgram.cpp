// The code generator's larger pieces: the copy of an array of arrays, the
// exit points, the state selectors and the padding at the end.

#include "script/CodeGen.h"
#include "script/DebugInfo.h"
#include "script/Messages.h"
#include "script/Staging.h"
#include "script/State.h"
#include "script/States.h"

namespace ksc {

namespace {

int Cell() { return state().Options.CellSize; }
bool Core() { return state().Options.OptimisationLevel < 2; }

void Text(std::string_view text, int cells) {
    stage_write(text);
    state().CodeIndex += static_cast<std::int64_t>(cells) * Cell();
}

void Number(std::string_view text, std::int64_t value, int cells = 2, bool half = false) {
    stage_write(text);
    stage_write(number_text(value, half));
    stage_write("\n");
    state().CodeIndex += static_cast<std::int64_t>(cells) * Cell();
}

void BeginPiece(special_piece piece) { state().CodeGen.Pieces[piece] = {state().CodeIndex, 0}; }
void EndPiece(special_piece piece) {
    CodePiece& p = state().CodeGen.Pieces[piece];
    p.Size = state().CodeIndex - p.Start;
}

bool CalledWithStates(const symbol_record& s) {
    return s.Kind == KIND_FUNCTION && (s.Usage & (USAGE_READ | USAGE_PUBLIC)) && !s.States.empty();
}

// The state list that names the function's automaton: the first
// implementation's, or the second's behind a fallback without a list.
int SelectorList(const symbol_record& f) {
    if (f.States[0].ListNumber >= 0) return f.States[0].ListNumber;
    if (f.States.size() > 1 && f.States[1].ListNumber >= 0) return f.States[1].ListNumber;
    return -1;
}

void EmitSelector(symbol_record& f, int list, int wrongState, int catchAll) {
    CompilerState& cs = state();
    const bool overlays = overlays_on();
    if (!overlays) {
        for (StateImplementation& impl : f.States) impl.Label = make_label();
    }
    if (f.Name == "entry") return;
    f.CodeAddress = cs.CodeIndex;
    const bool isExit = f.Name == "exit";
    std::int64_t fallback = isExit ? (overlays ? 2 : catchAll) : (overlays ? 1 : wrongState);
    bool warn = !isExit;
    for (const StateImplementation& impl : f.States) {
        if (impl.ListNumber < 0) {
            fallback = impl.Label;
            warn = false;
        }
    }
    const int automaton = state_list_automaton(list);
    const NameValueItem* a = find_automaton_by_id(automaton);
    stage_write("\tload.pri ");
    stage_write(number_text(a ? a->Value : 0, false));
    stage_write("\t; ");
    stage_write(f.Name);
    stage_write("\n");
    cs.CodeIndex += 2 * Cell();
    const int table = make_label();
    emit_switch(table, overlays_on());
    emit_label(table);
    // Which implementation serves each state of the automaton, in order.
    std::vector<std::pair<std::int64_t, std::int64_t>> cases;
    for (const NameValueItem& st : cs.Automata.States.All()) {
        if (st.Index != automaton) continue;
        const StateImplementation* served = nullptr;
        for (const StateImplementation& impl : f.States) {
            if (impl.ListNumber >= 0 && state_list_contains(impl.ListNumber, static_cast<int>(st.Value))) served = &impl;
        }
        if (served != nullptr) cases.emplace_back(st.Value, served->Label);
        else if (warn) {
            // At the function's declaration, whatever came before.
            set_error_position(0);
            set_error_position(5, f.File);
            set_error_position(4, f.Line);
            report_message(230, st.Name, f.Name);
        }
    }
    case_entry(true, static_cast<std::int64_t>(cases.size()), static_cast<int>(fallback), overlays_on());
    for (const auto& [number, label] : cases) case_entry(false, number, static_cast<int>(label), overlays_on());
    stage_write("\n");
    f.CodeEnd = cs.CodeIndex;
    describe_symbol(f, f.CodeAddress);
}

}  // namespace

void copy_array_of_arrays(std::int64_t rows, std::int64_t elementCells) {
    const int k = cell_shift();
    push_register(REG_ALT);
    push_register(REG_PRI);
    if (Core()) Number("\tconst.alt ", 0);
    else Text("\tzero.alt\n", 1);
    const int loop = make_label();
    emit_label(loop);
    push_register(REG_ALT);
    Number("\tpick ", 8);
    if (Core()) {
        Number("\tshl.c.alt ", k);
        Text("\tadd\n", 1);
    } else {
        Text("\txchg\n", 1);
        Text("\tidxaddr\n", 1);
    }
    Text("\tpush.pri\n\tload.i\n\tpop.alt\n\tadd\n\tpush.pri\n", 5);
    if (Core()) {
        Number("\tpick ", 4);
        Text("\txchg\n", 1);
        Number("\tshl.c.alt ", k);
        Number("\tpick ", 8);
        Text("\tadd\n", 1);
    } else {
        Number("\tpick ", 8);
        Text("\txchg\n", 1);
        Number("\tpick ", 4);
        Text("\tidxaddr\n", 1);
    }
    Text("\tpush.pri\n\tload.i\n\tpop.alt\n\tadd\n\tpop.alt\n", 5);
    Number("\tmovs ", elementCells * Cell());
    Text("\tpop.alt\n\tinc.alt\n", 2);
    if (Core()) {
        Number("\tconst.pri ", rows);
        Text("\teq\n", 1);
    } else {
        Number("\teq.c.alt ", rows);
    }
    jump_zero(loop);
    Text("\tpop.pri\n\tpop.alt\n", 2);
}

std::pair<int, int> emit_exit_points() {
    CompilerState& cs = state();
    const bool packed = cs.Options.OptimisationLevel == 3;
    begin_code_section(cs.FileNumber);
    BeginPiece(PIECE_PROGRAM_EXIT);
    if (packed) Text("\thalt.p 0\t;program exit point\n\n", 1);
    else Text("\thalt 0\t;program exit point\n\n", 2);
    EndPiece(PIECE_PROGRAM_EXIT);
    bool states = false;
    cs.Symbols.Global.ForEach([&](symbol_record& s) { states = states || CalledWithStates(s); });
    if (!states) return {-1, -1};
    BeginPiece(PIECE_WRONG_STATE);
    stage_write(";exit point for functions called from the wrong state\n");
    const int wrongState = make_label();
    emit_label(wrongState);
    if (packed) Number("\thalt.p ", 13, 1, true);
    else Number("\thalt ", 13);
    stage_write("\n");
    EndPiece(PIECE_WRONG_STATE);
    if (cs.Symbols.Global.Named("exit") == nullptr) return {wrongState, -1};
    BeginPiece(PIECE_EXIT_CATCH_ALL);
    stage_write(";catch-all for undefined exit states\n");
    const int catchAll = make_label();
    emit_label(catchAll);
    Text("\tproc\n", 1);
    Text(overlays_on() ? "\tretn.ovl\n" : "\tret\n", 1);
    EndPiece(PIECE_EXIT_CATCH_ALL);
    return {wrongState, catchAll};
}

void emit_state_selectors(int wrongStateLabel, int catchAllLabel) {
    CompilerState& cs = state();
    bool any = false;
    cs.Symbols.Global.ForEach([&](symbol_record& s) { any = any || CalledWithStates(s); });
    if (!any) return;
    begin_data_section(cs.FileNumber);
    for (NameValueItem& a : cs.Automata.Automata.All()) {
        stage_write("dump 0\t; automaton ");
        stage_write(a.Name.empty() ? "(anonymous)" : a.Name);
        stage_write("\n");
        a.Value = cs.GlobalCells * Cell();
        ++cs.GlobalCells;
    }
    begin_code_section(cs.FileNumber);
    cs.Symbols.Global.ForEach([&](symbol_record& f) {
        if (!CalledWithStates(f)) return;
        const int list = SelectorList(f);
        if (list < 0) {
            // Only a fallback: it is the function itself and needs no selector.
            f.States[0].Label = 0;
            return;
        }
        EmitSelector(f, list, wrongStateLabel, catchAllLabel);
    });
}

std::int64_t data_alignment() {
    const int align = state().Options.DataAlignment;
    return align > 0 ? align : 1;
}

void align_code() {
    CompilerState& cs = state();
    while (cs.CodeIndex % data_alignment() != 0) {
        begin_code_section(cs.FileNumber);
        Text("\tnop\n", 1);
    }
}

bool align_data() {
    CompilerState& cs = state();
    bool dumped = false;
    while ((cs.GlobalCells * Cell()) % data_alignment() != 0) {
        begin_data_section(cs.FileNumber);
        if (!dumped) stage_write("dump ");
        dumped = true;
        stage_write("0 ");
        ++cs.GlobalCells;
    }
    return dumped;
}

void emit_data_padding() {
    CompilerState& cs = state();
    align_code();
    align_data();
    const std::int64_t align = data_alignment();
    stage_write("\nSTKSIZE ");
    stage_write(number_text(cs.Options.StackCells - cs.Options.StackCells % align, false));
    stage_write("\n");
}

}  // namespace ksc
