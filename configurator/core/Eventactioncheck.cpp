/*
 * Tests the job in each action slot of the channels, function blocks, timers and schedule against
 * the objects the device has. The two walkers build a slot description per event, VisitGroup
 * completes it for each job, and the visitor passes it to CheckEventAction. A result other than
 * earOk travels straight back through these loops and ends the walk, so one call leads the user to
 * one place at most. The configuration is only read; the outcome reaches the user through the
 * prompt and the navigator.
 */
#include "configurator/core/Eventactioncheck.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "model/Regconfig.h"
#include "platform/Format.h"

namespace Configurator {

namespace {

// A name list shorter than the object count gives an empty name, and the object's jobs are still
// checked.
std::string EventActionListName(const rtl::TStringList& list, std::size_t index) {
    return index < static_cast<std::size_t>(list.Count()) ? list.Strings(static_cast<int>(index)) : std::string();
}

// Set-point types 0-9 by their short names, 10-19 by their long ones.
std::string SetpointTypeText(std::int32_t type) {
    // Type 12, for example, takes the long text of type 2.
    return type < 10 ? AIEventTypeText(type) : AIEventTypeLongText(type - 10);
}

// A type past the four texts is shown by its number, so 7 reads "{7}".
std::string BlockEventText(std::uint8_t type) {
    static const char* const texts[] = {"В", "Н", "Выше уставки", "Ниже уставки"};
    return type < std::size(texts) ? texts[type] : rtl::Format("{%u}", unsigned(type));
}

// None means that the job type has no target to test, InRange that the target exists, and Output
// that it exists but the output's control must be looked at too.
enum class TTargetCheck { None, InRange, OutOfRange, Output };

// Whether the job's target exists on the device; the relay jobs in range
// also ask for the output's control.
TTargetCheck CheckTarget(const TRegInfo& info, std::uint8_t type, std::uint8_t target) {
    // Targets count from 0, so the count itself is already out of range, and a device with none of
    // these objects accepts no target.
    const auto below = [target](std::size_t count) {
        return target < count ? TTargetCheck::InRange : TTargetCheck::OutOfRange;
    };
    switch (type) {
        // Alarm targets are 0 and 1 on every device; the other limits come from the device info.
        case jtAlarm: return below(2);
        case jtDOActivate: case jtDOOn: case jtDOOff:
            return target < info.DOChannels.size() ? TTargetCheck::Output : TTargetCheck::OutOfRange;
        case jtSMActivate: case jtSMOn: case jtSMOff: case jtSMSet: return below(info.SummatorCount);
        case jtCTSet: case jtCTPlus: case jtCTMinus: return below(info.CounterCount);
        case jtTMRActivate: case jtTMROn: case jtTMROff: return below(info.TimerCount);
        case jtPage: return below(info.GetTabloItemCount());
        case jtTTLReset: case jtTTLActivate: case jtTTLOn: case jtTTLOff: case jtTTLStepUp: case jtTTLStepDown:
        case jtTTLReportOn: case jtTTLReportOff: case jtTTLZero:
            return below(info.TotaliserCount);
        default: return TTargetCheck::None;
    }
}

// Expects an output already found within Info.DOChannels, as CheckTarget ensures, because the
// message reads its name there. The size of config.DO is a separate bound and is tested here.
int CheckOutputControl(const TRegConfig& config, const TEventActionSlot& slot, const std::string& name,
                       unsigned output, TPrompt& prompt, TEventActionNavigator& navigator) {
    // Outputs of firmware without configurable outputs have no control to set.
    if (!config.Info.HasPowerSupplyChannels() || output >= config.DO.size()) return earOk;
    if (config.DO[output].ControlCode() == doctSetpoints) return earOk;
    // Both warning texts take the same arguments by position. The schedule's text 1833 simply
    // leaves out the set-point number and type.
    const std::string text =
        rtl::Format(rtl::LoadStr(slot.WarningId), name, slot.Group + 1, slot.SetpointText, slot.Action + 1,
                    config.Info.DOChannels[output].Name, "уставки");
    // Yes moves the user to the output at once and ends the walk. No accepts the setting as it is
    // and lets the walk go on to the next slot.
    switch (prompt.WarnYesNoCancel(text, true)) {
        case TPromptAnswer::Yes: navigator.GoToOutput(output); return earWentToOutput;
        case TPromptAnswer::No: return earOk;
        case TPromptAnswer::Cancel: break;
    }
    return earStop;
}

// Calls `visit` for every action slot in the order of the walk.
using TSlotVisitor = std::function<int(TSectionKind, unsigned object, const TEventActionSlot&)>;

// The slot comes by value, so job and action number are filled into a private copy while the
// caller's description stays unchanged. N is deduced from the job array, so the loop follows its
// size.
template <std::size_t N>
int VisitGroup(const std::array<TRegJob, N>& jobs, TSectionKind section, unsigned object, TEventActionSlot slot,
               const TSlotVisitor& visit) {
    for (unsigned a = 0; a < N; ++a) {
        slot.Job = jobs[a];
        slot.Action = a;
        if (const int r = visit(section, object, slot); r != earOk) return r;
    }
    return earOk;
}

// Covers analog inputs, analog outputs, discrete inputs and power supplies, in that order, which
// is also the order in which findings appear.
int WalkChannels(const TRegConfig& c, const TSlotVisitor& visit) {
    const TRegInfo& info = c.Info;
    // The name comes from the device info and the events from the configuration, so the shorter of
    // the two lists sets the limit. With 8 channels described and 6 configured, indexes 0 to 5 are
    // visited.
    for (std::size_t i = 0; i < std::min(info.AIChannels.size(), c.AI.size()); ++i)
        for (unsigned e = 0; e < TRegAIConfig::EventCount; ++e) {
            const auto& ev = c.AI[i].Events[e];
            const TEventActionSlot slot{0, 0, SetpointTypeText(ev.Type), e, info.AIChannels[i].Name};
            if (const int r = VisitGroup(ev.Jobs, skAI, unsigned(i), slot, visit)) return r;
        }
    for (std::size_t i = 0; i < std::min(info.AOChannels.size(), c.AO.size()); ++i) {
        const auto& ev = c.AO[i].Event;
        // An analog output has a single event, so its group stays 0 and messages show it as №1.
        const TEventActionSlot slot{0, 0, ev.EventType() == 0 ? "Обрыв" : "Обрыв цепи", 0, info.AOChannels[i].Name};
        if (const int r = VisitGroup(ev.Jobs, skAO, unsigned(i), slot, visit)) return r;
    }
    for (std::size_t i = 0; i < std::min(info.DIChannels.size(), c.DI.size()); ++i)
        for (unsigned e = 0; e < TRegDIConfig::EventCount; ++e) {
            const auto& ev = c.DI[i].Events[e];
            const TEventActionSlot slot{0, 0, info.DIChannels[i].GetModeName(ev.EventType()), e,
                                        info.DIChannels[i].Name};
            if (const int r = VisitGroup(ev.Jobs, skDI, unsigned(i), slot, visit)) return r;
        }
    // The loop is bounded by the channel list while the name comes from PowerSupplyNames, hence
    // the guarded lookup.
    for (std::size_t i = 0; i < std::min(info.PowerSupplyChannels.size(), c.IP.size()); ++i) {
        const auto& ev = c.IP[i].Event;
        const TEventActionSlot slot{0, 0, ev.EventType() == 0 ? "замыкание" : "Замыкание цепи ИП", 0,
                                    EventActionListName(info.PowerSupplyNames, i)};
        if (const int r = VisitGroup(ev.Jobs, skIP, unsigned(i), slot, visit)) return r;
    }
    return earOk;
}

// Goes on with summators, counters, totalisers, timers and schedule entries. Where the device info
// gives a count, it is limited by the configured array as well.
int WalkFunctions(const TRegConfig& c, const TSlotVisitor& visit) {
    const TRegInfo& info = c.Info;
    for (std::size_t i = 0; i < std::min<std::size_t>(info.SummatorCount, c.SM.size()); ++i)
        for (unsigned e = 0; e < 2; ++e) {
            const auto& ev = c.SM[i].Events[e];
            const TEventActionSlot slot{0, 0, BlockEventText(ev.EventType), e,
                                        EventActionListName(info.SummatorNames, i)};
            if (const int r = VisitGroup(ev.Jobs, skSM, unsigned(i), slot, visit)) return r;
        }
    for (std::size_t i = 0; i < std::min<std::size_t>(info.CounterCount, c.CT.size()); ++i)
        for (unsigned e = 0; e < 2; ++e) {
            const auto& ev = c.CT[i].Events[e];
            const TEventActionSlot slot{0, 0, BlockEventText(ev.EventType), e,
                                        EventActionListName(info.CounterNames, i)};
            if (const int r = VisitGroup(ev.Jobs, skCT, unsigned(i), slot, visit)) return r;
        }
    // The device may report a different number of totaliser events than the array holds; the
    // smaller one keeps the index valid.
    const unsigned ttlEvents = std::min(info.GetTTLEventCount(), TRegTTLConfig::EventCount);
    for (std::size_t i = 0; i < std::min<std::size_t>(info.TotaliserCount, c.TTL.size()); ++i)
        for (unsigned e = 0; e < ttlEvents; ++e) {
            const auto& ev = c.TTL[i].Events[e];
            const TEventActionSlot slot{0, 0, BlockEventText(ev.EventType()), e,
                                        EventActionListName(info.TotaliserNames, i)};
            if (const int r = VisitGroup(ev.Jobs, skTTL, unsigned(i), slot, visit)) return r;
        }
    for (std::size_t i = 0; i < std::min<std::size_t>(info.TimerCount, c.TMR.size()); ++i) {
        // A timer has jobs but no event of its own, so "0" fills the set-point text of the
        // messages and the group stays 0.
        const TEventActionSlot slot{0, 0, "0", 0, EventActionListName(info.TimerNames, i)};
        if (const int r = VisitGroup(c.TMR[i].Jobs, skTMR, unsigned(i), slot, visit)) return r;
    }
    for (std::size_t i = 0; i < c.Schedule.size(); ++i) {
        // A schedule entry is named by its number from 1, and the two ids replace the channel
        // prefix and warning text: entry 0 becomes "Расписание №1". No device count limits this
        // loop.
        const TEventActionSlot slot{0, 0, "", 0, rtl::Format("%u", unsigned(i + 1)), 1833, 1838};
        if (const int r = VisitGroup(c.Schedule[i].Jobs, skSchedule, unsigned(i), slot, visit)) return r;
    }
    return earOk;
}

}  // namespace

int CheckEventAction(const TRegConfig& config, const TEventActionSlot& slot, TPrompt& prompt,
                     TEventActionNavigator& navigator) {
    const std::string name = rtl::LoadStr(slot.PrefixId) + slot.ObjectName;
    const std::uint8_t type = JobType(slot.Job);
    const std::uint8_t target = JobIndex(slot.Job);
    // The type has to be tested before the target: CheckTarget answers None for a type it does not
    // list, and an unknown one would then pass as earOk. The message shows the byte as signed, so
    // 255 appears as -1.
    if (type >= JobTypeCount) {
        prompt.ReportError(rtl::Format("%0:s: уставка №%1:u (%2:s), действие №%3:u: выбрано недопустимое значение %d(%d)",
                                       name, slot.Group + 1, slot.SetpointText, slot.Action + 1,
                                       static_cast<int>(static_cast<std::int8_t>(type)), unsigned(target)),
                           false);
        return earInvalidType;
    }
    switch (CheckTarget(config.Info, type, target)) {
        case TTargetCheck::None:
        case TTargetCheck::InRange: return earOk;
        case TTargetCheck::Output: return CheckOutputControl(config, slot, name, target, prompt, navigator);
        case TTargetCheck::OutOfRange: break;
    }
    const std::string text =
        rtl::Format(rtl::LoadStr(1834), name, slot.Group + 1, slot.SetpointText, slot.Action + 1);
    // OK asks to be taken to the action's cell, and the caller does that on earOutOfRange; a
    // refusal only ends the walk.
    return prompt.ReportErrorOkCancel(text, true) ? earOutOfRange : earStop;
}

bool CheckAllEventActions(const TRegConfig& config, TPrompt& prompt, TEventActionNavigator& navigator) {
    // Targets are checked on every firmware: a job naming a missing object
    // would reach the recorder unseen otherwise.
    const TSlotVisitor visit = [&](TSectionKind section, unsigned object, const TEventActionSlot& slot) {
        const int r = CheckEventAction(config, slot, prompt, navigator);
        // Only these two results still need navigation. After earWentToOutput the output is
        // already on screen, and after earStop the user stays where they were.
        if (r == earInvalidType || r == earOutOfRange) navigator.GoToAction(section, object, slot.Group, slot.Action);
        return r;
    };
    // The second walk starts only if the first one ended without a stop.
    return WalkChannels(config, visit) == earOk && WalkFunctions(config, visit) == earOk;
}

}  // namespace Configurator
