#include "viewer/Rowsetmodel.h"

#include <exception>
#include <utility>

#include <QMetaObject>

#include "ui/Qtext.h"

namespace Viewer {

namespace {

bool IsNumber(Db::TFieldType t) {
    return t == Db::TFieldType::Integer || t == Db::TFieldType::LargeInt || t == Db::TFieldType::Float;
}

// The edited text into the field, typed as the stored value was; "" is
// NULL. False when the text is no number for a numeric field.
bool AssignText(Db::TField& field, Db::TFieldType stored, const QString& text) {
    if (text.isEmpty()) {
        field.SetNullValue();
        return true;
    }
    bool ok = true;
    switch (stored) {
        case Db::TFieldType::Integer:
        case Db::TFieldType::LargeInt: {
            const qlonglong v = text.trimmed().toLongLong(&ok);
            if (ok) field.SetIntValue(v);
            return ok;
        }
        case Db::TFieldType::Float: {
            QString t = text.trimmed();
            t.replace(QLatin1Char(','), QLatin1Char('.'));
            const double v = t.toDouble(&ok);
            if (ok) field.SetFloatValue(v);
            return ok;
        }
        default:
            field.SetTextValue(text.toStdString());
            return true;
    }
}

}  // namespace

TRowSetModel::TRowSetModel(TRowSetEditor& editor, std::vector<std::string> fields, QObject* parent)
    : QAbstractTableModel(parent), FEditor(editor), FFields(std::move(fields)) {
    FRows = rowCount();
    FColumns = columnCount();
    FPrevious = std::move(FEditor.OnChange);
    FEditor.OnChange = [this](TRowSetEditor& e) {
        if (FPrevious) FPrevious(e);
        Reset();
    };
}

TRowSetModel::~TRowSetModel() { FEditor.OnChange = std::move(FPrevious); }

void TRowSetModel::Reset() {
    // A re-read after a post keeps the shape: telling the view that the
    // cells changed keeps its open editor and current cell.
    const int rows = rowCount(), columns = columnCount();
    if (rows == FRows && columns == FColumns) {
        if (rows > 0 && columns > 0) Q_EMIT dataChanged(index(0, 0), index(rows - 1, columns - 1));
        return;
    }
    if (FInSetData) {
        // Never reset under the editor being committed.
        FResetDue = true;
        return;
    }
    beginResetModel();
    FRows = rows;
    FColumns = columns;
    endResetModel();
}

int TRowSetModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !FEditor.Set().Active()) return 0;
    return static_cast<int>(FEditor.RowCount());
}

int TRowSetModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(FFields.empty() ? FEditor.Set().ColumnNames().size() : FFields.size());
}

int TRowSetModel::SetColumn(int column) const {
    if (column < 0 || column >= columnCount()) return -1;
    return FFields.empty() ? column : FEditor.Set().FieldIndex(FFields[static_cast<std::size_t>(column)]);
}

bool TRowSetModel::IsBoolean(int column) const {
    const int c = SetColumn(column);
    if (c < 0) return false;
    const TFieldInfo* info = FEditor.ColumnInfo(static_cast<std::size_t>(c));
    return info && info->Boolean;
}

bool TRowSetModel::IsEditable(int column) const {
    const int c = SetColumn(column);
    if (c < 0 || FEditor.ReadOnly()) return false;
    const TFieldInfo* info = FEditor.ColumnInfo(static_cast<std::size_t>(c));
    return !(info && info->ReadOnly);
}

QVariant TRowSetModel::data(const QModelIndex& index, int role) const {
    const int c = SetColumn(index.column());
    if (!index.isValid() || c < 0 || index.row() >= rowCount()) return {};
    const std::size_t row = FEditor.RowAt(static_cast<std::size_t>(index.row()));
    const auto column = static_cast<std::size_t>(c);
    const Db::TValue& field = FEditor.Set().Value(row, column);
    if (IsBoolean(index.column())) {
        if (role == Qt::CheckStateRole) return field.AsBoolean() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    switch (role) {
        case Qt::DisplayRole: return Q(FEditor.CellText(row, column, true));
        case Qt::EditRole: return Q(FEditor.CellText(row, column, false));
        case Qt::TextAlignmentRole: {
            const TFieldInfo* info = FEditor.ColumnInfo(column);
            const bool right = IsNumber(field.DataType()) && !(info && info->LeftAligned);
            return QVariant::fromValue(Qt::Alignment((right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
        }
        default: return {};
    }
}

QVariant TRowSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Vertical) return section + 1;
    const int c = SetColumn(section);
    if (c < 0 && FFields.empty()) return {};
    // A closed set still heads its columns as an open one does.
    QString label = Q(c < 0 ? FEditor.FieldLabel(FFields[static_cast<std::size_t>(section)])
                            : FEditor.ColumnLabel(static_cast<std::size_t>(c)));
    label.replace(QLatin1Char('|'), QLatin1Char('\n'));
    return label;
}

Qt::ItemFlags TRowSetModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Every boolean of these sets is read-only or calculated (the channel
    // flags change through the archive model), so check boxes only show.
    if (!FReadOnly && IsEditable(index.column()) && !IsBoolean(index.column())) f |= Qt::ItemIsEditable;
    return f;
}

bool TRowSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable) || index.row() >= rowCount()) return false;
    const std::size_t column = static_cast<std::size_t>(SetColumn(index.column()));
    const std::string name = FEditor.Set().ColumnNames()[column];
    SetCurrentRow(index.row());
    const Db::TFieldType stored = FEditor.Set().FieldByName(name).DataType();
    FInSetData = true;
    struct TDone {
        TRowSetModel& Model;
        ~TDone() {
            Model.FInSetData = false;
            if (std::exchange(Model.FResetDue, false))
                QMetaObject::invokeMethod(&Model, [m = &Model] { m->Reset(); }, Qt::QueuedConnection);
        }
    } done{*this};
    try {
        FEditor.Edit();
        Db::TField& field = FEditor.FieldByName(name);
        if (!AssignText(field, stored, value.toString())) {
            FEditor.Cancel();
            Q_EMIT EditFailed(QString::fromUtf8("Значение \"%1\" не является числом").arg(value.toString()));
            return false;
        }
        FEditor.Post();
    } catch (const std::exception& e) {
        FEditor.Cancel();
        Q_EMIT EditFailed(Q(e.what()));
        return false;
    }
    return true;
}

int TRowSetModel::CurrentRow() const {
    return static_cast<int>(FEditor.Position());
}

void TRowSetModel::SetCurrentRow(int row) {
    if (row >= 0) FEditor.GotoPosition(static_cast<std::size_t>(row));
}

}  // namespace Viewer
