#pragma once
// The inner parts of EditorGrid: its computing model (no storage), the
// delegate that paints cells and runs the one in-place editor, the header
// views that draw the fixed part with its spans and two-level headers, and
// the corner. Only EditorGrid.cpp and the benchmarks use them.

#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/Grid.h"

class EditorGrid;

namespace editorgrid {

// The colour behind a look; Fixed cells default to the header face.
QColor BackgroundColor(const rtl::TGridCellLook& Look, const QPalette& Palette, bool Fixed);

// Draws one cell as its look says: background, button face, check box, text.
// Selected data cells take the highlight colours.
void PaintCell(QPainter& Painter, const QRect& Rect, const rtl::TGridCellLook& Look, const QWidget* Widget,
               bool Fixed, bool Selected);

// The width a cell needs to show its text whole in a part's font, laid out
// as PaintCell lays it: margins, a button's bevel, a check box before the
// text; a wrapping text as narrow as its words allow within Height.
// A text measured once is measured again from memory: a grid repeats its
// texts down a column, and the part's font holds while the measure lives.
class TCellMeasure {
public:
    explicit TCellMeasure(const QWidget& Part);
    int Need(const rtl::TGridCellLook& Look, int Height) const;

private:
    static int Whole(qreal Width);
    int TextWidth(const rtl::TGridCellLook& Look, int Height) const;
    int WrappedWidth(const QFontMetricsF& Metrics, const QString& Text, int Height) const;
    QFontMetricsF FPlain;
    QFontMetricsF FBold;
    int FIndicator;
    // By weight: a single line's width by its text, a wrapping one's by
    // its text and the height it wraps within.
    mutable std::unordered_map<std::string, int> FLines[2];
    mutable std::map<std::pair<std::string, int>, int> FWrapped[2];
};

// Rows and columns of the scrolling part; the data come from the source at paint time.
class TModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TModel(const rtl::TGridLayout& Layout, QObject* Parent) : QAbstractTableModel(Parent), FLayout(Layout) {}
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex&, int) const override { return {}; }
    Qt::ItemFlags flags(const QModelIndex& Index) const override;
    // Takes the layout's counts; until then the view keeps the former ones.
    void Reset() {
        beginResetModel();
        FRows = FLayout.RowCount() - FLayout.FixedRows();
        FCols = FLayout.ColCount() - FLayout.FixedCols();
        endResetModel();
    }
    bool Editable = true;

private:
    const rtl::TGridLayout& FLayout;
    int FRows = 0;
    int FCols = 0;
};

class TDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TDelegate(EditorGrid& Grid);

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
    QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                          const QModelIndex& Index) const override;
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
    void updateEditorGeometry(QWidget* Editor, const QStyleOptionViewItem& Option,
                              const QModelIndex& Index) const override;
    void destroyEditor(QWidget* Editor, const QModelIndex& Index) const override;
    bool eventFilter(QObject* Object, QEvent* Event) override;

    // The open editor, its cell and what it was filled with.
    QWidget* Open() const { return FEditor; }
    const rtl::TGridEditor& Filled() const { return FFilled; }
    rtl::TGridCell OpenCell() const { return FCell; }
    // The editor's content now, in the source's terms.
    rtl::TGridEditor Read() const;
    // Presses the open button, or toggles the open check box.
    void Press();

private:
    QWidget* Build(QWidget* Parent) const;
    void ButtonClicked() const;
    bool NavigationKey(QKeyEvent& Key) const;

    EditorGrid& FGrid;
    mutable QPointer<QWidget> FEditor;
    mutable rtl::TGridEditor FFilled;
    mutable rtl::TGridEditor FBaseline;  // read back right after filling
    mutable rtl::TGridCell FCell{-1, -1};
};

// The fixed rows above the scrolling columns (Horizontal), or the fixed
// columns beside the scrolling rows (Vertical). The sections are the
// scrolling part's columns (rows); the drawing is the grid's own, since a
// header view neither spans nor stacks levels.
class THeader : public QHeaderView {
    Q_OBJECT
public:
    THeader(Qt::Orientation Orientation, EditorGrid& Grid);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;
    void mouseDoubleClickEvent(QMouseEvent*) override {}

private:
    // The grid cell under a point of the header, {-1,-1} outside.
    rtl::TGridCell CellAt(const QPoint& Pos) const;
    // Near the boundary after a scrolling column: the column, else -1.
    int SizingColAt(int X) const;
    int FixedEdgeAt(int X) const;
    QRect OriginRect(rtl::TGridCell Origin) const;

    EditorGrid& FGrid;
    int FDragFrom = -1;  // grid row (column) of a move in progress
    int FDragTo = -1;
    int FSizingFixed = -1;  // a fixed column being sized from this header
    bool FBaseHandling = false;
};

// The fixed cells above the fixed columns.
class TCorner : public QWidget {
    Q_OBJECT
public:
    explicit TCorner(EditorGrid& Grid);

protected:
    void paintEvent(QPaintEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    int EdgeAt(int X) const;
    EditorGrid& FGrid;
    int FSizing = -1;
};

}  // namespace editorgrid
