#pragma once
// A left click in the middle of an editor grid's cell, as a user makes it.

#include <QTest>

#include "ui/EditorGrid.h"

inline void ClickCell(EditorGrid& grid, int col, int row) {
    QWidget* target = grid.viewport();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&grid, grid.CellRect(col, row).center()));
}
