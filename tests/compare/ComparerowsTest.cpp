#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compare/Comparerows.h"
#include "platform/Exception.h"
#include "platform/StringList.h"

namespace {

// A row that records when it is destroyed, to see a group free each child
// once and in order.
class ProbeRow : public TDRowItemBase {
public:
    ProbeRow(std::string caption, std::vector<std::string>& log) : TDRowItemBase(std::move(caption)), FLog(log) {}
    ~ProbeRow() override { FLog.push_back(Caption); }
    int RowCount() const override { return 1; }
    void Render(std::string& html, int, bool) const override { html += Caption; }

private:
    std::vector<std::string>& FLog;
};

std::unique_ptr<TDRowItem> Row(const std::string& caption) {
    return std::make_unique<TDRowItem>(caption, true, "v", true, "v", true, 0);
}

std::string Rendered(const TDRowItemBase& item, int level, bool alternate = false) {
    std::string html;
    item.Render(html, level, alternate);
    return html;
}

std::string RangeErrorOf(const TDRowItemBase& item, int level) {
    try {
        Rendered(item, level);
    } catch (const rtl::ERangeError& e) {
        return e.Message();
    }
    return "no error";
}

}  // namespace

// ---- Ownership and row counts ----

TEST(CompareRowsTest, GroupFreesEveryChildOnceInOrder) {
    std::vector<std::string> log;
    {
        auto top = std::make_unique<TDRowItemGroup>("section", "id_sec");
        top->Add(std::make_unique<ProbeRow>("a", log));
        auto& inner = top->Add(std::make_unique<TDRowItemGroup>("channel", ""));
        inner.Add(std::make_unique<ProbeRow>("b", log));
        auto& deeper = inner.Add(std::make_unique<TDRowItemGroup>("event", ""));
        deeper.Add(std::make_unique<ProbeRow>("c", log));
        deeper.Add(Row("d"));
        top->Add(std::make_unique<ProbeRow>("e", log));
        // 1 + a + (1 + b + (1 + c + d)) + e
        EXPECT_EQ(top->RowCount(), 8);
        EXPECT_EQ(inner.RowCount(), 5);
        EXPECT_EQ(deeper.RowCount(), 3);
        EXPECT_TRUE(log.empty());
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "c", "e"}));
}

TEST(CompareRowsTest, RowKeepsOnlyThePresentSidesText) {
    const TDRowItem both("p", true, "a<b", true, "c", true, 0);
    EXPECT_EQ(both.RowCount(), 1);
    EXPECT_EQ(both.LeftText, "a&lt;b");
    EXPECT_EQ(both.RightText, "c");

    const TDRowItem raw("p", true, "a<BR>b", false, "ignored", false, 1);
    EXPECT_EQ(raw.LeftText, "a<BR>b");
    EXPECT_EQ(raw.RightText, "");

    rtl::TStringList left;
    left.Add("");
    left.Add("x<y");
    left.Add("");
    left.Add("z");
    const TDRowItem lines("p", true, &left, false, nullptr, false);
    // A typed "<a href=...>" in a line must not turn into markup.
    EXPECT_EQ(lines.LeftText, "x&lt;y<BR><BR>z");
    EXPECT_EQ(lines.RightText, "");
    EXPECT_THROW(TDRowItem("p", false, nullptr, true, nullptr, false), rtl::EAbort);
}

TEST(CompareRowsTest, RowIsEqualExactlyWhenItsShownTextsAre) {
    struct Case {
        std::string left, right;
        int rawHtml;
        bool equal;
    };
    const std::vector<Case> cases = {
        {"100,0", "100,0", 0, true},
        {"100,0", "100,00", 0, false},
        {"0,0 ... 100,0 кПа", "0,0 ... 100,0 МПа", 0, false},
        {"", "", 0, true},
        {"", " ", 0, false},
        // A link reads as its text, wherever it leads.
        {"<a href=\"#id_ai1\">АВ1</a> (Давление)", "<a href=\"#id_ai2\">АВ1</a> (Давление)", 1, true},
        {"<a href=\"#id_ai1\">АВ1</a> (Давление)", "<a href=\"#id_ai1\">АВ1</a> (Давление пара)", 1, false},
        {"a<BR>b", "a<br>b", 1, true},
        {"a<BR>b", "ab", 1, false},
        // An escaped "<" is text, not a tag to skip.
        {"a<b>", "a", 0, false},
    };
    for (const Case& k : cases) {
        const TDRowItem row("p", true, k.left, true, k.right, true, k.rawHtml);
        EXPECT_EQ(row.Equal, k.equal) << k.left << " | " << k.right;
    }
    rtl::TStringList lines;
    lines.Add("a");
    lines.Add("b");
    EXPECT_TRUE(TDRowItem("p", true, &lines, true, &lines, true).Equal);
    EXPECT_EQ(ShownText(TDRowItem("p", true, &lines, false, nullptr, false).LeftText), "a\nb");
    // Uncompared rows are never equal, whatever they show.
    EXPECT_FALSE(TDRowItem("p", true, "x", false, "x", false, 0).Equal);
}

// ---- Rendering ----

TEST(CompareRowsTest, RowCellsByState) {
    struct Case {
        bool hasLeft, hasRight, compared;
        std::string right;
        bool alternate;
        std::string cells;
    };
    const std::vector<Case> cases = {
        {true, true, true, "l", false,
         "<TD class=vname1 COLSPAN=5>p</TD><TD class=vleft1>l</TD><TD class=cmpre1>=</TD><TD class=vright1>l</TD>"},
        {true, true, true, "r", true,
         "<TD class=vname2 COLSPAN=5>p</TD><TD class=vleft2>l</TD><TD class=cmprne>&#8800;</TD>"
         "<TD class=vright2>r</TD>"},
        {false, true, false, "r", false,
         "<TD class=vname1 COLSPAN=5>p</TD><TD class=vna></TD><TD class=cmpre1></TD><TD class=vright1>r</TD>"},
    };
    for (const Case& k : cases) {
        const TDRowItem row("p", k.hasLeft, "l", k.hasRight, k.right, k.compared, 0);
        EXPECT_EQ(Rendered(row, 0, k.alternate), k.cells + "</TR>\n");
    }
    EXPECT_NE(Rendered(*Row("p"), 4).find("COLSPAN=1>"), std::string::npos);
    EXPECT_EQ(RangeErrorOf(*Row("p"), 5), "Maximum level 6");
}

TEST(CompareRowsTest, GroupHeadingStripAndShadedChildren) {
    TDRowItemGroup empty("Программа", "id_prog");
    EXPECT_EQ(Rendered(empty, 0), "<TD class=tdl1h COLSPAN=8><a name=\"id_prog\">Программа</a></TD></TR>\n");

    TDRowItemGroup section("S", "");
    for (const char* caption : {"a", "b", "c"}) section.Add(Row(caption));
    EXPECT_EQ(Rendered(section, 0),
              "<TD class=tdl1h COLSPAN=8>S</TD></TR>\n"
              "<TR><TD class=tdl1v ROWSPAN=3>&nbsp;</TD>"
              "<TD class=vname1 COLSPAN=4>a</TD><TD class=vleft1>v</TD><TD class=cmpre1>=</TD><TD class=vright1>v</TD></TR>\n"
              "<TR><TD class=vname2 COLSPAN=4>b</TD><TD class=vleft2>v</TD><TD class=cmpre2>=</TD><TD class=vright2>v</TD></TR>\n"
              "<TR><TD class=vname1 COLSPAN=4>c</TD><TD class=vleft1>v</TD><TD class=cmpre1>=</TD><TD class=vright1>v</TD></TR>\n");

    // A group at level 3 puts its rows at level 4; one at level 4 has no room.
    TDRowItemGroup deep("D", "");
    deep.Add(Row("x"));
    const std::string level3 = Rendered(deep, 3);
    EXPECT_NE(level3.find("tdl4h COLSPAN=5"), std::string::npos) << level3;
    EXPECT_NE(level3.find("vname1 COLSPAN=1>x"), std::string::npos) << level3;
    EXPECT_EQ(RangeErrorOf(deep, 4), "Maximum level 5");
}
