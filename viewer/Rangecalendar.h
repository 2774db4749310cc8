#pragma once
// The viewer's calendar of a range of days: a click picks one day, Shift
// with a click (or with the arrow keys) stretches the range from the day
// picked last; at most MaxDays days, none outside the minimum and maximum
// dates. Week numbers in the left column.

#include <QCalendarWidget>
#include <QDate>

namespace Viewer {

class TRangeCalendar : public QCalendarWidget {
    Q_OBJECT
public:
    static constexpr int MaxDays = 366;

    explicit TRangeCalendar(QWidget* parent = nullptr);

    QDate SelectionStart() const noexcept { return FStart; }
    QDate SelectionEnd() const noexcept { return FEnd; }
    int SelectedDays() const { return static_cast<int>(FStart.daysTo(FEnd)) + 1; }

    // Off: every selection is one day.
    bool MultiSelect() const noexcept { return FMultiSelect; }
    void SetMultiSelect(bool on);

    // Selects first..last. A range with a day outside the limits, longer
    // than MaxDays or reversed is refused (false) and the old one kept.
    bool SetSelection(QDate first, QDate last);
    // One day; false (nothing changed) outside the limits.
    bool SetDate(QDate day) { return SetSelection(day, day); }
    // Moves the range's last day; with multi-selection off it moves the
    // whole (one-day) selection.
    bool SetSelectionEnd(QDate last);

    // Narrows the allowed days; a selection outside is pulled inside.
    void SetLimits(QDate minimum, QDate maximum);

Q_SIGNALS:
    // A user's click or key changed or confirmed the selection.
    void SelectionClicked();

private:
    void DayClicked(QDate day);
    void DayMoved();
    // The range from the anchor to day, cut to MaxDays and the limits.
    void Stretch(QDate day);
    void Apply(QDate first, QDate last, QDate cursor = {});
    void Paint(QDate oldFirst, QDate oldLast);

    QDate FStart, FEnd, FAnchor;
    bool FMultiSelect = true;
    bool FUpdating = false;
};

}  // namespace Viewer
