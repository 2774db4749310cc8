#include "script/Symbols.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SourceFixture.h"
#include "script/Messages.h"
#include "script/State.h"
#include "script/States.h"

using ksc::state;

namespace {

class Symbols : public scripttest::OpenCompilation {};

ksc::symbol_record& Global(const char* name, int kind, std::uint16_t usage = ksc::USAGE_DEFINED) {
    return ksc::insert_symbol(name, 0, kind, ksc::STORAGE_GLOBAL, 0, usage);
}

TEST_F(Symbols, KeysAndLookUp) {
    EXPECT_NE(ksc::name_key("abc"), ksc::name_key("acb"));
    EXPECT_EQ(ksc::name_key("abxzc"), ksc::name_key("abxyc"));
    EXPECT_EQ(ksc::name_key(""), 0u);
    ksc::symbol_record& one = Global("abxzc", ksc::KIND_VARIABLE);
    ksc::symbol_record& two = Global("abxyc", ksc::KIND_VARIABLE);
    EXPECT_EQ(ksc::find_global("abxzc", 0), &one);
    EXPECT_EQ(ksc::find_global("abxyc", 0), &two);
    EXPECT_EQ(ksc::find_global("abxxc", 0), nullptr);
    // A file-static symbol is seen only from its own file.
    one.FileScope = 3;
    EXPECT_EQ(ksc::find_global("abxzc", 0), nullptr);
    state().FileNumber = 3;
    EXPECT_EQ(ksc::find_global("abxzc", 0), &one);
}

TEST_F(Symbols, GlobalListWalksInByteOrderNewestFirst) {
    for (const char* name : {"b", "a", "\xc3", "B", "a"}) Global(name, ksc::KIND_VARIABLE);
    std::vector<std::string> names;
    std::vector<const ksc::symbol_record*> records;
    state().Symbols.Global.ForEach([&](ksc::symbol_record& r) {
        names.push_back(r.Name);
        records.push_back(&r);
    });
    EXPECT_EQ(names, (std::vector<std::string>{"B", "a", "a", "b", "\xc3"}));
    EXPECT_EQ(ksc::find_global("a", 0), records[1]);
}

TEST_F(Symbols, ArraysAndDimensions) {
    const int lengths[] = {3, 4};
    ksc::symbol_record& a =
        ksc::add_array_symbol("grid", 16, ksc::KIND_ARRAY, ksc::STORAGE_GLOBAL, 0, lengths, nullptr, 2, true);
    EXPECT_EQ(ksc::find_global("grid", 0), &a);
    EXPECT_EQ(a.Dimension, 3);
    EXPECT_EQ(a.RemainingDimensions, 1);
    ksc::symbol_record* second = ksc::next_dimension(a);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Dimension, 4);
    EXPECT_TRUE(second->Usage & ksc::USAGE_NATIVE);
    EXPECT_FALSE(a.Usage & ksc::USAGE_NATIVE);
    // Both records go with the array.
    ksc::remove_level_symbols(ksc::LIST_GLOBAL, 0, true, true);
    EXPECT_EQ(state().Symbols.Global.Count(), 0u);
}

TEST_F(Symbols, TagsStrongWeakAndMatching) {
    const std::uint32_t strong = ksc::add_tag("Float");
    const std::uint32_t weak = ksc::add_tag("float");
    EXPECT_TRUE(strong & ksc::TagStrong);
    EXPECT_FALSE(weak & ksc::TagStrong);
    EXPECT_EQ(ksc::add_tag("Float"), strong);
    EXPECT_EQ(static_cast<std::uint32_t>(ksc_addtag("float")), weak);
    EXPECT_FALSE(ksc::tags_match(0, strong, true));
    EXPECT_TRUE(ksc::tags_match(0, weak, true));
    EXPECT_FALSE(ksc::tags_match(0, weak, false));
    EXPECT_TRUE(ksc::tags_match(strong, strong, false));
    ksc::mark_tag_used(weak);
    EXPECT_TRUE(ksc::tag_by_id(weak)->Value & ksc::TagUsed);
    EXPECT_EQ(ksc::tag_by_id(weak)->Name, "float");
    ksc::mark_tag_used(0);
}

TEST_F(Symbols, PredefinedTagsAndConstants) {
    state().Constants.push_back({"LIMIT", 12});
    ksc::predefine_symbols();
    EXPECT_EQ(ksc::find_tag("_")->Value, 0);
    EXPECT_EQ(ksc::find_tag("bool")->Value, 1);
    EXPECT_EQ(ksc::add_tag("next"), 2u);
    const ksc::symbol_record* t = ksc::find_constant("true");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Tag, 1u);
    EXPECT_TRUE(t->Usage & ksc::USAGE_CONST);
    EXPECT_EQ(ksc::find_constant("cellbits")->Value, 32);
    EXPECT_EQ(ksc::find_constant("LIMIT")->Value, 12);
    // Predefined constants survive a pass; others do not.
    ksc::add_constant("local", 5, ksc::STORAGE_GLOBAL, 0);
    ksc::remove_level_symbols(ksc::LIST_GLOBAL, 0, true, false);
    EXPECT_NE(ksc::find_constant("LIMIT"), nullptr);
    EXPECT_EQ(ksc::find_constant("local"), nullptr);
}

TEST_F(Symbols, ConstantRedefinition) {
    ksc::add_constant("c", 1, ksc::STORAGE_GLOBAL, 0);
    ksc::add_constant("c", 1, ksc::STORAGE_GLOBAL, 0);
    EXPECT_TRUE(Host.Messages().empty());
    ksc::add_constant("c", 2, ksc::STORAGE_GLOBAL, 0);
    EXPECT_EQ(ksc::find_constant("c")->Value, 2);
    ksc::set_error_position(0);
    ksc::add_constant("c", 2, ksc::STORAGE_GLOBAL, 7);
    Global("v", ksc::KIND_VARIABLE);
    ksc::set_error_position(0);
    ksc::add_constant("v", 2, ksc::STORAGE_GLOBAL, 0);
    EXPECT_EQ(Numbers(), (std::vector<int>{201, 21, 21}));
    EXPECT_EQ(ksc_addconstant("outside", 9, 0), 1);
    EXPECT_TRUE(ksc::find_constant("outside")->Usage & ksc::USAGE_CONST);
}

TEST_F(Symbols, LocalsGoWithTheirBlockAndLabelsWithTheFunction) {
    ksc::symbol_record& outer = ksc::insert_symbol("outer", -1, ksc::KIND_VARIABLE, ksc::STORAGE_LOCAL, 0, 0);
    ksc::symbol_record& label = ksc::insert_symbol("again", 1, ksc::KIND_LABEL, ksc::STORAGE_LOCAL, 0, 0);
    ksc::symbol_record& inner = ksc::insert_symbol("inner", -2, ksc::KIND_VARIABLE, ksc::STORAGE_LOCAL, 0, 0);
    outer.CompoundLevel = label.CompoundLevel = 1;
    inner.CompoundLevel = 2;
    // The newest of one name hides the older one.
    ksc::symbol_record& shadow = ksc::insert_symbol("outer", -3, ksc::KIND_VARIABLE, ksc::STORAGE_LOCAL, 0, 0);
    shadow.CompoundLevel = 2;
    EXPECT_EQ(ksc::find_local("outer"), &shadow);
    ksc::remove_level_symbols(ksc::LIST_LOCAL, 2, false, true);
    EXPECT_EQ(ksc::find_local("inner"), nullptr);
    EXPECT_EQ(ksc::find_local("outer"), &outer);
    ksc::remove_level_symbols(ksc::LIST_LOCAL, 1, false, true);
    EXPECT_EQ(ksc::find_local("outer"), nullptr);
    EXPECT_NE(ksc::find_local("again"), nullptr);
    ksc::remove_level_symbols(ksc::LIST_LOCAL, 0, true, true);
    EXPECT_EQ(ksc::find_local("again"), nullptr);
}

TEST_F(Symbols, PassStartKeepsFunctionsAndVariables) {
    ksc::symbol_record& f = Global("f", ksc::KIND_FUNCTION, ksc::USAGE_READ);
    Global("n", ksc::KIND_FUNCTION, ksc::USAGE_NATIVE | ksc::USAGE_DEFINED);
    ksc::symbol_record& v = Global("v", ksc::KIND_VARIABLE);
    ksc::remove_level_symbols(ksc::LIST_GLOBAL, 0, true, false);
    EXPECT_EQ(ksc::find_global("f", 0), &f);
    EXPECT_TRUE(f.Usage & ksc::USAGE_MISSING);
    EXPECT_EQ(ksc::find_global("n", 0), nullptr);
    EXPECT_EQ(ksc::find_global("v", 0), &v);
    EXPECT_FALSE(v.Usage & ksc::USAGE_DEFINED);
}

TEST_F(Symbols, UsageReferrersAndPruning) {
    ksc::SymbolTable& t = state().Symbols;
    ksc::symbol_record& main = Global("main", ksc::KIND_FUNCTION);
    main.Attributes = ksc::ATTR_ENTRY;
    ksc::symbol_record& used = Global("used", ksc::KIND_FUNCTION);
    ksc::symbol_record& unused = Global("unused", ksc::KIND_FUNCTION);
    ksc::symbol_record& helper = Global("helper", ksc::KIND_FUNCTION);
    ksc::symbol_record& data = Global("data", ksc::KIND_VARIABLE);
    ksc::symbol_record& kept = Global("kept", ksc::KIND_VARIABLE);
    state().CurrentLine = 17;
    t.CurrentFunction = &main;
    ksc::mark_usage(used, ksc::USAGE_READ);
    ksc::mark_usage(kept, ksc::USAGE_WRITTEN);
    t.CurrentFunction = &unused;
    ksc::mark_usage(helper, ksc::USAGE_READ);
    ksc::mark_usage(data, ksc::USAGE_READ);
    ksc::mark_usage(kept, ksc::USAGE_READ);
    t.CurrentFunction = &helper;
    ksc::mark_usage(data, ksc::USAGE_READ);
    t.CurrentFunction = nullptr;
    EXPECT_EQ(kept.Extra, 17);
    ksc::prune_unused_symbols();
    EXPECT_TRUE(used.Usage & ksc::USAGE_READ);
    EXPECT_TRUE(kept.Usage & ksc::USAGE_READ);
    EXPECT_FALSE(unused.Usage & ksc::USAGE_READ);
    // Only the unused function called helper, so it goes too, and so does data.
    EXPECT_FALSE(helper.Usage & ksc::USAGE_READ);
    EXPECT_FALSE(data.Usage & ksc::USAGE_READ);
    EXPECT_EQ(kept.Referrers, (std::vector<ksc::symbol_record*>{&main, nullptr}));
}

TEST_F(Symbols, ReferrerSlotsDouble) {
    ksc::symbol_record& target = Global("t", ksc::KIND_VARIABLE);
    std::vector<ksc::symbol_record*> functions;
    for (const char* name : {"f1", "f2", "f3"}) functions.push_back(&Global(name, ksc::KIND_FUNCTION));
    for (ksc::symbol_record* f : functions) EXPECT_TRUE(ksc::add_referrer(target, f));
    EXPECT_TRUE(ksc::add_referrer(target, functions[0]));
    EXPECT_EQ(target.Referrers, (std::vector<ksc::symbol_record*>{functions[0], functions[1], functions[2], nullptr}));
}

TEST_F(Symbols, NameValueLists) {
    ksc::NameValueList a;
    a.Append({"x", 1, 0, 0});
    ksc::NameValueItem& z = a.Append({"z", 3, 1, 0});
    a.InsertAfter(a.FindName("x"), {"y", 2, 0, 0});
    a.InsertAfter(nullptr, {"w", 0, 0, 0});
    std::vector<std::string> names;
    for (const auto& i : a.All()) names.push_back(i.Name);
    EXPECT_EQ(names, (std::vector<std::string>{"w", "x", "y", "z"}));
    EXPECT_EQ(a.FindName("z", 1), &z);
    EXPECT_EQ(a.FindName("z", 0), nullptr);
    EXPECT_EQ(a.FindValue(2)->Name, "y");
    ksc::NameValueList b = a;
    EXPECT_TRUE(a.SameAs(b));
    b.FindName("y")->Index = 5;
    EXPECT_FALSE(a.SameAs(b));
    b.Clear();
    EXPECT_FALSE(a.SameAs(b));
}

class AddTagFromToken : public scripttest::SourceCompilation {};

TEST_F(AddTagFromToken, ReadsALabelOrGivesZero) {
    Open("Fixed: x");
    const int id = ksc_addtag(nullptr);
    EXPECT_EQ(static_cast<std::uint32_t>(id), ksc::add_tag("Fixed"));
    EXPECT_EQ(ksc_addtag(nullptr), 0);
    EXPECT_EQ(ksc::read_token(), ksc::TOKEN_IDENTIFIER);
    EXPECT_EQ(ksc::current_token().Text, "x");
}

// ---- Automata and states ----

class States : public scripttest::OpenCompilation {};

TEST_F(States, EditDistance) {
    EXPECT_EQ(ksc::edit_distance("Tick", "tock"), 1);
    EXPECT_EQ(ksc::edit_distance("abc", ""), 3);
    EXPECT_EQ(ksc::edit_distance("", ""), 0);
    EXPECT_EQ(ksc::edit_distance("kitten", "sitting"), 3);
}

TEST_F(States, NumbersAndSuggestions) {
    const int first = ksc::add_automaton("").Index;
    const int motor = ksc::add_automaton("motor").Index;
    EXPECT_EQ(first, 1);
    EXPECT_EQ(motor, 2);
    EXPECT_EQ(ksc::add_automaton("motor").Index, 2);
    EXPECT_EQ(ksc::add_state("running", motor).Value, 1);
    EXPECT_EQ(ksc::add_state("stopped", motor).Value, 2);
    EXPECT_EQ(ksc::add_state("idle", first).Value, 1);
    EXPECT_EQ(ksc::find_state_by_id(2, motor)->Name, "stopped");
    EXPECT_EQ(ksc::find_automaton_by_id(2)->Name, "motor");
    std::string hint;
    int highest = 0;
    EXPECT_EQ(ksc::find_state("runnixg", motor, &highest, &hint), nullptr);
    EXPECT_EQ(highest, 2);
    EXPECT_EQ(hint, "running");
    EXPECT_EQ(ksc::find_state("ruxxing", motor, nullptr, &hint), nullptr);
    EXPECT_EQ(hint, "running");  // distance 2
    EXPECT_EQ(ksc::find_state("rxxxing", motor, nullptr, &hint), nullptr);
    EXPECT_EQ(hint, "");  // distance 3
    EXPECT_EQ(ksc::find_state("idle", motor), nullptr);
    EXPECT_EQ(ksc::find_automaton("motr", nullptr, &hint), nullptr);
    EXPECT_EQ(hint, "motor");
}

TEST_F(States, EqualListsShareANumber) {
    std::vector<int> list;
    for (int s : {3, 1, 2, 1}) ksc::insert_state_number(list, s);
    EXPECT_EQ(list, (std::vector<int>{1, 1, 2, 3}));
    const int a = ksc::add_state_list(list, 1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(ksc::add_state_list(list, 1), a);
    EXPECT_EQ(ksc::add_state_list(list, 2), 2);
    EXPECT_EQ(ksc::add_state_list({4}, 1), 3);
    EXPECT_EQ(ksc::state_list_automaton(2), 2);
    EXPECT_EQ(ksc::state_list_automaton(0), -1);
    EXPECT_EQ(ksc::state_list_count(1), 4);
    EXPECT_EQ(ksc::state_list_count(9), 0);
    EXPECT_TRUE(ksc::state_list_contains(1, 2));
    EXPECT_EQ(ksc::state_list_item(3, 0), 4);
    EXPECT_FALSE(ksc::state_list_item(3, 1).has_value());
    EXPECT_TRUE(ksc::state_lists_overlap(1, 2));
    EXPECT_FALSE(ksc::state_lists_overlap(1, 3));
}

TEST_F(States, ConflictingImplementations) {
    const int a1 = ksc::add_state_list({1}, 1);
    const int a12 = ksc::add_state_list({1, 2}, 1);
    const int a3 = ksc::add_state_list({3}, 1);
    const int b1 = ksc::add_state_list({1}, 2);
    const struct {
        const char* Name;
        std::vector<int> Lists;
        std::vector<int> Messages;
    } cases[] = {
        {"mixed", {a1, b1}, {83}}, {"entry", {a1, b1}, {}}, {"overlap", {a1, a12}, {84}},
        {"apart", {a1, a3, -1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Host.ClearMessages();
        ksc::remove_level_symbols(ksc::LIST_GLOBAL, 0, true, true);
        ksc::symbol_record& f = ksc::insert_symbol(c.Name, 0, ksc::KIND_FUNCTION, ksc::STORAGE_GLOBAL, 0, 0);
        for (int list : c.Lists) ksc::add_implementation(f, list, 0, 0);
        ksc::set_error_position(0);
        ksc::check_state_conflicts();
        EXPECT_EQ(Numbers(), c.Messages);
    }
}

TEST_F(States, StateVariablesAreFoundByTheirAutomaton) {
    const int list = ksc::add_state_list({1}, 1);
    ksc::symbol_record& plain = ksc::insert_symbol("v", 0, ksc::KIND_VARIABLE, ksc::STORAGE_GLOBAL, 0, 0);
    ksc::symbol_record& stateful = ksc::insert_symbol("v", 4, ksc::KIND_VARIABLE, ksc::STORAGE_GLOBAL, 0, 0);
    stateful.States.push_back({0, 0, 0, list});
    EXPECT_EQ(ksc::lookup_symbol(ksc::LIST_GLOBAL, "v", 0, -1), &plain);
    EXPECT_EQ(ksc::lookup_symbol(ksc::LIST_GLOBAL, "v", 0, 1), &stateful);
    EXPECT_EQ(ksc::lookup_symbol(ksc::LIST_GLOBAL, "v", 0, 2), nullptr);
    state().Symbols.CurrentStateList = ksc::add_state_list({1, 2}, 1);
    state().Symbols.CurrentAutomaton = 1;
    EXPECT_EQ(ksc::find_global("v", 1), &stateful);
    EXPECT_EQ(ksc::find_global("v", 0), &plain);
}

TEST_F(States, ClosestSymbolForHints) {
    ksc::insert_symbol("x", 0, ksc::KIND_VARIABLE, ksc::STORAGE_GLOBAL, 0, 0);
    ksc::insert_symbol("tick", 0, ksc::KIND_FUNCTION, ksc::STORAGE_GLOBAL, 0, 0);
    ksc::insert_symbol("count", 0, ksc::KIND_CONSTANT, ksc::STORAGE_GLOBAL, 0, 0);
    ksc::insert_symbol("counx", 0, ksc::KIND_VARIABLE, ksc::STORAGE_LOCAL, 0, 0);
    EXPECT_EQ(ksc::find_closest_symbol("y", ksc::KIND_VARIABLE), nullptr);  // a one-letter name
    const ksc::symbol_record* t = ksc::find_closest_symbol("tuck", ksc::KIND_FUNCTION);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Name, "tick");
    ASSERT_NE(ksc::find_closest_symbol("taak", ksc::KIND_VARIABLE), nullptr);  // distance 2 in four letters
    EXPECT_EQ(ksc::find_closest_symbol("taak", ksc::KIND_ARRAY), nullptr);
    // The local wins a tie; the global only when strictly nearer.
    EXPECT_EQ(ksc::find_closest_symbol("counq", ksc::KIND_VARIABLE)->Name, "counx");
    EXPECT_EQ(ksc::find_closest_symbol("count", ksc::KIND_VARIABLE)->Name, "count");
    state().Pass = ksc::PASS_SCAN;
    EXPECT_EQ(ksc::find_closest_symbol("tuck", ksc::KIND_FUNCTION), nullptr);
}

}  // namespace
