// The channel, source and action pickers: which groups and entries a
// device offers, in the order the editors show them.

#include <algorithm>

#include "configurator/core/Uicommon.h"
#include "platform/Format.h"
#include "platform/StringList.h"

namespace {

bool InSet(unsigned kinds, unsigned kind) { return (kinds >> kind) & 1u; }

std::string PickerNameAt(const rtl::TStringList& names, unsigned i) {
    return static_cast<int>(i) < names.Count() ? names[static_cast<int>(i)] : std::string();
}

// Analog inputs fall into three groups by their source kind; kinds beyond
// 4 are not listed.
enum class TAIGroup { AV, ChV, MV, None };

TAIGroup AIGroupOf(std::uint8_t sourceKind) {
    switch (sourceKind) {
        case 0:
        case 1:
        case 4: return TAIGroup::AV;
        case 2: return TAIGroup::ChV;
        case 3: return TAIGroup::MV;
        default: return TAIGroup::None;
    }
}

// The group heads (each with headTag, only for a group the device has),
// then one leaf (leafKind, i) per input in the group of its source kind.
void AddAIGroups(const TRegInfo& info, TMenuItem& menu, std::int32_t headTag, unsigned leafKind) {
    static const char* const captions[3] = {" АВ", " ЧВ", " МВ"};
    int head[3] = {-1, -1, -1};
    for (int g = 0; g < 3; ++g) {
        const bool present = std::any_of(info.AIChannels.begin(), info.AIChannels.end(), [g](const auto& c) {
            return AIGroupOf(c.Kind) == static_cast<TAIGroup>(g);
        });
        if (!present) continue;
        head[g] = static_cast<int>(menu.Items.size());
        AddMenuItem(menu, captions[g], headTag);
    }
    for (std::size_t i = 0; i < info.AIChannels.size(); ++i) {
        const TAIGroup g = AIGroupOf(info.AIChannels[i].Kind);
        if (g == TAIGroup::None) continue;
        TMenuItem& group = menu.Items[static_cast<std::size_t>(head[static_cast<int>(g)])];
        AddTaggedMenuItem(group, info.AIChannels[i].Name, leafKind, static_cast<unsigned>(i));
    }
}

// A group head with tag headTag and count leaves (leafKind, i) named by name(i).
template <class Name>
void AddGroup(TMenuItem& menu, const std::string& caption, std::int32_t headTag, unsigned leafKind,
              std::size_t count, Name name) {
    if (count == 0) return;
    TMenuItem& group = AddMenuItem(menu, caption, headTag);
    for (std::size_t i = 0; i < count; ++i)
        AddTaggedMenuItem(group, name(static_cast<unsigned>(i)), leafKind, static_cast<unsigned>(i));
}

unsigned RegulatorsOf(const TRegInfo& info) { return info.HasRegulators() ? info.RegulatorCount : 0; }

}  // namespace

// ---- Channel picker ----

void BuildChannelMenu(const TRegConfig& config, TMenuItem& menu, std::uint8_t kinds) {
    const TRegInfo& info = config.Info;
    menu.Items.clear();
    const auto channelName = [&config](std::uint8_t kind) {
        return [&config, kind](unsigned i) { return config.GetChannelName({kind, i}); };
    };
    if (InSet(kinds, ckNone)) AddMenuItem(menu, " нет", 0);
    if (InSet(kinds, ckAI) && !info.AIChannels.empty()) AddAIGroups(info, menu, ckAI, ckAI);
    if (InSet(kinds, ckAO)) AddGroup(menu, " АЕ", ckAO, ckAO, config.AO.size(), channelName(ckAO));
    if (InSet(kinds, ckDI)) AddGroup(menu, " ДВ", ckDI, ckDI, info.DIChannels.size(), channelName(ckDI));
    if (InSet(kinds, ckDO)) AddGroup(menu, " Р", ckDO, ckDO, config.DO.size(), channelName(ckDO));
    if (InSet(kinds, ckTTL))
        AddGroup(menu, " СМ", ckTTL, ckTTL, info.TotaliserCount,
                 [&info](unsigned i) { return PickerNameAt(info.TotaliserNames, i); });
    if (InSet(kinds, ckCtl))
        AddGroup(menu, "Регуляторы", ckCtl, ckCtl, RegulatorsOf(info),
                 [&info](unsigned i) { return PickerNameAt(info.RegulatorNames, i); });
}

namespace {

bool ChannelUsable(const TRegConfig& config, unsigned kind, unsigned i) {
    if (kind == ckAI) return i < config.AI.size() && config.AI[i].IsOn();
    if (kind == ckDI) return i < config.DI.size() && config.DI[i].IsUsed();
    return true;
}

}  // namespace

void UpdateChannelMenu(const TRegConfig& config, TMenuItem& menu, std::int32_t currentTag,
                       const TRegChannelRef& own) {
    const std::int32_t ownTag = static_cast<std::int32_t>(unsigned(own.Kind) << 16 | (own.Index & 0xFFFFu));
    for (TMenuItem& item : menu.Items) {
        if (item.Tag < 0) continue;
        const auto kind = static_cast<std::uint8_t>(std::min(item.Tag, 6));
        if (kind == ckNone) {
            item.Checked = item.Tag == currentTag;
            continue;
        }
        for (TMenuItem& leaf : item.Items) {
            const auto i = static_cast<unsigned>(TagToIndex(leaf.Tag));
            leaf.Checked = leaf.Tag == currentTag;
            leaf.Caption = config.GetChannelFullNameOf(kind, i);
            // A channel of kind 0 is no channel, so nothing is its own.
            leaf.Enabled = (own.Kind == ckNone || leaf.Tag != ownTag) && ChannelUsable(config, kind, i);
        }
    }
}

// ---- Event-source picker ----

void BuildSourceMenu(const TRegConfig& config, TMenuItem& menu, std::uint16_t kinds) {
    const TRegInfo& info = config.Info;
    const std::uint32_t v = info.FirmwareVersion;
    menu.Items.clear();
    const auto channelName = [&config](std::uint8_t kind) {
        return [&config, kind](unsigned i) { return config.GetChannelName({kind, i}); };
    };
    const auto listName = [](const rtl::TStringList& names) {
        return [&names](unsigned i) { return PickerNameAt(names, i); };
    };
    if (InSet(kinds, okAI) && !info.AIChannels.empty()) AddAIGroups(info, menu, 0, okAI);
    if (InSet(kinds, okAO)) AddGroup(menu, " АЕ", okAO, okAO, config.AO.size(), channelName(ckAO));
    if (InSet(kinds, okDI) && v >= RegVersion(2, 1, 66, 2) && !IsFirmwareLine22(v))
        AddGroup(menu, " ДВ", okDI, okDI, info.DIChannels.size(), channelName(ckDI));
    if (InSet(kinds, okIP))
        AddGroup(menu, " ИП", okIP, okIP, info.PowerSupplyChannels.size(),
                 [&info](unsigned i) { return info.PowerSupplyChannels[i].Name; });
    if (InSet(kinds, okSM)) {
        AddGroup(menu, " СМ", okSM, okSM, info.SummatorCount, listName(info.SummatorNames));
        AddGroup(menu, " СМ", okSM, okSM, info.TotaliserCount, listName(info.TotaliserNames));
    }
    if (InSet(kinds, okCT)) AddGroup(menu, " СЧ", okCT, okCT, info.CounterCount, listName(info.CounterNames));
    if (InSet(kinds, okTMR)) AddGroup(menu, " Т", okTMR, okTMR, info.TimerCount, listName(info.TimerNames));
    if (InSet(kinds, okSchedule))
        AddGroup(menu, "Расписание", okSchedule, okSchedule, info.ScheduleItemCount,
                 [](unsigned i) { return rtl::Format("№%u", i + 1); });
    if (InSet(kinds, okSystem)) AddTaggedMenuItem(menu, "Регистратор", okSystem, 0);
}

void UpdateSourceMenu(const TRegConfig& config, TMenuItem& menu, std::int32_t currentTag) {
    for (TMenuItem& item : menu.Items) {
        const unsigned kind = static_cast<unsigned>(std::clamp(item.Tag, 0, 8));
        if (kind == okSystem) {
            item.Checked = item.Tag == currentTag;
            continue;
        }
        for (TMenuItem& leaf : item.Items) {
            leaf.Checked = leaf.Tag == currentTag;
            leaf.Caption = config.GetObjectName(kind, static_cast<unsigned>(TagToIndex(leaf.Tag)));
        }
    }
}

// ---- Action picker ----

TMenuItem& AddActionMenuItem(TMenuItem& parent, const TRegConfig& config, std::uint8_t type,
                             std::uint8_t index) {
    return AddTaggedMenuItem(parent, config.GetEventJobText(type, index, true), type, index);
}

namespace {

// A submenu of one action type over every target below count.
void AddActionGroup(TMenuItem& menu, const TRegConfig& config, const char* caption, std::uint8_t type,
                    unsigned count) {
    TMenuItem& group = AddMenuItem(menu, caption, 0);
    for (unsigned i = 0; i < count && i < 256; ++i)
        AddActionMenuItem(group, config, type, static_cast<std::uint8_t>(i));
}

void AddPageActions(TMenuItem& menu, const TRegConfig& config) {
    const TRegInfo& info = config.Info;
    TMenuItem& pages = AddMenuItem(menu, "Показать страницу", 0);
    unsigned n = info.DisplayPageCount;
    for (unsigned p = 0; p < n; ++p) AddActionMenuItem(pages, config, jtPage, static_cast<std::uint8_t>(p));
    if (!info.HasTabloPageLink()) return;
    AddMenuSeparator(pages);
    if (info.HasTabloPage()) {
        AddActionMenuItem(pages, config, jtPage, static_cast<std::uint8_t>(n));
        AddMenuSeparator(pages);
        ++n;
    }
    AddActionMenuItem(pages, config, jtPage, static_cast<std::uint8_t>(n));
    AddActionMenuItem(pages, config, jtPage, static_cast<std::uint8_t>(n + 1));
}

}  // namespace

void BuildEventActionMenu(const TRegConfig& config, TMenuItem& menu, unsigned eventKind) {
    const TRegInfo& info = config.Info;
    const std::uint32_t v = info.FirmwareVersion;
    const bool early = v < RegVersion(2, 1, 80) || IsFirmwareLine22(v);
    const bool activation = early && eventKind < 2;
    menu.Items.clear();
    AddActionMenuItem(menu, config, jtNone, 0);
    AddMenuSeparator(menu);

    if (eventKind == eakChannel || eventKind == eakTimer) {
        if (v < RegVersion(2, 1, 10)) {
            AddActionMenuItem(menu, config, jtAlarm, 0);
        } else if (early) {
            TMenuItem& alarm = AddMenuItem(menu, "авария", 0);
            AddActionMenuItem(alarm, config, jtAlarm, 0);
            if (eventKind == eakChannel) AddActionMenuItem(alarm, config, jtAlarm, 1);
        }
        if (early) AddActionMenuItem(menu, config, jtEvent, 0);
        if (v >= RegVersion(2, 1, 25)) AddActionMenuItem(menu, config, jtAckAll, 0);
    }
    if (eventKind < 2 && v >= RegVersion(1, 6, 0)) AddActionMenuItem(menu, config, jtRecord, 0);

    if (const unsigned n = static_cast<unsigned>(config.DO.size()); n > 0) {
        AddMenuSeparator(menu);
        if (activation) AddActionGroup(menu, config, "активировать Реле", 4, n);
        AddActionGroup(menu, config, "включить Реле", 5, n);
        AddActionGroup(menu, config, "выключить Реле", 6, n);
    }
    if (const unsigned n = info.SummatorCount; n > 0) {
        AddMenuSeparator(menu);
        // The summator's set action is type 10, listed first.
        AddActionGroup(menu, config, "уст. СМ", jtSMSet, n);
        if (activation) AddActionGroup(menu, config, "активировать СМ", jtSMActivate, n);
        AddActionGroup(menu, config, "включить СМ", jtSMOn, n);
        AddActionGroup(menu, config, "выключить СМ", jtSMOff, n);
    }
    if (const unsigned n = info.CounterCount; n > 0) {
        AddMenuSeparator(menu);
        AddActionGroup(menu, config, "уст. СЧ", 11, n);
        AddActionGroup(menu, config, "+ СЧ", 12, n);
        AddActionGroup(menu, config, "- СЧ", 13, n);
    }
    if (const unsigned n = info.TotaliserCount; n > 0) {
        AddMenuSeparator(menu);
        AddActionGroup(menu, config, "сброс СМ", 20, n);
        if (activation) AddActionGroup(menu, config, "активировать СМ", 21, n);
        AddActionGroup(menu, config, "включить СМ", 22, n);
        AddActionGroup(menu, config, "выключить СМ", 23, n);
        AddActionGroup(menu, config, "+шаг СМ", 24, n);
        AddActionGroup(menu, config, "-шаг СМ", 25, n);
        if (info.HasTTLReportActions()) {
            AddActionGroup(menu, config, "вкл. отчет СМ", 28, n);
            AddActionGroup(menu, config, "выкл. отчет СМ", 29, n);
            AddActionGroup(menu, config, "уст. нуля СМ", 30, n);
        }
    }
    if (v >= RegVersion(1, 6, 0)) {
        if (const unsigned n = info.TimerCount; n > 0) {
            AddMenuSeparator(menu);
            if (activation) AddActionGroup(menu, config, "активировать Таймер", 15, n);
            AddActionGroup(menu, config, "включить Таймер", 16, n);
            AddActionGroup(menu, config, "выключить Таймер", 17, n);
        }
        AddMenuSeparator(menu);
        if (eventKind == eakSchedule && info.HasPageLink()) AddActionMenuItem(menu, config, jtLCDOn, 0);
    }
    if (v >= RegVersion(2, 0, 0) && info.DisplayPageCount > 0) {
        AddMenuSeparator(menu);
        AddPageActions(menu, config);
    }
    if (info.HasAIRmsFilter()) {
        AddActionMenuItem(menu, config, jtSetpointsOff, 0);
        AddActionMenuItem(menu, config, jtSetpointsOn, 0);
    }
    RethinkLines(menu);
}

bool PickEventAction(TMenuChooser& chooser, const TRegConfig& config, unsigned eventKind, TRegJob& code) {
    TMenuItem menu;
    BuildEventActionMenu(config, menu, eventKind);
    CheckMenuItemByTag(menu, PackJobCode(code));
    const std::optional<std::int32_t> tag = chooser.Choose(menu);
    if (!tag) return false;
    code = UnpackJobCode(*tag);
    return true;
}
