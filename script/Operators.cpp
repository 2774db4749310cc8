// User-defined operators: their internal and readable names, the rules of
// their headers, and the look-up the expression parser calls them by.

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string>

#include "script/Declarations.h"
#include "script/Messages.h"
#include "script/State.h"

namespace ksc {

namespace {

// Besides "~", these are the only spellings is_operator_text accepts. Their characters must all
// occur in the character set that operator_display_name scans for, or it would fail to find the
// operator in a name.
constexpr std::array<std::string_view, 16> Operators = {"!", "%", "*", "+", "-", "/", "<", "=",
                                                        ">", "~", "==", "!=", "<=", ">=", "++", "--"};

// A tag in a name: hexadecimal, with a "0" in front when it would start
// with a letter.
std::string TagPart(std::uint32_t tag) {
    // The do loop runs at least once, so tag 0 gives "0" and not an empty part. Tag 26 gives "1a",
    // while tag 10 gives "0a". TagOfPart reads both forms back.
    static constexpr char Digits[] = "0123456789abcdef";
    std::string s;
    do {
        s.insert(s.begin(), Digits[tag % 16]);
        tag /= 16;
    } while (tag != 0);
    return s[0] >= 'a' ? "0" + s : s;
}

// The tag a name part writes, when the part is one.
std::optional<std::uint32_t> TagOfPart(std::string_view part) {
    // The whole part must be hexadecimal: "0a" gives 10, while an empty part, a stray character or
    // a number beyond 32 bits gives nothing.
    std::uint32_t id = 0;
    const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), id, 16);
    if (part.empty() || error != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return id;
}

// Tag 0, the untagged case, is shown as "_". A tag without an entry is shown by its number in
// hexadecimal, so a message can still be built for it.
std::string TagName(std::uint32_t id) {
    if (id == 0) return "_";
    const NameValueItem* t = tag_by_id(id);
    return t != nullptr ? t->Name : FormatCArgs("%x", id);
}

bool IsComparison(std::string_view op) {
    return op == "==" || op == "!=" || op == "<" || op == ">" || op == "<=" || op == ">=";
}

}  // namespace

// Builds the name under which an operator is stored and looked up. With tags 1 and 2, "+" gives
// "1+2", a one-argument "-" on tag 1 gives "-1", and "=" puts the result tag in front, so a result
// of 2 from tag 1 is "2=1". "~" carries one tag although check_operator wants two arguments for
// it.
std::string operator_name(std::string_view op, std::uint32_t first, std::uint32_t second, int arguments,
                          std::uint32_t result) {
    if (op == "=") return TagPart(result) + "=" + TagPart(first);
    if (arguments == 1 || op == "~") return std::string(op) + TagPart(first);
    return TagPart(first) + std::string(op) + TagPart(second);
}

// Takes an operator_name result apart again. "1+0a" splits into "1", "+" and "0a", and the parts
// are shown by tag name. With nothing before the operator there is one tag to show; for "=" the
// front part is the result and goes before the word "operator".
std::string operator_display_name(std::string_view name) {
    const std::size_t at = name.find_first_of("!%*+-/<=>~");
    if (at == std::string_view::npos) return std::string(name);
    // The search takes the longest run of operator characters, so "1==2" yields "==" and not "="
    // twice.
    const std::size_t end = name.find_first_not_of("!%*+-/<=>~", at);
    const std::string op(name.substr(at, end - at));
    const std::string_view before = name.substr(0, at);
    const std::string_view after = end == std::string_view::npos ? std::string_view() : name.substr(end);
    // Any other name with such characters is shown as it is.
    const auto first = TagOfPart(before);
    const auto second = TagOfPart(after);
    if (!is_operator_text(op) || !second || (!before.empty() && !first)) return std::string(name);
    if (before.empty()) return FormatCArgs("operator%s(%s:)", op, TagName(*second));
    if (op == "=") return FormatCArgs("%s:operator%s(%s:)", TagName(*first), op, TagName(*second));
    return FormatCArgs("operator%s(%s:,%s:)", op, TagName(*first), TagName(*second));
}

bool is_operator_text(std::string_view op) {
    return std::find(Operators.begin(), Operators.end(), op) != Operators.end();
}

// Carries on after a failed rule, so one header can get several messages; ok gathers the outcome
// of the argument and tag rules.
bool check_operator(std::string_view op, std::uint32_t resultTag, const std::vector<argument_descriptor>& args) {
    bool ok = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const argument_descriptor& a = args[i];
        // "~" takes an array as its first argument; the other arguments must be plain variables.
        const bool arrayAllowed = op == "~" && i == 0;
        if (arrayAllowed ? a.Kind != KIND_REFARRAY : a.Kind != KIND_VARIABLE) {
            report_message(arrayAllowed ? 73 : 66, a.Name);
            ok = false;
        }
        if (a.DefaultKind != 0) {
            report_message(59, a.Name);
            ok = false;
        }
        // One tag per operand is needed because the operator's name has room for just one in each
        // position.
        if (i < 2 && a.Tags.size() > 1) {
            report_message(65, static_cast<int>(i + 1));
            ok = false;
        }
    }
    const std::size_t n = args.size();
    const bool unaryOnly = op == "!" || op == "=" || op == "++" || op == "--";
    // "-" is the one operator that may take one or two arguments. "!", "=", "++" and "--" take
    // exactly one, the rest exactly two.
    if ((unaryOnly && n != 1) || (op == "-" && n != 1 && n != 2) || (!unaryOnly && op != "-" && n != 2)) {
        report_message(62);
        ok = false;
    }
    const bool tagged = std::any_of(args.begin(), args.end(), [](const argument_descriptor& a) {
        return !a.Tags.empty() && a.Tags[0] != 0;
    });
    // An operator on untagged values alone would redefine the built-in one. For "=" a tagged
    // result is enough, as in a conversion from an untagged value.
    if (!tagged && !(op == "=" && resultTag != 0)) {
        report_message(64);
        ok = false;
    }
    const NameValueItem* boolTag = find_tag("bool");
    // Uses 1 as the id when no "bool" tag is found. Both ids are masked with TagIdMask before they
    // are compared, so other bits in the tag don't matter.
    const std::uint32_t boolId = boolTag != nullptr ? static_cast<std::uint32_t>(boolTag->Value) : 1;
    if ((IsComparison(op) || op == "!") && (resultTag & TagIdMask) != (boolId & TagIdMask)) report_message(63, "bool:");
    if (op == "~" && resultTag != 0) report_message(63, "_:");
    return ok;
}

symbol_record* find_user_operator(std::string_view op, std::uint32_t first, std::uint32_t second, int arguments,
                                  std::uint32_t result, bool& swapped) {
    swapped = false;
    // With no tag on either side the plain operator applies, and the look-up is skipped. With one
    // argument, second is not considered.
    if (op.empty() || (first == 0 && (arguments == 1 || second == 0) && result == 0)) return nullptr;
    const auto look = [&](std::uint32_t a, std::uint32_t b) -> symbol_record* {
        // TagUsed is stripped from the tags first, as it would otherwise become part of the
        // hexadecimal name and the look-up would miss.
        symbol_record* f = find_global(operator_name(op, a & ~TagUsed, b & ~TagUsed, arguments, result & ~TagUsed), 0);
        return f != nullptr && f->Kind == KIND_FUNCTION ? f : nullptr;
    };
    symbol_record* f = look(first, second);
    const bool commutative = op == "+" || op == "*" || op == "==" || op == "!=";
    // For tags 1 and 2, a missing "1+2" is tried again as "2+1", and swapped tells the caller to
    // exchange the operands. Equal tags would only repeat the same name. "<" and "-" are left out
    // since their operand order matters.
    if (f == nullptr && commutative && arguments == 2 && first != second) {
        f = look(second, first);
        swapped = f != nullptr;
    }
    // Inside its own body an operator is the plain one.
    if (f == nullptr || f == state().Symbols.CurrentFunction) return nullptr;
    if (f->Usage & USAGE_MISSING) report_message(4, operator_display_name(f->Name));
    else if (!(f->Usage & USAGE_CONST)) report_message(71, operator_display_name(f->Name));
    return f;
}

}  // namespace ksc
