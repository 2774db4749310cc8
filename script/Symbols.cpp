/*
 * Keeps the compiler's symbols, tags and name-value lists. Records enter through insert_symbol,
 * are found again by name, gather usage flags and referrers as code refers to them, and leave when
 * their level closes. The two lists own their records, while Parent and Referrers are bare
 * pointers, so removal has to clear references to a record before deleting it. An array is a chain
 * of records of one name, one for each dimension, linked through Parent. The functions that look
 * up or change symbols work on the table in state(), and the pass set there decides whether a new
 * constant outlives the removal of its level.
 */
#include "script/Symbols.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "script/Compiler.h"
#include "script/DebugInfo.h"
#include "script/Lexer.h"
#include "script/Messages.h"
#include "script/State.h"
#include "script/States.h"

namespace ksc {

namespace {

SymbolTable& Table() { return state().Symbols; }

// Takes an unsigned char because std::isalpha is undefined for negative values, which a plain char
// above 127 can give.
bool IsNameStart(unsigned char c) { return std::isalpha(c) || c == '_' || c == '@'; }

// Builds a record that is in no list yet. The name is cut to NameLimit before the key is computed,
// so key and stored name agree. Level, file scope and parent keep their defaults; a caller that
// needs others sets them on the record insert_symbol returns.
std::unique_ptr<symbol_record> MakeRecord(std::string_view name, std::int64_t value, int kind, int storage,
                                          std::uint32_t tag, std::uint16_t usage) {
    const CompilerState& cs = state();
    auto r = std::make_unique<symbol_record>();
    r->Name = std::string(name.substr(0, NameLimit));
    r->Key = name_key(r->Name);
    r->Value = value;
    r->Kind = static_cast<std::uint8_t>(kind);
    r->Storage = static_cast<std::uint8_t>(storage);
    r->Tag = tag;
    r->Usage = usage;
    r->File = cs.FileNumber;
    r->Line = cs.CurrentLine;
    r->CodeAddress = cs.CodeIndex;
    r->Referrers.assign(1, nullptr);
    return r;
}

// Further dimensions are hidden, so a look-up by name gives the first dimension of an array. A
// record with a file scope shows only for that file.
bool Visible(const symbol_record& r, int file, int automaton) {
    if (r.Parent != nullptr) return false;
    if (r.FileScope != -1 && r.FileScope != file) return false;
    // Functions pass whatever the automaton. For other kinds a negative automaton accepts only
    // records without states, and an automaton from 0 up accepts only records with a state list
    // belonging to it.
    if (r.Kind == KIND_FUNCTION || automaton < 0) return r.Kind == KIND_FUNCTION || r.States.empty();
    return std::any_of(r.States.begin(), r.States.end(), [&](const StateImplementation& s) {
        return state_list_automaton(s.ListNumber) == automaton;
    });
}

// Whether r goes when a level is removed (before the array rule).
bool Doomed(const symbol_record& r, bool deleteLabels, bool deleteAll) {
    switch (r.Kind) {
        case KIND_LABEL: return deleteLabels;
        case KIND_VARIABLE:
        case KIND_ARRAY: return deleteAll;
        case KIND_REFERENCE: return true;
        case KIND_REFARRAY: {
            // A function's result array stays with all its dimensions, whose
            // records hang below the first one.
            const symbol_record* top = &r;
            while (top->Parent != nullptr && top->Parent->Kind == KIND_REFARRAY) top = top->Parent;
            return (top->Parent != nullptr && top->Parent->Kind == KIND_FUNCTION) ? deleteAll : true;
        }
        // USAGE_CONST marks the constants add_constant made while no pass ran; they go only when
        // everything goes.
        case KIND_CONSTANT: return !((r.Usage & USAGE_CONST) && !deleteAll);
        // Native functions go even when deleteAll is false; other functions stay then and are
        // reset instead.
        case KIND_FUNCTION: return deleteAll || (r.Usage & USAGE_NATIVE);
        default: return deleteAll;
    }
}

// What a kept record loses at the end of its level.
void Reset(symbol_record& r) {
    // Must run before the next step clears USAGE_DEFINED, or each kept function would be marked
    // missing.
    if (r.Kind == KIND_FUNCTION && !(r.Usage & USAGE_DEFINED)) r.Usage |= USAGE_MISSING;
    if (r.Kind == KIND_VARIABLE || r.Kind == KIND_ARRAY || r.Kind == KIND_REFARRAY || r.Kind == KIND_FUNCTION) {
        r.Usage &= static_cast<std::uint16_t>(~USAGE_DEFINED);
    }
    // The code ranges are zeroed while the state entries themselves stay, so the record still
    // knows its state lists.
    for (StateImplementation& s : r.States) s.CodeStart = s.CodeEnd = 0;
    if (r.Kind == KIND_FUNCTION && !r.IsIdentifierName()) r.Usage &= static_cast<std::uint16_t>(~USAGE_CONST);
}

// Decides the records of a level, oldest array dimensions first so that
// a further dimension goes with its array; the kept ones are reset.
std::unordered_set<const symbol_record*> Condemn(std::vector<symbol_record*> records, bool deleteLabels,
                                                bool deleteAll) {
    // A parent has one more remaining dimension than its child, as in 2, 1, 0 for three
    // dimensions, so this order judges each parent first. The lists can deliver them the other way
    // round, since the global list keeps the newest record of a name first.
    std::stable_sort(records.begin(), records.end(), [](const symbol_record* a, const symbol_record* b) {
        return a->RemainingDimensions > b->RemainingDimensions;
    });
    std::unordered_set<const symbol_record*> doomed;
    for (symbol_record* r : records) {
        // A function parent is left out here: a result array hanging below a function is judged by
        // Doomed on its own.
        const bool parentGone = r->Parent != nullptr && r->Parent->Kind != KIND_FUNCTION && doomed.contains(r->Parent);
        if (parentGone || Doomed(*r, deleteLabels, deleteAll)) doomed.insert(r);
    }
    for (symbol_record* r : records) {
        if (!doomed.contains(r)) Reset(*r);
    }
    return doomed;
}

}  // namespace

bool symbol_record::IsIdentifierName() const {
    if (Name.empty() || !IsNameStart(static_cast<unsigned char>(Name[0]))) return false;
    return std::all_of(Name.begin(), Name.end(), [](char c) {
        return IsNameStart(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c));
    });
}

// Packs length, first, last and middle character into one number: "abc" gives 3, 0x61, 0x63, 0x62,
// so 0x03616362. Different names can share a key, as "axbc" and "aybc" do, so an equal key still
// needs a comparison of the names.
std::uint32_t name_key(std::string_view name) {
    if (name.empty()) return 0;
    const auto at = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(name[i])); };
    return (static_cast<std::uint32_t>(name.size()) << 24) | (at(0) << 16) | (at(name.size() - 1) << 8) |
           at(name.size() / 2);
}

// ---- Name-value lists ----

NameValueItem& NameValueList::InsertAfter(const NameValueItem* item, NameValueItem value) {
    // With a null item the iterator stays at the head. An item that is not in this list runs the
    // search to the end, and the value is appended.
    auto it = FItems.begin();
    if (item != nullptr) {
        while (it != FItems.end() && &*it != item) ++it;
        if (it != FItems.end()) ++it;
    }
    return *FItems.insert(it, std::move(value));
}

NameValueItem* NameValueList::FindName(std::string_view name, std::optional<int> index) {
    for (NameValueItem& i : FItems) {
        if (i.Name == name && (!index || i.Index == *index)) return &i;
    }
    return nullptr;
}

const NameValueItem* NameValueList::FindName(std::string_view name, std::optional<int> index) const {
    return const_cast<NameValueList*>(this)->FindName(name, index);
}

// Compares the whole value, flag bits included, which is why tag_by_id searches twice.
NameValueItem* NameValueList::FindValue(std::int64_t value) {
    for (NameValueItem& i : FItems) {
        if (i.Value == value) return &i;
    }
    return nullptr;
}

bool NameValueList::SameAs(const NameValueList& other) const {
    // The form of std::equal with both ends also compares the lengths. Flags are left out, unlike
    // in the items' own operator==.
    return std::equal(FItems.begin(), FItems.end(), other.FItems.begin(), other.FItems.end(),
                      [](const NameValueItem& a, const NameValueItem& b) {
                          return a.Name == b.Name && a.Value == b.Value && a.Index == b.Index;
                      });
}

// ---- The two lists ----

symbol_record& GlobalSymbols::Insert(std::unique_ptr<symbol_record> record) {
    auto [it, added] = FOrdered.try_emplace(record->Name);
    // The hash map's key is a view of the string inside the ordered map's node, and its value
    // points to the bucket there. Both hold because std::map nodes do not move when others are
    // inserted or erased.
    if (added) FByName.emplace(std::string_view(it->first), &it->second);
    ++FCount;
    // Putting the new record at the front keeps the bucket newest first, so look-ups meet the
    // latest record of a name before older ones.
    return **it->second.insert(it->second.begin(), std::move(record));
}

const std::vector<std::unique_ptr<symbol_record>>* GlobalSymbols::Named(std::string_view name) const {
    const auto it = FByName.find(name);
    return it == FByName.end() ? nullptr : it->second;
}

void GlobalSymbols::ForEach(const std::function<void(symbol_record&)>& f) const {
    for (const auto& [name, bucket] : FOrdered) {
        for (const auto& r : bucket) f(*r);
    }
}

// The predicate alone decides what goes; remove_level_symbols passes one that already includes the
// further dimensions of a removed array.
void GlobalSymbols::EraseIf(const std::function<bool(symbol_record&)>& doomed) {
    for (auto it = FOrdered.begin(); it != FOrdered.end();) {
        Bucket& bucket = it->second;
        const auto gone = std::remove_if(bucket.begin(), bucket.end(), [&](auto& r) { return doomed(*r); });
        // The count has to be taken before the erase below, which makes gone invalid.
        FCount -= static_cast<std::size_t>(bucket.end() - gone);
        bucket.erase(gone, bucket.end());
        if (bucket.empty()) {
            // The hash entry goes first, because its key views the string that erasing the map
            // node destroys.
            FByName.erase(std::string_view(it->first));
            it = FOrdered.erase(it);
        } else {
            ++it;
        }
    }
}

void GlobalSymbols::Clear() noexcept {
    FByName.clear();
    FOrdered.clear();
    FCount = 0;
}

// The returned reference outlives growth of the vector: only the owning pointers move, not the
// records.
symbol_record& LocalSymbols::Insert(std::unique_ptr<symbol_record> record) {
    FRecords.push_back(std::move(record));
    return *FRecords.back();
}

void LocalSymbols::EraseIf(const std::function<bool(symbol_record&)>& doomed) {
    FRecords.erase(std::remove_if(FRecords.begin(), FRecords.end(), [&](auto& r) { return doomed(*r); }),
                   FRecords.end());
}

// ---- Records ----

symbol_record& insert_symbol(std::string_view name, std::int64_t value, int kind, int storage, std::uint32_t tag,
                             std::uint16_t usage) {
    // No check for an existing name is made, so duplicates are the caller's concern. Static locals
    // go to the local list too, since every storage other than STORAGE_GLOBAL does.
    auto record = MakeRecord(name, value, kind, storage, tag, usage);
    SymbolTable& t = Table();
    return storage != STORAGE_GLOBAL ? t.Local.Insert(std::move(record)) : t.Global.Insert(std::move(record));
}

// Adds one record for each dimension and returns the first. Lengths {4, 5, 6} give records with 2,
// 1 and 0 remaining dimensions, each the Parent of the next. For a kind that is no array, or fewer
// than one dimension, a single plain record is added and lengths and fields are not read.
symbol_record& add_array_symbol(std::string_view name, std::int64_t address, int kind, int storage,
                                std::uint32_t tag, const int* lengths,
                                const std::shared_ptr<NameValueList>* fields, int dimensions, bool packed) {
    if ((kind != KIND_ARRAY && kind != KIND_REFARRAY) || dimensions < 1) {
        return insert_symbol(name, address, kind, storage, tag, 0);
    }
    symbol_record* first = nullptr;
    symbol_record* previous = nullptr;
    for (int i = 0; i < dimensions; ++i) {
        symbol_record& r = insert_symbol(name, address, kind, storage, tag, 0);
        r.Dimension = lengths[i];
        r.RemainingDimensions = dimensions - 1 - i;
        if (fields != nullptr) r.FieldNames = fields[i];
        r.Parent = previous;
        // On an array, USAGE_NATIVE records that it is packed, and only the last dimension carries
        // it.
        if (i == dimensions - 1 && packed) r.Usage |= USAGE_NATIVE;
        if (first == nullptr) first = &r;
        previous = &r;
    }
    return *first;
}

// The key comparison is a cheap filter before the full name. Local records are walked from the
// back, so an inner declaration hides an outer one of the same name. A file of -1 finds only
// records without a file scope.
symbol_record* lookup_symbol(symbol_list list, std::string_view name, int file, int automaton) {
    const std::uint32_t key = name_key(name);
    const auto matches = [&](const symbol_record& r) {
        return r.Key == key && r.Name == name && Visible(r, file, automaton);
    };
    SymbolTable& t = Table();
    if (list == LIST_LOCAL) {
        const auto& records = t.Local.Records();
        for (auto it = records.rbegin(); it != records.rend(); ++it) {
            if (matches(**it)) return it->get();
        }
        return nullptr;
    }
    if (const auto* bucket = t.Global.Named(name)) {
        for (const auto& r : *bucket) {
            if (matches(*r)) return r.get();
        }
    }
    return nullptr;
}

symbol_record* find_local(std::string_view name) { return lookup_symbol(LIST_LOCAL, name, -1, -1); }

// With mode above 0 and a state set in progress, a variable of the current automaton whose states
// overlap that set is preferred. Otherwise, or when there is none, the plain look-up for the
// current file follows, which gives functions and variables without states.
symbol_record* find_global(std::string_view name, int mode) {
    SymbolTable& t = Table();
    if (mode > 0 && t.CurrentStateList > 0) {
        if (const auto* bucket = t.Global.Named(name)) {
            for (const auto& r : *bucket) {
                if (r->Parent != nullptr || r->Kind == KIND_FUNCTION) continue;
                for (const StateImplementation& s : r->States) {
                    if (state_list_automaton(s.ListNumber) == t.CurrentAutomaton &&
                        state_lists_overlap(s.ListNumber, t.CurrentStateList)) {
                        return r.get();
                    }
                }
            }
        }
    }
    return lookup_symbol(LIST_GLOBAL, name, state().FileNumber, -1);
}

symbol_record* find_constant(std::string_view name) {
    symbol_record* r = find_local(name);
    // A local that is no constant does not hide a global constant of the same name.
    if (r == nullptr || r->Kind != KIND_CONSTANT) r = find_global(name, 0);
    return r != nullptr && r->Kind == KIND_CONSTANT ? r : nullptr;
}

// Finds the child by its Parent pointer. In the global list the bucket of the record's own name is
// enough, because add_array_symbol gives all dimensions the same name.
symbol_record* next_dimension(const symbol_record& record) {
    SymbolTable& t = Table();
    for (const auto& r : t.Local.Records()) {
        if (r->Parent == &record) return r.get();
    }
    if (const auto* bucket = t.Global.Named(record.Name)) {
        for (const auto& r : *bucket) {
            if (r->Parent == &record) return r.get();
        }
    }
    return nullptr;
}

void mark_usage(symbol_record& record, std::uint16_t flags) {
    record.Usage |= flags;
    const CompilerState& cs = state();
    // For variables, arrays and references, Extra holds the line of the latest write.
    if ((flags & USAGE_WRITTEN) && (record.Kind == KIND_VARIABLE || record.Kind == KIND_ARRAY ||
                                    record.Kind == KIND_REFARRAY || record.Kind == KIND_REFERENCE)) {
        record.Extra = cs.CurrentLine;
    }
    symbol_record* function = cs.Symbols.CurrentFunction;
    // Reads and writes of a global inside a function make that function a referrer, which
    // prune_unused_symbols later relies on. Use outside a function leaves no referrer.
    if ((flags & (USAGE_READ | USAGE_WRITTEN)) && record.Storage == STORAGE_GLOBAL && function != nullptr) {
        add_referrer(record, function);
    }
}

bool same_fields(const NameValueList* a, const NameValueList* b) {
    // When either list is missing, the two match only if both are.
    if (a == nullptr || b == nullptr) return a == b;
    return a->SameAs(*b);
}

bool same_fields(const symbol_record& a, const symbol_record& b) {
    return same_fields(a.FieldNames.get(), b.FieldNames.get());
}

const NameValueItem* find_field(const symbol_record& dimension, std::string_view name) {
    if (dimension.FieldNames == nullptr) {
        report_message(94);
        return nullptr;
    }
    std::string nearest;
    // Only names at distance 2 or less become a hint. The strict comparison keeps the first of
    // several equally near names: distances 2, 1, 1 pick the second.
    int best = 3;
    for (const NameValueItem& f : dimension.FieldNames->All()) {
        if (f.Name.empty()) continue;
        if (f.Name == name) return &f;
        const int d = edit_distance(name, f.Name);
        if (d <= 2 && d < best) {
            best = d;
            nearest = f.Name;
        }
    }
    if (nearest.empty()) report_message(80, std::string(name));
    else report_message(with_hint(80, 1), std::string(name), nearest);
    return nullptr;
}

// Relies on the items standing in order of their offsets. With offsets 0, 3 and 4 the first field
// takes 3 cells and the second 1. The last field has no successor and counts as 1, as does an item
// that is not in the list.
std::int64_t field_cells(const symbol_record& dimension, const NameValueItem& field) {
    const auto& items = dimension.FieldNames->All();
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (&*it == &field && std::next(it) != items.end()) return std::next(it)->Value - field.Value;
    }
    return 1;
}

// Keeps each function once. Slots nulled by a removal or by pruning are reused before the array
// grows.
bool add_referrer(symbol_record& record, symbol_record* function) {
    auto& slots = record.Referrers;
    if (std::find(slots.begin(), slots.end(), function) != slots.end()) return true;
    const auto free = std::find(slots.begin(), slots.end(), nullptr);
    if (free != slots.end()) {
        *free = function;
        return true;
    }
    const std::size_t used = slots.size();
    // Doubles the array, 1 to 2 to 4. The old size is the index of the first new slot, and the
    // rest stay null as free slots.
    slots.resize(std::max<std::size_t>(1, used * 2), nullptr);
    slots[used] = function;
    return true;
}

// Works in three steps: collect the records at or above the level, let Condemn choose and reset
// the kept ones, then delete. The local walk stops at the first record of a lower level, so it
// needs levels that do not fall from older to newer records.
void remove_level_symbols(symbol_list list, int level, bool deleteLabels, bool deleteAll) {
    SymbolTable& t = Table();
    std::vector<symbol_record*> records;
    if (list == LIST_LOCAL) {
        // Walked from the innermost record while the level holds.
        const auto& local = t.Local.Records();
        for (auto it = local.rbegin(); it != local.rend() && (*it)->CompoundLevel >= level; ++it) {
            records.push_back(it->get());
        }
    } else {
        t.Global.ForEach([&](symbol_record& r) {
            if (r.CompoundLevel >= level) records.push_back(&r);
        });
    }
    const auto doomed = Condemn(std::move(records), deleteLabels, deleteAll);
    if (doomed.empty()) return;
    const auto gone = [&](const symbol_record* r) { return doomed.contains(r); };
    if (list == LIST_LOCAL) {
        // Inside a body a scope closes here, which ends its locals' debug
        // ranges; a prototype's arguments describe nothing.
        if (t.CurrentFunction != nullptr) {
            // The debug description reads the records, so it has to come before they are erased.
            for (const auto& r : t.Local.Records()) {
                if (gone(r.get())) describe_local(*r);
            }
        }
        t.Local.EraseIf([&](symbol_record& r) { return gone(&r); });
        return;
    }
    // Nothing may keep pointing at what goes.
    t.Global.ForEach([&](symbol_record& r) {
        for (symbol_record*& ref : r.Referrers) {
            if (ref != nullptr && gone(ref)) ref = nullptr;
        }
    });
    // A null CurrentFunction is never in the doomed set, so it needs no test of its own.
    if (gone(t.CurrentFunction)) t.CurrentFunction = nullptr;
    t.Global.EraseIf([&](symbol_record& r) { return gone(&r); });
}

// Repeats until a round clears no reference. If unused A refers to B and B to a global g, round
// one clears A from B, round two clears B from g, and round three finds nothing more. The loop
// ends because each further round needs at least one cleared pointer. No record is deleted; only
// the read and written flags go.
void prune_unused_symbols() {
    SymbolTable& t = Table();
    constexpr std::uint16_t ReadWritten = USAGE_READ | USAGE_WRITTEN;
    const auto unreferenced = [](const symbol_record& r) {
        return std::all_of(r.Referrers.begin(), r.Referrers.end(), [](const symbol_record* p) { return p == nullptr; });
    };
    for (bool removed = true; removed;) {
        removed = false;
        std::unordered_set<const symbol_record*> unused;
        t.Global.ForEach([&](symbol_record& r) {
            // Native and public functions, those with ATTR_ENTRY and the names entry and exit
            // count as used without any referrer.
            if (r.Kind != KIND_FUNCTION || (r.Usage & (USAGE_NATIVE | USAGE_PUBLIC)) || (r.Attributes & ATTR_ENTRY) ||
                r.Name == "entry" || r.Name == "exit" || !unreferenced(r)) {
                return;
            }
            r.Usage &= static_cast<std::uint16_t>(~ReadWritten);
            unused.insert(&r);
        });
        if (unused.empty()) break;
        t.Global.ForEach([&](symbol_record& r) {
            for (symbol_record*& ref : r.Referrers) {
                if (ref != nullptr && unused.contains(ref)) {
                    ref = nullptr;
                    removed = true;
                }
            }
        });
    }
    // Runs after the loop, when references from unused functions are gone. Public variables keep
    // their flags, and further dimensions are not touched.
    t.Global.ForEach([&](symbol_record& r) {
        if ((r.Kind == KIND_VARIABLE || r.Kind == KIND_ARRAY || r.Kind == KIND_REFARRAY) && r.Parent == nullptr &&
            !(r.Usage & USAGE_PUBLIC) && unreferenced(r)) {
            r.Usage &= static_cast<std::uint16_t>(~ReadWritten);
        }
    });
}

// The result is never null, but after error 21 it is the record already holding the name,
// unchanged and perhaps no constant. When only the value differs, the new value wins after warning
// 201.
symbol_record* add_constant(std::string_view name, std::int64_t value, int storage, std::uint32_t tag) {
    CompilerState& cs = state();
    symbol_record* existing = storage == STORAGE_GLOBAL ? find_global(name, 0) : find_local(name);
    if (existing != nullptr) {
        if (existing->Kind != KIND_CONSTANT || existing->Tag != tag) {
            report_message(21, std::string(name));
            return existing;
        }
        if (existing->Value != value) {
            report_message(201, std::string(name));
            existing->Value = value;
        }
        existing->Usage |= USAGE_DEFINED;
        return existing;
    }
    std::uint16_t usage = USAGE_DEFINED;
    // Without a running pass the constant is marked so that Doomed keeps it when a level is
    // removed without deleteAll.
    if (cs.Pass == PASS_NONE) usage |= USAGE_CONST;
    return &insert_symbol(name, value, KIND_CONSTANT, storage, tag, usage);
}

// ---- Tags ----

NameValueItem* find_tag(std::string_view name) { return Table().Tags.FindName(name); }

std::uint32_t add_tag(std::string_view name) {
    NameValueList& tags = Table().Tags;
    // The used flag is stripped, so callers get the same id before and after mark_tag_used. The
    // strong bit stays part of the id.
    if (NameValueItem* t = tags.FindName(name)) return static_cast<std::uint32_t>(t->Value) & ~TagUsed;
    std::uint32_t last = 0;
    // The next number is one above the highest in use, with the flag bits masked off. A name
    // starting with a capital adds TagStrong: after tags 0 and 1, "Float" gets 2 and so the id
    // 0x40000002.
    for (const NameValueItem& t : tags.All()) last = std::max(last, static_cast<std::uint32_t>(t.Value) & TagIdMask);
    std::uint32_t id = last + 1;
    if (!name.empty() && std::isupper(static_cast<unsigned char>(name[0]))) id |= TagStrong;
    tags.Append({std::string(name.substr(0, NameLimit)), id, 0, 0});
    return id;
}

// The stored value carries TagUsed once the tag was marked, so both forms are tried. The strong
// bit has to be present in id for a strong tag to be found.
NameValueItem* tag_by_id(std::uint32_t id) {
    NameValueList& tags = Table().Tags;
    const std::uint32_t plain = id & ~TagUsed;
    if (NameValueItem* t = tags.FindValue(plain)) return t;
    return tags.FindValue(static_cast<std::int64_t>(plain | TagUsed));
}

void mark_tag_used(std::int64_t id) {
    // Tag 0 is never marked as used.
    if (id <= 0) return;
    if (NameValueItem* t = tag_by_id(static_cast<std::uint32_t>(id))) t->Value |= TagUsed;
}

// Coercion works one way: formal 0 accepts the weak tag 1, but formal 1 does not accept 0. A
// strong tag such as 0x40000002 matches only itself.
bool tags_match(std::uint32_t formal, std::uint32_t actual, bool coerce) {
    if (formal == actual) return true;
    return coerce && formal == 0 && !(actual & TagStrong);
}

void predefine_symbols() {
    CompilerState& cs = state();
    const compiler_pass pass = cs.Pass;
    // Makes add_constant treat what follows as predefined; the caller's pass is put back at the
    // end.
    cs.Pass = PASS_NONE;
    // Appended directly to fix the ids at 0 and 1, because add_tag numbers from 1 up. The checks
    // allow repeated calls without duplicates.
    if (find_tag("_") == nullptr) cs.Symbols.Tags.Append({"_", 0, 0, 0});
    if (find_tag("bool") == nullptr) cs.Symbols.Tags.Append({"bool", 1, 0, 0});
    const std::uint32_t boolTag = add_tag("bool");
    for (const PredefinedConstant& c : predefined_constants()) add_constant(c.Name, c.Value, STORAGE_GLOBAL, c.Bool ? boolTag : 0);
    // Coming after the predefined constants, a command-line constant of the same name replaces the
    // value with warning 201 if the tag is 0 there too, and otherwise gives error 21.
    for (const CommandLineConstant& c : cs.Constants) add_constant(c.Name, c.Value, STORAGE_GLOBAL, 0);
    cs.Pass = pass;
}

}  // namespace ksc

// The name must not be null, and tag is an id as ksc_addtag returns it, strong bit included.
int ksc_addconstant(const char* name, std::int64_t value, int tag) {
    using namespace ksc;
    set_error_position(0);
    // Gives the constant the mark that keeps it through later level removals. The state stays at
    // PASS_NONE afterwards.
    state().Pass = PASS_NONE;
    add_constant(name, value, STORAGE_GLOBAL, static_cast<std::uint32_t>(tag));
    return 1;
}

int ksc_addtag(const char* name) {
    using namespace ksc;
    // The cast cannot turn negative, since add_tag returns ids without the top bit.
    if (name != nullptr) return static_cast<int>(add_tag(name));
    if (read_token() == TOKEN_LABEL) return static_cast<int>(add_tag(current_token().Text));
    // Hands the token back so that the next read sees it again.
    unread_token();
    return 0;
}
