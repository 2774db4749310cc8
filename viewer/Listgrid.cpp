#include "viewer/Listgrid.h"

#include <QHeaderView>
#include <QPainter>

namespace Viewer {

TRowListGrid::TRowListGrid(const char* name, const char* emptyText, QWidget* parent)
    : QTableView(parent), FEmptyText(QString::fromUtf8(emptyText)) {
    setObjectName(QString::fromUtf8(name));
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
}

void TRowListGrid::paintEvent(QPaintEvent* e) {
    QTableView::paintEvent(e);
    if (model() && model()->rowCount() > 0) return;
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(viewport()->rect().adjusted(6, 6, -6, -6), Qt::AlignHCenter | Qt::AlignTop, FEmptyText);
}

}  // namespace Viewer
