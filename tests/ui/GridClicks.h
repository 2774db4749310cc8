#pragma once
// Where a user's click on an editor grid's cell lands, and the click: on a
// header cell its header's viewport, on the open editor when it covers the
// spot, else the grid's viewport.

#include <QHeaderView>
#include <QTest>
#include <utility>

#include "ui/EditorGrid.h"

inline std::pair<QWidget*, QPoint> CellSpot(EditorGrid& grid, int col, int row) {
    const QRect r = grid.CellRect(col, row);
    QWidget* target = row < grid.FixedRows()   ? grid.horizontalHeader()->viewport()
                      : col < grid.FixedCols() ? grid.verticalHeader()->viewport()
                                               : grid.viewport();
    return {target, target->mapFrom(&grid, r.center())};
}

inline void ClickCell(EditorGrid& grid, int col, int row) {
    // A page just brought up lays its grid out on the next pass.
    [[maybe_unused]] const bool laidOut = QTest::qWaitFor([&] { return !grid.CellRect(col, row).isEmpty(); }, 2000);
    auto [w, p] = CellSpot(grid, col, row);
    if (QWidget* child = w->childAt(p)) {
        QTest::mouseClick(child, Qt::LeftButton, {}, child->mapFrom(w, p));
        return;
    }
    QTest::mouseClick(w, Qt::LeftButton, {}, p);
}
