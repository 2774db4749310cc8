#include "viewer/core/Trendlayout.h"

#include <algorithm>
#include <limits>

#include "archivemodel/Regperiod.h"

namespace TrendView {

int ClampMode(int value) { return std::clamp(value, 0, 1); }
int ClampScale(int value) { return std::clamp(value, 0, static_cast<int>(RegArchive::ScaleTable.size()) - 1); }

std::int32_t TTrendGeometry::Step() const { return RegArchive::ScaleTable[static_cast<std::size_t>(ClampScale(Scale))]; }

void TTrendGeometry::CalcLayout(int w, int h, std::int64_t totalTenths, const TLayoutChannels& channels,
                                const TTextMetrics& metrics) {
    TotalTenths = totalTenths;
    const std::int64_t columns = totalTenths > 0 ? totalTenths / Step() : 0;
    ColumnCount = static_cast<std::int32_t>(std::min<std::int64_t>(columns, std::numeric_limits<std::int32_t>::max()));
    HeaderRect = {0, 0, w, HeaderHeight};
    RowHeight = metrics.AxisTextWidth("0,0");
    if (ClampMode(Direction) == 0)
        LayoutHorizontal(w, h, channels, metrics);
    else
        LayoutVertical(w, h, channels, metrics);
    if (ShowCursor) ClampCursor();
}

namespace {
int ColumnWidth(const TLayoutChannels::AxisTexts& axis, const TTextMetrics& m, int rowHeight) {
    return std::max(m.AxisTextWidth(axis.Low), m.AxisTextWidth(axis.High)) + rowHeight + 2;
}
}  // namespace

void TTrendGeometry::LayoutHorizontal(int w, int h, const TLayoutChannels& ch, const TTextMetrics& m) {
    const int timeH = 2 * RowHeight + 2;
    int nameW = 0;
    for (const auto& c : ch.DiscreteCaptions) nameW = std::max(nameW, m.AxisTextWidth(c));
    ColumnWidths.clear();
    int axesW = 0;
    if (ClampMode(TrendMode) == 0) {
        for (const auto& a : ch.SharedAxes) ColumnWidths.push_back(ColumnWidth(a, m, RowHeight));
        for (int cw : ColumnWidths) axesW += cw;
    } else {
        for (const auto& a : ch.ChannelAxes) ColumnWidths.push_back(ColumnWidth(a, m, RowHeight));
        for (int cw : ColumnWidths) axesW = std::max(axesW, cw);
    }
    axesW = std::max(axesW, nameW + 6);
    const int nDn = static_cast<int>(ch.DiscreteCaptions.size());
    int dnH = 0;
    if (nDn > 0) dnH = ch.ChannelAxes.empty() ? h - HeaderHeight - timeH : nDn * RowHeight + 6;
    DnNamesRect = {0, h - dnH - timeH, axesW, h - timeH};
    AxesRect = AxesBandRect = {0, HeaderHeight, axesW, DnNamesRect.Top};
    PlotRect = {axesW, HeaderHeight, w, DnNamesRect.Top};
    DiscreteRect = {axesW, DnNamesRect.Top, w, h - timeH};
    CursorRect = {axesW, HeaderHeight, w, h - timeH};
    TimeAxisRect = {axesW, h - timeH, w, h};
    TimeBandRect = {0, h - timeH, w, h};
}

void TTrendGeometry::LayoutVertical(int w, int h, const TLayoutChannels& ch, const TTextMetrics& m) {
    const int timeW = m.AxisTextWidth("00.00.00") + 10;
    AxisRowHeight = RowHeight + m.CaptionTextHeight("Height") + 4;
    const int nDn = static_cast<int>(ch.DiscreteCaptions.size());
    int dnW = 0;
    if (nDn > 0) dnW = ch.ChannelAxes.empty() ? w - timeW : nDn * RowHeight + 6;
    int nameW = 0;
    for (const auto& c : ch.DiscreteCaptions) nameW = std::max(nameW, m.CaptionTextWidth(c));
    const int rows = ClampMode(TrendMode) == 0 ? static_cast<int>(ch.SharedAxes.size()) : 1;
    const int axesH = std::max(rows * AxisRowHeight, nameW + 2);
    ColumnWidths.clear();
    DnNamesRect = {timeW, HeaderHeight, timeW + dnW, HeaderHeight + axesH};
    AxesRect = AxesBandRect = {timeW + dnW, HeaderHeight, w, HeaderHeight + axesH};
    PlotRect = {timeW + dnW, HeaderHeight + axesH, w, h};
    DiscreteRect = {timeW, HeaderHeight + axesH, timeW + dnW, h};
    CursorRect = {timeW, HeaderHeight + axesH, w, h};
    TimeAxisRect = {0, HeaderHeight + axesH, timeW, h};
    TimeBandRect = {0, HeaderHeight, timeW, h};
}

void TTrendGeometry::UpdateScroll() {
    PageSize = std::max(0, ClampMode(Direction) == 0 ? PlotRect.Width() : PlotRect.Height());
    ScrollMax = std::max(ColumnCount - 1, 0);
    ScrollPos = std::max(0, std::min(ScrollPos, ColumnCount - PageSize));
}

std::int32_t TTrendGeometry::VisibleCount() const { return std::max(0, std::min(PageSize, ColumnCount - ScrollPos)); }

bool TTrendGeometry::ScrollTo(std::int32_t pos) {
    const std::int32_t p = std::max(0, std::min(pos, ScrollMax - PageSize + 1));
    if (p == ScrollPos) return false;
    ScrollPos = p;
    return true;
}

bool TTrendGeometry::ScrollBy(ScrollCode code, std::int32_t trackPos) {
    std::int64_t p = ScrollPos;
    switch (code) {
    case ScrollCode::LineUp: --p; break;
    case ScrollCode::LineDown: ++p; break;
    case ScrollCode::PageUp: p -= PageSize; break;
    case ScrollCode::PageDown: p += PageSize; break;
    case ScrollCode::Top: p = 0; break;
    case ScrollCode::Bottom: p = static_cast<std::int64_t>(ScrollMax) - PageSize + 1; break;
    case ScrollCode::ThumbPosition:
    case ScrollCode::ThumbTrack: p = trackPos; break;
    case ScrollCode::EndScroll: return false;
    case ScrollCode::Other: break;
    }
    p = std::clamp<std::int64_t>(p, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    return ScrollTo(static_cast<std::int32_t>(p));
}

ScrollCode TTrendGeometry::KeyScrollCode(TrendKey key) const {
    const bool horizontal = ClampMode(Direction) == 0;
    switch (key) {
    case TrendKey::PageUp: return ScrollCode::PageUp;
    case TrendKey::PageDown: return ScrollCode::PageDown;
    case TrendKey::Home: return ScrollCode::Top;
    case TrendKey::End: return ScrollCode::Bottom;
    case TrendKey::Left: return horizontal ? ScrollCode::LineUp : ScrollCode::Other;
    case TrendKey::Right: return horizontal ? ScrollCode::LineDown : ScrollCode::Other;
    case TrendKey::Up: return horizontal ? ScrollCode::Other : ScrollCode::LineUp;
    case TrendKey::Down: return horizontal ? ScrollCode::Other : ScrollCode::LineDown;
    case TrendKey::Other: break;
    }
    return ScrollCode::Other;
}

bool TTrendGeometry::MoveCursorByKey(TrendKey key) {
    if (!ShowCursor) return false;
    const TRect& r = CursorRect;
    switch (key) {
    case TrendKey::Left: if (CursorX > r.Left) { --CursorX; return true; } break;
    case TrendKey::Right: if (CursorX < r.Right - 1) { ++CursorX; return true; } break;
    case TrendKey::Up: if (CursorY > r.Top) { --CursorY; return true; } break;
    case TrendKey::Down: if (CursorY < r.Bottom - 1) { ++CursorY; return true; } break;
    default: break;
    }
    return false;
}

void TTrendGeometry::PlaceCursor() {
    if (CursorX < 0 && CursorY < 0) {
        CursorX = (CursorRect.Left + CursorRect.Right) / 2;
        CursorY = (CursorRect.Top + CursorRect.Bottom) / 2;
    }
    ClampCursor();
}

void TTrendGeometry::ClampCursor() {
    // An empty rectangle leaves the cursor at its left/top edge.
    CursorX = std::max(CursorRect.Left, std::min(CursorX, CursorRect.Right - 1));
    CursorY = std::max(CursorRect.Top, std::min(CursorY, CursorRect.Bottom - 1));
}

bool TTrendGeometry::NearVertical(int x, int y) const {
    return y >= CursorRect.Top && y < CursorRect.Bottom && x > CursorX - 4 && x < CursorX + 4;
}

bool TTrendGeometry::NearHorizontal(int x, int y) const {
    return x >= CursorRect.Left && x < CursorRect.Right && y > CursorY - 4 && y < CursorY + 4;
}

void TTrendGeometry::PressCursor(int x, int y) {
    const bool v = NearVertical(x, y), hz = NearHorizontal(x, y);
    if (v || hz) {
        if (v) CursorX = x;
        if (hz) CursorY = y;
    } else {
        CursorX = x;
        CursorY = y;
    }
    DragVert = NearVertical(x, y);
    DragHorz = NearHorizontal(x, y);
}

bool TTrendGeometry::DragCursor(int x, int y) {
    if (!ShowCursor || !(DragVert || DragHorz) || !CursorRect.Contains(x, y)) return false;
    if (DragVert) CursorX = x;
    if (DragHorz) CursorY = y;
    return true;
}

std::int64_t TTrendGeometry::CursorColumn() const {
    const int offset = ClampMode(Direction) == 0 ? CursorX - PlotRect.Left : CursorY - PlotRect.Top;
    return static_cast<std::int64_t>(ScrollPos) + offset;
}

RegArchive::ArchiveTime TTrendGeometry::CursorTime(RegArchive::ArchiveTime start, RegArchive::ArchiveTime stop) const {
    const std::int64_t tenths = CursorColumn() * Step();
    return ClampMode(TimeDirection) == 0 ? AddTenths64(start, tenths) : AddTenths64(stop, -tenths);
}

RegArchive::ArchiveTime AddTenths64(RegArchive::ArchiveTime t, std::int64_t tenths) {
    constexpr std::int64_t chunk = std::numeric_limits<std::int32_t>::max();
    while (tenths > chunk) {
        t = RegArchive::ArchiveTimeAddTenths(t, static_cast<std::int32_t>(chunk));
        tenths -= chunk;
    }
    while (tenths < -chunk) {
        t = RegArchive::ArchiveTimeAddTenths(t, static_cast<std::int32_t>(-chunk));
        tenths += chunk;
    }
    return RegArchive::ArchiveTimeAddTenths(t, static_cast<std::int32_t>(tenths));
}

}  // namespace TrendView
