#include "ui/EditorGridAccess.h"

#include <QPointer>
#include <QWindow>

#include "ui/EditorGrid.h"

namespace editorgrid {

namespace {

// What a cell shows, read as one line.
QString AccessCellText(const EditorGrid& Grid, int Col, int Row) {
    rtl::TGridSource* source = Grid.Source();
    if (!source) return {};
    const rtl::TGridCell o = Grid.Layout().Origin(Col, Row);
    rtl::TGridCellLook look;
    try {
        source->DescribeCell(o.Col, o.Row, false, look);
    } catch (...) {
        return {};  // painting the cell says what failed
    }
    return QString::fromStdString(look.Text).replace(u'\n', u' ').simplified();
}

// The texts of a line of fixed cells, each origin once: the captions over a
// column from the group down, or the names beside a row.
QString AccessFixedTexts(const EditorGrid& Grid, bool OverColumn, int Line) {
    const rtl::TGridLayout& l = Grid.Layout();
    QStringList parts;
    rtl::TGridCell last{-1, -1};
    const int count = OverColumn ? l.FixedRows() : l.FixedCols();
    for (int i = 0; i < count; ++i) {
        const rtl::TGridCell o = OverColumn ? l.Origin(Line, i) : l.Origin(i, Line);
        if (o == last) continue;
        last = o;
        const QString text = AccessCellText(Grid, o.Col, o.Row);
        if (!text.isEmpty()) parts << text;
    }
    return parts.join(QStringLiteral(", "));
}

QRect AccessScreenRect(const EditorGrid& Grid, const QRect& Rect) {
    return Rect.isEmpty() ? QRect() : QRect(Grid.mapToGlobal(Rect.topLeft()), Rect.size());
}

// One data cell (an origin), a column's header (Row -1), a row's header
// (Col -1) or the corner (both -1), in grid coordinates.
class TAccessibleCell : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    TAccessibleCell(EditorGrid* Grid, int Col, int Row) : FGrid(Grid), FCol(Col), FRow(Row) {}

    bool isValid() const override {
        if (!FGrid) return false;
        const rtl::TGridLayout& l = FGrid->Layout();
        if (IsData()) return l.IsDataCell(FCol, FRow);
        if (FRow < 0 && FCol >= 0) return FCol >= l.FixedCols() && FCol < l.ColCount();
        if (FCol < 0 && FRow >= 0) return FRow >= l.FixedRows() && FRow < l.RowCount();
        return true;
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return FGrid ? FGrid->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(FGrid.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text Kind) const override {
        if (Kind != QAccessible::Name || !isValid()) return {};
        if (IsData()) return AccessCellText(*FGrid, FCol, FRow);
        if (FRow < 0 && FCol >= 0) return AccessFixedTexts(*FGrid, true, FCol);
        if (FCol < 0 && FRow >= 0) return AccessFixedTexts(*FGrid, false, FRow);
        return {};
    }

    QRect rect() const override {
        if (!isValid()) return {};
        const rtl::TGridLayout& l = FGrid->Layout();
        if (IsData()) return AccessScreenRect(*FGrid, FGrid->CellRect(FCol, FRow));
        // A header's place is its lowest caption's, under any group over it.
        if (FRow < 0 && FCol >= 0) return AccessScreenRect(*FGrid, FGrid->CellRect(FCol, l.FixedRows() - 1));
        if (FCol < 0 && FRow >= 0) return AccessScreenRect(*FGrid, FGrid->CellRect(l.FixedCols() - 1, FRow));
        return {};
    }

    QAccessible::Role role() const override {
        if (IsData()) return QAccessible::Cell;
        if (FRow < 0 && FCol >= 0) return QAccessible::ColumnHeader;
        if (FCol < 0 && FRow >= 0) return QAccessible::RowHeader;
        return QAccessible::Pane;
    }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        if (FCol >= 0 && FGrid->Layout().ColHidden(FCol)) s.invisible = true;
        if (rect().isEmpty()) s.offscreen = true;
        if (!IsData()) return s;
        s.focusable = true;
        s.selectable = true;
        s.selected = isSelected();
        QWidget* focus = FGrid->window()->focusWidget();
        const bool gridFocused = focus == FGrid || FGrid->isAncestorOf(focus);
        s.focused = gridFocused && FGrid->Col() == FCol && FGrid->Row() == FRow;
        s.readOnly = FGrid->Options().ReadOnly || !FGrid->Options().Editing;
        rtl::TGridCellLook look;
        if (rtl::TGridSource* source = FGrid->Source()) {
            try {
                source->DescribeCell(FCol, FRow, false, look);
            } catch (...) {
                look = {};
            }
        }
        s.checkable = look.CheckBox;
        s.checked = look.CheckBox && look.Checked;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType Type) override {
        return Type == QAccessible::TableCellInterface && IsData() ? static_cast<QAccessibleTableCellInterface*>(this)
                                                                   : nullptr;
    }

    bool isSelected() const override {
        if (!isValid() || !IsData()) return false;
        const EditorGrid::TSelection sel = FGrid->Selection();
        return FCol >= sel.Col1 && FCol <= sel.Col2 && FRow >= sel.Row1 && FRow <= sel.Row2;
    }
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        QAccessibleInterface* h = Table() ? Table()->Cell(FCol, -1) : nullptr;
        return h ? QList<QAccessibleInterface*>{h} : QList<QAccessibleInterface*>{};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override {
        QAccessibleInterface* h = Table() && FGrid->FixedCols() > 0 ? Table()->Cell(-1, FRow) : nullptr;
        return h ? QList<QAccessibleInterface*>{h} : QList<QAccessibleInterface*>{};
    }
    int columnIndex() const override { return FGrid ? FCol - FGrid->FixedCols() : -1; }
    int rowIndex() const override { return FGrid ? FRow - FGrid->FixedRows() : -1; }
    int columnExtent() const override { return isValid() ? FGrid->Layout().CellSpan(FCol, FRow).Cols : 1; }
    int rowExtent() const override { return isValid() ? FGrid->Layout().CellSpan(FCol, FRow).Rows : 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    bool IsData() const { return FCol >= 0 && FRow >= 0; }
    TAccessibleGrid* Table() const { return static_cast<TAccessibleGrid*>(parent()); }

    QPointer<EditorGrid> FGrid;
    int FCol, FRow;
};

}  // namespace

TAccessibleGrid::TAccessibleGrid(EditorGrid* Grid) : QAccessibleWidget(Grid, QAccessible::Table) {}

TAccessibleGrid::~TAccessibleGrid() { Forget(); }

QAccessibleInterface* TAccessibleGrid::Create(const QString& ClassName, QObject* Object) {
    if (ClassName == QLatin1String("EditorGrid") && Object && Object->isWidgetType())
        return new TAccessibleGrid(static_cast<EditorGrid*>(Object));
    return nullptr;
}

EditorGrid* TAccessibleGrid::Grid() const { return static_cast<EditorGrid*>(widget()); }

void* TAccessibleGrid::interface_cast(QAccessible::InterfaceType Type) {
    if (Type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(Type);
}

QAccessibleInterface* TAccessibleGrid::Cell(int Col, int Row) const {
    const rtl::TGridLayout& l = Grid()->Layout();
    if (Col >= 0 && Row >= 0) {
        if (!l.IsDataCell(Col, Row)) return nullptr;
        const rtl::TGridCell o = l.Origin(Col, Row);
        Col = o.Col, Row = o.Row;
    }
    const quint64 key = (quint64(quint32(Col + 1)) << 32) | quint32(Row + 1);
    if (auto it = FCells.constFind(key); it != FCells.constEnd())
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(*it)) return known;
    auto* cell = new TAccessibleCell(Grid(), Col, Row);
    FCells.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

void TAccessibleGrid::Forget() const {
    for (const QAccessible::Id id : std::as_const(FCells)) QAccessible::deleteAccessibleInterface(id);
    FCells.clear();
}

int TAccessibleGrid::columnCount() const { return Grid()->ColCount() - Grid()->FixedCols(); }
int TAccessibleGrid::rowCount() const { return Grid()->RowCount() - Grid()->FixedRows(); }

QAccessibleInterface* TAccessibleGrid::cellAt(int Row, int Column) const {
    if (Row < 0 || Column < 0 || Row >= rowCount() || Column >= columnCount()) return nullptr;
    return Cell(Column + Grid()->FixedCols(), Row + Grid()->FixedRows());
}

QString TAccessibleGrid::columnDescription(int Column) const {
    if (Column < 0 || Column >= columnCount()) return {};
    return AccessFixedTexts(*Grid(), true, Column + Grid()->FixedCols());
}

QString TAccessibleGrid::rowDescription(int Row) const {
    if (Row < 0 || Row >= rowCount()) return {};
    return AccessFixedTexts(*Grid(), false, Row + Grid()->FixedRows());
}

int TAccessibleGrid::selectedCellCount() const { return int(selectedCells().size()); }

QList<QAccessibleInterface*> TAccessibleGrid::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    const EditorGrid::TSelection s = Grid()->Selection();
    if (s.Col1 < 0 || s.Row1 < 0) return cells;
    for (int r = s.Row1; r <= s.Row2; ++r)
        for (int c = s.Col1; c <= s.Col2; ++c) {
            const rtl::TGridCell o = Grid()->Layout().Origin(c, r);
            if (o.Col != c || o.Row != r) continue;
            if (QAccessibleInterface* cell = Cell(c, r)) cells << cell;
        }
    return cells;
}

void TAccessibleGrid::modelChange(QAccessibleTableModelChangeEvent*) { Forget(); }

// Qt's tables: child 0 the corner, then a row of column headers, then per
// row its header and its cells.
int TAccessibleGrid::childCount() const { return (rowCount() + 1) * (columnCount() + 1); }

QAccessibleInterface* TAccessibleGrid::child(int Index) const {
    const int width = columnCount() + 1;
    if (Index < 0 || Index >= childCount()) return nullptr;
    const int r = Index / width - 1, c = Index % width - 1;
    const int col = c + Grid()->FixedCols(), row = r + Grid()->FixedRows();
    if (r < 0 && c < 0) return Cell(-1, -1);
    if (r < 0) return Cell(col, -1);
    if (c < 0) return Cell(-1, row);
    return Cell(col, row);
}

int TAccessibleGrid::indexOfChild(const QAccessibleInterface* Child) const {
    const auto* cell = Child ? const_cast<QAccessibleInterface*>(Child)->tableCellInterface() : nullptr;
    const int width = columnCount() + 1;
    if (cell) return (cell->rowIndex() + 1) * width + cell->columnIndex() + 1;
    for (auto it = FCells.constBegin(); it != FCells.constEnd(); ++it) {
        if (QAccessible::accessibleInterface(*it) != Child) continue;
        const int col = int(it.key() >> 32) - 1, row = int(it.key() & 0xFFFFFFFFu) - 1;
        const int c = col < 0 ? 0 : col - Grid()->FixedCols() + 1;
        const int r = row < 0 ? 0 : row - Grid()->FixedRows() + 1;
        return r * width + c;
    }
    return -1;
}

QAccessibleInterface* TAccessibleGrid::focusChild() const {
    const int col = Grid()->Col(), row = Grid()->Row();
    return col < 0 || row < 0 ? nullptr : Cell(col, row);
}

QAccessibleInterface* TAccessibleGrid::childAt(int X, int Y) const {
    EditorGrid& grid = *Grid();
    const rtl::TGridCell at = grid.CellAt(grid.mapFromGlobal(QPoint(X, Y)));
    if (at.Col < 0) return nullptr;
    const bool fixedCol = at.Col < grid.FixedCols(), fixedRow = at.Row < grid.FixedRows();
    if (!fixedCol && !fixedRow) return Cell(at.Col, at.Row);
    if (fixedRow && !fixedCol) return Cell(at.Col, -1);
    if (fixedCol && !fixedRow) return Cell(-1, at.Row);
    return Cell(-1, -1);
}

}  // namespace editorgrid
