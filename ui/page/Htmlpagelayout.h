#pragma once
// A page laid out for a width: boxes (backgrounds and borders) and lines of
// text fragments in page coordinates, made a slice at a time, so that the
// top of a long page can be shown before its end is laid out. Text is
// measured through TTextMetrics: the window's fonts, or fixed widths in
// the tests.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/page/Htmlpage.h"

namespace HtmlPage {

class TTextMetrics {
public:
    virtual ~TTextMetrics() = default;
    // Of the page's font number `font`.
    virtual double Width(std::uint16_t font, std::u16string_view text) = 0;
    virtual double Ascent(std::uint16_t font) = 0;
    virtual double Descent(std::uint16_t font) = 0;
};

struct TRect {
    double X = 0, Y = 0, W = 0, H = 0;
    double Right() const { return X + W; }
    double Bottom() const { return Y + H; }
};

struct TBoxItem {
    TRect Rect;
    TColor Background = NoColor;
    TBorder Border[4];
    double Key = 0;  // the top of the row or block it belongs to
};

// What one run shows on one line.
struct TFragment {
    std::uint32_t Run = 0;
    std::uint32_t Start = 0, Length = 0;  // in TPage::Text, without a line's trailing blank
    double X = 0, Width = 0;
};

struct TLine {
    std::uint32_t Flow = 0;
    std::uint32_t FirstFragment = 0, FragmentCount = 0;
    std::uint32_t TextStart = 0, TextEnd = 0;  // what the line covers, blanks included
    double X = 0, W = 0;                       // the box the flow fills
    double Y = 0, Height = 0, Baseline = 0;    // Baseline below Y
    double Key = 0;
};

class TPageLayout {
public:
    TPageLayout(const TPage& page, TTextMetrics& metrics);
    ~TPageLayout();
    TPageLayout(const TPageLayout&) = delete;
    TPageLayout& operator=(const TPageLayout&) = delete;

    // Starts again for a view `width` pixels wide; nothing is laid out.
    void Begin(double width);
    // Lays out about `cells` more table cells or blocks; true once the page
    // is done.
    bool Step(std::size_t cells);
    void Finish() { Step(std::numeric_limits<std::size_t>::max()); }
    bool Done() const;
    // How far down the page is laid out; the whole height once done, and an
    // estimate of it before.
    double LaidHeight() const { return FLaidY; }
    double Height() const;
    double Width() const { return FWidth; }
    // Lays out until the page is done to `y` or further.
    void LayOutTo(double y);

    // The boxes and lines that may cross [top, bottom), boxes in painting
    // order. f is called with each; some may lie outside.
    template <class F>
    void ForBoxes(double top, double bottom, F&& f) const {
        for (const TBoxItem& b : FFrames)
            if (b.Rect.Bottom() > top && b.Rect.Y < bottom) f(b);
        Visit(FBoxes, FBoxReach, top, bottom, f);
        for (const TBoxItem& b : FSpanBoxes)
            if (b.Rect.Bottom() > top && b.Rect.Y < bottom) f(b);
    }
    template <class F>
    void ForLines(double top, double bottom, F&& f) const {
        Visit(FLines, FLineReach, top, bottom, f);
        for (const TLine& l : FSpanLines)
            if (l.Y + l.Height > top && l.Y < bottom) f(l);
    }
    const TFragment& Fragment(std::size_t i) const { return FFragments[i]; }

    // The text index nearest to a point of the page; none on an empty page.
    std::optional<std::uint32_t> IndexAt(double x, double y) const;
    // The link under a point, -1 for none.
    std::int32_t LinkAt(double x, double y) const;
    // The x of a text index on a line.
    double XOf(const TLine& line, std::uint32_t index) const;
    // The top of the line that shows a text index, laying out as far as
    // needed; none on an empty page.
    std::optional<double> TopOf(std::uint32_t index);
    // The box of the character at a text index, laying out as far as
    // needed; none on an empty page.
    std::optional<TRect> CharBox(std::uint32_t index);
    // The fragments of each link in page order: the link's number and its
    // box (laid out whole first).
    std::vector<std::pair<std::int32_t, TRect>> LinkBoxes();

private:
    struct TToken;
    struct TTableWork;
    struct TColumns;
    // Lines and boxes from the top left of what they fill: a flow, or a
    // cell with tables inside.
    struct TFlowLines {
        std::vector<TLine> Lines;
        std::vector<TFragment> Fragments;
        std::vector<TBoxItem> Boxes;  // in painting order
        std::vector<std::pair<std::uint32_t, double>> Tops;  // the flows' tops
        double Height = 0;
    };

    template <class Item, class F>
    static void Visit(const std::vector<Item>& items, const std::vector<double>& reach, double top, double bottom,
                      F& f) {
        // Items stand in the order of their keys; reach is the lowest bottom
        // of the items up to each.
        const auto at = std::partition_point(reach.begin(), reach.end(), [top](double r) { return r <= top; });
        for (std::size_t i = static_cast<std::size_t>(at - reach.begin()); i < items.size(); ++i) {
            if (items[i].Key >= bottom) break;
            f(items[i]);
        }
    }

    const std::vector<TToken>& Tokens(std::uint32_t flow);
    // Narrowest and widest width the flow's text can take.
    std::pair<double, double> FlowExtent(std::uint32_t flow);
    TFlowLines LayOutFlow(std::uint32_t flow, double width);
    // Puts `from` into `into` at (x, y) of it.
    static void Append(TFlowLines& into, TFlowLines&& from, double x, double y);
    void Commit(TFlowLines&& lines, double x, double y, double key, bool spanning);

    // A cell's flows and the tables inside it, stacked.
    TFlowLines LayOutCell(const TCell& cell, double width);
    std::pair<double, double> CellExtent(const TCell& cell);
    TColumns ColumnNeeds(const TTable& table);
    // The columns' widths of a table with `available` room, and its width.
    std::vector<double> TableColumns(const TTable& table, double available, double& width);
    // A table inside a cell, laid out whole.
    TFlowLines LayOutNested(std::uint32_t table, double available);
    void AddBox(const TBoxItem& box, bool spanning);

    void StartBlock();
    bool StepTable(std::size_t& budget);
    void PrepareTable(const TTable& table);
    void LayOutRow(std::uint32_t row);
    void EndTable();

    // The line of a laid out flow that shows a text index; null before the
    // flow's lines are laid or when it has none.
    const TLine* LineOf(std::uint32_t flow, std::uint32_t index) const;

    struct TFlowPlace {
        double Top = 0;
        bool Laid = false;
    };

    const TPage& P;
    TTextMetrics& M;
    std::vector<std::vector<TToken>> FTokens;   // per flow, measured once
    std::vector<std::pair<double, double>> FExtents;
    std::vector<std::optional<std::pair<double, double>>> FTableExtents;
    std::vector<bool> FMeasured;

    double FViewWidth = 0;
    double FY = 0;      // where the next block goes
    double FLaidY = 0;  // how far down the page is laid out, rows of a table too
    double FWidth = 0;
    double FPendingMargin = 0;
    std::size_t FBlock = 0;
    std::size_t FDoneCells = 0, FTotalCells = 0;
    std::unique_ptr<TTableWork> FTable;
    bool FFinished = false;
    std::vector<TFlowPlace> FFlowPlace;

    // Table frames, block backgrounds and rules; the cells of one row;
    // cells over several rows, which are done only with their last row.
    std::vector<TBoxItem> FFrames, FBoxes, FSpanBoxes;
    std::vector<TLine> FLines, FSpanLines;
    std::vector<TFragment> FFragments;
    std::vector<double> FBoxReach, FLineReach;
};

}  // namespace HtmlPage
