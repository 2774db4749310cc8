#pragma once
// The script compiler's symbol table: the global and local symbol lists,
// the tag table and the small name-value lists beside them.
//
// The global list is a hash map by name for constant-time look-up, with the
// byte-wise name order kept beside it, because the image's tables walk it
// in name order. The local list holds the innermost records first.

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ksc {

inline constexpr std::size_t NameLimit = 31;  // characters a name keeps

enum symbol_kind : std::uint8_t {
    KIND_LABEL = 0,
    KIND_VARIABLE = 1,
    KIND_REFERENCE = 2,
    KIND_ARRAY = 3,
    KIND_REFARRAY = 4,
    KIND_CONSTANT = 8,
    KIND_FUNCTION = 9,
    KIND_FUNCTION_REF = 10,
    KIND_VARARGS = 11,
};

enum storage_class : std::uint8_t { STORAGE_GLOBAL = 0, STORAGE_LOCAL = 1, STORAGE_LOCAL_STATIC = 2 };

inline constexpr std::uint16_t USAGE_DEFINED = 0x1;
inline constexpr std::uint16_t USAGE_READ = 0x2;
inline constexpr std::uint16_t USAGE_WRITTEN = 0x4;
inline constexpr std::uint16_t USAGE_CONST = 0x8;
inline constexpr std::uint16_t USAGE_PUBLIC = 0x10;
inline constexpr std::uint16_t USAGE_NATIVE = 0x20;
inline constexpr std::uint16_t USAGE_STOCK = 0x40;
inline constexpr std::uint16_t USAGE_MISSING = 0x80;
inline constexpr std::uint16_t USAGE_FORWARD = 0x100;

inline constexpr std::uint8_t ATTR_DEPRECATED = 0x1;
inline constexpr std::uint8_t ATTR_ENTRY = 0x2;
inline constexpr std::uint8_t ATTR_TAGGED_LATE = 0x4;  // used before its tagged definition

inline constexpr std::uint32_t TagStrong = 0x40000000u;
inline constexpr std::uint32_t TagUsed = 0x80000000u;
inline constexpr std::uint32_t TagIdMask = 0x3fffffffu;

struct NameValueItem {
    std::string Name;
    std::int64_t Value = 0;
    int Index = 0;
    std::uint8_t Flags = 0;  // 0x20 a packed field
    bool operator==(const NameValueItem&) const = default;
};

// A list of name-value items in their order; items keep their address while
// they are in the list, so callers may hold pointers to them.
class NameValueList {
public:
    using Items = std::list<NameValueItem>;

    NameValueItem& Append(NameValueItem item) { return FItems.emplace_back(std::move(item)); }
    // Inserts after item (at the head when item is null).
    NameValueItem& InsertAfter(const NameValueItem* item, NameValueItem value);
    // The first item of that name (and index, when given).
    NameValueItem* FindName(std::string_view name, std::optional<int> index = std::nullopt);
    const NameValueItem* FindName(std::string_view name, std::optional<int> index = std::nullopt) const;
    NameValueItem* FindValue(std::int64_t value);
    // Equal when of the same length with pairwise equal name, value and index.
    bool SameAs(const NameValueList& other) const;
    void Clear() noexcept { FItems.clear(); }
    std::size_t Count() const noexcept { return FItems.size(); }
    bool Empty() const noexcept { return FItems.empty(); }
    Items& All() noexcept { return FItems; }
    const Items& All() const noexcept { return FItems; }

private:
    Items FItems;
};

struct argument_descriptor {
    std::string Name;
    std::uint8_t Kind = 0;   // KIND_VARIABLE, KIND_REFERENCE, KIND_REFARRAY or KIND_VARARGS
    std::uint8_t Flags = 0;  // 0x08 constant, 0x20 packed
    std::vector<std::uint32_t> Tags;
    std::array<int, 3> Lengths{};
    std::array<std::shared_ptr<NameValueList>, 3> FieldNames{};
    int Dimensions = 0;
    std::uint8_t DefaultKind = 0;  // 0 none, 1 a value, 0x80 sizeof, 0x40 tagof of another argument
    std::int64_t DefaultValue = 0;
    std::vector<std::int64_t> DefaultCells;
    std::string DefaultArgument;   // sizeof/tagof: the argument named
    int DefaultLevel = 0;          // sizeof: the dimension level
    int ArraySize = 0;
    std::int64_t DefaultAddress = -1;
    std::uint32_t DefaultTag = 0;
};

// One implementation of a function, or the state list of a state variable.
struct StateImplementation {
    std::int64_t Label = 0;  // label, or overlay index
    std::int64_t CodeStart = 0;
    std::int64_t CodeEnd = 0;
    int ListNumber = -1;     // -1: the fallback without a state list
};

struct symbol_record {
    symbol_record* Parent = nullptr;
    std::string Name;
    std::uint32_t Key = 0;
    std::int64_t Value = 0;
    std::int64_t CodeAddress = 0;
    int Index = 0;
    std::uint8_t Storage = STORAGE_GLOBAL;
    std::uint8_t Kind = KIND_VARIABLE;
    std::uint16_t Usage = 0;
    std::uint8_t Attributes = 0;
    int CompoundLevel = 0;
    std::uint32_t Tag = 0;
    int Extra = 0;
    std::int64_t Dimension = 0;
    std::vector<argument_descriptor> Arguments;
    int RemainingDimensions = 0;
    std::shared_ptr<NameValueList> FieldNames;
    std::vector<StateImplementation> States;
    int FileScope = -1;
    int File = 0;
    int Line = 0;
    std::vector<symbol_record*> Referrers;  // free slots are null
    std::string Text;                       // deprecation text
    std::int64_t CodeEnd = 0;               // functions: the code index after their last instruction
    std::int64_t StackUse = 0;              // functions: their own largest stack use in cells

    bool IsIdentifierName() const;
};

std::uint32_t name_key(std::string_view name);

// The global list: by name for look-up, in byte-wise name order for walks.
// Records of one name are kept newest first.
class GlobalSymbols {
public:
    symbol_record& Insert(std::unique_ptr<symbol_record> record);
    // The records of that name, newest first (null when none).
    const std::vector<std::unique_ptr<symbol_record>>* Named(std::string_view name) const;
    // Visits every record in name order; f may not insert or delete.
    void ForEach(const std::function<void(symbol_record&)>& f) const;
    // Deletes the records for which doomed holds (and the further
    // dimensions of a deleted array).
    void EraseIf(const std::function<bool(symbol_record&)>& doomed);
    std::size_t Count() const noexcept { return FCount; }
    void Clear() noexcept;

private:
    using Bucket = std::vector<std::unique_ptr<symbol_record>>;
    std::map<std::string, Bucket, std::less<>> FOrdered;
    std::unordered_map<std::string_view, Bucket*> FByName;
    std::size_t FCount = 0;
};

// The local list, innermost (newest) first.
class LocalSymbols {
public:
    symbol_record& Insert(std::unique_ptr<symbol_record> record);
    const std::vector<std::unique_ptr<symbol_record>>& Records() const noexcept { return FRecords; }
    void EraseIf(const std::function<bool(symbol_record&)>& doomed);
    void Clear() noexcept { FRecords.clear(); }

private:
    // Newest last in storage, walked from the back.
    std::vector<std::unique_ptr<symbol_record>> FRecords;
};

struct SymbolTable {
    GlobalSymbols Global;
    LocalSymbols Local;
    NameValueList Tags;
    NameValueList Libraries;
    symbol_record* CurrentFunction = nullptr;  // the function being compiled
    int CurrentStateList = 0;  // the state set of a state declaration in progress
    int CurrentAutomaton = -1;
};

enum symbol_list { LIST_GLOBAL, LIST_LOCAL };

symbol_record& insert_symbol(std::string_view name, std::int64_t value, int kind, int storage,
                             std::uint32_t tag, std::uint16_t usage);
symbol_record& add_array_symbol(std::string_view name, std::int64_t address, int kind, int storage,
                                std::uint32_t tag, const int* lengths,
                                const std::shared_ptr<NameValueList>* fields, int dimensions, bool packed);
symbol_record* lookup_symbol(symbol_list list, std::string_view name, int file, int automaton);
symbol_record* find_local(std::string_view name);
symbol_record* find_global(std::string_view name, int mode);
symbol_record* find_constant(std::string_view name);
symbol_record* next_dimension(const symbol_record& record);
void mark_usage(symbol_record& record, std::uint16_t flags);
// A named field of an array dimension; error 94 when the dimension has no
// names, 80 (with the nearest name as a hint) when it lacks this one.
const NameValueItem* find_field(const symbol_record& dimension, std::string_view name);
// Whether two dimensions have the same named fields, or both none.
bool same_fields(const NameValueList* a, const NameValueList* b);
bool same_fields(const symbol_record& a, const symbol_record& b);
// The cells a field takes (up to the next field's offset).
std::int64_t field_cells(const symbol_record& dimension, const NameValueItem& field);
// False when the referrer array could not grow.
bool add_referrer(symbol_record& record, symbol_record* function);
void remove_level_symbols(symbol_list list, int level, bool deleteLabels, bool deleteAll);
// Drops the usage of functions and globals that only unused functions use.
void prune_unused_symbols();

// A named constant: predefined when no pass runs. Warning 201 for a new
// value, error 21 when the name is taken by something else.
symbol_record* add_constant(std::string_view name, std::int64_t value, int storage, std::uint32_t tag);

// Tags.
std::uint32_t add_tag(std::string_view name);
NameValueItem* find_tag(std::string_view name);
NameValueItem* tag_by_id(std::uint32_t id);
void mark_tag_used(std::int64_t id);
bool tags_match(std::uint32_t formal, std::uint32_t actual, bool coerce);

// The tags, constants and command-line constants a compilation starts with.
void predefine_symbols();

}  // namespace ksc

// Predefines a constant for the compilations that follow in this state; 1.
int ksc_addconstant(const char* name, std::int64_t value, int tag);
// The id of tag name, made when new; with a null name the next token's
// label, or 0 when the next token is no label.
int ksc_addtag(const char* name);
