// Function headers and bodies, natives and forward declarations, local
// variables and the use checks.

#include <algorithm>
#include <array>
#include <string>
#include <utility>
#include <vector>

#include "script/CodeGen.h"
#include "script/DebugInfo.h"
#include "script/Declarations.h"
#include "script/Expression.h"
#include "script/Messages.h"
#include "script/Staging.h"
#include "script/State.h"
#include "script/Statements.h"
#include "script/States.h"

namespace ksc {

namespace {

int Cell() { return state().Options.CellSize; }

bool IsEntryName(std::string_view name) { return name == "main" || name == "@start"; }
bool TakesNoArguments(std::string_view name) { return IsEntryName(name) || name == "entry" || name == "exit"; }

bool SameArgument(const argument_descriptor& a, const argument_descriptor& b) {
    for (std::size_t d = 0; d < a.FieldNames.size(); ++d) {
        if (!same_fields(a.FieldNames[d].get(), b.FieldNames[d].get())) return false;
    }
    return a.Name == b.Name && a.Kind == b.Kind && a.Flags == b.Flags && a.Tags == b.Tags &&
           a.Dimensions == b.Dimensions && a.Lengths == b.Lengths && a.DefaultKind == b.DefaultKind &&
           a.DefaultValue == b.DefaultValue && a.DefaultCells == b.DefaultCells &&
           a.DefaultArgument == b.DefaultArgument && a.DefaultLevel == b.DefaultLevel;
}

// A sizeof or tagof default: the argument named, in any parentheses, with
// "[]" pairs selecting the dimension for sizeof.
void SizeOrTagDefault(argument_descriptor& a, bool isSizeof) {
    int parentheses = 0;
    while (accept_token('(') == 1) ++parentheses;
    if (read_token() != TOKEN_IDENTIFIER) {
        report_message(20, current_token().Text);
    } else {
        a.DefaultArgument = current_token().Text;
    }
    if (isSizeof) {
        while (accept_token('[') == 1) {
            require_token(']');
            ++a.DefaultLevel;
        }
    }
    while (parentheses-- > 0) require_token(')');
    a.DefaultKind = isSizeof ? 0x80 : 0x40;
}

void ArgumentDefault(argument_descriptor& a) {
    if (a.Kind == KIND_REFARRAY) {
        const std::size_t start = state().LiteralQueue.size();
        parse_initialiser(a.Lengths[0], true, (a.Flags & 0x20) != 0, a.Tags.empty() ? 0 : a.Tags[0],
                          a.FieldNames[0].get());
        auto& queue = state().LiteralQueue;
        a.DefaultCells.assign(queue.begin() + static_cast<std::ptrdiff_t>(start), queue.end());
        queue.resize(start);
        a.ArraySize = std::max<int>(a.Lengths[0], static_cast<int>(a.DefaultCells.size()));
        a.DefaultKind = 1;
        return;
    }
    if (accept_token(TOKEN_SIZEOF) == 1) {
        if (a.Kind == KIND_REFERENCE) report_message(66, a.Name);
        SizeOrTagDefault(a, true);
        return;
    }
    if (accept_token(TOKEN_TAGOF) == 1) {
        SizeOrTagDefault(a, false);
        return;
    }
    std::uint32_t tag = 0;
    parse_constant_expression(a.DefaultValue, tag, nullptr);
    const std::uint32_t formal = a.Tags.empty() ? 0 : a.Tags[0];
    if (!tags_match(formal, tag, true)) report_message(213);
    a.DefaultKind = 1;
    a.DefaultTag = tag;
}

// One argument up to its name and after it; false at the variable-argument
// marker's end of the list.
argument_descriptor ReadArgument(const symbol_record& function, int position, bool& varargs) {
    argument_descriptor a;
    a.Kind = KIND_VARIABLE;
    bool tagged = false;
    for (;;) {
        const int t = read_token();
        if (t == '&' || t == TOKEN_CONST) {
            if (tagged) report_message(1, "-identifier-", t == '&' ? "&" : "const");
            if (t == '&') a.Kind = KIND_REFERENCE;
            else a.Flags |= 0x08;
        } else if (t == TOKEN_LABEL) {
            if (tagged) report_message(1, "-identifier-", "-tagname-");
            a.Tags.push_back(add_tag(current_token().Text));
            tagged = true;
        } else if (t == TOKEN_ELLIPSIS) {
            if (a.Kind != KIND_VARIABLE) report_message(10);
            a.Kind = KIND_VARARGS;
            if (a.Tags.empty()) a.Tags.push_back(0);
            varargs = true;
            return a;
        } else if (t == TOKEN_IDENTIFIER) {
            a.Name = current_token().Text;
            break;
        } else {
            report_message(1, "-identifier-", current_token().Text);
            if (t != 0 && t != ')') continue;
            unread_token();
            return a;
        }
    }
    if (a.Name[0] == '@') report_message(56, a.Name);
    bool packed = false;
    std::array<std::int64_t, 3> sizes{};
    a.Dimensions = read_dimensions(sizes, packed, &a.FieldNames);
    a.Lengths = dimension_lengths(sizes, a.Dimensions);
    if (packed) a.Flags |= 0x20;
    if (a.Dimensions > 0) {
        if (a.Kind == KIND_REFERENCE) report_message(67, a.Name);
        a.Kind = KIND_REFARRAY;
    }
    if (accept_token('=') == 1) {
        if (function.Usage & USAGE_PUBLIC) report_message(59, a.Name);
        ArgumentDefault(a);
    }
    static_cast<void>(position);
    return a;
}

// The local record of an argument at its frame offset.
void DeclareArgumentSymbol(const argument_descriptor& a, int position) {
    if (a.Kind == KIND_VARARGS || a.Name.empty()) return;
    const std::int64_t offset = static_cast<std::int64_t>(3 + position) * Cell();
    const std::uint32_t tag = a.Tags.empty() ? 0 : a.Tags[0];
    symbol_record* s = nullptr;
    if (a.Kind == KIND_REFARRAY) {
        s = &add_array_symbol(a.Name, offset, KIND_REFARRAY, STORAGE_LOCAL, tag, a.Lengths.data(),
                              a.FieldNames.data(), a.Dimensions, (a.Flags & 0x20) != 0);
    } else {
        s = &insert_symbol(a.Name, offset, a.Kind, STORAGE_LOCAL, tag, 0);
    }
    if (a.Flags & 0x08) s->Usage |= USAGE_CONST;
    for (const auto& r : state().Symbols.Local.Records()) {
        if (r->Name == a.Name) r->CompoundLevel = 0;
    }
}

void ResolveDefaults(std::vector<argument_descriptor>& args) {
    for (argument_descriptor& a : args) {
        if (a.DefaultKind != 0x80 && a.DefaultKind != 0x40) continue;
        const auto named = std::find_if(args.begin(), args.end(),
                                        [&](const argument_descriptor& b) { return b.Name == a.DefaultArgument; });
        if (named == args.end()) {
            report_message(17, a.DefaultArgument);
        } else if (a.DefaultKind == 0x80) {
            if (a.DefaultLevel >= std::max(named->Dimensions, 1)) report_message(28, a.DefaultArgument);
            else if (named->Dimensions == 0) report_message(223, a.DefaultArgument);
        }
    }
}

}  // namespace

int parse_arguments(symbol_record& function, bool definition) {
    static_cast<void>(definition);
    std::vector<argument_descriptor> args;
    bool varargs = false;
    if (accept_token(')') != 1) {
        do {
            if (varargs) report_message(10);
            if (static_cast<int>(args.size()) >= MaxArguments) {
                report_message(45);
                break;
            }
            argument_descriptor a = ReadArgument(function, static_cast<int>(args.size()), varargs);
            const bool duplicate = !a.Name.empty() && std::any_of(args.begin(), args.end(), [&](const auto& b) {
                return b.Name == a.Name;
            });
            if (duplicate) report_message(21, a.Name);
            else DeclareArgumentSymbol(a, static_cast<int>(args.size()));
            args.push_back(std::move(a));
        } while (accept_token(',') == 1);
        require_token(')');
    }
    ResolveDefaults(args);
    // Only a header of this pass is a prototype to compare with.
    if ((function.Usage & USAGE_CONST) && (function.Usage & (USAGE_FORWARD | USAGE_DEFINED))) {
        const bool same = args.size() == function.Arguments.size() &&
                          std::equal(args.begin(), args.end(), function.Arguments.begin(), SameArgument);
        if (!same) report_message(25, function.Name);
    }
    function.Arguments = std::move(args);
    function.Usage |= USAGE_CONST;
    return static_cast<int>(function.Arguments.size());
}

void raise_stack_use(std::int64_t cells) {
    symbol_record* f = state().Symbols.CurrentFunction;
    if (f != nullptr) f->StackUse = std::max(f->StackUse, cells);
}

symbol_record& add_result_array(symbol_record& function, const int* lengths,
                                const std::shared_ptr<NameValueList>* fields, int dimensions, bool packed) {
    const std::int64_t offset = static_cast<std::int64_t>(function.Arguments.size() + 3) * Cell();
    symbol_record& result = add_array_symbol(function.Name, offset, KIND_REFARRAY, STORAGE_GLOBAL, function.Tag,
                                             lengths, fields, dimensions, packed);
    result.Parent = &function;
    return result;
}

int parse_state_list(std::string_view owner) {
    if (accept_token('<') != 1) return 0;
    if (accept_token('>') == 1) return -1;
    int automaton = -1;
    std::vector<int> numbers;
    do {
        std::string machine;
        bool named = false;
        int t = read_token();
        std::string name = current_token().Text;
        if (t == TOKEN_LABEL || (t == TOKEN_IDENTIFIER && accept_token(':') == 1)) {
            machine = name;
            named = true;
            t = read_token();
            name = current_token().Text;
        }
        if (t != TOKEN_IDENTIFIER) {
            report_message(20, name);
            break;
        }
        const int a = named || automaton < 0 ? add_automaton(machine).Index : automaton;
        if (automaton < 0) automaton = a;
        else if (a != automaton) report_message(83, std::string(owner));
        insert_state_number(numbers, static_cast<int>(add_state(name, a).Value));
    } while (accept_token(',') == 1);
    require_token('>');
    return automaton < 0 ? 0 : add_state_list(numbers, automaton);
}

StateImplementation* attach_state(symbol_record& function, int list) {
    CompilerState& cs = state();
    const int number = list > 0 ? list : -1;
    const auto same = [&](const StateImplementation& i) { return i.ListNumber == number; };
    auto it = std::find_if(function.States.begin(), function.States.end(), same);
    if (it != function.States.end() && it->CodeEnd != 0) report_message(84, function.Name);
    if (number < 0 && cs.Pass == PASS_GENERATE &&
        std::none_of(function.States.begin(), function.States.end(),
                     [](const StateImplementation& i) { return i.ListNumber > 0; })) {
        set_error_position(4, function.Line);
        report_message(85, function.Name);
    }
    if (it == function.States.end()) {
        add_implementation(function, number, 0, cs.CodeIndex);
        it = function.States.end() - 1;
    }
    it->CodeStart = cs.CodeIndex;
    return &*it;
}

namespace {

bool HasStateLists(const symbol_record& f) {
    return std::any_of(f.States.begin(), f.States.end(), [](const StateImplementation& i) { return i.ListNumber > 0; });
}

// The statement after the header, with the return appended when the body
// may run off its end.
void FunctionBody(symbol_record& f, int specifiers, StateImplementation* implementation) {
    CompilerState& cs = state();
    DeclarationState& p = cs.Declarations;
    const bool skip = cs.Pass == PASS_GENERATE && !(f.Usage & (USAGE_READ | USAGE_PUBLIC));
    const std::int64_t codeBefore = cs.CodeIndex;
    const std::int64_t dataBefore = cs.GlobalCells;
    if (skip) cs.Pass = PASS_SKIP_OUTPUT;
    if (f.Attributes & ATTR_DEPRECATED) report_message(234, f.Name, f.Text);
    f.Usage |= USAGE_DEFINED;
    if (specifiers & SPEC_STOCK) f.Usage |= USAGE_STOCK;
    begin_code_section(cs.FileNumber);
    if (std::exchange(p.AlignNext, false)) align_code();
    // An implementation is reached through its label from the selector,
    // which holds the function's address.
    const bool selected = implementation != nullptr && HasStateLists(f);
    if (selected) {
        if (!overlays_on()) emit_label(static_cast<int>(implementation->Label));
        implementation->CodeStart = cs.CodeIndex;
    } else {
        f.CodeAddress = cs.CodeIndex;
    }
    f.StackUse = 1;
    emit_function_start(f.Name, f.Index);
    add_debug_line(cs.CurrentLine);
    p.FrameCells = 0;
    p.ReturnStatus = (f.Usage & USAGE_WRITTEN) ? RETURN_VALUE : 0;
    p.LastStatement = 0;
    p.Loops.clear();
    cs.Symbols.CurrentFunction = &f;
    // The body sees the state variables of its states.
    const int list = implementation != nullptr && implementation->ListNumber > 0 ? implementation->ListNumber : 0;
    Indentation none;
    none.Column = -1;
    {
        const StateSetScope states(list);
        compile_statement(&none, false);
    }
    if (p.ReturnStatus & RETURN_VALUE) f.Usage |= USAGE_WRITTEN;
    if (p.LastStatement != TOKEN_RETURN && p.LastStatement != TOKEN_GOTO) {
        load_constant(0, REG_PRI);
        emit_return(!returns_as_state_function(f));
        if ((f.Usage & USAGE_WRITTEN) && p.LastStatement != STATEMENT_ENDS_FLOW) {
            report_message(209, operator_display_name(f.Name));
        }
    }
    if (selected) implementation->CodeEnd = cs.CodeIndex;
    else f.CodeEnd = cs.CodeIndex;
    if (implementation != nullptr && !selected) implementation->CodeEnd = cs.CodeIndex;
    if (!selected) describe_symbol(f, f.CodeAddress);
    if (!cs.LiteralQueue.empty()) emit_global_data(static_cast<std::int64_t>(cs.LiteralQueue.size()));
    check_symbol_use(LIST_LOCAL, 0, true, true);
    remove_level_symbols(LIST_LOCAL, 0, true, true);
    cs.Symbols.CurrentFunction = nullptr;
    if (skip) {
        cs.CodeIndex = codeBefore;
        cs.GlobalCells = dataBefore;
        cs.Pass = PASS_GENERATE;
    }
}

// Warning 208: the function's tagged result was unknown where it was
// first used, so the scan runs again; the generating pass reports it.
void TaggedBeforeDefinition(symbol_record& f, std::uint32_t tag) {
    CompilerState& cs = state();
    if ((f.Usage & (USAGE_READ | USAGE_CONST)) == USAGE_READ && tag != 0 && cs.Pass == PASS_SCAN) {
        f.Attributes |= ATTR_TAGGED_LATE;
        cs.RescanRequested = true;
    }
    if ((f.Attributes & ATTR_TAGGED_LATE) && cs.Pass == PASS_GENERATE) report_message(208, f.Name);
}

// The operator after "operator": its text, error 7 when it cannot be
// defined.
std::string OperatorText(bool& known) {
    const int t = read_token();
    std::string op = t > 0 && t < TOKEN_FIRST ? std::string(1, static_cast<char>(t)) : token_text(t);
    known = is_operator_text(op);
    if (!known) report_message(7, op);
    return op;
}

// The internal name of an operator of header's arguments; one that cannot
// be defined gets a name no use looks up.
std::string OperatorRecordName(const std::string& op, bool known, const symbol_record& header, std::uint32_t tag) {
    const auto tagOf = [&](std::size_t i) {
        return i < header.Arguments.size() && !header.Arguments[i].Tags.empty() ? header.Arguments[i].Tags[0] : 0u;
    };
    return (known ? "" : " ") + operator_name(op, tagOf(0), tagOf(1), static_cast<int>(header.Arguments.size()), tag);
}

// "operator" and what follows: the record takes the internal name the
// tags of the arguments make.
void DeclareOperator(std::uint32_t tag, int specifiers) {
    CompilerState& cs = state();
    // Another operator is parsed on all the same, and defines nothing.
    bool known = false;
    const std::string op = OperatorText(known);
    if (specifiers & SPEC_PUBLIC) report_message(42);
    if (require_token('(') == 0) {
        skip_line();
        return;
    }
    symbol_record header;
    header.Kind = KIND_FUNCTION;
    parse_arguments(header, true);
    const bool ok = known && check_operator(op, tag, header.Arguments);
    const std::string name = OperatorRecordName(op, known, header, tag);
    symbol_record* f = find_global(name, 0);
    if (f == nullptr) f = &insert_symbol(name, cs.CodeIndex, KIND_FUNCTION, STORAGE_GLOBAL, tag, 0);
    f->Tag = tag;
    f->File = cs.FileNumber;
    f->Line = cs.CurrentLine;
    f->Arguments = header.Arguments;
    f->Usage |= USAGE_CONST;
    if (op != "~") f->Usage |= USAGE_WRITTEN;
    if (parse_state_list(f->Name) != 0) report_message(82);
    if (accept_token(';') == 1) {
        f->Usage |= USAGE_FORWARD;
        remove_level_symbols(LIST_LOCAL, 0, true, true);
        return;
    }
    if (f->Usage & USAGE_DEFINED) report_message(21, operator_display_name(name));
    FunctionBody(*f, specifiers, nullptr);
    // A header against the rules defines nothing.
    if (!ok) f->Usage &= static_cast<std::uint16_t>(~USAGE_DEFINED);
}

}  // namespace

bool declare_function(std::uint32_t& tag, int specifiers, std::string& name) {
    CompilerState& cs = state();
    DeclarationState& p = cs.Declarations;
    set_error_position(0);
    int t = read_token();
    if (t == TOKEN_LABEL) {
        tag = add_tag(current_token().Text);
        t = read_token();
    }
    if (t == TOKEN_OPERATOR) {
        DeclareOperator(tag, specifiers);
        return true;
    }
    if (t == TOKEN_EXIT) {
        name = "exit";
    } else if (t == TOKEN_IDENTIFIER) {
        name = current_token().Text;
    } else {
        name.clear();
        unread_token();
        return false;
    }
    if (name[0] == '@') {
        if (specifiers & SPEC_STOCK) report_message(42);
        specifiers |= SPEC_PUBLIC;
    }
    if (accept_token('(') != 1) return false;
    symbol_record* f = find_global(name, 0);
    if (f != nullptr && (f->Kind != KIND_FUNCTION || (f->Usage & USAGE_NATIVE))) {
        report_message(21, name);
        f = nullptr;
    }
    // A name taken by something else still gets its body parsed, under a
    // record that no source name can reach. A rescan finds that record
    // again: a fresh one each pass forgets what the scan learnt (its result
    // array), asks for one more scan, and the passes never settle.
    const bool taken = f == nullptr && find_global(name, 0) != nullptr;
    if (taken) {
        f = find_global(" " + name, 0);
        if (f != nullptr && f->Kind != KIND_FUNCTION) f = nullptr;
    }
    if (f == nullptr) {
        f = &insert_symbol(taken ? " " + name : name, cs.CodeIndex, KIND_FUNCTION, STORAGE_GLOBAL, tag, 0);
        f->StackUse = 1;
    } else if ((f->Usage & USAGE_CONST) && f->Tag != tag) {
        report_message(25, name);
    }
    f->Tag = tag;
    if (!cs.Preprocessor.Deprecation.empty()) {
        f->Attributes |= ATTR_DEPRECATED;
        if (cs.Pass == PASS_GENERATE) f->Text = cs.Preprocessor.Deprecation;
        cs.Preprocessor.Deprecation.clear();
    }
    if (IsEntryName(name)) f->Attributes |= ATTR_ENTRY;
    f->File = cs.FileNumber;
    f->Line = cs.CurrentLine;
    if ((f->Usage & USAGE_PUBLIC) && (f->Usage & USAGE_FORWARD) && !(specifiers & SPEC_PUBLIC)) report_message(25, name);
    if (specifiers & SPEC_STATIC) f->FileScope = cs.FileNumber;
    TaggedBeforeDefinition(*f, tag);
    if ((f->Attributes & ATTR_ENTRY) && p.EntryDefined && !(f->Usage & USAGE_DEFINED)) report_message(95);
    if ((specifiers & SPEC_PUBLIC) && !(f->Usage & USAGE_FORWARD)) report_message(235, name);
    const int arguments = parse_arguments(*f, true);
    if (TakesNoArguments(name)) {
        if (arguments > 0) report_message(5, name);
        f->Usage |= USAGE_READ;
    }
    int list = parse_state_list(f->Name);
    if (list != 0 && IsEntryName(name)) {
        report_message(82);
        list = 0;
    }
    if (accept_token(';') == 1) {
        f->Usage |= USAGE_FORWARD;
        if (specifiers & SPEC_PUBLIC) f->Usage |= USAGE_PUBLIC;
        if (!cs.Options.SemicolonsRequired) report_message(218);
        remove_level_symbols(LIST_LOCAL, 0, true, true);
        return true;
    }
    // Implementations of several state lists are one function's parts.
    if ((f->Usage & USAGE_DEFINED) && (list == 0 || f->States.empty())) report_message(21, name);
    if (f->Attributes & ATTR_ENTRY) p.EntryDefined = true;
    if (specifiers & SPEC_PUBLIC) f->Usage |= USAGE_PUBLIC;
    StateImplementation* implementation = list != 0 ? attach_state(*f, list) : nullptr;
    if (implementation == nullptr && !f->States.empty()) report_message(21, name);
    FunctionBody(*f, specifiers, implementation);
    return true;
}

namespace {

// A native's number: "= n", an alias ("= name") taking the number the
// list of "-N" gives that name, or the number the list gives its own name.
// A native operator cannot be called by a name, so its "=" is required.
void NumberNative(symbol_record& f, bool required) {
    CompilerState& cs = state();
    const std::string& name = f.Name;
    std::int64_t number = 0;
    std::string listed = name;
    bool numbered = false;
    if ((required ? require_token('=') : accept_token('=')) == 1) {
        if (read_token() == TOKEN_IDENTIFIER && find_constant(current_token().Text) == nullptr) {
            // An alias: the image lists the native under the other name.
            listed = current_token().Text;
            cs.Lists.Aliases.add_alias(name, listed);
        } else {
            unread_token();
            std::uint32_t numberTag = 0;
            parse_constant_expression(number, numberTag, nullptr);
            numbered = true;
        }
    }
    if (!numbered) {
        const auto& numbers = cs.Lists.NativeNumbers;
        const auto n = std::find_if(numbers.begin(), numbers.end(), [&](const NativeNumber& x) { return x.Name == listed; });
        numbered = n != numbers.end();
        if (numbered) number = n->Number;
        else if (!numbers.empty()) report_message(232, listed);
    }
    // A fixed number keeps the native out of the numbering by first call
    // (and out of the image's native table).
    f.Index = numbered ? -1 : 0;
    f.Value = number;
}

// The specifiers and tag before a native's or forward declaration's name:
// a native takes none of them (error 42), a forward declaration skips
// `static` and `stock`.
int NativeSpecifiers(bool native, std::uint32_t& tag) {
    int specifiers = 0;
    for (int t = read_token();; t = read_token()) {
        if (t == TOKEN_PUBLIC) {
            if (native) report_message(42);
            specifiers |= SPEC_PUBLIC;
        } else if (t == TOKEN_STATIC || t == TOKEN_STOCK) {
            if (native) report_message(42);
        } else if (t == TOKEN_LABEL) {
            tag = add_tag(current_token().Text);
        } else {
            unread_token();
            return specifiers;
        }
    }
}

}  // namespace

void declare_native(bool native) {
    CompilerState& cs = state();
    std::uint32_t tag = 0;
    int specifiers = NativeSpecifiers(native, tag);
    bool isOperator = false;
    bool known = false;
    std::string op;
    std::string name;
    if (accept_token(TOKEN_OPERATOR) == 1) {
        isOperator = true;
        op = OperatorText(known);
    } else if (read_token() == TOKEN_IDENTIFIER) {
        name = current_token().Text;
    } else {
        report_message(10);
        skip_line();
        return;
    }
    if (!name.empty() && name[0] == '@') {
        if (native) report_message(42);
        specifiers |= SPEC_PUBLIC;
    }
    // The dimensions of an array result.
    bool packed = false;
    std::array<std::int64_t, 3> sizes{};
    const int dimensions = read_dimensions(sizes, packed);
    if (require_token('(') == 0) {
        skip_line();
        return;
    }
    symbol_record header;
    header.Kind = KIND_FUNCTION;
    if (isOperator) {
        parse_arguments(header, false);
        if (known) check_operator(op, tag, header.Arguments);
        name = OperatorRecordName(op, known, header, tag);
    }
    symbol_record* f = find_global(name, 0);
    if (f != nullptr && f->Kind != KIND_FUNCTION) {
        report_message(21, name);
        skip_line();
        remove_level_symbols(LIST_LOCAL, 0, true, true);
        return;
    }
    if (f == nullptr) f = &insert_symbol(name, 0, KIND_FUNCTION, STORAGE_GLOBAL, tag, 0);
    f->Tag = tag;
    if (native) {
        f->Usage |= USAGE_DEFINED | USAGE_WRITTEN | USAGE_NATIVE;
    } else if ((specifiers & SPEC_PUBLIC) && !IsEntryName(name)) {
        f->Usage |= USAGE_PUBLIC;
    } else {
        f->Usage &= static_cast<std::uint16_t>(~USAGE_PUBLIC);
    }
    f->File = cs.FileNumber;
    f->Line = cs.CurrentLine;
    if (isOperator) {
        f->Arguments = header.Arguments;
        f->Usage |= USAGE_CONST;
        if (op != "~") f->Usage |= USAGE_WRITTEN;
    } else {
        parse_arguments(*f, false);
    }
    // States belong to implementations, which a native or operator has none of.
    if (parse_state_list(name) != 0) report_message(native || isOperator ? 82 : 231);
    // The result array the prototype's dimensions give, where the caller's
    // hidden last argument lies.
    if (dimensions > 0 && next_dimension(*f) == nullptr) {
        add_result_array(*f, dimension_lengths(sizes, dimensions).data(), nullptr, dimensions, packed);
    }
    f->Usage |= USAGE_FORWARD;
    if (native) NumberNative(*f, isOperator);
    remove_level_symbols(LIST_LOCAL, 0, true, true);
    require_token(TOKEN_END_STATEMENT);
}

bool returns_as_state_function(const symbol_record& function) {
    return function.Name == "entry" || function.Name == "exit";
}

}  // namespace ksc
