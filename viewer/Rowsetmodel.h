#pragma once
// A grid's model of one of the data module's row sets: the display texts
// of its fields in the set's order, the fields' labels as column titles
// (the levels of a two-level label on two lines), booleans as check boxes
// that only show, and edits written through the set's own statements.

#include <QAbstractTableModel>
#include <QString>
#include <string>
#include <vector>

#include "viewer/core/Rowsetedit.h"

namespace Viewer {

class TRowSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // fields: the columns to show, by name; empty shows every column.
    explicit TRowSetModel(TRowSetEditor& editor, std::vector<std::string> fields = {}, QObject* parent = nullptr);
    ~TRowSetModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    TRowSetEditor& Editor() const noexcept { return FEditor; }
    // The set's column of a grid column; -1 when the set lacks it.
    int SetColumn(int column) const;
    // The grid row of the set's current row; -1 when there is none.
    int CurrentRow() const;
    // Makes a grid row the set's current row.
    void SetCurrentRow(int row);
    // No cell takes an edit while set: the archive is only shown.
    void SetReadOnly(bool readOnly) noexcept { FReadOnly = readOnly; }

Q_SIGNALS:
    // An edit the database refused; the row keeps its stored values.
    void EditFailed(const QString& message);

private:
    bool FReadOnly = false;
    void Reset();
    bool IsBoolean(int column) const;
    bool IsEditable(int column) const;

    TRowSetEditor& FEditor;
    std::vector<std::string> FFields;
    TRowSetEditor::TNotify FPrevious;
    int FRows = 0;
    int FColumns = 0;
    bool FInSetData = false;
    bool FResetDue = false;
};

}  // namespace Viewer
