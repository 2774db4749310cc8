/*
 * Checks which variables and functions a device offers in expressions as its firmware, option bits
 * and channel counts change, and that CheckExpression accepts or refuses names to match. Load
 * turns a builder into a TRegInfo with its derived tables built; the tests then run expressions on
 * it or read ExprVariables and ExprFunctions. RunChecks does this for tables of cases, often two
 * versions on either side of a boundary. Fields changed by hand, such as UserTableCount, are set
 * before BuildDerivedTables, because the symbols are derived from them. The symbols themselves may
 * be built as late as their first use, also from several threads.
 */
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/Regexceptions.h"
#include "model/Registratorinfo.h"
#include "support/DeviceBuilder.h"

using testsupport::DeviceBuilder;

namespace {


constexpr std::uint32_t Bit(unsigned n) { return 1u << n; }

// A device as a load leaves it: raw records, then the whole derived build.
std::unique_ptr<TRegInfo> Load(DeviceBuilder builder) {
    // The builder came in by value, so switching it to raw records leaves the caller's builder as
    // it was.
    auto info = builder.RawOnly().Make();
    // Tests that run CheckExpression give the device this room first; those that only look names
    // up, such as the one with eight user tables, leave it out.
    info->MaxExpressionLength = 255;
    info->BuildDerivedTables();
    return info;
}

// Flattens a variable and its members into one line, for example "ctl1 .sp .pv", so that two
// devices can be compared as sets. Members stay in their stored order, so a changed order counts
// as a difference.
std::set<std::string> VariableTexts(const TRegInfo& info) {
    std::set<std::string> texts;
    for (const auto& v : info.ExprVariables()) {
        std::string t = v.Name;
        for (const auto& m : v.Members) t += " ." + m;
        texts.insert(t);
    }
    return texts;
}

std::set<std::string> FunctionNames(const TRegInfo& info) {
    std::set<std::string> names;
    for (const auto& [name, f] : info.ExprFunctions()) {
        // The map key and the name inside the entry are separate copies of one fact; they are
        // compared here, wherever the names are collected.
        EXPECT_EQ(name, f.name);
        names.insert(name);
    }
    return names;
}

// One row of a table test: the device's version and option bits, the expression, and the result
// type the check must return, ExprOk included.
struct CheckCase {
    std::uint32_t firmware;
    std::uint32_t options;
    std::string text;
    std::int32_t type;
};

// Builds a new device for every row, so no symbols carry over between versions. Each has two
// analog inputs, one discrete input and one power supply, which is why ip1 can pass and ip2
// cannot. The two counts hold for the whole table of cases.
void RunChecks(const std::vector<CheckCase>& cases, unsigned regulators = 0,
               unsigned totalisers = 0) {
    for (const CheckCase& c : cases) {
        // Options are printed as a decimal number: Bit(9) shows as 512.
        SCOPED_TRACE("fw " + VersionToText(c.firmware) + " options " + std::to_string(c.options) +
                     " [" + c.text + "]");
        // Blocks takes the totalisers third and the regulators fifth, the reverse of this helper's
        // parameter order.
        auto info = Load(DeviceBuilder(c.firmware)
                             .Options(c.options)
                             .AI(2)
                             .DI(1)
                             .PowerSupplies(1)
                             .Blocks(0, 0, totalisers, 1, regulators));
        EXPECT_EQ(info->CheckExpression(c.text, 0).Type, c.type);
    }
}

}  // namespace

TEST(ExprSymbols, OldestFirmwareHasOnlyTheBasicFunctions) {
    auto info = Load(DeviceBuilder(RegVersion(1, 5, 0)));
    const std::set<std::string> expected = {"sin",  "cos", "tg",  "asin",  "acos", "atg",
                                            "exp",  "sqrt", "sqrtn", "sq", "ln",   "log10",
                                            "abs",  "inv", "round", "sign", "min",  "max"};
    // The whole set is compared, so an extra function fails the test just as a missing one does.
    EXPECT_EQ(FunctionNames(*info), expected);
    for (const char* name : {"min", "max"}) {
        const auto& f = info->ExprFunctions().at(name);
        EXPECT_EQ(f.kind, 2);
        EXPECT_EQ(f.min_args, 2);
        EXPECT_EQ(f.max_args, 2);
    }
    // An absent function is reported as unknown, not as a wrong argument count, although three
    // arguments are what later versions accept.
    EXPECT_EQ(info->CheckExpression("if(a, 1, 2)", 0).Type, ExprErrUnknownFunc);
    EXPECT_EQ(info->CheckExpression("min(a, 1)", 0).Type, ExprOk);
    EXPECT_EQ(info->CheckExpression("a + tc * pi - mt", 0).Type, ExprOk);
}

TEST(ExprSymbols, FunctionsFollowFirmwareAndOptions) {
    const std::uint32_t line22 = RegVersion(2, 2, 1);
    // Presence does not simply grow with the version: log10 gives way to log at 1.10.6, and rms
    // passes at 2.1.90 but is unknown at 2.1.101. The rtp group depends on option bit 20, so the
    // same firmware 2.1.100 appears with and without it.
    RunChecks({
        {RegVersion(1, 5, 0), 0, "not(a)", ExprErrUnknownFunc},
        {RegVersion(1, 5, 0), 0, "log(a)", ExprErrUnknownFunc},
        {RegVersion(1, 6, 0), 0, "if(a, 1, 2) + not(a) + and(a, 1) + break(a) + p2(a, 1, 2, 3)", ExprOk},
        {RegVersion(1, 6, 0), 0, "p2(a, 1, 2)", ExprErrArgCount},
        {RegVersion(1, 10, 5), 0, "log10(a)", ExprOk},
        {RegVersion(1, 10, 6), 0, "log(a)", ExprOk},
        {RegVersion(1, 10, 6), 0, "log10(a)", ExprErrUnknownFunc},
        {RegVersion(2, 1, 50), 0, "min(a, 1, 2)", ExprErrArgCount},
        {RegVersion(2, 1, 50), 0, "break(a, 1)", ExprErrArgCount},
        {RegVersion(2, 1, 50), 0, "cut(a, 1, 2)", ExprErrUnknownFunc},
        {RegVersion(2, 1, 51), 0, "min(a, 1, 2, 3, 4, 5, 6, 7, 8, 9)", ExprOk},
        {RegVersion(2, 1, 51), 0, "max(a, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10)", ExprErrArgCount},
        {RegVersion(2, 1, 51), 0, "break(a, 1, 2) + cut(a, 1, 2) + sor(a, 1) + p(a, 1)", ExprOk},
        {RegVersion(2, 1, 51), 0, "in(a, 1)", ExprErrArgCount},
        {RegVersion(2, 1, 51), 0, "valid(a)", ExprErrUnknownFunc},
        {RegVersion(2, 1, 53), 0, "tcm(1, a)", ExprErrUnknownFunc},
        {RegVersion(2, 1, 54), 0, "tcm(tk, a) + tcg(1, a) + trm(pt1385, a)", ExprOk},
        {RegVersion(2, 1, 90), 0, "rms(a)", ExprOk},
        {RegVersion(2, 1, 101), 0, "rms(a)", ExprErrUnknownFunc},
        {RegVersion(2, 1, 114, 19), 0, "vlg(a, 1, 2, 3, 4)", ExprErrUnknownFunc},
        {RegVersion(2, 1, 114, 20), 0, "vlg(a, 1, 2, 3, 4)", ExprOk},
        {RegVersion(2, 1, 117, 4), 0, "pm(1, a)", ExprErrUnknownFunc},
        {RegVersion(2, 1, 117, 5), 0, "pm(rk15, a)", ExprOk},
        {RegVersion(2, 1, 128, 120), 0, "valid(a, a, a)", ExprOk},
        {RegVersion(2, 1, 160, 69), 0, "bits(a, 1, 2)", ExprErrUnknownFunc},
        {RegVersion(2, 1, 160, 70), 0, "bits(a, 1, 2)", ExprOk},
        {RegVersion(2, 1, 100), 0, "rtp(a, 1)", ExprErrUnknownFunc},
        {RegVersion(2, 1, 100), Bit(20), "rtp(a, 1) + htp(a, 1) + rpq(a, 1) + hpq(a, 1) + ps97(a) + ts97(a)",
         ExprOk},
        // The old line: numbered above 2.1 but without the conversions.
        {line22, 0, "min(a, 1, 2) + valid(a) + nv", ExprOk},
        {line22, 0, "tcm(1, a)", ExprErrUnknownFunc},
        {line22, 0, "vlg(a, 1, 2, 3, 4)", ExprErrUnknownFunc},
        {line22, 0, "bits(a, 1, 2)", ExprErrUnknownFunc},
        {line22, 0, "md", ExprErrUnknownIdent},
        {line22, 0, "ip1", ExprErrUnknownIdent},
    });
}

TEST(ExprSymbols, UserTableFunctionsFollowTheTableCount) {
    auto three = DeviceBuilder(RegVersion(2, 1, 100)).Options(Bit(19)).RawOnly().Make();
    // The count is written after Make and before the build, since the build turns it into
    // functions: 3 gives tb1 to tb3 and leaves tb4 unknown.
    three->UserTableCount = 3;
    three->MaxExpressionLength = 255;
    three->BuildDerivedTables();
    EXPECT_EQ(three->CheckExpression("tb1(a) + tb2(a) + tb3(a)", 0).Type, ExprOk);
    EXPECT_EQ(three->CheckExpression("tb4(a)", 0).Type, ExprErrUnknownFunc);

    // The count alone, without the option, gives nothing.
    auto noOption = DeviceBuilder(RegVersion(2, 1, 100)).RawOnly().Make();
    noOption->UserTableCount = 3;
    noOption->BuildDerivedTables();
    EXPECT_EQ(noOption->ExprFunctions().count("tb1"), 0u);

    auto eight = DeviceBuilder(RegVersion(2, 1, 100)).Options(Bit(19)).RawOnly().Make();
    // Eight tables still build, nine are refused below, so these two cases fix the upper limit.
    eight->UserTableCount = 8;
    eight->BuildDerivedTables();
    EXPECT_EQ(eight->ExprFunctions().count("tb8"), 1u);

    // Bit 20 is set so that rtp would appear if filling went on after the user tables; its absence
    // below shows that it stopped there.
    auto nine = DeviceBuilder(RegVersion(2, 1, 100)).Options(Bit(19) | Bit(20)).RawOnly().Make();
    nine->UserTableCount = 9;
    try {
        // The refusal has to come from this call and not from the first look at the functions, so
        // reaching the next line is a failure.
        nine->BuildDerivedTables();
        ADD_FAILURE() << "nine user tables were accepted";
    } catch (const EMervaneInvalid& e) {
        EXPECT_EQ(e.Message(), "{3006}");
    }
    // Filled as far as the rows before the user tables.
    EXPECT_EQ(nine->ExprFunctions().count("sin"), 1u);
    EXPECT_EQ(nine->ExprFunctions().count("tb1"), 0u);
    EXPECT_EQ(nine->ExprFunctions().count("rtp"), 0u);
}

// The second argument of CheckExpression decides whether strings are allowed. With 0 a string
// function is refused as unknown even though the device has it.
TEST(ExprSymbols, StringFunctionsOnlyWhereStringsAreAllowed) {
    auto info = Load(DeviceBuilder(RegVersion(2, 1, 160, 100)).Options(Bit(27)));
    EXPECT_EQ(info->CheckExpression("f2s(a)", 1).Type, ExprOk);
    EXPECT_EQ(info->CheckExpression("fse(a, 1, 2)", 1).Type, ExprOk);
    const auto refused = info->CheckExpression("1 + f2s(a)", 0);
    EXPECT_EQ(refused.Type, ExprErrUnknownFunc);
    EXPECT_EQ(refused.Token, "f2s");
    // Positions count from zero: in "1 + f2s(a)" the characters before the name are 1, space,
    // plus, space, so the name starts at 4.
    EXPECT_EQ(refused.Position, 4);

    // The other half of the condition: strings are allowed in the call, but without option bit 27
    // the device has no such function.
    auto without = Load(DeviceBuilder(RegVersion(2, 1, 160, 100)));
    EXPECT_EQ(without->CheckExpression("f2s(a)", 1).Type, ExprErrUnknownFunc);
}

TEST(ExprSymbols, RegulatorVariables) {
    const std::uint32_t reg = Bit(25);
    // The devices have two regulators, so sps3 and ctl3 lie just past the end. An unknown member
    // such as ctl2.meo is reported with the same type as an unknown variable.
    RunChecks(
        {
            {RegVersion(2, 1, 160, 2), reg, "sps1 + pv1 + ru1 + sps2 + pv2 + ru2", ExprOk},
            {RegVersion(2, 1, 160, 2), reg, "sps3", ExprErrUnknownIdent},
            {RegVersion(2, 1, 160, 2), reg, "ctl1", ExprErrUnknownIdent},
            {RegVersion(2, 1, 160, 2), 0, "sps1", ExprErrUnknownIdent},
            {RegVersion(2, 1, 160, 3), reg, "ctl2.sp + ctl2.m + ctl1.pv + ctl1.ru + ctl2", ExprOk},
            {RegVersion(2, 1, 160, 3), reg, "ctl2.meo", ExprErrUnknownIdent},
            {RegVersion(2, 1, 160, 3), reg, "ctl3", ExprErrUnknownIdent},
            {RegVersion(2, 1, 160, 3), reg, "sps1", ExprErrUnknownIdent},
            {RegVersion(2, 1, 160, 3), 0, "ctl1", ExprErrUnknownIdent},
            {RegVersion(2, 1, 160, 120), reg, "ctl2.meo", ExprOk},
        },
        2);
}

TEST(ExprSymbols, TotaliserVariables) {
    const std::uint32_t tot = Bit(9);
    // The trailing numbers mean no regulators and two totalisers, so sm3 is one past the end. The
    // last row has both the option and the totalisers, and is still refused because of its
    // firmware line.
    RunChecks(
        {
            {RegVersion(2, 1, 160, 5), tot, "sm1", ExprErrUnknownIdent},
            {RegVersion(2, 1, 160, 6), tot, "sm1.sum + sm2.avg + sm2.cnt + sm1", ExprOk},
            {RegVersion(2, 1, 160, 6), tot, "sm2.m", ExprErrUnknownIdent},
            {RegVersion(2, 1, 160, 6), tot, "sm3", ExprErrUnknownIdent},
            {RegVersion(2, 1, 160, 6), 0, "sm1", ExprErrUnknownIdent},
            {RegVersion(2, 1, 161, 0), tot, "sm2.m", ExprOk},
            {RegVersion(2, 2, 1), tot, "sm1", ExprErrUnknownIdent},
        },
        0, 2);
}

TEST(ExprSymbols, FixedVariablesFollowFirmware) {
    RunChecks({
        {RegVersion(2, 1, 99), 0, "it", ExprErrUnknownIdent},
        {RegVersion(2, 1, 100), 0, "it", ExprOk},
        {RegVersion(2, 1, 53), 0, "md", ExprErrUnknownIdent},
        {RegVersion(2, 1, 54), 0, "md + tr + ta3 + tm + pt1391 + ni1617", ExprOk},
        {RegVersion(2, 1, 54), 0, "rk15", ExprErrUnknownIdent},
        {RegVersion(2, 1, 117, 5), 0, "rk15 + rs20", ExprOk},
        {RegVersion(2, 1, 128, 119), 0, "nv", ExprErrUnknownIdent},
        {RegVersion(2, 1, 128, 120), 0, "nv", ExprOk},
        {RegVersion(2, 1, 160, 2), 0, "ip1", ExprErrUnknownIdent},
        {RegVersion(2, 1, 160, 3), 0, "ip1 + tmr1", ExprOk},
        {RegVersion(2, 1, 160, 3), 0, "ip2", ExprErrUnknownIdent},
        {RegVersion(2, 2, 1), 0, "it", ExprErrUnknownIdent},
    });
}

// Kinds 0, 1 and 4 are named with a, 2 with f, 3 with m, and kind 5 gets no name. Numbers of the a
// channels run on through the list: in the first row the channel {0, 3} is a3, as the m channel
// before it is not counted. The m channel {3, 4} is m5, its number plus one.
TEST(ExprSymbols, AnalogInputNamesByKind) {
    struct Row {
        std::uint32_t firmware;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> kindNumber;
        // Expected ExprName and ExprName2, by channel index; each list has to be as long as
        // kindNumber, because the loop below indexes them together.
        std::vector<std::string> first, second;
    };
    const std::vector<Row> rows = {
        {RegVersion(2, 1, 52), {{0, 0}, {0, 1}, {3, 0}, {0, 3}}, {"a1", "a2", "m1", "a3"}, {"x", "x", "x", "x"}},
        {RegVersion(2, 1, 53), {{0, 0}, {2, 0}, {0, 2}}, {"a1", "f1", "a2"}, {"ap1", "fp1", "ap2"}},
        {RegVersion(2, 1, 53), {{1, 0}, {4, 1}, {3, 4}, {5, 0}}, {"a1", "a2", "m5", ""}, {"ap1", "ap2", "mp5", ""}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(VersionToText(r.firmware));
        auto info = DeviceBuilder(r.firmware).AI(unsigned(r.kindNumber.size())).RawOnly().Make();
        for (std::size_t i = 0; i < r.kindNumber.size(); ++i) {
            // Kind and number are put into the raw records before the build, which derives the
            // names from them.
            info->AIChannels[i].Kind = r.kindNumber[i].first;
            info->AIChannels[i].Number = r.kindNumber[i].second;
            info->AIChannels[i].ExprName2 = "x";  // untouched before the second variables exist
        }
        info->BuildDerivedTables();
        for (std::size_t i = 0; i < r.kindNumber.size(); ++i) {
            EXPECT_EQ(info->AIChannels[i].ExprName, r.first[i]) << i;
            EXPECT_EQ(info->AIChannels[i].ExprName2, r.second[i]) << i;
        }
    }
}

TEST(ExprSymbols, ChannelVariables) {
    // The same channels at every version, so a difference in the results comes from the firmware.
    // Both output types have one extra channel, so two analog outputs reach e2 and three discrete
    // ones r3.
    auto build = [](std::uint32_t fw) {
        return Load(DeviceBuilder(fw).AI(2).DI(2).AO(1, 1).DO(2, 1).PowerSupplies(2));
    };
    auto old = build(RegVersion(2, 1, 52));
    // Channels get their names whether or not the version offers them in expressions: e2 is named
    // here, yet e1 is refused a few lines below.
    EXPECT_EQ(old->DIChannels[1].ExprName, "d2");
    EXPECT_EQ(old->AOChannels[1].ExprName, "e2");
    EXPECT_EQ(old->DOChannels[2].ExprName, "r3");
    EXPECT_EQ(old->PowerSupplyChannels[1].ExprName, "ip2");
    EXPECT_EQ(old->CheckExpression("a1 + a2 + d1 + d2", 0).Type, ExprOk);
    EXPECT_EQ(old->CheckExpression("ap1", 0).Type, ExprErrUnknownIdent);
    EXPECT_EQ(old->CheckExpression("e1", 0).Type, ExprErrUnknownIdent);
    EXPECT_EQ(old->CheckExpression("d3", 0).Type, ExprErrUnknownIdent);

    // The outputs arrive in two steps: analog ones are accepted at 2.1.110, where r1 is still
    // unknown, and discrete ones by 2.1.128.120.
    auto ao = build(RegVersion(2, 1, 110));
    EXPECT_EQ(ao->CheckExpression("ap2 + e1 + e2", 0).Type, ExprOk);
    EXPECT_EQ(ao->CheckExpression("r1", 0).Type, ExprErrUnknownIdent);

    auto all = build(RegVersion(2, 1, 128, 120));
    EXPECT_EQ(all->CheckExpression("r1 + r2 + r3 + e2", 0).Type, ExprOk);
    EXPECT_EQ(all->CheckExpression("r4", 0).Type, ExprErrUnknownIdent);

    // The old line names the second variables but does not offer them.
    auto line22 = build(RegVersion(2, 2, 1));
    EXPECT_EQ(line22->AIChannels[0].ExprName2, "ap1");
    EXPECT_EQ(line22->CheckExpression("ap1", 0).Type, ExprErrUnknownIdent);
    EXPECT_EQ(line22->CheckExpression("e1", 0).Type, ExprErrUnknownIdent);
}

// The counts claim three analog and four discrete outputs, but there is one record of each. The
// build has to stop at the records, so e1 and r1 exist and e2 and r2 do not.
TEST(ExprSymbols, OutputCountsBeyondTheRecordsReadNothingPast) {
    auto info = DeviceBuilder(RegVersion(2, 1, 128, 120)).AO(1).DO(1).RawOnly().Make();
    info->AOCount = 3;  // more than the records, and no extra outputs to resize
    info->DOCount = 4;
    info->MaxExpressionLength = 255;
    info->BuildDerivedTables();
    // The record list must keep its size; growing it to match the count would hide the case being
    // tested.
    ASSERT_EQ(info->AOChannels.size(), 1u);
    EXPECT_EQ(info->CheckExpression("e1 + r1", 0).Type, ExprOk);
    EXPECT_EQ(info->ExprVariables().count("e2"), 0u);
    EXPECT_EQ(info->ExprVariables().count("r2"), 0u);
}

// A load leaves the symbols to their first use; what that use finds is
// what building them at once gives, also in a copy taken before it, and
// when several threads ask at the same time.
TEST(ExprSymbols, BuiltAtFirstUseAsAtOnce) {
    // A function and not a shared object, so that the three devices compared below are loaded
    // separately from equal builders.
    const auto device = [] {
        return DeviceBuilder(RegVersion(2, 1, 160, 120)).AI(6, 2).AO(2, 2).DI(8).DO(6, 2).PowerSupplies(2)
            .Blocks(0, 0, 4, 3, 2).Options(Bit(9) | Bit(19) | Bit(25) | Bit(27));
    };
    auto eager = Load(device());
    // Both tables are built explicitly here, as the reference for the devices that leave it to the
    // first use.
    eager->BuildExprFunctions();
    eager->BuildExprVariables();
    // Guards the comparisons below: two empty tables would also be equal.
    ASSERT_GT(eager->ExprVariables().size(), 20u);

    auto copy = std::make_unique<TRegInfo>();
    {
        // The source is destroyed at the end of this block, before the copy's symbols are asked
        // for, so the copy has to build them from its own data.
        auto loaded = Load(device());
        copy->Assign(*loaded);
    }
    EXPECT_EQ(FunctionNames(*copy), FunctionNames(*eager));
    EXPECT_EQ(VariableTexts(*copy), VariableTexts(*eager));

    // Nothing asks for the symbols before the threads start, so their first use falls inside the
    // threads. The expression needs both variables and functions.
    auto shared = Load(device());
    // The starting value -1 differs from ExprOk, so an answer that was not written shows up as a
    // failure. The vector is not resized afterwards, which keeps the references held by the
    // threads valid, and each thread writes its own element.
    std::vector<std::int32_t> answers(8, -1);
    std::vector<std::thread> threads;
    for (auto& answer : answers)
        threads.emplace_back([&shared, &answer] { answer = shared->CheckExpression("a1 + d8 * ctl1.sp + sin(e2)", 0).Type; });
    // The answers may be read only after the joins, which order the threads' writes before the
    // loop below.
    for (auto& t : threads) t.join();
    for (std::int32_t answer : answers) EXPECT_EQ(answer, ExprOk);
    EXPECT_EQ(VariableTexts(*shared), VariableTexts(*eager));

    // Cleared, a device has no symbols to build.
    shared->Clear();
    EXPECT_TRUE(shared->ExprVariables().empty());
    EXPECT_TRUE(shared->ExprFunctions().empty());
}

// First builds twice from the same fields, where appending to the old tables would show, then
// again after the fields change, where leftovers would show.
TEST(ExprSymbols, RebuildStartsFromScratch) {
    auto info = Load(DeviceBuilder(RegVersion(2, 1, 160, 120)).Options(Bit(25) | Bit(27)).Blocks(0, 0, 0, 0, 2));
    const auto variables = info->ExprVariables().size();
    const auto functions = FunctionNames(*info);
    info->BuildDerivedTables();
    EXPECT_EQ(info->ExprVariables().size(), variables);
    EXPECT_EQ(FunctionNames(*info), functions);

    // Takes the same object back to the oldest firmware without options. Its newer symbols were
    // already read above, so f2s, if, ctl1 or nv would still be found if the rebuild kept old
    // entries.
    info->FirmwareVersion = RegVersion(1, 5, 0);
    info->Options = 0;
    info->BuildDerivedTables();
    EXPECT_EQ(info->ExprFunctions().count("f2s"), 0u);
    EXPECT_EQ(info->ExprFunctions().count("if"), 0u);
    EXPECT_EQ(info->ExprVariables().count("ctl1"), 0u);
    EXPECT_EQ(info->ExprVariables().count("nv"), 0u);
}

// Every symbol the table offers a device must pass its check, and the
// functions it withholds must not: what lists the symbols can rely on it.
TEST(ExprSymbols, TableAndCheckAgree) {
    const std::vector<DeviceBuilder> devices = {
        DeviceBuilder(RegVersion(1, 5, 0)),
        DeviceBuilder(RegVersion(2, 1, 50)).Options(Bit(20)),
        DeviceBuilder(RegVersion(2, 1, 90)).Options(Bit(19)),
        DeviceBuilder(RegVersion(2, 2, 1)).Options(Bit(25) | Bit(9)).Blocks(0, 0, 1, 1, 1).PowerSupplies(1),
        DeviceBuilder(RegVersion(2, 1, 160, 120))
            .Options(Bit(9) | Bit(19) | Bit(20) | Bit(25) | Bit(27))
            .Blocks(0, 0, 2, 2, 2)
            .PowerSupplies(2)
            .AO(1)
            .DO(1)
            .DI(1),
    };
    for (DeviceBuilder builder : devices) {
        auto info = builder.RawOnly().Make();
        // Two user tables are set on all the devices, but tb functions are expected only where
        // option bit 19 is on.
        info->UserTableCount = 2;
        info->MaxExpressionLength = 255;
        info->BuildDerivedTables();
        SCOPED_TRACE(VersionToText(info->FirmwareVersion));
        // A name counts as offered when one of its rows is present. Another row with the same name
        // that is absent on this device is then skipped below and not expected to be refused.
        std::set<std::string> offered;
        for (const TExprFunctionRow& row : ExprFunctionRows()) {
            if (!IsExprFunctionPresent(row, *info)) continue;
            offered.insert(row.Name);
            std::string call = std::string(row.Name) + "(";
            // Calls with the smallest count the row allows: a MinArgs of 3 gives "(a, a, a)" after
            // the name.
            for (unsigned i = 0; i < row.MinArgs; ++i) call += i ? ", a" : "a";
            call += ")";
            // The row's own level is passed as the strings flag, so string functions are tried
            // where strings are allowed.
            EXPECT_EQ(info->CheckExpression(call, row.Level).Type, ExprOk) << call;
        }
        for (const TExprFunctionRow& row : ExprFunctionRows()) {
            if (offered.count(row.Name)) continue;
            // Strings are allowed here, so a refusal cannot come from the level; the name itself
            // has to be unknown. One argument is enough, as the expected type is the unknown name
            // and not the count.
            EXPECT_EQ(info->CheckExpression(std::string(row.Name) + "(a)", 1).Type,
                      ExprErrUnknownFunc)
                << row.Name;
        }
        for (const TExprVariableRow& row : ExprVariableRows()) {
            // Only rows with a fixed list of names can be tried literally; the others are passed
            // over here.
            if (row.Source != TExprVarSource::Names) continue;
            // Compares two truth values, so it works both ways: a name the row offers must pass,
            // and one it withholds must be refused.
            for (const char* name : row.Names)
                EXPECT_EQ(info->CheckExpression(name, 0).Type == ExprOk, row.Present(*info)) << name;
        }
    }
}
