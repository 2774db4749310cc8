#include "script/Declarations.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script/CodeGen.h"
#include "script/DebugInfo.h"
#include "script/Expression.h"
#include "script/Messages.h"
#include "script/Staging.h"
#include "script/State.h"
#include "script/States.h"

namespace ksc {

namespace {

// "name = value" (the value optional when previous is given, which then
// gives previous + 1); the constant is defined and its value returned.
std::int64_t ConstantItem(int storage, std::uint32_t tag, const std::int64_t* previous, bool first, int group) {
    if (read_token() != TOKEN_IDENTIFIER) {
        report_message(20, current_token().Text);
        return previous != nullptr ? *previous : 0;
    }
    const std::string name = current_token().Text;
    std::int64_t value = 0;
    if (accept_token('=') == 1) {
        std::uint32_t valueTag = 0;
        parse_constant_expression(value, valueTag, nullptr);
        if ((valueTag & TagIdMask) != (tag & TagIdMask)) report_message(213);
    } else if (previous == nullptr) {
        require_token('=');
    } else if (first) {
        // A group must start from a stated value; 1 lets it go on.
        report_message(91, name);
        value = 1;
    } else {
        value = *previous + 1;
    }
    if (symbol_record* s = add_constant(name, value, storage, tag); s != nullptr && group > 0) s->Index = group;
    return value;
}

void ConstantGroup(int storage, std::uint32_t tag) {
    const int group = ++state().Declarations.ConstantGroups;
    std::int64_t value = 0;
    bool first = true;
    for (int guard = 0; guard < 1000000; ++guard) {
        if (accept_token('}') == 1) return;
        if (read_token() == 0) {
            require_token('}');
            return;
        }
        unread_token();
        value = ConstantItem(storage, optional_tag(tag), &value, first, group);
        first = false;
        if (accept_token(TOKEN_LIST_SEPARATOR) == 0) {
            require_token('}');
            return;
        }
    }
}

// A constant list item; warning 213 when its tag is not the array's.
std::int64_t ListItem(std::uint32_t tag) {
    std::int64_t value = 0;
    std::uint32_t itemTag = 0;
    parse_constant_expression(value, itemTag, nullptr);
    if ((itemTag & TagIdMask) != (tag & TagIdMask)) report_message(213);
    return value;
}

// A bracket or brace list (the opener read) into the literal queue; size
// 0 is an open size. Brace items pack as characters from the top byte.
void ArrayList(std::int64_t size, bool braces, bool packedArray, std::uint32_t tag, int tooLong = 18) {
    CompilerState& cs = state();
    if (braces != packedArray) report_message(229);
    const int closer = braces ? '}' : ']';
    std::vector<std::int64_t> items;
    bool ellipsis = false;
    if (accept_token(closer) != 1) {
        do {
            if (accept_token(TOKEN_ELLIPSIS) == 1) {
                ellipsis = true;
                break;
            }
            const std::int64_t v = ListItem(tag);
            if (braces && (v < 0 || v > 255)) report_message(43);
            items.push_back(v);
        } while (accept_token(',') == 1);
        require_token(closer);
    }
    const int perCell = braces ? cs.Options.CellSize : 1;
    const std::int64_t limit = size > 0 ? size * perCell : 0;
    if (ellipsis) {
        if (size == 0 || items.empty()) {
            report_message(41);
        } else if (static_cast<std::int64_t>(items.size()) >= limit) {
            report_message(18);
        } else {
            // In the cell's width, wrapping as the machine would, however
            // far the progression runs.
            const std::size_t n = items.size();
            const auto u = [](std::int64_t v) { return static_cast<std::uint64_t>(v); };
            const std::uint64_t step = n > 1 ? u(items[n - 1]) - u(items[n - 2]) : 0;
            while (static_cast<std::int64_t>(items.size()) < limit) {
                items.push_back(sign_extend_cell(u(items.back()) + step));
            }
        }
    }
    if (limit > 0 && static_cast<std::int64_t>(items.size()) > limit) {
        report_message(tooLong);
        items.resize(static_cast<std::size_t>(limit));
    }
    queue_items(items, braces);
}

// One field's item of a field-wise list: a value, a list or a string,
// queued and filled up to the field's cells (error 228 when longer); with
// no field (0 cells) it is read and dropped.
void FieldItem(const NameValueItem& field, std::int64_t cells) {
    CompilerState& cs = state();
    const std::size_t start = cs.LiteralQueue.size();
    const bool packed = (field.Flags & 0x20) != 0;
    const auto tag = static_cast<std::uint32_t>(field.Index);
    const int t = read_token();
    if (t == TOKEN_PACKED_STRING || t == TOKEN_UNPACKED_STRING) {
        if ((t == TOKEN_PACKED_STRING) != packed) report_message(229);
    } else if (t == '[' || t == '{') {
        ArrayList(cells, t == '{', packed, tag, 228);
    } else {
        unread_token();
        queue_literal(ListItem(tag));
    }
    const auto limit = start + static_cast<std::size_t>(cells);
    if (cells > 0 && cs.LiteralQueue.size() > limit) {
        report_message(228, field.Name);
        cs.LiteralQueue.resize(limit);
    }
    cs.LiteralQueue.resize(limit, 0);
}

// A bracket list (the opener read) with one item per named field, in
// order; error 227 for items beyond the last field, whose cells are zero
// when it has no item.
void FieldList(const NameValueList& fields) {
    std::vector<const NameValueItem*> all;
    for (const NameValueItem& f : fields.All()) all.push_back(&f);
    const std::size_t count = all.empty() ? 0 : all.size() - 1;  // the last item holds the total
    std::size_t next = 0;
    if (accept_token(']') != 1) {
        do {
            if (next >= count) {
                if (next++ == count) report_message(227);
                FieldItem(NameValueItem{}, 0);
                continue;
            }
            FieldItem(*all[next], all[next + 1]->Value - all[next]->Value);
            ++next;
        } while (accept_token(',') == 1);
        require_token(']');
    }
    for (; next < count; ++next) {
        for (std::int64_t c = all[next]->Value; c < all[next + 1]->Value; ++c) queue_literal(0);
    }
}

}  // namespace

void queue_items(const std::vector<std::int64_t>& items, bool packed) {
    if (!packed) {
        for (const std::int64_t v : items) queue_literal(v);
        return;
    }
    const int perCell = state().Options.CellSize;
    const int bits = perCell * 8;
    for (std::size_t i = 0; i < items.size(); i += static_cast<std::size_t>(perCell)) {
        std::uint64_t cell = 0;
        for (int b = 0; b < perCell && i + b < items.size(); ++b) {
            cell |= static_cast<std::uint64_t>(items[i + b] & 0xff) << (bits - 8 * (b + 1));
        }
        queue_literal(sign_extend_cell(cell));
    }
}

void parse_initialiser(std::int64_t size, bool array, bool packed, std::uint32_t tag, const NameValueList* fields) {
    const int t = read_token();
    if (array && fields != nullptr && t == '[') {
        FieldList(*fields);
        return;
    }
    // Named fields are set item by item, never character by character.
    if (array && fields != nullptr && t == '{') report_message(51);
    const bool string = t == TOKEN_PACKED_STRING || t == TOKEN_UNPACKED_STRING;
    if (!array) {
        if (string) {
            report_message(6);
            state().LiteralQueue.clear();
            return;
        }
        unread_token();
        queue_literal(ListItem(tag));
        return;
    }
    if (string) {
        if ((t == TOKEN_PACKED_STRING) != packed) report_message(229);
        return;
    }
    if (t == '[' || t == '{') {
        ArrayList(size, t == '{', packed, tag);
        return;
    }
    unread_token();
    queue_literal(ListItem(tag));
}

namespace {

// The named fields of a dimension after "[" (the first token, a field
// reference or the tag before one, read): each field's cell offset and tag,
// closed by an item of empty name with the total.
std::int64_t FieldList(int first, std::shared_ptr<NameValueList>* fields) {
    auto list = std::make_shared<NameValueList>();
    std::int64_t offset = 0;
    int t = first;
    for (;;) {
        std::uint32_t tag = 0;
        if (t == TOKEN_LABEL) {
            tag = add_tag(current_token().Text);
            t = read_token();
        }
        if (t != TOKEN_FIELD_REF) {
            report_message(1, "-field-", current_token().Text);
            break;
        }
        NameValueItem item{current_token().Text, offset, static_cast<int>(tag), 0};
        std::int64_t size = 1;
        const int opener = read_token();
        if (opener == '[' || opener == '{') {
            std::uint32_t sizeTag = 0;
            parse_constant_expression(size, sizeTag, nullptr);
            require_token(opener == '[' ? ']' : '}');
            if (size <= 0) {
                report_message(9);
                size = 1;
            }
            if (opener == '{') {
                const int c = state().Options.CellSize;
                size = (size + c - 1) / c;
                item.Flags = 0x20;
            }
            if (accept_token('[') == 1 || accept_token('{') == 1) report_message(53);
        } else {
            unread_token();
        }
        if (list->FindName(item.Name) != nullptr) report_message(21, item.Name);
        list->Append(std::move(item));
        offset += size;
        if (accept_token(',') != 1) break;
        t = read_token();
    }
    require_token(']');
    list->Append({"", offset, 0, 0});
    if (fields != nullptr) *fields = std::move(list);
    return offset;
}

}  // namespace

std::int64_t parse_dimension(bool& packed, std::shared_ptr<NameValueList>* fields) {
    const int t = read_token();
    if (t != '[' && t != '{') {
        unread_token();
        return -1;
    }
    packed = t == '{';
    const int closer = packed ? '}' : ']';
    std::int64_t size = 0;
    if (accept_token(closer) == 1) return 0;
    const int first = read_token();
    if (first == TOKEN_FIELD_REF || first == TOKEN_LABEL) {
        if (!packed) return FieldList(first, fields);
        // Fields only name the cells of a bracket dimension.
        report_message(51);
        while (read_token() != closer && current_token().Code != 0) {
        }
        return 1;
    }
    unread_token();
    std::uint32_t tag = 0;
    parse_constant_expression(size, tag, nullptr);
    if (size < 0) {
        report_message(9);
        size = 1;
    }
    require_token(closer);
    if (packed) {
        const int c = state().Options.CellSize;
        size = size / c + (size % c != 0 ? 1 : 0);
    }
    if (too_large(size)) {
        report_message(9);
        size = 1;
    }
    return size;
}

int read_dimensions(std::array<std::int64_t, 3>& sizes, bool& packed,
                    std::array<std::shared_ptr<NameValueList>, 3>* fields) {
    int dimensions = 0;
    for (;;) {
        bool braces = false;
        std::shared_ptr<NameValueList> named;
        const std::int64_t size = parse_dimension(braces, &named);
        if (size < 0) {
            // Rows reached through their vectors must be single cells apart.
            for (int d = 0; fields != nullptr && d + 1 < dimensions; ++d) {
                const auto& list = (*fields)[static_cast<std::size_t>(d)];
                if (list == nullptr) continue;
                std::int64_t expected = 0;
                const NameValueItem* previous = nullptr;
                for (const NameValueItem& f : list->All()) {
                    if (f.Value != expected++) {
                        report_message(93, previous != nullptr ? previous->Name : f.Name);
                        break;
                    }
                    previous = &f;
                }
            }
            return dimensions;
        }
        if (fields != nullptr && dimensions < MaxDimensions) (*fields)[static_cast<std::size_t>(dimensions)] = named;
        if (packed) report_message(51);
        if (dimensions == MaxDimensions) {
            report_message(53);
            continue;
        }
        packed = braces;
        sizes[static_cast<std::size_t>(dimensions++)] = size;
    }
}

std::array<int, 3> dimension_lengths(const std::array<std::int64_t, 3>& sizes, int dimensions) {
    std::array<int, 3> lengths{};
    for (int d = 0; d < dimensions; ++d) {
        lengths[static_cast<std::size_t>(d)] = static_cast<int>(sizes[static_cast<std::size_t>(d)]);
    }
    return lengths;
}

bool too_large(std::int64_t cells) {
    // 2^32 cells or bytes, whichever comes first; and 2^24 cells, far more
    // than any image can hold, so that no declaration makes the compiler
    // build gigabytes of zeros.
    constexpr std::int64_t Ceiling = std::int64_t{1} << 24;
    return cells < 0 || cells >= Ceiling || cells >= (std::int64_t{1} << 32) / state().Options.CellSize;
}

void emit_global_data(std::int64_t size) {
    CompilerState& cs = state();
    const auto queued = static_cast<std::int64_t>(cs.LiteralQueue.size());
    if (size < queued) size = queued;
    // The zeros of the padding are written, never held.
    cs.GlobalCells += size;
    if (cs.Pass == PASS_GENERATE) {
        begin_data_section(cs.FileNumber);
        // Lines of at most 16 cells, far inside what the assembler reads
        // in one line even with 8-byte cells.
        constexpr std::int64_t CellsPerLine = 16;
        const std::string zero = number_text(0, false) + " ";
        for (std::int64_t i = 0; i < size; ++i) {
            if (i % CellsPerLine == 0) stage_write(i == 0 ? "dump " : "\ndump ");
            stage_write(i < queued ? number_text(cs.LiteralQueue[static_cast<std::size_t>(i)], false) + " " : zero);
        }
        stage_write("\n");
    }
    cs.LiteralQueue.clear();
}

namespace {

void DefineGlobal(symbol_record& s, int specifiers, int list) {
    if (list > 0 && s.States.empty()) add_implementation(s, list, 0, 0);
    s.Usage |= USAGE_DEFINED;
    if ((specifiers & SPEC_PUBLIC) != 0) s.Usage |= USAGE_PUBLIC;
    if ((specifiers & SPEC_CONST) != 0) s.Usage |= USAGE_CONST;
    if ((specifiers & SPEC_STOCK) != 0) s.Usage |= USAGE_STOCK;
    if ((specifiers & SPEC_STATIC) != 0) s.FileScope = state().FileNumber;
}

// The state list of a global (0 when none): error 85 for the empty list,
// 88 for a public state variable.
int VariableStateList(const std::string& name, int specifiers) {
    int list = parse_state_list(name);
    if (list < 0) {
        report_message(85, name);
        list = 0;
    }
    if (list > 0 && (specifiers & SPEC_PUBLIC) != 0) report_message(88, name);
    return list;
}

// The record of a state variable from an earlier pass, if any. Error 21
// for a constant or function of that name or a variable sharing one of its
// states; warning 233 when a plain global has the name too.
symbol_record* StateVariable(const std::string& name, int list) {
    const symbol_record* plain = lookup_symbol(LIST_GLOBAL, name, state().FileNumber, -1);
    if ((plain != nullptr && (plain->Kind == KIND_CONSTANT || plain->Kind == KIND_FUNCTION)) ||
        defined_state_variable(name, list) != nullptr) {
        report_message(21, name);
    } else if (plain != nullptr) {
        report_message(233, name);
    }
    return find_state_variable(name, list);
}

// The record of a global from an earlier pass, if any; error 21 for a
// name defined already in this pass or taken by a constant.
symbol_record* ExistingGlobal(const std::string& name, int list) {
    if (list > 0) return StateVariable(name, list);
    symbol_record* existing = find_global(name, 0);
    if (existing != nullptr && (existing->Kind == KIND_CONSTANT || (existing->Usage & USAGE_DEFINED) != 0)) {
        report_message(21, name);
    }
    return existing;
}

// The address of a global of cells whose initial cells are queued: at the
// end of the data, where its data is emitted, unless a state variable finds
// room among the cells of states never active with its own.
std::int64_t PlaceGlobal(int list, std::int64_t cells, const symbol_record* existing) {
    CompilerState& cs = state();
    const std::int64_t shared = list > 0 ? shared_state_address(list, cells, existing) : -1;
    if (shared >= 0) {
        cs.LiteralQueue.clear();
        return shared;
    }
    if (std::exchange(cs.Declarations.AlignNext, false) && align_data()) stage_write("\n");
    const std::int64_t address = cs.GlobalCells * cs.Options.CellSize;
    emit_global_data(cells);
    return address;
}

void GlobalDeclarator(int specifiers, std::uint32_t firstTag, const std::string* firstName) {
    CompilerState& cs = state();
    const std::uint32_t tag = firstName != nullptr ? firstTag : optional_tag(0);
    if (firstName == nullptr && read_token() != TOKEN_IDENTIFIER) {
        report_message(20, current_token().Text);
        skip_line();
        return;
    }
    const std::string name = firstName != nullptr ? *firstName : current_token().Text;
    if (name[0] == '@') specifiers |= SPEC_PUBLIC;
    bool packed = false;
    std::array<std::int64_t, 3> sizes{};
    std::array<std::shared_ptr<NameValueList>, 3> fields{};
    const int dimensions = read_dimensions(sizes, packed, &fields);
    std::int64_t size = dimensions > 0 ? sizes[0] : -1;
    const bool array = size >= 0;
    if (array && (specifiers & SPEC_PUBLIC) != 0) report_message(56, name);
    const int list = VariableStateList(name, specifiers);
    const StateSetScope states(list);
    symbol_record* existing = ExistingGlobal(name, list);
    // What nothing uses is parsed without data of its own.
    const bool unused = cs.Pass == PASS_GENERATE && existing != nullptr && existing->Kind != KIND_CONSTANT &&
                        !(existing->Usage & (USAGE_READ | USAGE_WRITTEN | USAGE_PUBLIC));
    struct Skip {
        CompilerState& State;
        bool On;
        std::int64_t Cells;
        ~Skip() {
            if (!On) return;
            State.GlobalCells = Cells;
            State.Pass = PASS_GENERATE;
        }
    } skip{cs, unused, cs.GlobalCells};
    if (unused) cs.Pass = PASS_SKIP_OUTPUT;
    const std::size_t queuedBefore = cs.LiteralQueue.size();
    if (queuedBefore != 0) cs.LiteralQueue.clear();  // no data may be pending here
    if (dimensions > 1) {
        const bool initialised = accept_token('=') == 1;
        const NameValueList* rowFields = fields[static_cast<std::size_t>(dimensions - 1)].get();
        for (std::int64_t v : parse_array_data(dimensions, sizes, packed, tag, initialised, rowFields)) {
            queue_literal(v);
        }
        const auto cells = static_cast<std::int64_t>(cs.LiteralQueue.size());
        const std::int64_t address = PlaceGlobal(list, cells, existing);
        const std::array<int, 3> lengths = dimension_lengths(sizes, dimensions);
        symbol_record* s = existing;
        if (s == nullptr || s->Kind == KIND_CONSTANT) {
            s = &add_array_symbol(name, address, KIND_ARRAY, STORAGE_GLOBAL, tag, lengths.data(), fields.data(),
                                  dimensions, packed);
        }
        for (symbol_record* d = s; d != nullptr; d = next_dimension(*d)) d->Value = address;
        describe_symbol(*s, cs.CodeIndex);
        DefineGlobal(*s, specifiers, list);
        return;
    }
    if (accept_token('=') == 1) {
        parse_initialiser(size > 0 ? size : 0, array, packed, tag, fields[0].get());
    } else if (array && size == 0) {
        report_message(9, name);
        size = 1;
    }
    const auto queued = static_cast<std::int64_t>(cs.LiteralQueue.size());
    if (!array) size = 1;
    if (size == 0) size = queued;
    if (queued > size) {
        report_message(10);
        cs.LiteralQueue.resize(static_cast<std::size_t>(size));
    }
    const std::int64_t address = PlaceGlobal(list, size, existing);
    symbol_record* s = existing;
    if (s == nullptr || s->Kind == KIND_CONSTANT) {
        const int length = static_cast<int>(size);
        s = &add_array_symbol(name, address, array ? KIND_ARRAY : KIND_VARIABLE, STORAGE_GLOBAL, tag, &length,
                              fields.data(), 1, packed);
    }
    s->Value = address;
    s->Dimension = size;
    describe_symbol(*s, cs.CodeIndex);
    DefineGlobal(*s, specifiers, list);
}

// The specifiers from first on; error 42 for a repeated one or for
// `static` with `public`.
int Specifiers(int first) {
    int specifiers = 0;
    for (int t = first;; t = read_token()) {
        int bit = 0;
        if (t == TOKEN_PUBLIC) bit = SPEC_PUBLIC;
        else if (t == TOKEN_STATIC) bit = SPEC_STATIC;
        else if (t == TOKEN_STOCK) bit = SPEC_STOCK;
        else if (t == TOKEN_CONST) bit = SPEC_CONST;
        if (bit == 0) {
            unread_token();
            break;
        }
        if ((specifiers & bit) != 0) report_message(42);
        specifiers |= bit;
    }
    if ((specifiers & SPEC_STATIC) != 0 && (specifiers & SPEC_PUBLIC) != 0) report_message(42);
    return specifiers;
}

}  // namespace

std::uint32_t optional_tag(std::uint32_t fallback) {
    if (read_token() == TOKEN_LABEL) return add_tag(current_token().Text);
    unread_token();
    return fallback;
}

void declare_global(int specifiers, std::uint32_t firstTag, const std::string* firstName) {
    GlobalDeclarator(specifiers, firstTag, firstName);
    while (accept_token(',') == 1) GlobalDeclarator(specifiers, 0, nullptr);
    require_token(TOKEN_END_STATEMENT);
}

void skip_line() {
    LexerState& lx = state().Lexer;
    lx.Pos = lx.Line.size();
    lx.PushedBack = false;
}

void declare_constants(int storage) {
    do {
        const std::uint32_t tag = optional_tag(0);
        if (accept_token('{') == 1) ConstantGroup(storage, tag);
        else ConstantItem(storage, tag, nullptr, false, 0);
    } while (accept_token(',') == 1);
    require_token(TOKEN_END_STATEMENT);
}

namespace {

// A function, or after the specifiers a variable when it is none.
void FunctionOrVariable(int specifiers, bool variableAllowed) {
    std::uint32_t tag = 0;
    std::string name;
    if (declare_function(tag, specifiers, name)) return;
    if (variableAllowed && !name.empty()) {
        declare_global(specifiers, tag, &name);
        return;
    }
    report_message(10);
    skip_line();
    state().LiteralQueue.clear();
}

}  // namespace

void parse_declarations() {
    CompilerState& cs = state();
    for (;;) {
        const int t = read_token();
        // An alignment asked for before this declaration's first token is
        // this one's; one asked for within it waits for the next.
        if (cs.Preprocessor.AlignPending) {
            cs.Declarations.AlignNext = true;
            cs.Preprocessor.AlignPending = false;
        }
        // What is left of a line after an error stays quiet; a new line
        // starts a new declaration.
        if (cs.Lexer.NewLine) set_error_position(0);
        switch (t) {
        case 0:
            return;
        case '{':
            report_message(55);
            break;
        case '}':
            report_message(54);
            break;
        case TOKEN_CONST:
            declare_constants(STORAGE_GLOBAL);
            break;
        case TOKEN_NEW:
            declare_global(Specifiers(read_token()));
            break;
        case TOKEN_NATIVE:
        case TOKEN_FORWARD:
            declare_native(t == TOKEN_NATIVE);
            break;
        case TOKEN_PUBLIC:
        case TOKEN_STATIC:
        case TOKEN_STOCK: {
            const int specifiers = Specifiers(t);
            if (accept_token(TOKEN_NATIVE) == 1) {
                report_message(42);
                declare_native(true);
                break;
            }
            const bool variable = (specifiers & SPEC_CONST) != 0 ||
                                  (specifiers & (SPEC_PUBLIC | SPEC_STOCK)) == (SPEC_PUBLIC | SPEC_STOCK);
            if (variable) declare_global(specifiers);
            else FunctionOrVariable(specifiers, true);
            break;
        }
        case ';':
        case TOKEN_FORCED_END:
            break;
        case TOKEN_EXIT:
        case TOKEN_IDENTIFIER:
        case TOKEN_LABEL:
        case TOKEN_OPERATOR:
            unread_token();
            FunctionOrVariable(0, false);
            break;
        default:
            report_message(10);
            skip_line();
            cs.LiteralQueue.clear();
            break;
        }
    }
}

}  // namespace ksc
