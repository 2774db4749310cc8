#pragma once
// Parts the viewer's dialogs share: the check-box list of channels or
// recorders with its pop-up actions, a group of radio buttons read by
// index, the start and end pickers of a range, the grey read-only box that
// Tab skips, and the row of OK and Cancel at the bottom right.

#include <QGroupBox>
#include <QTreeWidget>
#include <cstdint>
#include <vector>

#include "platform/DateTime.h"

class QAction;
class QButtonGroup;
class QDateEdit;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace Viewer {

// Rows with a check box in the first column and an ID as their data;
// the pop-up menu toggles the focused row, ticks all, none, or inverts.
class TCheckListView : public QTreeWidget {
    Q_OBJECT
public:
    // `toggleCaption` names the first action ("Экспорт", "Отчет").
    TCheckListView(const QStringList& headers, const QString& toggleCaption, QWidget* parent = nullptr);

    QAction* ToggleAction;     // the focused row
    QAction* AllOnAction;      // "Включить все"
    QAction* AllOffAction;     // "Выключить все"
    QAction* AllToggleAction;  // "Инвертировать выбор"

    void AddRow(const QStringList& texts, std::int64_t id, bool checked);
    bool IsChecked(int row) const;
    void SetChecked(int row, bool on);
    bool AnyChecked() const;
    // The IDs of the ticked rows, in list order.
    std::vector<std::int64_t> CheckedIds() const;
    // Enables and ticks the actions after the list's state.
    void UpdateActions();

private:
    void SetAll(int how);  // 1 on, 0 off, -1 invert
};

// Radio buttons in a frame, chosen by index as a radio group is.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& caption, const QStringList& items, QWidget* parent = nullptr);
    int ItemIndex() const;
    void SetItemIndex(int index);

private:
    QButtonGroup* FButtons;
};

// The range's four pickers: start date and time, end date and time. The
// caller sets the dates; the times keep the user's last entries.
struct TRangePickers {
    QDateEdit* StartDate;  // DateTimePicker1
    QTimeEdit* StartTime;  // DateTimePicker2
    QDateEdit* EndDate;    // DateTimePicker3
    QTimeEdit* EndTime;    // DateTimePicker4
};
// The pickers under "&Начало" and "&Конец" in a grid, times at 00:00.
TRangePickers AddRangePickers(QGridLayout* grid, int row);

// Date-time values as days since 1899-12-30.
rtl::TDateTime DayOf(const QDate& date);
QDate DateOf(rtl::TDateTime day);
rtl::TDateTime RangeStart(const TRangePickers& p);
rtl::TDateTime RangeEnd(const TRangePickers& p);
// Only the dates; the times stay.
void SetRangeDates(const TRangePickers& p, rtl::TDateTime startDay, rtl::TDateTime endDay);

QLineEdit* ReadOnlyBox(QWidget* parent);
// Makes OK the default button.
QHBoxLayout* OkCancelRow(QPushButton* ok, QPushButton* cancel);

}  // namespace Viewer
