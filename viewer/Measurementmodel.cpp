#include "viewer/Measurementmodel.h"

namespace Viewer {

TMeasurementModel::TMeasurementModel(const RegArchive::TRegPeriod& period, const RegArchive::TExportCtx& texts,
                                     QObject* parent)
    : QAbstractTableModel(parent), FTable(period, texts) {}

void TMeasurementModel::Rebuild(bool archiveOpen) {
    std::vector<QString> titles{QStringLiteral("Время")};
    if (archiveOpen)
        for (const auto& item : FTable.Period().GridItems) titles.push_back(QString::fromStdString(MeasurementTitle(*item)));
    const int columns = static_cast<int>(titles.size());
    FTitles = std::move(titles);
    Resize(archiveOpen ? FTable.RowCount() : 0, columns);
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, columns - 1);
    if (FRows > 0) Q_EMIT dataChanged(index(0, 0), index(FRows - 1, FColumns - 1));
}

void TMeasurementModel::Resize(int rows, int columns) {
    if (columns > FColumns) {
        beginInsertColumns({}, FColumns, columns - 1);
        FColumns = columns;
        endInsertColumns();
    } else if (columns < FColumns) {
        beginRemoveColumns({}, columns, FColumns - 1);
        FColumns = columns;
        endRemoveColumns();
    }
    if (rows > FRows) {
        beginInsertRows({}, FRows, rows - 1);
        FRows = rows;
        endInsertRows();
    } else if (rows < FRows) {
        beginRemoveRows({}, rows, FRows - 1);
        FRows = rows;
        endRemoveRows();
    }
}

int TMeasurementModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FRows; }

int TMeasurementModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : FColumns; }

QVariant TMeasurementModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(index.column() == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    return QString::fromStdString(FTable.CellText(index.row(), index.column()));
}

QVariant TMeasurementModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(FTitles.size())) return {};
    if (role == Qt::DisplayRole) return FTitles[static_cast<std::size_t>(section)];
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
    return {};
}

}  // namespace Viewer
