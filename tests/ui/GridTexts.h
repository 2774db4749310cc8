#pragma once
// The cells of an editor grid whose texts a user cannot read whole, as
// "col,row "text"": a one-line text wider than the room its cell leaves it
// (2 px each side, a button's bevel 2 px more, a check box before it, the
// grid line), or a wrapping text whose lines do not fit its cell.

#include <QFontMetrics>
#include <QHeaderView>
#include <QStringList>
#include <QStyle>

#include "ui/EditorGrid.h"

inline QStringList CutTexts(EditorGrid& grid) {
    QStringList cut;
    rtl::TGridSource* source = grid.Source();
    if (!source) return cut;
    const rtl::TGridLayout& l = grid.Layout();
    const int box = grid.style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, &grid);
    // What the view shows, not what the layout asks.
    const auto shownWidth = [&](int c) {
        if (l.ColHidden(c)) return 0;
        return c < l.FixedCols() ? l.ColWidth(c) : grid.horizontalHeader()->sectionSize(c - l.FixedCols());
    };
    for (int r = 0; r < l.RowCount(); ++r)
        for (int c = 0; c < l.ColCount(); ++c) {
            const rtl::TGridSpan span = l.CellSpan(c, r);
            if (span.Cols == 0) continue;
            int width = 0, height = 0;
            for (int i = c; i < c + span.Cols; ++i) width += shownWidth(i);
            for (int i = r; i < r + span.Rows; ++i) height += l.RowHeight(i);
            if (width == 0) continue;
            rtl::TGridCellLook look;
            source->DescribeCell(c, r, false, look);
            if (look.Text.empty() || look.CustomPaint) continue;
            const QWidget* part = r < l.FixedRows() ? static_cast<QWidget*>(grid.horizontalHeader())
                                  : c < l.FixedCols() ? static_cast<QWidget*>(grid.verticalHeader())
                                                      : grid.viewport();
            QFont font = part->font();
            font.setBold(look.Bold);
            const QFontMetrics m(font);
            int room = width - 1 - (look.ButtonLook ? 6 : 4);
            if (look.CheckBox) room -= box + 4;
            const QString text = QString::fromStdString(look.Text);
            bool whole = false;
            if (look.WordWrap) {
                const QRect b = m.boundingRect(QRect(0, 0, room, height - 3), Qt::TextWordWrap, text);
                whole = b.width() <= room && b.height() <= height - 3;
            } else {
                whole = m.horizontalAdvance(QString(text).replace(u'\n', u' ')) <= room;
            }
            if (!whole) cut << QStringLiteral("%1,%2 \"%3\"").arg(c).arg(r).arg(text);
        }
    return cut;
}
