// The symbols of the expression language per device, and the check of an
// expression text against them.

#include <algorithm>
#include <climits>
#include <vector>

#include "base/Regexceptions.h"
#include "base/cp1251.h"
#include "model/Registratorinfo.h"
#include "platform/Format.h"
#include "platform/Numbers.h"
#include "platform/StringTable.h"
#include "platform/Text.h"

namespace {


// Bits count from zero, and n must stay below the width of Options, since a larger shift is
// undefined in C++.
bool Bit(const TRegInfo& r, unsigned n) noexcept { return (r.Options >> n) & 1u; }
std::uint32_t Fw(const TRegInfo& r) noexcept { return r.FirmwareVersion; }
// From a 2.1 release on, the 2.2 line excluded.
bool From21(const TRegInfo& r, std::uint32_t v) noexcept {
    // The lower bound alone would also let in the 2.2 line, whose version numbers compare higher
    // than any 2.1 one, so that line is ruled out separately. Gates that compare Fw directly do
    // accept it.
    return Fw(r) >= v && !IsFirmwareLine22(Fw(r));
}

// ---- Gates ----

bool Always(const TRegInfo&) noexcept { return true; }
bool Before1_10_6(const TRegInfo& r) noexcept { return Fw(r) < RegVersion(1, 10, 6); }
bool From1_10_6(const TRegInfo& r) noexcept { return Fw(r) >= RegVersion(1, 10, 6); }
bool From1_6(const TRegInfo& r) noexcept { return Fw(r) >= RegVersion(1, 6, 0); }
bool From2_1_51(const TRegInfo& r) noexcept { return Fw(r) >= RegVersion(2, 1, 51); }
bool Before2_1_51(const TRegInfo& r) noexcept { return Fw(r) < RegVersion(2, 1, 51); }
bool From1_6Before2_1_51(const TRegInfo& r) noexcept {
    return Fw(r) >= RegVersion(1, 6, 0) && Fw(r) < RegVersion(2, 1, 51);
}
bool Conv2_1_54(const TRegInfo& r) noexcept { return From21(r, RegVersion(2, 1, 54)); }
bool Conv2_1_117_5(const TRegInfo& r) noexcept { return From21(r, RegVersion(2, 1, 117, 5)); }
bool RmsFilter(const TRegInfo& r) noexcept { return r.HasAIRmsFilter(); }
bool Conv2_1_114_20(const TRegInfo& r) noexcept { return From21(r, RegVersion(2, 1, 114, 20)); }
bool UserTables(const TRegInfo& r) noexcept { return Bit(r, 19); }
bool Option20(const TRegInfo& r) noexcept { return Bit(r, 20); }
bool From2_1_128_120(const TRegInfo& r) noexcept { return Fw(r) >= RegVersion(2, 1, 128, 120); }
bool StringFunctions(const TRegInfo& r) noexcept { return Bit(r, 27); }
bool Conv2_1_160_70(const TRegInfo& r) noexcept { return From21(r, RegVersion(2, 1, 160, 70)); }

bool Var2_1_100(const TRegInfo& r) noexcept { return From21(r, RegVersion(2, 1, 100)); }
// The first call brings in the exclusion of the 2.2 line and the second condition raises the lower
// bound from 2.1.54 to 2.1.117.5.
bool Pyrometers(const TRegInfo& r) noexcept {
    return Conv2_1_54(r) && Fw(r) >= RegVersion(2, 1, 117, 5);
}
bool AISecondVars(const TRegInfo& r) noexcept { return From21(r, RegVersion(2, 1, 53)); }
bool DOVars(const TRegInfo& r) noexcept {
    // One operand is widened before the addition, so two large counts cannot wrap round to zero
    // and hide the outputs.
    return std::uint64_t(r.DOCount) + r.ExtraDOCount != 0 && From21(r, RegVersion(2, 1, 128, 120));
}
bool AOVars(const TRegInfo& r) noexcept {
    return std::uint64_t(r.AOCount) + r.ExtraAOCount != 0 && From21(r, RegVersion(2, 1, 110));
}
bool OldRegulators(const TRegInfo& r) noexcept { return Bit(r, 25) && Fw(r) < RegVersion(2, 1, 160, 3); }
bool Regulators(const TRegInfo& r) noexcept { return Bit(r, 25) && Fw(r) >= RegVersion(2, 1, 160, 3); }
bool Meo(const TRegInfo& r) noexcept { return Fw(r) >= RegVersion(2, 1, 160, 120); }
bool Blocks2_1_160_3(const TRegInfo& r) noexcept { return From21(r, RegVersion(2, 1, 160, 3)); }
bool Totalisers(const TRegInfo& r) noexcept { return From21(r, RegVersion(2, 1, 160, 6)) && Bit(r, 9); }
bool TotaliserM(const TRegInfo& r) noexcept { return Fw(r) >= RegVersion(2, 1, 161); }

// These small readers give the Numbered rows of VariableRows one common signature, so a row can
// hold a plain function pointer to the count it needs.
unsigned RegulatorCount(const TRegInfo& r) noexcept { return r.RegulatorCount; }
unsigned PowerSupplyCount(const TRegInfo& r) noexcept { return r.PowerSupplyCount; }
unsigned TimerCount(const TRegInfo& r) noexcept { return r.TimerCount; }
unsigned ScheduleCount(const TRegInfo& r) noexcept { return r.ScheduleItemCount; }
unsigned TotaliserCount(const TRegInfo& r) noexcept { return r.TotaliserCount; }

// ---- Functions ----

constexpr TExprFunctionRow FunctionRows[] = {
    {"sin", 1, 1, 1, 0, Always},
    {"cos", 1, 1, 1, 0, Always},
    {"tg", 1, 1, 1, 0, Always},
    {"asin", 1, 1, 1, 0, Always},
    {"acos", 1, 1, 1, 0, Always},
    {"atg", 1, 1, 1, 0, Always},
    {"exp", 1, 1, 1, 0, Always},
    {"sqrt", 1, 1, 1, 0, Always},
    {"sqrtn", 1, 1, 1, 0, Always},
    {"sq", 1, 1, 1, 0, Always},
    {"ln", 1, 1, 1, 0, Always},
    {"log10", 1, 1, 1, 0, Before1_10_6},
    {"log", 1, 1, 1, 0, From1_10_6},
    {"abs", 1, 1, 1, 0, Always},
    {"inv", 1, 1, 1, 0, Always},
    {"round", 1, 1, 1, 0, Always},
    {"sign", 1, 1, 1, 0, Always},
    {"min", 3, 2, 10, 0, From2_1_51},
    {"max", 3, 2, 10, 0, From2_1_51},
    {"break", 3, 1, 10, 0, From2_1_51},
    {"min", 2, 2, 2, 0, Before2_1_51},
    {"max", 2, 2, 2, 0, Before2_1_51},
    {"break", 1, 1, 1, 0, From1_6Before2_1_51},
    {"cut", 3, 3, 3, 0, From2_1_51},
    {"in", 3, 3, 9, 0, From2_1_51},
    {"sor", 3, 2, 10, 0, From2_1_51},
    {"sand", 3, 2, 10, 0, From2_1_51},
    {"and", 3, 2, 10, 0, From2_1_51},
    {"or", 3, 2, 10, 0, From2_1_51},
    {"and", 2, 2, 2, 0, From1_6Before2_1_51},
    {"or", 2, 2, 2, 0, From1_6Before2_1_51},
    {"not", 1, 1, 1, 0, From1_6},
    {"if", 4, 3, 3, 0, From1_6},
    {"p", 3, 2, 10, 0, From2_1_51},
    {"p2", 3, 4, 4, 0, From1_6},
    {"p3", 3, 5, 5, 0, From1_6},
    {"p4", 3, 6, 6, 0, From1_6},
    {"p5", 3, 7, 7, 0, From1_6},
    {"p6", 3, 8, 8, 0, From1_6},
    {"p7", 3, 9, 9, 0, From1_6},
    {"p8", 3, 10, 10, 0, From1_6},
    {"tcm", 2, 2, 2, 0, Conv2_1_54},
    {"tcg", 2, 2, 2, 0, Conv2_1_54},
    {"trm", 2, 2, 2, 0, Conv2_1_54},
    {"pm", 2, 2, 2, 0, Conv2_1_117_5},
    {"rms", 1, 1, 1, 0, RmsFilter},
    {"vlg", 3, 5, 5, 0, Conv2_1_114_20},
    {"tb1", 1, 1, 1, 0, UserTables, 1},
    {"tb2", 1, 1, 1, 0, UserTables, 2},
    {"tb3", 1, 1, 1, 0, UserTables, 3},
    {"tb4", 1, 1, 1, 0, UserTables, 4},
    {"tb5", 1, 1, 1, 0, UserTables, 5},
    {"tb6", 1, 1, 1, 0, UserTables, 6},
    {"tb7", 1, 1, 1, 0, UserTables, 7},
    {"tb8", 1, 1, 1, 0, UserTables, 8},
    {"rtp", 2, 2, 2, 0, Option20},
    {"htp", 2, 2, 2, 0, Option20},
    {"rpq", 2, 2, 2, 0, Option20},
    {"hpq", 2, 2, 2, 0, Option20},
    {"ps97", 1, 1, 1, 0, Option20},
    {"ts97", 1, 1, 1, 0, Option20},
    {"valid", 1, 1, 10, 0, From2_1_128_120},
    {"f2s", 5, 1, 1, 1, StringFunctions},
    {"fse", 5, 3, 3, 1, StringFunctions},
    {"fsf", 5, 3, 3, 1, StringFunctions},
    {"fsg", 5, 3, 3, 1, StringFunctions},
    {"fsn", 5, 3, 3, 1, StringFunctions},
    {"bits", 3, 3, 3, 0, Conv2_1_160_70},
};

// Matches the highest tbN row in FunctionRows. Adding a tb9 row means raising this too, otherwise
// UserTablesBeyondFunctions still reports a count of 9 as too many.
constexpr unsigned MaxUserTables = 8;

// ---- Variables ----

constexpr const char* AlwaysFirst[] = {"a", "tc", "pi"};
constexpr const char* InternalTemperature[] = {"it"};
constexpr const char* MeasuringTime[] = {"mt"};
constexpr const char* MeasuringDate[] = {"md"};
constexpr const char* Thermocouples[] = {"tr", "ts", "tb", "tj",  "tt",  "te", "tk",
                                         "tn", "ta1", "ta2", "ta3", "tl", "tm"};
constexpr const char* ResistanceThermometers[] = {"pt1391", "pt1385", "cu1428", "cu1426",
                                                  "ni1617"};
constexpr const char* PyrometerTypes[] = {"rk15", "rk20", "rs15", "rs20"};
constexpr const char* NoValue[] = {"nv"};
constexpr const char* OldRegulatorPrefixes[] = {"sps", "pv", "ru"};
constexpr const char* RegulatorPrefix[] = {"ctl"};
constexpr const char* PowerSupplyPrefix[] = {"ip"};
constexpr const char* TimerPrefix[] = {"tmr"};
constexpr const char* SchedulePrefix[] = {"sch"};
constexpr const char* TotaliserPrefix[] = {"sm"};

constexpr TExprMemberRow RegulatorMembers[] = {
    {"m", nullptr}, {"sp", nullptr}, {"pv", nullptr}, {"meo", Meo}, {"ru", nullptr}};
constexpr TExprMemberRow TotaliserMembers[] = {
    {"sum", nullptr}, {"avg", nullptr}, {"cnt", nullptr}, {"m", TotaliserM}};

using S = TExprVarSource;
// Channel rows carry no names because theirs are read from the channel records. Numbered rows add
// a count function and, where the variable has parts, a member table. A row without a member table
// yields variables that reject any member.
constexpr TExprVariableRow VariableRows[] = {
    {S::Names, AlwaysFirst, Always},
    {S::Names, InternalTemperature, Var2_1_100},
    {S::Names, MeasuringTime, Always},
    {S::Names, MeasuringDate, Conv2_1_54},
    {S::Names, Thermocouples, Conv2_1_54},
    {S::Names, ResistanceThermometers, Conv2_1_54},
    {S::Names, PyrometerTypes, Pyrometers},
    {S::AIFirst, {}, Always},
    {S::AISecond, {}, AISecondVars},
    {S::DIChannels, {}, Always},
    {S::DOChannels, {}, DOVars},
    {S::AOChannels, {}, AOVars},
    {S::Names, NoValue, From2_1_128_120},
    {S::Numbered, OldRegulatorPrefixes, OldRegulators, RegulatorCount},
    {S::Numbered, RegulatorPrefix, Regulators, RegulatorCount, RegulatorMembers},
    {S::Numbered, PowerSupplyPrefix, Blocks2_1_160_3, PowerSupplyCount},
    {S::Numbered, TimerPrefix, Blocks2_1_160_3, TimerCount},
    {S::Numbered, SchedulePrefix, Blocks2_1_160_3, ScheduleCount},
    {S::Numbered, TotaliserPrefix, Totalisers, TotaliserCount, TotaliserMembers},
};

// The empty member set is what makes LookupExprVariable answer 2 when a member is asked of such a
// variable.
TRegInfo::TExprCheckVar Plain(std::string name) { return {std::move(name), {}}; }

// The characters of the text in [position, position + length), clipped to it.
std::string TextSpan(const std::string& text, std::int32_t position, std::int32_t length) {
    // Spans come from the compiler's error report and may be negative, empty or at the very end of
    // the text. Those give an empty string, and substr is never called with a start past the end,
    // which would throw.
    if (position < 0 || length <= 0 || std::size_t(position) >= text.size()) return {};
    // For a text of 4 characters, position 3 and length 5 the length is cut to min(5, 4 - 3) = 1,
    // so the last character is returned.
    return text.substr(std::size_t(position),
                       std::min<std::size_t>(std::size_t(length), text.size() - std::size_t(position)));
}

// The placeholder that every variable compiles to; the check never
// evaluates the code, so only its being fixed matters.
constexpr TExprOperation VariableOperation = 21;
constexpr _TOperation VariablePlaceholder = ExprNaNBits;

}  // namespace

// Both spans view constant tables of static storage, so callers may keep them for as long as the
// program runs.
std::span<const TExprFunctionRow> ExprFunctionRows() noexcept { return FunctionRows; }
std::span<const TExprVariableRow> ExprVariableRows() noexcept { return VariableRows; }

// The gate of the tbN rows tests only the option bit, so the number of tables is compared here.
// With UserTableCount 2, tb2 is present and tb3 is not. A UserTable of 0 marks a row that depends
// on no table.
bool IsExprFunctionPresent(const TExprFunctionRow& row, const TRegInfo& info) noexcept {
    if (!row.Present(info)) return false;
    return row.UserTable == 0 || row.UserTable <= info.UserTableCount;
}

// ---- Building the tables ----

void TRegInfo::BuildExprNames() {
    // Must run before the variable set is built, because MakeExprVariables copies these names out
    // of the channel records and does not look back at them later.
    const std::uint32_t fw = FirmwareVersion;
    // Kinds 0, 1 and 4 share one running number; the frequency and math
    // inputs are numbered by their own record number.
    const auto name = [](const TRegAIChannelInfo& ai, unsigned& running, const char* a,
                         const char* f, const char* m) -> std::string {
        // Kinds 0, 1, 2, 0 where the third record has Number 4 give a1, a2, f5, a3: the frequency
        // input does not advance the running number. An unknown kind yields an empty name and does
        // not advance it either.
        switch (ai.Kind) {
        case 0:
        case 1:
        case 4: return rtl::NumberedText(a, ++running);
        case 2: return rtl::NumberedText(f, unsigned(ai.Number) + 1);
        case 3: return rtl::NumberedText(m, unsigned(ai.Number) + 1);
        default: return {};
        }
    };
    unsigned running = 0;
    for (auto& ai : AIChannels) ai.ExprName = name(ai, running, "a", "f", "m");
    if (fw >= RegVersion(2, 1, 53)) {
        // Counting restarts so that the second name carries the same number as the first: the
        // channel called a3 is also ap3.
        running = 0;
        for (auto& ai : AIChannels) ai.ExprName2 = name(ai, running, "ap", "fp", "mp");
    }
    // Digital inputs, outputs and power supplies are numbered from 1 by their place in the list,
    // so reordering the records changes what an expression refers to.
    for (std::size_t i = 0; i < DIChannels.size(); ++i)
        DIChannels[i].ExprName = rtl::NumberedText("d", unsigned(i + 1));
    for (std::size_t i = 0; i < AOChannels.size(); ++i)
        AOChannels[i].ExprName = rtl::NumberedText("e", unsigned(i + 1));
    for (std::size_t i = 0; i < DOChannels.size(); ++i)
        DOChannels[i].ExprName = rtl::NumberedText("r", unsigned(i + 1));
    for (std::size_t i = 0; i < PowerSupplyChannels.size(); ++i)
        PowerSupplyChannels[i].ExprName = rtl::NumberedText("ip", unsigned(i + 1));
}

bool TRegInfo::UserTablesBeyondFunctions() const noexcept {
    // Eight tables are still covered by tb1 to tb8; nine make this true as long as option 19 is
    // set.
    return Option(19) && UserTableCount > MaxUserTables;
}

// Takes no lock itself, since both callers already hold FExprLock and a std::mutex cannot be
// locked twice by one thread. A false result leaves the map partly filled.
bool TRegInfo::FillExprFunctions(TExprFunctionMap& functions) const {
    for (const TExprFunctionRow& row : FunctionRows) {
        // Tested once, on reaching the tb1 row. With too many tables the walk ends there, so the
        // rows that follow, such as rtp, valid and bits, are missing as well as the tables.
        if (row.UserTable == 1 && UserTablesBeyondFunctions()) return false;
        if (!IsExprFunctionPresent(row, *this)) continue;
        // Several names, such as min, and or break, have two rows with different argument limits.
        // Their version gates do not overlap, so one row at most gets here; were two to pass,
        // emplace would keep the earlier one.
        const auto [it, added] = functions.emplace(row.Name, expr_function_info{row.Name, row.Kind, row.MinArgs,
                                                                                 row.MaxArgs, row.Level, 0});
        // The descriptor names its own key, which lives as long as it.
        if (added) it->second.name = it->first.c_str();
    }
    return true;
}

// Builds a fresh set and takes no lock. ExprVariables calls it with FExprLock held, so locking in
// here would block that thread forever.
TRegInfo::TExprVariableSet TRegInfo::MakeExprVariables() const {
    TExprVariableSet variables;
    // An entry already present under the name stays as it is.
    const auto add = [&variables](std::string name) { variables.insert(Plain(std::move(name))); };
    for (const TExprVariableRow& row : VariableRows) {
        if (!row.Present(*this)) continue;
        switch (row.Source) {
        case TExprVarSource::Names:
            for (const char* n : row.Names) add(n);
            break;
        case TExprVarSource::Numbered: {
            // The members depend on the device and not on the number, so they are gathered once
            // and copied into each variable of the row.
            std::set<std::string, std::less<>> members;
            for (const TExprMemberRow& m : row.Members)
                if (!m.Present || m.Present(*this)) members.insert(m.Name);
            const unsigned count = row.Count(*this);
            // Numbers start at 1, and a count of 0 adds nothing. With two old regulators the row
            // yields sps1, pv1, ru1, sps2, pv2 and ru2.
            for (unsigned i = 1; i <= count; ++i)
                for (const char* prefix : row.Names)
                    variables.insert(TExprCheckVar{rtl::NumberedText(prefix, i), members});
            break;
        }
        case TExprVarSource::AIFirst:
            for (const auto& ai : AIChannels) add(ai.ExprName);
            break;
        case TExprVarSource::AISecond:
            // A channel of unknown kind has no second name, and an empty string must not become a
            // variable.
            for (const auto& ai : AIChannels)
                if (!ai.ExprName2.empty()) add(ai.ExprName2);
            break;
        case TExprVarSource::DIChannels:
            for (const auto& di : DIChannels) add(di.ExprName);
            break;
        case TExprVarSource::DOChannels: {
            // Fewer records than the counts promise yield only the records.
            const std::size_t n = std::min<std::uint64_t>(
                std::uint64_t(DOCount) + ExtraDOCount, DOChannels.size());
            // With DOCount 4 and ExtraDOCount 2 but only 5 records, n is min(6, 5) = 5 and r1 to
            // r5 are added. Records beyond the counts are left out in the same way.
            for (std::size_t i = 0; i < n; ++i) add(DOChannels[i].ExprName);
            break;
        }
        case TExprVarSource::AOChannels: {
            const std::size_t n = std::min<std::uint64_t>(
                std::uint64_t(AOCount) + ExtraAOCount, AOChannels.size());
            for (std::size_t i = 0; i < n; ++i) add(AOChannels[i].ExprName);
            break;
        }
        }
    }
    return variables;
}

void TRegInfo::BuildExprFunctions() {
    std::lock_guard<std::mutex> hold(FExprLock);
    FExprFunctions.clear();
    // Cleared before the fill, so after the exception below ExprFunctions hands out the shortened
    // map and does not try to fill it again.
    FExprFunctionsDue = false;
    // The rows before the first user-table function stay in.
    if (!FillExprFunctions(FExprFunctions)) throw EMervaneInvalid(3006u);
}

void TRegInfo::BuildExprVariables() {
    // Built before the lock is taken, so other threads wait only for the move. If building throws,
    // the old set and its flag are untouched.
    TExprVariableSet variables = MakeExprVariables();
    std::lock_guard<std::mutex> hold(FExprLock);
    FExprVariables = std::move(variables);
    FExprVariablesDue = false;
}

// Empties both tables and leaves the rebuilding to the first ExprVariables or ExprFunctions call.
// Suits changes to the device data that come in a series, since the tables are then computed once,
// from the final state.
void TRegInfo::DeferExprSymbols() {
    std::lock_guard<std::mutex> hold(FExprLock);
    FExprVariables.clear();
    FExprFunctions.clear();
    FExprVariablesDue = FExprFunctionsDue = true;
}

// The lock covers the filling, not the use of the returned reference. A caller must not let a
// Build, Defer or Add call run while it still reads the set.
const TRegInfo::TExprVariableSet& TRegInfo::ExprVariables() const {
    std::lock_guard<std::mutex> hold(FExprLock);
    if (FExprVariablesDue) {
        FExprVariables = MakeExprVariables();
        // Reset only after the assignment, so if building throws the set stays due and the next
        // call tries again.
        FExprVariablesDue = false;
    }
    return FExprVariables;
}

const TRegInfo::TExprFunctionMap& TRegInfo::ExprFunctions() const {
    std::lock_guard<std::mutex> hold(FExprLock);
    if (FExprFunctionsDue) {
        // The result is dropped: a device with too many user tables gets the shortened map here,
        // without the exception that BuildExprFunctions throws.
        FillExprFunctions(FExprFunctions);
        FExprFunctionsDue = false;
    }
    return FExprFunctions;
}

void TRegInfo::AddExprVariable(const TExprCheckVar& variable) {
    // Fills a set that is still due. Otherwise the first later use would assign a new set over
    // this one and lose the added variable. It has to come before the lock, because ExprVariables
    // takes the same mutex. A name already in the set keeps its old entry.
    ExprVariables();
    std::lock_guard<std::mutex> hold(FExprLock);
    FExprVariables.insert(variable);
}

void TRegInfo::AddExprVariable(TExprCheckVar&& variable) {
    ExprVariables();
    std::lock_guard<std::mutex> hold(FExprLock);
    FExprVariables.insert(std::move(variable));
}

void TRegInfo::AddExprFunction(const expr_function_info& function) {
    // Fills a due map first, so a built-in function wins over an added one of the same name. Done
    // later, the fill would find the name taken and skip the built-in row.
    ExprFunctions();
    std::lock_guard<std::mutex> hold(FExprLock);
    // A null name is stored under the empty key, because building a std::string from a null
    // pointer is undefined.
    const auto [it, added] =
        FExprFunctions.emplace(std::string(function.name ? function.name : ""), function);
    // The caller's name text need not outlive the entry; the key does.
    if (added) it->second.name = it->first.c_str();
}

// ---- The check ----

int TRegInfo::LookupExprVariable(void* user, const char* name, int nameLength, const char* member,
                                 int memberLength, TExprOperation* operation,
                                 _TOperation* operand) noexcept {
    const auto* self = static_cast<const TRegInfo*>(user);
    // The result is 0 for a match, 1 for an unknown name or unusable arguments and 2 for a known
    // variable without the requested member. The function is noexcept, so an exception while a due
    // set is being built would end the program.
    if (!self || !name || nameLength < 0) return 1;
    const TExprVariableSet& variables = self->ExprVariables();
    const auto it = variables.find(std::string_view(name, std::size_t(nameLength)));
    if (it == variables.end()) return 1;
    // A null or empty member counts as none, so ctl1 on its own is accepted although it has
    // members.
    const bool hasMember = member && memberLength > 0;
    if (hasMember) {
        if (it->Members.empty()) return 2;
        if (it->Members.find(std::string_view(member, std::size_t(memberLength))) ==
            it->Members.end())
            return 2;
    }
    // Either output may be null when the caller wants only the answer; on a non-zero result
    // neither is written.
    if (operation) *operation = VariableOperation;
    if (operand) *operand = VariablePlaceholder;
    return 0;
}

const expr_function_info* TRegInfo::LookupExprFunction(void* user, const char* name,
                                                       int nameLength,
                                                       std::int32_t strings) noexcept {
    const auto* self = static_cast<const TRegInfo*>(user);
    if (!self || !name || nameLength < 0) return nullptr;
    const TExprFunctionMap& functions = self->ExprFunctions();
    const auto it = functions.find(std::string_view(name, std::size_t(nameLength)));
    // A function above the caller's string level looks the same as an unknown one: f2s has level 1
    // and is not found when strings is 0.
    if (it == functions.end() || strings < it->second.level) return nullptr;
    // Points into the map itself, so it is valid only until the functions are rebuilt or deferred.
    return &it->second;
}

// Uses the standard capacity; CheckExpressionCore lets the caller choose another one.
TRegInfo::TRegExprCheckResult TRegInfo::CheckExpression(const std::string& text,
                                                        int strings) const {
    return CheckExpressionCore(text, MaxExpressionLength, strings);
}

TRegInfo::TRegExprCheckResult TRegInfo::CheckExpressionCore(const std::string& text, int capacity,
                                                            int strings) const {
    // A negative capacity is no room at all, not a huge allocation.
    const int slots = std::max(capacity, 0);
    std::vector<TExprOperation> operations(std::size_t(slots), 0);
    std::vector<_TOperation> operands(std::size_t(slots), 0);
    // The compiler takes an int length, so a longer text is cut at INT_MAX instead of turning
    // negative.
    const int length = int(std::min<std::size_t>(text.size(), INT_MAX));
    // The check is a real compilation whose generated code is thrown away with the two buffers;
    // only the result code and the error spans are used. The const_cast is needed for the void*
    // parameter, and both lookups turn it straight back into a const pointer.
    const expr_result r = expr_compile_with_lookup(
        text.c_str(), length, slots ? operations.data() : nullptr,
        slots ? operands.data() : nullptr, slots, &LookupExprVariable,
        const_cast<TRegInfo*>(this), &LookupExprFunction, const_cast<TRegInfo*>(this), strings);

    TRegExprCheckResult result;
    result.Type = r.code;
    const auto fromSpan = [&](const expr_span& s, std::int32_t& position, std::string& token) {
        // A negative position is stored as 0, but TextSpan gets the raw value, so the token stays
        // empty and does not show unrelated text from the start.
        position = std::max(s.position, 0);
        token = TextSpan(text, s.position, s.length);
    };
    switch (r.code) {
    case ExprOk: break;
    case ExprErrPrefixOperand:
        fromSpan(r.details[0], result.Position, result.Token);
        fromSpan(r.details[1], result.Position2, result.Token2);
        break;
    case ExprErrOperandsNumeric:
    case ExprErrOperandsSameType:
        fromSpan(r.details[0], result.Position, result.Token);
        fromSpan(r.details[1], result.Position2, result.Token2);
        fromSpan(r.details[2], result.Position3, result.Token3);
        break;
    default:
        // Other codes leave position and token at their defaults, so only the code itself tells
        // what happened.
        if ((r.code >= 1 && r.code <= 10) || r.code == ExprErrStringTooLong) {
            result.Position = r.error_position;
            result.Token = TextSpan(text, r.error_position, r.error_length);
        }
        break;
    }
    return result;
}

std::u16string TRegInfo::TRegExprCheckResult::GetText() const {
    // Codes 0 to 14 have consecutive message strings, code 3 being string 1794. Anything else has
    // no text of its own and is shown by number, for example ERROR 15.
    if (Type < 0 || Type > 14) return rtl::Utf8ToUtf16(rtl::Format("ERROR %d", Type));
    const std::string format = rtl::LoadStr(1791 + Type);
    // Positions are kept from 0 and shown from 1, so an error at Position 4 is reported as 5.
    const unsigned shown = unsigned(Position) + 1;
    // Tokens are raw CP1251 bytes of the expression. They become UTF-8 before formatting, because
    // the finished message is converted from UTF-8 to UTF-16 as a whole.
    const std::string token = cp1251_full_to_utf8(Token);
    std::string text;
    switch (Type) {
    case ExprErrPrefixOperand:
        // The order is fixed by the message strings: the first operand gives position then token,
        // the later ones token then position.
        text = rtl::Format(format, shown, token, cp1251_full_to_utf8(Token2), Position2 + 1);
        break;
    case ExprErrOperandsNumeric:
    case ExprErrOperandsSameType:
        text = rtl::Format(format, shown, token, cp1251_full_to_utf8(Token2), Position2 + 1,
                           cp1251_full_to_utf8(Token3), Position3 + 1);
        break;
    // This message takes the permitted length in place of the token.
    case ExprErrStringTooLong: text = rtl::Format(format, shown, ExprMaxStringLength); break;
    default: text = rtl::Format(format, shown, token); break;
    }
    return rtl::Utf8ToUtf16(text);
}

// ---- Channel references ----

TRegChannelRef TRegInfo::DecodeOperand(const TRegChannelRef& ref) const {
    // Checks a reference against what the device has. An unknown kind, or a kind with no channels,
    // gives a default reference; the count is 64 bits wide so that adding the extra outputs cannot
    // wrap.
    std::uint64_t count = 0;
    switch (ref.Kind) {
    // Returned before the count is looked at, since a count of 0 would otherwise replace it with a
    // default reference.
    case ckNone: return ref;
    case ckAI: count = AIChannels.size(); break;
    case ckAO: count = std::uint64_t(AOCount) + ExtraAOCount; break;
    case ckDI: count = DIChannels.size(); break;
    case ckDO: count = std::uint64_t(DOCount) + ExtraDOCount; break;
    case ckTTL: count = TotaliserCount; break;
    case ckCtl: count = RegulatorCount; break;
    default: return {};
    }
    if (count == 0) return {};
    // An index out of range falls back to the first channel of the same kind. With 4 outputs and 2
    // extra ones, index 5 is kept and index 6 becomes 0. The zero count is handled above because
    // then there is no first channel to fall back to.
    if (ref.Index >= count) return {ref.Kind, 0};
    return ref;
}
