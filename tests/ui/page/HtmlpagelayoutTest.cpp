// Pages laid out with fixed-width text: where lines break, how wide the
// columns of a table come out, rows over several rows, a layout made a
// slice at a time against one made at once, and what lies under a point.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Text.h"
#include "ui/page/Htmlpagelayout.h"

using namespace HtmlPage;

namespace {

// Every character 10 px wide, a blank 5; lines 12 px high.
class TFixedMetrics final : public TTextMetrics {
public:
    double Width(std::uint16_t, std::u16string_view text) override {
        double w = 0;
        for (const char16_t c : text) w += c == u' ' ? 5 : 10;
        return w;
    }
    double Ascent(std::uint16_t) override { return 9; }
    double Descent(std::uint16_t) override { return 3; }
};

struct TShownLine {
    std::string Text;
    double X, Y;
    bool operator==(const TShownLine&) const = default;
};

std::string FragmentsText(const TPage& page, const TPageLayout& layout, const TLine& l) {
    std::u16string text;
    for (std::uint32_t k = l.FirstFragment; k < l.FirstFragment + l.FragmentCount; ++k) {
        const TFragment& f = layout.Fragment(k);
        text.append(page.Text, f.Start, f.Length);
    }
    return rtl::Utf16ToUtf8(text);
}

// The lines of the page in page order (by position), with what they show.
std::vector<TShownLine> Lines(const TPage& page, const TPageLayout& layout) {
    std::vector<TShownLine> out;
    layout.ForLines(-1e9, 1e9, [&](const TLine& l) {
        out.push_back({FragmentsText(page, layout, l), l.FragmentCount ? layout.Fragment(l.FirstFragment).X : l.X, l.Y});
    });
    std::sort(out.begin(), out.end(), [](const TShownLine& a, const TShownLine& b) {
        return a.Y != b.Y ? a.Y < b.Y : a.X < b.X;
    });
    return out;
}

std::vector<std::string> Texts(const std::vector<TShownLine>& lines) {
    std::vector<std::string> out;
    for (const TShownLine& l : lines) out.push_back(l.Text);
    return out;
}

struct TLaidPage {
    TPage Page;
    TFixedMetrics Metrics;
    TPageLayout Layout;
    TLaidPage(std::string_view html, double width) : Page(ReadPage(html)), Layout(Page, Metrics) {
        Layout.Begin(width);
        Layout.Finish();
    }
};

// The box of the cell whose text is `text`.
TRect CellBox(const TLaidPage& p, std::string_view text) {
    const std::u16string wanted = rtl::Utf8ToUtf16(text);
    for (const TTable& t : p.Page.Tables)
        for (const TCell& c : t.Cells) {
            if (p.Page.FlowText(p.Page.Flows[c.Flow]) != wanted) continue;
            // The box that holds the cell's first line.
            double lineX = 0, lineY = 0;
            p.Layout.ForLines(-1e9, 1e9, [&](const TLine& l) {
                if (l.Flow == c.Flow && l.TextStart == p.Page.Flows[c.Flow].TextStart) lineX = l.X, lineY = l.Y;
            });
            TRect found{};
            p.Layout.ForBoxes(-1e9, 1e9, [&](const TBoxItem& b) {
                if (b.Rect.X <= lineX && lineX < b.Rect.Right() && b.Rect.Y <= lineY && lineY < b.Rect.Bottom() &&
                    (found.W == 0 || b.Rect.W * b.Rect.H < found.W * found.H))
                    found = b.Rect;
            });
            return found;
        }
    ADD_FAILURE() << "no cell " << text;
    return {};
}

}  // namespace

TEST(HtmlPageLayout, LinesBreakBetweenWordsAndAfterHyphens) {
    struct Case {
        const char* Html;
        double Width;  // of the view; the page keeps 4 px either side
        std::vector<std::string> Lines;
    };
    const Case cases[] = {
        // 4 + "aaa bbb" (65) fits in 80 - 8; "ccc" goes down.
        {"<p>aaa bbb ccc</p>", 80, {"aaa bbb", "ccc"}},
        {"<p>aaa bbb ccc</p>", 500, {"aaa bbb ccc"}},
        // A word wider than the line stays whole.
        {"<p>abcdefghij xy</p>", 50, {"abcdefghij", "xy"}},
        {"<p>ab-cd ef</p>", 55, {"ab-", "cd ef"}},
        // Never before a digit: "-5" and "1/2" stay whole.
        {"<p>aa -5 1/2</p>", 40, {"aa", "-5", "1/2"}},
        {"<p>a/b</p>", 28, {"a/", "b"}},
        // The slashes of a link stay together.
        {"<p>a://b</p>", 46, {"a://", "b"}},
        {"<p><nobr>aaa bbb ccc</nobr></p>", 50, {"aaa bbb ccc"}},
        {"<p>aa<br>bb<br><br>cc</p>", 500, {"aa", "bb", "", "cc"}},
        {"<p>   </p><p>x</p>", 500, {"x"}},
    };
    for (const Case& c : cases) {
        const TLaidPage p(c.Html, c.Width);
        EXPECT_EQ(Texts(Lines(p.Page, p.Layout)), c.Lines) << c.Html;
    }
}

TEST(HtmlPageLayout, AlignmentMovesLinesWithinTheirBox) {
    const TLaidPage p("<p align=left>ab</p><p align=center>ab</p><p align=right>ab</p>", 108);
    const std::vector<TShownLine> lines = Lines(p.Page, p.Layout);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].X, 4);
    EXPECT_EQ(lines[1].X, 4 + (100 - 20) / 2);
    EXPECT_EQ(lines[2].X, 4 + 100 - 20);
    EXPECT_LT(lines[0].Y, lines[1].Y);
}

// A narrow table's headings wrap between words, never inside one.
TEST(HtmlPageLayout, HeadingsOfANarrowTableBreakOnlyBetweenWords) {
    const char* heads[] = {"Параметры", "Гистерезис", "Уставка", "Фильтр", "Запись в архив", "Задержка выкл"};
    std::string html = "<table border=1><tr>";
    for (const char* h : heads) html += std::string("<th>") + h + "</th>";
    html += "</tr></table>";
    const TLaidPage p(html, 260);
    std::vector<std::string> words;
    for (const char* h : heads) {
        const std::string s = h;
        std::size_t at = 0;
        while (at <= s.size()) {
            const std::size_t blank = std::min(s.find(' ', at), s.size());
            words.push_back(s.substr(at, blank - at));
            at = blank + 1;
        }
    }
    const std::vector<TShownLine> lines = Lines(p.Page, p.Layout);
    ASSERT_FALSE(lines.empty());
    for (const TShownLine& l : lines) {
        std::size_t at = 0;
        while (at <= l.Text.size()) {
            const std::size_t blank = std::min(l.Text.find(' ', at), l.Text.size());
            const std::string word = l.Text.substr(at, blank - at);
            EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;
            at = blank + 1;
        }
    }
    // And the table is as wide as its longest words need, wider than the view.
    EXPECT_GT(p.Layout.Width(), 260);
}

TEST(HtmlPageLayout, ColumnWidthsFromPercentPixelsAndText) {
    // A view of 408: the table gets 400, spacing 0, no borders, no padding.
    const char* base = "<style>td{padding:0px}</style>";
    struct Case {
        const char* Table;
        std::vector<std::pair<const char*, double>> Widths;
    };
    const Case cases[] = {
        {"<table width=100% cellspacing=0><tr><td width=25%>a</td><td width=75%>b</td></tr></table>",
         {{"a", 100}, {"b", 300}}},
        {"<table width=100% cellspacing=0><tr><td width=60>a</td><td>b</td></tr></table>", {{"a", 60}, {"b", 340}}},
        // Columns of their own width share what is left by how wide their text goes.
        {"<table width=100% cellspacing=0><tr><td>aaaaaaaaaa</td><td>bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb</td></tr></table>",
         {{"aaaaaaaaaa", 100}, {"bbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", 300}}},
        // Without a width the table is as wide as its text.
        {"<table cellspacing=0><tr><td>aaa</td><td>bb</td></tr></table>", {{"aaa", 30}, {"bb", 20}}},
        // Percentages that do not fit give way to the narrowest the text allows.
        {"<table width=100% cellspacing=0><tr><td width=1%>aaaaa</td><td width=99%>b</td></tr></table>",
         {{"aaaaa", 50}, {"b", 350}}},
        // A cell over two columns widens them both.
        {"<table cellspacing=0><tr><td colspan=2>cccccccccc</td></tr><tr><td>a</td><td>b</td></tr></table>",
         {{"a", 50}, {"b", 50}, {"cccccccccc", 100}}},
        // Spacing between cells and to the frame.
        {"<table width=100% cellspacing=4><tr><td width=50%>a</td><td width=50%>b</td></tr></table>",
         {{"a", 194}, {"b", 194}}},
    };
    for (const Case& c : cases) {
        const TLaidPage p(std::string(base) + c.Table, 408);
        for (const auto& [text, width] : c.Widths) EXPECT_EQ(CellBox(p, text).W, width) << c.Table << " " << text;
    }
}

TEST(HtmlPageLayout, CellsOverSeveralRowsMakeRoomAndFollowTheirAlignment) {
    const TLaidPage p(
        "<style>td{padding:0px}</style><table cellspacing=0>"
        "<tr><td rowspan=2 valign=top>aa<br>bb<br>cc<br>dd</td><td>r1</td></tr>"
        "<tr><td>r2</td></tr>"
        "<tr><td valign=bottom>x<br>y</td><td>r3</td></tr></table>",
        408);
    const TRect tall = CellBox(p, "aa\nbb\ncc\ndd");
    const TRect r1 = CellBox(p, "r1"), r2 = CellBox(p, "r2"), r3 = CellBox(p, "r3");
    EXPECT_EQ(tall.H, 48);
    // The two rows share the height the tall cell needs.
    EXPECT_EQ(r1.H + r2.H, 48);
    EXPECT_EQ(r2.Y, r1.Bottom());
    EXPECT_EQ(r3.Y, tall.Bottom());
    // "r3" sits in the middle of its two-line row.
    const std::vector<TShownLine> lines = Lines(p.Page, p.Layout);
    const auto lineOf = [&](const char* text) {
        for (const TShownLine& l : lines)
            if (l.Text == text) return l;
        ADD_FAILURE() << text;
        return TShownLine{};
    };
    EXPECT_EQ(lineOf("r3").Y, r3.Y + 6);
    EXPECT_EQ(lineOf("aa").Y, tall.Y);
}

TEST(HtmlPageLayout, ACellOverManyRowsShowsItsBoxAsTheRowsComeIn) {
    std::string html = "<table cellspacing=0><tr><td rowspan=400 bgcolor=green>&nbsp;</td><td>0</td></tr>";
    for (int i = 1; i < 400; ++i) html += "<tr><td>" + std::to_string(i) + "</td></tr>";
    html += "</table>";
    const TPage page = ReadPage(html);
    TFixedMetrics metrics;
    TPageLayout layout(page, metrics);
    layout.Begin(300);
    layout.LayOutTo(200);
    ASSERT_FALSE(layout.Done());
    double greenBottom = -1;
    layout.ForBoxes(0, 200, [&](const TBoxItem& b) {
        if (b.Background == Opaque(0x008000)) greenBottom = b.Rect.Bottom();
    });
    EXPECT_GE(greenBottom, 200);
    EXPECT_LE(greenBottom, layout.LaidHeight());
    layout.Finish();
    layout.ForBoxes(0, 1e9, [&](const TBoxItem& b) {
        if (b.Background == Opaque(0x008000)) greenBottom = b.Rect.Bottom();
    });
    EXPECT_GT(greenBottom, 400 * 12);
}

TEST(HtmlPageLayout, LaidOutASliceAtATimeAsAtOnce) {
    std::string html = "<h1>Заголовок</h1><p>вступление <a href=\"#end\">в конец</a></p>";
    for (int t = 0; t < 3; ++t) {
        html += "<table border=1 width=100%><tr><th colspan=2>Таблица " + std::to_string(t) + "</th></tr>";
        for (int r = 0; r < 60; ++r)
            html += "<tr><td>строка " + std::to_string(r) + "</td><td>" + std::string(static_cast<std::size_t>(r % 7), 'x') +
                    " слово слово</td></tr>";
        html += "</table><hr>";
    }
    html += "<p><a name=\"end\"></a>конец</p>";
    const TPage page = ReadPage(html);
    TFixedMetrics metrics;
    TPageLayout whole(page, metrics);
    whole.Begin(320);
    whole.Finish();

    TPageLayout slices(page, metrics);
    slices.Begin(320);
    double laid = 0;
    int steps = 0;
    while (!slices.Step(1)) {
        EXPECT_GE(slices.LaidHeight(), laid);
        EXPECT_GE(slices.Height(), slices.LaidHeight());
        laid = slices.LaidHeight();
        ++steps;
    }
    EXPECT_GT(steps, 100);
    EXPECT_TRUE(slices.Done());
    EXPECT_EQ(slices.Height(), whole.Height());
    EXPECT_EQ(slices.Width(), whole.Width());
    EXPECT_EQ(Lines(page, slices), Lines(page, whole));

    // Laid out again for another width, then back: the same again.
    slices.Begin(200);
    slices.Finish();
    EXPECT_GT(slices.Height(), whole.Height());
    slices.Begin(320);
    slices.LayOutTo(100);
    EXPECT_FALSE(slices.Done());
    slices.Finish();
    EXPECT_EQ(Lines(page, slices), Lines(page, whole));
}

TEST(HtmlPageLayout, WhatLiesUnderAPoint) {
    TLaidPage p("<p>ab <a href=\"#x\">link</a> cd</p><p>second</p>", 408);
    // "ab " is 25 wide from x 4: the link runs from 29 to 69 on the first line.
    const std::vector<TShownLine> lines = Lines(p.Page, p.Layout);
    ASSERT_EQ(lines.size(), 2u);
    const double y = lines[0].Y + 5;
    EXPECT_EQ(p.Layout.LinkAt(30, y), 0);
    EXPECT_EQ(p.Layout.LinkAt(68, y), 0);
    EXPECT_EQ(p.Layout.LinkAt(20, y), -1);
    EXPECT_EQ(p.Layout.LinkAt(30, lines[1].Y + 5), -1);
    // The nearest place between characters.
    EXPECT_EQ(p.Layout.IndexAt(0, y), 0u);
    EXPECT_EQ(p.Layout.IndexAt(8, y), 0u);
    EXPECT_EQ(p.Layout.IndexAt(10, y), 1u);
    EXPECT_EQ(p.Layout.IndexAt(1000, y), p.Page.Flows[0].TextLength);
    const std::uint32_t second = p.Page.Flows[1].TextStart;
    EXPECT_EQ(p.Layout.IndexAt(4 + 25, lines[1].Y + 1), second + 3);
    // Far below the page: its last line.
    EXPECT_EQ(p.Layout.IndexAt(4, 1e6), second);
    EXPECT_EQ(p.Layout.TopOf(second), lines[1].Y);
    EXPECT_EQ(p.Layout.TopOf(0), lines[0].Y);

    const auto boxes = p.Layout.LinkBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, 0);
    EXPECT_EQ(boxes[0].second.X, 29);
    EXPECT_EQ(boxes[0].second.W, 40);

    const TPage empty = ReadPage("");
    TFixedMetrics metrics;
    TPageLayout nothing(empty, metrics);
    nothing.Begin(100);
    nothing.Finish();
    EXPECT_FALSE(nothing.IndexAt(10, 10));
    EXPECT_FALSE(nothing.TopOf(0));
    EXPECT_EQ(nothing.LinkAt(10, 10), -1);
}

TEST(HtmlPageLayout, ALinkOverTwoLinesHasABoxOnEach) {
    TLaidPage p("<p>aaaa <a href=\"#x\">bb cc</a></p>", 80);
    const auto boxes = p.Layout.LinkBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_LT(boxes[0].second.Y, boxes[1].second.Y);
    EXPECT_EQ(boxes[1].second.X, 4);
}

TEST(HtmlPageLayout, ATableInACellHasItsOwnColumnsHeaderAndBorders) {
    // The user-table points of a configuration view: text before and after
    // the inner table, a header row, a cell over two rows.
    const TLaidPage p(
        "<table border=1 cellspacing=0 cellpadding=0><tr><td>name</td><td>before"
        "<table border=1 cellspacing=0 cellpadding=0><tr><th>n</th><th>x</th><th>fx</th></tr>"
        "<tr><td rowspan=2>1</td><td>0,5</td><td>10</td></tr><tr><td>1,5</td><td>20</td></tr></table>"
        "after</td></tr><tr><td>next</td><td>row</td></tr></table>",
        600);
    const std::vector<TShownLine> lines = Lines(p.Page, p.Layout);
    const auto line = [&](std::string_view text) {
        for (const TShownLine& l : lines)
            if (l.Text == text) return l;
        ADD_FAILURE() << "no line " << text;
        return TShownLine{};
    };
    // The header's cells and each row's on one line, apart, in order.
    EXPECT_EQ(line("n").Y, line("x").Y);
    EXPECT_EQ(line("x").Y, line("fx").Y);
    EXPECT_LT(line("n").X, line("x").X);
    EXPECT_LT(line("x").X, line("fx").X);
    EXPECT_EQ(line("0,5").Y, line("10").Y);
    EXPECT_GT(line("0,5").Y, line("x").Y);
    EXPECT_GT(line("1,5").Y, line("0,5").Y);
    // Columns line up down the inner table; "1" stands across two rows.
    EXPECT_EQ(line("0,5").X, line("1,5").X);
    EXPECT_EQ(line("10").X, line("20").X);
    const TRect one = CellBox(p, "1"), half = CellBox(p, "0,5"), onehalf = CellBox(p, "1,5");
    EXPECT_EQ(one.Y, half.Y);
    EXPECT_EQ(one.Bottom(), onehalf.Bottom());
    EXPECT_EQ(one.Right(), half.X);
    // The inner cells have their borders, within the outer cell.
    EXPECT_TRUE(half.W > 0 && half.H > 0);
    const TRect outer = CellBox(p, "before");
    EXPECT_LE(outer.X, one.X);
    EXPECT_GE(outer.Right(), CellBox(p, "20").Right());
    EXPECT_LT(line("before").Y, line("n").Y);
    EXPECT_GT(line("after").Y, line("1,5").Y);
    EXPECT_LE(line("after").Y + 12, outer.Bottom());
    EXPECT_GT(line("next").Y, outer.Bottom() - 1);
    int bordered = 0;
    p.Layout.ForBoxes(-1e9, 1e9, [&](const TBoxItem& b) {
        if (b.Border[Top].Shown() && b.Rect.X >= outer.X && b.Rect.Right() <= outer.Right() &&
            b.Rect.Y >= outer.Y && b.Rect.Bottom() <= outer.Bottom())
            ++bordered;
    });
    EXPECT_EQ(bordered, 1 + 1 + 3 + 3 + 2);  // the cell itself, the inner frame and its cells
    // The text reaches the reader in page order, the inner rows as rows.
    EXPECT_NE(rtl::Utf16ToUtf8(PlainText(p.Page)).find("name\tbefore\nn\tx\tfx\n1\t0,5\t10\n1,5\t20\nafter\nnext\trow"),
              std::string::npos)
        << rtl::Utf16ToUtf8(PlainText(p.Page));
    // What lies under a point and where an index stands find inner text too.
    const TShownLine ten = line("10");
    const auto at = p.Layout.IndexAt(ten.X + 1, ten.Y + 1);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(p.Page.Text[*at], u'1');
    TFixedMetrics metrics;
    TPageLayout again(p.Page, metrics);
    again.Begin(600);
    EXPECT_EQ(again.TopOf(*at), ten.Y);
}
