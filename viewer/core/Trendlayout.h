#pragma once
// The trend chart's geometry without a toolkit: the areas of the chart for
// a client size, the scroll position along the time axis, the measuring
// cursor and the time under it. The widget feeds it sizes, text metrics,
// scroll codes and keys; the painter reads the rectangles back.
#include <cstdint>
#include <string>
#include <vector>
#include "archivemodel/Archivetime.h"

namespace TrendView {

// Right and Bottom exclusive.
struct TRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool Contains(int x, int y) const { return x >= Left && x < Right && y >= Top && y < Bottom; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// Text extents in the chart's two fonts.
class TTextMetrics {
public:
    virtual ~TTextMetrics() = default;
    virtual int AxisTextWidth(const std::string& text) const = 0;
    virtual int CaptionTextWidth(const std::string& text) const = 0;
    virtual int CaptionTextHeight(const std::string& text) const = 0;
};

// What the layout needs of the channels: the low and high texts of each
// value-axis column (shared axes in the combined mode, channels in the
// individual one) and the discrete captions.
struct TLayoutChannels {
    struct AxisTexts {
        std::string Low, High;
    };
    std::vector<AxisTexts> SharedAxes;
    std::vector<AxisTexts> ChannelAxes;
    std::vector<std::string> DiscreteCaptions;
};

enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, Top, Bottom, ThumbPosition, ThumbTrack, EndScroll, Other };

enum class TrendKey { PageUp, PageDown, Home, End, Left, Right, Up, Down, Other };

inline constexpr int HeaderHeight = 20;

// Clamped copies of stored modes; a stored value is never used as an index.
int ClampMode(int value);   // 0..1
int ClampScale(int value);  // 0..8

class TTrendGeometry {
public:
    // Modes; use the setters of the owner, which clamp.
    int Direction = 0;
    int TimeDirection = 0;
    int TrendMode = 0;
    int Scale = 4;

    std::int64_t TotalTenths = 0;
    std::int32_t ColumnCount = 0;
    std::int32_t ScrollPos = 0;
    std::int32_t ScrollMax = 0;
    std::int32_t PageSize = 0;

    int RowHeight = 13;
    int AxisRowHeight = 0;
    std::vector<int> ColumnWidths;
    TRect HeaderRect, PlotRect, DiscreteRect, CursorRect, AxesRect, AxesBandRect, DnNamesRect, TimeAxisRect,
        TimeBandRect;

    bool ShowCursor = false;
    int CursorX = -1, CursorY = -1;
    bool DragVert = false, DragHorz = false;

    std::int32_t Step() const;
    bool CursorPlaced() const { return CursorX >= 0 || CursorY >= 0; }

    // The areas for a client of w x h and the period's span in tenths.
    void CalcLayout(int w, int h, std::int64_t totalTenths, const TLayoutChannels& channels,
                    const TTextMetrics& metrics);
    // PageSize and ScrollMax from the layout; the position is pulled back so
    // the newest column stays in view.
    void UpdateScroll();
    // The position after a scroll code; true when it changed.
    bool ScrollBy(ScrollCode code, std::int32_t trackPos = 0);
    // Panning to a position; clamped like the scroll bar; true when changed.
    bool ScrollTo(std::int32_t pos);
    // The highest position the bar and panning reach.
    std::int32_t ScrollLimit() const { return ScrollMax - PageSize + 1 > 0 ? ScrollMax - PageSize + 1 : 0; }
    // Columns the trace drawers walk from ScrollPos.
    std::int32_t VisibleCount() const;

    // The scroll code a key maps to, or Other when the key does nothing in
    // this layout (arrows across the time axis).
    ScrollCode KeyScrollCode(TrendKey key) const;
    // Shift+arrow: moves the cursor by one pixel in CursorRect; true when moved.
    bool MoveCursorByKey(TrendKey key);
    // Places the cursor in the middle of CursorRect the first time and
    // clamps it.
    void PlaceCursor();
    void ClampCursor();
    // Near the vertical / horizontal cursor line.
    bool NearVertical(int x, int y) const;
    bool NearHorizontal(int x, int y) const;
    // Left button: moves the line(s) near the point, else both, and starts
    // dragging the lines the point is near afterwards.
    void PressCursor(int x, int y);
    // Mouse move while dragging; true when a line moved.
    bool DragCursor(int x, int y);

    // Columns from the time origin to the cursor, including the scroll.
    std::int64_t CursorColumn() const;
    // The time under the cursor.
    RegArchive::ArchiveTime CursorTime(RegArchive::ArchiveTime start, RegArchive::ArchiveTime stop) const;

private:
    void LayoutHorizontal(int w, int h, const TLayoutChannels& ch, const TTextMetrics& m);
    void LayoutVertical(int w, int h, const TLayoutChannels& ch, const TTextMetrics& m);
};

// Moves a stamp by a 64-bit count of tenths.
RegArchive::ArchiveTime AddTenths64(RegArchive::ArchiveTime t, std::int64_t tenths);

}  // namespace TrendView
