#include <gtest/gtest.h>

#include "viewer/core/Trendlayout.h"

using namespace TrendView;
using RegArchive::ArchiveTime;

namespace {

// 6 px per character, text height 13.
class FixedMetrics final : public TTextMetrics {
public:
    int AxisTextWidth(const std::string& t) const override { return 6 * static_cast<int>(t.size()); }
    int CaptionTextWidth(const std::string& t) const override { return 6 * static_cast<int>(t.size()); }
    int CaptionTextHeight(const std::string&) const override { return 13; }
};

TLayoutChannels OneAnalog() {
    TLayoutChannels ch;
    ch.SharedAxes = {{"0,0", "100,0"}};
    ch.ChannelAxes = {{"0,0", "100,0"}};
    return ch;
}

ArchiveTime Stamp(int day, int h, int m, int s = 0) {
    return ArchiveTime(TMbTimeStamp{0, static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(m),
                                    static_cast<std::uint8_t>(h), static_cast<std::uint8_t>(day), 3, 2024});
}

TTrendGeometry Laid(const TLayoutChannels& ch, int direction = 0, int mode = 0, std::int64_t tenths = 600 * 1000) {
    TTrendGeometry g;
    g.Direction = direction;
    g.TrendMode = mode;
    g.CalcLayout(400, 200, tenths, ch, FixedMetrics());
    g.UpdateScroll();
    return g;
}

}  // namespace

TEST(TrendLayout, HorizontalCombinedOneAnalog) {
    const TTrendGeometry g = Laid(OneAnalog());
    EXPECT_EQ(g.RowHeight, 18);
    ASSERT_EQ(g.ColumnWidths.size(), 1u);
    EXPECT_EQ(g.ColumnWidths[0], 50);
    EXPECT_EQ(g.PlotRect, (TRect{50, 20, 400, 162}));
    EXPECT_EQ(g.TimeAxisRect, (TRect{50, 162, 400, 200}));  // TimeH 38
    EXPECT_EQ(g.TimeBandRect, (TRect{0, 162, 400, 200}));
    EXPECT_EQ(g.CursorRect, (TRect{50, 20, 400, 162}));
    EXPECT_EQ(g.DiscreteRect.Height(), 0);
    EXPECT_EQ(g.HeaderRect, (TRect{0, 0, 400, 20}));
    EXPECT_EQ(g.PageSize, 350);
    EXPECT_EQ(g.ColumnCount, 1000);
    EXPECT_EQ(g.ScrollMax, 999);
}

TEST(TrendLayout, AxisColumnsAndDiscreteRows) {
    TLayoutChannels ch = OneAnalog();
    ch.SharedAxes.push_back({"-10,00", "10,00"});        // 36 + 20
    ch.DiscreteCaptions = {"ДВ1", "a very long caption"};  // 19 bytes -> 114 + 6
    TTrendGeometry g = Laid(ch);
    EXPECT_EQ(g.ColumnWidths, (std::vector<int>{50, 56}));
    // The widest caption outweighs the axis columns.
    EXPECT_EQ(g.AxesRect.Right, 120);
    EXPECT_EQ(g.DnNamesRect, (TRect{0, 162 - (2 * 18 + 6), 120, 162}));
    EXPECT_EQ(g.PlotRect, (TRect{120, 20, 400, 120}));
    EXPECT_EQ(g.DiscreteRect, (TRect{120, 120, 400, 162}));
    EXPECT_EQ(g.CursorRect, (TRect{120, 20, 400, 162}));

    // Individual mode takes the widest channel column, not the sum.
    ch.ChannelAxes = {{"0,0", "100,0"}, {"0", "1000000,0"}};
    ch.DiscreteCaptions = {"x"};
    g = Laid(ch, 0, 1);
    EXPECT_EQ(g.ColumnWidths, (std::vector<int>{50, 74}));
    EXPECT_EQ(g.AxesRect.Right, 74);
}

TEST(TrendLayout, DiscreteOnlyTakesTheWholeChart) {
    TLayoutChannels ch;
    ch.DiscreteCaptions = {"d1", "d2"};
    TTrendGeometry g = Laid(ch, 0);
    EXPECT_EQ(g.DiscreteRect, (TRect{18, 20, 400, 162}));
    EXPECT_EQ(g.PlotRect.Height(), 0);
    EXPECT_EQ(g.CursorRect, g.DiscreteRect);

    g = Laid(ch, 1);
    const int timeW = 6 * 8 + 10;
    // No shared axis: the axis band is as high as the widest caption + 2.
    EXPECT_EQ(g.DiscreteRect, (TRect{timeW, 20 + 14, 400, 200}));
    EXPECT_EQ(g.PlotRect, (TRect{400, 34, 400, 200}));
    EXPECT_EQ(g.CursorRect, (TRect{timeW, 34, 400, 200}));
}

TEST(TrendLayout, VerticalRectangles) {
    TLayoutChannels ch = OneAnalog();
    ch.SharedAxes.push_back({"1", "2"});
    ch.DiscreteCaptions = {"d1"};
    TTrendGeometry g = Laid(ch, 1, 0);
    const int timeW = 58, rowH = 18 + 13 + 4, dnW = 18 + 6, axesH = 2 * rowH;
    EXPECT_EQ(g.AxisRowHeight, rowH);
    EXPECT_EQ(g.TimeBandRect, (TRect{0, 20, timeW, 200}));
    EXPECT_EQ(g.TimeAxisRect, (TRect{0, 20 + axesH, timeW, 200}));
    EXPECT_EQ(g.DnNamesRect, (TRect{timeW, 20, timeW + dnW, 20 + axesH}));
    EXPECT_EQ(g.AxesRect, (TRect{timeW + dnW, 20, 400, 20 + axesH}));
    EXPECT_EQ(g.PlotRect, (TRect{timeW + dnW, 20 + axesH, 400, 200}));
    EXPECT_EQ(g.DiscreteRect, (TRect{timeW, 20 + axesH, timeW + dnW, 200}));
    EXPECT_EQ(g.PageSize, 200 - 20 - axesH);
    // Individual mode keeps one axis row.
    g = Laid(ch, 1, 1);
    EXPECT_EQ(g.AxesRect.Bottom, 20 + rowH);
}

TEST(TrendLayout, ScrollCodes) {
    struct Case {
        ScrollCode code;
        std::int32_t from, track, expect;
    };
    // 1000 columns, page 350: the bar reaches 999 - 350 + 1 = 650.
    const Case cases[] = {
        {ScrollCode::LineUp, 0, 0, 0},          {ScrollCode::LineUp, 10, 0, 9},
        {ScrollCode::LineDown, 10, 0, 11},      {ScrollCode::PageDown, 10, 0, 360},
        {ScrollCode::PageDown, 400, 0, 650},    {ScrollCode::PageUp, 300, 0, 0},
        {ScrollCode::Top, 300, 0, 0},           {ScrollCode::Bottom, 0, 0, 650},
        {ScrollCode::ThumbTrack, 0, 123, 123},  {ScrollCode::ThumbPosition, 0, 5000, 650},
        {ScrollCode::EndScroll, 40, 100, 40},   {ScrollCode::Other, 40, 100, 40},
    };
    for (const Case& c : cases) {
        TTrendGeometry g = Laid(OneAnalog());
        g.ScrollPos = c.from;
        const bool changed = g.ScrollBy(c.code, c.track);
        EXPECT_EQ(g.ScrollPos, c.expect) << static_cast<int>(c.code) << " from " << c.from;
        EXPECT_EQ(changed, c.from != c.expect);
    }
}

TEST(TrendLayout, RebuildKeepsTheNewestColumnInView) {
    TTrendGeometry g = Laid(OneAnalog());
    ASSERT_TRUE(g.ScrollBy(ScrollCode::Bottom));
    EXPECT_EQ(g.ScrollPos, 650);
    EXPECT_EQ(g.VisibleCount(), 350);  // the last column is drawn
    g.UpdateScroll();
    EXPECT_EQ(g.ScrollPos, 650);
    // A shorter period pulls the position back.
    g.CalcLayout(400, 200, 600 * 500, OneAnalog(), FixedMetrics());
    g.UpdateScroll();
    EXPECT_EQ(g.ScrollPos, 150);
    EXPECT_EQ(g.VisibleCount(), 350);
    // All columns fit: position 0, every column drawn.
    g.CalcLayout(400, 200, 600 * 100, OneAnalog(), FixedMetrics());
    g.UpdateScroll();
    EXPECT_EQ(g.ScrollPos, 0);
    EXPECT_EQ(g.VisibleCount(), 100);
    EXPECT_FALSE(g.ScrollBy(ScrollCode::PageDown));
    // No columns at all.
    g.CalcLayout(400, 200, 0, OneAnalog(), FixedMetrics());
    g.UpdateScroll();
    EXPECT_EQ(g.ScrollMax, 0);
    EXPECT_EQ(g.VisibleCount(), 0);
}

TEST(TrendLayout, KeysFollowTheTimeAxis) {
    const TTrendGeometry h = Laid(OneAnalog(), 0), v = Laid(OneAnalog(), 1);
    EXPECT_EQ(h.KeyScrollCode(TrendKey::Left), ScrollCode::LineUp);
    EXPECT_EQ(h.KeyScrollCode(TrendKey::Right), ScrollCode::LineDown);
    EXPECT_EQ(h.KeyScrollCode(TrendKey::Up), ScrollCode::Other);
    EXPECT_EQ(h.KeyScrollCode(TrendKey::Down), ScrollCode::Other);
    EXPECT_EQ(v.KeyScrollCode(TrendKey::Left), ScrollCode::Other);
    EXPECT_EQ(v.KeyScrollCode(TrendKey::Right), ScrollCode::Other);
    EXPECT_EQ(v.KeyScrollCode(TrendKey::Up), ScrollCode::LineUp);
    EXPECT_EQ(v.KeyScrollCode(TrendKey::Down), ScrollCode::LineDown);
    for (const TTrendGeometry* g : {&h, &v}) {
        EXPECT_EQ(g->KeyScrollCode(TrendKey::PageUp), ScrollCode::PageUp);
        EXPECT_EQ(g->KeyScrollCode(TrendKey::PageDown), ScrollCode::PageDown);
        EXPECT_EQ(g->KeyScrollCode(TrendKey::Home), ScrollCode::Top);
        EXPECT_EQ(g->KeyScrollCode(TrendKey::End), ScrollCode::Bottom);
    }
}

TEST(TrendLayout, CursorPlacementKeysAndClamp) {
    TTrendGeometry g = Laid(OneAnalog());
    EXPECT_FALSE(g.MoveCursorByKey(TrendKey::Left));  // hidden
    g.ShowCursor = true;
    g.PlaceCursor();
    EXPECT_EQ(g.CursorX, (50 + 400) / 2);
    EXPECT_EQ(g.CursorY, (20 + 162) / 2);
    g.CursorX = 50;
    g.CursorY = 161;
    EXPECT_FALSE(g.MoveCursorByKey(TrendKey::Left));
    EXPECT_FALSE(g.MoveCursorByKey(TrendKey::Down));
    EXPECT_TRUE(g.MoveCursorByKey(TrendKey::Right));
    EXPECT_TRUE(g.MoveCursorByKey(TrendKey::Up));
    EXPECT_EQ(g.CursorX, 51);
    EXPECT_EQ(g.CursorY, 160);
    g.CursorX = 399;
    g.CalcLayout(300, 100, 600 * 1000, OneAnalog(), FixedMetrics());
    EXPECT_EQ(g.CursorX, 299);
    EXPECT_EQ(g.CursorY, 100 - 38 - 1);
    // A second PlaceCursor keeps the placed cursor.
    g.CursorX = 60;
    g.PlaceCursor();
    EXPECT_EQ(g.CursorX, 60);
}

TEST(TrendLayout, CursorPressAndDrag) {
    TTrendGeometry g = Laid(OneAnalog());
    g.ShowCursor = true;
    g.CursorX = 200;
    g.CursorY = 100;
    g.PressCursor(202, 150);  // near the vertical line only
    EXPECT_EQ(g.CursorX, 202);
    EXPECT_EQ(g.CursorY, 100);
    EXPECT_TRUE(g.DragVert);
    EXPECT_FALSE(g.DragHorz);
    EXPECT_TRUE(g.DragCursor(250, 60));
    EXPECT_EQ(g.CursorX, 250);
    EXPECT_EQ(g.CursorY, 100);
    EXPECT_FALSE(g.DragCursor(20, 60));  // outside CursorRect
    g.PressCursor(100, 50);  // near neither: both move, both drag
    EXPECT_EQ(g.CursorX, 100);
    EXPECT_EQ(g.CursorY, 50);
    EXPECT_TRUE(g.DragVert && g.DragHorz);
    g.PressCursor(300, 52);  // near the horizontal line only
    EXPECT_EQ(g.CursorX, 100);
    EXPECT_EQ(g.CursorY, 52);
    EXPECT_FALSE(g.DragVert);
    EXPECT_TRUE(g.DragHorz);
}

TEST(TrendLayout, CursorTime) {
    const ArchiveTime start = Stamp(5, 10, 0), stop = Stamp(6, 10, 0);
    for (int direction : {0, 1}) {
        TTrendGeometry g = Laid(OneAnalog(), direction, 0, RegArchive::ArchiveTimeDiffTenths(stop, start));
        g.ScrollPos = 100;
        g.ShowCursor = true;
        g.CursorX = g.PlotRect.Left + 10;
        g.CursorY = g.PlotRect.Top + 10;
        EXPECT_EQ(g.CursorTime(start, stop), Stamp(5, 11, 50)) << direction;
        g.TimeDirection = 1;
        EXPECT_EQ(g.CursorTime(start, stop), Stamp(6, 8, 10)) << direction;
    }
}

TEST(TrendLayout, CursorTimeBeyondA32BitCountOfTenths) {
    // 4800 tenths per column: 500000 columns are 2.4e9 tenths, past 2^31.
    const ArchiveTime start = Stamp(1, 0, 0);
    TTrendGeometry g = Laid(OneAnalog());
    g.Scale = 8;
    g.ScrollPos = 500000;
    g.CursorX = g.PlotRect.Left;
    const ArchiveTime t = g.CursorTime(start, start);
    EXPECT_EQ(RegArchive::ArchiveTimeDiffTenths(t, start), 2'400'000'000LL);
}

TEST(TrendLayout, StoredModesAreClamped) {
    EXPECT_EQ(ClampMode(-3), 0);
    EXPECT_EQ(ClampMode(7), 1);
    EXPECT_EQ(ClampScale(-1), 0);
    EXPECT_EQ(ClampScale(42), 8);
    TTrendGeometry g;
    g.Scale = 99;
    EXPECT_EQ(g.Step(), 4800);
    g.Direction = 5;  // taken as the vertical layout, not an index
    g.CalcLayout(400, 200, 6000, OneAnalog(), FixedMetrics());
    EXPECT_EQ(g.TimeBandRect.Left, 0);
    EXPECT_EQ(g.TimeBandRect.Right, 58);
}
