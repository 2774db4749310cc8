// Function calls: positional, named and default arguments, each staged as
// the part of one reordering group numbered by its place in the list, so
// that they are pushed last first whatever order they were written in.

#include <algorithm>
#include <array>
#include <string_view>

#include "script/Declarations.h"
#include "script/ExpressionParser.h"
#include "script/States.h"

namespace ksc::detail {

namespace {

int Cell() { return state().Options.CellSize; }

bool TagAccepted(const argument_descriptor& formal, std::uint32_t tag) {
    if (formal.Tags.empty()) return tags_match(0, tag, true);
    return std::any_of(formal.Tags.begin(), formal.Tags.end(),
                       [&](std::uint32_t t) { return tags_match(t, tag, true); });
}

int DimensionsOf(const symbol_record& s) { return s.RemainingDimensions + 1; }

// A constant given where the function may write through the formal (one
// not declared const).
bool WritesConstant(const argument_descriptor& formal, const symbol_record& actual) {
    return (actual.Usage & USAGE_CONST) && !(formal.Flags & 0x08);
}

// Every size the formal declares is the actual's, and so are the field
// names of each dimension.
bool FitsFormal(const argument_descriptor& formal, const symbol_record& actual) {
    std::size_t d = 0;
    for (const symbol_record* r = &actual; r != nullptr && d < formal.Lengths.size(); r = next_dimension(*r), ++d) {
        if (formal.Lengths[d] != 0 && formal.Lengths[d] != r->Dimension) return false;
        if (!same_fields(formal.FieldNames[d].get(), r->FieldNames.get())) return false;
    }
    return true;
}

// Whether the last dimension of an array holds packed characters.
bool PackedLast(const symbol_record& array) {
    const symbol_record* last = &array;
    while (const symbol_record* next = next_dimension(*last)) last = next;
    return (last->Usage & USAGE_NATIVE) != 0;
}

int ArgumentIndex(const std::vector<argument_descriptor>& formals, std::string_view name) {
    for (std::size_t i = 0; i < formals.size(); ++i) {
        if (formals[i].Name == name) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

void ExpressionParser::Argument(const argument_descriptor& formal, std::size_t slot, int number,
                                std::int64_t& heapCells, std::vector<std::array<std::int64_t, 3>>& sizes,
                                std::vector<std::uint32_t>& tags) {
    operand_value o = Assignment();
    const bool array = o.Kind == KIND_ARRAY || o.Kind == KIND_REFARRAY;
    switch (formal.Kind) {
        case KIND_REFERENCE:
            if ((o.Kind == KIND_VARIABLE || o.Kind == KIND_REFERENCE) && o.Symbol != nullptr) {
                if (WritesConstant(formal, *o.Symbol)) report_message(35, number);
                load_address(*o.Symbol, REG_PRI, o.Kind);
                mark_usage(*o.Symbol, USAGE_WRITTEN);
            } else if (o.Kind != KIND_ARRAYCELL) {
                report_message(35, number);
            }
            break;
        case KIND_REFARRAY:
            if (array) {
                ArrayAddress(o);
                if (o.Symbol != nullptr) {
                    if (WritesConstant(formal, *o.Symbol)) report_message(35, number);
                    if (DimensionsOf(*o.Symbol) != std::max(formal.Dimensions, 1)) report_message(48);
                    else if (!FitsFormal(formal, *o.Symbol)) report_message(47);
                    int d = 0;
                    for (const symbol_record* r = o.Symbol; r != nullptr && d < 3; r = next_dimension(*r)) {
                        sizes[slot][static_cast<std::size_t>(d++)] = r->Dimension;
                    }
                    if ((formal.Flags & 0x20) && !PackedLast(*o.Symbol)) report_message(229);
                } else {
                    sizes[slot][0] = o.Cells;  // a literal
                    if ((formal.Flags & 0x20) && !o.Packed) report_message(229);
                }
            } else if (o.Kind != KIND_ARRAYCELL) {
                report_message(35, number);
            }
            break;
        case KIND_VARARGS:
            if ((o.Kind == KIND_VARIABLE || o.Kind == KIND_REFERENCE) && o.Symbol != nullptr &&
                !WritesConstant(formal, *o.Symbol)) {
                load_address(*o.Symbol, REG_PRI, o.Kind);
            } else if (array) {
                ArrayAddress(o);
            } else if (o.Kind != KIND_ARRAYCELL) {
                // A value has no address of its own, and a constant may not be
                // written through one: either goes through a heap cell.
                Value(o);
                store_heap_cell();
                ++heapCells;
            }
            break;
        default:
            if (array || o.Kind == KIND_FUNCTION) {
                report_message(35, number);
                o = Value(0, 0);
            }
            Value(o);
            if (!TagAccepted(formal, o.Tag)) report_message(213);
            break;
    }
    tags[slot] = o.Tag & TagIdMask;
    push_register(REG_PRI);
}

void ExpressionParser::DefaultArgument(const std::vector<argument_descriptor>& formals, std::size_t i,
                                       std::int64_t& heapCells,
                                       const std::vector<std::array<std::int64_t, 3>>& sizes,
                                       const std::vector<std::uint32_t>& tags) {
    CompilerState& cs = state();
    const argument_descriptor& a = formals[i];
    const int named = ArgumentIndex(formals, a.DefaultArgument);
    switch (a.DefaultKind) {
        case 1:
            if (a.Kind == KIND_REFARRAY) {
                // The default's cells become data of this function's literals.
                load_constant((cs.GlobalCells + static_cast<std::int64_t>(cs.LiteralQueue.size())) * Cell(), REG_PRI);
                for (std::int64_t v : a.DefaultCells) queue_literal(v);
                for (int k = static_cast<int>(a.DefaultCells.size()); k < a.ArraySize; ++k) queue_literal(0);
                push_register(REG_PRI);
            } else if (a.Kind == KIND_REFERENCE) {
                constant_heap_cell(a.DefaultValue);
                ++heapCells;
                push_register(REG_PRI);
            } else {
                push_constant(a.DefaultValue);
            }
            return;
        case 0x80: {
            const std::int64_t size = named >= 0 && a.DefaultLevel < 3
                                          ? sizes[static_cast<std::size_t>(named)][static_cast<std::size_t>(a.DefaultLevel)]
                                          : 0;
            if (size == 0) report_message(224, a.DefaultArgument);
            push_constant(size);
            return;
        }
        case 0x40: {
            const std::uint32_t tag = named >= 0 ? tags[static_cast<std::size_t>(named)] : 0;
            push_constant(tag != 0 ? (tag | std::int64_t{0x80000000}) : 0);
            return;
        }
        default:
            report_message(202);
            push_constant(0);
            return;
    }
}

symbol_record* ExpressionParser::UserOperator(operator_routine op, const operand_value& left, operand_value& right) {
    static constexpr std::array<std::string_view, OP_COUNT> Texts = {
        "*", "/", "%", "+", "-", "", "", "", "", "", "", "<=", ">=", "<", ">", "==", "!=",
    };
    bool swapped = false;
    symbol_record* f = find_user_operator(Texts[op], left.Tag, right.Tag, 2, 0, swapped);
    if (f == nullptr) return nullptr;
    FConstant = false;
    if (right.Kind == KIND_CONSTANT) load_constant(right.Constant, REG_PRI);
    else Rvalue(right);
    if (left.Kind == KIND_CONSTANT) load_constant(left.Constant, REG_ALT);
    else pop_register(REG_ALT);
    // The first argument is pushed last.
    push_register(swapped ? REG_ALT : REG_PRI);
    push_register(swapped ? REG_PRI : REG_ALT);
    call_user_operator(*f, 2);
    return f;
}

symbol_record* ExpressionParser::UnaryOperator(std::string_view op, operand_value& o) {
    bool swapped = false;
    if (IsArray(o)) return nullptr;
    symbol_record* f = find_user_operator(op, o.Tag, 0, 1, 0, swapped);
    if (f == nullptr) return nullptr;
    FConstant = false;
    Value(o);
    push_register(REG_PRI);
    call_user_operator(*f, 1);
    return f;
}

// The arguments written in the call, each staged as the part its place in
// the list numbers.
void ExpressionParser::GivenArguments(CallArguments& call, bool parentheses) {
    const std::vector<argument_descriptor>& formals = call.Formals;
    const bool varargs = !formals.empty() && formals.back().Kind == KIND_VARARGS;
    bool named = false;
    if (parentheses ? Accept(')') : AtStatementEnd()) return;
    do {
        int index = call.Position;
        if (Accept(TOKEN_FIELD_REF)) {
            named = true;
            index = ArgumentIndex(formals, current_token().Text);
            if (index < 0) report_message(17, current_token().Text);
            Expect('=');
        } else if (named) {
            report_message(44);
        }
        if (++call.Position > MaxArguments) {
            report_message(45);
            break;
        }
        std::size_t slot = formals.size();
        if (index >= 0 && static_cast<std::size_t>(index) < formals.size() &&
            formals[static_cast<std::size_t>(index)].Kind != KIND_VARARGS) {
            slot = static_cast<std::size_t>(index);
        } else if (varargs && index >= static_cast<int>(formals.size()) - 1) {
            slot = formals.size() - 1;
        }
        if (slot == formals.size()) {
            if (index >= 0) report_message(202);
            const Mark mark = Here();
            Assignment();
            Drop(mark);
            continue;
        }
        const argument_descriptor& formal = formals[slot];
        if (call.Given[slot] && formal.Kind != KIND_VARARGS) report_message(58);
        stage_mark_byte(static_cast<unsigned char>(MarkPart + std::min(index, MaxParts - 1)));
        if (Accept('_')) {
            if (formal.DefaultKind == 0) report_message(34, index + 1);
            DefaultArgument(formals, slot, call.HeapCells, call.Sizes, call.Tags);
        } else {
            Argument(formal, slot, index + 1, call.HeapCells, call.Sizes, call.Tags);
        }
        call.Given[slot] = true;
        ++call.Pushed;
    } while (Accept(','));
    if (parentheses) Expect(')');
}

operand_value ExpressionParser::Call(symbol_record& f, bool parentheses) {
    CompilerState& cs = state();
    FConstant = false;
    FSideEffect = true;
    if (f.Usage & USAGE_MISSING) report_message(4, f.Name);
    if (f.Attributes & ATTR_DEPRECATED) report_message(234, f.Name, f.Text);
    CallArguments call{f.Arguments};
    const std::vector<argument_descriptor>& formals = call.Formals;
    call.Given.assign(formals.size(), false);
    call.Sizes.assign(formals.size() + 1, {});
    call.Tags.assign(formals.size() + 1, 0);
    stage_mark_byte(MarkGroupStart);
    GivenArguments(call, parentheses);
    for (std::size_t i = 0; i < formals.size(); ++i) {
        if (call.Given[i] || formals[i].Kind == KIND_VARARGS) continue;
        stage_mark_byte(static_cast<unsigned char>(MarkPart + std::min<std::size_t>(i, MaxParts - 1)));
        DefaultArgument(formals, i, call.HeapCells, call.Sizes, call.Tags);
        ++call.Pushed;
    }
    // An array result goes to heap space the call passes last.
    symbol_record* result = next_dimension(f);
    if (result != nullptr) {
        const std::int64_t cells = array_cells(*result);
        const int part = std::min(std::max(call.Position, static_cast<int>(formals.size())), MaxParts - 1);
        stage_mark_byte(static_cast<unsigned char>(MarkPart + part));
        heap_adjust(cells * Cell());
        push_register(REG_ALT);
        FHeapCells += cells;
        ++call.Pushed;
    }
    stage_mark_byte(MarkGroupEnd);
    const int pushed = call.Pushed;
    push_constant(static_cast<std::int64_t>(pushed) * Cell());
    if (f.Usage & USAGE_NATIVE) call_native(f, pushed);
    else call_function(f, f.Name);
    if (cs.Pass != PASS_SKIP_OUTPUT) mark_usage(f, USAGE_READ);
    if (call.HeapCells > 0) heap_adjust(-call.HeapCells * Cell());
    raise_stack_use(cs.Declarations.FrameCells + pushed + 1);
    if (result != nullptr) {
        // The callee hands the result's address back in PRI.
        operand_value o;
        o.Kind = KIND_REFARRAY;
        o.Symbol = result;
        o.Tag = f.Tag;
        o.Loaded = true;
        return o;
    }
    return Expression(f.Tag);
}

}  // namespace ksc::detail

namespace ksc {

void call_user_operator(symbol_record& f, int operands) {
    CompilerState& cs = state();
    push_constant(static_cast<std::int64_t>(operands) * cs.Options.CellSize);
    if (f.Usage & USAGE_NATIVE) call_native(f, operands);
    else call_function(f, operator_display_name(f.Name));
    if (cs.Pass != PASS_SKIP_OUTPUT) mark_usage(f, USAGE_READ);
    raise_stack_use(cs.Declarations.FrameCells + operands + 1);
}

bool convert_by_operator(std::uint32_t target, std::uint32_t source) {
    if ((target & TagIdMask) == (source & TagIdMask)) return false;
    bool swapped = false;
    symbol_record* conversion = find_user_operator("=", source, 0, 1, target, swapped);
    if (conversion == nullptr) return false;
    push_register(REG_PRI);
    call_user_operator(*conversion, 1);
    return true;
}

}  // namespace ksc
