/*
 * Keeps an ordered list of sort markers for one grid and mirrors the first of them as the arrow in
 * its header. A user's click goes through ClickTitle, which changes the markers, redraws the arrow
 * and then runs the owner's callback. The object is a named child of the grid, so it can be found
 * again from the grid alone when the row set is to be ordered.
 */
#include "viewer/Gridsort.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>

#include "viewer/core/Rowsetedit.h"

namespace Viewer {

TGridSortMarkers::TGridSortMarkers(QTableView* grid, std::function<std::string(int column)> fieldOf, bool userMarks,
                                   std::function<void()> changed)
    : QObject(grid), FGrid(grid), FFieldOf(std::move(fieldOf)), FChanged(std::move(changed)) {
    // Of finds the object by this name, so the two strings must stay equal.
    setObjectName(QStringLiteral("SortMarkers"));
    QHeaderView* header = grid->horizontalHeader();
    // The rows are ordered by the set, never by the view.
    grid->setSortingEnabled(false);
    header->setSectionsClickable(userMarks);
    if (userMarks)
        connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
            ClickTitle(column, QApplication::keyboardModifiers().testFlag(Qt::ControlModifier));
        });
}

void TGridSortMarkers::ClickTitle(int column, bool add) {
    const std::string field = FFieldOf(column);
    if (field.empty()) return;
    ClickSortMarker(FMarkers, field, add);
    ShowIndicator();
    if (FChanged) FChanged();
}

void TGridSortMarkers::TakeStoredIndicator() {
    QHeaderView* header = FGrid->horizontalHeader();
    // Markers already set win over the header's arrow.
    if (!FMarkers.empty() || !header->isSortIndicatorShown()) return;
    const std::string field = FFieldOf(header->sortIndicatorSection());
    if (!field.empty()) FMarkers = {{field, header->sortIndicatorOrder() == Qt::DescendingOrder}};
}

void TGridSortMarkers::ShowIndicator() {
    QHeaderView* header = FGrid->horizontalHeader();
    if (FMarkers.empty()) {
        header->setSortIndicatorShown(false);
        return;
    }
    const TSortMarker& first = FMarkers.front();
    // A marker names a field, not a column, so the column is searched for. If none shows the
    // field, the arrow is hidden but the marker stays.
    for (int c = 0; c < header->count(); ++c)
        if (FFieldOf(c) == first.Field) {
            header->setSortIndicatorShown(true);
            header->setSortIndicator(c, first.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
            return;
        }
    header->setSortIndicatorShown(false);
}

TGridSortMarkers* TGridSortMarkers::Of(const QTableView* grid) {
    return grid ? grid->findChild<TGridSortMarkers*>(QStringLiteral("SortMarkers"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

void SortDataSetByGrid(const QTableView* grid, TRowSetEditor* dataset) {
    if (!grid || !dataset) return;
    TGridSortMarkers* markers = TGridSortMarkers::Of(grid);
    SortDataSetByGrid(markers ? markers->Markers() : std::vector<TSortMarker>{}, *dataset);
}

}  // namespace Viewer
