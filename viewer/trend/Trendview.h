#pragma once
// The viewer's trend chart: a scroll area whose viewport paints the chart
// through the Qt-free painter; the cursor is two dotted XOR lines over the
// cached chart image.
#include <QAbstractScrollArea>
#include <QImage>
#include <QLine>
#include <QList>
#include <QPoint>
#include <QRect>
#include <functional>
#include <vector>
#include "viewer/core/Trendsettings.h"

class QPainter;

namespace TrendView {

// The painter's canvas on any QPainter: screen, picture or printer page.
class TQtTrendCanvas final : public TTrendCanvas {
public:
    explicit TQtTrendCanvas(QPainter& p);
    int AxisTextWidth(const std::string& t) const override;
    int CaptionTextWidth(const std::string& t) const override;
    int CaptionTextHeight(const std::string& t) const override;
    TRect ClipRect() const override;
    void FillRect(const TRect& r, TColor c) override;
    void FrameRect(const TRect& r, TColor c) override;
    void SetPen(TColor c, int width, bool dotted) override;
    void VSegment(int x, int y1, int y2) override;
    void HSegment(int y, int x1, int x2) override;
    void VSegments(std::span<const TSegment> s) override;
    void HSegments(std::span<const TSegment> s) override;
    void Line(int x1, int y1, int x2, int y2) override;
    void TextBox(const TRect& box, const std::string& text, unsigned flags, TrendFont font, TColor color,
                 TColor background) override;
    void TextUp(int x, int y, const std::string& text, const TRect& clip, TrendFont font, TColor color) override;

private:
    QPainter& P;
    // Kept between calls so that a paint allocates them once.
    QList<QLine> Lines;
    QList<QPoint> Points;
    QList<QRect> Rects;
    enum class RunKind { OneByOne, Lines, Rects };
    RunKind RunOf() const;
    void Segments(std::span<const TSegment> s, bool vertical);
};

class TCustomTrendView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TCustomTrendView(QWidget* parent = nullptr);

    // Not owned; the owner clears it before destroying the period.
    const RegArchive::TRegPeriod* Archive = nullptr;
    // The labels of the period, filled by the owner.
    std::vector<TTrendLabel> Labels;
    TTrendStyle Style;
    std::string TagFormat;
    std::function<void(TCustomTrendView&, RegArchive::ArchiveTime)> OnCursorChange;

    const TTrendGeometry& Geometry() const { return G; }
    void SetModes(int direction, int timeDirection, int trendMode);
    void SetDirection(int v);
    void SetTimeDirection(int v);
    void SetTrendMode(int v);
    void SetScale(int v);
    void SetShowCursor(bool on);
    void SetShowTags(bool on);
    void Rebuild();
    RegArchive::ArchiveTime GetCursorTime() const;
    void LoadSettings(const rtl::TCustomIniFile& ini, const std::string& section);
    void SaveSettings(rtl::TCustomIniFile& ini, const std::string& section) const;
    void PaintTo(QPainter& p) const;
    // The palette's defaults of the colours.
    TTrendColors DefaultColors() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void scrollContentsBy(int, int) override {}

private:
    TTrendGeometry G;
    bool Panning = false;
    int PanLast = 0;
    bool Syncing = false;
    QImage Cache;
    bool CacheValid = false;

    bool HasData() const { return HasTrendData(Archive); }
    void Relayout();
    void UpdateScrollBars();
    void ScrollBy(ScrollCode code, int track = 0);
    void OnBarAction(int action);
    void InvalidateAll();
    void InvalidateCursor();
    void DoCursorChange();
    void SetPointerFor(int x, int y);
};

class TTrendView final : public TCustomTrendView {
    Q_OBJECT
public:
    using TCustomTrendView::TCustomTrendView;
};

}  // namespace TrendView
