#include "script/Statements.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>

#include "script/CodeGen.h"
#include "script/DebugInfo.h"
#include "script/Declarations.h"
#include "script/Expression.h"
#include "script/Messages.h"
#include "script/Staging.h"
#include "script/State.h"
#include "script/States.h"

namespace ksc {

namespace {

DeclarationState& Parser() { return state().Declarations; }
int Cell() { return state().Options.CellSize; }

// An expression compiled through the staging buffer: its value in PRI
// (a constant loaded too); the tag is given.
std::uint32_t ValueIntoPri() {
    stage_begin(true);
    std::int64_t value = 0;
    std::uint32_t tag = 0;
    const int kind = parse_expression(value, tag, nullptr);
    if (kind == KIND_CONSTANT) load_constant(value, REG_PRI);
    stage_flush(0);
    stage_begin(false);
    return tag;
}

// True when the test is a constant true one.
bool StagedTest(int label, bool parentheses, bool jumpWhenTrue) {
    stage_begin(true);
    const bool always = parse_test(label, parentheses, jumpWhenTrue);
    stage_flush(0);
    stage_begin(false);
    return always;
}

void Statement(Indentation* previous, bool declarationsAllowed, bool elseBranch);
// A statement governed by another one (a loop body, a branch).
void Nested(bool elseBranch = false);

void EndStatement() {
    if (accept_token('}') == 1) {
        unread_token();
        return;
    }
    require_token(TOKEN_END_STATEMENT);
}

void ExpressionStatement(bool elseBranch) {
    stage_begin(true);
    parse_expression_list(true, true, elseBranch);
    stage_flush(0);
    stage_begin(false);
    EndStatement();
    Parser().LastStatement = STATEMENT_EXPRESSION;
}

void PushLoop(int breakLabel, int continueLabel) {
    DeclarationState& p = Parser();
    if (p.Loops.size() >= LoopLimit) report_message(102, "loop table");
    p.Loops.push_back({p.FrameCells, p.FrameCells, continueLabel, breakLabel});
}

void BreakOrContinue(bool isBreak) {
    DeclarationState& p = Parser();
    EndStatement();
    if (p.Loops.empty()) {
        report_message(24);
        return;
    }
    const LoopRecord& loop = p.Loops.back();
    const int frame = isBreak ? loop.BreakFrame : loop.ContinueFrame;
    call_destructors(p.Level);
    release_locals(frame);
    jump(isBreak ? loop.BreakLabel : loop.ContinueLabel);
}

void While() {
    const int top = make_label();
    const int end = make_label();
    PushLoop(end, top);
    emit_label(top);
    const bool endless = StagedTest(end, true, false);
    Nested();
    jump(top);
    emit_label(end);
    Parser().Loops.pop_back();
    Parser().LastStatement = endless ? STATEMENT_ENDS_FLOW : TOKEN_WHILE;
}

void Do() {
    const int top = make_label();
    const int next = make_label();
    const int end = make_label();
    PushLoop(end, next);
    emit_label(top);
    Nested();
    require_token(TOKEN_WHILE);
    emit_label(next);
    const bool endless = StagedTest(end, true, false);
    jump(top);
    emit_label(end);
    EndStatement();
    Parser().Loops.pop_back();
    Parser().LastStatement = endless ? STATEMENT_ENDS_FLOW : TOKEN_DO;
}

// for (init; test; increment): the increment is compiled after the test
// but must stand before it, so the two are staged as parts of one group
// and swapped on the way out.
void For() {
    DeclarationState& p = Parser();
    require_token('(');
    const int outerFrame = p.FrameCells;
    bool ownLevel = false;
    if (accept_token(TOKEN_NEW) == 1) {
        ownLevel = true;
        ++p.Level;
        declare_local(false);
    } else if (accept_token(';') != 1) {
        stage_begin(true);
        parse_expression_list(false, false, false);
        stage_flush(0);
        stage_begin(false);
        require_token(';');
    }
    const int next = make_label();
    const int test = make_label();
    const int end = make_label();
    PushLoop(end, next);
    jump(test);
    stage_begin(true);
    stage_mark_byte(MarkGroupStart);
    stage_mark_byte(MarkPart + 0);
    emit_label(test);
    bool endless = true;
    if (accept_token(';') != 1) {
        endless = parse_test(end, false, false);
        require_token(';');
    }
    stage_mark_byte(MarkPart + 1);
    emit_label(next);
    if (accept_token(')') != 1) {
        parse_expression_list(false, false, false);
        require_token(')');
    }
    stage_mark_byte(MarkGroupEnd);
    stage_flush(0);
    stage_begin(false);
    Nested();
    jump(next);
    emit_label(end);
    p.Loops.pop_back();
    if (ownLevel) {
        call_destructors(p.Level);
        release_locals(outerFrame);
        check_symbol_use(LIST_LOCAL, p.Level, false, true);
        remove_level_symbols(LIST_LOCAL, p.Level, false, true);
        p.FrameCells = outerFrame;
        --p.Level;
    }
    p.LastStatement = endless ? STATEMENT_ENDS_FLOW : TOKEN_FOR;
}

void Nested(bool elseBranch) {
    Indentation none;
    none.Column = -1;
    Statement(&none, false, elseBranch);
}

void If(const Indentation& ifIndent) {
    DeclarationState& p = Parser();
    const int otherwise = make_label();
    StagedTest(otherwise, true, false);
    Nested();
    const int thenKind = p.LastStatement;
    if (accept_token(TOKEN_ELSE) != 1) {
        emit_label(otherwise);
        p.LastStatement = TOKEN_IF;
        return;
    }
    const LexerState& lx = state().Lexer;
    const int tab = state().Options.TabSize;
    if (lx.NewLine && indentation_column(lx.Indent, tab) < indentation_column(ifIndent, tab)) report_message(217);
    const int end = make_label();
    if (thenKind != TOKEN_RETURN && thenKind != TOKEN_GOTO) jump(end);
    emit_label(otherwise);
    Nested(true);
    emit_label(end);
    p.LastStatement = p.LastStatement == thenKind ? thenKind : TOKEN_IF;
}

// The values of one `case` up to ":" into cases, each with label.
void CaseValues(std::map<std::int64_t, int>& cases, int label) {
    LexerState& lx = state().Lexer;
    const bool labels = lx.TagLabelsAllowed;
    lx.TagLabelsAllowed = false;
    do {
        std::int64_t first = 0;
        std::uint32_t tag = 0;
        parse_constant_expression(first, tag, nullptr);
        std::int64_t last = first;
        if (accept_token(TOKEN_RANGE) == 1) {
            parse_constant_expression(last, tag, nullptr);
            if (last <= first) {
                report_message(50);
                last = first;
            }
        }
        for (std::int64_t v = first;; ++v) {
            if (!cases.emplace(v, label).second) report_message(40, v);
            if (v == last) break;
        }
    } while (accept_token(',') == 1);
    lx.TagLabelsAllowed = labels;
    require_token(':');
}

// Each case governs one statement and leaves for the end; the table
// behind the bodies lists the values in ascending order.
void Switch() {
    DeclarationState& p = Parser();
    require_token('(');
    ValueIntoPri();
    require_token(')');
    require_token('{');
    const int table = make_label();
    const int end = make_label();
    emit_switch(table, false);
    std::map<std::int64_t, int> cases;
    int defaultLabel = -1;
    for (int t = read_token(); t != '}'; t = read_token()) {
        set_error_position(0);
        if (t == TOKEN_CASE) {
            if (defaultLabel >= 0) report_message(15);
            const int label = make_label();
            CaseValues(cases, label);
            emit_label(label);
        } else if (t == TOKEN_DEFAULT) {
            if (defaultLabel >= 0) report_message(16);
            defaultLabel = make_label();
            require_token(':');
            emit_label(defaultLabel);
        } else {
            // Anything else ends the switch: the body cannot be followed further.
            report_message(2);
            if (t != 0) unread_token();
            p.SkipIndentCheck = true;
            break;
        }
        Nested();
        jump(end);
    }
    emit_label(table);
    case_entry(true, static_cast<std::int64_t>(cases.size()), defaultLabel >= 0 ? defaultLabel : end, false);
    for (const auto& [value, label] : cases) case_entry(false, value, label, false);
    emit_label(end);
    p.LastStatement = TOKEN_SWITCH;
}

// An array result (its address in PRI) is copied to where the caller's
// hidden last argument points, and that address goes back in PRI.
void ReturnArray(symbol_record& f, const symbol_record* array) {
    if (array == nullptr) {
        report_message(39, f.Name);
        return;
    }
    if (f.Usage & USAGE_PUBLIC) report_message(90, f.Name);
    symbol_record* result = next_dimension(f);
    if (result == nullptr) {
        std::array<int, 3> lengths{};
        std::array<std::shared_ptr<NameValueList>, 3> fields{};
        int dimensions = 0;
        bool packed = false;
        for (const symbol_record* d = array; d != nullptr && dimensions < MaxDimensions; d = next_dimension(*d)) {
            fields[static_cast<std::size_t>(dimensions)] = d->FieldNames;
            lengths[static_cast<std::size_t>(dimensions++)] = static_cast<int>(d->Dimension);
            packed = (d->Usage & USAGE_NATIVE) != 0;
        }
        result = &add_result_array(f, lengths.data(), fields.data(), dimensions, packed);
        // Calls read before took no result space: scan again, so that the
        // heap figures the conditional operator carries over hold.
        if (state().Pass == PASS_SCAN && (f.Usage & USAGE_READ)) state().RescanRequested = true;
    } else {
        const symbol_record* r = result;
        const symbol_record* a = array;
        for (; r != nullptr && a != nullptr; r = next_dimension(*r), a = next_dimension(*a)) {
            if (r->Dimension != a->Dimension || !same_fields(*r, *a)) {
                report_message(47);
            }
        }
        if ((r == nullptr) != (a == nullptr)) report_message(48);
    }
    const std::int64_t cells = array_cells(*result);
    if (cells == 0) report_message(46, array->Name);
    load_address(*result, REG_ALT, KIND_REFARRAY);
    copy_block(cells * Cell());
    exchange();
}

void Return() {
    DeclarationState& p = Parser();
    symbol_record* f = state().Symbols.CurrentFunction;
    const int t = read_token();
    unread_token();
    const bool value = t != ';' && t != '}' && t != TOKEN_FORCED_END && t != 0 &&
                       !(state().Lexer.NewLine && !state().Options.SemicolonsRequired);
    if (value) {
        if (p.ReturnStatus & RETURN_NONE) report_message(78);
        stage_begin(true);
        std::int64_t constant = 0;
        std::uint32_t tag = 0;
        symbol_record* array = nullptr;
        const int kind = parse_expression(constant, tag, &array);
        if (kind == KIND_CONSTANT) load_constant(constant, REG_PRI);
        if (f != nullptr && (kind == KIND_ARRAY || kind == KIND_REFARRAY)) ReturnArray(*f, array);
        else if (f != nullptr && next_dimension(*f) != nullptr) report_message(79);
        stage_flush(0);
        stage_begin(false);
        if (f != nullptr && !tags_match(f->Tag, tag, true)) report_message(213);
        p.ReturnStatus |= RETURN_VALUE;
    } else {
        if (p.ReturnStatus & RETURN_VALUE) report_message(209, f != nullptr ? f->Name : std::string());
        p.ReturnStatus |= RETURN_NONE;
        load_constant(0, REG_PRI);
    }
    EndStatement();
    call_destructors(1);
    release_locals(0);
    emit_return(f == nullptr || !returns_as_state_function(*f));
    p.LastStatement = TOKEN_RETURN;
}

// exit and sleep: the value in PRI, its tag in ALT, and the halt.
void Halt(int code) {
    const int t = read_token();
    unread_token();
    std::uint32_t tag = 0;
    const bool value = t != ';' && t != '}' && t != TOKEN_FORCED_END && t != 0 &&
                       !(state().Lexer.NewLine && !state().Options.SemicolonsRequired);
    if (value) tag = ValueIntoPri();
    else load_constant(0, REG_PRI);
    EndStatement();
    if (code == 1) call_destructors(1);
    mark_tag_used(tag & TagIdMask);
    load_constant(tag & TagIdMask, REG_ALT);
    halt(code);
}

// The record of a local label, made at its first mention.
symbol_record* LabelRecord(const std::string& name) {
    symbol_record* s = find_local(name);
    if (s != nullptr && s->Kind != KIND_LABEL) {
        report_message(19, name);
        return nullptr;
    }
    if (s == nullptr) {
        s = &insert_symbol(name, make_label(), KIND_LABEL, STORAGE_LOCAL, 0, 0);
        s->CompoundLevel = Parser().Level;
        s->Extra = Parser().FrameCells;
    }
    return s;
}

void DefineLabel(const std::string& name) {
    if (find_tag(name) != nullptr) report_message(221, name);
    symbol_record* s = LabelRecord(name);
    if (s == nullptr) return;
    if (s->Usage & USAGE_DEFINED) {
        report_message(21, name);
        return;
    }
    s->Usage |= USAGE_DEFINED;
    emit_label(static_cast<int>(s->Value));
    reset_stack(-static_cast<std::int64_t>(Parser().FrameCells) * Cell());
}

void Goto() {
    if (read_token() != TOKEN_IDENTIFIER) {
        report_message(20, current_token().Text);
        return;
    }
    symbol_record* s = LabelRecord(current_token().Text);
    if (s != nullptr) {
        // Leaving blocks for a label outside them ends their locals.
        if ((s->Usage & USAGE_DEFINED) && s->CompoundLevel < Parser().Level) call_destructors(s->CompoundLevel + 1);
        jump(static_cast<int>(s->Value));
        s->Usage |= USAGE_READ;
    }
    EndStatement();
}

void Assert() {
    if ((state().Options.DebugLevel & 1) == 0) {
        // Parsed for its errors, its code thrown away.
        stage_begin(true);
        std::size_t index = 0;
        std::int64_t code = 0;
        stage_get(index, code);
        parse_expression_list(false, false, false);
        stage_set(index, code);
        stage_begin(false);
    } else {
        const int pass = make_label();
        StagedTest(pass, false, true);
        emit_line_break(true);
        halt(2);
        emit_label(pass);
    }
    EndStatement();
}

// Leaves the current state through "exit", stores the new one and enters
// it through the "entry" implementation that serves it.
void StateStatement() {
    CompilerState& cs = state();
    int skip = -1;
    if (accept_token('(') == 1) {
        unread_token();
        skip = make_label();
        cs.Lexer.Recording = true;
        StagedTest(skip, true, false);
        cs.Lexer.Recording = false;
        cs.Lexer.Recorded.clear();
    }
    const NameValueItem* automaton = nullptr;
    const NameValueItem* target = parse_state_name(automaton);
    // The scan may not know the state yet: its code is made all the same.
    if (target != nullptr || cs.Pass == PASS_SCAN) {
        const symbol_record* leave = find_global("exit", 0);
        if (leave != nullptr && leave->Kind == KIND_FUNCTION) {
            if (overlays_on()) push_constant(0);
            call_function(*leave, "exit");
        }
        load_constant(target != nullptr ? target->Value : 0, REG_PRI);
        store_global(automaton != nullptr ? automaton->Value : 0);
        const symbol_record* enter = find_global("entry", 0);
        if (target != nullptr && enter != nullptr && cs.Pass == PASS_GENERATE) {
            for (const StateImplementation& impl : enter->States) {
                if (impl.ListNumber <= 0 || !state_list_contains(impl.ListNumber, static_cast<int>(target->Value))) continue;
                // retn.ovl drops an argument count, as after "exit".
                if (overlays_on()) {
                    push_constant(0);
                    emit_call(number_text(impl.Label, false), false, "entry");
                } else {
                    emit_call(label_text(static_cast<int>(impl.Label)), true, "entry");
                }
            }
        }
    }
    if (skip >= 0) emit_label(skip);
    EndStatement();
}

void Local(bool isStatic, bool declarationsAllowed) {
    if (!declarationsAllowed) report_message(3);
    declare_local(isStatic);
}

void IndentationCheck(Indentation* previous, int token) {
    DeclarationState& p = Parser();
    const LexerState& lx = state().Lexer;
    const Settings& o = state().Options;
    if (previous == nullptr || !lx.NewLine) return;
    const bool skip = p.SkipIndentCheck;
    p.SkipIndentCheck = false;
    if (previous->Column >= 0 && token != TOKEN_LABEL && !skip) {
        const int was = indentation_column(*previous, o.TabSize);
        const int now = indentation_column(lx.Indent, o.TabSize);
        if (was != now && (o.TabSizeExplicit || !guess_tab_size(*previous, lx.Indent))) report_message(217);
    }
    *previous = lx.Indent;
    previous->Column = indentation_column(lx.Indent, o.TabSize);
}

void Statement(Indentation* previous, bool declarationsAllowed, bool elseBranch) {
    CompilerState& cs = state();
    DeclarationState& p = cs.Declarations;
    set_error_position(0);
    const int t = read_token();
    IndentationCheck(previous, t);
    const Indentation here = cs.Lexer.Indent;
    if (t != '{' && t != 0) {
        add_debug_line(cs.CurrentLine);
        emit_line_break(false);
    }
    switch (t) {
        case 0: report_message(36); return;
        case ';':
        case TOKEN_FORCED_END: report_message(36); return;
        case '{':
            if (accept_token('}') == 1) return;
            compile_block(!cs.Lexer.NewLine);
            return;
        case TOKEN_ASSERT: Assert(); break;
        case TOKEN_BREAK: BreakOrContinue(true); break;
        case TOKEN_CONTINUE: BreakOrContinue(false); break;
        case TOKEN_CASE:
        case TOKEN_DEFAULT: report_message(14); skip_line(); break;
        case TOKEN_CONST: declare_constants(STORAGE_LOCAL); break;
        case TOKEN_DO: Do(); return;
        case TOKEN_FOR: For(); return;
        case TOKEN_WHILE: While(); return;
        case TOKEN_IF: If(here); return;
        case TOKEN_SWITCH: Switch(); return;
        case TOKEN_RETURN: Return(); return;
        case TOKEN_GOTO: Goto(); break;
        case TOKEN_EXIT: Halt(1); break;
        case TOKEN_SLEEP:
            Halt(12);
            cs.SleepUsed = true;
            break;
        case TOKEN_NEW: Local(false, declarationsAllowed); break;
        case TOKEN_STATIC: Local(true, declarationsAllowed); break;
        case TOKEN_LABEL: DefineLabel(current_token().Text); break;
        case TOKEN_STATE: StateStatement(); break;
        default:
            unread_token();
            ExpressionStatement(elseBranch);
            return;
    }
    p.LastStatement = t;
}

}  // namespace

void release_locals(int frameCells) {
    const int cells = state().Declarations.FrameCells - frameCells;
    if (cells > 0) stack_adjust(static_cast<std::int64_t>(cells) * Cell());
}

void compile_statement(Indentation* previous, bool declarationsAllowed) {
    Statement(previous, declarationsAllowed, false);
}

void compile_block(bool sameLine) {
    CompilerState& cs = state();
    DeclarationState& p = cs.Declarations;
    const int startLine = cs.CurrentLine;
    const int frame = p.FrameCells;
    ++p.Level;
    // The first statement sets the indentation the others keep, also when
    // it stands on the brace's line.
    static_cast<void>(sameLine);
    Indentation previous;
    previous.Column = -1;
    int last = 0;
    for (;;) {
        const int t = read_token();
        if (t == '}') break;
        if (t == 0) {
            set_error_position(4, startLine);
            report_message(30, startLine);
            break;
        }
        unread_token();
        const bool ended = last == TOKEN_BREAK || last == TOKEN_CONTINUE || last == TOKEN_RETURN ||
                           last == STATEMENT_ENDS_FLOW;
        if (ended && t != TOKEN_LABEL) report_message(225);
        compile_statement(&previous, true);
        last = p.LastStatement;
    }
    if (last != TOKEN_RETURN) call_destructors(p.Level);
    if (last != TOKEN_RETURN && last != TOKEN_GOTO) release_locals(frame);
    check_symbol_use(LIST_LOCAL, p.Level, false, true);
    remove_level_symbols(LIST_LOCAL, p.Level, false, true);
    p.FrameCells = frame;
    --p.Level;
    p.LastStatement = last;
}

}  // namespace ksc
