// Regulators, matched by index; each group shows only what the mode of
// either side uses.

#include <algorithm>

#include "base/Regdevroutines.h"
#include "compare/Comparechannels.h"
#include "compare/Comparesections.h"
#include "compare/Configlinks.h"
#include "model/Regconfig.h"
#include "platform/Format.h"

namespace {

struct TCtlSide {
    const TRegConfig& Config;
    const TRegCtlConfig* Ctl = nullptr;  // null when the side lacks the regulator

    const TRegCtlConfig* Record() const { return Ctl; }
    bool Present() const { return Ctl != nullptr; }
    bool Active() const { return Ctl && Ctl->Mode != 0; }
    bool Regulating() const { return Ctl && (Ctl->Mode == 1 || Ctl->Mode == 2); }
    bool PID() const { return Ctl && Ctl->Mode == 1; }
    bool Actuator() const { return Ctl && Ctl->Mode == 2; }
};

bool RegulatorsTakePart(const TRegConfig& config) {
    return ChannelPartLoaded(config) && config.Info.HasRegulators() && config.Info.RegulatorCount > 0;
}

TCtlSide FindRegulator(const TRegConfig& config, unsigned i) {
    TCtlSide side{config};
    if (RegulatorsTakePart(config) && i < config.Info.RegulatorCount && i < config.Ctl.size())
        side.Ctl = &config.Ctl[i];
    return side;
}

// Which side state a row asks of a side.
using TCtlHas = bool (TCtlSide::*)() const;

template <class Text>
void AddCtlRow(TConfigComparison& cmp, TDRowItemGroup& group, const char* caption, const TCtlSide& a,
               const TCtlSide& b, TCtlHas has, Text text) {
    AddSideRow(cmp, group, caption, a, b, [has](const TCtlSide& s) { return (s.*has)(); }, text);
}

// A row whose text needs the side's configuration (channel names); rawHtml
// 1 for texts that are HTML already (channel links).
template <class Text>
void AddCtlChannelRow(TConfigComparison& cmp, TDRowItemGroup& group, const char* caption, const TCtlSide& a,
                      const TCtlSide& b, TCtlHas has, Text text, int rawHtml = 1) {
    const bool left = (a.*has)(), right = (b.*has)();
    cmp.AddRow(group, caption, left, left ? text(a) : std::string(), right, right ? text(b) : std::string(),
               left && right, rawHtml);
}

// A fixed-point member, shown trimmed.
template <class Member>
void AddMemberRow(TConfigComparison& cmp, TDRowItemGroup& group, const char* caption, const TCtlSide& a,
                  const TCtlSide& b, TCtlHas has, Member member) {
    AddCtlRow(
        cmp, group, caption, a, b, has, [member](const TRegCtlConfig& c) { return (c.*member).ToTextTrimmed(); });
}

bool SetpointShown(const TRegCtlConfig& c) { return c.SetpointSource.Kind == ckNone; }

void AddSetpointGroup(TConfigComparison& cmp, TDRowItemGroup& regulator, const TCtlSide& a, const TCtlSide& b) {
    auto& group = regulator.Add(std::make_unique<TDRowItemGroup>("Уставка", ""));
    const TCtlHas active = &TCtlSide::Active;
    AddCtlChannelRow(
        cmp, group, "источник уставки", a, b, active,
        [](const TCtlSide& s) { return ChannelRefHtml(s.Config, s.Ctl->SetpointSource); });
    AddCtlRow(
        cmp, group, "значение уставки", a, b, active,
        [](const TRegCtlConfig& c) { return SetpointShown(c) ? c.SetpointValue.ToTextTrimmed() : std::string(); });
    AddMemberRow(cmp, group, "SP мин.", a, b, active, &TRegCtlConfig::SetpointMin);
    AddMemberRow(cmp, group, "SP макс.", a, b, active, &TRegCtlConfig::SetpointMax);
    AddMemberRow(cmp, group, "ограничение скорости", a, b, active, &TRegCtlConfig::SetpointRateLimit);
    AddCtlRow(
        cmp, group, "Выражение", a, b, active, [](const TRegCtlConfig& c) { return ExpressionText(c.Expression); });
}

void AddObjectGroup(TConfigComparison& cmp, TDRowItemGroup& regulator, const TCtlSide& a, const TCtlSide& b) {
    auto& group = regulator.Add(std::make_unique<TDRowItemGroup>("Параметры объекта", ""));
    const bool pid = a.PID() || b.PID();
    AddMemberRow(cmp, group, "Pb", a, b, &TCtlSide::Regulating, &TRegCtlConfig::Pb);
    if (pid) AddMemberRow(cmp, group, "Td", a, b, &TCtlSide::PID, &TRegCtlConfig::Td);
    AddMemberRow(cmp, group, "Ti", a, b, &TCtlSide::Regulating, &TRegCtlConfig::Ti);
    AddMemberRow(cmp, group, "FF gain", a, b, &TCtlSide::Regulating, &TRegCtlConfig::FFGain);
    if (pid) {
        AddMemberRow(cmp, group, "Kc", a, b, &TCtlSide::PID, &TRegCtlConfig::Kc);
        AddMemberRow(cmp, group, "фильтр Td", a, b, &TCtlSide::PID, &TRegCtlConfig::TdFilter);
    }
}

void AddAntiWindupGroup(TConfigComparison& cmp, TDRowItemGroup& regulator, const TCtlSide& a, const TCtlSide& b) {
    auto& group = regulator.Add(std::make_unique<TDRowItemGroup>("Интегральное насыщение", ""));
    AddCtlRow(
        cmp, group, "режим", a, b, &TCtlSide::PID, [](const TRegCtlConfig& c) { return c.AntiWindupText(); });
    const auto backCalculation = [](const TCtlSide& s) { return s.PID() && s.Ctl->AntiWindup == 1; };
    if (backCalculation(a) || backCalculation(b))
        AddSideRow(
            cmp, group, "Kb", a, b, backCalculation, [](const TRegCtlConfig& c) { return c.Kb.ToTextTrimmed(); });
}

void AddMeoGroup(TConfigComparison& cmp, TDRowItemGroup& regulator, const TCtlSide& a, const TCtlSide& b) {
    auto& group = regulator.Add(std::make_unique<TDRowItemGroup>("Параметры МЭО", ""));
    const TCtlHas actuator = &TCtlSide::Actuator;
    AddCtlRow(cmp, group, "Период следования управляющих импульсов", a, b, actuator,
              [](const TRegCtlConfig& c) { return c.MeoCycleTimeText(); });
    AddCtlRow(cmp, group, "Время полного хода задвижки", a, b, actuator,
              [](const TRegCtlConfig& c) { return c.MeoFullTravelTimeText(); });
    AddCtlRow(cmp, group, "Миним-е время между перекл-ми", a, b, actuator,
              [](const TRegCtlConfig& c) { return c.MeoMinSwitchIntervalText(); });
    AddCtlRow(cmp, group, "Время выборки люфта", a, b, actuator,
              [](const TRegCtlConfig& c) { return c.MeoBacklashTimeText(); });
    // The captions begin with a Latin "C", as the recorder's own texts do.
    AddCtlChannelRow(
        cmp, group, "Сигнал положения исп. ус-ва OPEN", a, b, &TCtlSide::Actuator,
        [](const TCtlSide& s) { return s.Config.GetChannelFullName(s.Ctl->MeoOpened); }, 0);
    AddCtlChannelRow(
        cmp, group, "Сигнал положения исп. ус-ва CLOSE", a, b, &TCtlSide::Actuator,
        [](const TCtlSide& s) { return s.Config.GetChannelFullName(s.Ctl->MeoClosed); }, 0);
}

void AddOutputGroup(TConfigComparison& cmp, TDRowItemGroup& regulator, const TCtlSide& a, const TCtlSide& b) {
    auto& group = regulator.Add(std::make_unique<TDRowItemGroup>("Выход регулятора", ""));
    if (a.PID() || b.PID()) {
        AddMemberRow(cmp, group, "НП, %", a, b, &TCtlSide::PID, &TRegCtlConfig::OutLow);
        AddMemberRow(cmp, group, "ВП, %", a, b, &TCtlSide::PID, &TRegCtlConfig::OutHigh);
    }
    AddMemberRow(cmp, group, "смещение, %", a, b, &TCtlSide::Active, &TRegCtlConfig::OutBias);
    AddMemberRow(cmp, group, "Ограничение скорости, %/сек", a, b, &TCtlSide::Active, &TRegCtlConfig::OutRateLimit);
    AddMemberRow(cmp, group, "CPb", a, b, &TCtlSide::Active, &TRegCtlConfig::CPb);
    AddCtlRow(
        cmp, group, "При Аварии", a, b, &TCtlSide::Active, [](const TRegCtlConfig& c) { return c.GetAlarmText(); });
}

void AddAccessGroup(TConfigComparison& cmp, TDRowItemGroup& regulator, const TCtlSide& a, const TCtlSide& b) {
    auto& group = regulator.Add(std::make_unique<TDRowItemGroup>("Оперативный интерфейс", ""));
    struct TAccessRow {
        const char* Caption;
        unsigned Field;
        TCtlHas Has;
    };
    static constexpr TAccessRow Rows[] = {
        {"управление", TRegCtlConfig::afControl, &TCtlSide::Active},
        {"ручной режим", TRegCtlConfig::afManualMode, &TCtlSide::Active},
        {"уставка", TRegCtlConfig::afSetpoint, &TCtlSide::Active},
        {"Pb, Ti, Td", TRegCtlConfig::afCoeff, &TCtlSide::Regulating},
    };
    for (const TAccessRow& row : Rows) {
        const unsigned field = row.Field;
        AddCtlRow(
            cmp, group, row.Caption, a, b, row.Has,
            [field](const TRegCtlConfig& c) { return c.GetAccessLevelText(field); });
    }
}

void AddRegulator(TConfigComparison& cmp, TDRowItemGroup& regulator, const TCtlSide& a, const TCtlSide& b) {
    AddCtlRow(
        cmp, regulator, "Описание", a, b, &TCtlSide::Present, [](const TRegCtlConfig& c) { return c.Label; });
    AddCtlRow(
        cmp, regulator, "Режим", a, b, &TCtlSide::Present, [](const TRegCtlConfig& c) { return c.ModeText(); });
    if (!a.Active() && !b.Active()) return;

    AddSetpointGroup(cmp, regulator, a, b);
    AddCtlChannelRow(
        cmp, regulator, "Обратная связь", a, b, &TCtlSide::Active,
        [](const TCtlSide& s) { return ChannelRefHtmlOf(s.Config, ckAI, s.Ctl->Feedback); });
    AddCtlChannelRow(
        cmp, regulator, "Положение исп-го устр-ва", a, b, &TCtlSide::PID,
        [](const TCtlSide& s) { return ChannelRefHtml(s.Config, s.Ctl->Actuator); });
    AddObjectGroup(cmp, regulator, a, b);
    if (a.PID() || b.PID()) AddAntiWindupGroup(cmp, regulator, a, b);
    if (a.Actuator() || b.Actuator()) AddMeoGroup(cmp, regulator, a, b);
    AddOutputGroup(cmp, regulator, a, b);
    AddAccessGroup(cmp, regulator, a, b);
}

}  // namespace

void CompareRegulators(TConfigComparison& cmp, const TRegConfig& config1, const TRegConfig& config2) {
    if (!RegulatorsTakePart(config1) && !RegulatorsTakePart(config2)) return;
    CompareIndexedSection(cmp, "Регуляторы", AnchorCtl, "Рег%u",
                          std::max(config1.Info.RegulatorCount, config2.Info.RegulatorCount), true,
                          [&](TDRowItemGroup& regulator, unsigned i) {
                              AddRegulator(cmp, regulator, FindRegulator(config1, i), FindRegulator(config2, i));
                          });
}
