// Every page the programs write for their HTML pane, read by the pane's
// reader in its strict mode: nothing it writes may be skipped (a tag, an
// attribute, a value, a style), and no anchor named twice.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compare/Compareconfigs.h"
#include "configurator/core/Canchannelmap.h"
#include "configurator/core/Modbusregmap.h"
#include "confreport/Confightml.h"
#include "confreport/Htmlwriter.h"
#include "support/ConfigPageFixtures.h"
#include "ui/page/Htmlpage.h"

namespace {

using testsupport::Firmwares;
using testsupport::RichFixture;

constexpr std::uint32_t OptionCAN = 1u << 7;

std::vector<std::string> Unread(const std::string& page) {
    std::vector<std::string> unread;
    HtmlPage::ReadPage(page, {}, &unread);
    return unread;
}

// Every part, user tables with points and a CAN interface among them.
std::unique_ptr<TRegConfig> Fixture(std::uint32_t version) {
    auto c = RichFixture(version);
    c->Info.Options |= OptionCAN;
    for (TRegUserTable& t : c->UserTables.Tables) {
        t.SetName("Таблица <1>");
        t.Points = {{0.5f, 10}, {1.5f, 20}, {2.5f, 35}};
    }
    return c;
}

// The other side of a comparison: a label, a mode and a table changed.
std::unique_ptr<TRegConfig> Changed(std::uint32_t version) {
    auto c = Fixture(version);
    if (!c->AI.empty()) c->AI[0].Label = "Давление & «вход»";
    if (c->DO.size() > 1) c->DO[1].Mode = c->DO[1].Mode == 0 ? 1 : 0;
    if (!c->UserTables.Tables.empty()) c->UserTables.Tables[0].Points.push_back({3.5f, 50});
    return c;
}

}  // namespace

TEST(PageWritersRead, TheReaderReadsEveryPageTheProgramsWrite) {
    for (const auto& f : Firmwares) {
        SCOPED_TRACE(f.Name);
        const auto config = Fixture(f.Version);
        {
            TStringWriter w;
            ConfigToHtml(*config, "/var/archive/котельная.rcf", &w);
            EXPECT_EQ(Unread(w.Text()), std::vector<std::string>{}) << "configuration view";
        }
        {
            TStringWriter w;
            Configurator::BuildModbusRegMapHtml(w, *config);
            EXPECT_EQ(Unread(w.Text()), std::vector<std::string>{}) << "register map";
        }
        {
            TStringWriter w;
            Configurator::BuildCanChannelMapHtml(w, *config);
            EXPECT_EQ(Unread(w.Text()), std::vector<std::string>{}) << "CAN channel map";
        }
        std::string comparison;
        CompareConfigsToHtml(*config, *Changed(f.Version), "котельная.cfg", comparison, "TCP 127.0.0.1:502");
        EXPECT_NE(comparison.find("Давление &amp; «вход»"), std::string::npos);
        EXPECT_EQ(Unread(comparison), std::vector<std::string>{}) << "comparison";
    }
}

TEST(PageWritersRead, TheStrictReaderNamesWhatItSkips) {
    // What the check above would miss if the reader named nothing.
    const std::string page =
        "<html lang=ru><body text=red><style>td { color: red; text-shadow: 1px } a:hover { color: blue }</style>"
        "<p align=justify>x</p><h2><a name=top></a>Раз</h2><a name=top></a><div id=top>y</div>"
        "<table align=center border=1><tr><td colspan=x valign=baseline bgcolor=nocolor>&bogus; &amp;</td>"
        "<td style=\"float: left; color: red\">z</td></tr></table><blink>b</blink><img src=a.png alt=a>"
        "<font size=3 color=red>f</font><p style=\"text-indent: 0px\">ok</p>"
        // An id the style sheet selects names the look of many elements.
        "<style>table#look td { color: red }</style><table id=look><tr><td>1</td></tr></table>"
        "<table id=look><tr><td>2</td></tr></table></body></html>";
    const std::vector<std::string> expected = {
        "attribute LANG of <HTML>",
        "attribute TEXT of <BODY>",
        "style text-shadow: 1px",
        "selector a:hover",
        "anchor top twice",
        "anchor top twice",
        "attribute ALIGN of <TABLE>",
        "value COLSPAN=\"x\" of <TD>",
        "value VALIGN=\"baseline\" of <TD>",
        "value BGCOLOR=\"nocolor\" of <TD>",
        "entity &bogus;",
        "style float: left in <TD>",
        "tag <BLINK>",
        "tag <IMG>",
        "attribute SIZE of <FONT>",
    };
    EXPECT_EQ(Unread(page), expected);
    // A page read without asking loses nothing of its text for it.
    const HtmlPage::TPage read = HtmlPage::ReadPage(page);
    EXPECT_EQ(read.Anchors.size(), 2u);
    EXPECT_NE(HtmlPage::PlainText(read).find(u"&bogus; &"), std::u16string::npos);
}
