#pragma once
// The measurement table's model: nothing stored per row, every cell text
// asked of the Qt-free table when the view paints it. Rows and columns
// change only through Rebuild, by insertions and removals, so that the
// header keeps the widths the user gave the columns that stay.

#include <QAbstractTableModel>
#include <vector>

#include "viewer/core/Measurementtable.h"

namespace Viewer {

class TMeasurementModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    TMeasurementModel(const RegArchive::TRegPeriod& period, const RegArchive::TExportCtx& texts,
                      QObject* parent = nullptr);

    // The rows and column titles of the period as it stands now; no
    // archive: the time column alone, no rows.
    void Rebuild(bool archiveOpen);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const TMeasurementTable& Table() const noexcept { return FTable; }

private:
    void Resize(int rows, int columns);

    TMeasurementTable FTable;
    int FRows = 0;
    int FColumns = 1;
    std::vector<QString> FTitles{QStringLiteral("Время")};
};

}  // namespace Viewer
