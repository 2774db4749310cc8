#include "viewer/Rangecalendar.h"

#include <QApplication>
#include <QTextCharFormat>
#include <algorithm>

namespace Viewer {

TRangeCalendar::TRangeCalendar(QWidget* parent) : QCalendarWidget(parent) {
    setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    setFirstDayOfWeek(Qt::Monday);
    setVerticalHeaderFormat(QCalendarWidget::ISOWeekNumbers);
    setGridVisible(false);
    FStart = FEnd = FAnchor = selectedDate();
    connect(this, &QCalendarWidget::clicked, this, &TRangeCalendar::DayClicked);
    connect(this, &QCalendarWidget::selectionChanged, this, &TRangeCalendar::DayMoved);
    connect(this, &QCalendarWidget::activated, this, [this] { Q_EMIT SelectionClicked(); });
    Paint(FStart, FEnd);
}

void TRangeCalendar::SetMultiSelect(bool on) {
    FMultiSelect = on;
    if (!on && FEnd != FStart) Apply(FStart, FStart);
}

bool TRangeCalendar::SetSelection(QDate first, QDate last) {
    if (!first.isValid() || !last.isValid() || last < first) return false;
    if (first < minimumDate() || last > maximumDate()) return false;
    if (first.daysTo(last) >= MaxDays) return false;
    if (!FMultiSelect && first != last) return false;
    FAnchor = first;
    Apply(first, last);
    return true;
}

bool TRangeCalendar::SetSelectionEnd(QDate last) {
    if (!FMultiSelect) return SetDate(last);
    if (!last.isValid() || last < FStart || last > maximumDate() || FStart.daysTo(last) >= MaxDays) return false;
    Apply(FStart, last, last);
    return true;
}

void TRangeCalendar::SetLimits(QDate minimum, QDate maximum) {
    if (!minimum.isValid() || !maximum.isValid() || maximum < minimum) return;
    FUpdating = true;
    setDateRange(minimum, maximum);
    FUpdating = false;
    const QDate first = std::clamp(FStart, minimum, maximum);
    const QDate last = std::clamp(FEnd, first, maximum);
    FAnchor = std::clamp(FAnchor, minimum, maximum);
    Apply(first, last, selectedDate());
}

void TRangeCalendar::DayClicked(QDate day) {
    if (FMultiSelect && (QApplication::keyboardModifiers() & Qt::ShiftModifier)) Stretch(day);
    else {
        FAnchor = day;
        Apply(day, day);
    }
    Q_EMIT SelectionClicked();
}

void TRangeCalendar::DayMoved() {
    if (FUpdating) return;
    const QDate day = selectedDate();
    // A click follows with DayClicked, which decides on its own; keys
    // moving the day stretch with Shift, like a click.
    if (FMultiSelect && (QApplication::keyboardModifiers() & Qt::ShiftModifier)) Stretch(day);
    else {
        FAnchor = day;
        Apply(day, day);
    }
}

void TRangeCalendar::Stretch(QDate day) {
    if (!FAnchor.isValid()) FAnchor = FStart;
    QDate first = std::min(FAnchor, day);
    QDate last = std::max(FAnchor, day);
    // The anchor stays; the far end gives way.
    if (first.daysTo(last) >= MaxDays) {
        if (day < FAnchor) first = FAnchor.addDays(1 - MaxDays);
        else last = FAnchor.addDays(MaxDays - 1);
    }
    first = std::max(first, minimumDate());
    last = std::min(last, maximumDate());
    Apply(first, last, day);
}

void TRangeCalendar::Apply(QDate first, QDate last, QDate cursor) {
    const QDate oldFirst = FStart, oldLast = FEnd;
    FStart = first;
    FEnd = last;
    FUpdating = true;
    // The widget's own cursor marks the day picked last, where keys go on.
    setSelectedDate(cursor.isValid() ? std::clamp(cursor, first, last) : first);
    FUpdating = false;
    Paint(oldFirst, oldLast);
}

void TRangeCalendar::Paint(QDate oldFirst, QDate oldLast) {
    for (QDate d = oldFirst; d.isValid() && d <= oldLast; d = d.addDays(1)) setDateTextFormat(d, QTextCharFormat());
    if (FStart == FEnd) return;  // the widget's own highlight says it all
    QTextCharFormat marked;
    marked.setBackground(palette().highlight().color().lighter(150));
    for (QDate d = FStart; d.isValid() && d <= FEnd; d = d.addDays(1)) setDateTextFormat(d, marked);
}

}  // namespace Viewer
