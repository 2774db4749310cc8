#include "model/Regjobs.h"

#include <algorithm>

#include "base/Regexceptions.h"
#include "model/Regconfig.h"
#include "platform/Format.h"

namespace {


void CheckJobVersion(std::uint32_t version) {
    if (version < RegVersion(1, 3, 0)) throw EMervaneUnsupportedOldVer(version);
    if (version >= RegVersion(2, 0, 0)) throw EMervaneUnsupportedNewVer(version);
}

// From 1.9 the totaliser jobs take the stored codes of the summator jobs.
constexpr std::uint8_t StoredTTLTypes[6] = {7, 8, 9, 10, 12, 13};

const char* const JobTypeTexts[JobTypeCount] = {
    "нет",    "авария",  "событие", "запись",        "актив.",       "вкл.",      "выкл.",
    "актив.", "вкл.",    "выкл.",   "уст.",          "уст.",         "+",         "-",
    "вкл ЖКИ", "актив.", "вкл.",    "выкл.",         "Стр. №",       "ПТД все",   "сброс",
    "актив.", "вкл.",    "выкл.",   "+шаг",          "-шаг",         "выкл. уставки",
    "вкл. уставки", "вкл. отчет", "выкл. отчет", "уст. нуля",
};

const char* const ObjectKindNames[ObjectKindCount] = {"AI", "DI", "SM",  "CT", "SCH",
                                                      "TMR", "AO", "IP", "SYS"};

const char* const AIEventShortTexts[10] = {"В", "Н", "ВВ", "НН", "СВ", "СС", "Обрыв", "вД", "внД", "ско"};

bool HasTablo(const TRegInfo& info) noexcept { return info.HasTabloPage(); }

std::string ListAt(const rtl::TStringList& list, std::size_t index) {
    return index < static_cast<std::size_t>(list.Count()) ? list.Strings(static_cast<int>(index))
                                                          : std::string();
}

using Target = TRegJobTarget;

struct TargetObject {
    bool InDevice = false;
    std::string Name;
    std::string Label;
};

// Object `i` of `count` in the device, named by `name` when the device has
// it; the label comes from the configuration's record where there is one.
template <class Records, class Name>
TargetObject Object(std::size_t i, std::size_t count, Name name, const Records& records) {
    TargetObject o;
    o.InDevice = i < count;
    if (o.InDevice) o.Name = name();
    if (i < records.size()) o.Label = records[i].Label;
    return o;
}

TargetObject Resolve(const TRegConfig& c, Target target, std::size_t i) {
    const TRegInfo& info = c.Info;
    const auto listed = [i](const rtl::TStringList& names) { return [&names, i] { return ListAt(names, i); }; };
    switch (target) {
        case Target::DO: return Object(i, info.DOChannels.size(), [&] { return info.DOChannels[i].Name; }, c.DO);
        case Target::SM: return Object(i, info.SummatorCount, listed(info.SummatorNames), c.SM);
        case Target::CT: return Object(i, info.CounterCount, listed(info.CounterNames), c.CT);
        case Target::TMR: return Object(i, info.TimerCount, listed(info.TimerNames), c.TMR);
        case Target::TTL: return Object(i, info.TotaliserCount, listed(info.TotaliserNames), c.TTL);
        case Target::Page:
            return Object(i, info.DisplayPageCount, [i] { return std::to_string(i + 1); }, c.DisplayPages);
        case Target::None: break;
    }
    return {};
}

bool DeviceHasTotalisers(const TRegInfo& info) noexcept { return info.TotaliserCount != 0; }

}  // namespace

TRegJobTarget JobTargetOf(unsigned type) noexcept {
    using T = TRegJobTarget;
    if (type >= jtDOActivate && type <= jtDOOff) return T::DO;
    if (type >= jtSMActivate && type <= jtSMSet) return T::SM;
    if (type >= jtCTSet && type <= jtCTMinus) return T::CT;
    if (type >= jtTMRActivate && type <= jtTMROff) return T::TMR;
    if (type == jtPage) return T::Page;
    if ((type >= jtTTLReset && type <= jtTTLStepDown) || (type >= jtTTLReportOn && type <= jtTTLZero)) return T::TTL;
    return T::None;
}

// ---- Codec ----

TRegJob DecodeEventJob(std::uint32_t version, std::uint8_t b) {
    CheckJobVersion(version);
    if (version < RegVersion(1, 5, 0)) {
        if (b == 0) return MakeJob(jtNone, 0);
        if (b == 1) return MakeJob(jtAlarm, 0);
        if (b == 2) return MakeJob(jtEvent, 0);
        return MakeJob(jtDOActivate, static_cast<std::uint8_t>(b - 3));
    }
    if (version < RegVersion(1, 6, 0)) return MakeJob(b >> 4, b & 0x0F);
    std::uint8_t type, index;
    if (b & 0x80) {
        type = static_cast<std::uint8_t>((b >> 3) - 8);
        index = b & 0x07;
    } else {
        type = (b >> 4) & 0x07;
        index = b & 0x0F;
    }
    if (version >= RegVersion(1, 9, 0)) {
        const auto* found = std::find(std::begin(StoredTTLTypes), std::end(StoredTTLTypes), type);
        if (found != std::end(StoredTTLTypes))
            type = static_cast<std::uint8_t>(jtTTLReset + (found - std::begin(StoredTTLTypes)));
    }
    return MakeJob(type, index);
}

std::uint8_t EncodeEventJob(std::uint32_t version, TRegJob job) {
    CheckJobVersion(version);
    unsigned type = JobType(job);
    const unsigned index = JobIndex(job);
    if (version < RegVersion(1, 5, 0)) {
        if (type <= jtEvent) return static_cast<std::uint8_t>(type);
        return static_cast<std::uint8_t>(index + 3);
    }
    if (version < RegVersion(1, 6, 0)) return static_cast<std::uint8_t>((type & 15) << 4 | (index & 15));
    if (version >= RegVersion(1, 9, 0) && type >= jtTTLReset && type <= jtTTLStepDown)
        type = StoredTTLTypes[type - jtTTLReset];
    // Indexes too large for their field spill into the type bits; the
    // recorder's own coding, kept as it is.
    if (type <= 7) return static_cast<std::uint8_t>(type << 4 | index);
    return static_cast<std::uint8_t>((type + 8) << 3 | index);
}

std::int32_t MakeJobCode(std::uint8_t type, std::uint8_t index) noexcept {
    return static_cast<std::int32_t>(static_cast<std::int8_t>(type)) * 65536 | index;
}

std::int32_t PackJobCode(TRegJob job) noexcept { return MakeJobCode(JobType(job), JobIndex(job)); }

TRegJob UnpackJobCode(std::int32_t code) noexcept {
    const auto bits = static_cast<std::uint32_t>(code);
    return MakeJob(static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits));
}

void ConvertSourceForExport(TRegJob& job, std::uint8_t& flagA, std::uint8_t& flagB) noexcept {
    const std::uint8_t type = JobType(job);
    switch (type) {
        case jtNone: job = 0; break;
        case jtAlarm:
            job = 0;
            flagA = 2;
            break;
        case jtEvent:
            job = 0;
            flagA = 1;
            break;
        case jtLCDOn:
        case jtAckAll:
        case jtSetpointsOff:
        case jtSetpointsOn: job = MakeJob(type, 0); break;
        case jtDOActivate:
        case jtSMOn:
        case jtTMRActivate:
        case jtTTLActivate:
            job = MakeJob(static_cast<std::uint8_t>(type + 1), JobIndex(job));
            flagB = 1;
            break;
        default: break;
    }
}

const char* JobTypeText(unsigned type) noexcept {
    return type < JobTypeCount ? JobTypeTexts[type] : "";
}

const char* ObjectKindShortName(unsigned kind) noexcept {
    return kind < ObjectKindCount ? ObjectKindNames[kind] : "";
}

// ---- Texts ----

std::string TRegConfig::GetEventJobText(std::uint8_t type, std::uint8_t index, bool withLabel) const {
    if (type >= JobTypeCount) return rtl::Format("%d", static_cast<int>(static_cast<std::int8_t>(type)));
    const std::string text = JobTypeTexts[type];
    if (type == jtAlarm) {
        if (index == 0) return "авария ПТД";
        if (index == 1) return "авария";
        return rtl::Format("авария %d", static_cast<int>(index));
    }
    const Target target = JobTargetOf(type);
    if (target == Target::None) return text;

    const TargetObject o = Resolve(*this, target, index);
    if (o.InDevice) return FormatJobText(text, o.Name, withLabel, o.Label);
    switch (target) {
        case Target::DO: return text + " " + rtl::Format("Р%u", unsigned(index));
        case Target::SM:
        case Target::TTL: return text + " " + rtl::Format("СМ%u", unsigned(index));
        case Target::CT: return text + " " + rtl::Format("СЧ%u", unsigned(index));
        case Target::TMR: return text + " " + rtl::Format("Т%u", unsigned(index));
        default: break;
    }
    // Past the pages: the tablo page where the device has it, then the
    // previous and the next page.
    unsigned past = index - Info.DisplayPageCount;
    if (HasTablo(Info)) {
        if (past == 0) return FormatJobText("Стр. Табло", "", withLabel, "показать страницу Табло");
        --past;
    }
    if (past == 0) return FormatJobText("Стр. -", "", withLabel, "показать предыдущую страницу");
    if (past == 1) return FormatJobText("Стр. +", "", withLabel, "показать следующую страницу");
    return "?";
}

std::string TRegConfig::GetEventJobTextPacked(TRegJob job, bool withLabel) const {
    return GetEventJobText(JobType(job), JobIndex(job), withLabel);
}

std::string TRegConfig::GetRelayTargetText(TRegJob job, bool withLabel) const {
    const std::uint8_t type = JobType(job);
    const std::uint8_t index = JobIndex(job);
    if (type >= JobTypeCount) return "?";
    if (type == jtAlarm) return index <= 1 ? std::string() : std::string("?");
    const Target target = JobTargetOf(type);
    if (target == Target::None) return std::string();
    if (target == Target::Page) {
        if (index < Info.GetTabloItemCount()) return std::string();
        return rtl::Format("DP%u", unsigned(index) + 1);
    }
    const TargetObject o = Resolve(*this, target, index);
    if (o.InDevice) return FormatNameWithLabel(o.Name, withLabel, o.Label);
    const char* prefix = target == Target::DO    ? "DO"
                         : target == Target::SM  ? "SM"
                         : target == Target::CT  ? "CT"
                         : target == Target::TMR ? "TMR"
                                                 : "TTL";
    return rtl::Format("%s%u", prefix, unsigned(index) + 1);
}

std::string TRegConfig::GetObjectKindName(unsigned kind, unsigned index) {
    if (kind < ObjectKindCount) return rtl::Format("%s[%u]", ObjectKindNames[kind], index);
    return rtl::Format("<%u>[%u]", kind, index);
}

std::string TRegConfig::GetObjectShortName(unsigned kind, unsigned index) const {
    switch (kind) {
        case okAI: return GetChannelName({ckAI, index});
        case okDI: return GetChannelName({ckDI, index});
        case okAO: return GetChannelName({ckAO, index});
        case okSM:
            if (DeviceHasTotalisers(Info)) return GetChannelName({ckTTL, index});
            if (index < Info.SummatorCount) return ListAt(Info.SummatorNames, index);
            break;
        case okCT:
            if (index < Info.CounterCount) return ListAt(Info.CounterNames, index);
            break;
        case okTMR:
            if (index < Info.TimerCount) return ListAt(Info.TimerNames, index);
            break;
        case okSchedule:
            if (index < Info.ScheduleItemCount) return rtl::Format("Расписание №%u", index + 1);
            break;
        case okIP:
            if (index < Info.PowerSupplyChannels.size()) return Info.PowerSupplyChannels[index].Name;
            break;
        case okSystem: return RecorderObjectName;
        default: break;
    }
    return GetObjectKindName(kind, index);
}

std::string TRegConfig::GetObjectName(unsigned kind, unsigned index) const {
    const auto labelOf = [index](const auto& records) {
        return index < records.size() ? records[index].Label : std::string();
    };
    switch (kind) {
        case okAI: return GetChannelFullNameOf(ckAI, index);
        case okDI: return GetChannelFullNameOf(ckDI, index);
        case okAO: return GetChannelFullNameOf(ckAO, index);
        case okSM:
            if (DeviceHasTotalisers(Info)) return GetChannelFullNameOf(ckTTL, index);
            if (index < Info.SummatorCount)
                return JoinNameAndLabel(ListAt(Info.SummatorNames, index), labelOf(SM));
            break;
        case okCT:
            if (index < Info.CounterCount)
                return JoinNameAndLabel(ListAt(Info.CounterNames, index), labelOf(CT));
            break;
        case okTMR:
            if (index < Info.TimerCount)
                return JoinNameAndLabel(ListAt(Info.TimerNames, index), labelOf(TMR));
            break;
        default: break;
    }
    return GetObjectShortName(kind, index);
}

std::string TRegConfig::GetEventText(unsigned kind, unsigned index, unsigned event) const {
    // Number of objects (as far as records exist for them) and events per object.
    std::size_t count = 0;
    unsigned events = 1;
    const bool totalisers = DeviceHasTotalisers(Info);
    switch (kind) {
        case okAI: count = std::min(Info.AIChannels.size(), AI.size()); events = 4; break;
        case okDI: count = std::min(Info.DIChannels.size(), DI.size()); events = 2; break;
        case okSM:
            count = totalisers ? std::min<std::size_t>(Info.TotaliserCount, TTL.size())
                               : std::min<std::size_t>(Info.SummatorCount, SM.size());
            events = 2;
            break;
        case okCT: count = std::min<std::size_t>(Info.CounterCount, CT.size()); events = 2; break;
        case okAO: count = std::min(Info.AOChannels.size(), AO.size()); break;
        case okIP: count = std::min(Info.PowerSupplyChannels.size(), IP.size()); break;
        case okSchedule: count = Info.ScheduleItemCount; break;
        case okTMR: count = Info.TimerCount; break;
        case okSystem: count = 1; break;
        default: break;
    }
    if (index >= count) return GetObjectKindName(kind, index) + rtl::Format(": {%u}", event);
    if (event >= events) return rtl::Format("{%u}", event);

    switch (kind) {
        case okAI: {
            const auto type = static_cast<std::uint8_t>(AI[index].Events[event].Type);
            return type < 10 ? AIEventShortTexts[type] : rtl::Format("{%u}", unsigned(type));
        }
        case okDI:
            return Info.DIChannels[index].GetModeName(DI[index].Events[event].EventType());
        case okSM: {
            const std::uint8_t type = totalisers ? TTL[index].Events[event].EventType()
                                                 : SM[index].Events[event].EventType;
            return type == 0 ? "В" : "Н";
        }
        case okCT: return CT[index].Events[event].EventType == 0 ? "В" : "Н";
        case okAO: return AO[index].Event.EventType() == 0 ? "Обрыв" : "Обрыв цепи";
        case okIP: return IP[index].Event.EventType() == 0 ? "замыкание" : "Замыкание цепи ИП";
        default: return "№1";
    }
}

// ---- Visitors ----

namespace {

template <std::size_t N>
void VisitJobs(std::array<TRegJob, N>& jobs, TRegConfig::TEventJobCallback onJob, unsigned kind,
               void* user, unsigned event, unsigned index) {
    if (!onJob) return;
    for (unsigned slot = 0; slot < N; ++slot)
        if (IsJobUsed(jobs[slot])) onJob(jobs[slot], kind, user, slot, event, index);
}

void VisitFlagMode(std::uint8_t flags, TRegConfig::TEventModeCallback onMode, unsigned kind, void* user,
                   unsigned event, unsigned index) {
    std::int32_t mode = (flags >> 4) & 3;
    if (onMode && mode != 0) onMode(mode, kind, user, event, index);
}

}  // namespace

void TRegConfig::ForEachEventJob(void* user, TEventJobCallback onJob, TEventModeCallback onMode) {
    if (!Info.HasEventLogOptions()) onMode = nullptr;

    const std::size_t aiCount = std::min(Info.AIChannels.size(), AI.size());
    for (std::size_t i = 0; i < aiCount; ++i)
        for (unsigned e = 0; e < TRegAIConfig::EventCount; ++e) {
            TRegAIEvent& ev = AI[i].Events[e];
            if (onMode && ev.LogMode != 0) onMode(ev.LogMode, ejkAI, user, e, unsigned(i));
            VisitJobs(ev.Jobs, onJob, ejkAI, user, e, unsigned(i));
        }

    const std::size_t aoCount = std::min(Info.AOChannels.size(), AO.size());
    for (std::size_t i = 0; i < aoCount; ++i) {
        TRegChannelEvent& ev = AO[i].Event;
        VisitFlagMode(ev.Flags, onMode, ejkAO, user, 0, unsigned(i));
        VisitJobs(ev.Jobs, onJob, ejkAO, user, 0, unsigned(i));
    }

    const std::size_t diCount = std::min(Info.DIChannels.size(), DI.size());
    for (std::size_t i = 0; i < diCount; ++i)
        for (unsigned e = 0; e < TRegDIConfig::EventCount; ++e) {
            TRegChannelEvent& ev = DI[i].Events[e];
            VisitFlagMode(ev.Flags, onMode, ejkDI, user, e, unsigned(i));
            VisitJobs(ev.Jobs, onJob, ejkDI, user, e, unsigned(i));
        }

    const std::size_t ipCount = std::min(Info.PowerSupplyChannels.size(), IP.size());
    for (std::size_t i = 0; i < ipCount; ++i) {
        TRegChannelEvent& ev = IP[i].Event;
        VisitFlagMode(ev.Flags, onMode, ejkIP, user, 0, unsigned(i));
        VisitJobs(ev.Jobs, onJob, ejkIP, user, 0, unsigned(i));
    }

    const std::size_t smCount = std::min<std::size_t>(Info.SummatorCount, SM.size());
    for (std::size_t i = 0; i < smCount; ++i)
        for (unsigned e = 0; e < 2; ++e) VisitJobs(SM[i].Events[e].Jobs, onJob, ejkSM, user, e, unsigned(i));

    const std::size_t ctCount = std::min<std::size_t>(Info.CounterCount, CT.size());
    for (std::size_t i = 0; i < ctCount; ++i)
        for (unsigned e = 0; e < 2; ++e) VisitJobs(CT[i].Events[e].Jobs, onJob, ejkCT, user, e, unsigned(i));

    const std::size_t ttlCount = std::min<std::size_t>(Info.TotaliserCount, TTL.size());
    for (std::size_t i = 0; i < ttlCount; ++i)
        for (unsigned e = 0; e < TRegTTLConfig::EventCount; ++e) {
            TRegTTLEvent& ev = TTL[i].Events[e];
            VisitFlagMode(ev.TypeByte, onMode, ejkTTL, user, e, unsigned(i));
            VisitJobs(ev.Jobs, onJob, ejkTTL, user, e, unsigned(i));
        }

    const std::size_t tmrCount = std::min<std::size_t>(Info.TimerCount, TMR.size());
    for (std::size_t i = 0; i < tmrCount; ++i) {
        TRegTMRConfig& t = TMR[i];
        if (onMode && t.LogMode != 0) {
            // The callback may change the mode; it lands in the record.
            std::int32_t mode = static_cast<std::int32_t>(t.LogMode);
            onMode(mode, ejkTMR, user, 0, unsigned(i));
            t.LogMode = static_cast<std::uint32_t>(mode);
        }
        VisitJobs(t.Jobs, onJob, ejkTMR, user, 0, unsigned(i));
    }

    for (std::size_t i = 0; i < Schedule.size(); ++i)
        VisitJobs(Schedule[i].Jobs, onJob, ejkSchedule, user, 0, unsigned(i));
}

void TRegConfig::ForEachDisplayChannel(void* user, TDisplayChannelCallback callback) {
    if (!callback) return;
    const std::size_t pages = std::min<std::size_t>(Info.DisplayPageCount, DisplayPages.size());
    for (std::size_t p = 0; p < pages; ++p) {
        auto& slots = DisplayPages[p].Channels;
        const std::size_t n = std::min<std::size_t>(Info.TrendsPerPage, slots.size());
        for (std::size_t s = 0; s < n; ++s)
            if (!slots[s].IsEmpty()) callback(slots[s].Channel, user);
    }
    if (!HasTablo(Info)) return;
    const std::size_t cells = std::min<std::size_t>(TRegDisplayPageTabloConfig::CellCount, Tablo.Cells.size());
    for (std::size_t c = 0; c < cells; ++c)
        if (Tablo.Cells[c].Kind != ckNone) callback(Tablo.Cells[c], user);
}
