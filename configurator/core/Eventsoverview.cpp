// The events overview: the walk over the configuration's events and the
// cells of its grid.

#include "configurator/core/Eventsoverview.h"

#include <iterator>
#include <string>

#include "configurator/core/Uicommon.h"
#include "model/Regconfig.h"
#include "platform/Format.h"

namespace Configurator {

namespace {

using rtl::TGridBackground;
using rtl::TGridCellLook;
using rtl::TGridHAlign;

// The blanks are cells covered by the spans set in Layout: the fourth top head stretches over the
// last five columns, and the first three heads reach down into the second row.
const char* const EventsHeaderTop[EventsGridCols] = {"№", "Канал", "Действие", "Событие - источник", "", "", "", ""};
const char* const EventsHeaderBottom[EventsGridCols] = {"", "", "", "канал", "тип", "уставка", "событие №",
                                                        "действие №"};
// Indexed by the event number, for devices whose totalisers have report kinds.
const char* const TTLReportEventTexts[] = {"Сумматор", "Часовой отчет", "Суточный отчет", "Месячный отчет"};

// Callback for ForEachEventJob. The user pointer must be the row vector that CollectEventRows
// passes in, since it is cast back without a check. The arguments arrive as slot, event, index,
// while the row stores them as index, event, slot.
void AddActionRow(TRegJob& job, unsigned kind, void* user, unsigned slot, unsigned event, unsigned index) {
    auto& rows = *static_cast<std::vector<TEventRow>*>(user);
    rows.push_back({TEventRow::Action, job, 0, kind, index, event, slot});
}

// A log row has no job, and its action index of 0 makes the last column show 1. The mode is stored
// unsigned and cast back to signed when its text is fetched.
void AddLogRow(std::int32_t& mode, unsigned kind, void* user, unsigned event, unsigned index) {
    auto& rows = *static_cast<std::vector<TEventRow>*>(user);
    rows.push_back({TEventRow::Log, 0, static_cast<std::uint32_t>(mode), kind, index, event, 0});
}

// A template because each kind of source keeps its own element type. An index past the end gives
// an empty label.
template <class Items>
std::string LabelAt(const Items& items, std::uint32_t index) {
    return index < items.size() ? items[index].Label : std::string();
}

template <class Infos>
std::string NameAt(const Infos& infos, std::uint32_t index) {
    return index < infos.size() ? infos[index].Name : std::string();
}

std::string ListNameAt(const rtl::TStringList& list, std::uint32_t index) {
    return static_cast<int>(index) < list.Count() ? list.Strings(static_cast<int>(index)) : std::string();
}

// Names come from the device info and labels from the configuration, each with its own bound, so a
// missing one does not suppress the other. Power supplies show a name only, and schedule entries
// are numbered from 1.
std::string SourceText(const TRegConfig& c, const TEventRow& r) {
    const TRegInfo& info = c.Info;
    const std::uint32_t i = r.SourceIndex;
    switch (r.SourceKind) {
        case ejkAI: return NameWithComment(NameAt(info.AIChannels, i), LabelAt(c.AI, i));
        case ejkAO: return NameWithComment(NameAt(info.AOChannels, i), LabelAt(c.AO, i));
        case ejkDI: return NameWithComment(NameAt(info.DIChannels, i), LabelAt(c.DI, i));
        case ejkIP: return NameAt(info.PowerSupplyChannels, i);
        case ejkSM: return NameWithComment(ListNameAt(info.SummatorNames, i), LabelAt(c.SM, i));
        case ejkCT: return NameWithComment(ListNameAt(info.CounterNames, i), LabelAt(c.CT, i));
        case ejkTTL: return NameWithComment(ListNameAt(info.TotaliserNames, i), LabelAt(c.TTL, i));
        case ejkTMR: return NameWithComment(ListNameAt(info.TimerNames, i), LabelAt(c.TMR, i));
        case ejkSchedule: return rtl::Format("расписание %u", i + 1);
        default: return std::string();
    }
}

// Empty for the kinds without an event type: their cell is grey.
std::string EventTypeText(const TRegConfig& c, const TEventRow& r) {
    const std::uint32_t i = r.SourceIndex, e = r.Event;
    // Summators and totalisers are read directly from their arrays, so their indexes are tested
    // here first. Type 0 gives "В" and any other type "Н".
    const auto above = [](unsigned type) { return std::string(type == 0 ? "В" : "Н"); };
    switch (r.SourceKind) {
        case ejkAI: return c.GetEventText(okAI, i, e);
        case ejkAO: return c.GetEventText(okAO, i, e);
        case ejkDI: return c.GetEventText(okDI, i, e);
        case ejkIP: return c.GetEventText(okIP, i, e);
        case ejkCT: return c.GetEventText(okCT, i, e);
        case ejkSM: return i < c.SM.size() && e < 2 ? above(c.SM[i].Events[e].EventType) : std::string();
        case ejkTTL:
            return i < c.TTL.size() && e < TRegTTLConfig::EventCount ? above(c.TTL[i].Events[e].EventType())
                                                                     : std::string();
        default: return std::string();
    }
}

// Empty, and grey, where the source has no set-point.
std::string SetpointText(const TRegConfig& c, const TEventRow& r) {
    const std::uint32_t i = r.SourceIndex, e = r.Event;
    switch (r.SourceKind) {
        case ejkAI:
            // The bounds are tested before the event is read. A break event has no level to
            // compare with, so it leaves the switch for the empty text below.
            if (i >= c.AI.size() || e >= TRegAIConfig::EventCount || c.AI[i].Events[e].Type == aietBreak) break;
            return c.AI[i].Events[e].GetSetpointText();
        case ejkSM: return i < c.SM.size() ? c.SM[i].GetEventSetpointText(e) : std::string();
        case ejkCT: return i < c.CT.size() ? c.CT[i].GetEventSetpointText(e) : std::string();
        case ejkTTL: return i < c.TTL.size() ? c.TTL[i].GetEventSetpointText(e) : std::string();
        default: break;
    }
    return std::string();
}

// Timers and schedule entries have no numbered events. On a device with report kinds, totaliser
// event 0 reads "Сумматор", while event 4 lies past the four texts and reads "5".
std::string EventNumberText(const TRegConfig& c, const TEventRow& r) {
    if (r.SourceKind == ejkTMR || r.SourceKind == ejkSchedule) return std::string();
    if (r.SourceKind == ejkTTL && c.Info.HasTTLReportKinds() && r.Event < std::size(TTLReportEventTexts))
        return TTLReportEventTexts[r.Event];
    return std::to_string(r.Event + 1);
}

}  // namespace

// The configuration is taken non-const because the walk hands jobs and log modes to its callbacks
// by reference; the two callbacks used here only copy them. The rows keep the order of that walk.
std::vector<TEventRow> CollectEventRows(TRegConfig& config) {
    std::vector<TEventRow> rows;
    config.ForEachEventJob(&rows, AddActionRow, AddLogRow);
    return rows;
}

// The grid stores the pointer without taking ownership, so the configuration must stay alive until
// another one or null is set.
void TEventsGrid::SetConfig(TRegConfig* config) {
    FConfig = config;
    Refresh();
}

// The rows hold copies of the jobs and log modes, so this has to run again after those are edited.
// Without a configuration the grid is left with its header only.
void TEventsGrid::Refresh() {
    FRows.clear();
    if (FConfig) FRows = CollectEventRows(*FConfig);
}

void TEventsGrid::Layout(rtl::TGridLayout& layout) const {
    layout.SetSize(EventsGridCols, static_cast<int>(FRows.size()) + EventsGridFixedRows);
    layout.SetFixed(1, EventsGridFixedRows);
    // Old spans are dropped first, so that calling this again on the same layout starts from a
    // clean set.
    layout.ClearSpans();
    for (int col = 0; col < 3; ++col) layout.SetCellSpan(col, 0, 1, 2);
    layout.SetCellSpan(3, 0, 5, 1);
}

void TEventsGrid::DescribeCell(int Col, int Row, bool Focused, TGridCellLook& Look) {
    if (Col < 0 || Col >= EventsGridCols || Row < 0) return;
    if (Row < EventsGridFixedRows) {
        Look.Text = (Row == 0 ? EventsHeaderTop : EventsHeaderBottom)[Col];
        Look.HAlign = TGridHAlign::Center;
        return;
    }
    const std::size_t i = static_cast<std::size_t>(Row - EventsGridFixedRows);
    // The row count may have been taken before the last Refresh, so a row beyond the current list
    // is left blank.
    if (!FConfig || i >= FRows.size()) return;
    // The job and log mode come from this stored row, while names, labels and set-points below are
    // read from the live configuration.
    const TEventRow& r = FRows[i];
    const bool action = r.Kind == TEventRow::Action;
    switch (Col) {
        case 0:
            Look.Text = std::to_string(i + 1);
            Look.HAlign = TGridHAlign::Center;
            return;
        // A log row has no relay target, so this cell stays empty and is greyed below.
        case 1: Look.Text = action ? FConfig->GetRelayTargetText(r.Job, true) : std::string(); break;
        case 2:
            Look.Text = action ? FConfig->GetEventJobTextPacked(r.Job, false)
                               : rtl::Format("Журнал: %s", AIEventLogModeText(static_cast<std::int32_t>(r.LogMode)));
            break;
        case 3: Look.Text = SourceText(*FConfig, r); break;
        case 4: Look.Text = EventTypeText(*FConfig, r); break;
        case 5:
            Look.Text = SetpointText(*FConfig, r);
            Look.HAlign = TGridHAlign::Right;
            break;
        case 6: Look.Text = EventNumberText(*FConfig, r); break;
        default: Look.Text = std::to_string(r.ActionIndex + 1); break;
    }
    // In these columns an empty text means that the value does not apply to the row. The action,
    // source and action number columns are not greyed even when empty, and a focused cell keeps
    // its own background.
    const bool greyWhenEmpty = Col == 1 || Col == 4 || Col == 5 || Col == 6;
    if (greyWhenEmpty && Look.Text.empty() && !Focused) Look.Background = TGridBackground::ButtonFace;
}

}  // namespace Configurator
