#pragma once
// The viewer's list grid: whole rows, one at a time, movable columns, and
// a line of its own when it holds no rows.

#include <QString>
#include <QTableView>

namespace Viewer {

class TRowListGrid : public QTableView {
public:
    TRowListGrid(const char* name, const char* emptyText, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QString FEmptyText;
};

}  // namespace Viewer
