// The expression help page: its sections per device and, above all, that
// every name it offers is one the expression check accepts.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "model/Qeuri.h"
#include "model/Regconfig.h"
#include "model/Regmathhelpunit.h"
#include "platform/Text.h"
#include "support/ConfigBuilder.h"

using testsupport::ConfigBuilder;

namespace {


// Gives the option mask with bit n set; the device makers below combine such masks with |.
constexpr std::uint32_t Bit(unsigned n) { return 1u << n; }

// Converts the page's UTF-16 text to UTF-8, so that the narrow literals the tests search for,
// Cyrillic ones included, match byte for byte. The defaults give kind 6, for which the page has no
// row for the current channel, and no string functions.
std::string Page(const TRegConfig& config, int kind = 6, int strings = 0,
                 const std::u16string& channel = u"Канал 1") {
    TMathHelpWriter w;
    MakeMathHelpPage(w, config, kind, strings, channel);
    return rtl::Utf16ToUtf8(w.Text());
}

// The ampersand entity comes last in the table: decoded first, an escaped "&amp;lt;" would turn
// into "&lt;" and then wrongly into "<". The search restarts from the beginning after a
// replacement and still ends, as a replacement shortens the text.
std::string HtmlDecode(std::string s) {
    static const std::pair<const char*, const char*> Entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [from, to] : Entities)
        for (std::size_t p; (p = s.find(from)) != std::string::npos;) s.replace(p, std::strlen(from), to);
    return s;
}

struct TLink {
    std::string Path;
    std::map<std::string, std::string> Params;
};

// Collects the page's app: links whose path is the one asked for, in page order, with their query
// parameters. The tests below ask for "var" and "func".
std::vector<TLink> AppLinks(const std::string& page, const std::string& path) {
    std::vector<TLink> links;
    const std::string open = "href=\"app:";
    for (std::size_t p = page.find(open); p != std::string::npos; p = page.find(open, p + 1)) {
        // The search text is ten characters long and its last four are "app:", so begin is p + 6,
        // the start of the scheme, and the URI is parsed with it.
        const std::size_t begin = p + open.size() - 4;
        // Decoding has to come before parsing: "name=min&amp;argc=2" splits into name and argc
        // once its ampersand is a plain one.
        TQeURI uri(HtmlDecode(page.substr(begin, page.find('"', begin) - begin)));
        if (uri.Path != path) continue;
        TLink link{uri.Path, {}};
        // A repeated parameter would overwrite the earlier value, so the size checks in the tests
        // count distinct names.
        for (const auto& [name, value] : uri.GetQueryParams()) link.Params[name] = value;
        links.push_back(link);
    }
    return links;
}

// The search moves on by one character after a hit, so overlapping occurrences are counted too.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Operator symbols are offered as names to insert; each stands for a use.
const std::map<std::string, std::string> OperatorUses = {
    {"()", "(1)"},   {"-", "1-2"},    {"^", "1^2"},    {"*", "1*2"},   {"/", "1/2"},
    {"%", "1%2"},    {"+", "1+2"},    {"!", "!1"},     {"<", "1<2"},   {">", "1>2"},
    {"<=", "1<=2"},  {">=", "1>=2"},  {"=", "1=2"},    {"!=", "1!=2"}, {"&&", "1&&2"},
    {"||", "1||2"},  {"?:", "1?2:3"},
};

// Joins argc ones with commas: "min" and 2 give "min(1,1)", and 0 gives "min()".
std::string CallWithArgs(const std::string& name, int argc) {
    std::string s = name + "(";
    for (int i = 0; i < argc; ++i) s += i ? ",1" : "1";
    return s + ")";
}

// Holds the maker and not a finished config, so a test builds the device when it reaches it and no
// device is built while the static table is set up.
struct TDeviceCase {
    const char* Title;
    std::unique_ptr<TRegConfig> (*Make)();
};

// The synthetic devices leave the code room of an expression unset, and
// take the schedule and user-table counts after the symbols were built.
std::unique_ptr<TRegConfig> WithRoom(std::unique_ptr<TRegConfig> config) {
    config->Info.MaxExpressionLength = 200;
    config->Info.BuildExprFunctions();
    config->Info.BuildExprVariables();
    return config;
}

std::unique_ptr<TRegConfig> Old15() { return WithRoom(ConfigBuilder(RegVersion(1, 5, 0)).AI(4).DI(2).Make()); }
// The regulators matter here: the sections test looks for sps2 and pv1 on this version and expects
// no ctl1.
std::unique_ptr<TRegConfig> Fw2150() {
    return WithRoom(ConfigBuilder(RegVersion(2, 1, 50)).AI(6).AO(2).DI(4).DO(2).Regulators(2).Make());
}
std::unique_ptr<TRegConfig> Fw2151() {
    return WithRoom(ConfigBuilder(RegVersion(2, 1, 51)).AI(6).AO(2).DI(4).DO(2).Make());
}
std::unique_ptr<TRegConfig> Fw216003() {
    ConfigBuilder b(RegVersion(2, 1, 160, 3));
    b.AI(8).AO(2).DI(4).DO(4).PowerSupplies(2).Timers(3).Totalisers(2).Regulators(2).Schedule();
    // Both options bring in functions: bit 20 the group with rtp, bit 27 the string functions. The
    // config is then made from b, not from what the Device() chain returns.
    b.UserTables(2).Device().Options(Bit(20) | Bit(27));
    return WithRoom(b.Make());
}
std::unique_ptr<TRegConfig> Fw2161() {
    ConfigBuilder b(RegVersion(2, 1, 161, 0));
    b.AI(8).AO(2).DI(4).DO(4).PowerSupplies(2).Timers(3).Totalisers(3).Regulators(2).Schedule();
    b.UserTables(3).Device().Options(Bit(20) | Bit(27));
    return WithRoom(b.Make());
}
// Supplies, timers, totalisers and a schedule are configured on purpose: the sections test expects
// the page to leave them out on this line although the device has them.
std::unique_ptr<TRegConfig> Line22() {
    ConfigBuilder b(RegVersion(2, 2, 1, 0));
    b.AI(4).AO(2).DI(4).DO(4).PowerSupplies(2).Timers(2).Totalisers(2).Regulators(2).Schedule();
    return WithRoom(b.Make());
}

// 2.1.50 and 2.1.51 stand on both sides of a change in the functions: min, for one, takes exactly
// two arguments on the first and up to ten on the second.
const TDeviceCase Devices[] = {
    {"1.5", Old15},         {"2.1.50", Fw2150}, {"2.1.51", Fw2151},
    {"2.1.160.3", Fw216003}, {"2.1.161", Fw2161}, {"2.2 line", Line22},
};

}  // namespace

// Takes the names from the rendered page and feeds them back to the check of the same config. The
// strings flag goes to both, so a string function offered while strings are off would be refused
// and fail here.
TEST(ExprHelpPage, EveryLinkIsAcceptedByTheCheck) {
    for (const TDeviceCase& device : Devices) {
        const auto config = device.Make();
        for (int kind : {0, 1, 2, 3, 6}) {
            for (int strings : {0, 1}) {
                SCOPED_TRACE(std::string(device.Title) + " kind " + std::to_string(kind) +
                             " strings " + std::to_string(strings));
                const std::string page = Page(*config, kind, strings);
                const auto vars = AppLinks(page, "var");
                const auto funcs = AppLinks(page, "func");
                // Without these two assertions a page with no links would pass, as the loops below
                // would not run.
                ASSERT_FALSE(vars.empty());
                ASSERT_FALSE(funcs.empty());
                for (const TLink& link : vars) {
                    ASSERT_EQ(link.Params.size(), 1u);
                    const std::string& name = link.Params.at("name");
                    const auto op = OperatorUses.find(name);
                    // The link for "^" is checked as "1^2", since the symbol alone is no
                    // expression; a name such as pi is checked as it stands.
                    const std::string text = op != OperatorUses.end() ? op->second : name;
                    EXPECT_EQ(config->Info.CheckExpression(text, strings).Type, 0) << text;
                }
                for (const TLink& link : funcs) {
                    ASSERT_EQ(link.Params.size(), 2u);
                    const int argc = std::stoi(link.Params.at("argc"));
                    EXPECT_GT(argc, 0);
                    // The link's own argument count is what gets checked: p8 with argc=10 becomes
                    // a call with ten ones, and a wrong count would be refused.
                    const std::string call = CallWithArgs(link.Params.at("name"), argc);
                    EXPECT_EQ(config->Info.CheckExpression(call, strings).Type, 0) << call;
                }
            }
        }
    }
}

// Looks for plain substrings in the page for kind 6 with strings on. A needle without a closing
// character matches as a prefix, so "name=sm4" would also find its members.
TEST(ExprHelpPage, SectionsFollowTheDevice) {
    struct TCase {
        const char* Title;
        std::unique_ptr<TRegConfig> Config;
        std::vector<std::string> Present;
        std::vector<std::string> Absent;
    };
    std::vector<TCase> cases;
    // The closing quote in the tc needle keeps it from matching the functions tcm and tcg, which
    // this firmware has.
    cases.push_back({"no analog inputs", ConfigBuilder(RegVersion(2, 1, 140)).AI(0).DI(2).Make(),
                     {"Дискретные входы", "name=d2"},
                     {"Общие переменные", "Аналоговые входы", "name=tc\""}});
    // The two outputs exist and keep their section, but e1 becomes a variable at 2.1.110 and must
    // be missing here.
    cases.push_back({"outputs before 2.1.110", ConfigBuilder(RegVersion(2, 1, 100)).AI(2).AO(2).Make(),
                     {"Аналоговые выходы"},
                     {"name=e1", "Дискретные выходы"}});
    cases.push_back({"2.2 line", Line22(),
                     {"Регуляторы", "name=ctl1.m", "id_ctl_m", "Аналоговые выходы"},
                     {"Дискретные выходы", "Источники питания", "Сумматоры", "Таймеры",
                      "Расписание", "name=r1", "name=e1", "name=vlg"}});
    cases.push_back({"2.1.160.3",
                     Fw216003(),
                     {"name=ctl1.ru", "name=tmr3", "name=sch12", "name=ip2",
                      "name=r4", "name=e2", "name=tb2", "name=rtp", "name=ap1"},
                     {"Сумматоры", "name=sps1", "name=tb3", "name=log10"}});
    cases.push_back({"totalisers before their state",
                     WithRoom(ConfigBuilder(RegVersion(2, 1, 160, 6)).AI(1).Totalisers(1).Make()),
                     {"name=sm1.sum", "name=sm1.avg", "<TH COLSPAN=3>Переменная"},
                     {"name=sm1.m", "Состояние:<br>"}});
    cases.push_back({"2.1.161", Fw2161(), {"name=sm3.m", "name=sm3.avg", "Состояние:<br>"}, {"name=sm4"}});
    cases.push_back({"1.5",
                     Old15(),
                     {"name=log10", "name=min&amp;argc=2"},
                     {"name=if", "name=not", "name=p2", "name=ap1", "name=break"}});
    // The ampersand ends the name, so the needle means the function p itself and p8 does not
    // satisfy it.
    cases.push_back({"2.1.50 regulators",
                     Fw2150(),
                     {"name=sps2", "name=pv1", "name=p8&amp;argc=10", "COLSPAN=3>"},
                     {"name=ctl1", "name=p&amp;"}});
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title);
        const std::string page = Page(*c.Config, 6, 1);
        for (const std::string& p : c.Present) EXPECT_NE(page.find(p), std::string::npos) << p;
        for (const std::string& a : c.Absent) EXPECT_EQ(page.find(a), std::string::npos) << a;
    }
}

TEST(ExprHelpPage, CurrentChannelRowPerKind) {
    const auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(2).AO(1).DI(1).DO(1).Make();
    const std::string ai = Page(*config, 0, 0, u"Вход <1>");
    EXPECT_NE(ai.find("<TR><TD ALIGN=left></TD><TD ALIGN=left><a href=\"app:var?name=a\">a</a>"
                      "</TD><TD>Измеренное значение в текущем канале (Вход &lt;1&gt;)</TD></TR>"),
              std::string::npos);
    // The closing quote keeps a1 and a2 out of the count. Kinds 0 to 3 have exactly one row for
    // the current channel, kind 6 none.
    for (int kind : {0, 1, 2, 3, 6})
        EXPECT_EQ(Count(Page(*config, kind), "\"app:var?name=a\""), kind == 6 ? 0u : 1u) << kind;
}

// Puts the same label on five channels of different types. Escaped twice it would contain
// "&amp;amp;", left raw "A&B"; both are searched for apart from the count of five.
TEST(ExprHelpPage, UserLabelsAreEscapedOnceInEveryRowForm) {
    auto config = ConfigBuilder(RegVersion(2, 1, 161)).AI(2).DI(2).DO(2).Totalisers(1).Regulators(1).Make();
    config->AI[1].Label = "A&B";
    config->DI[0].Label = "A&B";
    config->DO[1].Label = "A&B";
    config->TTL[0].Label = "A&B";
    config->Ctl[0].Label = "A&B";
    const std::string page = Page(*config);
    EXPECT_EQ(Count(page, " (A&amp;B)"), 5u);
    EXPECT_EQ(page.find("&amp;amp;"), std::string::npos);
    EXPECT_EQ(page.find("A&B"), std::string::npos);
}

TEST(ExprHelpPage, VariableRowsAlternateAndRestartPerTable) {
    const auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(1).DI(3).Make();
    const std::string page = Page(*config);
    const std::size_t di = page.find("<CAPTION ALIGN=left>Дискретные входы");
    ASSERT_NE(di, std::string::npos);
    // Cutting from the caption to the next closing tag keeps rows of other tables from satisfying
    // the search.
    const std::string table = page.substr(di, page.find("</TABLE>", di) - di);
    const std::vector<std::string> rows = {"<TR><TD ALIGN=left><a href=\"app:var?name=d1\">",
                                           "<TR BGCOLOR=#f0f0f0><TD ALIGN=left><a href=\"app:var?name=d2\">",
                                           "<TR><TD ALIGN=left><a href=\"app:var?name=d3\">"};
    for (const std::string& r : rows) EXPECT_NE(table.find(r), std::string::npos) << r;
    // Function rows are never shaded.
    const std::size_t f = page.find("<CAPTION ALIGN=left>Функции");
    EXPECT_EQ(page.find("BGCOLOR", f), std::string::npos);
}

TEST(ExprHelpPage, StringsFlagGatesStringSections) {
    const auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(1).Make();
    // The option is set after Make, so the functions are rebuilt to take it in. With the option
    // on, the strings flag alone decides between the two pages.
    config->Info.Options |= Bit(27);
    config->Info.BuildExprFunctions();
    const std::string without = Page(*config, 6, 0);
    const std::string with = Page(*config, 6, 1);
    for (const char* s : {"id_str", "name=f2s", "name=fsn"}) {
        EXPECT_EQ(without.find(s), std::string::npos) << s;
        EXPECT_NE(with.find(s), std::string::npos) << s;
    }
}

TEST(ExprHelpPage, OperatorsAreTheOnesTheCheckKnows) {
    for (std::uint32_t fw : {RegVersion(2, 1, 50), RegVersion(2, 1, 51)}) {
        const auto config = WithRoom(ConfigBuilder(fw).AI(1).Make());
        const std::string page = Page(*config);
        EXPECT_EQ(page.find("x&lt;&gt;y"), std::string::npos);
        // The needles are in page form: the ampersands of && are escaped, while || and ?: need no
        // escaping.
        for (const char* s : {"x!=y", "x&amp;&amp;y", "x||y", "c?x:y"})
            EXPECT_NE(page.find(s), std::string::npos) << s;
        EXPECT_NE(config->Info.CheckExpression("1<>2", 0).Type, 0);
    }
}

TEST(ExprHelpPage, UserTableRowsNameTheirTables) {
    auto config = ConfigBuilder(RegVersion(2, 1, 140)).AI(1).UserTables(2).Make();
    const char name[] = "Tab";
    // The name starts at byte 4 of the header. Three letters are copied without the literal's
    // terminator, and the bytes after them stay as the builder left them.
    std::copy(name, name + 3, config->UserTables.Tables[1].Header.begin() + 4);
    const std::string page = Page(*config);
    // The closing tag right after the number shows that a table without a name gets no empty
    // brackets.
    EXPECT_NE(page.find("табличная функция №1</TD>"), std::string::npos);
    EXPECT_NE(page.find("табличная функция №2 (Tab)</TD>"), std::string::npos);
}

TEST(ExprHelpPage, PageIsWellFramed) {
    const auto config = Fw2161();
    const std::string page = Page(*config, 0, 1);
    // rfind with position 0 can match only at the start, so this checks how the page begins.
    EXPECT_EQ(page.rfind("<!DOCTYPE html><HTML lang=ru-ru><HEAD>", 0), 0u);
    EXPECT_NE(page.find("</BODY></HTML>"), std::string::npos);
    EXPECT_EQ(Count(page, "<TABLE WIDTH=100%"), Count(page, "</TBODY></TABLE>"));
    // An anchor defined twice would make the links to it ambiguous, hence exactly one. The device
    // has regulators and the page is made with strings on, so that the ctl and string anchors are
    // there to be counted.
    for (const char* a : {"id_num", "id_str", "id_const", "id_vars", "id_vars_1", "id_vars_2",
                          "id_ctl_m", "id_ctl_ru", "id_func", "id_oper"})
        EXPECT_EQ(Count(page, std::string("<a name=\"") + a + "\">"), 1u) << a;
}
