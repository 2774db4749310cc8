/*
 * Turns a loaded period into a print source and drives a whole print run. A run builds a frame
 * from the previewer's modes, lays out the page, cuts the range into pages and draws them in
 * order. Pages and Render share these steps, so a page count taken with the same metrics and
 * bounds agrees with the printed one.
 */
#include "viewer/core/Trendpreviewer.h"

#include "platform/DateTime.h"

namespace TrendView {

namespace {

// Pieces of another channel type and pieces not loaded are skipped, so a channel can end up with
// an empty list.
template <class Data, class Item>
std::vector<const Data*> LoadedPieces(const Item& item) {
    std::vector<const Data*> out;
    for (const auto& piece : item.Pieces)
        if (const auto* d = dynamic_cast<const Data*>(piece.get()); d && d->Loaded) out.push_back(d);
    return out;
}

}  // namespace

// RangeStart and RangeEnd are not filled in here; they must be set before Pages or Render, which
// cut the pages from them.
TPrintSource PrintSourceFromPeriod(const RegArchive::TRegPeriod& period,
                                   const std::vector<RegArchive::TRegLabelItem>& tags, const std::string& viewName,
                                   const std::string& tagFormat) {
    TPrintSource s;
    s.ViewName = viewName;
    s.TagFormat = tagFormat;
    s.Tags = tags;
    for (const auto& item : period.TrendAnalog)
        s.Analog.push_back({item->Name, item->Color, item->Axis, LoadedPieces<RegArchive::TRegAnChannelData>(*item)});
    for (const auto& item : period.TrendDiscrete)
        s.Discrete.push_back({item->Name, item->Color, LoadedPieces<RegArchive::TRegDnChannelData>(*item)});
    for (const auto* axis : period.Axes) s.ViewAxes.push_back(*axis);
    return s;
}

TPrintFrame TTrendPreviewer::Frame(const TRect& pageBounds) const {
    TPrintFrame f;
    f.Direction = Direction;
    f.TimeDirection = TimeDirection;
    f.TrendMode = TrendMode;
    f.PageBounds = pageBounds;
    return f;
}

std::vector<TPrintPage> TTrendPreviewer::Pages(const TPageMetrics& metrics, const TRect& pageBounds) const {
    const TPrintFrame f = Frame(pageBounds);
    const TPrintLayout layout = LayoutPrint(Settings, f, PrintChannels(Source, TrendMode), metrics);
    return PaginatePrint(Settings, f, layout, Source.RangeStart, Source.RangeEnd);
}

int TTrendPreviewer::Render(TPrintTarget& target) {
    TPageCanvas* canvas = target.Canvas();
    if (!canvas) return 0;
    // Set ahead of RenderPage, since the title is formatted from it.
    Source.PrintTime = rtl::Now();
    const TPrintFrame f = Frame(target.PageBounds());
    const TPrintLayout layout = LayoutPrint(Settings, f, PrintChannels(Source, TrendMode), *canvas);
    // May throw on too many pages; nothing has been drawn by then.
    const auto pages = PaginatePrint(Settings, f, layout, Source.RangeStart, Source.RangeEnd);
    for (const auto& page : pages) {
        // The first page goes on the canvas as it stands; NewPage comes between pages, so no blank
        // one trails the last.
        if (page.Index > 0) target.NewPage();
        RenderPage(*canvas, Settings, f, layout, Source, page);
    }
    return static_cast<int>(pages.size());
}

}  // namespace TrendView
