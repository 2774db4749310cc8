#include "script/Lists.h"

#include <algorithm>

namespace ksc {

void UndefinedNameList::Add(std::string name, int line) {
    UndefinedName item{std::move(name), line};
    if (std::find(FItems.begin(), FItems.end(), item) == FItems.end()) FItems.push_front(std::move(item));
}

void AliasTable::add_alias(std::string name, std::string external) {
    // Before its equals, so the latest alias of a name is the one found.
    const auto at = FItems.lower_bound(name);
    FItems.emplace_hint(at, std::move(name), std::move(external));
}

std::optional<std::string> AliasTable::find_alias(std::string_view name) const {
    const auto it = FItems.lower_bound(name);
    if (it == FItems.end() || it->first != name) return std::nullopt;
    return it->second;
}

int MacroTable::Slot(char c) {
    return c >= FirstIndexed && c <= LastIndexed ? c - FirstIndexed : -1;
}

void MacroTable::Add(std::string pattern, std::string substitution, int prefixLength) {
    const int slot = Slot(pattern.empty() ? '\0' : pattern[0]);
    auto* entry = slot >= 0 ? &FIndex[static_cast<std::size_t>(slot)] : nullptr;
    // Start the walk at the pattern's own letter when it has macros already.
    auto it = entry && *entry ? **entry : FItems.begin();
    const bool first = !(entry && *entry) || it->Pattern >= pattern;
    while (it != FItems.end() && it->Pattern < pattern) ++it;
    const auto added = FItems.insert(it, Macro{std::move(pattern), std::move(substitution), prefixLength});
    if (entry && first) *entry = added;
}

MacroTable::Items::const_iterator MacroTable::FindIt(std::string_view text, int prefixLength) const {
    if (text.empty() || prefixLength < 0) return FItems.end();
    const int slot = Slot(text[0]);
    if (slot < 0 || !FIndex[static_cast<std::size_t>(slot)]) return FItems.end();
    const auto length = static_cast<std::size_t>(prefixLength);
    for (Items::const_iterator it = *FIndex[static_cast<std::size_t>(slot)];
         it != FItems.end() && static_cast<unsigned char>(it->Pattern[0]) <= static_cast<unsigned char>(text[0]);
         ++it) {
        if (it->PrefixLength == prefixLength && text.size() >= length &&
            it->Pattern.compare(0, length, text.substr(0, length)) == 0) {
            return it;
        }
    }
    return FItems.end();
}

const Macro* MacroTable::Find(std::string_view text, int prefixLength) const {
    const auto it = FindIt(text, prefixLength);
    return it == FItems.end() ? nullptr : &*it;
}

bool MacroTable::Delete(std::string_view text, int prefixLength) {
    const auto found = FindIt(text, prefixLength);
    if (found == FItems.end()) return false;
    const char c = found->Pattern[0];
    auto& entry = FIndex[static_cast<std::size_t>(Slot(c))];
    const bool wasFirst = &**entry == &*found;
    const auto next = FItems.erase(found);
    if (wasFirst) entry = next != FItems.end() && next->Pattern[0] == c ? std::optional(next) : std::nullopt;
    return true;
}

void MacroTable::Clear() {
    FItems.clear();
    FIndex.fill(std::nullopt);
}

const Macro* MacroTable::FirstOf(char c) const {
    const int slot = Slot(c);
    if (slot < 0 || !FIndex[static_cast<std::size_t>(slot)]) return nullptr;
    return &**FIndex[static_cast<std::size_t>(slot)];
}

bool HeapBalanceQueue::Pop(int& first, int& second) {
    if (FItems.empty()) return false;
    std::tie(first, second) = FItems.front();
    FItems.pop_front();
    return true;
}

int CompilerLists::add_input_file(const std::string& name) {
    const int found = find_input_file(name);
    if (found >= 0) return found;
    InputFiles.Append(name);
    return static_cast<int>(InputFiles.Count()) - 1;
}

int CompilerLists::find_input_file(std::string_view name) const {
    const auto& items = InputFiles.Items();
    const auto it = std::find(items.begin(), items.end(), name);
    return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

}  // namespace ksc
