// The current view over the period: reloading, the emptiness tests, the
// navigations to days with tapes, events or labels, the view's channel
// items and the period's datasets with the label list.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

#include "archive/Tapedataspl.h"
#include "archivemodel/Regarchive.h"
#include "archivemodel/Trenddata.h"
#include "base/Mbtimestamp.h"
#include "base/Prompt.h"
#include "platform/Exception.h"

namespace RegArchive {

namespace {

// Picks the devices that own at least one channel of the view. The text names :history_id, and
// Navigate binds that parameter only because it finds the name in the finished statement.
constexpr const char* ViewDevices =
    "(SELECT DISTINCT device.ID FROM history_ch JOIN chinfo ON history_ch.chinfo_id=chinfo.ID "
    "JOIN device ON device.ID=chinfo.device_id WHERE history_ch.history_id=:history_id)";
// Events belong to a device rather than a channel, so the view lists its event devices in a table
// of its own. A device can therefore count for tapes and not for events, or the other way round.
constexpr const char* ViewEventDevices =
    "(SELECT DISTINCT history_event.device_id FROM history_event WHERE history_event.history_id=:history_id)";

// The brackets around the condition matter: the tape conditions join two tests with OR, and AND
// binds tighter, so without them the first test would escape the restriction to the view's
// devices.
std::string TapeAggregate(const char* aggregate, const char* condition) {
    std::string sql = std::string("SELECT ") + aggregate + " FROM tape JOIN device ON tape.device_id=device.ID WHERE ";
    if (condition) sql += std::string("(") + condition + ") AND ";
    return sql + "tape.device_id IN " + ViewDevices;
}

std::string EventAggregate(const char* aggregate, const char* condition) {
    std::string sql = std::string("SELECT ") + aggregate +
                      " FROM eventlog JOIN device ON eventlog.device_id=device.ID WHERE ";
    if (condition) sql += std::string("(") + condition + ") AND ";
    return sql + "eventlog.device_id IN " + ViewEventDevices;
}

// Labels are not narrowed to the view, so this statement has no :history_id and Navigate must not
// try to bind one.
std::string LabelAggregate(const char* aggregate, const char* condition) {
    std::string sql = std::string("SELECT ") + aggregate + " FROM labels";
    if (condition) sql += std::string(" WHERE ") + condition;
    return sql;
}

std::int64_t ToColumn(double dateTime) { return ArchiveTime(MbTimeStampFromDateTime(dateTime)).ColumnValue(); }

std::string TextOf(const Db::TValue& f) { return f.IsNull() ? std::string() : f.AsString(); }
// A NULL id becomes -1, so a label without a device or channel can be told from one that has id 0.
std::int64_t IdOf(const Db::TValue& f) { return f.IsNull() ? -1 : f.AsLargeInt(); }

}  // namespace

// The order of the tests counts: View is checked for null before it is used. Whoever needs ViewId
// or a field of the view asks this first.
bool TRegArchive::IsViewUsable() const { return IsConnected() && View && View->Active() && !View->IsEmpty(); }

std::int64_t TRegArchive::ViewId() const { return View->FieldByName("ID").AsLargeInt(); }

// Returns false without reloading when the same two bounds are already set, compared exactly. True
// means the period was changed and reloaded, not that all the data arrived: load errors are shown
// to the user along the way and do not come back to the caller.
bool TRegArchive::SetPeriod(double start, double stop) {
    if (!Period.IsUnset() && Period.StartTime == start && Period.StopTime == stop) return false;
    Period.SetRangeStep(ArchiveTime(MbTimeStampFromDateTime(start)), ArchiveTime(MbTimeStampFromDateTime(stop)), 100.0);
    Refresh();
    return true;
}

// The pieces come first because the curves are drawn from them. The flags are reset just before
// LoadTrendData, which skips items still marked as rendered and would otherwise keep the columns
// of the former period.
void TRegArchive::Refresh() {
    if (!IsConnected()) return;
    LoadTapeList();
    LoadTrendFlags();
    ResetChannelFlags();
    LoadTrendData();
    LoadEvents();
}

// The channels must be loaded first: LoadViewChannels clears the period's items, and the later
// steps fill and draw the new ones. The handler runs last, when items, curves and events all
// belong to the new view.
void TRegArchive::ViewAfterScroll() {
    LoadViewChannels();
    LoadTapeList();
    LoadTrendFlags();
    ResetChannelFlags();
    LoadTrendData();
    LoadEvents();
    if (OnViewChanged) OnViewChanged(*this);
}

// Rebuilds the channels and curves only. The event, report and label datasets keep their contents
// and OnViewChanged is not called.
void TRegArchive::ReloadView() {
    LoadViewChannels();
    LoadTapeList();
    LoadTrendFlags();
    LoadTrendData();
}

void TRegArchive::ResetChannelFlags() {
    for (const TRegChannelItemPtr& item : Period.AllItems) item->Rendered = false;
}

// Draws the items that are shown on the trend or in the grid and not yet rendered. A period with
// no length gives every item zero columns, so no old curve stays behind.
void TRegArchive::LoadTrendData() {
    if (!IsConnected()) return;
    if (!(Period.Start < Period.Stop)) {
        for (const TRegChannelItemPtr& item : Period.AllItems) item->SetColumnCount(0);
        return;
    }
    // Tenths of a second to milliseconds: a column of 5 tenths spans 500 ms.
    const std::int32_t msPerColumn = Period.ColumnTenths() * 100;
    std::vector<TRegChannelItem*> due;
    std::uint64_t samples = 0;
    for (const TRegChannelItemPtr& item : Period.AllItems)
        if ((item->ShowOnTrend || item->ShowInGrid) && !item->Rendered) {
            due.push_back(item.get());
            for (const TRegChannelDataPtr& piece : item->Pieces) samples += piece->SampleCount();
        }
    // Copied into locals so that the tasks below capture plain values and do not read the period
    // from other threads.
    const double start = Period.StartTime, stop = Period.StopTime;
    const std::int32_t n = Period.ColumnCount;
    // Never more threads than items to draw. With nothing due this is 0, which takes the branch
    // without a pool and draws nothing.
    const auto workers = static_cast<unsigned>(std::min<std::size_t>(RegSync::ProcessorCount(), due.size()));
    try {
        if (workers > 1 && samples >= PoolSamples) {
            // Each task writes only its own item; the lists stay still while this thread waits.
            RegSync::TWorkerPool pool(workers);
            pool.Grow(workers);
            // The item pointer is captured by value, so each task keeps its own item after the
            // loop has moved on. The raw pointers stay good because the period's list owns the
            // items until WaitIdle returns.
            for (TRegChannelItem* item : due)
                pool.Queue([=] { RenderChannelItem(*item, start, stop, n, msPerColumn); });
            pool.WaitIdle();
        } else {
            // Last first: the samples a load decoded last are the ones still
            // in the processor's caches.
            std::exception_ptr first;
            for (auto it = due.rbegin(); it != due.rend(); ++it) {
                TRegChannelItem* item = *it;
                // Caught per item so that one bad channel does not leave the others undrawn. Only
                // the first failure is kept and rethrown after the loop, so the user sees one
                // message instead of one for each channel.
                try {
                    RenderChannelItem(*item, start, stop, n, msPerColumn);
                } catch (...) {
                    if (!first) first = std::current_exception();
                }
            }
            if (first) std::rethrow_exception(first);
        }
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
}

// --- emptiness tests ---------------------------------------------------------

bool TRegArchive::CountIsEmpty(const char* sql, bool channelKinds) {
    // A view that cannot be used counts as empty, so callers need no test of their own.
    if (!IsViewUsable()) return true;
    Db::TQuery q(Connection);
    q.SetSQL(sql);
    q.ParamByName("history_id").SetLargeInt(ViewId());
    // Bound only for the statement that names these two parameters; the event device count has
    // neither.
    if (channelKinds) {
        q.ParamByName("ch_type_l").SetInteger(0);
        q.ParamByName("ch_type_h").SetInteger(3);
    }
    return Db::ReadQuery(q, [&] { return q.Eof() || q.Fields(0).IsNull() || q.Fields(0).AsLargeInt() <= 0; });
}

// True means that the view has no channel of the types 0 to 3; the result is the emptiness answer
// and not a number.
bool TRegArchive::CountViewChannels() {
    return CountIsEmpty(
        "SELECT count(*) AS cnt FROM history_ch JOIN chinfo ON history_ch.chinfo_id=chinfo.ID "
        "WHERE history_ch.history_id=:history_id AND ch_type BETWEEN :ch_type_l AND :ch_type_h",
        true);
}

bool TRegArchive::CountViewEventDevices() {
    return CountIsEmpty("SELECT count(*) AS cnt FROM history_event WHERE history_event.history_id=:history_id", false);
}

// --- navigation ----------------------------------------------------------------

bool TRegArchive::Navigate(const char* sql, const double* reference, TNavigation kind) {
    // Runs an aggregate that yields one time and moves the period to the whole day holding it.
    // False covers an unusable view, nothing found, an error already shown, and a day that is
    // already the current period.
    if (!IsViewUsable()) return false;
    try {
        Db::TQuery q(Connection);
        q.SetSQL(sql);
        if (std::strstr(sql, ":history_id")) q.ParamByName("history_id").SetLargeInt(ViewId());
        if (reference) q.ParamByName("tbegin").SetLargeInt(ToColumn(*reference));
        bool found = false;
        const ArchiveTime value = Db::ReadQuery(q, [&] {
            // An aggregate without GROUP BY returns a row even when nothing matches, with NULL in
            // it, so the end-of-data test alone would not notice an empty result.
            found = !q.Eof() && !q.Fields(0).IsNull();
            return found ? ArchiveTime::FromColumn(q.Fields(0).AsLargeInt()) : ArchiveTime();
        });
        if (!found || !MbTimeStampIsValid(value.Stamp())) return false;
        const double t = MbTimeStampToDateTime(value.Stamp());
        const double day = std::floor(t);
        double start = day;
        // A tape that covers the reference can yield a time on its far side. With reference
        // 45000.0 and a tape stopping at 45000.6, t is greater and the start becomes 44999. Going
        // forward, reference 45001.0 and a tape starting at 45000.5 give 45001. The kind is tested
        // first because a Plain call may pass a null reference.
        if (kind == TNavigation::PrevTape && t > *reference) start = day - 1;
        if (kind == TNavigation::NextTape && t < *reference) start = day + 1;
        return SetPeriod(start, start + 1);
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
        return false;
    }
}

bool TRegArchive::GetPrevTapeStop(double reference) {
    // Built on the first call and kept, so the pointer handed to Navigate stays valid. The second
    // half of the condition lets in a tape that is still running at the reference.
    static const std::string sql =
        TapeAggregate("max(tape.tstop) AS tstop", "(tape.tstop < :tbegin) OR (:tbegin BETWEEN tape.tstart AND tape.tstop)");
    return Navigate(sql.c_str(), &reference, TNavigation::PrevTape);
}
bool TRegArchive::GetNextTapeStart(double reference) {
    static const std::string sql = TapeAggregate(
        "min(tape.tstart) AS tstart", "(tape.tstart > :tbegin) OR (:tbegin BETWEEN tape.tstart AND tape.tstop)");
    return Navigate(sql.c_str(), &reference, TNavigation::NextTape);
}
bool TRegArchive::GetFirstTapeStart() {
    static const std::string sql = TapeAggregate("min(tape.tstart) AS tstart", nullptr);
    return Navigate(sql.c_str(), nullptr, TNavigation::Plain);
}
bool TRegArchive::GetLastTapeStop() {
    static const std::string sql = TapeAggregate("max(tape.tstop) AS tstop", nullptr);
    return Navigate(sql.c_str(), nullptr, TNavigation::Plain);
}
bool TRegArchive::GetFirstEventTime() {
    static const std::string sql = EventAggregate("min(eventlog.tstart) AS tstart", nullptr);
    return Navigate(sql.c_str(), nullptr, TNavigation::Plain);
}
bool TRegArchive::GetLastEventTime() {
    static const std::string sql = EventAggregate("max(eventlog.tstart) AS tstart", nullptr);
    return Navigate(sql.c_str(), nullptr, TNavigation::Plain);
}
bool TRegArchive::GetPrevEventTime(double reference) {
    // The comparison is strict, so an event exactly at the reference is not found again and
    // repeated steps keep moving.
    static const std::string sql = EventAggregate("max(eventlog.tstart) AS tstart", "eventlog.tstart < :tbegin");
    return Navigate(sql.c_str(), &reference, TNavigation::Plain);
}
bool TRegArchive::GetNextEventTime(double reference) {
    static const std::string sql = EventAggregate("min(eventlog.tstart) AS tstart", "eventlog.tstart > :tbegin");
    return Navigate(sql.c_str(), &reference, TNavigation::Plain);
}
bool TRegArchive::GetFirstLabelTime() {
    // Covers the labels of the whole archive, yet Navigate still refuses to move while no view is
    // usable.
    static const std::string sql = LabelAggregate("min(labels.rtime) AS rtime", nullptr);
    return Navigate(sql.c_str(), nullptr, TNavigation::Plain);
}
bool TRegArchive::GetLastLabelTime() {
    static const std::string sql = LabelAggregate("max(labels.rtime) AS rtime", nullptr);
    return Navigate(sql.c_str(), nullptr, TNavigation::Plain);
}
bool TRegArchive::GetPrevLabelTime(double reference) {
    static const std::string sql = LabelAggregate("max(labels.rtime) AS tstart", "labels.rtime < :tbegin");
    return Navigate(sql.c_str(), &reference, TNavigation::Plain);
}
bool TRegArchive::GetNextLabelTime(double reference) {
    static const std::string sql = LabelAggregate("min(labels.rtime) AS tstart", "labels.rtime > :tbegin");
    return Navigate(sql.c_str(), &reference, TNavigation::Plain);
}

// --- loading -----------------------------------------------------------------

void TRegArchive::LoadViewChannels() {
    // Cleared before the test, so an unusable view ends up with no channels rather than those of
    // the previous one.
    Period.Clear();
    if (!IsViewUsable()) return;
    try {
        const std::int64_t viewId = ViewId();
        const std::string anFormat = View->FieldByName("anaxisfmt").AsString();
        const std::string dnFormat = View->FieldByName("dnaxisfmt").AsString();
        FChannelListHistoryId->SetLargeInt(viewId);
        Db::ReadQuery(FChannelListQuery, [&] {
            Db::TQuery& q = FChannelListQuery;
            for (; !q.Eof(); q.Next()) {
                const TRegChannelItemPtr item = MakeViewChannelItem(q);
                // Analog and discrete items take different axis formats from the view's row. An
                // item of neither class is not added to the period.
                if (auto an = std::dynamic_pointer_cast<TRegAnChannelItem>(item)) {
                    an->ApplyFormat(anFormat);
                    Period.AddItem(an);
                } else if (auto dn = std::dynamic_pointer_cast<TRegDnChannelItem>(item)) {
                    dn->ApplyFormat(dnFormat);
                    Period.AddItem(dn);
                }
            }
        });
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
}

void TRegArchive::LoadEvents() {
    if (!IsConnected()) return;
    if (IsPeriodEmpty() || !IsViewUsable()) {
        for (TRegDataSet* set : {TapeList, EventLog, Report})
            if (set) set->Close();
    } else {
        const std::int64_t begin = Period.Start.ColumnValue();
        const std::int64_t end = Period.Stop.ColumnValue();
        // Each dataset has its own try, so a failure in one is shown and the next is still opened.
        // The parameters are set first, and closing before opening makes the query run again with
        // them.
        auto open = [](TRegDataSet* set, auto bind) {
            if (!set) return;
            try {
                bind(*set);
                set->Close();
                set->Open();
            } catch (const std::exception& e) {
                Prompt().ShowException(e);
            }
        };
        open(TapeList, [&](TRegDataSet& s) {
            s.ParamByName("history_id").SetLargeInt(ViewId());
            s.ParamByName("tbegin").SetLargeInt(begin);
            s.ParamByName("tend").SetLargeInt(end);
        });
        open(EventLog, [&](TRegDataSet& s) {
            s.ParamByName("tbegin").SetLargeInt(begin);
            s.ParamByName("tend").SetLargeInt(end);
        });
        // The report is queried by times packed to the minute, so the column values used for the
        // other two would not match its rows.
        open(Report, [&](TRegDataSet& s) {
            s.ParamByName("tbegin").SetLargeInt(PackMinuteTime(Period.Start));
            s.ParamByName("tend").SetLargeInt(PackMinuteTime(Period.Stop));
        });
    }
    // Called in both cases, since LoadLabels makes its own test for an empty period and closes its
    // dataset itself.
    LoadLabels();
}

void TRegArchive::LoadLabels() {
    if (!IsConnected() || !Labels) return;
    FLabels.clear();
    if (IsPeriodEmpty() || !IsViewUsable()) {
        Labels->Close();
        return;
    }
    // Bound controls would otherwise follow the cursor through every row of the loop. The matching
    // EnableControls stands after the catch, so a failed load switches them on again too.
    Labels->DisableControls();
    try {
        Labels->ParamByName("tbegin").SetLargeInt(Period.Start.ColumnValue());
        Labels->ParamByName("tend").SetLargeInt(Period.Stop.ColumnValue());
        Labels->Close();
        Labels->Open();
        FLabels.reserve(Labels->RecordCount());
        for (Labels->First(); !Labels->Eof(); Labels->Next()) {
            TRegLabelItem& item = FLabels.emplace_back();
            item.TagId = IdOf(Labels->FieldByName("tagid"));
            const std::int32_t type = Labels->FieldByName("type").AsInteger();
            // The cast turns negative numbers into very large ones, so a single comparison keeps 0
            // to 3 and maps both -1 and 7 to 0.
            item.Type = static_cast<std::uint32_t>(type) > 3 ? 0 : type;
            item.Time = ArchiveTime::FromColumn(Labels->FieldByName("rtime").AsLargeInt());
            item.UserName = TextOf(Labels->FieldByName("username"));
            item.Description = TextOf(Labels->FieldByName("description"));
            item.DeviceId = IdOf(Labels->FieldByName("device_id"));
            item.ChinfoId = IdOf(Labels->FieldByName("chinfo_id"));
            item.DevSerial = IdOf(Labels->FieldByName("serial"));
            item.DevName = TextOf(Labels->FieldByName("devname"));
            item.ChannelKind = TextOf(Labels->FieldByName("ch_type"));
            item.ChannelName = TextOf(Labels->FieldByName("chname"));
            // A time that cannot be formatted costs only its own text; without this inner try it
            // would end the whole list at that row.
            try {
                item.TimeText = FormatArchiveTime(item.Time);
            } catch (const rtl::EConvertError&) {
                item.TimeText = "?";
            }
        }
        // The loop leaves the cursor past the last row, so it goes back for the controls that show
        // the dataset.
        Labels->First();
    } catch (const std::exception& e) {
        Prompt().ShowException(e);
    }
    Labels->EnableControls();
}

}  // namespace RegArchive
