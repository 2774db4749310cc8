#include "platform/Grid.h"

#include <gtest/gtest.h>

#include "platform/FormatSettings.h"

namespace {

using namespace rtl;

// The analog input frame's shape on a small scale: 1 fixed column, 2
// header rows, channels of four rows with the name down the fixed column,
// a header group and a data cell over 5 columns.
TGridLayout ChannelGrid(int Channels) {
    TGridLayout g;
    g.SetSize(14, 2 + 4 * Channels);
    g.SetFixed(1, 2);
    g.SetCellSpan(0, 0, 1, 2);
    g.SetCellSpan(1, 0, 3, 1);
    for (int c = 0; c < Channels; ++c) {
        g.SetCellSpan(0, 2 + 4 * c, 1, 4);
        g.SetCellSpan(7, 4 + 4 * c, 5, 1);
    }
    return g;
}

TEST(GridLayout, CoveredCellsLeadToTheirOrigin) {
    const TGridLayout g = ChannelGrid(2);
    struct Case {
        TGridCell cell, origin;
        TGridSpan span;
    } cases[] = {
        {{0, 1}, {0, 0}, {0, 0}},   {{0, 0}, {0, 0}, {1, 2}},  {{3, 0}, {1, 0}, {0, 0}},
        {{0, 9}, {0, 6}, {0, 0}},   {{11, 8}, {7, 8}, {0, 0}}, {{7, 8}, {7, 8}, {5, 1}},
        {{12, 8}, {12, 8}, {1, 1}}, {{7, 7}, {7, 7}, {1, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(g.Origin(c.cell.Col, c.cell.Row), c.origin) << c.cell.Col << "," << c.cell.Row;
        EXPECT_EQ(g.CellSpan(c.cell.Col, c.cell.Row), c.span) << c.cell.Col << "," << c.cell.Row;
    }
}

TEST(GridLayout, SpansKeepToTheirPartAndReplaceWhatTheyOverlap) {
    TGridLayout g;
    g.SetSize(6, 6);
    g.SetFixed(2, 1);
    g.SetCellSpan(1, 2, 4, 1);  // a fixed cell may not run into the data columns
    EXPECT_EQ(g.CellSpan(1, 2), (TGridSpan{1, 1}));
    g.SetCellSpan(0, 2, 2, 1);  // across both fixed columns
    EXPECT_EQ(g.Origin(1, 2), (TGridCell{0, 2}));
    g.SetCellSpan(2, 0, 2, 3);  // a header cell keeps to the header rows
    EXPECT_EQ(g.CellSpan(2, 0), (TGridSpan{2, 1}));
    g.SetCellSpan(3, 3, 3, 3);
    EXPECT_EQ(g.CellSpan(3, 3), (TGridSpan{3, 3}));
    g.SetCellSpan(4, 4, 2, 1);  // inside the older span: that one goes
    EXPECT_EQ(g.Origin(3, 5), (TGridCell{3, 5}));
    EXPECT_EQ(g.Origin(5, 4), (TGridCell{4, 4}));
    g.SetCellSpan(4, 4, 1, 1);
    EXPECT_TRUE(g.Spans().count({0, 2}));
    EXPECT_FALSE(g.Spans().count({4, 4}));
    g.SetSize(6, 3);  // shrinking drops what no longer fits and clips nothing else
    EXPECT_EQ(g.CellSpan(0, 2), (TGridSpan{2, 1}));
    EXPECT_EQ(g.Origin(3, 3), (TGridCell{3, 3}));
}

TEST(GridLayout, NavigationSkipsHiddenColumnsAndCoveredCells) {
    TGridLayout g = ChannelGrid(2);
    g.SetColWidth(11, 0);
    g.SetColWidth(12, 0);
    g.SetColWidth(2, 0);
    struct Case {
        TGridCell from;
        TGridMove move;
        bool wrap;
        TGridCell to;
    } cases[] = {
        {{1, 2}, TGridMove::Right, false, {3, 2}},     // over hidden column 2
        {{3, 2}, TGridMove::Left, false, {1, 2}},
        {{1, 2}, TGridMove::Left, false, {1, 2}},      // the fixed column is not entered
        {{10, 2}, TGridMove::Next, false, {13, 2}},    // over hidden 11 and 12
        {{13, 2}, TGridMove::Right, false, {13, 2}},
        {{13, 2}, TGridMove::Next, false, {1, 3}},
        {{1, 3}, TGridMove::Prev, false, {13, 2}},
        {{6, 4}, TGridMove::Right, false, {7, 4}},
        {{7, 4}, TGridMove::Right, false, {13, 4}},    // the 5-column cell is left at once
        {{9, 4}, TGridMove::Right, false, {13, 4}},    // a covered start counts as its origin
        {{9, 3}, TGridMove::Down, false, {7, 4}},
        {{7, 4}, TGridMove::Down, false, {7, 5}},
        {{1, 2}, TGridMove::Up, false, {1, 2}},        // the header is not entered
        {{13, 9}, TGridMove::Next, false, {13, 9}},
        {{13, 9}, TGridMove::Next, true, {1, 2}},
        {{1, 2}, TGridMove::Prev, true, {13, 9}},
        {{4, 8}, TGridMove::DownWrap, false, {4, 9}},
        {{4, 9}, TGridMove::DownWrap, false, {5, 2}},
        {{13, 9}, TGridMove::DownWrap, false, {13, 9}},
        {{13, 9}, TGridMove::DownWrap, true, {1, 2}},
        {{0, 0}, TGridMove::Right, false, {1, 2}},     // from outside: the first data cell
    };
    for (const auto& c : cases)
        EXPECT_EQ(g.MoveFrom(c.from, c.move, c.wrap), c.to)
            << c.from.Col << "," << c.from.Row << " move " << int(c.move);
}

TEST(GridLayout, WidthsHeightsAndTheFixedPart) {
    TGridLayout g;
    g.SetSize(5, 4);
    g.SetFixed(2, 2);
    g.SetColWidth(0, 19);  // below the user's minimum: a frame may set it
    g.SetRowHeight(1, 42);
    EXPECT_EQ(g.ColWidth(0), 19);
    EXPECT_EQ(g.ColWidth(1), 70);
    EXPECT_EQ(g.FixedWidth(), 89);
    EXPECT_EQ(g.FixedHeight(), 63);
    EXPECT_EQ(g.FixedColAt(18), 0);
    EXPECT_EQ(g.FixedColAt(19), 1);
    EXPECT_EQ(g.FixedColAt(89), -1);
    EXPECT_EQ(g.FixedRowAt(21), 1);
    EXPECT_EQ(g.FixedRowTop(1), 21);
    g.SetColWidth(1, -5);
    EXPECT_TRUE(g.ColHidden(1));
    g.SetFixed(4, 9);  // at most three of each
    EXPECT_EQ(g.FixedCols(), 3);
    EXPECT_EQ(g.FixedRows(), 3);
    g.SetFixed(2, 2);
    g.ExchangeRows(1, 3);  // heights follow the rows
    EXPECT_EQ(g.RowHeight(3), 42);
    EXPECT_EQ(g.RowHeight(1), 21);
}

TEST(GridLayout, AFitWidensAShownColumnUntilTheUserSizesIt) {
    TGridLayout g;
    g.SetSize(4, 3);
    g.SetFixed(1, 1);
    g.SetColWidth(1, 60);
    g.SetColWidth(2, 0);
    g.SetColFit(1, 85);
    g.SetColFit(2, 85);
    g.SetColFit(3, 40);  // narrower than the default: the default holds
    EXPECT_EQ(g.ColWidth(1), 85);
    EXPECT_EQ(g.DesignedColWidth(1), 60);
    EXPECT_TRUE(g.ColHidden(2));
    EXPECT_EQ(g.ColWidth(3), 70);
    g.ExchangeCols(1, 3);  // the fit goes along with the column
    EXPECT_EQ(g.ColWidth(3), 85);
    EXPECT_EQ(g.ColWidth(1), 70);
    g.SetColWidthByUser(3, 30);  // below the fit: the user's width holds
    EXPECT_EQ(g.ColWidth(3), 30);
    EXPECT_TRUE(g.ColSizedByUser(3));
    g.SetColFit(3, 90);
    EXPECT_EQ(g.ColWidth(3), 30);
    g.SetColWidth(3, 50);  // the frame lays the grid out again: fitted anew
    EXPECT_FALSE(g.ColSizedByUser(3));
    g.SetColFit(3, 90);
    EXPECT_EQ(g.ColWidth(3), 90);
    g.SetSize(6, 3);
    EXPECT_EQ(g.ColFit(5), 0);
    EXPECT_EQ(g.ColWidth(5), 70);
}

TEST(GridLayout, ColumnFitsShareASpansNeedAmongItsShownColumns) {
    TGridLayout g;
    g.SetSize(6, 4);
    g.SetFixed(1, 2);
    for (int c = 1; c < 6; ++c) g.SetColWidth(c, 50);
    g.SetColWidth(3, 0);
    g.SetCellSpan(1, 0, 4, 1);  // over columns 1 to 4, column 3 hidden
    g.SetCellSpan(5, 0, 1, 2);
    const struct {
        const char* what;
        std::vector<TGridCellNeed> needs;
        std::vector<int> fits;
    } cases[] = {
        {"one cell asks its column", {{2, 1, 80}, {2, 3, 65}}, {0, 0, 80, 0, 0, 0}},
        {"a need within the set widths asks nothing", {{1, 0, 150}}, {0, 0, 0, 0, 0, 0}},
        {"a span's shortfall is shared out", {{1, 0, 190}}, {0, 63, 63, 0, 64, 0}},
        {"what a cell took counts for its span", {{2, 1, 100}, {1, 0, 190}}, {0, 0, 100, 0, 0, 0}},
        {"a rows' span asks its one column", {{5, 0, 77}}, {0, 0, 0, 0, 0, 77}},
        {"hidden columns take nothing", {{3, 2, 99}}, {0, 0, 0, 0, 0, 0}},
        {"the fixed part is fitted too", {{0, 2, 90}}, {90, 0, 0, 0, 0, 0}},
        {"outside the grid, or no need", {{9, 1, 90}, {1, 1, 0}}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(GridColumnFits(g, c.needs), c.fits) << c.what;
    // A column the user sized keeps its width, and the others take the span's rest.
    g.SetColWidthByUser(1, 30);
    EXPECT_EQ(GridColumnFits(g, {{1, 0, 190}}), (std::vector<int>{0, 0, 80, 0, 80, 0}));
}

TEST(GridLayout, AGridWithoutShownDataCellsStaysPut) {
    TGridLayout g;
    g.SetSize(3, 2);
    g.SetFixed(1, 2);
    EXPECT_EQ(g.FirstDataCell(), (TGridCell{-1, -1}));
    EXPECT_EQ(g.MoveFrom({0, 0}, TGridMove::Next), (TGridCell{0, 0}));
    g.SetSize(3, 3);
    g.SetColWidth(1, 0);
    g.SetColWidth(2, 0);
    EXPECT_EQ(g.FirstDataCell(), (TGridCell{-1, -1}));
}

TEST(GridMoves, AMoveIsASeriesOfAdjacentExchanges) {
    using P = std::vector<std::pair<int, int>>;
    EXPECT_EQ(GridMoveExchanges(2, 4), (P{{2, 3}, {3, 4}}));
    EXPECT_EQ(GridMoveExchanges(4, 1), (P{{4, 3}, {3, 2}, {2, 1}}));
    EXPECT_EQ(GridMoveExchanges(3, 3), P{});
    // Applied pairwise to records 1..4 the exchanges give the order on screen.
    std::vector<int> records{0, 1, 2, 3, 4};
    for (auto [a, b] : GridMoveExchanges(2, 4)) std::swap(records[a], records[b]);
    EXPECT_EQ(records, (std::vector<int>{0, 1, 3, 4, 2}));
}

TEST(GridNumbers, FormatsAndParsesWithTheLocaleSeparator) {
    ScopedFormatSettings ru;
    FormatSettings().DecimalSeparator = ',';
    struct Case {
        double value;
        const char* format;
        const char* text;
    } cases[] = {
        {0, "0.000", "0,000"},     {2.5, "0", "3"},          {1.25, "0.0#####", "1,25"},
        {1, "0.0#####", "1,0"},    {-0.0001, "0.0", "0,0"},  {99.9, "0.0", "99,9"},
        {1234567.5, "0.##", "1234567,5"}, {-3.14159, "0.00", "-3,14"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatGridNumber(c.value, c.format), c.text) << c.format;

    TGridEditor e;
    e.Kind = TGridEditorKind::Numeric;
    e.Number = 12.5;
    e.Decimals = 2;
    EXPECT_EQ(GridNumberText(e), "12,50");

    double v = 0;
    EXPECT_TRUE(ParseGridNumber("12,75", v));
    EXPECT_DOUBLE_EQ(v, 12.75);
    EXPECT_TRUE(ParseGridNumber(" -3.5 ", v));
    EXPECT_DOUBLE_EQ(v, -3.5);
    for (const char* bad : {"", "abc", "1,2,3", "1e5", "nan"}) EXPECT_FALSE(ParseGridNumber(bad, v)) << bad;
}

TEST(GridEditors, OnlyAChangedEditorCountsAsChanged) {
    struct Case {
        TGridEditorKind kind;
        void (*change)(TGridEditor&);
    } cases[] = {
        {TGridEditorKind::CheckBox, [](TGridEditor& e) { e.Checked = !e.Checked; }},
        {TGridEditorKind::Combo, [](TGridEditor& e) { e.ItemIndex = 1; }},
        {TGridEditorKind::Numeric, [](TGridEditor& e) { e.Number = 2.5; }},
        {TGridEditorKind::Spin, [](TGridEditor& e) { e.Number = 7; }},
        {TGridEditorKind::Text, [](TGridEditor& e) { e.Text = "b"; }},
        {TGridEditorKind::ButtonEdit, [](TGridEditor& e) { e.Text = "b"; }},
        {TGridEditorKind::Mask, [](TGridEditor& e) { e.Text = "b"; }},
        {TGridEditorKind::Date, [](TGridEditor& e) { e.Date = 45000; }},
    };
    for (const auto& c : cases) {
        TGridEditor filled;
        filled.Kind = c.kind;
        filled.Text = "a";
        TGridEditor now = filled;
        EXPECT_FALSE(GridEditorChanged(filled, now)) << int(c.kind);
        now.Format = "0.0";  // settings are not content
        EXPECT_FALSE(GridEditorChanged(filled, now)) << int(c.kind);
        c.change(now);
        EXPECT_TRUE(GridEditorChanged(filled, now)) << int(c.kind);
    }
    TGridEditor button;
    button.Kind = TGridEditorKind::Button;
    TGridEditor pressed = button;
    pressed.Text = "new caption";
    EXPECT_FALSE(GridEditorChanged(button, pressed));
}

}  // namespace
