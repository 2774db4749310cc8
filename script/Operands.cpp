// The operands of expressions: names and literals, indexing, calls with
// their arguments, increments and assignment.

#include <algorithm>
#include <utility>

#include "script/Declarations.h"
#include "script/ExpressionParser.h"
#include "script/States.h"

namespace ksc::detail {

namespace {

int Cell() { return state().Options.CellSize; }

bool IsLvalue(const operand_value& o) {
    const bool place = o.Kind == KIND_VARIABLE || o.Kind == KIND_REFERENCE || o.Kind == KIND_ARRAYCELL ||
                       o.Kind == KIND_ARRAYCHAR;
    return place && o.Symbol != nullptr && !(o.Symbol->Usage & USAGE_CONST);
}

bool IsCell(const operand_value& o) { return o.Kind == KIND_ARRAYCELL || o.Kind == KIND_ARRAYCHAR; }

// The cell count of the packed last dimension (a flag the symbol table
// keeps on that dimension's record).
bool PackedDimension(const symbol_record& d) { return (d.Usage & USAGE_NATIVE) != 0 && d.Kind != KIND_FUNCTION; }

// Skips to the closer of a bracket pair whose opener was read.
void SkipTo(int closer) {
    for (int depth = 0, t = read_token(); t != 0; t = read_token()) {
        if (t == '[' || t == '{' || t == '(') ++depth;
        else if ((t == closer || t == ']' || t == '}' || t == ')') && depth-- == 0) return;
    }
}

}  // namespace

operand_value ExpressionParser::Assignment() {
    operand_value target = Conditional();
    const int t = Next();
    const operator_routine op = CompoundAt(t);
    if (t != '=' && op == OP_COUNT) {
        Back();
        return target;
    }
    if (t == '=' && FInTest) report_message(211);
    if (op == OP_COUNT && (target.Kind == KIND_ARRAY || target.Kind == KIND_REFARRAY) && target.Symbol != nullptr) {
        return AssignArray(target);
    }
    const bool lvalue = IsLvalue(target);
    if (!lvalue) report_message(IsArray(target) && op != OP_COUNT ? 23 : 22);
    // A cell's address waits on the stack while the value is computed.
    if (lvalue && IsCell(target)) push_register(REG_PRI);
    if (op == OP_COUNT) {
        operand_value source = Assignment();
        const bool sameVariable = !IsCell(target) && (source.Kind == KIND_VARIABLE || source.Kind == KIND_REFERENCE);
        const bool sameCell = IsCell(target) && source.Kind == target.Kind && target.ConstantIndexes != nullptr &&
                              source.ConstantIndexes != nullptr && *target.ConstantIndexes == *source.ConstantIndexes;
        if (lvalue && source.Symbol == target.Symbol && (sameVariable || sameCell)) {
            report_message(226, target.Symbol->Name);
        }
        Value(source);
        if (!convert_by_operator(target.Tag, source.Tag) && !tags_match(target.Tag, source.Tag, true)) {
            report_message(213);
        }
    } else {
        operand_value old = target;
        if (!lvalue) {
            old = Value(0, 0);
        } else if (IsCell(target)) {
            // The address stays pushed; the old value comes through it.
            load_value(old);
            old.Kind = KIND_EXPRESSION;
        }
        operand_value result = Combine(op, old, [this] { return Assignment(); });
        Value(result);
    }
    if (lvalue) {
        if (IsCell(target)) pop_register(REG_ALT);
        store_value(target);
        mark_usage(*target.Symbol, USAGE_WRITTEN);
    }
    FConstant = false;
    FSideEffect = true;
    return Expression(target.Tag);
}

// Whether source has the shape of the array left, as copying and
// comparing need it: error 48 (and false) when it is no array or its
// dimensions differ, 47 for sizes or field names, warning 229 for packing.
bool ExpressionParser::ShapeAgrees(const symbol_record& left, const operand_value& source) {
    const bool array = source.Kind == KIND_ARRAY || source.Kind == KIND_REFARRAY;
    const int dimensions = left.RemainingDimensions + 1;
    const symbol_record* right = source.Symbol;
    const int sourceDimensions = right != nullptr ? right->RemainingDimensions + 1 : 1;
    const std::int64_t cells = right != nullptr ? right->Dimension : source.Cells;
    if (!array || sourceDimensions != dimensions) {
        report_message(48);
        return false;
    }
    if (left.Dimension == 0) report_message(46, left.Name);
    const symbol_record* l = &left;
    const symbol_record* r = right;
    bool fits = true;
    if (dimensions == 1) {
        // A string or a plain array may be shorter; a list or named fields
        // must match exactly.
        const bool exact =
            source.ListLiteral || left.FieldNames != nullptr || (right != nullptr && right->FieldNames != nullptr);
        fits = exact ? cells == left.Dimension : cells <= left.Dimension || left.Dimension == 0;
        if (right != nullptr && !same_fields(left, *right)) fits = false;
    }
    for (; dimensions > 1 && l != nullptr && r != nullptr; l = next_dimension(*l), r = next_dimension(*r)) {
        fits = fits && l->Dimension == r->Dimension && same_fields(*l, *r);
    }
    if (!fits) report_message(47);
    const bool packed = right != nullptr ? PackedDimension(*right) : source.Packed;
    if (packed != PackedDimension(left)) report_message(229);
    return true;
}

// A whole array takes a copy of another of its shape, or of a literal that
// fits it.
operand_value ExpressionParser::AssignArray(operand_value target) {
    const symbol_record& left = *target.Symbol;
    if (left.Usage & USAGE_CONST) report_message(22);
    if (target.Loaded) push_register(REG_PRI);
    operand_value source = Assignment();
    FConstant = false;
    FSideEffect = true;
    if (!ShapeAgrees(left, source)) {
        if (target.Loaded) pop_register(REG_ALT);
        return Expression(target.Tag);
    }
    const std::int64_t cells = source.Symbol != nullptr ? source.Symbol->Dimension : source.Cells;
    ArrayAddress(source);
    if (target.Loaded) pop_register(REG_ALT);
    else load_address(left, REG_ALT, left.Kind);
    if (left.RemainingDimensions == 0) {
        copy_block(std::min(cells, left.Dimension) * Cell());
    } else {
        const symbol_record* row = next_dimension(left);
        copy_array_of_arrays(left.Dimension, row != nullptr ? row->Dimension : 0);
    }
    mark_usage(*target.Symbol, USAGE_WRITTEN);
    return Expression(target.Tag);
}

// Two whole arrays under == or != compare by content, over the left
// one's cells (with its indirection vectors), or a shorter right one's; 1 or 0.
operand_value ExpressionParser::CompareArrays(operator_routine op, operand_value left) {
    FConstant = false;
    ArrayAddress(left);
    push_register(REG_PRI);
    operand_value right = Relation();
    const bool array = right.Kind == KIND_ARRAY || right.Kind == KIND_REFARRAY;
    std::int64_t cells = left.Cells;
    if (!array) {
        Invalid(left);
    } else if (left.Symbol != nullptr) {
        if (ShapeAgrees(*left.Symbol, right)) {
            cells = array_cells(*left.Symbol);
            // A shorter right operand (as a copy allows) is compared over its
            // own cells: reading on past it would compare whatever follows.
            if (left.Symbol->RemainingDimensions == 0) {
                const std::int64_t rightCells = right.Symbol != nullptr ? right.Symbol->Dimension : right.Cells;
                if (rightCells > 0) cells = std::min(cells, rightCells);
            }
        }
    } else if (right.Symbol != nullptr) {
        ShapeAgrees(*right.Symbol, left);
    }
    if (array) ArrayAddress(right);
    else Value(right);
    pop_register(REG_ALT);
    arrays_equal(cells * Cell(), op == OP_EQ);
    return Expression(BoolTag());
}

operand_value ExpressionParser::Primary() {
    CompilerState& cs = state();
    const bool bare = std::exchange(FBareCall, false);
    const int t = Next();
    const Token token = current_token();
    if (t == '(') {
        const bool labels = cs.Lexer.TagLabelsAllowed;
        const bool inTest = FInTest;
        cs.Lexer.TagLabelsAllowed = true;
        FInTest = false;
        operand_value o = Assignment();
        while (Accept(',')) o = Assignment();
        cs.Lexer.TagLabelsAllowed = labels;
        FInTest = inTest;
        Expect(')');
        return Postfix(o);
    }
    if (t == TOKEN_INTEGER) return Value(token.Value, 0);
    if (t == TOKEN_RATIONAL) return Value(token.Value, cs.Lexer.RationalTag);
    if (t == TOKEN_IDENTIFIER) return Postfix(Name(token), bare);
    if (t == TOKEN_UNPACKED_STRING || t == TOKEN_PACKED_STRING) return Postfix(StringLiteral(token));
    if (t == '[' || t == '{') return Postfix(ArrayLiteral(t));
    report_message(29);
    if (t == 0) Back();
    return Value(0, 0);
}

operand_value ExpressionParser::Name(const Token& token) {
    CompilerState& cs = state();
    if (symbol_record* c = find_constant(token.Text)) {
        mark_usage(*c, USAGE_READ);
        return Value(c->Value, c->Tag);
    }
    symbol_record* s = find_local(token.Text);
    if (s == nullptr) s = find_global(token.Text, 1);
    if (s != nullptr && s->Kind == KIND_LABEL) {
        report_message(29);
        return Value(0, 0);
    }
    if (s == nullptr && cs.Pass == PASS_SCAN && Accept('(')) {
        // A function defined further on: known from its call until then.
        Back();
        s = &insert_symbol(token.Text, 0, KIND_FUNCTION, STORAGE_GLOBAL, 0, 0);
    }
    if (s == nullptr) {
        report_message(17, token.Text);
        return Value(0, 0);
    }
    if (s->Kind == KIND_VARIABLE && s->Storage == STORAGE_GLOBAL && !(s->Usage & USAGE_DEFINED) && cs.Pass != PASS_SCAN) {
        report_message(17, token.Text);
    }
    operand_value o;
    o.Symbol = s;
    o.Kind = s->Kind;
    o.Tag = s->Tag;
    if (s->Kind == KIND_FUNCTION) FConstant = false;
    return o;
}

// A list of constants in brackets (cells) or braces (packed characters),
// queued with the literals: an array of its length with the first item's
// tag.
operand_value ExpressionParser::ArrayLiteral(int opener) {
    CompilerState& cs = state();
    const bool braces = opener == '{';
    const int closer = braces ? '}' : ']';
    std::vector<std::int64_t> items;
    std::uint32_t tag = 0;
    if (!Accept(closer)) {
        do {
            const Mark mark = Here();
            operand_value item = Assignment();
            if (item.Kind != KIND_CONSTANT) {
                report_message(8);
                Drop(mark);
                item = Value(0, 0);
            }
            if (items.empty()) tag = item.Tag;
            else if ((item.Tag & TagIdMask) != (tag & TagIdMask)) report_message(213);
            if (braces && (item.Constant < 0 || item.Constant > 255)) report_message(43);
            items.push_back(item.Constant);
        } while (Accept(','));
        Expect(closer);
    }
    const std::size_t start = cs.LiteralQueue.size();
    queue_items(items, braces);
    operand_value o;
    o.Kind = KIND_ARRAY;
    o.Packed = braces;
    o.ListLiteral = true;
    o.Tag = tag;
    o.Constant = (cs.GlobalCells + static_cast<std::int64_t>(start)) * Cell();
    o.Cells = static_cast<std::int64_t>(cs.LiteralQueue.size() - start);
    FConstant = false;
    return o;
}

operand_value ExpressionParser::StringLiteral(const Token& token) {
    const CompilerState& cs = state();
    operand_value o;
    o.Kind = KIND_ARRAY;
    o.Packed = token.Code == TOKEN_PACKED_STRING;
    o.Constant = (cs.GlobalCells + token.Value) * Cell();
    o.Cells = static_cast<std::int64_t>(cs.LiteralQueue.size()) - token.Value;
    FConstant = false;
    return o;
}

void ExpressionParser::ArrayAddress(const operand_value& o) {
    if (o.Loaded) return;
    if (o.Symbol != nullptr) load_address(*o.Symbol, REG_PRI, o.Symbol->Kind);
    else load_constant(o.Constant, REG_PRI);
}

bool ExpressionParser::AtStatementEnd() {
    const int t = Next();
    Back();
    const bool lineEnds = state().Lexer.NewLine && !state().Options.SemicolonsRequired;
    return t == ';' || t == '}' || t == TOKEN_FORCED_END || t == 0 || lineEnds;
}

operand_value ExpressionParser::Postfix(operand_value o, bool bare) {
    for (;;) {
        const int t = Next();
        if (t == '[' || t == '{') {
            o = Index(o, t);
            continue;
        }
        if (t == TOKEN_FIELD_REF && (o.Kind == KIND_ARRAY || o.Kind == KIND_REFARRAY) && o.Symbol != nullptr) {
            o = Field(o, current_token().Text);
            continue;
        }
        if (o.Kind == KIND_FUNCTION || o.Kind == KIND_FUNCTION_REF) {
            // An array result may be indexed on.
            if (t == '(') {
                o = Call(*o.Symbol, true);
                continue;
            }
            if (bare && state().Options.BareCallsAllowed) {
                Back();
                return Call(*o.Symbol, false);
            }
            report_message(76, o.Symbol->Name);
            Back();
            return Value(0, 0);
        }
        if (t == TOKEN_INCREMENT || t == TOKEN_DECREMENT) return Increment(o, t == TOKEN_INCREMENT, false);
        if (t == '(') report_message(12);
        Back();
        return o;
    }
}

// One index into the dimension o stands for; the address of the cell,
// character or sub-array ends in PRI.
operand_value ExpressionParser::Index(operand_value o, int opener) {
    const int closer = opener == '[' ? ']' : '}';
    const bool array = o.Kind == KIND_ARRAY || o.Kind == KIND_REFARRAY;
    // A field that is an array of its own is indexed once more.
    const bool field = o.Kind == KIND_ARRAYCELL && o.Cells > 1;
    if ((!array && !field) || o.Symbol == nullptr) {
        report_message(28, o.Symbol != nullptr ? o.Symbol->Name : std::string("<unknown>"));
        SkipTo(closer);
        return Unknown();
    }
    symbol_record& d = *o.Symbol;
    if (!field && opener == '[' && Accept(TOKEN_FIELD_REF)) {
        const std::string name = current_token().Text;
        Expect(']');
        return Field(o, name);
    }
    if (!field && d.FieldNames != nullptr) report_message(94);
    const bool last = field || d.RemainingDimensions == 0;
    const std::int64_t cells = field ? o.Cells : d.Dimension;
    const bool chars = opener == '{';
    if (chars && !last) report_message(51);
    else if (last && chars != (field ? o.Packed : PackedDimension(d))) report_message(229);
    const Mark start = Here();
    if (o.Loaded) push_register(REG_PRI);
    operand_value index = Assignment();
    Expect(closer);
    if (Invalid(index)) index = Value(0, 0);
    const std::int64_t length = chars ? cells * Cell() : cells;
    std::int64_t constantIndex = -1;
    if (index.Kind == KIND_CONSTANT) {
        constantIndex = index.Constant;
        if (cells > 0 && (index.Constant < 0 || index.Constant >= length)) report_message(32, d.Name);
        Drop(start);
        ArrayAddress(o);
        // Folded as all constants are: 64 bits, wrapping (an index out of
        // bounds has been reported already).
        add_constant(chars ? index.Constant
                           : static_cast<std::int64_t>(static_cast<std::uint64_t>(index.Constant) *
                                                       static_cast<std::uint64_t>(Cell())));
    } else {
        Value(index);
        if (cells > 0) bounds_check(length - 1);
        if (!chars) cell_to_address(REG_PRI);
        if (o.Loaded) {
            pop_register(REG_ALT);
        } else if (o.Symbol != nullptr) {
            load_address(*o.Symbol, REG_ALT, o.Symbol->Kind);
        }
        operator_code(OP_ADD);
    }
    if (chars) align_character();
    mark_usage(d, USAGE_READ);
    operand_value result;
    result.Tag = o.Tag;
    result.Loaded = true;
    if (!last) {
        // Through the indirection vector: the cell holds the offset to the row.
        push_register(REG_PRI);
        operand_value cell;
        cell.Kind = KIND_ARRAYCELL;
        load_value(cell);
        pop_register(REG_ALT);
        operator_code(OP_ADD);
        result.Symbol = next_dimension(d);
        result.Kind = KIND_REFARRAY;
        if (result.Symbol == nullptr) result.Kind = KIND_EXPRESSION;
        return result;
    }
    result.Symbol = &d;
    result.Kind = chars ? KIND_ARRAYCHAR : KIND_ARRAYCELL;
    if (constantIndex >= 0) {
        // Inside a field the place counts from the array's start: a cell
        // by cells, a character by bytes.
        if (field && o.ConstantIndexes != nullptr) constantIndex += *o.ConstantIndexes * (chars ? Cell() : 1);
        FIndexes.push_back(constantIndex);
        result.ConstantIndexes = &FIndexes.back();
    }
    return result;
}

// A named field of the dimension o stands for: its cell, at its offset.
operand_value ExpressionParser::Field(operand_value o, const std::string& name) {
    symbol_record& d = *o.Symbol;
    const NameValueItem* f = find_field(d, name);
    if (PackedDimension(d)) report_message(229);
    if (f == nullptr) return Unknown();
    if (o.Loaded) add_constant(f->Value * Cell());
    else {
        ArrayAddress(o);
        add_constant(f->Value * Cell());
    }
    mark_usage(d, USAGE_READ);
    operand_value result;
    result.Symbol = &d;
    result.Tag = f->Index != 0 ? static_cast<std::uint32_t>(f->Index) : o.Tag;
    result.Kind = KIND_ARRAYCELL;
    result.Loaded = true;
    result.Cells = field_cells(d, *f);
    result.Packed = (f->Flags & 0x20) != 0;
    FIndexes.push_back(f->Value);
    result.ConstantIndexes = &FIndexes.back();
    return result;
}

operand_value ExpressionParser::Increment(operand_value o, bool up, bool prefix) {
    FConstant = false;
    FSideEffect = true;
    if (!IsLvalue(o)) {
        report_message(22);
        return Expression(o.Tag);
    }
    mark_usage(*o.Symbol, USAGE_WRITTEN);
    bool swapped = false;
    if (symbol_record* f = find_user_operator(up ? "++" : "--", o.Tag, 0, 1, 0, swapped)) {
        return UserIncrement(*f, o, prefix);
    }
    if (IsCell(o)) {
        // The address in PRI: kept on the stack around the change.
        push_register(REG_PRI);
        if (!prefix) load_value(o);
        if (!prefix) swap_stack_top();
        increment(o, up);
        pop_register(REG_PRI);
        if (prefix) load_value(o);
        return Expression(o.Tag);
    }
    if (prefix) {
        increment(o, up);
        load_value(o);
    } else {
        load_value(o);
        increment(o, up);
    }
    return Expression(o.Tag);
}

// The operator's result is the new value, stored back; a postfix use
// gives the old one, kept on the stack across the call.
operand_value ExpressionParser::UserIncrement(symbol_record& f, operand_value& o, bool prefix) {
    const bool cell = IsCell(o);
    if (cell) push_register(REG_PRI);
    load_value(o);
    if (!prefix) {
        if (cell) {
            // Old value under the address; the value loaded once more.
            swap_stack_top();
            push_register(REG_PRI);
            load_value(o);
        } else {
            push_register(REG_PRI);
        }
    }
    push_register(REG_PRI);
    call_user_operator(f, 1);
    if (cell) pop_register(REG_ALT);
    store_value(o);
    if (!prefix) pop_register(REG_PRI);
    return Expression(f.Tag);
}

}  // namespace ksc::detail
