/*
 * Checks how a trend print is divided up: PaginatePrint cuts a time range into pages, and
 * LayoutPrint cuts one page into title, tag, axis, plot and time regions. The two are tested
 * apart. The pagination tests pass a hand-made layout that sets just an axis length and a legend
 * width, while the layout tests measure text with fixed metrics so that expected edges can be
 * worked out by hand. Lengths are in hundredths of a millimetre, so 1000 units make the centimetre
 * that the print scale refers to.
 */
#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "viewer/core/Trendprintlayout.h"

using namespace TrendView;

namespace {

// 200 units per byte of text, 400 high, rotation changing nothing.
class FixedPageMetrics final : public TPageMetrics {
public:
    // Width counts bytes, which equals characters for the ASCII names used here: "an0" is 3 × 200
    // = 600.
    int TextWidth(const TPrintFont&, bool, const std::string& t) const override {
        return 200 * static_cast<int>(t.size());
    }
    int TextHeight(const TPrintFont&, bool, const std::string&) const override { return 400; }
};

TPrintFrame A4(int direction = 0, int timeDirection = 0) {
    TPrintFrame f;
    f.Direction = direction;
    f.TimeDirection = timeDirection;
    // The content area ends one unit inside these bounds, so without margins its right and bottom
    // edges are 28700 and 20000.
    f.PageBounds = {0, 0, 28701, 20001};
    return f;
}

TPrintChannels Channels(int analog, int discrete) {
    TPrintChannels ch;
    for (int i = 0; i < analog; ++i) {
        ch.AnalogNames.push_back("an" + std::to_string(i));
        ch.Axes.push_back({"0", "100"});
    }
    for (int i = 0; i < discrete; ++i) ch.DiscreteNames.push_back("dn" + std::to_string(i));
    return ch;
}

const double Start = rtl::EncodeDate(2024, 3, 5) + rtl::EncodeTime(8, 0, 0, 0);

// Date-times count days, hence the division by 86400. The result carries rounding error, so
// computed page starts are compared with a tolerance and unshifted ones almost exactly.
double AfterSeconds(double t, std::int64_t s) { return t + static_cast<double>(s) / 86400.0; }

TPrintLayout FixedAxis(int length, int legendWidth) {
    TPrintLayout l;
    // Everything else in the layout keeps its default, so the expected spans follow from these two
    // values.
    l.TimeLabels = {0, 0, length, 800};
    l.LegendWidth = legendWidth;
    return l;
}

TEST(TrendPrintPages, ScaleModeZeroIsOnePageOverTheRange) {
    TTrendPrintSettings s;
    const auto pages = PaginatePrint(s, A4(), FixedAxis(15000, 0), Start, AfterSeconds(Start, 3600));
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].SpanSeconds, 3600);
    EXPECT_EQ(pages[0].DataSeconds, 3600);
    EXPECT_DOUBLE_EQ(pages[0].Start, Start);
}

TEST(TrendPrintPages, FixedScaleCutsTheRangeAndKeepsTheScaleOnTheLastPage) {
    TTrendPrintSettings s;
    s.ScaleMode = 1;
    s.ScaleValue = 1;
    s.ScaleUnits = 1;  // 1 min per cm
    s.LegendPosition = 2;
    // 15000 units are 15 cm, so at 1 min per cm a page spans 900 s, and 2400 s split into 900, 900
    // and 600. SpanSeconds is what the axis covers and DataSeconds how much of it the range still
    // fills. Keeping the two apart stops the last page from being stretched.
    const auto pages = PaginatePrint(s, A4(), FixedAxis(15000, 0), Start, AfterSeconds(Start, 40 * 60));
    ASSERT_EQ(pages.size(), 3u);
    const std::int64_t data[] = {900, 900, 600};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pages[i].Index, i);
        EXPECT_EQ(pages[i].SpanSeconds, 900);
        EXPECT_EQ(pages[i].DataSeconds, data[i]);
        EXPECT_NEAR(pages[i].Start, AfterSeconds(Start, 900 * i), 1e-9);
        EXPECT_FALSE(pages[i].Legend);
    }
}

TEST(TrendPrintPages, LegendOnTheFirstPageOnlyShortensIt) {
    TTrendPrintSettings s;
    s.ScaleMode = 1;
    s.ScaleUnits = 1;
    s.LegendPosition = 1;
    // The legend takes 3000 of the 15000 units on page 0 alone, which leaves 12 cm × 60 s = 720 s
    // there. Later pages get the full 900 s back, and the last one is left with 780 s of data.
    const auto pages = PaginatePrint(s, A4(), FixedAxis(15000, 3000), Start, AfterSeconds(Start, 40 * 60));
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].SpanSeconds, 720);
    EXPECT_TRUE(pages[0].Legend);
    EXPECT_EQ(pages[1].SpanSeconds, 900);
    EXPECT_FALSE(pages[1].Legend);
    EXPECT_EQ(pages[2].DataSeconds, 2400 - 720 - 900);
}

TEST(TrendPrintPages, BackwardPagesStartAtTheRangeEnd) {
    TTrendPrintSettings s;
    s.ScaleMode = 1;
    s.ScaleUnits = 1;
    s.LegendPosition = 2;
    const double end = AfterSeconds(Start, 40 * 60);
    const auto pages = PaginatePrint(s, A4(0, 1), FixedAxis(15000, 0), Start, end);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].TimeSign, -1);
    EXPECT_DOUBLE_EQ(pages[0].Start, end);
    EXPECT_NEAR(pages[1].Start, AfterSeconds(end, -900), 1e-9);
    // Time direction 2 gives no pages at all instead of falling back to forward or backward.
    EXPECT_TRUE(PaginatePrint(s, A4(0, 2), FixedAxis(15000, 0), Start, end).empty());
}

TEST(TrendPrintPages, TinySpansWidenToASecondAndHugePrintsAreRefused) {
    TTrendPrintSettings s;
    s.ScaleMode = 1;
    s.ScaleUnits = 0;
    s.LegendPosition = 2;
    // 5 mm of axis at 1 s per cm computes to 0 s; it still ends.
    const auto pages = PaginatePrint(s, A4(), FixedAxis(500, 0), Start, AfterSeconds(Start, 3));
    // 500 × 1 / 1000 truncates to 0, and a page of 0 s would never use up the range. Widened to 1
    // s, the 3 s need three pages.
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[2].SpanSeconds, 1);
    try {
        // 15 cm at 1 s per cm is 15 s per page, and 86400 / 15 = 5760. The message has to name
        // that count.
        PaginatePrint(s, A4(), FixedAxis(15000, 0), Start, AfterSeconds(Start, 86400));
        FAIL() << "a print of 5760 pages was accepted";
    } catch (const rtl::Exception& e) {
        EXPECT_NE(std::string(e.what()).find("5760"), std::string::npos) << e.what();
    }
    // Large hour scales do not overflow: 3600 × 100000 × 15000 / 1000.
    s.ScaleUnits = 2;
    s.ScaleValue = 100000;
    // The product before the division is 5.4e12 and the span itself 5.4e9 s, both past 32 bits,
    // which is why the expected value starts from an LL constant.
    const auto one = PaginatePrint(s, A4(), FixedAxis(15000, 0), Start, AfterSeconds(Start, 86400));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].SpanSeconds, 3600LL * 100000 * 15);
}

TEST(TrendPrintLayout, HorizontalRegionsFollowTheChannels) {
    TTrendPrintSettings s;
    const FixedPageMetrics m;
    {
        const auto l = LayoutPrint(s, A4(), Channels(2, 0), m);
        EXPECT_EQ(l.Content, (TRect{0, 0, 28700, 20000}));
        EXPECT_EQ(l.TitleHeight, 800);
        EXPECT_EQ(l.TagBand, 3000);
        // The chart starts one unit below the title and the tag band: 800 + 3000 + 1 = 3801.
        EXPECT_EQ(l.Chart, (TRect{0, 3801, 28699, 20000}));
        EXPECT_EQ(l.DiscreteNames.Height(), 0);
        EXPECT_EQ(l.AnalogPlot.Bottom, l.TimeBand.Top - 1);
        // axis: "100" 600 + name 400 + 2 mm = 1200 per axis, summed.
        EXPECT_EQ(l.AxisWidths, (std::vector<int>{1200, 1200}));
        EXPECT_EQ(l.AnalogPlot.Left, 2400);
        EXPECT_EQ(l.TimeLabels.Left, 2400);
        EXPECT_EQ(l.LegendWidth, 600 + 300 + 400);
    }
    {
        // With discrete channels alone there is no legend, and their plot takes the whole height
        // down to the time band.
        const auto l = LayoutPrint(s, A4(), Channels(0, 3), m);
        EXPECT_EQ(l.LegendWidth, 0);
        EXPECT_EQ(l.DiscreteNames.Top, l.Chart.Top);
        EXPECT_EQ(l.DiscretePlot.Bottom, l.TimeBand.Top - 1);
        EXPECT_EQ(l.AnalogPlot.Height(), 0);
        EXPECT_EQ(l.AnalogPlot.Left, 600 + 200);  // names width
    }
    {
        const auto l = LayoutPrint(s, A4(), Channels(1, 3), m);
        // Next to an analog plot the discrete rows get only the height they need: 3 × 400 plus two
        // gaps of 100 = 1400.
        EXPECT_EQ(l.DiscretePlot.Height(), 3 * 400 + 2 * 100);
        EXPECT_EQ(l.WholePlot, (TRect{l.AnalogPlot.Left, l.AnalogPlot.Top, l.AnalogPlot.Right, l.DiscretePlot.Bottom}));
    }
    s.TitleFmt.clear();
    s.ShowTags = false;
    // The one-unit offset of the chart remains even when title and tag band take no height.
    const auto l = LayoutPrint(s, A4(), Channels(1, 0), m);
    EXPECT_EQ(l.TitleHeight, 0);
    EXPECT_EQ(l.Chart.Top, 1);
}

TEST(TrendPrintLayout, VerticalRegionsAndIndividualAxes) {
    TTrendPrintSettings s;
    s.MarginsLeft = 1000;
    s.MarginsTop = 500;
    const FixedPageMetrics m;
    auto f = A4(1);
    f.TrendMode = 1;
    const auto l = LayoutPrint(s, f, Channels(2, 2), m);
    EXPECT_EQ(l.Content, (TRect{1000, 500, 28700, 20000}));
    EXPECT_EQ(l.TagBand, 3000);
    // In vertical direction the tag band does not push the chart down: the top is margin 500 +
    // title 800 + 1, without the 3000.
    EXPECT_EQ(l.Chart.Top, 500 + 800 + 1);
    EXPECT_EQ(l.TimeBand.Width(), 2000 + 200);
    EXPECT_EQ(l.AxisWidths, (std::vector<int>{1200, 1200}));
    EXPECT_EQ(l.TimeLabels.Top, l.Chart.Top + 1200);  // individual: the widest, not the sum
    EXPECT_EQ(l.DiscreteNames.Width(), 2 * 400 + 2 * 100 - 1);
    EXPECT_EQ(l.AnalogPlot.Left, l.DiscreteNames.Right + 1);
    EXPECT_EQ(l.AnalogPlot.Top, l.AxisBand.Bottom);
    EXPECT_EQ(l.WholePlot.Left, l.DiscretePlot.Left);
    EXPECT_EQ(l.WholePlot.Right, l.AnalogPlot.Right);
}

}  // namespace
