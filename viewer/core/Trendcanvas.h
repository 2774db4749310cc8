#pragma once
// The drawing surface the trend chart paints on: the screen, a picture or
// a printer page behind the same few primitives.
#include <cstdint>
#include <span>
#include <string>
#include "viewer/core/Trendlayout.h"

namespace TrendView {

// 0x00BBGGRR.
using TColor = std::int32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clWhite = 0x00FFFFFF;
inline constexpr TColor clLime = 0x0000FF00;
inline constexpr TColor clAqua = 0x00FFFF00;
inline constexpr TColor clYellow = 0x0000FFFF;
inline constexpr TColor clRed = 0x000000FF;

enum TextFlags : unsigned {
    tfLeft = 0,
    tfCenter = 1,
    tfRight = 2,
    tfVCenter = 4,
    tfNoPrefix = 8,
};

enum class TrendFont { Axis, Caption };

// A segment across a line of positions: at Pos from From towards To.
struct TSegment {
    int Pos, From, To;
};

class TTrendCanvas : public TTextMetrics {
public:
    virtual TRect ClipRect() const = 0;
    virtual void FillRect(const TRect& r, TColor color) = 0;
    // One-pixel border inside r.
    virtual void FrameRect(const TRect& r, TColor color) = 0;
    virtual void SetPen(TColor color, int width, bool dotted) = 0;
    // From (x, y1) towards (x, y2) without the end pixel; one pixel when equal.
    virtual void VSegment(int x, int y1, int y2) = 0;
    virtual void HSegment(int y, int x1, int x2) = 0;
    // Many of the above with the current pen; a canvas that can draws them
    // in one call, which a trace of a column each needs.
    virtual void VSegments(std::span<const TSegment> s) {
        for (const TSegment& v : s) VSegment(v.Pos, v.From, v.To);
    }
    virtual void HSegments(std::span<const TSegment> s) {
        for (const TSegment& h : s) HSegment(h.Pos, h.From, h.To);
    }
    // From (x1, y1) to (x2, y2) without the end pixel.
    virtual void Line(int x1, int y1, int x2, int y2) = 0;
    // On background; clNone draws the text transparent.
    virtual void TextBox(const TRect& box, const std::string& text, unsigned flags, TrendFont font, TColor color,
                         TColor background) = 0;
    // Running upwards from (x, y), clipped to clip.
    virtual void TextUp(int x, int y, const std::string& text, const TRect& clip, TrendFont font, TColor color) = 0;
};

}  // namespace TrendView
