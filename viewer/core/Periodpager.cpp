#include "viewer/core/Periodpager.h"

#include "viewer/core/Periodtime.h"

namespace Viewer {

namespace {

struct TPagerQueries {
    bool (RegArchive::TRegArchive::*First)();
    bool (RegArchive::TRegArchive::*Prev)(double);
    bool (RegArchive::TRegArchive::*Next)(double);
    bool (RegArchive::TRegArchive::*Last)();
};

const TPagerQueries& QueriesOf(TPager pager) {
    using A = RegArchive::TRegArchive;
    static const TPagerQueries tapes{&A::GetFirstTapeStart, &A::GetPrevTapeStop, &A::GetNextTapeStart,
                                     &A::GetLastTapeStop};
    static const TPagerQueries events{&A::GetFirstEventTime, &A::GetPrevEventTime, &A::GetNextEventTime,
                                      &A::GetLastEventTime};
    static const TPagerQueries labels{&A::GetFirstLabelTime, &A::GetPrevLabelTime, &A::GetNextLabelTime,
                                      &A::GetLastLabelTime};
    switch (pager) {
        case TPager::Tapes: return tapes;
        case TPager::Events: return events;
        default: return labels;
    }
}

}  // namespace

bool PagerListEmpty(RegArchive::TRegArchive& archive, TPager pager) {
    switch (pager) {
        case TPager::Tapes: return archive.CountViewChannels();
        case TPager::Events: return archive.CountViewEventDevices();
        default: return false;
    }
}

bool PageArchive(RegArchive::TRegArchive& archive, TPager pager, TPageStep step, double firstDay, double lastDay) {
    const TPagerQueries& q = QueriesOf(pager);
    switch (step) {
        case TPageStep::First: return (archive.*q.First)();
        case TPageStep::Last: return (archive.*q.Last)();
        case TPageStep::Prev: return (archive.*q.Prev)(PrevPagerReference(firstDay)) || (archive.*q.First)();
        case TPageStep::Next: return (archive.*q.Next)(NextPagerReference(lastDay)) || (archive.*q.Last)();
    }
    return false;
}

}  // namespace Viewer
