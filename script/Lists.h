#pragma once
// The script compiler's small lists beside its symbol table: include
// folders, sources, input file names, names tested as undefined, native
// aliases, the macro table, the heap-balance queue and the debug strings.
// All are owned containers; an allocation failure surfaces as
// std::bad_alloc, which ksc_compile turns into fatal error 103.

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ksc {

// Owned strings in the order appended; At gives none past the end.
class StringList {
public:
    void Append(std::string text) { FItems.push_back(std::move(text)); }
    const std::string* At(std::size_t index) const { return index < FItems.size() ? &FItems[index] : nullptr; }
    std::size_t Count() const noexcept { return FItems.size(); }
    const std::vector<std::string>& Items() const noexcept { return FItems; }
    void Clear() noexcept { FItems.clear(); }

private:
    std::vector<std::string> FItems;
};

// A name that `defined`, #ifdef or #ifndef found undefined, with its line.
struct UndefinedName {
    std::string Name;
    int Line = 0;
    bool operator==(const UndefinedName&) const = default;
};

// Newest first; a name already listed at the same line is not added again.
class UndefinedNameList {
public:
    void Add(std::string name, int line);
    const UndefinedName* At(std::size_t index) const { return index < FItems.size() ? &FItems[index] : nullptr; }
    std::size_t Count() const noexcept { return FItems.size(); }
    void Clear() noexcept { FItems.clear(); }

private:
    std::deque<UndefinedName> FItems;
};

// Native names and the external names they stand for.
class AliasTable {
public:
    void add_alias(std::string name, std::string external);
    // The external name of the latest alias of name.
    std::optional<std::string> find_alias(std::string_view name) const;
    void Clear() noexcept { FItems.clear(); }

private:
    std::multimap<std::string, std::string, std::less<>> FItems;
};

struct Macro {
    std::string Pattern;
    std::string Substitution;
    int PrefixLength = 0;  // the characters of the pattern that identify it
};

// Macros in ascending byte order of their patterns, with an index by first
// character from "@" to "z" for quick lookup.
class MacroTable {
public:
    static constexpr char FirstIndexed = '@';
    static constexpr char LastIndexed = 'z';

    void Add(std::string pattern, std::string substitution, int prefixLength);
    // The first macro whose pattern has prefixLength and starts with the
    // first prefixLength characters of text.
    const Macro* Find(std::string_view text, int prefixLength) const;
    bool Delete(std::string_view text, int prefixLength);
    void Clear();
    // The first macro whose pattern begins with c (null when none).
    const Macro* FirstOf(char c) const;
    std::size_t Count() const noexcept { return FItems.size(); }

private:
    using Items = std::list<Macro>;
    Items::const_iterator FindIt(std::string_view text, int prefixLength) const;
    static int Slot(char c);

    Items FItems;
    std::array<std::optional<Items::iterator>, LastIndexed - FirstIndexed + 1> FIndex{};
};

// Heap figures of the conditional operator's branches, carried from the
// scanning pass to the generating pass in their order.
class HeapBalanceQueue {
public:
    // The new pair's place, for Update while nothing is popped.
    std::size_t Push(int first, int second) {
        FItems.emplace_back(first, second);
        return FItems.size() - 1;
    }
    void Update(std::size_t place, int first, int second) { FItems.at(place) = {first, second}; }
    bool Pop(int& first, int& second);
    bool Empty() const noexcept { return FItems.empty(); }
    void Clear() noexcept { FItems.clear(); }

private:
    std::deque<std::pair<int, int>> FItems;
};

// A native number given with "-N".
struct NativeNumber {
    std::string Name;
    std::int64_t Number = 0;
};

struct CompilerLists {
    StringList IncludePaths;  // each with its trailing "/"
    StringList Sources;       // as named on the command line
    StringList InputFiles;    // every file the lexer opened, by file number
    UndefinedNameList UndefinedNames;
    AliasTable Aliases;
    MacroTable Macros;
    HeapBalanceQueue HeapBalance;
    StringList DebugStrings;  // "F:", "L:" and "S:" entries
    std::vector<NativeNumber> NativeNumbers;

    // Appends name unless listed; its file number either way.
    int add_input_file(const std::string& name);
    // The file number of name, -1 when not listed.
    int find_input_file(std::string_view name) const;
};

}  // namespace ksc
