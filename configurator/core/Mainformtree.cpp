#include "configurator/core/Mainformtree.h"

#include <algorithm>

#include "model/Regconfig.h"
#include "platform/Format.h"

namespace Configurator {

namespace {

// Capability bits of the option word (byte 112 is bits 0-7, 113 bits 8-15
// and so on).
constexpr unsigned OptionTabloPage = 8;     // 113.0
constexpr unsigned OptionTextPanels = 10;   // 113.2
constexpr unsigned OptionScript = 15;       // 113.7
constexpr unsigned OptionUserTables = 19;   // 114.3
constexpr unsigned OptionIndicators = 24;   // 115.0
constexpr unsigned OptionRegulators = 25;   // 115.1
constexpr unsigned OptionIndicators2 = 27;  // 115.3

bool HasOptionBit(const TRegInfo& info, unsigned bit) noexcept { return (info.Options >> bit) & 1u; }

struct TChildRow {
    TSectionKind Kind;
    const char* Caption;
    bool (*Shown)(const TRegConfig&);
};

const TChildRow ChannelRows[] = {
    {skAI, "Аналоговые входы", [](const TRegConfig& c) { return !c.Info.AIChannels.empty(); }},
    {skAO, "Аналоговые выходы", [](const TRegConfig& c) { return c.Info.AOCount + c.Info.ExtraAOCount != 0; }},
    {skDI, "Дискретные входы", [](const TRegConfig& c) { return !c.Info.DIChannels.empty(); }},
    {skDO, "Дискретные выходы",
     [](const TRegConfig& c) { return c.Info.HasPowerSupplyChannels() && c.Info.DOCount + c.Info.ExtraDOCount != 0; }},
    {skIP, "Источники питания", [](const TRegConfig& c) { return !c.Info.PowerSupplyChannels.empty(); }},
};

// Regulators stand before the tags, as the device's own menu has them.
const TChildRow FunctionRows[] = {
    {skSM, "Сумматоры (СМ)", [](const TRegConfig& c) { return c.Info.SummatorCount != 0; }},
    {skCT, "Счетчики (СЧ)", [](const TRegConfig& c) { return c.Info.CounterCount != 0; }},
    {skTTL, "Сумматоры (СМ)", [](const TRegConfig& c) { return c.Info.HasTotaliserRecords(); }},
    {skTMR, "Таймеры (Т)", [](const TRegConfig& c) { return c.Info.TimerCount != 0; }},
    {skSchedule, "Расписание",
     [](const TRegConfig& c) { return c.Info.FirmwareVersion >= RegVersion(1, 6, 0) && !c.Schedule.empty(); }},
    {skCtl, "Регуляторы", [](const TRegConfig& c) { return HasOptionBit(c.Info, OptionRegulators); }},
    {skTags, "Метки", [](const TRegConfig& c) { return c.Info.TagCount != 0; }},
    {skCP, "Табло", [](const TRegConfig& c) { return HasOptionBit(c.Info, OptionTextPanels); }},
    {skKVD2, "Табло", [](const TRegConfig& c) { return HasOptionBit(c.Info, OptionIndicators); }},
    {skKVD2v2, "Табло", [](const TRegConfig& c) { return HasOptionBit(c.Info, OptionIndicators2); }},
    {skKSX, "Программа", [](const TRegConfig& c) { return HasOptionBit(c.Info, OptionScript); }},
    {skUserTables, "Таблицы", [](const TRegConfig& c) { return HasOptionBit(c.Info, OptionUserTables); }},
};

void AddRoot(std::vector<TSectionNode>& nodes, TSectionKind kind, std::string caption) {
    nodes.push_back({{kind, 0}, std::move(caption), true});
}

template <std::size_t N>
void AddChildren(std::vector<TSectionNode>& nodes, const TRegConfig& config, const TChildRow (&rows)[N]) {
    for (const TChildRow& row : rows)
        if (row.Shown(config)) nodes.push_back({{row.Kind, 0}, row.Caption, false});
}

bool HasKey(const std::vector<TSectionNode>& nodes, TNodeKey key) {
    return std::any_of(nodes.begin(), nodes.end(), [key](const TSectionNode& n) { return n.Key == key; });
}

}  // namespace

std::vector<TSectionNode> BuildSectionNodes(const TRegConfig& config) {
    std::vector<TSectionNode> nodes;
    if (config.Empty) {
        AddRoot(nodes, skRecorder, NotLoadedCaption);
        return nodes;
    }
    AddRoot(nodes, skRecorder, rtl::Format("Регистратор №%u", config.Info.FactoryNumber));
    AddRoot(nodes, skChannels, "Каналы");
    AddChildren(nodes, config, ChannelRows);
    AddRoot(nodes, skFunctions, "Доп. функции");
    AddChildren(nodes, config, FunctionRows);
    AddRoot(nodes, skDisplay, "Отображение");
    for (std::uint32_t page = 0; page < config.Info.DisplayPageCount && page <= 0xFFFF; ++page)
        nodes.push_back({{skDisplayPage, static_cast<std::uint16_t>(page)}, rtl::Format("Страница %u", page + 1), false});
    if (HasOptionBit(config.Info, OptionTabloPage)) nodes.push_back({{skTablo, 0}, "Страница \"Табло\"", false});
    AddRoot(nodes, skGeneral, "Общие настройки");
    AddRoot(nodes, skEvents, "Активные события");
    return nodes;
}

TNodeKey RestoreSelectionKey(const std::vector<TSectionNode>& nodes, TNodeKey wanted) {
    if (HasKey(nodes, wanted)) return wanted;
    for (TNodeKey fallback : {TNodeKey{skAI, 0}, TNodeKey{skAO, 0}, TNodeKey{skDI, 0}, TNodeKey{skDisplayPage, 0}})
        if (HasKey(nodes, fallback)) return fallback;
    return {skRecorder, 0};
}

TCommitCall CommitCallOf(TSectionKind kind, const TRegInfo& info) {
    switch (kind) {
        case skAI: case skAO: case skDI: case skDO: case skIP:
        case skSM: case skCT: case skTTL: case skTMR: case skSchedule: case skTags:
        case skCP: case skKVD2: case skKVD2v2: case skCtl: case skKSX: case skUserTables:
            return TCommitCall::EndEdit;
        case skDisplayPage:
            return info.DisplayPageCount == 0 ? TCommitCall::Nothing : TCommitCall::Apply;
        case skDisplay: case skTablo: case skGeneral:
            return TCommitCall::Apply;
        default:
            return TCommitCall::Nothing;
    }
}

int SectionHelpContext(TSectionKind kind) {
    switch (kind) {
        case skAI: return 162;
        case skAO: return 163;
        case skDI: return 164;
        case skDO: return 165;
        case skIP: return 166;
        case skTTL: return 168;
        case skTMR: return 169;
        case skSchedule: return 170;
        case skTags: return 171;
        case skCP: return 172;
        case skDisplayPage: return 174;
        case skTablo: return 175;
        case skGeneral: return 181;
        case skKSX: return KsxHelpContext;
        default: return 0;
    }
}

const std::vector<TSectionKind> SetConfigOrder = {
    skAI, skAO, skDI, skDO, skIP, skSM, skCT, skTTL, skTMR, skSchedule, skTags, skCP, skKVD2,
    skKVD2v2, skDisplay, skDisplayPage, skTablo, skGeneral, skKSX, skUserTables, skCtl, skEvents};

const std::vector<TSectionKind> EndEditOrder = {
    skDisplayPage, skIP, skTablo, skTMR, skTTL, skSM, skCT, skSchedule, skAI, skDI, skAO,
    skEvents, skTags, skCP, skKVD2, skKVD2v2, skDO, skDisplay, skUserTables, skCtl, skGeneral};

bool RepaintsOnShow(TSectionKind kind) {
    switch (kind) {
        case skAI: case skAO: case skDI: case skDO: case skIP: case skSM: case skCT:
        case skTTL: case skTMR: case skTags: case skCP: case skTablo:
            return true;
        default:
            return false;
    }
}

bool HasFrame(TSectionKind kind) {
    return kind >= skAI && kind < SectionKindCount && kind != skFunctions;
}

}  // namespace Configurator
