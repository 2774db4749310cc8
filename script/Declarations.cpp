#include "script/Declarations.h"

#include <string>

#include "script/Expression.h"
#include "script/Messages.h"
#include "script/State.h"

namespace ksc {

namespace {

// An optional tag label before a name; fallback when there is none.
std::uint32_t OptionalTag(std::uint32_t fallback) {
    if (read_token() == TOKEN_LABEL) return add_tag(current_token().Text);
    unread_token();
    return fallback;
}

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
        value = ConstantItem(storage, OptionalTag(tag), &value, first, group);
        first = false;
        if (accept_token(TOKEN_LIST_SEPARATOR) == 0) {
            require_token('}');
            return;
        }
    }
}

}  // namespace

void skip_line() {
    LexerState& lx = state().Lexer;
    lx.Pos = lx.Line.size();
    lx.PushedBack = false;
}

void declare_constants(int storage) {
    do {
        const std::uint32_t tag = OptionalTag(0);
        if (accept_token('{') == 1) ConstantGroup(storage, tag);
        else ConstantItem(storage, tag, nullptr, false, 0);
    } while (accept_token(',') == 1);
    require_token(TOKEN_END_STATEMENT);
}

void parse_declarations() {
    CompilerState& cs = state();
    for (;;) {
        const int t = read_token();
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
        case ';':
        case TOKEN_FORCED_END:
            break;
        default:
            // Functions and variables are not compiled yet: the rest of the
            // line is dropped as an unknown declaration.
            report_message(10);
            skip_line();
            cs.LiteralQueue.clear();
            break;
        }
    }
}

}  // namespace ksc
