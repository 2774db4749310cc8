#pragma once
// What assistive technology reads of an EditorGrid: a table whose cells
// are the grid's data cells with the texts the source describes, whose
// column headers carry the captions of the fixed rows above them (a
// two-level header read as "group, caption") and whose row headers carry
// the fixed columns' texts; the focused cell is the current one. Children
// are laid out as Qt's own tables lay theirs (a header row and a header
// column around the cells), so that the focus events the item view sends
// name the right child. Only EditorGrid.cpp uses it.

#include <QAccessibleWidget>

#include <QHash>

class EditorGrid;

namespace editorgrid {

class TAccessibleGrid : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TAccessibleGrid(EditorGrid* Grid);
    ~TAccessibleGrid() override;

    // The factory Qt asks for an EditorGrid's interface.
    static QAccessibleInterface* Create(const QString& ClassName, QObject* Object);

    void* interface_cast(QAccessible::InterfaceType Type) override;
    QAccessible::Role role() const override { return QAccessible::Table; }
    int childCount() const override;
    QAccessibleInterface* child(int Index) const override;
    int indexOfChild(const QAccessibleInterface* Child) const override;
    QAccessibleInterface* focusChild() const override;
    QAccessibleInterface* childAt(int X, int Y) const override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int Row, int Column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int Column) const override;
    QString rowDescription(int Row) const override;
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent* Event) override;

    EditorGrid* Grid() const;
    // A cell's interface by grid coordinates; -1 for Col (Row) is the row
    // (column) header, both -1 the corner.
    QAccessibleInterface* Cell(int Col, int Row) const;

private:
    void Forget() const;
    mutable QHash<quint64, QAccessible::Id> FCells;
};

}  // namespace editorgrid
