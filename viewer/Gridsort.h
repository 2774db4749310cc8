#pragma once
// Sort markers on a grid's column titles: the user marks columns by
// clicking their titles (Ctrl adds one), the first marker shows as the
// title's arrow, and the marked fields order the grid's row set on the
// client.

#include <QObject>
#include <functional>
#include <string>
#include <vector>

#include "viewer/core/Viewedit.h"

class QTableView;

namespace Viewer {

class TRowSetEditor;

class TGridSortMarkers : public QObject {
    Q_OBJECT
public:
    // fieldOf: the set's field of a grid column, "" for a column without
    // one. userMarks: clicking a title changes the markers; changed runs
    // after each change the user made.
    TGridSortMarkers(QTableView* grid, std::function<std::string(int column)> fieldOf, bool userMarks,
                     std::function<void()> changed);

    std::vector<TSortMarker>& Markers() noexcept { return FMarkers; }
    // A click on a title as the user makes it.
    void ClickTitle(int column, bool add);
    // The title's arrow as the settings left it, when no marker is set yet.
    void TakeStoredIndicator();
    void ShowIndicator();
    // The grid's markers, or null.
    static TGridSortMarkers* Of(const QTableView* grid);

private:
    QTableView* FGrid;
    std::function<std::string(int)> FFieldOf;
    std::function<void()> FChanged;
    std::vector<TSortMarker> FMarkers;
};

// Orders the set by the grid's sort markers, in their marking order, from
// the grid's own field names; no markers remove the order. Nothing happens
// unless both are given.
void SortDataSetByGrid(const QTableView* grid, TRowSetEditor* dataset);

}  // namespace Viewer
