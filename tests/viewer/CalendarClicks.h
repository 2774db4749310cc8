#pragma once
// Clicks a day of a range calendar as a user does, on its cell of the
// month shown (row 0 and column 0 of the grid are the headers; a month
// that starts on a Monday shows the whole week before it).

#include <QTableView>
#include <QtTest>

#include "viewer/Rangecalendar.h"

inline void ClickCalendarDay(Viewer::TRangeCalendar& calendar, QDate day, Qt::KeyboardModifiers mods = {}) {
    calendar.setCurrentPage(day.year(), day.month());
    auto* view = calendar.findChild<QTableView*>();
    const QDate first(day.year(), day.month(), 1);
    int offset = first.dayOfWeek() - 1;
    if (offset == 0) offset = 7;
    const int index = offset + static_cast<int>(first.daysTo(day));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, mods,
                      view->visualRect(view->model()->index(1 + index / 7, 1 + index % 7)).center());
}
