#pragma once
// What the sections of the comparison page share: which side takes
// part, the row of one record per side, the coded-value texts, the archive
// group, the rows of a channel event and the expression rule.

#include <cstdint>
#include <string>
#include <string_view>

#include "compare/Comparepage.h"
#include "compare/Configlinks.h"
#include "model/Regjobs.h"
#include "model/Regvalues.h"
#include "platform/Format.h"

class TRegConfig;
class TRegInfo;
struct TRegChannelEvent;
struct TRegTablePoint32;

// A configuration takes part in the channel sections once its channel part
// was read.
bool ChannelPartLoaded(const TRegConfig& config) noexcept;
// A capability bit of the device's option word.
bool DeviceOption(const TRegInfo& info, unsigned bit) noexcept;

// A row of one record per side: a side without its record (nullptr) has no
// value; text sees the record.
template <class T, class Text>
void AddRecordRow(TConfigComparison& cmp, TDRowItemGroup& group, const std::string& caption, const T* a,
                  const T* b, Text text) {
    cmp.AddValueRow(group, caption, a != nullptr, a ? text(*a) : std::string(), b != nullptr,
                    b ? text(*b) : std::string());
}

// The same for sides that hold their record (Record()), where `has`
// decides whether the side shows it in this row.
template <class Side, class Has, class Text>
void AddSideRow(TConfigComparison& cmp, TDRowItemGroup& group, const std::string& caption, const Side& a,
                const Side& b, Has has, Text text) {
    AddRecordRow(cmp, group, caption, has(a) ? a.Record() : nullptr, has(b) ? b.Record() : nullptr, text);
}

// Texts of stored codes; a code no text is known for shows "{n}", never a
// neighbouring text.
std::string ArchiveSampleText(unsigned code);
std::string CanTxText(unsigned flag);
std::string TimeUnitText(unsigned code);

// Expressions live in the device as code page 1251: shown decoded.
std::string ExpressionText(const std::string& bytes);

// "x=…; f(x)=…" of a point of a table function.
std::string TablePointText(const TRegTablePoint32& point);

// Adds a group "Запись в архив" to parent: the period text from the side's
// own period list (a code beyond it raises the list's index error), the
// sampling code's text.
void AddArchiveGroup(TConfigComparison& cmp, TDRowItemGroup& parent, const TRegConfig& config1, bool present1,
                     std::uint8_t period1, std::uint8_t sample1, const TRegConfig& config2, bool present2,
                     std::uint8_t period2, std::uint8_t sample2);

// "CAN Tx", added when either device offers it; a side has a value when
// present and its own device offers it.
void AddCanTxRow(TConfigComparison& cmp, TDRowItemGroup& group, bool offered1, bool present1, std::uint8_t flag1,
                 bool offered2, bool present2, std::uint8_t flag2);

// One side's event as its rows read it; the texts come from the side's own
// device, the delays are its stored step counts.
struct TEventSide {
    const TRegConfig* Config = nullptr;
    bool Present = false;
    std::string TypeText;
    std::uint8_t OnDelay = 0, OffDelay = 0;
    std::string LogText, AckText;
    const TRegJob* Jobs = nullptr;  // two actions; null when absent
};

// The side of an event whose log and acknowledgement modes are two-bit
// codes, 3 reading "нет".
TEventSide TwoBitEventSide(const TRegConfig& config, bool present, std::string typeText, unsigned logMode,
                           unsigned ackMode, const TRegJob* jobs);
// The side of a two-bit coded channel event (analog output, discrete input,
// power supply): log and acknowledgement code 3 read "нет".
TEventSide ChannelEventSide(const TRegConfig& config, bool present, const TRegChannelEvent& event,
                            std::string typeText);

// "Тип".
void AddEventTypeRow(TConfigComparison& cmp, TDRowItemGroup& group, const TEventSide& a, const TEventSide& b);
// "Журнал" and "Режим ПТД", added when the event exists on a side whose
// device has the event log options.
void AddEventLogRows(TConfigComparison& cmp, TDRowItemGroup& group, const TEventSide& a, const TEventSide& b);
// The delays (each side's seconds), the log and acknowledgement modes where
// a device has them, then the two actions.
void AddEventTailRows(TConfigComparison& cmp, TDRowItemGroup& group, const TEventSide& a, const TEventSide& b);
// A group "Уставка №<number>" per event of a summator or a counter: type,
// set-point (shown by setpointText(record, event)) and the two actions. A
// side without its record (nullptr) is absent.
template <class T, class SetpointText>
void AddCounterEventGroups(TConfigComparison& cmp, TDRowItemGroup& parent, const TRegConfig& config1,
                           const T* a, const TRegConfig& config2, const T* b, SetpointText setpointText);
// A group "Уставка №<number>" with the type row and the rows above: the
// whole event of an analog output, a discrete input or a power supply.
void AddEventGroup(TConfigComparison& cmp, TDRowItemGroup& parent, unsigned number, const TEventSide& a,
                   const TEventSide& b);

// "В" or "Н", the set-point an event watches; "{n}" for another type.
std::string SetpointEventTypeText(unsigned type);

template <class T, class SetpointText>
void AddCounterEventGroups(TConfigComparison& cmp, TDRowItemGroup& parent, const TRegConfig& config1,
                           const T* a, const TRegConfig& config2, const T* b, SetpointText setpointText) {
    for (unsigned e = 0; e < 2; ++e) {
        auto& group = parent.Add(std::make_unique<TDRowItemGroup>("Уставка №" + std::to_string(e + 1), ""));
        const auto side = [e](const TRegConfig& config, const T* record) {
            TEventSide event;
            event.Config = &config;
            event.Present = record != nullptr;
            if (!record) return event;
            event.TypeText = SetpointEventTypeText(record->Events[e].EventType);
            event.Jobs = record->Events[e].Jobs.data();
            return event;
        };
        AddEventTypeRow(cmp, group, side(config1, a), side(config2, b));
        AddRecordRow(cmp, group, "Значение", a, b, [&](const T& r) { return setpointText(r, e); });
        CompareActionsToHtml(cmp, group, config1, a ? a->Events[e].Jobs.data() : nullptr, config2,
                             b ? b->Events[e].Jobs.data() : nullptr, 2);
    }
}

// The frame of an indexed section: a section group with its anchor, one
// sub-group per index up to count, captioned by itemFormat with the
// 1-based index and, when anchored, anchored "<anchor>_<index>";
// add(group, i) fills each. Rendered and freed at the end.
template <class AddItem>
void CompareIndexedSection(TConfigComparison& cmp, const char* caption, std::string_view anchor,
                           const char* itemFormat, unsigned count, bool anchored, AddItem add) {
    TDRowItemGroup section(caption, std::string(anchor));
    for (unsigned i = 0; i < count; ++i) {
        auto& item = section.Add(std::make_unique<TDRowItemGroup>(
            rtl::Format(itemFormat, i + 1), anchored ? AnchorName(anchor, i) : std::string()));
        add(item, i);
    }
    RenderTopLevel(section, cmp.Html);
}
