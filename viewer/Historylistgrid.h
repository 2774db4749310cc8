#pragma once
// The pieces of the view editor's four grids: a model over a list row set
// with the editor's own titles and editable columns, a header that draws
// "a|b|c" titles as levels grouped over their neighbours, a grid that
// tells marked rows from select-all and copies rows as text, and the
// delegates of the colour cells, the grid-mode pick list and the decimals.

#include <QHeaderView>
#include <QStyledItemDelegate>
#include <QTableView>

#include <set>
#include <string>
#include <vector>

#include "viewer/Rowsetmodel.h"
#include "viewer/core/Historyconfig.h"

namespace Viewer {

struct TListColumn {
    const char* Field;
    const char* Title;  // levels joined by '|'
    bool Editable;
};

class TListModel : public TRowSetModel {
    Q_OBJECT
public:
    TListModel(TRowSetEditor& editor, std::vector<TListColumn> columns, QObject* parent = nullptr);
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int ColumnOf(const std::string& field) const;
    // The key of a grid row.
    std::int64_t KeyAt(int row) const;

private:
    std::vector<TListColumn> FColumns;
};

class TGroupedHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TGroupedHeader(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    QStringList Levels(int logicalIndex) const;
    int LevelCount() const;
};

class TListGrid : public QTableView {
    Q_OBJECT
public:
    explicit TListGrid(QWidget* parent = nullptr);
    void selectAll() override;
    // Select-all in force, else the marked rows' keys.
    TGridSelection Selection() const;
    void ClearSelection();
    // The grid's current row follows the set's.
    void FollowSet();
    TListModel* ListModel() const;

Q_SIGNALS:
    void Left();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    void CopyRows();
    bool FAll = false;
    bool FSelectingAll = false;
};

// Fills the cell with the row's colour (0x00BBGGRR) and shows no text.
class TColourCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QString displayText(const QVariant&, const QLocale&) const override { return {}; }
};

// A stored number shown and picked as one of a list of texts.
class TPickListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TPickListDelegate(QStringList texts, QObject* parent = nullptr);
    QString displayText(const QVariant& value, const QLocale& locale) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    QStringList FTexts;
};

// Whole numbers within a range.
class TSpinDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TSpinDelegate(int low, int high, QObject* parent = nullptr);
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;

private:
    int FLow, FHigh;
};

}  // namespace Viewer
