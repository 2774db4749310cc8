#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "viewer/core/Trendpaint.h"

using namespace TrendView;
using RegArchive::ArchiveTime;

namespace {

struct Op {
    char Kind;  // F fill, R frame, V/H segment, L line, T text box, U text up
    TColor Color;
    bool Dotted;
    int A, B, C, D;
    std::string Text;
};

// Records every primitive with the pen it was drawn with; 6 px per
// character, text height 13.
class RecordingCanvas final : public TTrendCanvas {
public:
    std::vector<Op> Ops;
    TRect Clip{0, 0, 400, 200};
    int AxisTextWidth(const std::string& t) const override { return 6 * static_cast<int>(t.size()); }
    int CaptionTextWidth(const std::string& t) const override { return 6 * static_cast<int>(t.size()); }
    int CaptionTextHeight(const std::string&) const override { return 13; }
    TRect ClipRect() const override { return Clip; }
    void FillRect(const TRect& r, TColor c) override { Ops.push_back({'F', c, false, r.Left, r.Top, r.Right, r.Bottom, {}}); }
    void FrameRect(const TRect& r, TColor c) override { Ops.push_back({'R', c, false, r.Left, r.Top, r.Right, r.Bottom, {}}); }
    void SetPen(TColor c, int, bool dotted) override {
        Pen = c;
        Dotted = dotted;
    }
    void VSegment(int x, int y1, int y2) override { Ops.push_back({'V', Pen, Dotted, x, y1, y2, 0, {}}); }
    void HSegment(int y, int x1, int x2) override { Ops.push_back({'H', Pen, Dotted, y, x1, x2, 0, {}}); }
    void Line(int x1, int y1, int x2, int y2) override { Ops.push_back({'L', Pen, Dotted, x1, y1, x2, y2, {}}); }
    void TextBox(const TRect& b, const std::string& t, unsigned, TrendFont, TColor c, TColor) override {
        Ops.push_back({'T', c, false, b.Left, b.Top, b.Right, b.Bottom, t});
    }
    void TextUp(int x, int y, const std::string& t, const TRect&, TrendFont, TColor c) override {
        Ops.push_back({'U', c, false, x, y, 0, 0, t});
    }
    std::vector<Op> Of(char kind, TColor color) const {
        std::vector<Op> r;
        for (const Op& o : Ops)
            if (o.Kind == kind && o.Color == color) r.push_back(o);
        return r;
    }
    bool AnyDotted() const {
        return std::any_of(Ops.begin(), Ops.end(), [](const Op& o) { return o.Dotted; });
    }

private:
    TColor Pen = 0;
    bool Dotted = false;
};

constexpr TColor Trace = 0x00123456, Axis = 0x00000001, Grid = 0x00000002, Bg = 0x00FFFFFF, Inactive = 0x00000003;

ArchiveTime Stamp(int h, int m, int s = 0) {
    return ArchiveTime(TMbTimeStamp{0, static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(m),
                                    static_cast<std::uint8_t>(h), 5, 3, 2024});
}

RegArchive::TAnAxis MakeAxis(double low, double high) {
    RegArchive::TAnAxis a;
    a.Low = low;
    a.High = high;
    a.Prec = 1;
    a.UpdateTexts();
    return a;
}

struct Fixture {
    RegArchive::TRegPeriod Period;
    std::vector<TTrendLabel> Labels;
    TTrendStyle Style;
    TTrendGeometry G;
    RecordingCanvas Canvas;

    // 1000 columns of a minute from 00:00.
    explicit Fixture(int analog = 1, int discrete = 0, int mode = 0) {
        Period.Start = Stamp(0, 0);
        Period.Stop = Stamp(16, 40);
        for (int i = 0; i < analog; ++i) {
            auto item = std::make_shared<RegArchive::TRegAnChannelItem>();
            item->Axis = MakeAxis(0, 100);
            item->Color = Trace + i;
            item->Columns.assign(1000, 0);
            Period.TrendAnalog.push_back(item);
        }
        if (analog > 0) Period.Axes.push_back(&Period.TrendAnalog[0]->Axis);
        for (int i = 0; i < discrete; ++i) {
            auto item = std::make_shared<RegArchive::TRegDnChannelItem>();
            item->Title = "d" + std::to_string(i);
            item->Color = 0x00A00000 + i;
            Period.TrendDiscrete.push_back(item);
        }
        Style.Colors = {0x00ABCDEF, Bg, Inactive, Axis, Grid};
        G.TrendMode = mode;
    }
    void Paint(int w = 400, int h = 200) {
        Canvas.Clip = {0, 0, w, h};
        G.CalcLayout(w, h, RegArchive::ArchiveTimeDiffTenths(Period.Stop, Period.Start), LayoutChannels(Period),
                     Canvas);
        G.UpdateScroll();
        Canvas.Ops.clear();
        TTrendPainter(G, &Period, Labels, Style).PaintTo(Canvas);
    }
};

}  // namespace

TEST(TrendPaint, CombinedAxisTicksGridAndTimeTicks) {
    Fixture f;
    f.Paint();
    ASSERT_EQ(f.G.PlotRect, (TRect{50, 20, 400, 162}));
    std::vector<int> ticks, grid;
    for (const Op& o : f.Canvas.Of('L', Axis))
        if (o.A == 48 && o.C == 52 && o.B == o.D) ticks.push_back(o.B);
    for (const Op& o : f.Canvas.Of('L', Grid))
        if (o.Dotted && o.A == 50 && o.C == 399) grid.push_back(o.B);
    EXPECT_EQ(ticks, (std::vector<int>{162, 133, 105, 76, 48, 20}));
    EXPECT_EQ(grid, (std::vector<int>{133, 105, 76, 48}));
    std::vector<int> timeTicks;
    for (const Op& o : f.Canvas.Of('V', Axis))
        if (o.B == 162 && o.C == 165) timeTicks.push_back(o.A);
    EXPECT_EQ(timeTicks, (std::vector<int>{50, 110, 170, 230, 290, 350}));
    std::vector<std::string> texts;
    for (const Op& o : f.Canvas.Of('T', Axis)) texts.push_back(o.Text);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "0,0"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "100,0"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "01:00:00\n05.03.24"), texts.end());
}

TEST(TrendPaint, ColumnWords) {
    struct Case {
        std::uint32_t Word;
        bool Drawn;
        int Y1, Y2;
    };
    const Case cases[] = {
        {0x00010001u, true, 161, 161}, {0xFFFF0001u, true, 161, 20}, {0x0000FFFFu, true, 161, 162},
        {0xFFFF0000u, true, 19, 20},   {0u, false, 0, 0},            {0xFFFFFFFFu, false, 0, 0},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Period.TrendAnalog[0]->Columns[7] = c.Word;
        f.Paint();
        const auto traces = f.Canvas.Of('V', Trace);
        ASSERT_EQ(traces.size(), c.Drawn ? 1u : 0u) << std::hex << c.Word;
        if (!c.Drawn) continue;
        EXPECT_EQ(traces[0].A, 57);
        EXPECT_EQ(traces[0].B, c.Y1) << std::hex << c.Word;
        EXPECT_EQ(traces[0].C, c.Y2) << std::hex << c.Word;
    }
}

TEST(TrendPaint, ScrolledTimeLabelsAndLabelMarks) {
    Fixture f;
    f.G.ScrollPos = 130;
    // At the window's start (column 130), inside, and at its end (130 + 350).
    f.Labels = {{0, Stamp(2, 10)}, {1, Stamp(3, 0)}, {2, Stamp(8, 0)}};
    f.Paint();
    ASSERT_EQ(f.G.ScrollPos, 130);
    const auto first = std::find_if(f.Canvas.Ops.begin(), f.Canvas.Ops.end(),
                                    [](const Op& o) { return o.Kind == 'T' && o.Text.find('\n') != std::string::npos; });
    ASSERT_NE(first, f.Canvas.Ops.end());
    EXPECT_EQ((first->A + first->C) / 2, 50 + 50);
    EXPECT_EQ(first->Text, "03:00:00\n05.03.24");  // column 180
    ASSERT_EQ(f.Canvas.Of('V', clLime).size(), 1u);
    EXPECT_EQ(f.Canvas.Of('V', clLime)[0].A, 50);
    ASSERT_EQ(f.Canvas.Of('V', clAqua).size(), 1u);
    EXPECT_EQ(f.Canvas.Of('V', clAqua)[0].A, 100);
    EXPECT_TRUE(f.Canvas.Of('V', clYellow).empty());
    // Reversed time: the stop is at the origin.
    Fixture r;
    r.G.TimeDirection = 1;
    r.Labels = {{3, Stamp(16, 30)}};
    r.Paint();
    ASSERT_EQ(r.Canvas.Of('V', clRed).size(), 1u);
    EXPECT_EQ(r.Canvas.Of('V', clRed)[0].A, 60);
}

// Ticks, grid lines and labels along the time axis, in both layouts and
// both time directions: every 60 columns from the first whole minute of
// columns after the scroll position, the grid crossing the plot at the
// ticks but never at the origin.
TEST(TrendPaint, TimeAxisInBothLayouts) {
    struct Case {
        int Direction, TimeDirection, ScrollPos;
        std::vector<int> Ticks;  // from the plot's origin along the time
        std::string FirstLabel, SecondHour;
    };
    const Case cases[] = {
        {0, 0, 0, {0, 60, 120, 180, 240, 300}, "00:00:00\n05.03.24", "01"},
        {0, 0, 130, {50, 110, 170, 230, 290}, "03:00:00\n05.03.24", "04"},
        {0, 0, 59, {1, 61, 121, 181, 241, 301}, "01:00:00\n05.03.24", "02"},
        {0, 1, 130, {50, 110, 170, 230, 290}, "13:40:00\n05.03.24", "12"},
        {1, 0, 0, {0, 60, 120, 180, 240, 300}, "00:00:00\n05.03.24", "01"},
        {1, 0, 130, {50, 110, 170, 230, 290}, "03:00:00\n05.03.24", "04"},
        {1, 1, 130, {50, 110, 170, 230, 290}, "13:40:00\n05.03.24", "12"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.G.Direction = c.Direction;
        f.G.TimeDirection = c.TimeDirection;
        f.G.ScrollPos = c.ScrollPos;
        f.Paint(400, 400);
        ASSERT_EQ(f.G.ScrollPos, c.ScrollPos);
        ASSERT_EQ(c.Direction == 0 ? f.G.PlotRect.Width() : f.G.PlotRect.Height(), c.Direction == 0 ? 350 : 345);
        const TRect& p = f.G.PlotRect;
        const TRect& ta = f.G.TimeAxisRect;
        const bool h = c.Direction == 0;
        const int origin = h ? p.Left : p.Top, end = h ? p.Right : p.Bottom;
        std::vector<int> ticks, grid;
        for (const Op& o : f.Canvas.Of(h ? 'V' : 'H', Axis)) {
            const bool tick = h ? o.B == ta.Top && o.C == ta.Top + 3 : o.B == ta.Right - 3 && o.C == ta.Right;
            if (tick && o.A < end) ticks.push_back(o.A - origin);
        }
        for (const Op& o : f.Canvas.Of(h ? 'V' : 'H', Grid)) {
            EXPECT_TRUE(o.Dotted);
            EXPECT_EQ(o.B, h ? p.Top : f.G.DiscreteRect.Left);
            EXPECT_EQ(o.C, h ? f.G.DiscreteRect.Bottom - 1 : p.Right - 1);
            if (o.A < end) grid.push_back(o.A - origin);
        }
        EXPECT_EQ(ticks, c.Ticks) << c.Direction << c.TimeDirection << " " << c.ScrollPos;
        std::vector<int> crossing(c.Ticks.begin() + (c.Ticks[0] == 0 ? 1 : 0), c.Ticks.end());
        EXPECT_EQ(grid, crossing) << c.Direction << c.TimeDirection << " " << c.ScrollPos;
        std::vector<Op> labels;
        for (const Op& o : f.Canvas.Of('T', Axis))
            if (o.Text.find('\n') != std::string::npos) labels.push_back(o);
        ASSERT_GE(labels.size(), c.Ticks.size());
        EXPECT_EQ(labels[0].Text, c.FirstLabel);
        // An hour apart, back from the stop when the time runs reversed.
        EXPECT_EQ(labels[1].Text.substr(0, 2), c.SecondHour);
        for (std::size_t j = 0; j < c.Ticks.size(); ++j) {
            const Op& box = labels[j];
            const int at = origin + c.Ticks[j];
            if (h) {
                EXPECT_EQ((TRect{box.A, box.B, box.C, box.D}), (TRect{at - 30, ta.Top + 3, at + 30, ta.Bottom}));
            } else {
                EXPECT_EQ((TRect{box.A, box.B, box.C, box.D}), (TRect{ta.Left, ta.Top + c.Ticks[j] - 14, ta.Right, ta.Top + c.Ticks[j] + 46}));
            }
        }
    }
}

TEST(TrendPaint, NoGridKeepsTicks) {
    Fixture f;
    f.Style.Colors.GridColor = clNone;
    f.Paint();
    EXPECT_FALSE(f.Canvas.AnyDotted());
    int ticks = 0;
    for (const Op& o : f.Canvas.Of('L', Axis)) ticks += o.A == 48 && o.C == 52;
    EXPECT_EQ(ticks, 6);
}

TEST(TrendPaint, FlatSharedAxisKeepsItsColumn) {
    Fixture f(2);
    f.Period.TrendAnalog[0]->Axis = MakeAxis(5, 5);
    f.Period.Axes.push_back(&f.Period.TrendAnalog[1]->Axis);
    f.Paint();
    ASSERT_EQ(f.G.ColumnWidths.size(), 2u);
    const int second = f.G.AxesRect.Right - f.G.ColumnWidths[0] - 2;
    int first = 0, next = 0;
    for (const Op& o : f.Canvas.Of('L', Axis)) {
        first += o.A == f.G.AxesRect.Right - 2 && o.C == o.A + 4;
        next += o.A == second && o.C == second + 4;
    }
    EXPECT_EQ(first, 0);
    EXPECT_EQ(next, 6);
}

// Shared axes whose divisions fall on the same pixels draw each grid line
// once; every inner tick of every axis still has its line.
TEST(TrendPaint, SharedAxesDrawACommonGridLineOnce) {
    struct Case {
        int Direction;
        bool SameDivisions;
    };
    std::size_t linesOfOne[2] = {};
    for (Case c : {Case{0, true}, Case{0, false}, Case{1, true}, Case{1, false}}) {
        Fixture f(2);
        f.G.Direction = c.Direction;
        if (!c.SameDivisions) {
            f.Period.TrendAnalog[1]->Axis.GridMode = 1;
            f.Period.TrendAnalog[1]->Axis.GridParam = 3;
        }
        f.Period.Axes.push_back(&f.Period.TrendAnalog[1]->Axis);
        f.Paint(400, 400);
        const TRect& p = f.G.PlotRect;
        const bool across = c.Direction == 0;
        std::vector<int> grid, inner;
        for (const Op& o : f.Canvas.Ops) {
            if (across && o.Kind == 'L' && o.Color == Grid && o.Dotted && o.A == p.Left && o.C == p.Right - 1)
                grid.push_back(o.B);
            if (!across && o.Kind == 'V' && o.Color == Grid && o.Dotted && o.B == p.Top) grid.push_back(o.A);
            if (across && o.Kind == 'L' && o.Color == Axis && o.B == o.D && o.C == o.A + 4 && o.B > p.Top &&
                o.B < p.Bottom - 1)
                inner.push_back(o.B);
            if (!across && o.Kind == 'V' && o.Color == Axis && o.C - o.B == 2 && o.A > p.Left && o.A < p.Right - 1)
                inner.push_back(o.A);
        }
        const std::string where = "direction " + std::to_string(c.Direction) + (c.SameDivisions ? ", same" : ", other");
        std::vector<int> once = grid;
        std::sort(once.begin(), once.end());
        once.erase(std::unique(once.begin(), once.end()), once.end());
        EXPECT_EQ(once.size(), grid.size()) << where;
        std::sort(inner.begin(), inner.end());
        inner.erase(std::unique(inner.begin(), inner.end()), inner.end());
        EXPECT_EQ(once, inner) << where;
        // The second axis's three divisions add lines between the first's.
        if (c.SameDivisions)
            linesOfOne[c.Direction] = once.size();
        else
            EXPECT_GT(once.size(), linesOfOne[c.Direction]) << where;
    }
}

TEST(TrendPaint, IndividualModeNeedsTwoPixelsPerBand) {
    for (int height : {5 + 20 + 38, 200}) {
        Fixture f(3, 0, 1);
        for (auto& item : f.Period.TrendAnalog) item->Columns[0] = 0xFFFF0001u;
        f.G.CalcLayout(400, height, 600 * 1000, LayoutChannels(f.Period), f.Canvas);
        f.G.UpdateScroll();
        TTrendPainter(f.G, &f.Period, f.Labels, f.Style).PaintTo(f.Canvas);
        size_t traces = 0;
        for (int i = 0; i < 3; ++i) traces += f.Canvas.Of('V', Trace + i).size();
        EXPECT_EQ(traces, height == 200 ? 3u : 0u) << height;
    }
}

TEST(TrendPaint, DiscreteRowsStayInPlace) {
    Fixture f(1, 3);
    for (int i : {0, 2}) {
        f.Period.TrendDiscrete[i]->ColumnHasData.assign(1000, true);
        f.Period.TrendDiscrete[i]->ColumnValue.assign(1000, i == 0);
    }
    f.Paint();
    const int top = f.G.DiscreteRect.Top, rh = f.G.RowHeight;
    EXPECT_TRUE(f.Canvas.Of('V', 0x00A00001).empty());
    const auto bar = f.Canvas.Of('V', 0x00A00000), line = f.Canvas.Of('V', 0x00A00002);
    ASSERT_EQ(bar.size(), 350u);
    ASSERT_EQ(line.size(), 350u);
    EXPECT_EQ(bar[0].B, top + 2 * rh / 10 + 3);
    EXPECT_EQ(bar[0].C, top + 8 * rh / 10 + 4);
    EXPECT_EQ(line[0].B, top + 2 * rh + rh / 2 + 3);
    EXPECT_EQ(line[0].C, line[0].B + 1);
}

TEST(TrendPaint, AllColumnsFitting) {
    Fixture f;
    f.Period.Stop = Stamp(1, 40);  // 100 columns
    for (auto& w : f.Period.TrendAnalog[0]->Columns) w = 0x00010001u;
    f.Period.TrendAnalog[0]->Columns.resize(100);
    f.Paint();
    bool inactive = false;
    for (const Op& o : f.Canvas.Of('F', Inactive)) inactive |= o.A == 150 && o.C == 400;
    EXPECT_TRUE(inactive);
    EXPECT_EQ(f.Canvas.Of('V', Trace).size(), 100u);
}

TEST(TrendPaint, NoDataFillsWithColor) {
    Fixture f(0, 0);
    f.Paint();
    ASSERT_EQ(f.Canvas.Ops.size(), 1u);
    EXPECT_EQ(f.Canvas.Ops[0].Kind, 'F');
    EXPECT_EQ(f.Canvas.Ops[0].Color, 0x00ABCDEF);
}

TEST(TrendPaint, VerticalLayoutDrawsAcrossTheTime) {
    Fixture f(1, 1);
    f.G.Direction = 1;
    f.Period.TrendAnalog[0]->Columns[3] = 0xFFFF0001u;
    f.Period.TrendDiscrete[0]->ColumnHasData.assign(1000, false);
    f.Period.TrendDiscrete[0]->ColumnHasData[4] = true;
    f.Period.TrendDiscrete[0]->ColumnValue.assign(1000, true);
    f.Paint();
    const auto trace = f.Canvas.Of('H', Trace);
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].A, f.G.PlotRect.Top + 3);
    EXPECT_EQ(trace[0].B, f.G.PlotRect.Left);
    EXPECT_EQ(trace[0].C, f.G.PlotRect.Right - 1);
    const auto dn = f.Canvas.Of('H', 0x00A00000);
    ASSERT_EQ(dn.size(), 1u);
    EXPECT_EQ(dn[0].A, f.G.PlotRect.Top + 4);
}

TEST(TrendPaint, TimeLabelText) {
    EXPECT_EQ(FormatTimeLabel(ArchiveTime()), "");
    EXPECT_EQ(FormatTimeLabel(ArchiveTime(TMbTimeStamp{0, 7, 5, 3, 1, 12, 2009})), "03:05:07\n01.12.09");
}
