#pragma once
// Adding, copying, editing and deleting the period's labels through the
// labels set. The label dialog edits recorder, channel, type, user and
// text in the set's buffer; its date and time pickers carry the label's
// time, which is written here. Every failure cancels the pending insert
// or edit before it reaches the caller.

#include <functional>

#include "archivemodel/Regperiod.h"
#include "viewer/core/Rowsetedit.h"

namespace Viewer {

enum class TLabelEdit { Add, Copy, Edit };

// The fields a copied label takes over.
inline constexpr const char* LabelCopyFields[] = {"device_id", "chinfo_id", "type", "rtime", "username", "description"};

// The local date-time the pickers start with for a new label: the cursor's
// time (summer time applied) while the period is set and the cursor shown,
// else now.
double NewLabelTime(const RegArchive::TRegPeriod& period, bool cursorShown, RegArchive::ArchiveTime cursor, double now);

// Shows the dialog with the pickers set from the local date-time and
// answers OK with what they hold (date and time of day, local).
struct TLabelPickers {
    double Date = 0;
    double Time = 0;
};
using TLabelDialogRun = std::function<bool(TLabelPickers& pickers)>;

// Starts the insert (Add, Copy) or the edit, runs the dialog and posts on
// OK; the label's rtime is written only when the pickers' time differs
// from the buffer's in its whole seconds (the pickers show no hundredths). Anything else cancels. newTime is the picker time of
// Add. True when a label was written.
bool RunLabelEdit(TRowSetEditor& labels, TLabelEdit kind, double newTime, const TLabelDialogRun& dialog);

}  // namespace Viewer
