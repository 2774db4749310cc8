// Local variables and arrays of a function, the destructors of tagged
// locals, and the use checks of a block, a function or the compilation.

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "script/CodeGen.h"
#include "script/Declarations.h"
#include "script/Expression.h"
#include "script/Messages.h"
#include "script/Staging.h"
#include "script/State.h"

namespace ksc {

namespace {

int Cell() { return state().Options.CellSize; }

// The frame grows by cells; one beyond what a frame can address is error 9
// and takes a single cell.
void GrowFrame(std::int64_t& cells) {
    DeclarationState& p = state().Declarations;
    if (p.FrameCells + cells >= (std::int64_t{1} << 30)) {
        report_message(9);
        cells = 1;
    }
    p.FrameCells += static_cast<int>(cells);
}

}  // namespace

namespace {

// A local array of two or three dimensions: its vectors and rows are data
// that a static one keeps and a frame one is copied from.
void LocalArrayOfArrays(const std::string& name, std::uint32_t tag, int dimensions, std::array<std::int64_t, 3>& sizes,
                        const std::array<std::shared_ptr<NameValueList>, 3>& fields, bool packed, bool isStatic) {
    CompilerState& cs = state();
    DeclarationState& p = cs.Declarations;
    const bool initialised = accept_token('=') == 1;
    const std::vector<std::int64_t> cells = parse_array_data(dimensions, sizes, packed, tag, initialised,
                                                             fields[static_cast<std::size_t>(dimensions - 1)].get());
    const std::int64_t data = (cs.GlobalCells + static_cast<std::int64_t>(cs.LiteralQueue.size())) * Cell();
    for (std::int64_t v : cells) queue_literal(v);
    const std::array<int, 3> lengths = dimension_lengths(sizes, dimensions);
    auto count = static_cast<std::int64_t>(cells.size());
    symbol_record* s = nullptr;
    if (isStatic) {
        s = &add_array_symbol(name, data, KIND_ARRAY, STORAGE_LOCAL_STATIC, tag, lengths.data(), fields.data(),
                              dimensions, packed);
    } else {
        GrowFrame(count);
        const std::int64_t offset = -static_cast<std::int64_t>(p.FrameCells) * Cell();
        s = &add_array_symbol(name, offset, KIND_ARRAY, STORAGE_LOCAL, tag, lengths.data(), fields.data(), dimensions,
                              packed);
        stack_adjust(-count * Cell());
        load_constant(data, REG_PRI);
        load_address(*s, REG_ALT, KIND_ARRAY);
        copy_block(count * Cell());
        raise_stack_use(p.FrameCells);
    }
    for (symbol_record* d = s; d != nullptr; d = next_dimension(*d)) d->CompoundLevel = p.Level;
    if (initialised) mark_usage(*s, USAGE_WRITTEN);
    s->Usage &= static_cast<std::uint16_t>(~USAGE_READ);
}

void Declarator(bool isStatic) {
    CompilerState& cs = state();
    DeclarationState& p = cs.Declarations;
    if (isStatic && std::exchange(cs.Preprocessor.AlignPending, false)) {
        // The function's literals go to the data at its end, these cells
        // among them: zero cells bring this one's to the alignment.
        while ((cs.GlobalCells + static_cast<std::int64_t>(cs.LiteralQueue.size())) * Cell() % data_alignment() != 0) {
            queue_literal(0);
        }
    }
    accept_token(TOKEN_CONST);
    const std::uint32_t tag = optional_tag(0);
    if (read_token() != TOKEN_IDENTIFIER) {
        report_message(20, current_token().Text);
        skip_line();
        return;
    }
    const std::string name = current_token().Text;
    if (name[0] == '@') report_message(56, name);
    if (const symbol_record* other = find_local(name)) {
        if (other->CompoundLevel == p.Level && other->Kind != KIND_LABEL) report_message(21, name);
        else if (!cs.SymbolsLeftUndefined) report_message(219, name);
    } else if (find_global(name, 0) != nullptr && !cs.SymbolsLeftUndefined) {
        report_message(219, name);
    }
    bool packed = false;
    std::array<std::int64_t, 3> sizes{};
    std::array<std::shared_ptr<NameValueList>, 3> fields{};
    const int dimensions = read_dimensions(sizes, packed, &fields);
    if (accept_token('<') == 1) {
        // Only globals live in states; the list is passed over.
        report_message(88, name);
        for (int t = read_token(); t != '>'; t = read_token()) {
            if (t == 0 || t == ';' || t == TOKEN_END_STATEMENT || t == '=') {
                unread_token();
                break;
            }
        }
    }
    if (dimensions > 1) {
        LocalArrayOfArrays(name, tag, dimensions, sizes, fields, packed, isStatic);
        return;
    }
    std::int64_t size = dimensions > 0 ? sizes[0] : -1;
    const bool array = size >= 0;
    const std::size_t start = cs.LiteralQueue.size();
    bool written = false;
    if (!array) {
        if (isStatic) {
            if (accept_token('=') == 1) parse_initialiser(0, false, false, tag);
            else queue_literal(0);
        } else if (accept_token('=') == 1) {
            stage_begin(true);
            std::int64_t value = 0;
            std::uint32_t valueTag = 0;
            if (parse_expression(value, valueTag, nullptr) == KIND_CONSTANT) load_constant(value, REG_PRI);
            if (!convert_by_operator(tag, valueTag) && !tags_match(tag, valueTag, true)) report_message(213);
            push_register(REG_PRI);
            stage_flush(0);
            stage_begin(false);
            written = true;
        } else {
            push_constant(0);
        }
        size = 1;
    } else {
        if (accept_token('=') == 1) parse_initialiser(size, true, packed, tag, fields[0].get());
        const auto queued = static_cast<std::int64_t>(cs.LiteralQueue.size() - start);
        if (size == 0) size = queued;
        if (size == 0) {
            report_message(9, name);
            size = 1;
        }
        if (queued > size) cs.LiteralQueue.resize(start + static_cast<std::size_t>(size));
    }
    symbol_record* s = nullptr;
    const int length = static_cast<int>(size);
    if (isStatic) {
        while (static_cast<std::int64_t>(cs.LiteralQueue.size() - start) < size) queue_literal(0);
        const std::int64_t address = (cs.GlobalCells + static_cast<std::int64_t>(start)) * Cell();
        s = &add_array_symbol(name, address, array ? KIND_ARRAY : KIND_VARIABLE, STORAGE_LOCAL_STATIC, tag, &length,
                              fields.data(), 1, packed);
        written = cs.LiteralQueue.size() > start;
    } else {
        GrowFrame(size);
        const std::int64_t offset = -static_cast<std::int64_t>(p.FrameCells) * Cell();
        s = &add_array_symbol(name, offset, array ? KIND_ARRAY : KIND_VARIABLE, STORAGE_LOCAL, tag, &length,
                              fields.data(), 1, packed);
        if (array) written = fill_local_array(*s, start) || written;
        raise_stack_use(p.FrameCells);
    }
    s->CompoundLevel = p.Level;
    if (written) mark_usage(*s, USAGE_WRITTEN);
    s->Usage &= static_cast<std::uint16_t>(~USAGE_READ);
}

}  // namespace

// The frame cells of a local array: trailing zero cells dropped, the rest
// zero-filled first when shorter, then one fill when all cells agree or a
// copy from the data. True when it had initial cells.
bool fill_local_array(symbol_record& s, std::size_t start) {
    CompilerState& cs = state();
    auto& queue = cs.LiteralQueue;
    const std::int64_t bytes = s.Dimension * Cell();
    stack_adjust(-bytes);
    std::size_t end = queue.size();
    while (end > start && queue[end - 1] == 0) --end;
    const auto count = static_cast<std::int64_t>(end - start);
    if (count < s.Dimension) fill_array(s, 0, bytes);
    if (count == 0) {
        const bool initialised = queue.size() > start;
        queue.resize(start);
        return initialised;
    }
    const bool same = std::all_of(queue.begin() + static_cast<std::ptrdiff_t>(start),
                                  queue.begin() + static_cast<std::ptrdiff_t>(end),
                                  [&](std::int64_t v) { return v == queue[start]; });
    if (same) {
        fill_array(s, queue[start], count * Cell());
        queue.resize(start);
    } else {
        queue.resize(end);
        load_constant((cs.GlobalCells + static_cast<std::int64_t>(start)) * Cell(), REG_PRI);
        load_address(s, REG_ALT, s.Kind);
        copy_block(count * Cell());
    }
    return true;
}

void declare_local(bool isStatic) {
    do {
        Declarator(isStatic);
    } while (accept_token(',') == 1);
    require_token(TOKEN_END_STATEMENT);
}

void call_destructors(int level) {
    CompilerState& cs = state();
    bool saved = false;
    const auto& records = cs.Symbols.Local.Records();
    for (auto it = records.rbegin(); it != records.rend() && (*it)->CompoundLevel >= level; ++it) {
        symbol_record& r = **it;
        const bool local = r.Storage == STORAGE_LOCAL && r.Value < 0;  // not an argument
        if (r.Parent != nullptr || !local || (r.Kind != KIND_VARIABLE && r.Kind != KIND_ARRAY) || r.Tag == 0) continue;
        symbol_record* destructor = find_global(operator_name("~", r.Tag, 0, 1, 0), 0);
        if (destructor == nullptr || destructor->Kind != KIND_FUNCTION) continue;
        // An array of arrays hands over its data, behind the vectors.
        std::int64_t cells = 1;
        for (const symbol_record* d = &r; d != nullptr && r.Kind == KIND_ARRAY; d = next_dimension(*d)) {
            cells *= d->Dimension;
        }
        const std::int64_t vectors = r.Kind == KIND_ARRAY ? array_cells(r) - cells : 0;
        if (cells == 0) report_message(46, r.Name);
        // The value on its way out (of a return) survives the calls.
        if (!saved) push_register(REG_PRI);
        saved = true;
        push_constant(cells);
        load_address(r, REG_PRI, r.Kind);
        add_constant(vectors * Cell());
        push_register(REG_PRI);
        call_user_operator(*destructor, 2);
    }
    if (saved) pop_register(REG_PRI);
}


bool check_symbol_use(int list, int level, bool checkLabels, bool checkConstants) {
    CompilerState& cs = state();
    bool entry = false;
    const auto at = [](const symbol_record& r) {
        set_error_position(5, r.File);
        set_error_position(4, r.Line);
    };
    const auto check = [&](symbol_record& r) {
        if (r.Parent != nullptr) return;
        const std::uint16_t u = r.Usage;
        switch (r.Kind) {
            case KIND_LABEL:
                if (!checkLabels) return;
                if (!(u & USAGE_DEFINED)) at(r), report_message(19, r.Name);
                else if (!(u & USAGE_READ)) at(r), report_message(203, r.Name);
                return;
            case KIND_FUNCTION:
                if ((u & USAGE_DEFINED) && !(u & (USAGE_READ | USAGE_PUBLIC | USAGE_NATIVE | USAGE_STOCK))) {
                    at(r), report_message(203, operator_display_name(r.Name));
                }
                if ((u & USAGE_DEFINED) && ((u & USAGE_PUBLIC) || (r.Attributes & ATTR_ENTRY))) entry = true;
                return;
            case KIND_VARIABLE:
            case KIND_ARRAY:
            case KIND_REFERENCE:
            case KIND_REFARRAY:
                if (!(u & (USAGE_READ | USAGE_WRITTEN | USAGE_STOCK))) {
                    at(r), report_message(203, r.Name);
                } else if ((u & USAGE_WRITTEN) && !(u & (USAGE_READ | USAGE_PUBLIC | USAGE_STOCK)) &&
                           (r.Kind == KIND_VARIABLE || r.Kind == KIND_ARRAY)) {
                    // Writing through a reference is what it is for.
                    set_error_position(5, r.File);
                    set_error_position(4, r.Extra > 0 ? r.Extra : r.Line);
                    report_message(204, r.Name);
                }
                return;
            case KIND_CONSTANT:
                if (checkConstants && !(u & (USAGE_READ | USAGE_CONST))) at(r), report_message(203, r.Name);
                return;
            default: return;
        }
    };
    if (list == LIST_LOCAL) {
        const auto& records = cs.Symbols.Local.Records();
        for (auto it = records.rbegin(); it != records.rend() && (*it)->CompoundLevel >= level; ++it) check(**it);
    } else {
        cs.Symbols.Global.ForEach(check);
    }
    return entry;
}

}  // namespace ksc
