/*
 * Checks the way from archive data to ink on a printed page. AnalogRuns and DiscreteSegments turn
 * samples into page coordinates along a time axis, ValuePosition places a single value, and
 * RenderPage draws a whole page onto a canvas that records the calls. The render tests go through
 * layout, pagination and drawing in that order, because each step needs the result of the one
 * before. The last test covers how a print source is gathered from a loaded period.
 */
#include <gtest/gtest.h>

#include "base/Mbtimestamp.h"
#include "platform/DateTime.h"
#include "viewer/core/Trendpreviewer.h"

using namespace TrendView;
using RegArchive::TRegAnChannelData;
using RegArchive::TRegDnChannelData;

namespace {

const double T = rtl::EncodeDate(2024, 3, 5) + rtl::EncodeTime(8, 0, 0, 0);
double After(double t, double s) { return t + s / 86400.0; }

// Samples one per second from T over n seconds.
TRegAnChannelData Analog(std::vector<std::uint16_t> codes, double vmin = 0, double vmax = 100) {
    TRegAnChannelData d;
    // The object claims one sample per second. A test that needs another rate overwrites StopTime
    // and SpanMs afterwards, and both must be changed to agree.
    d.StartTime = T;
    d.StopTime = After(T, static_cast<double>(codes.size()));
    d.SpanMs = 1000 * static_cast<std::int64_t>(codes.size());
    d.Gmc = static_cast<std::uint32_t>(codes.size());
    d.Mcnt = 1;
    d.VMin = vmin;
    d.VMax = vmax;
    d.Codes.assign(codes.begin(), codes.end());
    return d;
}

// Holds a single 32-bit word, so bits must not exceed 32. Bit 0 is the earliest state.
TRegDnChannelData Discrete(std::uint32_t word, int bits) {
    TRegDnChannelData d;
    d.StartTime = T;
    d.StopTime = After(T, bits);
    d.SpanMs = 1000 * bits;
    d.Gmc = static_cast<std::uint32_t>(bits);
    d.Mcnt = 1;
    d.Words = {word};
    return d;
}

// The offsets widen the drawn range beyond the limits: 0 to 100 with 10 below and 10 above is
// drawn as −10 to 110.
RegArchive::TAnAxis Axis(double low, double high, double below = 0, double above = 0) {
    RegArchive::TAnAxis a;
    a.Low = low;
    a.High = high;
    a.LowerOffset = below;
    a.UpperOffset = above;
    a.UpdateTexts();
    return a;
}

// The axis starts at coordinate 1000 and is 9900 long. The span is given twice, as the time the
// axis covers and as the seconds of data on it, so the page counts as full unless a test lowers
// DataSeconds.
TTimeAxis PageAxis(std::int64_t span, int sign = 1, double start = T) { return {1000, 9900, sign, start, span, span}; }

TEST(TrendPrintCurves, GapsSplitRunsAndCodesMapToTheObjectRange) {
    // 0 is vmin, 0xFFFE vmax; 10 samples over 9900 units of axis.
    const auto d = Analog({0, 0xFFFE, 0xFFFF, 1, 0xFFFD, 32767, 0xFFFF, 0xFFFF, 0, 0});
    // 0xFFFF marks a gap and ends the current run, and two gaps in a row do not create an empty
    // run. The ten samples split into runs of 2, 3 and 2 points.
    const auto runs = AnalogRuns(d, PageAxis(10), Axis(0, 100), 2000, 1000, 0);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (std::vector<TPagePoint>{{1000, 2000}, {2100, 1000}}));
    EXPECT_EQ(runs[1].size(), 3u);
    // The first sample sits on the axis start and the last on its end, so ten samples are 9900 / 9
    // = 1100 apart. Gaps keep their place in time: sample 3 lands at 4300.
    EXPECT_EQ(runs[1][0], (TPagePoint{1000 + 3 * 1100, 2000}));
    EXPECT_EQ(runs[1][1].Y, 1000);
    // Codes 1 to 0xFFFD are linear in value, so 32767 gives (32767 − 1) / 65532 = 0.5, halfway
    // between 2000 and 1000.
    EXPECT_NEAR(runs[1][2].Y, 1500, 1);
    EXPECT_EQ(runs[2].back(), (TPagePoint{1000 + 9900, 2000}));
}

TEST(TrendPrintCurves, ValuesPastTheMarginsClampAndFlatAxesDrawNothing) {
    const auto wide = Analog({0, 0xFFFE}, -50, 150);
    // The object reaches from −50 to 150 but the drawn range only from −10 to 110, so both samples
    // are held at the plot edges instead of leaving the plot.
    const auto runs = AnalogRuns(wide, PageAxis(2), Axis(0, 100, 10, 10), 2000, 1000, 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0][0].Y, 2000);
    EXPECT_EQ(runs[0][1].Y, 1000);
    int pos = 0;
    EXPECT_TRUE(ValuePosition(Axis(0, 100, 10, 10), 0, 2000, 1000, pos));
    // The value 0 lies 10 above the bottom of a drawn range of 120, so it is 83.3 units up from
    // 2000, truncated to 1916.
    EXPECT_EQ(pos, static_cast<int>(2000 - 1000.0 * 10 / 120));
    // A range of zero height would mean dividing by zero. ValuePosition reports this by returning
    // false, and AnalogRuns then gives no runs.
    EXPECT_FALSE(ValuePosition(Axis(5, 5), 5, 2000, 1000, pos));
    EXPECT_TRUE(AnalogRuns(wide, PageAxis(2), Axis(5, 5), 2000, 1000, 0).empty());
}

TEST(TrendPrintCurves, DegenerateObjectsAndPagesDrawNothing) {
    auto d = Analog({100, 200, 300});
    d.SpanMs = 0;
    EXPECT_TRUE(AnalogRuns(d, PageAxis(3), Axis(0, 100), 2000, 1000, 0).empty());
    const auto ok = Analog({100, 200, 300});
    EXPECT_TRUE(AnalogRuns(ok, PageAxis(0), Axis(0, 100), 2000, 1000, 0).empty());
    // The object lies wholly after the page.
    EXPECT_TRUE(AnalogRuns(ok, PageAxis(10, 1, After(T, -20)), Axis(0, 100), 2000, 1000, 0).empty());
}

TEST(TrendPrintCurves, BackwardPageDrawsTheFirstSampleAtTheFarEnd) {
    const auto d = Analog({1, 0xFFFD});
    // The page starts at the data's end and runs back 2 s.
    const auto runs = AnalogRuns(d, PageAxis(2, -1, After(T, 2)), Axis(0, 100), 2000, 1000, 0);
    ASSERT_EQ(runs.size(), 1u);
    // Samples keep their storage order, so the earliest comes first in the run although it has the
    // largest coordinate: 1000 + 9900.
    EXPECT_EQ(runs[0].front(), (TPagePoint{1000 + 9900, 2000}));
    EXPECT_LT(runs[0].back().X, runs[0].front().X);
    // Vertical direction: time along y.
    const auto v = AnalogRuns(d, PageAxis(2), Axis(0, 100), 1000, 2000, 1);
    // Direction 1 swaps the coordinates, so the value goes into X and the time into Y.
    EXPECT_EQ(v[0].front(), (TPagePoint{1000, 1000}));
}

TEST(TrendPrintCurves, ShortDataStopsAtItsFractionOfTheAxis) {
    const auto d = Analog(std::vector<std::uint16_t>(600, 100));
    TTimeAxis axis = PageAxis(900);
    // The axis still covers 900 s but only 600 s hold data, so the curve must end at 6600 of 9900
    // units, not be stretched to the full length.
    axis.DataSeconds = 600;
    const auto runs = AnalogRuns(d, axis, Axis(0, 100), 2000, 1000, 0);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].back().X, 1000 + 9900 * 2 / 3);
}

TEST(TrendPrintCurves, ADayAtTenthsReducesToColumnsAndBatches) {
    // 864 000 samples of a saw tooth over one page 9900 units long.
    std::vector<std::uint16_t> codes(864000);
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::uint16_t>(1 + i % 1000);
    auto d = Analog(std::move(codes));
    // Analog assumed one sample per second. Stretching the same samples over one day makes it ten
    // per second, about 87 samples for each unit of axis.
    d.StopTime = After(T, 86400);
    d.SpanMs = 86400000;
    const auto runs = AnalogRuns(d, PageAxis(86400), Axis(0, 100), 5000, 1000, 0);
    ASSERT_EQ(runs.size(), 1u);
    // At most four points are kept for each of the 9901 axis positions. The lower bound below
    // guards against a reduction that thins out the curve itself.
    EXPECT_LE(runs[0].size(), 4u * 9901);
    EXPECT_GT(runs[0].size(), 9900u);
    int lo = 5000, hi = 0;
    for (const auto& p : runs[0]) lo = std::min(lo, p.Y), hi = std::max(hi, p.Y);
    // Every tooth's top and bottom survive the reduction.
    int top = 0;
    // The highest code of a tooth is 1000, which is (1000 − 1) / 65532 of the range. Plain
    // decimation could skip that sample; the lowest code, 1, maps to 5000.
    ASSERT_TRUE(ValuePosition(Axis(0, 100), 999 * 100.0 / 65532, 5000, 1000, top));
    EXPECT_EQ(lo, top);
    EXPECT_EQ(hi, 5000);
}

TEST(TrendPrintCurves, DiscreteStatesGiveThinAndThickSegments) {
    const auto allOn = DiscreteSegments(Discrete(0xFFFFFFFF, 32), PageAxis(32));
    ASSERT_EQ(allOn.size(), 1u);
    EXPECT_TRUE(allOn[0].On);
    EXPECT_EQ(allOn[0].From, 1000);
    // The low half of the word is clear and comes first in time, so the state goes from off to on.
    // The two segments share their boundary, leaving no hole between them.
    const auto change = DiscreteSegments(Discrete(0xFFFF0000, 32), PageAxis(32));
    ASSERT_EQ(change.size(), 2u);
    EXPECT_FALSE(change[0].On);
    EXPECT_TRUE(change[1].On);
    EXPECT_EQ(change[0].To, change[1].From);
    EXPECT_EQ(change[1].To, 1000 + 9900);
}

// Records what is drawn.
class RecordingCanvas final : public TPageCanvas {
public:
    struct Line {
        TPagePen Pen;
        std::vector<TPagePoint> Points;
    };
    std::vector<Line> Lines;
    std::vector<std::pair<TRect, TColor>> Fills;
    std::vector<std::string> Texts;
    TPagePen Current;

    int TextWidth(const TPrintFont&, bool, const std::string& t) const override { return 150 * static_cast<int>(t.size()); }
    int TextHeight(const TPrintFont&, bool, const std::string&) const override { return 350; }
    // The pen is canvas state, so it is remembered here and copied into each line that follows.
    // That lets a test tell by colour what was drawn.
    void SetPen(const TPagePen& pen) override { Current = pen; }
    void Polyline(const std::vector<TPagePoint>& points) override {
        // A longer curve has to arrive in several calls, each within the batch limit.
        EXPECT_LE(points.size(), PolylineBatch);
        Lines.push_back({Current, points});
    }
    void FillRect(const TRect& r, TColor c) override { Fills.push_back({r, c}); }
    void FrameRect(const TRect&, TColor) override {}
    void TextBox(const TRect&, const std::string& t, const TPrintFont&, unsigned) override { Texts.push_back(t); }
    void TextUp(int, int, const std::string& t, const TPrintFont&, const TRect&) override { Texts.push_back(t); }
    // Counts polylines, not points: a curve of 60 samples drawn in one call counts once.
    int CountColor(TColor c) const {
        int n = 0;
        for (const auto& l : Lines) n += l.Pen.Color == c;
        return n;
    }
};

// One minute of data with one analog and one discrete channel. The source holds pointers to the
// members an and dn, so a copied fixture would still point into the original.
struct PageFixture {
    TTrendPrintSettings s;
    TPrintFrame f;
    TPrintSource src;
    TRegAnChannelData an = Analog(std::vector<std::uint16_t>(60, 30000));
    TRegDnChannelData dn = Discrete(0x0000FFFF, 32);
    PageFixture() {
        f.PageBounds = {0, 0, 28701, 20001};
        src.ViewName = "Вид";
        src.RangeStart = T;
        src.RangeEnd = After(T, 60);
        src.Analog.push_back({"Давление", 0xFF0000, Axis(0, 100), {&an}});
        src.Discrete.push_back({"Насос", 0x00FF00, {&dn}});
        src.ViewAxes.push_back(Axis(0, 100));
        // The tags sit at the start, in the middle and exactly at the end of the range, to show
        // which of the page's borders is included.
        for (int s2 : {0, 30, 60}) {
            RegArchive::TRegLabelItem tag;
            tag.TagId = s2;
            tag.Type = 3;
            tag.Time = RegArchive::ArchiveTime(MbTimeStampFromDateTime(After(T, s2)));
            tag.Description = "метка";
            src.Tags.push_back(tag);
        }
    }
    RecordingCanvas Draw() {
        RecordingCanvas c;
        // Text is measured by the same canvas that later draws it, so the layout fits what is
        // rendered.
        const auto layout = LayoutPrint(s, f, PrintChannels(src, f.TrendMode), c);
        const auto pages = PaginatePrint(s, f, layout, src.RangeStart, src.RangeEnd);
        EXPECT_EQ(pages.size(), 1u);
        // The count check above does not stop the test, so at() is used to throw on an empty list
        // where an index would read out of bounds.
        RenderPage(c, s, f, layout, src, pages.at(0));
        return c;
    }
};

TEST(TrendPrintRender, TagsOnThePageEndAreLeftToTheNextPage) {
    PageFixture fx;
    const auto c = fx.Draw();
    // A page includes its start but not its end. Otherwise a tag on the border between two pages
    // would be printed on both.
    EXPECT_EQ(c.CountColor(0xff), 2);  // 0 s and 30 s, not 60 s
    EXPECT_EQ(std::count(c.Texts.begin(), c.Texts.end(), "метка"), 2);
}

TEST(TrendPrintRender, GreyScaleInksCurvesBlackAndKeepsTheLegend) {
    PageFixture fx;
    fx.s.TagColorError = 0x0000AA;
    auto colour = fx.Draw();
    EXPECT_EQ(colour.CountColor(0xFF0000), 1);
    EXPECT_EQ(colour.CountColor(0x0000AA), 2);
    // The discrete word is on for its first 16 s and then off, which gives one line for each
    // state.
    EXPECT_EQ(colour.CountColor(0x00FF00), 2);  // thick then thin
    fx.s.PreviewGrayScale = true;
    auto grey = fx.Draw();
    EXPECT_EQ(grey.CountColor(0xFF0000), 0);
    EXPECT_EQ(grey.CountColor(0x00FF00), 0);
    EXPECT_EQ(grey.CountColor(0x0000AA), 0);
    ASSERT_FALSE(grey.Fills.empty());
    // The first fill is the legend's colour sample, which keeps the channel colour even in grey
    // scale.
    EXPECT_EQ(grey.Fills[0].second, 0xFF0000);
    EXPECT_NE(std::find(grey.Texts.begin(), grey.Texts.end(), "Вид\n8:00:00 05.03.2024 - 8:01:00 05.03.2024"),
              grey.Texts.end());
}

}  // namespace

namespace {

TEST(TrendPrintSource, TakesTheTrendChannelsWithTheirLoadedPieces) {
    RegArchive::TRegPeriod period;
    auto an = std::make_shared<RegArchive::TRegAnChannelItem>();
    an->Name = "Давление";
    an->Color = 0x123456;
    an->Axis = Axis(0, 10);
    auto loaded = std::make_shared<TRegAnChannelData>(Analog({1, 2}));
    loaded->Loaded = true;
    // Loaded is left unset here, so this piece must not reach the print.
    auto pending = std::make_shared<TRegAnChannelData>(Analog({3}));
    an->Pieces = {loaded, pending};
    auto dn = std::make_shared<RegArchive::TRegDnChannelItem>();
    dn->Name = "Насос";
    period.TrendAnalog = {an};
    period.TrendDiscrete = {dn};
    period.Axes = {&an->Axis};
    RegArchive::TRegLabelItem tag;
    tag.Description = "x";
    const auto s = PrintSourceFromPeriod(period, {tag}, "Вид", "%e");
    ASSERT_EQ(s.Analog.size(), 1u);
    EXPECT_EQ(s.Analog[0].Name, "Давление");
    EXPECT_EQ(s.Analog[0].Color, 0x123456);
    // The comparison is by address: the source refers to the period's pieces without copying them,
    // so the pieces must outlive it.
    EXPECT_EQ(s.Analog[0].Data, (std::vector<const TRegAnChannelData*>{loaded.get()}));
    ASSERT_EQ(s.Discrete.size(), 1u);
    // A channel without loaded pieces is still listed, with its name but no data.
    EXPECT_TRUE(s.Discrete[0].Data.empty());
    ASSERT_EQ(s.ViewAxes.size(), 1u);
    EXPECT_EQ(s.ViewAxes[0].High, 10);
    EXPECT_EQ(s.Tags.size(), 1u);
    EXPECT_EQ(s.ViewName, "Вид");
}

}  // namespace
