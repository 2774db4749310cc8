#pragma once
// Times of the one period the main window shows: the row times of the
// measurement table, the period of a calendar selection, the reference
// times of the day pagers, the label time the label dialog's pickers
// edit, and the layout modes a view may impose on the trend.

#include <cstdint>

#include "base/Mbtimestamp.h"

namespace Viewer {

// start + trunc(row × spanMs ÷ count) milliseconds, exact in 64-bit
// integers for any period up to a year of tenths; count ≤ 0 or a negative
// row gives start.
TMbTimeStamp RowTime(const TMbTimeStamp& start, std::int64_t spanMs, std::int64_t count, std::int64_t row);

// A period in recorder time (date-time values), stop exclusive.
struct TRecorderPeriod {
    double Start = 0;
    double Stop = 0;
};

// The first and last selected local days of the calendar (any time of day)
// as recorder time: [first day, the day after the last).
TRecorderPeriod CalendarPeriod(double firstDay, double lastDay);
// The reference time of a Prev pager: the first selected day's start in
// recorder time; of a Next pager: the day after the last selected one.
double PrevPagerReference(double firstDay);
double NextPagerReference(double lastDay);

// The label's rtime from the dialog's pickers (local date and time of
// day): summer time removed, hundredths dropped. Raises rtl::EConvertError
// for a date outside the stamp's years.
std::int64_t LabelTimeFromPickers(double date, double time);
// The local date-time the pickers show for a stored rtime.
double LabelTimeToPickers(std::int64_t rtime);

// The layout mode a view imposes: a stored value above 0 minus 1; 0 (or
// less) keeps the control's current mode.
constexpr int ViewLayoutMode(int stored, int current) { return stored > 0 ? stored - 1 : current; }

}  // namespace Viewer
