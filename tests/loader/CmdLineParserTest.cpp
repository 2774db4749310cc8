/*
 * Feeds command lines to the parser, as one text or as an argument vector, and checks how they
 * sort into switches and positional parameters. Most typed getters are then run on parameter
 * records built by hand, so a failure there points at the conversion and not at the splitting.
 * Outcome turns each integer or index result into a short text, which lets accepted and refused
 * values share one table. The float and date tests set the global format settings before
 * converting, because the accepted spelling depends on them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "loader/Cmdlineparser.h"
#include "platform/DateTime.h"
#include "platform/FormatSettings.h"

namespace {

struct SplitCase {
    const char* Label;
    const char* CommandLine;
    std::vector<std::string> Positional;
    // Doubles as the list of names to ask the parser for, so the comparison covers just the
    // switches named here.
    std::map<std::string, std::string> Switches;  // name -> value
};

// Stores each hit under the name the parser returned, not the one asked for. A missing switch
// leaves the map shorter than expected and fails the comparison.
std::map<std::string, std::string> StoredSwitches(const TCmdLineParser& parser,
                                                  const std::map<std::string, std::string>& names) {
    std::map<std::string, std::string> found;
    for (const auto& [name, value] : names) {
        const TCmdLineParameter p = parser.GetParameter(name);
        if (p.Present) found[p.Name] = p.Value;
    }
    return found;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SplitCase.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.Label; }

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, SortsParametersIntoSwitchesAndPositionals) {
    const SplitCase& c = GetParam();
    TCmdLineParser parser;
    parser.Parse(c.CommandLine);
    EXPECT_EQ(parser.Positional(), c.Positional);
    EXPECT_EQ(StoredSwitches(parser, c.Switches), c.Switches);
}

// Labels become part of the test names, so they must be unique and hold only letters, digits or
// underscores. Quotes group text wherever they stand and are dropped: a""b gives ab, while a bare
// "" yields no parameter at all. A leading slash marks a switch in /a=1 but not in /dev/ttyUSB0 or
// //srv, where another slash follows. The literal after \x01 is split because C is a hex digit and
// would otherwise join the escape.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, SplitTest,
    ::testing::Values(
        SplitCase{"FirstOccurrenceWins", "prog -a=5 -a=7", {}, {{"a", "5"}}},
        SplitCase{"QuotesInsideValueKeepBlank",
                  "prog -d=\"01.02.2024 10:30\" COM1",
                  {"COM1"},
                  {{"d", "01.02.2024 10:30"}}},
        SplitCase{"QuotesAnywhereInParameter", "prog -d=01.02.\"2024 10\":30 a\"\"b",
                  {"ab"}, {{"d", "01.02.2024 10:30"}}},
        SplitCase{"TwoQuotesAreSkipped", "prog \"\" COM1 \"\" -a=1", {"COM1"}, {{"a", "1"}}},
        SplitCase{"LoneQuoteAtEndEndsParse", "prog COM1 \"", {"COM1"}, {}},
        SplitCase{"EmptyValue", "prog -x= -y", {}, {{"x", ""}, {"y", ""}}},
        SplitCase{"ValueKeepsLaterEquals", "prog -k=a=b=c", {}, {{"k", "a=b=c"}}},
        SplitCase{"LoneMarksArePositional", "prog - /", {"-", "/"}, {}},
        SplitCase{"SlashSwitches", "prog /a=1 /help", {}, {{"a", "1"}, {"help", ""}}},
        SplitCase{"CyrillicPositionalKeepsFirstLetter", "prog Архив -ch=АВ1,АЕ1", {"Архив"},
                  {{"ch", "АВ1,АЕ1"}}},
        SplitCase{"QuotedProgramPathWithBlanks", "\"/opt/my tools/prog\" -a=3 COM2", {"COM2"},
                  {{"a", "3"}}},
        SplitCase{"ControlCharactersSeparate", "prog\t-a=1\r\n\x01" "COM2", {"COM2"},
                  {{"a", "1"}}},
        SplitCase{"AbsolutePathsArePositional", "prog /dev/ttyUSB0 -csv=/tmp/out //srv",
                  {"/dev/ttyUSB0", "//srv"}, {{"csv", "/tmp/out"}}},
        SplitCase{"OnlyProgramPath", "prog", {}, {}},
        SplitCase{"EmptyText", "", {}, {}}),
    [](const auto& info) { return std::string(info.param.Label); });

// A name must also match in full: "clean" does not find "cleanup".
TEST(CmdLineParser, NamesAreCaseSensitive) {
    TCmdLineParser parser;
    parser.Parse("prog -M=tcp -cleanup");
    EXPECT_FALSE(parser.GetParameter("m").Present);
    EXPECT_TRUE(parser.GetParameter("M").Present);
    EXPECT_FALSE(parser.GetParameter("Cleanup").Present);
    EXPECT_FALSE(parser.GetParameter("clean").Present);
    EXPECT_TRUE(parser.GetParameter("cleanup").Present);
}

TEST(CmdLineParser, AbsentSwitchKeepsAskedName) {
    TCmdLineParser parser;
    parser.Parse("prog -a=1");
    const TCmdLineParameter p = parser.GetParameter("b");
    EXPECT_FALSE(p.Present);
    EXPECT_EQ(p.Name, "b");
    EXPECT_EQ(p.Value, "");
}

// The general exception is expected here, as there is no switch name to report. Clauses are tried
// in order, so the switch error comes first to expose the wrong kind. ADD_FAILURE doesn't stop the
// loop, so the remaining lines still run.
TEST(CmdLineParser, SwitchWithoutNameIsRefused) {
    for (const char* line : {"prog -=5", "prog /=", "prog COM1 -a=2 -="}) {
        TCmdLineParser parser;
        try {
            parser.Parse(line);
            ADD_FAILURE() << line << ": no exception";
        } catch (const ECmdLineParserSwitchError&) {
            ADD_FAILURE() << line << ": wrong kind";
        } catch (const ECmdLineParserException& e) {
            EXPECT_EQ(e.Message(), "Parameter name not specified") << line;
        }
    }
    // What came before the bad switch stays stored.
    TCmdLineParser parser;
    // Parameters are stored as they are read: a is kept, the throw comes at "-=", and b is never
    // reached.
    EXPECT_THROW(parser.Parse("prog COM1 -a=2 -= -b=3"), ECmdLineParserException);
    EXPECT_EQ(parser.GetParameter("a").Value, "2");
    EXPECT_FALSE(parser.GetParameter("b").Present);
}

// Each element is one finished parameter, so blanks and quotes inside it survive. The program path
// and the empty element are left out of the positionals.
TEST(CmdLineParser, ArgumentVectorIsNotSplitAgain) {
    const char* argv[] = {"/usr/bin/prog", "-a=5", "-a=7", "", "-d=01.02.2024 10:30",
                          "/dev/ttyS0", "my \"dir\"", "-"};
    TCmdLineParser parser;
    parser.Parse(static_cast<int>(std::size(argv)), argv);
    EXPECT_EQ(parser.GetParameter("a").Value, "5");
    EXPECT_EQ(parser.GetParameter("d").Value, "01.02.2024 10:30");
    EXPECT_EQ(parser.Positional(), (std::vector<std::string>{"/dev/ttyS0", "my \"dir\"", "-"}));

    const char* bad[] = {"prog", "-=1"};
    TCmdLineParser refused;
    EXPECT_THROW(refused.Parse(2, bad), ECmdLineParserException);
}

// The position is both input and output: each call resumes where the last one stopped. At the end
// of the text the result is empty.
TEST(GetNextParam, StepsThroughTheText) {
    const std::string text = "  one \"t w o\"\tthree";
    std::size_t pos = 0;
    EXPECT_EQ(GetNextParam(text, pos), "one");
    EXPECT_EQ(GetNextParam(text, pos), "t w o");
    EXPECT_EQ(GetNextParam(text, pos), "three");
    EXPECT_EQ(pos, text.size());
    EXPECT_EQ(GetNextParam(text, pos), "");
}

// ---- Typed getters ----

TCmdLineParameter Given(const char* value) { return TCmdLineParameter{true, "s", value}; }
// Bears the same name "s" as Given, which Outcome checks in the errors it catches.
const TCmdLineParameter Absent{false, "s", ""};

// Runs a getter and reports "value:<result>", "switch" or "value-error".
template <class F>
std::string Outcome(F&& getter) {
    // The value error is tried before the switch error, so a bad value can't be reported as
    // "switch". Other exceptions pass through and fail the test.
    try {
        return "value:" + std::to_string(getter());
    } catch (const ECmdLineParserSwitchValueError& e) {
        EXPECT_EQ(e.SwitchName(), "s");
        return "value-error";
    } catch (const ECmdLineParserSwitchError& e) {
        EXPECT_EQ(e.SwitchName(), "s");
        EXPECT_EQ(e.Message(), "");
        return "switch";
    }
}

struct GetterCase {
    // Empty text can't mark a missing switch, since a switch with an empty value is a case of its
    // own.
    std::string Value;  // "<absent>" for a switch not given
    std::string Expected;
};

TCmdLineParameter Param(const std::string& value) {
    return value == "<absent>" ? Absent : Given(value.c_str());
}

// The arguments are minimum, maximum and default, with both limits allowed: 247 passes and 248 is
// refused. The default serves only an absent switch, not an empty one.
TEST(CmdLineParameter, AsInteger) {
    const GetterCase cases[] = {
        {"<absent>", "value:1"}, {"1", "value:1"},         {"247", "value:247"},
        {"0", "value-error"},    {"248", "value-error"},   {"", "value-error"},
        {"12a", "value-error"},  {"-1", "value-error"},    {"2147483648", "value-error"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Outcome([&] { return Param(c.Value).AsInteger(1, 247, 1); }), c.Expected)
            << "value " << c.Value;
    // The largest 32-bit value is still read; one more, in the table above, is a value error and
    // does not wrap.
    EXPECT_EQ(Outcome([] { return Given("2147483647").AsInteger(0, 2147483647, 0); }),
              "value:2147483647");
}

// The result is the zero-based place in the list, so "none" gives 0. Matching is exact, including
// case and trailing blanks.
TEST(CmdLineParameter, AsIndex) {
    const GetterCase withDefault[] = {
        {"<absent>", "value:2"}, {"none", "value:0"},      {"even", "value:2"},
        {"EVEN", "value-error"}, {"Even", "value-error"},  {"", "value-error"},
        {"even ", "value-error"},
    };
    for (const auto& c : withDefault)
        EXPECT_EQ(Outcome([&] { return Param(c.Value).AsIndexDef({"none", "odd", "even"}, 2); }),
                  c.Expected)
            << "value " << c.Value;

    // Without a default, an absent switch is a switch error. A repeated entry gives its first
    // place, and an empty list refuses every value.
    EXPECT_EQ(Outcome([] { return Absent.AsIndex({"rtu", "tcp", "dir"}); }), "switch");
    EXPECT_EQ(Outcome([] { return Given("tcp").AsIndex({"rtu", "tcp", "dir"}); }), "value:1");
    EXPECT_EQ(Outcome([] { return Given("x").AsIndex({"a", "x", "x"}); }), "value:1");
    EXPECT_EQ(Outcome([] { return Given("x").AsIndex({}); }), "value-error");
}

// The default 7 differs from every parsed result in the table, so it can't be mistaken for one.
// "120,5" is well formed but above the maximum.
TEST(CmdLineParameter, AsFloatUsesTheSettingsSeparator) {
    rtl::ScopedFormatSettings scoped;
    scoped.Settings().DecimalSeparator = ',';
    const struct {
        std::string Value;
        bool Accepted;
        double Expected;
    } cases[] = {
        {"<absent>", true, 7}, {"0", true, 0},        {"120", true, 120},  {"1,5", true, 1.5},
        {"120,5", false, 0},   {"-0,1", false, 0},    {"1.5", false, 0},   {"", false, 0},
        {"NaN", false, 0},     {"abc", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        const TCmdLineParameter p = Param(c.Value);
        if (c.Accepted) {
            EXPECT_DOUBLE_EQ(p.AsFloat(0, 120, 7), c.Expected);
        } else {
            try {
                p.AsFloat(0, 120, 7);
                ADD_FAILURE() << "accepted";
            } catch (const ECmdLineParserSwitchValueError& e) {
                EXPECT_EQ(e.SwitchValue(), c.Value);
            }
        }
    }
    // The separator is read at each call, so the spelling refused above is now accepted.
    scoped.Settings().DecimalSeparator = '.';
    EXPECT_DOUBLE_EQ(Given("1.5").AsFloat(0, 120, 0), 1.5);
}

TEST(CmdLineParameter, AsDateTime) {
    rtl::ScopedFormatSettings scoped;
    scoped.Settings().ShortDateFormat = "dd.MM.yyyy";
    scoped.Settings().DateSeparator = '.';
    scoped.Settings().TimeSeparator = ':';
    // Dates count in days and times are fractions of a day, so the expected moments are plain
    // sums: 10:30 adds 0.4375.
    const rtl::TDateTime day = rtl::EncodeDate(2024, 2, 1);
    // Needed for the two-digit year, which is expected in the current century: integer division
    // turns 2024 into 2000, and 24 is added.
    int thisYear = 0, m = 0, d = 0;
    rtl::DecodeDate(rtl::Date(), thisYear, m, d);
    const struct {
        std::string Value;
        bool Accepted;
        rtl::TDateTime Expected;
    } cases[] = {
        {"01.02.2024", true, day},
        {"1.2.2024", true, day},
        {"01.02.2024 10:30", true, day + rtl::EncodeTime(10, 30, 0, 0)},
        {" 01.02.2024   10:30:15 ", true, day + rtl::EncodeTime(10, 30, 15, 0)},
        {"01.02.2024 10:30:15.250", true, day + rtl::EncodeTime(10, 30, 15, 250)},
        {"29.02.2024", true, rtl::EncodeDate(2024, 2, 29)},
        {"01.02.24", true, rtl::EncodeDate(thisYear / 100 * 100 + 24, 2, 1)},
        {"29.02.2023", false, 0},
        {"01.13.2024", false, 0},
        {"01.02.2024 24:00", false, 0},
        {"01.02.2024 10", false, 0},
        {"01.02.2024x", false, 0},
        {"01/02/2024", false, 0},
        {"2024", false, 0},
        {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        const TCmdLineParameter p = Given(c.Value.c_str());
        if (c.Accepted) {
            // The tolerance is under a tenth of a millisecond, so the .250 case is still checked
            // to the millisecond.
            EXPECT_NEAR(p.AsDateTime(), c.Expected, 1e-9);
        } else {
            EXPECT_THROW(p.AsDateTime(), ECmdLineParserSwitchValueError);
        }
    }
    EXPECT_EQ(Outcome([] { return Absent.AsDateTime(); }), "switch");

    // The order of the fields follows the short date picture.
    scoped.Settings().ShortDateFormat = "yyyy-MM-dd";
    // Must change along with the picture: the dotted date below is now refused, while 2024-02-01
    // gives the same day as before.
    scoped.Settings().DateSeparator = '-';
    EXPECT_NEAR(Given("2024-02-01 08:05").AsDateTime(), day + rtl::EncodeTime(8, 5, 0, 0), 1e-9);
    EXPECT_THROW(Given("01.02.2024").AsDateTime(), ECmdLineParserSwitchValueError);
}

// Goes through a real parse, so the name in the error comes from the command line. 60 exceeds the
// maximum of 10 and is reported as the original text.
TEST(CmdLineParameter, ValueErrorCarriesNameAndValueUnchanged) {
    TCmdLineParser parser;
    parser.Parse("prog -o=60");
    try {
        parser.GetParameter("o").AsInteger(1, 10, 1);
        FAIL() << "accepted";
    } catch (const ECmdLineParserSwitchValueError& e) {
        EXPECT_EQ(e.SwitchName(), "o");
        EXPECT_EQ(e.SwitchValue(), "60");
    }
}

}  // namespace
