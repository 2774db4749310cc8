#pragma once
// The day pagers of the main window: first, previous, next and last day
// with tapes of the view's recorders, with events of its event-log
// recorders, or with labels. A previous day that is not found falls back
// to the first, a next one to the last.

#include "archivemodel/Regarchive.h"

namespace Viewer {

enum class TPager { Tapes, Events, Labels };
enum class TPageStep { First, Prev, Next, Last };

// Whether the view gives the pager nothing to page through: no analog or
// discrete channel (tapes), no event-log recorder (events); labels never.
bool PagerListEmpty(RegArchive::TRegArchive& archive, TPager pager);

// One step from the calendar's first and last selected local days; true
// when the archive's period changed (to whole days around the time found).
bool PageArchive(RegArchive::TRegArchive& archive, TPager pager, TPageStep step, double firstDay, double lastDay);

}  // namespace Viewer
