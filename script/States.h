#pragma once
// Automata, their states, the numbered state lists of implementations and
// the name distance behind the compiler's "did you mean" hints.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/Symbols.h"

namespace ksc {

struct StateListRecord {
    std::vector<int> States;  // ascending, duplicates kept
    int Automaton = 0;
    int Number = 0;
};

// Automata (name, Index = number, Value = state variable address), states
// (name, Value = state number, Index = automaton number) and state lists.
struct AutomatonTables {
    NameValueList Automata;
    NameValueList States;
    std::vector<StateListRecord> Lists;  // newest last
};

NameValueItem* find_automaton(std::string_view name, int* highest = nullptr, std::string* suggestion = nullptr);
NameValueItem& add_automaton(std::string_view name);
NameValueItem* find_automaton_by_id(int number);
NameValueItem* find_state(std::string_view name, int automaton, int* highest = nullptr,
                          std::string* suggestion = nullptr);
NameValueItem& add_state(std::string_view name, int automaton);
NameValueItem* find_state_by_id(int number, int automaton);

// Inserts number into the ascending list (duplicates kept).
void insert_state_number(std::vector<int>& list, int number);
int add_state_list(const std::vector<int>& numbers, int automaton);
int state_list_automaton(int list);  // -1 for 0 or an unknown list

// While a state variable is declared or a state function compiled, the
// states of its list (0 for none) are current.
struct StateSetScope {
    explicit StateSetScope(int list);
    ~StateSetScope();
    StateSetScope(const StateSetScope&) = delete;
    StateSetScope& operator=(const StateSetScope&) = delete;
};
int state_list_count(int list);
bool state_list_contains(int list, int number);
std::optional<int> state_list_item(int list, int index);
bool state_lists_overlap(int first, int second);

void add_implementation(symbol_record& function, int list, std::int64_t label, std::int64_t codeStart);

// The state variable of that name and exactly that state list, or null.
symbol_record* find_state_variable(std::string_view name, int list);
// A state variable of that name defined in this pass in a state of list.
const symbol_record* defined_state_variable(std::string_view name, int list);
// The data address (bytes) where a state variable of cells can live
// inside the data of the other state variables of its automaton, in cells
// that no variable sharing one of its states uses; -1 when there is no
// such run. Variables of states never active together share memory.
std::int64_t shared_state_address(int list, std::int64_t cells, const symbol_record* self);

// Errors 83 and 84 for implementations that mix automata or overlap.
void check_state_conflicts();

// The state a `state` statement or operator names: an optional automaton
// (a tag label, or a name and ":") and the state; null with errors 86 and
// 87 (hinting at the nearest name) when unknown.
const NameValueItem* parse_state_name(const NameValueItem*& automaton);

int edit_distance(std::string_view a, std::string_view b);
// The nearest symbol for a hint, or null.
const symbol_record* find_closest_symbol(std::string_view name, int kind);

}  // namespace ksc
