/*
 * Carries out one label edit from start to end on the labels set. RunLabelEdit opens the insert or
 * edit, splits the label's time into a date and a time of day for the dialog, then posts or
 * cancels.
 */
#include "viewer/core/Labeledit.h"

#include <cmath>
#include <vector>

#include "viewer/core/Periodtime.h"

namespace Viewer {

double NewLabelTime(const RegArchive::TRegPeriod& period, bool cursorShown, RegArchive::ArchiveTime cursor, double now) {
    if (period.IsUnset() || !cursorShown || cursor.IsZero()) return now;
    return MbTimeStampToDateTime(MbTimeStampToSummerTime(cursor.Stamp()));
}

namespace {

// The picker time of the buffer's rtime; now for a label without one.
double StoredPickerTime(const Db::TField& rtime, double fallback) {
    return rtime.IsNull() ? fallback : LabelTimeToPickers(rtime.AsLargeInt());
}

// A stored time as the pickers can show it: hundredths dropped, so that a
// label from elsewhere keeps its hundredths while its time is not changed.
std::int64_t WholeSeconds(std::int64_t rtime) {
    TMbTimeStamp stamp = MbTimeStampFromUInt64(static_cast<std::uint64_t>(rtime));
    stamp.Hundredths = 0;
    return static_cast<std::int64_t>(MbTimeStampToUInt64(stamp));
}

void Begin(TRowSetEditor& labels, TLabelEdit kind) {
    switch (kind) {
        case TLabelEdit::Add: labels.Insert(); break;
        case TLabelEdit::Edit: labels.Edit(); break;
        case TLabelEdit::Copy: {
            std::vector<Db::TValue> values;
            // The values are taken before Insert, which turns the buffer to the new row. As rtime
            // is among them, a copy opens with the original's time.
            for (const char* name : LabelCopyFields) values.push_back(labels.Set().FieldByName(name));
            labels.Insert();
            for (std::size_t i = 0; i < values.size(); ++i)
                static_cast<Db::TValue&>(labels.FieldByName(LabelCopyFields[i])) = values[i];
            break;
        }
    }
}

}  // namespace

bool RunLabelEdit(TRowSetEditor& labels, TLabelEdit kind, double newTime, const TLabelDialogRun& dialog) {
    try {
        Begin(labels, kind);
        const double shown = kind == TLabelEdit::Add ? newTime : StoredPickerTime(labels.FieldByName("rtime"), newTime);
        // The whole part is the day and the rest the time of day: 45000.75 gives date 45000 and
        // time 0.75.
        TLabelPickers pickers{std::floor(shown), shown - std::floor(shown)};
        if (!dialog(pickers)) {
            labels.Cancel();
            return false;
        }
        const std::int64_t rtime = LabelTimeFromPickers(pickers.Date, pickers.Time);
        Db::TField& stored = labels.FieldByName("rtime");
        // A label at 12:00:05.37 confirmed with 12:00:05 still in the pickers is not rewritten and
        // keeps its 37 hundredths.
        if (stored.IsNull() || WholeSeconds(stored.AsLargeInt()) != rtime) stored.SetIntValue(rtime);
        labels.Post();
        return true;
    } catch (...) {
        labels.Cancel();
        throw;
    }
}

}  // namespace Viewer
