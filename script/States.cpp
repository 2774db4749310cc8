/*
 * Keeps the tables of automata, states and numbered state lists in the compiler state, and answers
 * the questions the rest of the compiler asks about them. Names are turned into numbers by the
 * find and add functions; the state numbers of an implementation are then gathered in order and
 * stored once as a list, and symbols refer to that list by its number. On top of the lists sit the
 * overlap tests, which decide whether two implementations conflict and whether two state variables
 * may occupy the same memory. The edit distance at the end serves the hints for unknown automata,
 * states and symbols.
 */
#include "script/States.h"

#include <algorithm>
#include <cctype>

#include "script/Declarations.h"
#include "script/Lexer.h"
#include "script/Messages.h"
#include "script/State.h"

namespace ksc {

namespace {

AutomatonTables& Tables() { return state().Automata; }

// A linear search that treats zero and negative numbers as "no list". The pointer goes into the
// Lists vector, so it must not be kept across a call of add_state_list, which may move the
// records.
const StateListRecord* List(int number) {
    if (number <= 0) return nullptr;
    for (const StateListRecord& l : Tables().Lists) {
        if (l.Number == number) return &l;
    }
    return nullptr;
}

// The nearest other non-empty name within distance 2, the first on ties.
void Suggest(std::string_view name, std::string_view candidate, int& best, std::string* suggestion) {
    // An exact match is no hint, so it is passed over. The distance ignores case, so a name that
    // differs only in case still counts, at distance 0.
    if (suggestion == nullptr || candidate.empty() || candidate == name) return;
    const int d = edit_distance(name, candidate);
    if (d <= 2 && d < best) {
        best = d;
        *suggestion = std::string(candidate);
    }
}

// Decides whether a symbol of one kind can be hinted at where another is wanted. A wanted variable
// is met by references, arrays, constants and functions too, a wanted array also by a reference
// array; other kinds must match exactly.
bool KindMatches(int wanted, int kind) {
    if (kind == wanted) return true;
    if (wanted == KIND_ARRAY) return kind == KIND_REFARRAY;
    if (wanted == KIND_VARIABLE) {
        return kind == KIND_REFERENCE || kind == KIND_ARRAY || kind == KIND_REFARRAY || kind == KIND_CONSTANT ||
               kind == KIND_FUNCTION;
    }
    return false;
}

}  // namespace

NameValueItem* find_automaton(std::string_view name, int* highest, std::string* suggestion) {
    NameValueItem* found = nullptr;
    // One more than the largest distance Suggest accepts, so the first candidate at distance 2
    // still gets in.
    int best = 3;
    if (highest != nullptr) *highest = 0;
    if (suggestion != nullptr) suggestion->clear();
    for (NameValueItem& a : Tables().Automata.All()) {
        if (highest != nullptr) *highest = std::max(*highest, a.Index);
        // The loop goes on after a match, because highest has to cover the whole table for
        // add_automaton to derive a fresh number.
        if (found == nullptr && a.Name == name) found = &a;
        Suggest(name, a.Name, best, suggestion);
    }
    return found;
}

NameValueItem& add_automaton(std::string_view name) {
    int highest = 0;
    if (NameValueItem* a = find_automaton(name, &highest)) return *a;
    // Numbers run on from the highest in use: with automata 1 and 2 present the new one gets 3,
    // and in an empty table the first gets 1.
    return Tables().Automata.Append({std::string(name.substr(0, NameLimit)), 0, highest + 1, 0});
}

NameValueItem* find_automaton_by_id(int number) {
    for (NameValueItem& a : Tables().Automata.All()) {
        if (a.Index == number) return &a;
    }
    return nullptr;
}

NameValueItem* find_state(std::string_view name, int automaton, int* highest, std::string* suggestion) {
    NameValueItem* found = nullptr;
    int best = 3;
    if (highest != nullptr) *highest = 0;
    if (suggestion != nullptr) suggestion->clear();
    for (NameValueItem& s : Tables().States.All()) {
        // Only states of the wanted automaton count, for the match as well as for highest and the
        // hint. State numbers therefore start again at 1 in each automaton, and the same state
        // name may occur in several.
        if (s.Index != automaton) continue;
        if (highest != nullptr) *highest = std::max(*highest, static_cast<int>(s.Value));
        if (found == nullptr && s.Name == name) found = &s;
        Suggest(name, s.Name, best, suggestion);
    }
    return found;
}

NameValueItem& add_state(std::string_view name, int automaton) {
    int highest = 0;
    if (NameValueItem* s = find_state(name, automaton, &highest)) return *s;
    return Tables().States.Append({std::string(name.substr(0, NameLimit)), highest + 1, automaton, 0});
}

// Needs both numbers, as a state number alone may occur in more than one automaton.
NameValueItem* find_state_by_id(int number, int automaton) {
    for (NameValueItem& s : Tables().States.All()) {
        if (s.Value == number && s.Index == automaton) return &s;
    }
    return nullptr;
}

void insert_state_number(std::vector<int>& list, int number) {
    if (list.size() == list.capacity()) list.reserve(list.size() + 4);
    // The position after any equal numbers keeps the order ascending: 3 put into {1, 3, 5} gives
    // {1, 3, 3, 5}. add_state_list depends on this order to recognise equal lists.
    list.insert(std::upper_bound(list.begin(), list.end(), number), number);
}

int add_state_list(const std::vector<int>& numbers, int automaton) {
    int highest = 0;
    for (const StateListRecord& l : Tables().Lists) {
        // Lists are compared element by element, so {1, 2} and {2, 1} would count as different;
        // the numbers must come in sorted. Equal numbers in another automaton are a list of their
        // own.
        if (l.Automaton == automaton && l.States == numbers) return l.Number;
        // Taken over the lists of every automaton, which makes a list number unique on its own.
        // The first is 1, leaving 0 free for "no list".
        highest = std::max(highest, l.Number);
    }
    Tables().Lists.push_back({numbers, automaton, highest + 1});
    return highest + 1;
}

int state_list_automaton(int list) {
    const StateListRecord* l = List(list);
    return l ? l->Automaton : -1;
}

StateSetScope::StateSetScope(int list) {
    state().Symbols.CurrentStateList = list;
    state().Symbols.CurrentAutomaton = state_list_automaton(list);
}

// Goes back to "none" and not to the values found on entry, so after an inner scope ends, an
// enclosing one is no longer in effect.
StateSetScope::~StateSetScope() {
    state().Symbols.CurrentStateList = 0;
    state().Symbols.CurrentAutomaton = -1;
}

int state_list_count(int list) {
    const StateListRecord* l = List(list);
    return l ? static_cast<int>(l->States.size()) : 0;
}

bool state_list_contains(int list, int number) {
    const StateListRecord* l = List(list);
    return l && std::find(l->States.begin(), l->States.end(), number) != l->States.end();
}

std::optional<int> state_list_item(int list, int index) {
    const StateListRecord* l = List(list);
    if (!l || index < 0 || index >= static_cast<int>(l->States.size())) return std::nullopt;
    return l->States[static_cast<std::size_t>(index)];
}

// Compares bare state numbers and does not look at the automata. As numbers repeat between
// automata, callers compare state_list_automaton first. An unknown list or 0 overlaps nothing.
bool state_lists_overlap(int first, int second) {
    const StateListRecord* a = List(first);
    const StateListRecord* b = List(second);
    if (!a || !b) return false;
    return std::any_of(a->States.begin(), a->States.end(), [&](int s) {
        return std::find(b->States.begin(), b->States.end(), s) != b->States.end();
    });
}

// Appends without checking for an earlier implementation in the same states; check_state_conflicts
// compares the entries pair by pair.
void add_implementation(symbol_record& function, int list, std::int64_t label, std::int64_t codeStart) {
    function.States.push_back({label, codeStart, 0, list});
}

symbol_record* find_state_variable(std::string_view name, int list) {
    const auto* bucket = state().Symbols.Global.Named(name);
    if (bucket == nullptr) return nullptr;
    for (const auto& r : *bucket) {
        if (r->Parent != nullptr || r->Kind == KIND_FUNCTION || r->Kind == KIND_CONSTANT) continue;
        // A state variable's list is read from its first States entry, while a function can have
        // one entry per implementation.
        if (!r->States.empty() && r->States.front().ListNumber == list) return r.get();
    }
    return nullptr;
}

const symbol_record* defined_state_variable(std::string_view name, int list) {
    const auto* bucket = state().Symbols.Global.Named(name);
    if (bucket == nullptr) return nullptr;
    for (const auto& r : *bucket) {
        if (r->Parent != nullptr || r->States.empty() || r->Kind == KIND_FUNCTION) continue;
        const int other = r->States.front().ListNumber;
        // Unlike find_state_variable this asks for a shared state, not the same list: a variable
        // in states {1, 2} is found for list {2, 3} of the same automaton. The defined flag keeps
        // out records this pass has not reached yet.
        if ((r->Usage & USAGE_DEFINED) && state_list_automaton(other) == state_list_automaton(list) &&
            state_lists_overlap(other, list)) {
            return r.get();
        }
    }
    return nullptr;
}

// Collects the cell ranges of the automaton's other variables, marks those that share a state with
// list as taken, and tries the rest as starting points. Suppose cells 0 to 2 and 3 to 4 are free
// to share and cell 5 is taken: a request for 4 cells starts at 0, walks to 3 and then to 5,
// passes its end at 4 and yields address 0. A request for 6 cells clashes with cell 5 from either
// start and yields -1.
std::int64_t shared_state_address(int list, std::int64_t cells, const symbol_record* self) {
    const int automaton = state_list_automaton(list);
    const std::int64_t cell = state().Options.CellSize;
    struct Range {
        std::int64_t Start, End;  // cells
        bool Taken;
    };
    std::vector<Range> ranges;
    state().Symbols.Global.ForEach([&](symbol_record& r) {
        // Only what this pass placed already counts; a variable nothing
        // uses was placed without data of its own.
        if (&r == self || r.Parent != nullptr || r.States.empty() || !(r.Usage & USAGE_DEFINED)) return;
        if (state().Pass == PASS_GENERATE && !(r.Usage & (USAGE_READ | USAGE_WRITTEN))) return;
        if (r.Kind != KIND_VARIABLE && r.Kind != KIND_ARRAY) return;
        const int other = r.States.front().ListNumber;
        if (state_list_automaton(other) != automaton) return;
        // Value is a byte address; the search works in cells and multiplies by the cell size again
        // on return.
        const std::int64_t start = r.Value / cell;
        const std::int64_t end = start + (r.Kind == KIND_VARIABLE ? 1 : array_cells(r));
        ranges.push_back({start, end, state_lists_overlap(other, list)});
    });
    // Candidate runs start where an owned range starts; a run must lie in
    // owned cells throughout and meet no taken cell.
    const auto owned = [&](std::int64_t c) {
        return std::any_of(ranges.begin(), ranges.end(), [&](const Range& r) { return c >= r.Start && c < r.End; });
    };
    std::vector<std::int64_t> starts;
    for (const Range& r : ranges) {
        if (!r.Taken) starts.push_back(r.Start);
    }
    // In ascending order the lowest fitting address wins, whatever order the symbol table is
    // walked in.
    std::sort(starts.begin(), starts.end());
    for (const std::int64_t start : starts) {
        const std::int64_t end = start + cells;
        const bool clash = std::any_of(ranges.begin(), ranges.end(),
                                       [&](const Range& r) { return r.Taken && r.Start < end && start < r.End; });
        if (clash) continue;
        // The owned cells form runs from the range boundaries: walking
        // them range by range keeps this linear in the variables.
        std::int64_t reached = start;
        while (reached < end && owned(reached)) {
            std::int64_t next = reached + 1;
            for (const Range& r : ranges) {
                // Ranges can overlap, since variables may already share memory; the furthest end
                // among those covering this cell gives the longest step.
                if (reached >= r.Start && reached < r.End) next = std::max(next, r.End);
            }
            reached = next;
        }
        if (reached >= end) return start * cell;
    }
    return -1;
}

// Looks at each pair of a function's implementations once. Lists {1, 2} and {2, 3} of one
// automaton meet in state 2 and give 84. Lists of different automata give 83 even if their numbers
// coincide, except for "entry", which may be implemented in several automata. Pairs with an
// implementation outside any state are passed over.
void check_state_conflicts() {
    state().Symbols.Global.ForEach([](symbol_record& r) {
        if (r.Kind != KIND_FUNCTION) return;
        const auto& impl = r.States;
        for (std::size_t i = 0; i < impl.size(); ++i) {
            for (std::size_t j = i + 1; j < impl.size(); ++j) {
                const int a = impl[i].ListNumber;
                const int b = impl[j].ListNumber;
                if (a <= 0 || b <= 0) continue;
                int number = 0;
                if (state_list_automaton(a) != state_list_automaton(b)) {
                    if (r.Name != "entry") number = 83;
                } else if (state_lists_overlap(a, b)) {
                    number = 84;
                }
                if (number == 0) continue;
                // At the function's last header, whatever came before.
                set_error_position(0);
                set_error_position(5, r.File);
                set_error_position(4, r.Line);
                report_message(number, r.Name);
            }
        }
    });
}

const NameValueItem* parse_state_name(const NameValueItem*& automaton) {
    std::string machine;
    int t = read_token();
    std::string name = current_token().Text;
    // The name has been copied already, because reading on replaces the current token. A name
    // followed by ":" turns out to be the automaton, and the state name is read after it.
    if (t == TOKEN_LABEL || (t == TOKEN_IDENTIFIER && accept_token(':') == 1)) {
        machine = name;
        t = read_token();
        name = current_token().Text;
    }
    if (t != TOKEN_IDENTIFIER) {
        report_message(20, name);
        return nullptr;
    }
    std::string suggestion;
    // Without an automaton in the source, machine is empty and the automaton with the empty name
    // is looked up. The caller's pointer is set here even if the state turns out to be unknown,
    // but is left as it was after the syntax error above.
    automaton = find_automaton(machine, nullptr, &suggestion);
    if (automaton == nullptr) {
        if (suggestion.empty()) report_message(86, machine);
        else report_message(with_hint(86, 1), machine, suggestion);
        return nullptr;
    }
    // find_state clears suggestion first, so nothing from the automaton search can appear in the
    // hint for the state.
    const NameValueItem* s = find_state(name, automaton->Index, nullptr, &suggestion);
    if (s == nullptr) {
        const std::string shown = machine.empty() ? std::string("<main>") : machine;
        if (suggestion.empty()) report_message(87, name, shown);
        else report_message(with_hint(87, 1), name, shown, suggestion);
    }
    return s;
}

// Levenshtein distance without regard to case, keeping a single row of the table. For "ab" against
// "b" the row starts as 0 1, becomes 1 1 after "a" and 2 1 after "b", so the distance is 1.
int edit_distance(std::string_view a, std::string_view b) {
    std::vector<int> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (std::size_t i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            // The old value of this cell is the upper left neighbour of the next one; row[j] has
            // been overwritten by now, hence the copy in above.
            diagonal = above;
        }
    }
    return row[b.size()];
}

const symbol_record* find_closest_symbol(std::string_view name, int kind) {
    const CompilerState& cs = state();
    if (cs.Pass == PASS_SCAN || name.empty()) return nullptr;
    // Short names allow fewer edits, or nearly anything would match: one letter allows 0, two or
    // three letters 1, longer names 2.
    const int limit = std::min<int>(static_cast<int>(name.size()) / 2, 2);
    const auto consider = [&](const symbol_record& r, const symbol_record*& best, int& distance) {
        if (r.Parent != nullptr || !KindMatches(kind, r.Kind)) return;
        const int d = edit_distance(name, r.Name);
        if (d <= limit && d < distance) {
            distance = d;
            best = &r;
        }
    };
    const symbol_record* local = nullptr;
    int localDistance = limit + 1;
    const auto& records = cs.Symbols.Local.Records();
    // Walked from the newest record back, and only a smaller distance replaces the best, so the
    // latest local wins a tie.
    for (auto it = records.rbegin(); it != records.rend(); ++it) consider(**it, local, localDistance);
    const symbol_record* global = nullptr;
    int globalDistance = limit + 1;
    cs.Symbols.Global.ForEach([&](symbol_record& r) { consider(r, global, globalDistance); });
    // A global must be strictly nearer to be preferred; at equal distance the local is hinted at.
    // If neither search found anything, local is null.
    return global != nullptr && globalDistance < localDistance ? global : local;
}

}  // namespace ksc
