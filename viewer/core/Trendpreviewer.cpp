#include "viewer/core/Trendpreviewer.h"

#include "platform/DateTime.h"

namespace TrendView {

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
    Source.PrintTime = rtl::Now();
    const TPrintFrame f = Frame(target.PageBounds());
    const TPrintLayout layout = LayoutPrint(Settings, f, PrintChannels(Source, TrendMode), *canvas);
    const auto pages = PaginatePrint(Settings, f, layout, Source.RangeStart, Source.RangeEnd);
    for (const auto& page : pages) {
        if (page.Index > 0) target.NewPage();
        RenderPage(*canvas, Settings, f, layout, Source, page);
    }
    return static_cast<int>(pages.size());
}

}  // namespace TrendView
